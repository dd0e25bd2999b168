// The points text of a section while points are added one at a time: the
// list builds its cached text only when it is read, and the stored text
// ("DigitizerData") must still travel exactly as before: saved in the middle
// of adding, undone, and copied while the list's own text is stale.
#include "app/qvStartup.h"
#include "StorageTestFixture.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "pages/qvArea.h"
#include "pages/qvPage.h"
#include "storage/qvFolderStorage.h"

#include <gtest/gtest.h>

namespace {

TFloatPoint PointNo(int i) { return {10.0 + i, 20.0 + (i % 7) * 3.5}; }

class PointsTextTest : public FolderStoreTestFixture
{
protected:
    void Build() override
    {
        auto* job = TqvTreeObject::New<TqvItem>(Store, false, QString(), QStringLiteral("Job"));
        Page = TqvTreeObject::New<TqvPage>(job, false, QString(), QStringLiteral("Plan"));
        Page->SetScaleX(10);
        Floors = TqvTreeObject::New<TqvArea>(job, false, QString(), QStringLiteral("Floors"));
        Section = TqvDrawObject::NewOnPage<TqvAreaSection>(Floors, Page, QStringLiteral("Room"));
        SectionGUID = Section->GetGUID();
    }
    // Adds points AFrom .. ATo - 1 one at a time.
    static void AddPoints(TqvSection* ASection, int AFrom, int ATo)
    {
        for (int i = AFrom; i < ATo; ++i)
            ASection->GetPoints()->New()->SetPoint(PointNo(i));
    }
    static QString StoredText(TqvTreeObject* AObject)
    {
        return AObject->Properties()->GetValueString(QStringLiteral("DigitizerData"), QString());
    }
    // The text a list of the first ACount points gives.
    static QString TextOf(int ACount)
    {
        TqvPointList list;
        for (int i = 0; i < ACount; ++i)
            list.New()->SetPoint(PointNo(i));
        return list.AsXML();
    }
    TqvSection* Found() { return dynamic_cast<TqvSection*>(GUIDIndex()->Get(SectionGUID)); }

    TqvPage* Page = nullptr;
    TqvArea* Floors = nullptr;
    TqvSection* Section = nullptr;
    QString SectionGUID;
};

}

TEST_F(PointsTextTest, CachedTextFollowsEachAddWhenRead)
{
    TqvPointList* points = Section->GetPoints();
    // Read after every add, and after adds in one update of the section
    // (where the stored text waits for the update's end).
    for (int i = 0; i < 5; ++i) {
        AddPoints(Section, i, i + 1);
        EXPECT_EQ(points->CachedXML(), TextOf(i + 1));
        EXPECT_EQ(StoredText(Section), TextOf(i + 1));
    }
    Section->BeginUpdate();
    AddPoints(Section, 5, 200);
    EXPECT_EQ(points->CachedXML(), TextOf(200));
    EXPECT_EQ(StoredText(Section), TextOf(5));
    Section->EndUpdate();
    EXPECT_EQ(StoredText(Section), TextOf(200));
    // An update of the list itself keeps the text from before it until it
    // ends, even when that text was stale as the update began.
    AddPoints(Section, 200, 201);
    points->BeginUpdate();
    points->Items(0)->SetPoint({-1, -1});
    EXPECT_EQ(points->CachedXML(), TextOf(201));
    points->EndUpdate();
    EXPECT_NE(points->CachedXML(), TextOf(201));
    EXPECT_EQ(points->CachedXML(), points->AsXML());
}

TEST_F(PointsTextTest, SavedInTheMiddleOfAddingAndReadAgain)
{
    AddPoints(Section, 0, 120);
    Store->SaveTree();
    AddPoints(Section, 120, 300);
    Store->SaveTree();
    Reopen();
    TqvSection* read = Found();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetPoints()->Count(), 300);
    EXPECT_EQ(read->GetPoints()->AsXML(), TextOf(300));
    EXPECT_EQ(read->GetPoints()->CachedXML(), TextOf(300));
}

// Undoing the adds writes the old text back; the list, whose own text was
// never read since the adds, must see that the text differs and reload.
TEST_F(PointsTextTest, UndoOfAddsReloadsTheStalePoints)
{
    AddPoints(Section, 0, 3);
    ResetChangeGroups();
    for (bool inOneUpdate : {true, false}) {
        SCOPED_TRACE(inOneUpdate);
        NewChangeGroup(QStringLiteral("Record Points"));
        if (inOneUpdate)
            Section->BeginUpdate();
        AddPoints(Section, 3, 150);
        if (inOneUpdate)
            Section->EndUpdate();
        PostChanges();
        CancelChanges();
        TqvSection* s = Found();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetPoints()->Count(), 3);
        EXPECT_EQ(s->GetPoints()->AsXML(), TextOf(3));
        EXPECT_EQ(s->GetPoints()->CachedXML(), TextOf(3));
    }
    // Undoing a delete brings the section back with every point.
    AddPoints(Found(), 3, 150);
    NewChangeGroup(QStringLiteral("Delete"));
    Found()->Delete();
    ASSERT_EQ(Found(), nullptr);
    CancelChanges();
    ASSERT_NE(Found(), nullptr);
    EXPECT_EQ(Found()->GetPoints()->AsXML(), TextOf(150));
    ResetChangeGroups();
}

TEST_F(PointsTextTest, CopyOfASectionWhoseTextIsStale)
{
    Section->BeginUpdate();
    AddPoints(Section, 0, 150);
    Section->EndUpdate();
    AddPoints(Section, 150, 160);
    TqvTreeObject* copy = Section->CreateCopy(Floors, 0, QStringLiteral("Copy"));
    auto* s = dynamic_cast<TqvSection*>(copy);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetPoints()->Count(), 160);
    EXPECT_EQ(s->GetPoints()->AsXML(), TextOf(160));
    EXPECT_EQ(StoredText(s), TextOf(160));
    // Adding to the copy leaves the original alone.
    AddPoints(s, 160, 170);
    EXPECT_EQ(s->GetPoints()->CachedXML(), TextOf(170));
    EXPECT_EQ(Section->GetPoints()->CachedXML(), TextOf(160));
}
