// The registry storage on a temporary settings file: one key per object by
// name path, ".Type" and one value per own property, loads that add without
// replacing, partial saves that keep the full record, and names and texts
// that the settings file must not bend.
#include "TempDataDir.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvItems.h"
#include "model/qvPropertyKinds.h"
#include "platform/qvRegistry.h"
#include "storage/qvRegistryStorage.h"

#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvRegistryStorageTestFile {

namespace {

// Gives each test a settings file in a temporary folder and one storage over it. The tests write
// through the storage and check with a TqvRegistry of their own, so they see what was stored and
// not what the objects remember.
class RegistryStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeProgramCore();
        SetActionLogFolder(Log.path());
        SetNumberFormat(TqvNumberFormat());
        // Redirected before the storage is made, so that its keys land in the temporary file.
        TqvRegistry::SetRegistryFileName(Data.filePath(QStringLiteral("registry.ini")));
        Store = NewStorage();
    }
    void TearDown() override
    {
        // The storage goes while the settings file is still the temporary one.
        delete Store;
        TqvRegistry::SetRegistryFileName(QString());
        SetActionLogFolder(QString());
    }
    // "RootKey" and "Key" set the base key, here Test under the current user. An item A directly
    // under the storage therefore lives in \Test\A.
    static TqvRegistryStorage* NewStorage()
    {
        auto* s = TqvTreeObject::New<TqvRegistryStorage>(nullptr, false, QString(), QStringLiteral("Reg"));
        s->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("RootKey"),
                             QStringLiteral("HKEY_CURRENT_USER"));
        s->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Key"), QStringLiteral("Test"));
        // It cannot list its children: the test's objects are made here.
        s->SetChildListLoaded(true);
        return s;
    }
    // Parent and new item are both marked as listed, because a request to list children raises in
    // this storage.
    static TqvTreeObject* Item(TqvTreeObject* AParent, const QString& AName)
    {
        AParent->SetChildListLoaded(true);
        TqvTreeObject* o = TqvTreeObject::New<TqvItem>(AParent, false, QString(), AName);
        o->SetChildListLoaded(true);
        return o;
    }
    // The value names of a key of the current user's hive, sorted.
    static QStringList ValuesOf(const QString& AKey)
    {
        TqvRegistry reg(HKEY_CURRENT_USER);
        // Opened without creating, so a look at a missing key does not make it. The marker text
        // tells a missing key from one that has no values.
        if (!reg.OpenKey(AKey, false))
            return {QStringLiteral("<no key>")};
        QStringList names = reg.GetValueNames();
        names.sort(Qt::CaseInsensitive);
        return names;
    }
    static QString ValueOf(const QString& AKey, const QString& AName)
    {
        TqvRegistry reg(HKEY_CURRENT_USER);
        return reg.OpenKey(AKey, false) ? reg.ReadString(AName) : QString();
    }
    // The same object as the next start makes it: no properties read yet.
    static TqvTreeObject* Reread(TqvTreeObject* AParent, const QString& AName)
    {
        // The object has to be made by hand since the storage cannot list it. Clearing the loaded
        // flag makes Load() read the record.
        TqvTreeObject* o = Item(AParent, AName);
        o->SetLoaded(false);
        o->Load();
        return o;
    }

    TempDataDir Log;
    TempDataDir Data;
    TqvRegistryStorage* Store = nullptr;
};

TEST_F(RegistryStorageTest, SavingWritesTheObjectsKeyWithItsTypeAndOwnProperties)
{
    TqvTreeObject* a = Item(Store, "A");
    // Counted before the test adds its own, because a new item already has properties that are
    // saved too.
    const int own = a->OwnProperties()->Count();
    a->Properties()->New(TqvNumberProperty::StaticClass(), "Height", "9");
    TqvProperty* note = a->Properties()->New(TqvTextProperty::StaticClass(), "Note", "x");
    TqvProperty* inherited = a->Properties()->New(TqvTextProperty::StaticClass(), "From Type", "t");
    inherited->SetIsInherited(true);
    a->Save();

    const QStringList values = ValuesOf(QStringLiteral("\\Test\\A"));
    EXPECT_TRUE(values.contains(QStringLiteral(".Type")));
    EXPECT_EQ(ValueOf(QStringLiteral("\\Test\\A"), QStringLiteral(".Type")), QStringLiteral("Item"));
    EXPECT_TRUE(values.contains(QStringLiteral("Height")));
    EXPECT_FALSE(values.contains(QStringLiteral("From Type"))) << "inherited properties are never written";
    // Height and Note make the 2 and ".Type" the 1. "From Type" is not counted, as it is
    // inherited.
    EXPECT_EQ(values.size(), own + 2 + 1) << qPrintable(values.join(QLatin1Char(',')));
    EXPECT_TRUE(ValueOf(QStringLiteral("\\Test\\A"), QStringLiteral("Height")).contains(QStringLiteral("Height")))
        << "the value holds the property's XML text";
    // The tag holds the key path without a leading backslash. DeleteObject() finds the key by it
    // once the object has left the tree.
    EXPECT_EQ(a->StorageTags()->GetStrValue(QStringLiteral("String1")), QStringLiteral("Test\\A"));

    // Remove() only detaches the property, so the test deletes it. The next save must then drop
    // the value left from the first one.
    a->Properties()->Remove(note);
    delete note;
    a->Save();
    EXPECT_FALSE(ValuesOf(QStringLiteral("\\Test\\A")).contains(QStringLiteral("Note")));
}

// Note exists both in the record and on the object, and the object's "mine" wins over "stored".
// Height exists only in the record and is added.
TEST_F(RegistryStorageTest, LoadingAddsStoredPropertiesAndKeepsTheObjectsOwn)
{
    TqvTreeObject* a = Item(Store, "A");
    a->Properties()->New(TqvNumberProperty::StaticClass(), "Height", "9");
    a->Properties()->New(TqvTextProperty::StaticClass(), "Note", "stored");
    a->Save();
    delete a;

    TqvTreeObject* b = Item(Store, "A");
    b->Properties()->New(TqvTextProperty::StaticClass(), "Note", "mine");
    b->SetLoaded(false);
    b->Load();
    EXPECT_EQ(b->Properties()->GetFormula(QStringLiteral("Note")), QStringLiteral("mine"));
    TqvProperty* height = b->Properties()->ByName(QStringLiteral("Height"));
    ASSERT_NE(height, nullptr);
    EXPECT_EQ(height->GetFormula(), QStringLiteral("9"));
    EXPECT_EQ(height->StorageTags()->GetStrValue(QStringLiteral("String1")), QStringLiteral("Height"));
}

// The names hold characters with a meaning in a settings file: separators, comment signs, brackets
// and the equals sign. "%2F" already looks encoded, so a reader that decodes what was not encoded
// would turn it into a slash.
TEST_F(RegistryStorageTest, NamesAndMultiLineTextsSurviveTheSettingsFile)
{
    TqvTreeObject* a = Item(Store, "Wall/Height = 2");
    const QString formula = QStringLiteral("If Area > 0 Then\r\n  Area * 2");
    const QStringList names{QStringLiteral("Wall/Height = 2"), QStringLiteral("Back\\Slash"),
                            QStringLiteral("semi;colon #hash"), QStringLiteral("[section]"),
                            QStringLiteral("Per%cent %2F")};
    for (const QString& n : names)
        a->Properties()->New(TqvTextProperty::StaticClass(), n, formula);
    a->Save();
    delete a;

    TqvTreeObject* b = Reread(Store, "Wall/Height = 2");
    for (const QString& n : names) {
        // Looks in the own properties alone, so an inherited property of the same name cannot
        // satisfy the test.
        TqvProperty* p = TqvPropertyList::ByName(b->OwnProperties(), n);
        ASSERT_NE(p, nullptr) << qPrintable(n);
        EXPECT_EQ(p->GetName(), n);
        EXPECT_EQ(p->GetFormula(), formula) << qPrintable(n);
    }
}

// The object is first saved in full with Height, then Color is set and saved partially. Both
// values must be in the key afterwards, and "String2" then names the key as "String1" does after a
// full save.
TEST_F(RegistryStorageTest, APartialSaveKeepsTheFullRecord)
{
    TqvTreeObject* a = Item(Store, "A");
    a->Properties()->New(TqvNumberProperty::StaticClass(), "Height", "9");
    a->Save();
    a->Properties()->SetValue(QStringLiteral("Color"), Value(QStringLiteral("255")));
    Store->PartialSaveObject(a);
    const QStringList values = ValuesOf(QStringLiteral("\\Test\\A"));
    EXPECT_TRUE(values.contains(QStringLiteral("Height")));
    EXPECT_TRUE(values.contains(QStringLiteral("Color")));
    EXPECT_EQ(a->StorageTags()->GetStrValue(QStringLiteral("String2")), QStringLiteral("Test\\A"));
}

TEST_F(RegistryStorageTest, ChildrenAreCountedByKeysButNeverListed)
{
    TqvTreeObject* a = Item(Store, "A");
    // A itself is not saved. Its key comes into being as the parent of \Test\A\B and \Test\A\C,
    // which is why the storage counts one child.
    Item(a, "B")->Save();
    Item(a, "C")->Save();
    EXPECT_EQ(Store->ObjectChildCount(a), 2);
    EXPECT_EQ(Store->ObjectChildCount(Store), 1);

    // Has the name of a stored object but no place under the storage, so it counts no children.
    // Without a parent it is the test's to delete.
    TqvTreeObject* outside = TqvTreeObject::New<TqvItem>(nullptr, false, QString(), QStringLiteral("A"));
    EXPECT_EQ(Store->DoObjectChildCount(outside), 0);
    delete outside;

    a->SetChildListLoaded(false);
    try {
        Store->DoLoadObjectChildrenList(a);
        FAIL() << "listing must raise";
    } catch (const EqvException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Registry Storage is not functional..."));
    }
}

TEST_F(RegistryStorageTest, ARemovedObjectsKeyGoes)
{
    TqvTreeObject* a = Item(Store, "A");
    TqvTreeObject* b = Item(Store, "B");
    // Gives A's key a subkey, so the removal has to take a key that is not a leaf.
    Item(a, "Child")->Save();
    a->Save();
    b->Save();

    // A posted removal: the object has left the tree, its tags remain.
    TqvTagList tags;
    tags.SetValue(QStringLiteral("String1"), a->StorageTags()->GetValue(QStringLiteral("String1")));
    Store->DeleteObject(a->FullGUIDPath(), &tags);
    EXPECT_EQ(ValuesOf(QStringLiteral("\\Test\\A")), QStringList{QStringLiteral("<no key>")});
    EXPECT_NE(ValuesOf(QStringLiteral("\\Test\\B")), QStringList{QStringLiteral("<no key>")});

    // A key outside the base key is never touched.
    {
        // The block closes this key before the storage is asked to delete.
        TqvRegistry reg(HKEY_CURRENT_USER);
        reg.OpenKey(QStringLiteral("\\Other"), true);
        reg.WriteString(QStringLiteral("v"), QStringLiteral("1"));
    }
    // "Other" does not lie under the base key "Test", so the request must leave it alone.
    tags.SetValue(QStringLiteral("String1"), Value(QStringLiteral("Other")));
    Store->DeleteObject(QString(), &tags);
    EXPECT_EQ(ValuesOf(QStringLiteral("\\Other")), QStringList{QStringLiteral("v")});

    // Here the object is still in the tree, so the call takes the object itself instead of a path
    // and tags.
    Store->DoDeleteObject(b);
    EXPECT_EQ(ValuesOf(QStringLiteral("\\Test\\B")), QStringList{QStringLiteral("<no key>")});
}

} // namespace

} // namespace qvRegistryStorageTestFile
