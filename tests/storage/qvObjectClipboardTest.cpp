// The object clipboard through the application's clipboard, on a tree of
// record-keeping storages with the change recorder installed.
#include "app/qvStartup.h"
#include "RecordStorage.h"
#include "RecordingServices.h"
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvItems.h"
#include "base/qvNumberFormat.h"
#include "model/qvObjectPaths.h"
#include "model/qvPropertyKinds.h"
#include "model/qvTreeLoading.h"
#include "pages/qvArea.h"
#include "pages/qvPage.h"
#include "pages/qvPageObjectKinds.h"
#include "storage/qvObjectClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvObjectClipboardTestFile {

namespace {

// Copying puts text lines on the application's clipboard, one per object or property, and pasting
// resolves those lines back to the sources and copies them. The tests follow a paste through the
// tree, the change groups, the recorded events and Banks, where the storages' records can be
// looked up by object key. Much of this state is shared by the whole process, so SetUp resets it
// and builds a small tree, and TearDown detaches what the fixture installed. Changes made while
// preparing a test are posted first, which keeps them out of the group the paste creates.
class ClipboardTest : public ::testing::Test, protected RecordTreeBuilders
{
protected:
    void SetUp() override
    {
        // Comes before the lines that install this fixture's own event recorder, log folder and
        // number format.
        ResetProgramWiring();
        SetAutomationEvents(&Sent);
        SetActionLogFolder(LogFolder.path());
        SetNumberFormat(TqvNumberFormat());
        RegisterQvClass(TqvStoreItem::StaticClass());
        RegisterQvClass(TqvRecordStorage::StaticClass());
        // Banks and the list of failed saves outlive a single test, so records from the test
        // before have to go.
        Banks().clear();
        CouldntSaveList().clear();
        // Read before the tree is built, so that TearDown can tell whether the count has come back
        // to where it began.
        BaseObjects = ObjectIndexListCount();

        // Root (storage "root") \ Jobs \ A, B, C, Target; Root \ Box
        Root = NewStorage(nullptr, QString(), QStringLiteral("root"));
        SetRootObject(Root);
        NewChangeGroup(QStringLiteral("Build"));
        Jobs = NewItem(Root, QStringLiteral("Jobs"));
        A = NewItem(Jobs, QStringLiteral("A"));
        A->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Height"), QStringLiteral("9"));
        B = NewItem(Jobs, QStringLiteral("B"));
        C = NewItem(Jobs, QStringLiteral("C"));
        Target = NewItem(Jobs, QStringLiteral("Target"));
        Box = NewItem(Root, QStringLiteral("Box"));
        PostChanges();
        // Building the tree may have sent events; a test should see only those it causes.
        Sent.List.clear();
    }
    void TearDown() override
    {
        DeleteRecordedRoot(Root);
        // Fails when an object made during the test is still indexed after the tree is gone, so
        // tests must free what they create outside Root.
        EXPECT_EQ(ObjectIndexListCount(), BaseObjects);
        QGuiApplication::clipboard()->clear();
        InitializeProgramCore();
        SetActionLogFolder(QString());
        // Sent is a member of the fixture, so the pointer must not stay installed after the test.
        SetAutomationEvents(nullptr);
    }
    // The order of the arguments becomes the order of the lines on the clipboard.
    static void Copy(std::initializer_list<TqvTreeObject*> AObjects)
    {
        TqvSimpleTreeObjectList list;
        for (TqvTreeObject* o : AObjects)
            list.Add(o);
        CopyObjects(&list);
    }
    QStringList Names(TqvTreeObject* AParent) const
    {
        QStringList r;
        for (int i = 0; i < AParent->Items()->Count(); ++i)
            r << AParent->Items()->GetItem(i)->GetName();
        return r;
    }

    ScriptedDialogService Dialogs;
    AutomationEventRecorder Sent;
    TempDataDir LogFolder;
    int BaseObjects = 0;
    TqvRecordStorage* Root = nullptr;
    TqvTreeObject *Jobs = nullptr, *A = nullptr, *B = nullptr, *C = nullptr, *Target = nullptr, *Box = nullptr;
};

TEST_F(ClipboardTest, CopyWritesOneGUIDLinePerObject)
{
    Copy({A, C});
    // The last line ends in a line break too.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), A->GetGUID() + "\r\n" + C->GetGUID() + "\r\n");
    // The list belongs to the caller, but its entries are the original objects in the tree.
    std::unique_ptr<TqvSimpleTreeObjectList> list(GetClipboardObjects());
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->GetItem(0), A);
    EXPECT_EQ(list->GetItem(1), C);
}

TEST_F(ClipboardTest, PasteAtGivesTheCopiesTheFollowingOrderIndexesInOneUndoableGroup)
{
    Target->SetOrderIndex(3);
    // Posted now so that the new order index is not undone together with the paste.
    PostChanges();
    const int groups = ChangeGroupList()->Count();
    // Deliberately not the tree's order: the copies have to follow the clipboard and come out as
    // C, A, B.
    Copy({C, A, B});
    TqvTreeObject* first = PasteAt(Target);
    ASSERT_NE(first, nullptr);
    struct Expect
    {
        const char* name;
        double orderIndex;
    };
    const Expect expected[] = {{"C", 4}, {"A", 5}, {"B", 6}};
    QList<TqvTreeObject*> copies;
    for (int i = 0; i < Jobs->Items()->Count(); ++i)
        if (Jobs->Items()->GetItem(i)->GetOrderIndex() > 3)
            copies << Jobs->Items()->GetItem(i);
    ASSERT_EQ(copies.size(), 3);
    EXPECT_EQ(copies[0], first);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(copies[i]->GetName(), QString::fromLatin1(expected[i].name));
        EXPECT_DOUBLE_EQ(copies[i]->GetOrderIndex(), expected[i].orderIndex);
        // The copies are already recorded in the storage, without a PostChanges from the test.
        EXPECT_FALSE(Banks()["root"].Records.value(Key(copies[i])).XML.isEmpty());
    }
    EXPECT_NE(first->GetGUID(), C->GetGUID());
    // One group named Paste, written whole.
    EXPECT_EQ(ChangeGroupList()->Count(), groups + 1);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Paste"));
    EXPECT_TRUE(ChangeGroupList()->Last()->Posted);
    EXPECT_EQ(Sent.Texts(14), QStringList{QStringLiteral("Paste")});

    // One undo removes all three.
    const QStringList keys{Key(copies[0]), Key(copies[1]), Key(copies[2])};
    // The pointers in copies must not be used after this; their keys were saved above for the
    // check on the records.
    CancelChanges();
    EXPECT_EQ(Names(Jobs), (QStringList{"A", "B", "C", "Target"}));
    for (const QString& k : keys)
        EXPECT_FALSE(Banks()["root"].Records.contains(k));
}

TEST_F(ClipboardTest, ASubtreeIsPastedOnceAndPasteIntoAppendsInside)
{
    TqvTreeObject* child = NewItem(A, QStringLiteral("Child"));
    PostChanges();
    // The child is named before its parent, so skipping it cannot depend on having met A first. It
    // arrives once, inside the copy of A.
    Copy({child, A});
    TqvTreeObject* first = PasteInto(Box);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Names(Box), QStringList{QStringLiteral("A")});
    EXPECT_EQ(Names(first), QStringList{QStringLiteral("Child")});
    EXPECT_DOUBLE_EQ(first->GetOrderIndex(), 2); // the children with the copy, plus one
}

TEST_F(ClipboardTest, LinesThatNameNothingAreSkipped)
{
    struct Case
    {
        const char* name;
        QString text;
        QStringList pasted;
    };
    // A new GUID that belongs to no object stands in for a source that has been deleted.
    const QString gone = NewGUIDText();
    const Case cases[] = {
        {"prose", QStringLiteral("Dear estimator,\nplease see the attached.\r\n\r\n"), {}},
        {"broken syntax", QStringLiteral("\\..\\..\\\\*\n!Nothing(\n{}\n}{\n"), {}},
        {"deleted source", gone + QStringLiteral("\r\n") + B->GetGUID(), {"B"}},
        {"object paths", QStringLiteral("\\Jobs\\C\r\n\\Jobs\\Missing\nJobs\\A"), {"C", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->setText(c.text);
        // Box keeps what earlier cases pasted, so only the names after this point are compared.
        const QStringList before = Names(Box);
        TqvTreeObject* first = PasteInto(Box);
        QStringList added = Names(Box).mid(before.size());
        EXPECT_EQ(added, c.pasted);
        // A null result has to mean that nothing was pasted, and nothing else.
        EXPECT_EQ(first == nullptr, c.pasted.isEmpty());
    }
}

TEST_F(ClipboardTest, SectionsBecomeTheirTakeoffItemOnce)
{
    auto* page = TqvTreeObject::New<TqvPage>(Jobs, false, QString(), QStringLiteral("Page 1"));
    auto* floor = TqvTreeObject::New<TqvArea>(Jobs, false, QString(), QStringLiteral("Floor"));
    auto* s1 = TqvDrawObject::NewOnPage<TqvAreaSection>(floor, page, QStringLiteral("S1"));
    auto* s2 = TqvDrawObject::NewOnPage<TqvAreaSection>(floor, page, QStringLiteral("S2"));
    PostChanges();
    // Both sections belong to Floor, so converting them yields the same item twice; it must be
    // pasted once, with both sections inside.
    Copy({s1, s2});
    TqvTreeObject* first = PasteInto(Box, false, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Names(Box), QStringList{QStringLiteral("Floor")});
    EXPECT_EQ(Names(first), (QStringList{"S1", "S2"}));

    // Without the conversion, and skipping sections: the item alone.
    Copy({floor});
    TqvTreeObject* bare = PasteInto(Box, true, false);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->Items()->Count(), 0);
}

TEST_F(ClipboardTest, PropertiesAreCopiedByOwnerAndName)
{
    TqvProperty* height = A->Properties()->ByName(QStringLiteral("Height"));
    TqvProperty* width = A->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Width"), QStringLiteral("4"));
    // Has no owner, so no line can name it. It sits between two good properties to show that it is
    // skipped and Width still follows.
    std::unique_ptr<TqvProperty> loose(TqvProperty::CreateOf(TqvNumberProperty::StaticClass()));
    loose->SetName(QStringLiteral("Loose"));
    TqvSimplePropertyList list;
    list.Add(height);
    list.Add(loose.get());
    list.Add(width);
    CopyProperties(&list);
    // A property line is its owner's GUID, a backslash and the property's name.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              A->GetGUID() + "\\Height\r\n" + A->GetGUID() + "\\Width\r\n");

    TqvProperty* after = B->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Note"), QStringLiteral("x"));
    after->SetGroup(QStringLiteral("Notes"));
    // The pasted properties continue from here at 11 and 12 and take over the group Notes,
    // whatever group they had in A.
    after->SetOrderIndex(10);
    TqvProperty* first = PastePropertiesAt(after);
    ASSERT_NE(first, nullptr);
    TqvProperty* w = B->Properties()->ByName(QStringLiteral("Width"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(first->GetName(), QStringLiteral("Height"));
    EXPECT_EQ(first->GetFormula(), QStringLiteral("9"));
    EXPECT_EQ(first->Group(), QStringLiteral("Notes"));
    EXPECT_DOUBLE_EQ(first->GetOrderIndex(), 11);
    EXPECT_DOUBLE_EQ(w->GetOrderIndex(), 12);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Paste Properties"));
    EXPECT_TRUE(Banks()["root"].Records.value(Key(B)).XML.contains(QStringLiteral("Width")));

    // The clipboard still holds the same two lines. With an object as target, the group comes from
    // the argument.
    TqvProperty* intoC = PastePropertiesAt(C, QStringLiteral("Sizes"));
    ASSERT_NE(intoC, nullptr);
    EXPECT_EQ(intoC->Group(), QStringLiteral("Sizes"));
    EXPECT_EQ(intoC->Owner(), C);

    QGuiApplication::clipboard()->setText(QStringLiteral("nothing here"));
    EXPECT_EQ(PastePropertiesAt(after), nullptr);
    // The cast picks the overload that takes a property; a bare nullptr would fit a pointer to an
    // object just as well.
    EXPECT_EQ(PastePropertiesAt(static_cast<TqvProperty*>(nullptr)), nullptr);
    EXPECT_EQ(PasteAt(nullptr), nullptr);
}

} // namespace

} // namespace qvObjectClipboardTestFile
