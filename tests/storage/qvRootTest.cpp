// The root on a temporary data folder: the standard tree written on an empty
// folder and found again, posting and undo through the real folder storage
// (with the session trash), the retry of failed saves at exit, and the type
// lookup.
#include "app/qvStartup.h"
#include "RecordingServices.h"
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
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

namespace {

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
        FolderStorageSaveRetries = 0;
        FolderStorageSaveRetryDelayMs = 1;
    }
    void TearDown() override
    {
        if (Root())
            FinalizeRoot();
        ResetChangeGroups();
        CouldntSaveList().clear();
        FolderStorageSaveRetries = 10;
        FolderStorageSaveRetryDelayMs = 500;
        InitializeProgramCore();
        SetActionLogFolder(QString());
        SetAutomationEvents(nullptr);
    }
    QString Folder(const QString& ARelative) const { return Data.filePath(ARelative); }
    static QString RecordAttribute(const QString& AFile, const char* AName)
    {
        pugi::xml_document doc;
        LoadXML(doc, AFile);
        return AttributeText(doc.document_element(), AName);
    }
    static QString StoredFormula(const QString& AFile, const QString& AProperty)
    {
        pugi::xml_document doc;
        LoadXML(doc, AFile);
        return QString::fromUtf8(FindPropertyNode(doc.document_element(), AProperty).child_value());
    }
    static TqvTreeObject* NewItem(TqvTreeObject* AParent, const QString& AName)
    {
        return TqvTreeObject::New<TqvItem>(AParent, false, QString(), AName);
    }
    // Lines of the action log that name the file as written.
    static int SavesOf(const QString& AFile)
    {
        int n = 0;
        for (const QString& line : ActionLogList()->Lines())
            n += line.endsWith(QStringLiteral("Saving: ") + AFile) ? 1 : 0;
        return n;
    }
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
        EXPECT_EQ(RecordAttribute(file, "Class").toLower(), QString::fromLatin1(c.Class).toLower());
        if (c.GUID)
            EXPECT_EQ(o->GetGUID(), QString::fromLatin1(c.GUID));
        else
            EXPECT_FALSE(o->GetGUID().isEmpty());
        EXPECT_FALSE(o->GetModified());
    }
    EXPECT_EQ(QString::fromLatin1(cSettingsGUID).size(), 37);
    EXPECT_EQ(Settings(), Root()->Items()->ByName("Settings"));
    EXPECT_EQ(RootJob(), Root()->Items()->ByName("Job"));
    EXPECT_EQ(QDir(Data.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), cStandardChildren.size());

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
    Root()->Save();
    Root()->Properties()->ByName("Folder")->SetFormula(Data.path());
    FinalizeRoot();

    InitializeRoot(Data.path());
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

TEST_F(RootTest, ASettingsChildOfTheWrongClassGetsAProperOneBeside)
{
    const QString foreign = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    Data.writeFile("Settings/Data.xml",
                   ("<Item Class=\"Item\" GUID=\"" + foreign + "\" Name=\"Settings\"/>").toUtf8());
    InitializeRoot(Data.path());
    ASSERT_NE(Settings(), nullptr);
    EXPECT_EQ(Settings()->GetGUID(), QString::fromLatin1(cSettingsGUID));
    EXPECT_NE(GUIDIndex()->Get(foreign), nullptr);
    EXPECT_TRUE(QFileInfo(Folder("Settings1/Data.xml")).isFile());
}

TEST_F(RootTest, ATerminationRequestEndsTheStartUpEarly)
{
    RootTerminationRequested = [] { return true; };
    InitializeRoot(Data.path());
    RootTerminationRequested = nullptr;
    ASSERT_NE(Root(), nullptr);
    EXPECT_FALSE(Root()->Loading());
    EXPECT_FALSE(Root()->GetTreeLoading());
    EXPECT_EQ(Root()->Items()->Count(), 0);
    EXPECT_EQ(Settings(), nullptr);
}

TEST_F(RootTest, TheJobLinkIsEmptiedAtExitOnlyWithoutAutoOpenLastJob)
{
    for (bool autoOpen : {true, false}) {
        SCOPED_TRACE(autoOpen);
        InitializeRoot(Data.path());
        RootJob()->Properties()->New(TqvTextProperty::StaticClass(), "Link", "\\Storages\\Data\\Jobs\\Smith");
        Settings()->SetSetting("AutoOpenLastJob", Value(autoOpen));
        TqvTreeObject* job = RootJob();
        TqvProperty* link = job->Properties()->ByName("Link");
        // The tree is freed at exit: the hook sees the alias and its link
        // before "Link" is emptied.
        TqvTreeObject* broken = nullptr;
        QString linkAtBreak;
        BreakJobLink = [&](TqvTreeObject* AJob) {
            broken = AJob;
            linkAtBreak = link->GetFormula();
        };
        FinalizeRoot();
        BreakJobLink = nullptr;
        EXPECT_EQ(broken, autoOpen ? nullptr : job);
        if (!autoOpen) {
            EXPECT_EQ(linkAtBreak, "\\Storages\\Data\\Jobs\\Smith");
        } else {
            // Kept: the exit posting stores it for the next start.
            EXPECT_EQ(StoredFormula(Folder("Job/Data.xml"), "Link"), "\\Storages\\Data\\Jobs\\Smith");
        }
    }
}

// ---- Posting and undo through the folder storage -------------------------------------------

TEST_F(RootTest, AnAddAndAModifyInOneGroupSaveTheObjectOnceAndSendEvent4)
{
    InitializeRoot(Data.path());
    Settings()->SetSetting("Log File Saving", Value(true));
    PostChanges();
    Sent.List.clear();

    NewChangeGroup("New Wall");
    TqvTreeObject* wall = NewItem(Root(), "Wall");
    wall->Properties()->New(TqvTextProperty::StaticClass(), "Height", "9");
    wall->Properties()->ByName("Height")->SetFormula("10");
    PostChanges();

    const QString file = Folder("Wall/Data.xml");
    EXPECT_EQ(SavesOf(file), 1);
    EXPECT_EQ(StoredFormula(file, "Height"), "10");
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
    const QByteArray image = QByteArray("II*\0 a page image", 18);
    Data.writeFile("Page/{image}.tif", image);
    ASSERT_TRUE(QFileInfo(Folder("Page/Note/Data.xml")).isFile());

    NewChangeGroup("Delete Page");
    page->Delete();
    PostChanges();
    EXPECT_FALSE(QFileInfo::exists(Folder("Page")));
    // The trash is never read as a child of the data folder (a reader
    // outside the tree, kept out of the history).
    {
        LockChanges(true);
        auto* fresh = TqvTreeObject::New<TqvFolderStorage>(nullptr, false, QString(), "Fresh");
        fresh->Properties()->ByName("Folder")->SetFormula(Data.path());
        fresh->SetChildListLoaded(false);
        fresh->LoadChildrenList();
        EXPECT_EQ(fresh->Items()->Count(), cStandardChildren.size());
        EXPECT_EQ(fresh->ObjectChildCount(fresh), cStandardChildren.size());
        delete fresh;
        LockChanges(false);
    }

    CancelChanges();
    TqvTreeObject* back = GUIDIndex()->Get(guid);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Parent(), Root());
    EXPECT_EQ(back->Properties()->GetFormula("Scale"), "48");
    EXPECT_EQ(Data.readFile("Page/{image}.tif"), image);
    EXPECT_EQ(StoredFormula(Folder("Page/Data.xml"), "Scale"), "48");
    EXPECT_EQ(RecordAttribute(Folder("Page/Note/Data.xml"), "GUID"), noteGUID);
    back->LoadChildrenList();
    EXPECT_NE(back->Items()->ByName("Note"), nullptr);

    // Exit empties the trash and leaves the restored object alone.
    FinalizeRoot();
    EXPECT_FALSE(QFileInfo::exists(SessionTrashFolder(Data.path())));
    EXPECT_EQ(Data.readFile("Page/{image}.tif"), image);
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
    Data.writeFile("Page/{image}.tif", "second");

    CancelChanges(); // the second page goes
    CancelChanges(); // the first comes back
    TqvTreeObject* back = GUIDIndex()->Get(guid);
    ASSERT_NE(back, nullptr);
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
    QDir().mkpath(Folder("Wall/Data.xml"));
    Dialogs.answer(mrOk);
    NewChangeGroup("Edit Wall");
    wall->Properties()->ByName("Height")->SetFormula("12");
    PostChanges();
    ASSERT_TRUE(CouldntSaveList().contains(wall->GetGUID()));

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
