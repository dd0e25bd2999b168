// The XML file storage on a real file: one read and one write per outermost
// bracket, elements found by GUID, stale property elements dropped, large
// images inside the file, and an unreadable or unwritable file never costing
// the data.
#include "ScriptedDialogService.h"
#include "StorageTestFixture.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvObjectXML.h"
#include "model/qvPropertyKinds.h"
#include "pages/qvGraphic.h"
#include "pages/qvRasterGraphic.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvXMLStorage.h"

#include <QFileInfo>
#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvXMLStorageTestFile {

namespace {

// Runs a TqvXMLStorage against a real store.xml in the fixture's data folder. Tests change the
// tree through Store, then check three things: the file itself through Count and Text, the numbers
// of reads and writes, and the message boxes. Restart replaces Store by a new storage on the same
// file, which shows what survives outside memory.
class XMLStorageTest : public StorageTestFixture
{
protected:
    void SetUp() override
    {
        StorageTestFixture::SetUp();
        File = Data.filePath(QStringLiteral("store.xml"));
        // The counters rise through hooks that capture the fixture, and TearDown puts an empty set
        // in their place before the fixture goes.
        XMLStorageHooks().FileRead = [this](const QString&) { ++Reads; };
        XMLStorageHooks().FileWritten = [this](const QString&) { ++Writes; };
        Store = NewStorage(File);
    }
    void TearDown() override
    {
        // Store has no parent, so the fixture owns it and must free it. This comes first, while
        // the hooks and the base fixture are still in place.
        delete Store;
        XMLStorageHooks() = TqvXMLStorageHooks();
        StorageTestFixture::TearDown();
    }
    // Without a parent the caller has to delete the result; with one, the storage belongs to the
    // parent's tree and goes with it.
    static TqvXMLStorage* NewStorage(const QString& AFile, TqvTreeObject* AParent = nullptr)
    {
        auto* s = TqvTreeObject::New<TqvXMLStorage>(AParent, false, QString(), QStringLiteral("Data"));
        // A new storage already has its FileName property, so it is set and not created. This must
        // happen before the first access to the file.
        s->Properties()->ByName(QStringLiteral("FileName"))->SetFormula(AFile);
        return s;
    }
    // The storage as the next start finds it: its children listed from the
    // file.
    void Restart()
    {
        // Object pointers taken from the old tree are dead after this line, so a test that goes on
        // to compare keeps GUIDs or texts instead.
        delete Store;
        Store = NewStorage(File);
        ReadChildListOnly(Store);
    }
    // The elements an XPath query finds in the file.
    int Count(const char* AXPath) const
    {
        // Parses the file into a document of its own, so the result shows what is on disk and not
        // what Store holds in memory.
        pugi::xml_document doc;
        LoadXML(doc, File);
        return int(doc.select_nodes(AXPath).size());
    }
    QString Text() const { return QString::fromUtf8(Data.readFile(QStringLiteral("store.xml"))); }
    int BoxesContaining(const QString& AText) const
    {
        int n = 0;
        // Counts boxes, not occurrences: a message that holds the text twice still adds 1.
        for (const auto& c : Dialogs.Calls)
            n += c.Msg.contains(AText) ? 1 : 0;
        return n;
    }

    QString File;
    TqvXMLStorage* Store = nullptr;
    ScriptedDialogService Dialogs;
    int Reads = 0;
    int Writes = 0;
};

TEST_F(XMLStorageTest, ASubtreeLivesInOneFileAndComesBack)
{
    TqvTreeObject* walls = Item(Store, "Walls");
    TqvTreeObject* north = Item(walls, "North");
    north->Properties()->New(TqvNumberProperty::StaticClass(), "Height", "9");
    Store->SaveTree();
    EXPECT_EQ(Writes, 1) << "a tree save writes once";
    // The root element stands for the storage itself, and each level of the tree adds an Items
    // element with Item elements in it.
    EXPECT_EQ(Count("/Item[@Class='XMLStorage']"), 1);
    EXPECT_EQ(Count("/Item/Items/Item[@Name='Walls']/Items/Item[@Name='North']"), 1);
    EXPECT_EQ(Count("/Item/Properties/Property[@Name='FileName']"), 0) << "storage definitions stay out";

    // The restart frees the objects: what is compared is kept first.
    const QString guid = north->GetGUID();
    Restart();
    // The path starts below the storage, so its own name, Data, is not part of it.
    TqvTreeObject* back = Store->FindObject(QStringLiteral("Walls\\North"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetGUID(), guid);
    EXPECT_EQ(back->Properties()->GetFormula(QStringLiteral("Height")), QStringLiteral("9"));
}

TEST_F(XMLStorageTest, AnOuterBracketReadsOnceAndWritesOnce)
{
    TqvTreeObject* a = Item(Store, "A");
    TqvTreeObject* b = Item(Store, "B");
    Store->SaveTree();
    // Drops the read and write made by the preparing tree save, so that the numbers below belong
    // to the bracket alone.
    Reads = Writes = 0;

    a->Properties()->New(TqvTextProperty::StaticClass(), "Note", "1");
    b->Properties()->New(TqvTextProperty::StaticClass(), "Note", "2");
    // Inside the bracket both saves change one document in memory, and closing it writes that
    // document. This gives one read and one write, where the same two saves on their own need two
    // of each, as shown further down.
    Store->BeginXMLNeeded();
    a->Save();
    b->Save();
    EXPECT_EQ(Writes, 0) << "nothing is written inside the bracket";
    Store->EndXMLNeeded();
    EXPECT_EQ(Reads, 1);
    EXPECT_EQ(Writes, 1);
    EXPECT_EQ(Count("//Property[@Name='Note']"), 2);

    // Alone, each operation reads and writes for itself; a posting run
    // holds the document like a bracket.
    Reads = Writes = 0;
    a->Save();
    b->Save();
    EXPECT_EQ(Reads, 2);
    EXPECT_EQ(Writes, 2);
    Reads = Writes = 0;
    Store->BeginPostingChanges();
    a->Save();
    b->Save();
    Store->EndPostingChnages();
    EXPECT_EQ(Reads, 1);
    EXPECT_EQ(Writes, 1);
    // Each begin has met its end. A count above zero would keep the document held, and later saves
    // would wait for a close that does not come.
    EXPECT_EQ(Store->XMLNeededCount(), 0);
}

TEST_F(XMLStorageTest, ANewElementGoesUnderItsParentsItemsOnlyWhenTheParentHasOne)
{
    // Gives the file its root element first, since Walls needs its parent's element to be placed
    // under.
    Store->Save();
    TqvTreeObject* walls = Item(Store, "Walls");
    walls->Save();
    EXPECT_EQ(Count("/Item/Items/Item[@Name='Walls']"), 1);

    // A child of an object that has no element yet is not written.
    TqvTreeObject* doors = Item(Store, "Doors");
    TqvTreeObject* front = Item(doors, "Front");
    const QString before = Text();
    Writes = 0;
    front->Save();
    EXPECT_EQ(Writes, 0);
    EXPECT_EQ(Text(), before);

    // The same objects again, parent first: Doors gets its element, and Front then has a place to
    // go.
    doors->Save();
    front->Save();
    EXPECT_EQ(Count("/Item/Items/Item[@Name='Doors']/Items/Item[@Name='Front']"), 1);
}

TEST_F(XMLStorageTest, ADeletedPropertysElementGoesAnInheritedOnesStays)
{
    TqvTreeObject* wall = Item(Store, "Wall");
    wall->Properties()->New(TqvTextProperty::StaticClass(), "Note", "x");
    TqvProperty* height = wall->Properties()->New(TqvNumberProperty::StaticClass(), "Height", "9");
    Store->SaveTree();
    // Makes sure that Note did reach the file, so the 0 after the next save proves a removal.
    ASSERT_EQ(Count("//Item[@Name='Wall']/Properties/Property[@Name='Note']"), 1);

    wall->Properties()->Delete(QStringLiteral("Note"));
    // Height stays a property of the object and merely becomes inherited. A save drops the
    // elements of properties that the object no longer has, so Note's goes and Height's stays.
    height->SetIsInherited(true);
    wall->Save();
    EXPECT_EQ(Count("//Item[@Name='Wall']/Properties/Property[@Name='Note']"), 0);
    EXPECT_EQ(Count("//Item[@Name='Wall']/Properties/Property[@Name='Height']"), 1);
}

TEST_F(XMLStorageTest, ARenamedObjectKeepsItsElementAndAFullReloadCorrectsTheName)
{
    TqvTreeObject* wall = Item(Store, "Wall");
    Store->SaveTree();

    // Reloaded in full before it is saved: the tree's name wins and the
    // file follows.
    wall->SetName(QStringLiteral("Partition"));
    // At this point the file still says Wall while the tree says Partition. The reload has to
    // match the two by GUID: by name it would find no Partition and bring in a second object.
    Store->LoadChildren();
    ASSERT_EQ(NamesOf(Store), QStringList{QStringLiteral("Partition")});
    EXPECT_EQ(Count("/Item/Items/Item[@Name='Partition']"), 1);
    EXPECT_EQ(Count("/Item/Items/Item[@Name='Wall']"), 0);

    // Renamed and saved: one element, found by its GUID, under the new name.
    wall->SetName(QStringLiteral("Screen"));
    wall->Save();
    // The query names no object on purpose: a save that looked for an element called Screen would
    // have added one beside the old, giving 2.
    EXPECT_EQ(Count("/Item/Items/Item"), 1);
    Restart();
    EXPECT_EQ(NamesOf(Store), QStringList{QStringLiteral("Screen")});
}

TEST_F(XMLStorageTest, TwoSiblingsOfOneNameLoadAsTwoObjects)
{
    // Written by hand to get what the tests' own saves would not give: two elements of one name
    // that differ by GUID, and a third with neither GUID nor properties.
    Data.writeFile(QStringLiteral("store.xml"),
                   "<Item Class=\"XMLStorage\" Name=\"Data\" GUID=\"{S}\"><Items>"
                   "<Item Class=\"Item\" Name=\"Wall\" GUID=\"{A}\"><Properties>"
                   "<Property Class=\"Text\" Name=\"Side\">left</Property></Properties></Item>"
                   "<Item Class=\"Item\" Name=\"Wall\" GUID=\"{B}\"><Properties>"
                   "<Property Class=\"Text\" Name=\"Side\">right</Property></Properties></Item>"
                   "<Item Class=\"Item\" Name=\"Old\"/>"
                   "</Items></Item>");
    Restart();
    ASSERT_EQ(NamesOf(Store), (QStringList{"Wall", "Wall", "Old"}));
    // Taken by position, as a lookup by name could not tell the two Walls apart. The objects come
    // in the order of their elements.
    TqvTreeObject* a = Store->Items()->GetItem(0);
    TqvTreeObject* b = Store->Items()->GetItem(1);
    EXPECT_EQ(a->GetGUID(), QStringLiteral("{A}"));
    EXPECT_EQ(b->GetGUID(), QStringLiteral("{B}"));
    EXPECT_FALSE(Store->Items()->GetItem(2)->GetGUID().isEmpty()) << "an element without GUID gets one";

    // Each saves into its own element; a full load keeps them apart.
    b->Properties()->SetValue(QStringLiteral("Side"), Value(QStringLiteral("back")));
    // If the element were found by name, the first Wall would be overwritten, and after the reload
    // the left side would read "back".
    b->Save();
    Store->LoadChildren();
    // The third object counts too: its element had no GUID in the text above, yet the full load
    // must match it and not add a fourth.
    EXPECT_EQ(Store->Items()->Count(), 3);
    EXPECT_EQ(a->Properties()->GetFormula(QStringLiteral("Side")), QStringLiteral("left"));
    EXPECT_EQ(b->Properties()->GetFormula(QStringLiteral("Side")), QStringLiteral("back"));
}

TEST_F(XMLStorageTest, ANestedStoragesPartialRecordCarriesItsOwnGUID)
{
    Store->Save();
    const QString innerFile = Data.filePath(QStringLiteral("inner.xml"));
    TqvXMLStorage* inner = NewStorage(innerFile, Store);
    inner->SetName(QStringLiteral("Inner"));
    Item(inner, "Room");
    // Touches both files: the partial record of Inner goes into store.xml, while Room goes into
    // inner.xml.
    inner->SaveTree();
    const QString guid = inner->GetGUID();
    EXPECT_EQ(Count("/Item/Items/Item[@Name='Inner']"), 1);
    EXPECT_EQ(Count("/Item/Items/Item[@Name='Room']"), 0) << "the nested storage keeps its own objects";

    Restart();
    // The cast fails if the element came back as a plain item, so it checks that the partial
    // record carries the class.
    auto* back = dynamic_cast<TqvXMLStorage*>(Store->Items()->ByName(QStringLiteral("Inner")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetGUID(), guid);
    // The path has to come from the outer file, since the inner one cannot be opened without it.
    EXPECT_EQ(back->FileName(), innerFile);
    EXPECT_TRUE(back->Properties()->ByName(QStringLiteral("FileName"))->StorageDefinition());
    // The bracket holds the document while its elements are looked up, once through the object and
    // once through the bare GUID.
    Store->BeginXMLNeeded();
    EXPECT_TRUE(Store->LocateNode(back)) << "located by its GUID";
    EXPECT_TRUE(Store->LocateNode(guid));
    Store->EndXMLNeeded();
    // This list is read from inner.xml, which shows that the restored path is in working use.
    back->LoadChildrenList();
    EXPECT_EQ(NamesOf(back), QStringList{QStringLiteral("Room")});
}

TEST_F(XMLStorageTest, ALargeImageRoundTripsInsideTheFile)
{
    TqvTreeObject* wall = Item(Store, "Wall");
    // Wall needs its element in the file before the picture is set, because the picture is stored
    // inside it.
    Store->SaveTree();
    QImage pixels(20, 10, QImage::Format_RGB32);
    // One plain colour, kept exactly because PNG is lossless. The last pixel of the 20 by 10
    // image, at 19 and 9, can therefore be compared for equality after the restart.
    pixels.fill(qRgb(10, 120, 30));
    auto* p = static_cast<TqvLargeImageProperty*>(
        wall->Properties()->New(TqvLargeImageProperty::StaticClass(), QStringLiteral("Page"), QString()));
    TqvRasterGraphic graphic(TdxPNGImageClass(), pixels);
    // Setting the image writes it at once: the next check finds it in the file without a save of
    // the object.
    p->SetImage(&graphic);
    EXPECT_EQ(Count("//Property[@Name='Page'][@ImageData]"), 1);
    // The folder holds nothing but store.xml, so the picture was not put in a file beside it.
    EXPECT_EQ(QDir(Data.path()).entryList(QDir::Files), QStringList{QStringLiteral("store.xml")});

    // A later save of the object keeps the picture in its element.
    wall->Properties()->New(TqvTextProperty::StaticClass(), "Note", "x");
    // The object is written again because of Note. The ImageData attribute has to be carried over
    // in the process, or an unrelated change would cost the picture.
    wall->Save();
    EXPECT_EQ(Count("//Property[@Name='Page'][@ImageData]"), 1);

    Restart();
    TqvTreeObject* back = Store->Items()->ByName(QStringLiteral("Wall"));
    ASSERT_NE(back, nullptr);
    auto* image = dynamic_cast<TqvLargeImageProperty*>(back->Properties()->ByName(QStringLiteral("Page")));
    ASSERT_NE(image, nullptr);
    TqvGraphic* g = GraphicFromVar(image->GetResultValue());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ToImage().pixel(19, 9), qRgb(10, 120, 30));
}

TEST_F(XMLStorageTest, ARemovalByGUIDPathTakesThatElementOnly)
{
    TqvTreeObject* a = Item(Store, "Wall");
    TqvTreeObject* b = Item(Store, "Wall 2");
    TqvTreeObject* c = Item(b, "Door");
    Store->SaveTree();
    const QString path = c->FullGUIDPath();
    Store->DeleteObject(path, nullptr);
    EXPECT_EQ(Count("//Item[@Name='Door']"), 0);
    EXPECT_EQ(Count("/Item/Items/Item"), 2);

    // A path outside the storage removes nothing.
    Writes = 0;
    // The path ends in the GUID of the existing Wall but begins outside the storage. Going by its
    // last part alone would remove Wall, so the whole path has to match.
    Store->DeleteObject(QStringLiteral("{elsewhere}\\") + a->GetGUID(), nullptr);
    EXPECT_EQ(Writes, 0);
    EXPECT_EQ(Count("/Item/Items/Item"), 2);
}

// ---- Bad files ------------------------------------------------------------------------------------

TEST_F(XMLStorageTest, ATruncatedFileIsReportedOnceAndKeptBesideBeforeTheNextWrite)
{
    // Ends in the middle of an attribute name, so the text cannot be parsed as XML.
    const QByteArray truncated = "<Item Class=\"XMLStorage\" Name=\"Data\"><Items><Item Class=\"Item\" Na";
    Data.writeFile(QStringLiteral("store.xml"), truncated);
    Restart();
    // A second request that concerns the same bad file, after the listing in Restart. The box
    // count still has to be 1.
    Store->ObjectChildCount(Store);
    EXPECT_EQ(BoxesContaining(QStringLiteral("Error loading from XML Storage file.\r\n") + File), 1)
        << "reported once, naming the file";
    EXPECT_EQ(Data.readFile(QStringLiteral("store.xml")), truncated) << "reading changes nothing";

    // The first write is the moment at which the old content would be lost. It is therefore put in
    // store.unreadable.xml first, byte for byte, and only then does store.xml become a new file
    // with Wall in it.
    Item(Store, "Wall")->Save();
    EXPECT_EQ(Data.readFile(QStringLiteral("store.unreadable.xml")), truncated);
    EXPECT_EQ(BoxesContaining(QStringLiteral("store.unreadable.xml")), 1) << "the user is told where it went";
    EXPECT_EQ(Count("/Item/Items/Item[@Name='Wall']"), 1);
}

TEST_F(XMLStorageTest, AFailedWriteKeepsTheChangesForTheNextRun)
{
    // A regular file where the folder should be: nothing can be written.
    const QString blocked = Data.writeFile(QStringLiteral("blocked"), "x");
    File = blocked + QStringLiteral("/store.xml");
    // The storage made in SetUp points at a path that can be written, so it is replaced by one on
    // the blocked path.
    delete Store;
    Store = NewStorage(File);
    TqvTreeObject* wall = Item(Store, "Wall");
    Store->SaveTree();
    EXPECT_EQ(BoxesContaining(QStringLiteral("Error saving to XML Storage file.\r\nName: Data\r\nFile: ") + File), 1);
    EXPECT_TRUE(wall->GetModified()) << "its record never reached the file";
    EXPECT_TRUE(CouldntSaveList().contains(wall->GetGUID()));

    // A posting run that cannot write either.
    TqvTreeObject* door = Item(Store, "Door");
    Store->BeginPostingChanges();
    // The save changes the document in memory, and the write is tried when the run closes. As that
    // fails, Door stays modified and XMLNeedsSaved stays set, so the changes are not forgotten.
    door->Save();
    Store->EndPostingChnages();
    EXPECT_TRUE(door->GetModified());
    EXPECT_TRUE(Store->XMLNeedsSaved);

    // Once the place can be written, the next closing run writes all of it.
    QFile::remove(blocked);
    QDir().mkpath(blocked);
    // Only Window is saved here, yet the file gets Wall, Door and Window, because the document
    // kept in memory still held the two that could not be written before.
    Item(Store, "Window")->Save();
    EXPECT_EQ(Count("/Item/Items/Item"), 3);
    EXPECT_FALSE(Store->XMLNeedsSaved);
}

// A caller that answers for itself (an outside client, an import) hears of
// a file that cannot be written through its scope; no box stands in its way.
TEST_F(XMLStorageTest, AFailedWriteForACallerThatAnswersItselfShowsNoBoxAndIsNoted)
{
    const QString blocked = Data.writeFile(QStringLiteral("blocked"), "x");
    File = blocked + QStringLiteral("/store.xml");
    delete Store;
    Store = NewStorage(File);
    struct Case
    {
        const char* Label;
        TqvWriteFailureMode Mode;
        bool Posting;
    };
    const Case cases[] = {
        {"raise, one record", wfRaise, false},
        {"raise, a posting run", wfRaise, true},
        {"quiet, one record", wfQuiet, false},
        {"quiet, a posting run", wfQuiet, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Label);
        // Each case gets an object of its own, so a modified mark left by the case before cannot
        // make the last check pass.
        TqvTreeObject* item = Item(Store, k.Label);
        // Made anew in each turn of the loop, so FirstFailure holds the failure of this case and
        // not that of an earlier one.
        TqvWriteFailureScope scope(k.Mode);
        bool raised = false;
        try {
            if (k.Posting) {
                Store->BeginPostingChanges();
                item->Save();
                Store->EndPostingChnages();
            } else {
                item->Save();
            }
        } catch (const EqvWriteFailed& e) {
            raised = true;
            EXPECT_TRUE(e.Message().contains(File)) << e.Message().toStdString();
        }
        // Of the four cases the first alone throws. In a posting run the failure is noted in the
        // scope without an exception even under wfRaise, so such a caller has to look at
        // FirstFailure after closing the run.
        EXPECT_EQ(raised, k.Mode == wfRaise && !k.Posting);
        EXPECT_TRUE(scope.FirstFailure().contains(File)) << scope.FirstFailure().toStdString();
        // The text after the check is evaluated only when it fails, which means there is a first
        // call to show.
        EXPECT_TRUE(Dialogs.Calls.isEmpty()) << Dialogs.Calls.first().Msg.toStdString();
        EXPECT_TRUE(item->GetModified()) << "kept for the next run";
    }
}

} // namespace

} // namespace qvXMLStorageTestFile
