// The job folder storage on a real folder: one Data.xml for the whole
// subtree, elements found by GUID first, "TempFolderDecl", removals posted
// by GUID path, and read and write failures that reach the caller without
// costing data.
#include "ScriptedDialogService.h"
#include "StorageTestFixture.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvItems.h"
#include "model/qvObjectXML.h"
#include "model/qvPropertyKinds.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvJobFolderStorage.h"

#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvJobFolderStorageTestFile {

namespace {

// Runs a job folder storage against a real directory and looks at what reaches the disk as well as
// at the objects in memory. SetUp gives each test a fresh Store on Folder; a test edits the tree,
// saves it, and Count then parses Data.xml from disk again to run an XPath over it. Restart puts a
// new Store on the same Folder, so the names it lists come from the file. The path is handed over
// when a Store is created, so a test that changes Folder must also rebuild Store.
class JobFolderStorageTest : public StorageTestFixture
{
protected:
    void SetUp() override
    {
        StorageTestFixture::SetUp();
        Folder = Data.filePath(QStringLiteral("job"));
        Store = NewStorage(Folder);
    }
    void TearDown() override
    {
        // Tests that replace Store delete the old one themselves, so this frees the last one,
        // while the base fixture is still up.
        delete Store;
        StorageTestFixture::TearDown();
    }
    static TqvJobFolderStorage* NewStorage(const QString& AFolder)
    {
        auto* s = TqvTreeObject::New<TqvJobFolderStorage>(nullptr, false, QString(), QStringLiteral("Job"));
        // A storage made by New has no Folder property, as the first test checks, so the path has
        // to be added here.
        s->Properties()->New(TqvFolderProperty::StaticClass(), QStringLiteral("Folder"), AFolder);
        return s;
    }
    void Restart()
    {
        delete Store;
        Store = NewStorage(Folder);
        ReadChildListOnly(Store);
    }
    int Count(const char* AXPath) const
    {
        pugi::xml_document doc;
        LoadXML(doc, Folder + QStringLiteral("/Data.xml"));
        return int(doc.select_nodes(AXPath).size());
    }

    QString Folder;
    TqvJobFolderStorage* Store = nullptr;
    ScriptedDialogService Dialogs;
};

TEST_F(JobFolderStorageTest, HasNoTypeOrFolderOfItsOwn)
{
    auto* bare = TqvTreeObject::New<TqvJobFolderStorage>(nullptr, false, QString(), QStringLiteral("Bare"));
    EXPECT_EQ(TqvPropertyList::ByNameFlat(bare->OwnProperties(), QStringLiteral("FOLDER")), nullptr);
    EXPECT_TRUE(bare->Properties()->GetFormula(QStringLiteral("Type")).isEmpty());
    EXPECT_EQ(FindQvClass(QStringLiteral("JobFolderStorage"), true), TqvJobFolderStorage::StaticClass());
    // Created without a parent, so the test has to free it.
    delete bare;
}

TEST_F(JobFolderStorageTest, ARenamedObjectSavedAndReloadedIsOneObjectUnderItsNewName)
{
    TqvTreeObject* wall = Item(Store, "Wall");
    Item(wall, "Door");
    Store->SaveTree();
    EXPECT_EQ(Count("/Item/Items/Item[@Name='Wall']/Items/Item[@Name='Door']"), 1);

    wall->SetName(QStringLiteral("Partition"));
    wall->Save();
    // The saved element is found by GUID. A search by the new name would miss Wall and add a
    // second Item, making this 2.
    EXPECT_EQ(Count("/Item/Items/Item"), 1);
    EXPECT_EQ(Count("/Item/Items/Item[@Name='Partition']/Items/Item[@Name='Door']"), 1) << "its children stay";

    Restart();
    EXPECT_EQ(NamesOf(Store), QStringList{QStringLiteral("Partition")});
    Store->BeginXMLNeeded();
    EXPECT_TRUE(Store->LocateNode(QStringLiteral("Partition\\Door"))) << "the name path finds it too";
    EXPECT_FALSE(Store->LocateNode(QStringLiteral("Wall")));
    Store->EndXMLNeeded();
}

TEST_F(JobFolderStorageTest, ATemporaryFolderIsNeverWritten)
{
    Store->Properties()->New(TqvCheckBoxProperty::StaticClass(), QStringLiteral("TempFolderDecl"), QStringLiteral("True"));
    TqvTreeObject* wall = Item(Store, "Wall");
    Store->SaveTree();
    wall->Save();
    EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral("/Data.xml")));
    EXPECT_FALSE(Store->XMLNeedsSaved) << "the pending changes are dropped";
}

TEST_F(JobFolderStorageTest, APostedRemovalDeletesTheElementAtItsGUIDPath)
{
    TqvTreeObject* a = Item(Store, "Wall");
    // Made under another name and then renamed, which leaves two siblings called Wall that only
    // their GUIDs tell apart.
    TqvTreeObject* b = Item(Store, "Wall 2");
    b->SetName(QStringLiteral("Wall"));
    Item(b, "Door");
    Store->SaveTree();
    ASSERT_EQ(Count("/Item/Items/Item[@Name='Wall']"), 2);

    const QString path = b->FullGUIDPath();
    Store->DeleteObject(path, nullptr);
    // One Item is left and it carries a's GUID, so b's element went, and Door inside it went too.
    EXPECT_EQ(Count("/Item/Items/Item"), 1);
    EXPECT_EQ(Count(QStringLiteral("/Item/Items/Item[@GUID='%1']").arg(a->GetGUID()).toUtf8().constData()), 1);
    EXPECT_EQ(Count("//Item[@Name='Door']"), 0);
}

TEST_F(JobFolderStorageTest, AMalformedDataXmlRaisesAndTheObjectStaysNotLoaded)
{
    Item(Store, "Wall");
    Store->SaveTree();
    // Cut off in the middle of a tag, so the parser has to fail.
    const QByteArray truncated = "<Item Class=\"JobFolderStorage\" Name=\"Job\"><Items><Item Cl";
    Data.writeFile(QStringLiteral("job/Data.xml"), truncated);
    delete Store;
    Store = NewStorage(Folder);
    Store->SetLoaded(false);
    EXPECT_THROW(Store->DoLoadObject(Store), EqvException);
    // The same failure that DoLoadObject throws does not escape from Load: it ends in a dialog,
    // and the object stays not loaded.
    Store->Load();
    EXPECT_FALSE(Store->Loaded());
    ASSERT_FALSE(Dialogs.Calls.isEmpty());
    EXPECT_TRUE(Dialogs.Calls.last().Msg.contains(Folder + QStringLiteral("/Data.xml"))) << "naming the file";

    // Nothing is written over it.
    Store->Save();
    EXPECT_EQ(Data.readFile(QStringLiteral("job/Data.xml")), truncated);
}

TEST_F(JobFolderStorageTest, AWriteThatFailsReachesTheCallerAndTheNextClosingWrites)
{
    // A regular file where the folder should be: nothing can be written.
    const QString blocked = Data.writeFile(QStringLiteral("blocked"), "x");
    Folder = blocked + QStringLiteral("/job");
    delete Store;
    Store = NewStorage(Folder);
    TqvTreeObject* wall = Item(Store, "Wall");
    Store->Save();
    wall->Save();
    // A failed save throws nothing here; wall stays modified and its GUID is listed, so the change
    // is still pending.
    EXPECT_TRUE(wall->GetModified());
    EXPECT_TRUE(CouldntSaveList().contains(wall->GetGUID()));

    // With the file gone the folder can be created, and repeating the same Save is enough to write
    // wall inside its root Item.
    QFile::remove(blocked);
    wall->Save();
    EXPECT_FALSE(wall->GetModified());
    EXPECT_EQ(Count("/Item/Items/Item[@Name='Wall']"), 1);
}

} // namespace

} // namespace qvJobFolderStorageTestFile
