// Every property kind keeps its settings and its result wherever a property
// travels as XML: saved by the folder storage and read into a fresh tree,
// brought back by undoing a delete, copied as a property and copied with its
// object.
#include "qvFolderStorageFixture.h"
#include "app/qvStartup.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvPropertyKinds.h"
#include "storage/qvFolderStorage.h"
#include "qvPropertyKindCases.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvPropertyKindsStorageTestFile {

namespace {
using namespace qvkinds;
// Hides the model's Settings() in this file's namespace.
using qvkinds::Settings;

class PropertyKindsStorageTest : public FolderStorageFixture
{
protected:
    void SetUp() override
    {
        FolderStorageFixture::SetUp();
        SetRootObject(Store);
        Item = TqvTreeObject::New<TqvItem>(Store, false, QString(), QStringLiteral("Item"));
        for (const Case& c : Cases()) {
            TqvProperty* p = Item->Properties()->New(c.Class, QString::fromUtf8(c.Name), QString::fromUtf8(c.Formula));
            if (c.Set)
                c.Set(p);
        }
        for (const Case& c : Cases()) {
            TqvProperty* p = Item->Properties()->ByName(QString::fromUtf8(c.Name));
            if (c.Result) {
                ASSERT_EQ(p->ResultAsString(), QString::fromUtf8(c.Result)) << c.Name;
            }
            Expected.insert(c.Name, Of(p));
        }
    }
    void TearDown() override
    {
        SetRootObject(nullptr);
        FolderStorageFixture::TearDown();
    }
    // Every kind of the table on AObject reads as it did on the original
    // (but for the order index where the target list places the property).
    void ExpectSame(TqvTreeObject* AObject, bool AOwnPlace = true)
    {
        ExpectSameKinds(AObject, Expected, AOwnPlace);
    }

    TqvTreeObject* Item = nullptr;
    QMap<QString, Settings> Expected;
};

TEST_F(PropertyKindsStorageTest, SavedAndLoadedIntoAFreshTree)
{
    Item->Save();
    TqvFolderStorage* fresh = NewStorage(Root);
    fresh->SetLoaded(false);
    fresh->SetChildListLoaded(false);
    fresh->LoadChildrenList();
    ExpectSame(fresh->Items()->ByName(QStringLiteral("Item")));
    delete fresh;
}

TEST_F(PropertyKindsStorageTest, UndoOfADeletedObjectAndOfDeletedProperties)
{
    Item->Save();
    NewChangeGroup(QStringLiteral("Delete"));
    Item->Delete();
    CancelChanges();
    Item = Store->Items()->ByName(QStringLiteral("Item"));
    ExpectSame(Item);

    NewChangeGroup(QStringLiteral("Delete Properties"));
    for (const Case& c : Cases())
        ASSERT_TRUE(Item->Properties()->Delete(QString::fromUtf8(c.Name)));
    CancelChanges();
    ExpectSame(Item);
}

TEST_F(PropertyKindsStorageTest, PropertyCopyAndObjectCopy)
{
    TqvTreeObject* other = TqvTreeObject::New<TqvItem>(Store, false, QString(), QStringLiteral("Other"));
    for (const Case& c : Cases())
        Item->Properties()->ByName(QString::fromUtf8(c.Name))->CreateCopy(other->Properties(), QStringLiteral("<ignore>"));
    // The other item's own properties hold some of the order indexes.
    ExpectSame(other, false);
    ExpectSame(Item->CreateCopy(Store, 0, QStringLiteral("Copy")));
}

} // namespace

} // namespace qvPropertyKindsStorageTestFile
