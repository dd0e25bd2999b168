// The root on a temporary data folder: the standard tree written on an empty
// folder and found again, posting and undo through the real folder storage
// (with the session trash), the retry of failed saves at exit, and the type
// lookup.
#include "app/qvStartup.h"
#include "RecordingServices.h"
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "base/qvNumberFormat.h"
#include "model/qvNumberProperty.h"
#include "model/qvObjectPaths.h"
#include "model/qvObjectXML.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "model/qvTreeLoading.h"
#include "storage/qvRoot.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvRootTestFile {

namespace {

// Each test has its own data and log folders and starts the root itself, often after preparing
// files or locks. Much of the state is global to the process, so SetUp() and TearDown() both reset
// it.
class RootTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeProgramCore();
        SetAutomationEvents(&Sent);
        SetActionLogFolder(Log.path());
        SetNumberFormat(TqvNumberFormat());
        ResetChangeGroups();
        CouldntSaveList().clear();
        // A save that fails gives up at once. With the values TearDown() puts back, 10 retries of
        // 500 ms, it could hold a test for about 5 seconds.
        FolderStorageSaveRetries = 0;
        FolderStorageSaveRetryDelayMs = 1;
    }
    void TearDown() override
    {
        // Comes first because FinalizeRoot() still works with the list of failed saves and the
        // data folder. A test that has already finalized the root is skipped here.
        if (Root())
            FinalizeRoot();
        ResetChangeGroups();
        CouldntSaveList().clear();
        FolderStorageSaveRetries = 10;
        FolderStorageSaveRetryDelayMs = 500;
        InitializeProgramCore();
        SetActionLogFolder(QString());
        // The recorder is a member of the fixture, so the global pointer to it must go before the
        // fixture does.
        SetAutomationEvents(nullptr);
    }
    QString Folder(const QString& ARelative) const { return Data.filePath(ARelative); }
    // Reads from the saved file, so a value that exists only in memory does not pass.
    static QString RecordAttribute(const QString& AFile, const char* AName)
    {
        pugi::xml_document doc;
        LoadXML(doc, AFile);
        return AttributeText(doc.document_element(), AName);
    }
    // pugixml gives an empty text for an empty or null node, so an empty answer does not tell an
    // empty formula from a property that is not in the record.
    static QString StoredFormula(const QString& AFile, const QString& AProperty)
    {
        pugi::xml_document doc;
        LoadXML(doc, AFile);
        return QString::fromUtf8(FindPropertyNode(doc.document_element(), AProperty).child_value());
    }
    // Makes the item in memory; its record reaches the disk when the changes are posted.
    static TqvTreeObject* NewItem(TqvTreeObject* AParent, const QString& AName)
    {
        return TqvTreeObject::New<TqvItem>(AParent, false, QString(), AName);
    }
    // Lines of the action log that name the file as written.
    static int SavesOf(const QString& AFile)
    {
        // Log lines carry more text before the message, hence the match at the end. The lines
        // appear with the "Log File Saving" setting on, which the test must set first.
        int n = 0;
        for (const QString& line : ActionLogList()->Lines())
            n += line.endsWith(QStringLiteral("Saving: ") + AFile) ? 1 : 0;
        return n;
    }
    // Maps names to GUIDs, so two maps are equal when the same objects are there. Two children of
    // one name would share an entry, which is why tests count the folders on disk as well.
    QMap<QString, QString> ChildGUIDs() const
    {
        QMap<QString, QString> r;
        for (int i = 0; i < Root()->Items()->Count(); ++i)
            r.insert(Root()->Items()->GetItem(i)->GetName(), Root()->Items()->GetItem(i)->GetGUID());
        return r;
    }

    ScriptedDialogService Dialogs;
    AutomationEventRecorder Sent;
    TempDataDir Log;
    TempDataDir Data;
};

// The cases in StandardTreeTest name the same children; other tests use the size of this list as
// the expected number of folders.
const QStringList cStandardChildren = {"Types", "_Types", "Settings", "Job", "_Units", "Storages", "Plugins"};

// ---- The standard tree -----------------------------------------------------------------------

class StandardTreeTest : public RootTest, public ::testing::WithParamInterface<bool>
{
};

// The program starts with change recording locked; the standard children
// reach the disk either way.
TEST_P(StandardTreeTest, AnEmptyFolderGetsTheStandardTreeWritten)
{
    const bool locked = GetParam();
    // The lock covers the whole start and is lifted before the checks, so it cannot leak into the
    // next test.
    if (locked)
        LockChanges(true);
    InitializeRoot(Data.path());
    if (locked)
        LockChanges(false);
    ASSERT_NE(Root(), nullptr);
    EXPECT_EQ(RootObject(), Root());
    EXPECT_EQ(UnitsRoot(), Root());
    EXPECT_EQ(Root()->Folder(), Data.path());
    EXPECT_EQ(Root()->GetGUID(), QString::fromLatin1(cRootGUID));
    EXPECT_TRUE(Root()->Properties()->ByName("Folder")->SystemLocked());
    EXPECT_FALSE(Root()->UserSelectable());

    const struct
    {
        const char* Name;
        const char* GUID; // nullptr: a GUID of its own
        const char* Class;
    } cases[] = {
        {"Types", cTypesGUID, "Item"},   {"_Types", c_TypesGUID, "Item"}, {"Settings", cSettingsGUID, "Settings"},
        {"Job", cJobGUID, "JobAlias"},     {"_Units", c_UnitsGUID, "Item"}, {"Storages", nullptr, "Folder"},
        {"Plugins", nullptr, "Folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = Folder(QString::fromLatin1(c.Name) + "/Data.xml");
        ASSERT_TRUE(QFileInfo(file).isFile());
        TqvTreeObject* o = Root()->Items()->ByName(c.Name);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(RecordAttribute(file, "GUID"), o->GetGUID());
        // Compared without regard to case, so the spelling of the class in the record may differ
        // in its capitals.
        EXPECT_EQ(RecordAttribute(file, "Class").toLower(), QString::fromLatin1(c.Class).toLower());
        if (c.GUID)
            EXPECT_EQ(o->GetGUID(), QString::fromLatin1(c.GUID));
        else
            EXPECT_FALSE(o->GetGUID().isEmpty());
        // Not modified means that the record on disk is up to date and the start leaves no save
        // pending.
        EXPECT_FALSE(o->GetModified());
    }
    // Pins the constant as it is. A braced GUID in the usual form has 38 characters, and a
    // constant tidied to that length would no longer equal the one written in data folders.
    EXPECT_EQ(QString::fromLatin1(cSettingsGUID).size(), 37);
    EXPECT_EQ(Settings(), Root()->Items()->ByName("Settings"));
    EXPECT_EQ(RootJob(), Root()->Items()->ByName("Job"));
    // Seven children, seven folders: nothing else visible is left in the data folder.
    EXPECT_EQ(QDir(Data.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), cStandardChildren.size());

    // Finalized here and not in TearDown(), so that the test can see the global pointers cleared.
    FinalizeRoot();
    EXPECT_EQ(Root(), nullptr);
    EXPECT_EQ(RootObject(), nullptr);
    EXPECT_EQ(Settings(), nullptr);
    EXPECT_EQ(RootJob(), nullptr);
    EXPECT_FALSE(FinalizingRoot);
}

INSTANTIATE_TEST_SUITE_P(Recording, StandardTreeTest, ::testing::Values(false, true),
                         [](const auto& AInfo) { return AInfo.param ? "Locked" : "Open"; });

TEST_F(RootTest, ASecondStartFindsTheStandardTreeWithoutDuplicates)
{
    InitializeRoot(Data.path());
    const QMap<QString, QString> first = ChildGUIDs();
    ASSERT_EQ(first.keys().size(), cStandardChildren.size());
    // The stored root record names another folder: the data folder wins.
    Root()->Properties()->ByName("Folder")->SetFormula("/elsewhere");
    // Writes the foreign folder into the record. The formula is put back right after, so that the
    // root in memory still points to the real folder when it is finalized.
    Root()->Save();
    Root()->Properties()->ByName("Folder")->SetFormula(Data.path());
    FinalizeRoot();

    InitializeRoot(Data.path());
    // "Storages" and "Plugins" have no fixed GUID, so equal maps show that they were read back and
    // not made anew.
    EXPECT_EQ(ChildGUIDs(), first);
    EXPECT_EQ(Root()->Folder(), Data.path());
    EXPECT_EQ(Root()->Properties()->GetFormula("Folder"), Data.path());
    ASSERT_NE(Settings(), nullptr);
    EXPECT_TRUE(Settings()->InheritsFrom(TqvSettings::StaticClass()));
    EXPECT_EQ(Settings()->GetGUID(), QString::fromLatin1(cSettingsGUID));
    // Reading the children list again (the first request) finds the same.
    Root()->LoadChildrenList();
    EXPECT_EQ(ChildGUIDs(), first);
    EXPECT_EQ(QDir(Data.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), cStandardChildren.size());
}

// A first start makes the standard tree; the first Undo after it has
// nothing of the start-up to take back, and the tree stays whole.
TEST_F(RootTest, TheStartUpLeavesNothingToUndo)
{
    // Both passes use one data folder: the first makes the standard tree, the second finds it.
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "second start" : "first start");
        InitializeRoot(Data.path());
        // No change group exists, so the CancelChanges() below has nothing to take back and must
        // leave the children as they are.
        EXPECT_EQ(ChangeGroupList()->Last(), nullptr);
        const QMap<QString, QString> before = ChildGUIDs();
        CancelChanges();
        EXPECT_EQ(ChildGUIDs(), before);
        FinalizeRoot();
    }
}

TEST_F(RootTest, ASettingsChildOfTheWrongClassGetsAProperOneBeside)
{
    const QString foreign = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    // Written before the root starts, so the start meets a "Settings" folder whose record is a
    // plain item with a foreign GUID.
    Data.writeFile("Settings/Data.xml",
                   ("<Item Class=\"Item\" GUID=\"" + foreign + "\" Name=\"Settings\"/>").toUtf8());
    InitializeRoot(Data.path());
    ASSERT_NE(Settings(), nullptr);
    EXPECT_EQ(Settings()->GetGUID(), QString::fromLatin1(cSettingsGUID));
    // The foreign item stays in the tree. Its folder holds the name "Settings", so the new object
    // is stored in "Settings1".
    EXPECT_NE(GUIDIndex()->Get(foreign), nullptr);
    EXPECT_TRUE(QFileInfo(Folder("Settings1/Data.xml")).isFile());
}

TEST_F(RootTest, ATerminationRequestEndsTheStartUpEarly)
{
    // This hook is global and TearDown() does not reset it, so it is cleared straight after the
    // start. Left in place it would cut short the next test's start as well.
    RootTerminationRequested = [] { return true; };
    InitializeRoot(Data.path());
    RootTerminationRequested = nullptr;
    ASSERT_NE(Root(), nullptr);
    // The early way out must still end the loading state. The root exists but has no children, and
    // so no Settings.
    EXPECT_FALSE(Root()->Loading());
    EXPECT_FALSE(Root()->GetTreeLoading());
    EXPECT_EQ(Root()->Items()->Count(), 0);
    EXPECT_EQ(Settings(), nullptr);
}

// The program's own exit with a job open through the job alias: without
// AUTOOPENLASTJOB the alias's stored "Link" is emptied, and the open job's
// record is never written through the alias.
TEST_F(RootTest, TheJobLinkIsEmptiedAtExitOnlyWithoutAutoOpenLastJob)
{
    for (bool autoOpen : {true, false}) {
        SCOPED_TRACE(autoOpen);
        // A folder for each pass, so the second does not find the first one's job. The root is
        // finalized before the pass ends, while the folder still exists.
        TempDataDir data;
        InitializeRoot(data.path());
        NewChangeGroup("New Job");
        TqvTreeObject* smith = NewItem(NewItem(Root(), "Jobs"), "Smith");
        smith->Properties()->New(TqvTextProperty::StaticClass(), "Client", "Smith & Co");
        Settings()->SetSetting("AutoOpenLastJob", Value(autoOpen));
        PostChanges();
        const QString path = smith->FullPath();
        // Taken before the alias opens the job. The comparison after the exit is byte for byte, so
        // even a rewrite with other contents through the alias would show.
        const QByteArray jobRecord = data.readFile("Jobs/Smith/Data.xml");
        ASSERT_FALSE(jobRecord.isEmpty());

        auto* alias = dynamic_cast<TqvJobAlias*>(RootJob());
        ASSERT_NE(alias, nullptr);
        alias->Open(smith);
        ASSERT_EQ(alias->LinkedObject(), smith);
        FinalizeRoot();

        EXPECT_EQ(data.readFile("Jobs/Smith/Data.xml"), jobRecord);
        const QString aliasRecord = data.filePath("Job/Data.xml");
        EXPECT_EQ(RecordAttribute(aliasRecord, "GUID"), QString::fromLatin1(cJobGUID));
        // With the setting on, the link keeps the job's full path, and with it off the link is
        // empty. The GUID check before it shows that the alias's record still describes the alias
        // and not the job.
        EXPECT_EQ(StoredFormula(aliasRecord, "Link"), autoOpen ? path : QString());

        // The next start finds the alias as stored: linked to the job only
        // when it was kept.
        InitializeRoot(data.path());
        auto* again = dynamic_cast<TqvJobAlias*>(RootJob());
        ASSERT_NE(again, nullptr);
        // The stored path is turned into an object here, so it must come before LinkedObject() is
        // asked.
        again->NeedsLinked();
        TqvTreeObject* linked = again->LinkedObject();
        EXPECT_EQ(linked != nullptr, autoOpen);
        if (linked) {
            EXPECT_EQ(linked->GetName(), "Smith");
        }
        FinalizeRoot();
    }
}

// Undo snapshots of the linked job alias are its own record: undoing a change
// of the alias gives back its own order, name, GUID and "Link", and leaves the
// open job's name, GUID and record as they were.
TEST_F(RootTest, UndoOfAChangeToTheLinkedJobAliasLeavesTheOpenJobAlone)
{
    InitializeRoot(Data.path());
    NewChangeGroup("New Job");
    TqvTreeObject* smith = NewItem(NewItem(Root(), "Jobs"), "Smith");
    smith->Properties()->New(TqvTextProperty::StaticClass(), "Client", "Smith & Co");
    PostChanges();
    auto* alias = dynamic_cast<TqvJobAlias*>(RootJob());
    ASSERT_NE(alias, nullptr);
    // As the program does: a close before every open.
    alias->Close();
    NewChangeGroup("Open Job");
    // The order and the opening belong to one group, the one that the last undo of this test takes
    // back.
    alias->SetOrderIndex(3);
    alias->Open(smith);
    PostChanges();
    ASSERT_EQ(alias->LinkedObject(), smith);
    const QString jobGUID = smith->GetGUID();
    const QByteArray jobRecord = Data.readFile("Jobs/Smith/Data.xml");
    const QByteArray aliasRecord = Data.readFile("Job/Data.xml");
    const double aliasOrder = alias->GetOrderIndex();
    // Run after each of the two undos. It looks at the job from several sides (object, own
    // properties, GUID index and record on disk) because an alias snapshot applied to the linked
    // job could show in one of them and not in the others.
    const auto jobUntouched = [&] {
        EXPECT_EQ(smith->GetName(), "Smith");
        EXPECT_EQ(smith->GetGUID(), jobGUID);
        EXPECT_EQ(smith->OwnProperties()->GetFormula("GUID"), jobGUID);
        EXPECT_EQ(smith->OwnProperties()->GetFormula("Name"), "Smith");
        EXPECT_EQ(smith->OwnProperties()->ByName("Link"), nullptr);
        EXPECT_EQ(GUIDIndex()->Get(jobGUID), smith);
        EXPECT_EQ(Data.readFile("Jobs/Smith/Data.xml"), jobRecord);
        EXPECT_EQ(alias->GetName(), "Job");
        EXPECT_EQ(alias->GetGUID(), QString::fromLatin1(cJobGUID));
        EXPECT_EQ(GUIDIndex()->Get(QString::fromLatin1(cJobGUID)), alias);
    };

    NewChangeGroup("Reorder");
    alias->SetOrderIndex(aliasOrder + 10);
    // The rename also moves the alias's folder, from "Job" to "Current Job". The linked job must
    // keep its own name.
    alias->SetName("Current Job");
    EXPECT_EQ(smith->GetName(), "Smith");
    PostChanges();
    EXPECT_EQ(StoredFormula(Folder("Current Job/Data.xml"), "Name"), "Current Job");
    // Takes back the "Reorder" group alone, so the alias is still linked afterwards and its record
    // is back under "Job" with the same bytes.
    CancelChanges();
    jobUntouched();
    EXPECT_EQ(alias->GetOrderIndex(), aliasOrder);
    EXPECT_EQ(alias->LinkedObject(), smith);
    EXPECT_EQ(Data.readFile("Job/Data.xml"), aliasRecord);

    // Undoing the opening gives the alias back its own empty link.
    CancelChanges();
    jobUntouched();
    EXPECT_EQ(alias->OwnProperties()->GetFormula("Link"), QString());
    EXPECT_EQ(StoredFormula(Folder("Job/Data.xml"), "Link"), QString());
}

// ---- Posting and undo through the folder storage -------------------------------------------

TEST_F(RootTest, AnAddAndAModifyInOneGroupSaveTheObjectOnceAndSendEvent4)
{
    InitializeRoot(Data.path());
    // Makes the saves appear in the log that SavesOf() counts. It is posted and the recorder is
    // emptied, so that the events below belong to the new wall only.
    Settings()->SetSetting("Log File Saving", Value(true));
    PostChanges();
    Sent.List.clear();

    NewChangeGroup("New Wall");
    TqvTreeObject* wall = NewItem(Root(), "Wall");
    wall->Properties()->New(TqvTextProperty::StaticClass(), "Height", "9");
    // A change to an object added in the same group. The posting must merge both into one save,
    // which already holds "10" and not "9".
    wall->Properties()->ByName("Height")->SetFormula("10");
    PostChanges();

    const QString file = Folder("Wall/Data.xml");
    EXPECT_EQ(SavesOf(file), 1);
    EXPECT_EQ(StoredFormula(file, "Height"), "10");
    // One entry for the object, although it was both added and modified. Events 14 and 15 carry
    // the name of the group.
    EXPECT_EQ(Sent.Texts(4), QStringList{wall->GetGUID()});
    EXPECT_EQ(Sent.Texts(14), QStringList{"New Wall"});
    EXPECT_EQ(Sent.Texts(15), QStringList{"New Wall"});
}

TEST_F(RootTest, UndoOfAPostedRemovalBringsBackTheObjectWithItsPayloadFiles)
{
    InitializeRoot(Data.path());
    NewChangeGroup("New Page");
    TqvTreeObject* page = NewItem(Root(), "Page");
    TqvTreeObject* note = NewItem(page, "Note");
    page->Properties()->New(TqvTextProperty::StaticClass(), "Scale", "48");
    PostChanges();
    const QString guid = page->GetGUID();
    const QString noteGUID = note->GetGUID();
    // The length is given because the text has a zero byte inside. 18 counts the 17 characters
    // written here and the closing zero of the literal.
    const QByteArray image = QByteArray("II*\0 a page image", 18);
    // Put into the folder directly, so no property or record knows of it. It can come back only if
    // the folder is kept as a whole.
    Data.writeFile("Page/{image}.tif", image);
    ASSERT_TRUE(QFileInfo(Folder("Page/Note/Data.xml")).isFile());

    NewChangeGroup("Delete Page");
    page->Delete();
    PostChanges();
    EXPECT_FALSE(QFileInfo::exists(Folder("Page")));
    // The trash is never read as a child of the data folder (a reader
    // outside the tree, kept out of the history).
    {
        // Had the reader's changes entered the history, the CancelChanges() below would meet them
        // before the deletion.
        LockChanges(true);
        auto* fresh = TqvTreeObject::New<TqvFolderStorage>(nullptr, false, QString(), "Fresh");
        fresh->Properties()->ByName("Folder")->SetFormula(Data.path());
        fresh->SetChildListLoaded(false);
        fresh->LoadChildrenList();
        // The deleted page is in the trash at this moment, so a count of seven shows that both the
        // listing and the count leave the trash out.
        EXPECT_EQ(fresh->Items()->Count(), cStandardChildren.size());
        EXPECT_EQ(fresh->ObjectChildCount(fresh), cStandardChildren.size());
        delete fresh;
        LockChanges(false);
    }

    CancelChanges();
    // Looked up by GUID, since the pointer from before the deletion must not be used again.
    TqvTreeObject* back = GUIDIndex()->Get(guid);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Parent(), Root());
    EXPECT_EQ(back->Properties()->GetFormula("Scale"), "48");
    EXPECT_EQ(Data.readFile("Page/{image}.tif"), image);
    EXPECT_EQ(StoredFormula(Folder("Page/Data.xml"), "Scale"), "48");
    // The child's record is checked on disk before the children list is read, so it is known to
    // have come back with the folder.
    EXPECT_EQ(RecordAttribute(Folder("Page/Note/Data.xml"), "GUID"), noteGUID);
    back->LoadChildrenList();
    EXPECT_NE(back->Items()->ByName("Note"), nullptr);

    // Exit empties the trash and leaves the restored object alone.
    FinalizeRoot();
    EXPECT_FALSE(QFileInfo::exists(SessionTrashFolder(Data.path())));
    EXPECT_EQ(Data.readFile("Page/{image}.tif"), image);
}

// The children's removals post after their parent has left the tree, so
// their folders go to the trash inside the parent's. Undo brings back one
// folder per object, and an edit made afterwards survives a restart.
TEST_F(RootTest, UndoOfAPostedDeleteOfAParentKeepsOneFolderPerObjectAcrossARestart)
{
    InitializeRoot(Data.path());
    NewChangeGroup("New Page");
    TqvTreeObject* page = NewItem(Root(), "Page");
    TqvTreeObject* note = NewItem(page, "Note");
    TqvTreeObject* detail = NewItem(note, "Detail");
    note->Properties()->New(TqvTextProperty::StaticClass(), "Text", "first");
    PostChanges();
    const QString pageGUID = page->GetGUID();
    const QString noteGUID = note->GetGUID();
    const QString detailGUID = detail->GetGUID();
    // Each level gets a file with its own text, so a folder restored at the wrong level would
    // show.
    Data.writeFile("Page/{image}.tif", "page image");
    Data.writeFile("Page/Note/{file}.pdf", "note file");
    Data.writeFile("Page/Note/Detail/{file}.pdf", "detail file");

    NewChangeGroup("Delete Page");
    page->Delete();
    PostChanges();
    ASSERT_FALSE(QFileInfo::exists(Folder("Page")));
    CancelChanges();

    // Lists all visible subfolders, so a comparison with one name also rules out a second folder
    // for the same object.
    const auto subFolders = [this](const QString& ARelative) {
        QStringList l = QDir(Folder(ARelative)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        l.sort();
        return l;
    };
    EXPECT_EQ(subFolders("Page"), QStringList{"Note"});
    EXPECT_EQ(subFolders("Page/Note"), QStringList{"Detail"});
    EXPECT_EQ(Data.readFile("Page/{image}.tif"), "page image");
    EXPECT_EQ(Data.readFile("Page/Note/{file}.pdf"), "note file");
    EXPECT_EQ(Data.readFile("Page/Note/Detail/{file}.pdf"), "detail file");
    TqvTreeObject* back = GUIDIndex()->Get(noteGUID);
    ASSERT_NE(back, nullptr);
    // The tag says where the next save goes. If it named another folder than the restored one, the
    // edit below would be written beside the old record and a restart could find the object twice.
    EXPECT_EQ(back->StorageTags()->GetStrValue("FolderName"), "Note");
    ASSERT_NE(GUIDIndex()->Get(detailGUID), nullptr);
    EXPECT_EQ(GUIDIndex()->Get(detailGUID)->StorageTags()->GetStrValue("FolderName"), "Detail");

    NewChangeGroup("Edit Note");
    back->Properties()->ByName("Text")->SetFormula("edited");
    PostChanges();
    EXPECT_EQ(StoredFormula(Folder("Page/Note/Data.xml"), "Text"), "edited");

    FinalizeRoot();
    InitializeRoot(Data.path());
    TqvTreeObject* reloaded = Root()->Items()->ByGUID(pageGUID);
    ASSERT_NE(reloaded, nullptr);
    // Reads the whole branch from disk. One child at each level with the known GUID shows that no
    // stale copy of a folder was picked up.
    reloaded->LoadTree();
    ASSERT_EQ(reloaded->Items()->Count(), 1);
    TqvTreeObject* reloadedNote = reloaded->Items()->GetItem(0);
    EXPECT_EQ(reloadedNote->GetGUID(), noteGUID);
    EXPECT_EQ(reloadedNote->Properties()->GetFormula("Text"), "edited");
    ASSERT_EQ(reloadedNote->Items()->Count(), 1);
    EXPECT_EQ(reloadedNote->Items()->GetItem(0)->GetGUID(), detailGUID);
    EXPECT_EQ(subFolders("Page"), QStringList{"Note"});
}

TEST_F(RootTest, ARemovalPostedAndKeptIsGoneAfterExit)
{
    InitializeRoot(Data.path());
    NewChangeGroup("New Page");
    NewItem(Root(), "Page");
    PostChanges();
    Data.writeFile("Page/{image}.tif", "image");
    NewChangeGroup("Delete Page");
    Root()->Items()->ByName("Page")->Delete();
    PostChanges();
    // Posting only moves the folder to the trash, since an undo is still possible until the root
    // is finalized.
    ASSERT_TRUE(QFileInfo::exists(SessionTrashFolder(Data.path())));
    FinalizeRoot();
    EXPECT_FALSE(QFileInfo::exists(SessionTrashFolder(Data.path())));
    EXPECT_FALSE(QFileInfo::exists(Folder("Page")));

    InitializeRoot(Data.path());
    EXPECT_EQ(Root()->Items()->ByName("Page"), nullptr);
}

TEST_F(RootTest, ARestoredObjectWhoseFolderNameWasTakenGetsAFreshOne)
{
    InitializeRoot(Data.path());
    NewChangeGroup("New Page");
    TqvTreeObject* page = NewItem(Root(), "Page");
    PostChanges();
    const QString guid = page->GetGUID();
    Data.writeFile("Page/{image}.tif", "first");
    NewChangeGroup("Delete Page");
    page->Delete();
    PostChanges();
    NewChangeGroup("Another Page");
    NewItem(Root(), "Page");
    PostChanges();
    // Another text than in the first page, so the payload tells which of the two pages a folder
    // belongs to.
    Data.writeFile("Page/{image}.tif", "second");

    CancelChanges(); // the second page goes
    CancelChanges(); // the first comes back
    TqvTreeObject* back = GUIDIndex()->Get(guid);
    ASSERT_NE(back, nullptr);
    // The folder's name is not fixed by the test. It is taken from the tag, and both the payload
    // and the record of the first page must be found under it.
    const QString folder = back->StorageTags()->GetStrValue("FolderName");
    EXPECT_FALSE(folder.isEmpty());
    EXPECT_EQ(Data.readFile(folder + "/{image}.tif"), "first");
    EXPECT_EQ(RecordAttribute(Folder(folder + "/Data.xml"), "GUID"), guid);
}

TEST_F(RootTest, ASaveThatFailedIsRetriedByFinalizeRoot)
{
    InitializeRoot(Data.path());
    NewChangeGroup("New Wall");
    TqvTreeObject* wall = NewItem(Root(), "Wall");
    wall->Properties()->New(TqvTextProperty::StaticClass(), "Height", "9");
    PostChanges();
    // A folder where the record should be: the write fails, the user gives up.
    QFile::remove(Folder("Wall/Data.xml"));
    // A directory under the record's name makes the write fail. The old record has to be removed
    // first, because the name is taken by a file.
    QDir().mkpath(Folder("Wall/Data.xml"));
    // The answer must be waiting before the changes are posted, since the failed save asks during
    // the posting.
    Dialogs.answer(mrOk);
    NewChangeGroup("Edit Wall");
    wall->Properties()->ByName("Height")->SetFormula("12");
    PostChanges();
    ASSERT_TRUE(CouldntSaveList().contains(wall->GetGUID()));

    // With the obstacle gone the retry at exit can succeed. It must write "12", the formula from
    // the edit that failed, and then take the object off the list.
    QDir(Folder("Wall/Data.xml")).removeRecursively();
    FinalizeRoot();
    ASSERT_TRUE(QFileInfo(Folder("Wall/Data.xml")).isFile());
    EXPECT_EQ(StoredFormula(Folder("Wall/Data.xml"), "Height"), "12");
    EXPECT_TRUE(CouldntSaveList().isEmpty());
}

// ---- Type lookup -----------------------------------------------------------------------------

TEST_F(RootTest, FindTypePrefersRootTypesAndPicksTheFirstOrLastMatch)
{
    InitializeRoot(Data.path());
    TqvTreeObject* types = Root()->Items()->ByName("Types");
    TqvTreeObject* rootTypes = Root()->Items()->ByName("_Types");
    // "Wall" exists twice under "Types" and once plain under "_Types", next to "_Wall", so each
    // rule of the lookup has a different object to pick.
    TqvTreeObject* firstWall = NewItem(NewItem(types, "Walls"), "Wall");
    TqvTreeObject* lastWall = NewItem(NewItem(types, "Other"), "Wall");
    TqvTreeObject* plainRootWall = NewItem(rootTypes, "Wall");
    TqvTreeObject* underscoreWall = NewItem(rootTypes, "_Wall");
    TqvTreeObject* door = NewItem(rootTypes, "Door");
    TqvTreeObject* roof = NewItem(rootTypes, "_Roof");
    // In tree order the beam inside "Other" comes before the later one at
    // the top of "Types".
    TqvTreeObject* beamInOther = NewItem(types->Items()->ByName("Other"), "Beam");
    TqvTreeObject* beamAtTop = NewItem(types, "Beam");

    // With RootType true "Wall" gives "_Wall" from "_Types", and with false the last match under
    // "Types". "Beam" is not in "_Types", so true falls back to the first match under "Types" and
    // false takes the last. "Door" and "Roof" exist only in "_Types" and are found there, "Roof"
    // through its "_" entry. A path names one object directly, whatever the flag. An empty or
    // unknown name gives null.
    const struct
    {
        const char* Type;
        bool RootType;
        TqvTreeObject* Expected;
    } cases[] = {
        {"Wall", true, underscoreWall},
        {"Wall", false, lastWall},
        {"Beam", true, beamInOther},
        {"Beam", false, beamAtTop},
        {"Door", false, door},
        {"Door", true, door},
        {"Roof", false, roof},
        {"Types\\Walls\\Wall", true, firstWall},
        {"_Types\\Nowhere", false, nullptr},
        {"", false, nullptr},
        {"Nothing", false, nullptr},
        {"Nothing", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.Type).arg(c.RootType).toStdString());
        EXPECT_EQ(Root()->FindType(c.Type, c.RootType), c.Expected);
    }
    // Without the "_" entry the plain one under _Types wins over Types.
    underscoreWall->Delete();
    EXPECT_EQ(Root()->FindType("Wall", true), plainRootWall);
}

} // namespace

} // namespace qvRootTestFile
