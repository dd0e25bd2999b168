// The folder storage on a temporary data folder: folder names, renames,
// saving and loading back, moves, deletes, payload files, archives and the
// handling of records that cannot be read or written.
#include "app/qvStartup.h"
#include "ScriptedDialogService.h"
#include "qvFolderStorageFixture.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "base/qvNumberFormat.h"
#include "model/qvObjectXML.h"
#include "model/qvPropertyKinds.h"
#include "model/qvTreeLoading.h"
#include "storage/qvFolderStorage.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <zip.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvFolderStorageTestFile {

namespace {

// What a reload must give back for one object.
struct Snapshot
{
    QString GUID;
    // Compared exactly after a reload, without a tolerance. That works for a value such as 0.5,
    // which a double holds without rounding.
    double OrderIndex = 0;
    // Keyed by property name, so the order of properties in a record does not count. Two
    // properties of one name would fall together here, the later one replacing the earlier.
    QMap<QString, QString> Formulas;
    bool operator==(const Snapshot&) const = default;
};

// Adds to the storage fixture what these tests look at from outside: the records on disk, the
// message boxes shown, and a flat picture of the tree that outlives the storage it was taken from.
class FolderStorageTest : public FolderStorageFixture
{
protected:
    // Looks for the exact spelling "Data.xml" and for a file: a folder of that name, as the
    // failing-write tests put there, gives false, and so does a record spelled "DATA.XML" on a
    // file system that tells letter case apart.
    bool HasRecord(const QString& ARelative) const { return QFileInfo(Folder(ARelative) + "/Data.xml").isFile(); }
    // Counts boxes, not occurrences: a message holding the text twice adds one. The count runs
    // over the whole test so far, so a later check of the same text includes the earlier boxes.
    int BoxesContaining(const QString& AText) const
    {
        int n = 0;
        for (const auto& c : Dialogs.Calls)
            n += c.Msg.contains(AText) ? 1 : 0;
        return n;
    }
    // Walks depth first and adds one entry per object below AObject, which itself is left out.
    // Starting from an empty path, Jobs gets the key "\Jobs" and its child Smith "\Jobs\Smith".
    // The separator is a backslash because the names used here may contain a slash. Siblings of
    // one name would share a key and the later would replace the earlier, so callers give siblings
    // different names.
    static void Collect(TqvTreeObject* AObject, const QString& APath, QMap<QString, Snapshot>& AOut)
    {
        for (int i = 0; i < AObject->Items()->Count(); ++i) {
            TqvTreeObject* c = AObject->Items()->GetItem(i);
            const QString path = APath + QLatin1Char('\\') + c->GetName();
            Snapshot s{c->GetGUID(), c->GetOrderIndex(), {}};
            for (int p = 0; p < c->Properties()->Count(); ++p)
                s.Formulas.insert(c->Properties()->GetProperty(p)->GetName(),
                                  c->Properties()->GetProperty(p)->GetFormula());
            AOut.insert(path, s);
            Collect(c, path, AOut);
        }
    }

    // A member of the derived fixture, so it is destroyed after TearDown has run: boxes shown
    // while TearDown deletes the storage still find it alive.
    ScriptedDialogService Dialogs;
};

// ---- Undo of an edit of an inherited property -----------------------------------------------

class FolderStorageInheritanceTest : public FolderStoreTestFixture
{
};

// An edit that takes a property off its type's value is undone to the
// inherited property: it follows the type again, and its record holds no
// value of its own, so the next start finds it inherited too.
TEST_F(FolderStorageInheritanceTest, UndoOfAnEditOfAnInheritedPropertyInheritsItAgain)
{
    // The set-up is posted as a group of its own, apart from the edit, because the checks after
    // CancelChanges need the type and Walls to be still there.
    NewChangeGroup(QStringLiteral("Type"));
    TqvTreeObject* types = TqvTreeObject::New<TqvFolder>(Store, false, QStringLiteral("Folder"), QStringLiteral("Types"));
    TqvTreeObject* type = TqvTreeObject::New<TqvItem>(types, false, QString(), QStringLiteral("Wall Type"));
    type->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Price"), QStringLiteral("4"));
    // The third argument names the object's type, here the item "Wall Type" made above. That is
    // how Walls comes to have a Price it never created.
    TqvTreeObject* walls = TqvTreeObject::New<TqvItem>(Store, false, QStringLiteral("Wall Type"), QStringLiteral("Walls"));
    PostChanges();
    ASSERT_EQ(walls->InheritsFromObject(), type);
    TqvProperty* price = walls->Properties()->ByName(QStringLiteral("Price"));
    ASSERT_NE(price, nullptr);
    ASSERT_TRUE(price->IsInherited());
    const QString record = Folder + QStringLiteral("/Walls/Data.xml");
    ASSERT_TRUE(QFileInfo(record).isFile());
    // Parses the file anew at each call, so it tells what is on disk at that moment, whatever the
    // tree in memory says. A property without a node gives an empty node, which converts to false.
    const auto stored = [&] {
        pugi::xml_document doc;
        LoadXML(doc, record);
        return bool(FindPropertyNode(doc.document_element(), QStringLiteral("Price")));
    };
    ASSERT_FALSE(stored());

    NewChangeGroup(QStringLiteral("Edit"));
    // 3 differs from the type's 4, so the formula read after the undo shows which of the two
    // values is in force.
    price->SetFormula(QStringLiteral("3"));
    PostChanges();
    ASSERT_FALSE(price->IsInherited());
    ASSERT_TRUE(stored());

    CancelChanges();
    // The type's application makes its inherited properties anew.
    price = walls->Properties()->ByName(QStringLiteral("Price"));
    ASSERT_NE(price, nullptr);
    EXPECT_TRUE(price->IsInherited());
    EXPECT_EQ(price->GetFormula(), QStringLiteral("4"));
    EXPECT_FALSE(stored());

}

// ---- Folder names ------------------------------------------------------------------------

TEST_F(FolderStorageTest, FolderNamesComeFromTheObjectName)
{
    // Reserved characters become a percent sign and their hexadecimal code: ":" gives %3A, "/"
    // gives %2F. The second case is cut to 20 characters. The cut counts the characters of the
    // name, not of the escaped text: the last name has 16 characters and is kept whole, although
    // its folder name has 30. Outer spaces and a final dot go.
    const struct
    {
        const char* Name;
        const char* Folder;
    } cases[] = {
        {"Roof: Main/Upper", "Roof%3A Main%2FUpper"},
        {"A very long object name, indeed", "A very long object n"},
        {"Annex.", "Annex"},
        {"  Padded  ", "Padded"},
        {"Ask? <yes>|\"no\"*", "Ask%3F %3Cyes%3E%7C%22no%22%2A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TqvTreeObject* o = Item(Store, QString::fromUtf8(c.Name));
        // The folder is chosen during the save, so the tag is read after it. Objects of earlier
        // cases stay in the store, which is why the cases need folder names that differ: a
        // repeated one would get a number.
        o->Save();
        EXPECT_EQ(o->StorageTags()->GetStrValue("FolderName"), QString::fromUtf8(c.Folder));
        EXPECT_TRUE(HasRecord(QString::fromUtf8(c.Folder)));
    }
}

TEST_F(FolderStorageTest, SiblingsOfOneNameGetNumberedFoldersAndRenamesFollow)
{
    TqvTreeObject* first = Item(Store, "Wall");
    TqvTreeObject* second = Item(Store, "Wall");
    Store->SaveTree();
    EXPECT_TRUE(HasRecord("Wall"));
    EXPECT_TRUE(HasRecord("Wall1"));
    EXPECT_EQ(second->StorageTags()->GetStrValue("FolderName"), "Wall1");

    // The folder follows at the next Save. "Door" is free, so the number that "Wall1" needed is
    // not carried over.
    second->SetName("Door");
    second->Save();
    EXPECT_TRUE(HasRecord("Door"));
    EXPECT_FALSE(QFileInfo::exists(Folder("Wall1")));
    EXPECT_EQ(second->StorageTags()->GetStrValue("FolderName"), "Door");

    // Letter case only: the folder stays.
    first->SetName("WALL");
    first->Save();
    EXPECT_TRUE(HasRecord("Wall"));
    // The record takes the new spelling while the folder keeps the old one, so the two may differ
    // in letter case from here on.
    EXPECT_EQ(StoredFormula(Folder("Wall/Data.xml"), "Name"), "WALL");
}

TEST_F(FolderStorageTest, MakeUniqueFolderNameStopsAtTheCurrentName)
{
    // Nothing has been saved yet, so the folders are made by hand; mkpath makes the storage's own
    // folder along with them.
    QDir().mkpath(Folder("Wall"));
    QDir().mkpath(Folder("Wall1"));
    // "Wall" and "Wall1" exist, so the search goes on to "Wall2".
    EXPECT_EQ(MakeUniqueFolderName(Root, "Wall", QString()), "Wall2");
    // The last argument is the folder the object already has. "Wall" is taken by another, then
    // "Wall1" turns out to be its own and ends the search. Without that stop the object would move
    // to "Wall2" although it has a good folder.
    EXPECT_EQ(MakeUniqueFolderName(Root, "Wall", "Wall1"), "Wall1");
    EXPECT_EQ(MakeUniqueFolderName(Root, "Door", "Wall1"), "Door");
    // Names that denote the folder itself or its parent are never taken.
    EXPECT_EQ(MakeUniqueFolderName(Root, "..", QString()), "..1");
    EXPECT_EQ(MakeUniqueFolderName(Root, "", QString()), "1");
}

// ---- Saving and loading back ------------------------------------------------------------

class FolderStorageRoundTrip : public FolderStorageTest, public ::testing::WithParamInterface<char>
{
};

TEST_P(FolderStorageRoundTrip, ATreeReloadsIntoAFreshTreeUnchanged)
{
    TqvNumberFormat format;
    // The parameter is the decimal separator, and the other two are chosen so as not to clash with
    // it: a decimal comma takes the dot for thousands and the semicolon for lists. TearDown puts
    // the default format back, so later tests do not inherit this one.
    format.DecimalSeparator = QLatin1Char(GetParam());
    format.ThousandSeparator = GetParam() == ',' ? QLatin1Char('.') : QLatin1Char(',');
    format.ListSeparator = GetParam() == ',' ? QLatin1Char(';') : QLatin1Char(',');
    SetNumberFormat(format);

    TqvTreeObject* jobs = Item(Store, "Jobs");
    TqvTreeObject* smith = Item(jobs, "Smith: North/South");
    TqvTreeObject* walls = Item(smith, "Walls");
    // Refers to Width, which is made after it, so the record may name a property that has not been
    // read yet. The comparison is of formulas as text: "4.5" must come back as "4.5" in the comma
    // run too.
    walls->Properties()->New(TqvNumberProperty::StaticClass(), "Height", "[Width]*2");
    walls->Properties()->New(TqvNumberProperty::StaticClass(), "Width", "4.5");
    // XML parsers turn a plain CR LF into a single LF, so this text comes back unchanged only if
    // the record keeps the CR in another way.
    walls->Properties()->New(TqvTextProperty::StaticClass(), "Note", "two\r\nlines");
    Item(smith, "Doors")->SetOrderIndex(0.5);
    Item(smith, "Windows");
    Store->SaveTree();
    QMap<QString, Snapshot> before;
    Collect(Store, QString(), before);
    // Jobs, Smith, Walls, Doors and Windows. A smaller number would mean that Collect missed an
    // object or that two shared a key, and the comparison below would then prove less than it
    // seems to.
    ASSERT_EQ(before.size(), 5);
    // Until Store is set again it points to a deleted object, and TearDown deletes Store as well.
    // No ASSERT may therefore stand between the two lines, since a failing one leaves the test at
    // once.
    delete Store;

    Store = FreshStorage(Root);
    Store->LoadTree();
    QMap<QString, Snapshot> after;
    Collect(Store, QString(), after);
    EXPECT_EQ(after.keys(), before.keys());
    // Compared field by field, not as whole snapshots, so that a failure names the object and the
    // field. A missing object reads as an empty Snapshot.
    for (const QString& k : before.keys()) {
        SCOPED_TRACE(k.toStdString());
        EXPECT_EQ(after.value(k).GUID, before.value(k).GUID);
        EXPECT_EQ(after.value(k).OrderIndex, before.value(k).OrderIndex);
        EXPECT_EQ(after.value(k).Formulas, before.value(k).Formulas);
    }
}

INSTANTIATE_TEST_SUITE_P(DecimalSeparators, FolderStorageRoundTrip, ::testing::Values('.', ','));

TEST_F(FolderStorageTest, LightLoadReadsPartialRecordsAndHasChildren)
{
    TqvTreeObject* jobs = Item(Store, "Jobs");
    jobs->Properties()->New(TqvNumberProperty::StaticClass(), "Height", "9");
    Item(jobs, "Smith");
    Store->SaveTree();
    const QString guid = jobs->GetGUID();
    delete Store;

    // Reads the list of children but not their full records, so Jobs is there with name and GUID
    // and is not loaded. The checks up to HasChildrenCache must come before the property lookup,
    // which completes the load.
    Store = FreshStorage(Root);
    EXPECT_EQ(Store->Items()->Count(), 1);
    TqvTreeObject* light = Store->Items()->GetItem(0);
    EXPECT_EQ(light->GetName(), "Jobs");
    EXPECT_EQ(light->GetGUID(), guid);
    EXPECT_FALSE(light->Loaded());
    // The type is asked first because the cache may hold something other than a boolean; the &&
    // keeps AsRawBool from being called on such a value.
    EXPECT_TRUE(light->HasChildrenCache().IsBoolean() && light->HasChildrenCache().AsRawBool());
    EXPECT_EQ(light->Properties()->ByNameFlat("HEIGHT") != nullptr, true); // loads it
    EXPECT_TRUE(light->Loaded());
    EXPECT_EQ(light->Properties()->GetFormula("Height"), "9");
}

TEST_F(FolderStorageTest, OrderIndexWithADotReadsInACommaLocale)
{
    TqvNumberFormat comma;
    comma.DecimalSeparator = QLatin1Char(',');
    comma.ThousandSeparator = QLatin1Char('.');
    // With the dot as thousand separator, the user's format could take "2.5" for 25. The record
    // has to be read by its own rule, with a dot for decimals, whatever format is set.
    SetNumberFormat(comma);
    Data.writeFile("store/Pier/Data.xml",
                   "<Item Class=\"Item\" Name=\"Pier\" GUID=\"{11111111-2222-3333-4444-555555555555}\"><Properties>"
                   "<Property Class=\"Number\" Name=\"OrderIndex\">2.5</Property></Properties></Item>");
    delete Store;
    Store = FreshStorage(Root);
    ASSERT_EQ(Store->Items()->Count(), 1);
    EXPECT_EQ(Store->Items()->GetItem(0)->GetOrderIndex(), 2.5);
}

TEST_F(FolderStorageTest, SubfolderWithoutRecordBecomesAFolderAndIsWrittenOnSave)
{
    // Makes two nested folders and no record in either.
    QDir().mkpath(Folder("Loose/Inner"));
    delete Store;
    Store = FreshStorage(Root);
    ASSERT_EQ(Store->Items()->Count(), 1);
    TqvTreeObject* loose = Store->Items()->GetItem(0);
    EXPECT_TRUE(loose->InheritsFrom(TqvFolder::StaticClass()));
    EXPECT_EQ(loose->GetName(), "Loose");
    EXPECT_FALSE(loose->GetGUID().isEmpty());
    // Its subfolders are still its children.
    loose->LoadChildrenList();
    EXPECT_EQ(loose->Items()->Count(), 1);
    loose->Save();
    EXPECT_TRUE(HasRecord("Loose"));
    // The GUID given in memory is the one written. Otherwise the object would get another identity
    // at each start, and references to it would break.
    EXPECT_EQ(StoredFormula(Folder("Loose/Data.xml"), "GUID"), loose->GetGUID());
}

TEST_F(FolderStorageTest, RecordWithoutGUIDIsMatchedByNameAndWrittenBack)
{
    TqvTreeObject* walls = Item(Store, "Walls");
    Data.writeFile("store/Walls/Data.xml",
                   "<Item Class=\"Item\" Name=\"Walls\"><Properties>"
                   "<Property Class=\"Text\" Name=\"Name\">Walls</Property></Properties></Item>");
    // The record was put on disk directly, not by a save of Walls, so the tag that ties the object
    // to its folder is set by hand.
    walls->StorageTags()->SetValue("FolderName", Value(QStringLiteral("Walls")));
    // Marks the list as unread, so that the next call goes to the disk again although Walls is
    // already in the tree. The count of 1 then shows that the record was matched to Walls and not
    // taken for a second object.
    Store->SetChildListLoaded(false);
    Store->LoadChildrenList();
    EXPECT_EQ(Store->Items()->Count(), 1);
    pugi::xml_document doc;
    LoadXML(doc, Folder("Walls/Data.xml"));
    EXPECT_EQ(AttributeText(doc.document_element(), "GUID"), walls->GetGUID());
}

TEST_F(FolderStorageTest, RecordNamedInAnyLetterCaseIsReadAndRewrittenInPlace)
{
    Data.writeFile("store/Pier/DATA.XML",
                   "<Item Class=\"Item\" Name=\"Pier\" GUID=\"{11111111-2222-3333-4444-555555555555}\"><Properties>"
                   "<Property Class=\"Text\" Name=\"Name\">Pier</Property>"
                   "<Property Class=\"Text\" Name=\"Note\">old</Property></Properties></Item>");
    delete Store;
    Store = FreshStorage(Root);
    ASSERT_EQ(Store->Items()->Count(), 1);
    TqvTreeObject* pier = Store->Items()->GetItem(0);
    EXPECT_EQ(pier->Properties()->GetFormula("Note"), "old");
    pier->Properties()->ByName("Note")->SetFormula("new");
    pier->Save();
    // The whole listing is compared: a save that wrote "Data.xml" beside "DATA.XML" would leave
    // two records in one folder, and the next load would have to choose between them.
    EXPECT_EQ(QDir(Folder("Pier")).entryList(QDir::Files), QStringList{"DATA.XML"});
    EXPECT_EQ(StoredFormula(Folder("Pier/DATA.XML"), "Note"), "new");
}

TEST_F(FolderStorageTest, ATreeLoadReadsLinkedFoldersNestedRecordsInAnyCaseAndTheirLeftovers)
{
    // A linked folder is read through its link, down to its own subfolders,
    // and what a killed save left there goes.
    Data.writeFile("store/Jobs/Data.xml", "<Item Class=\"Item\" Name=\"Jobs\"/>");
    Data.writeFile("outside/Smith/data.xml", "<Item Class=\"Item\" Name=\"Smith\"/>");
    Data.writeFile("outside/Smith/Walls/DATA.XML", "<Item Class=\"Item\" Name=\"Walls\"/>");
    Data.writeFile("outside/Smith/Walls/Data.xml.Ab12Cd", "half a record");
    Data.writeFile("outside/Smith/Walls/Data.xml.bak", "user's copy");
    ASSERT_TRUE(QFile::link(Data.filePath("outside/Smith"), Folder("Jobs/Smith")));
    delete Store;
    // NewStorage together with the two resets, in place of FreshStorage, leaves the child list
    // unread, so LoadTree has to find every level itself.
    Store = NewStorage(Root);
    Store->SetLoaded(false);
    Store->SetChildListLoaded(false);
    Store->LoadTree();
    TqvTreeObject* smith = Store->FindObject("Jobs\\Smith");
    ASSERT_NE(smith, nullptr);
    ASSERT_NE(smith->FindObject("Walls"), nullptr);
    EXPECT_TRUE(smith->FindObject("Walls")->Loaded());
    // "Data.xml" followed by a dot and six characters is the form of a half-written record, here
    // "Ab12Cd". It is recognised although the record beside it is spelled "DATA.XML". The three
    // characters of ".bak" do not fit the form, so that file stays.
    EXPECT_FALSE(QFileInfo::exists(Data.filePath("outside/Smith/Walls/Data.xml.Ab12Cd")));
    EXPECT_TRUE(QFileInfo::exists(Data.filePath("outside/Smith/Walls/Data.xml.bak")));
    EXPECT_TRUE(QFileInfo(Folder("Jobs/Smith")).isSymLink());
}

TEST_F(FolderStorageTest, ATreeLoadReadsARecordsPropertiesIntoOnePropertyPerNameWhateverItsSpacesAndCase)
{
    // A property named again later in a record, with other spaces or
    // letter case, is the same property: the last text wins.
    struct Case
    {
        const char* Folder;
        const char* First;
        const char* Again;
        const char* Flat;
    };
    // Flat is the name in upper case without spaces, the form by which two names count as the
    // same. The long name has 134 characters with its spaces and 108 without, so it passes 128
    // only before it is flattened. In the accented names, the character after a hex escape must
    // not be a hex digit, or the compiler would take it into the escape.
    const Case cases[] = {
        {"Plain", "Height", "Height", "HEIGHT"},
        {"Spaced", "Wall Height", " wall  HEIGHT ", "WALLHEIGHT"},
        {"Accented", "H\xc3\xb6he", "H\xc3\x96 HE", "H\xc3\x96HE"},
        {"Long", "A very long property name that runs well past one hundred and twenty eight characters of text, "
                 "as a user may type it into the name box",
         "A VERY LONG PROPERTY NAME THAT RUNS WELL PAST ONE HUNDRED AND TWENTY EIGHT CHARACTERS OF TEXT, AS A USER "
         "MAY TYPE IT INTO THE NAME BOX",
         "AVERYLONGPROPERTYNAMETHATRUNSWELLPASTONEHUNDREDANDTWENTYEIGHTCHARACTERSOFTEXT,ASAUSERMAYTYPEITINTOTHENAMEBOX"},
    };
    for (const Case& c : cases)
        Data.writeFile(QStringLiteral("store/%1/Data.xml").arg(QLatin1String(c.Folder)),
                       QByteArray("<Item Class=\"Item\" Name=\"") + c.Folder +
                           "\"><Properties><Property Class=\"Text\" Name=\"" + c.First +
                           "\">first</Property><Property Class=\"Text\" Name=\"" + c.Again +
                           "\">again</Property></Properties></Item>");
    delete Store;
    Store = NewStorage(Root);
    Store->SetLoaded(false);
    Store->SetChildListLoaded(false);
    Store->LoadTree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Folder);
        TqvTreeObject* o = Store->FindObject(QLatin1String(c.Folder));
        ASSERT_NE(o, nullptr);
        const QString flat = QString::fromUtf8(c.Flat);
        // Counts over all properties, because a lookup by name would give one of them and hide a
        // second.
        int found = 0;
        for (int i = 0; i < o->Properties()->Count(); ++i)
            if (o->Properties()->GetProperty(i)->NameFlat() == flat) {
                ++found;
                EXPECT_EQ(o->Properties()->GetProperty(i)->GetFormula(), "again");
                // The later entry gives its spelling as well as its text, including spaces at the
                // ends and in the middle.
                EXPECT_EQ(o->Properties()->GetProperty(i)->GetName(), QString::fromUtf8(c.Again));
            }
        EXPECT_EQ(found, 1);
        // No "Name" property in the record: the folder names the object.
        EXPECT_EQ(o->GetName(), QLatin1String(c.Folder));
    }
}

TEST_F(FolderStorageTest, LoadKeepsTheTreeNameAndCorrectsTheRecord)
{
    TqvTreeObject* walls = Item(Store, "Walls");
    Store->SaveTree();
    const QString file = Folder("Walls/Data.xml");
    QByteArray text = Data.readFile("store/Walls/Data.xml");
    // The angle brackets limit the change to the text of the Name property; the Name attribute of
    // the root element stands in quotes and stays "Walls".
    text.replace(">Walls<", ">Renamed elsewhere<");
    Data.writeFile("store/Walls/Data.xml", text);
    // Load has to read the file again, so the object is marked as not loaded first.
    walls->SetLoaded(false);
    walls->Load();
    EXPECT_EQ(walls->GetName(), "Walls");
    EXPECT_EQ(StoredFormula(file, "Name"), "Walls");
}

TEST_F(FolderStorageTest, TempFolderDeclSuppressesTheRecord)
{
    TqvTreeObject* temp = Item(Store, "Scratch");
    temp->Properties()->New(TqvCheckBoxProperty::StaticClass(), "TempFolderDecl", "True");
    temp->Save();
    // Shows that the save did run. The missing record alone would also be seen if nothing had been
    // saved.
    EXPECT_TRUE(QFileInfo(Folder("Scratch")).isDir());
    EXPECT_FALSE(HasRecord("Scratch"));
}

// ---- Records that cannot be read or written ------------------------------------------------

TEST_F(FolderStorageTest, UnreadableRecordOfALightChildIsLeftOutAndKept)
{
    const QByteArray garbage = "<Item Class=\"Item\" Name=\"Broken\"><Properties><Prop";
    Data.writeFile("store/Broken/Data.xml", garbage);
    delete Store;
    Store = FreshStorage(Root);
    // Left out, so that no new object is written over the user's data.
    EXPECT_EQ(Store->Items()->Count(), 0);
    EXPECT_EQ(BoxesContaining("**Error loading file: " + Folder("Broken/Data.xml") + "\r\nFile may be corrupt."), 1);
    // Told once, however often the folder is listed.
    Store->SetChildListLoaded(false);
    Store->LoadChildrenList();
    EXPECT_EQ(Store->Items()->Count(), 0);
    EXPECT_EQ(BoxesContaining("File may be corrupt."), 1);

    // A new object of that name goes beside it.
    TqvTreeObject* fresh = Item(Store, "Broken");
    fresh->Save();
    // No object in the tree holds the name "Broken", but its folder is on disk, and the search for
    // a free folder name looks there.
    EXPECT_EQ(fresh->StorageTags()->GetStrValue("FolderName"), "Broken1");
    EXPECT_EQ(Data.readFile("store/Broken/Data.xml"), garbage);
}

TEST_F(FolderStorageTest, UnreadableRecordOfAnObjectIsNeverWrittenOver)
{
    TqvTreeObject* walls = Item(Store, "Walls");
    Store->SaveTree();
    const QByteArray garbage = "not xml at all <<<";
    Data.writeFile("store/Walls/Data.xml", garbage);
    walls->SetLoaded(false);
    walls->Load();
    EXPECT_FALSE(walls->Loaded());
    EXPECT_EQ(BoxesContaining("Error loading file: "), 1);
    // The object could not be read, so what it holds in memory may be less than what the file once
    // held. Saving it has to be refused and the object listed, not written over the file.
    walls->Save();
    EXPECT_EQ(Data.readFile("store/Walls/Data.xml"), garbage);
    EXPECT_TRUE(CouldntSaveList().contains(walls->GetGUID()));
}

TEST_F(FolderStorageTest, AFailingWriteIsRetriedThenGivenUpIntoCouldntSaveList)
{
    TqvTreeObject* walls = Item(Store, "Walls");
    walls->Save();
    // A folder where the record should be: every write fails.
    QFile::remove(Folder("Walls/Data.xml"));
    // A folder in the record's place stops a run as superuser too, which a write-protected file
    // would not.
    QDir().mkpath(Folder("Walls/Data.xml"));
    walls->Properties()->New(TqvTextProperty::StaticClass(), "Note", "changed");
    walls->SetModified(true);
    // The answers are used in order: Retry for the first box, which leads to another round of
    // writing, and OK for the second, which gives up. That makes the two boxes counted below.
    Dialogs.answer(mrRetry);
    Dialogs.answer(mrOk);
    walls->Save();
    EXPECT_EQ(BoxesContaining("Unable to save file: " + Folder("Walls/Data.xml")), 2);
    EXPECT_EQ(Dialogs.Calls.size(), 2); // no second box from the storage base
    EXPECT_EQ(Dialogs.Calls.first().Buttons, mbOK | mbRetry);
    EXPECT_TRUE(CouldntSaveList().contains(walls->GetGUID()));
    // The object must stay modified, as its change is still in memory alone.
    EXPECT_TRUE(walls->GetModified());

    // Once the obstacle is gone the list is written at the end.
    QDir(Folder("Walls/Data.xml")).removeRecursively();
    TryCouldntSaveList();
    EXPECT_EQ(StoredFormula(Folder("Walls/Data.xml"), "Note"), "changed");
    EXPECT_FALSE(CouldntSaveList().contains(walls->GetGUID()));
}

TEST_F(FolderStorageTest, ARecordBlockedForAWhileIsSavedSilently)
{
    TqvTreeObject* walls = Item(Store, "Walls");
    walls->Save();
    QFile::remove(Folder("Walls/Data.xml"));
    QDir().mkpath(Folder("Walls/Data.xml"));
    // SetUp's 1 ms would use up the tries long before the folder goes. With 100 ms between them,
    // the first try and the one after 100 ms still meet the folder, which goes at 150 ms, and a
    // later one finds the way free.
    FolderStorageSaveRetryDelayMs = 100;
    const QString blocker = Folder("Walls/Data.xml");
    // The path is captured by value, so the thread shares no data with the test. It must be joined
    // before the test ends: destroying a running std::thread ends the whole program.
    std::thread release([blocker] {
        QThread::msleep(150);
        QDir(blocker).removeRecursively();
    });
    walls->Save();
    release.join();
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    EXPECT_TRUE(HasRecord("Walls"));
}

// ---- Moves and deletes -------------------------------------------------------------------

TEST_F(FolderStorageTest, PayloadFollowsItsObjectThroughAMove)
{
    // Gives the extension of the payload file, whose name is the property's GUID followed by it.
    // TearDown resets the hooks for the next test.
    LargePropertyHooks().FileType = [](TqvLargeFileProperty*) { return QStringLiteral("pdf"); };
    TqvTreeObject* jobs = Item(Store, "Jobs");
    TqvTreeObject* archive = Item(Store, "Archive");
    TqvTreeObject* smith = Item(jobs, "Smith");
    auto* plan = static_cast<TqvLargeFileProperty*>(
        smith->Properties()->New(TqvLargeFileProperty::StaticClass(), "Plan", QString()));
    Store->SaveTree();
    QByteArray bytes("%PDF-1.4 payload");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Store->SaveLargeFile(plan, &buffer);
    const QString oldFile = Store->GetFilePropertyLocation(plan);
    ASSERT_EQ(oldFile, Folder("Jobs/Smith/" + plan->GetGUID() + ".pdf"));

    // Path and tags are copied while Smith is still under Jobs. They are what tells ObjectMoved
    // where the folder lies on disk; after the move the object itself describes its new place.
    const QString oldPath = smith->FullGUIDPath();
    TqvTagList tags;
    tags.Assign(*smith->StorageTags());
    archive->Items()->Add(smith);
    // Adding Smith to Archive changes the tree; this call brings the disk after it, with the
    // payload and the record in the folder.
    Store->ObjectMoved(oldPath, smith->FullGUIDPath(), &tags);

    EXPECT_FALSE(QFileInfo::exists(Folder("Jobs/Smith")));
    EXPECT_EQ(Store->GetFilePropertyLocation(plan), Folder("Archive/Smith/" + plan->GetGUID() + ".pdf"));
    QFile moved(Folder("Archive/Smith/" + plan->GetGUID() + ".pdf"));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), bytes);
    EXPECT_TRUE(HasRecord("Archive/Smith"));
}

TEST_F(FolderStorageTest, DeletingByGUIDPathRemovesTheFolderOnly)
{
    TqvTreeObject* jobs = Item(Store, "Jobs");
    TqvTreeObject* smith = Item(jobs, "Smith");
    Item(smith, "Walls");
    Item(jobs, "Brown");
    Store->SaveTree();
    // Both are taken before the object is deleted, since the storage then has only the path and
    // the tags to find the folder by.
    const QString path = smith->FullGUIDPath();
    TqvTagList tags;
    tags.Assign(*smith->StorageTags());
    delete smith;
    Store->DeleteObject(path, &tags);
    EXPECT_FALSE(QFileInfo::exists(Folder("Jobs/Smith")));
    EXPECT_TRUE(HasRecord("Jobs/Brown"));

    // A folder name from outside never reaches the parent or beyond.
    for (const char* name : {"..", ".", "../Jobs", ""}) {
        // Joined to the folder of Jobs, ".." would give the storage's folder, while ".", "../Jobs"
        // and the empty name would give Jobs itself. Each of them would take Brown along, so
        // Brown's record tells whether one was followed.
        SCOPED_TRACE(name);
        TqvTagList bad;
        bad.SetValue("FolderName", Value(QString::fromUtf8(name)));
        Store->DeleteObject(jobs->FullGUIDPath() + "\\{00000000-0000-0000-0000-000000000000}", &bad);
        EXPECT_TRUE(HasRecord("Jobs/Brown"));
    }
}

TEST_F(FolderStorageTest, ChildCountIsTheNumberOfSubfolders)
{
    TqvTreeObject* jobs = Item(Store, "Jobs");
    Item(jobs, "A");
    Item(jobs, "B");
    Store->SaveTree();
    EXPECT_EQ(Store->ObjectChildCount(jobs), 2);
    // An object without a folder on disk counts as having no children; it is not an error.
    EXPECT_EQ(Store->ObjectChildCount(Item(Store, "Unsaved")), 0);
}

// ---- Archives ----------------------------------------------------------------------------

TEST_F(FolderStorageTest, ExtraFilesGoIntoAnArchiveAndComeBack)
{
    TqvTreeObject* jobs = Item(Store, "Jobs");
    TqvTreeObject* smith = Item(jobs, "Smith");
    Item(smith, "Walls");
    Store->SaveTree();
    Data.writeFile("store/Jobs/Smith/plan.pdf", "plan");
    Data.writeFile("store/Jobs/Smith/Walls/photo.jpg", "photo");
    const QString zipName = Data.filePath("extra.zip");
    int error = 0;
    zip* archive = zip_open(QFile::encodeName(zipName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    Store->ZipExtraFiles(smith, archive);
    // libzip writes the archive when it is closed, so a failure to read or write a file shows here
    // and not earlier.
    ASSERT_EQ(zip_close(archive), 0);

    archive = zip_open(QFile::encodeName(zipName).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names << QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
    // The order of entries in the archive does not matter. Sorting goes by character code, which
    // puts "Walls" before "plan.pdf".
    names.sort();
    // Entry names start at the storage's folder, not at Smith. Smith's own record is not among
    // them, but that of Walls below it is.
    EXPECT_EQ(names, (QStringList{"Jobs/Smith/Walls/Data.xml", "Jobs/Smith/Walls/photo.jpg", "Jobs/Smith/plan.pdf"}));

    // With the folder gone, the files read at the end can have come from the archive alone, and
    // unpacking has to make the folders again.
    QDir(Folder("Jobs/Smith")).removeRecursively();
    Store->UnZipExtraFiles(smith, archive);
    zip_close(archive);
    EXPECT_EQ(Data.readFile("store/Jobs/Smith/plan.pdf"), "plan");
    EXPECT_EQ(Data.readFile("store/Jobs/Smith/Walls/photo.jpg"), "photo");
}

TEST_F(FolderStorageTest, ArchiveEntriesLeavingTheFolderAreRefused)
{
    QDir().mkpath(Root);
    const QString zipName = Data.filePath("evil.zip");
    int error = 0;
    zip* archive = zip_open(QFile::encodeName(zipName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    auto add = [&](const char* AName, const char* AContent) {
        // The last argument 0 leaves the buffer with the caller, and libzip reads it as late as
        // zip_close. The contents must live until then, as string literals do.
        zip_source_t* s = zip_source_buffer(archive, AContent, strlen(AContent), 0);
        return zip_file_add(archive, AName, s, ZIP_FL_OVERWRITE);
    };
    add("../escape", "outside");
    // Begins inside the folder and then climbs: Jobs, up to the storage's folder, up again to the
    // folder around it. A check of the first part alone would let it pass.
    add("Jobs/../../escape2", "outside");
    add("/tmp/qv-absolute-escape", "outside");
    add("C:/escape3", "outside");
    const zip_int64_t link = add("Jobs/link", "../../");
    // The upper 16 bits of the attributes hold the Unix file mode, so this marks the entry as a
    // symbolic link with its content "../../" as the target.
    zip_file_set_external_attributes(archive, zip_uint64_t(link), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777) << 16);
    // A proper entry after the refused ones: it must still arrive, so a refusal skips one entry
    // and does not end the unpacking.
    add("Jobs/Inside.txt", "inside");
    ASSERT_EQ(zip_close(archive), 0);

    archive = zip_open(QFile::encodeName(zipName).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    Store->UnZipExtraFiles(Store, archive);
    zip_close(archive);
    EXPECT_EQ(Data.readFile("store/Jobs/Inside.txt"), "inside");
    EXPECT_FALSE(QFileInfo::exists(Data.filePath("escape")));
    EXPECT_FALSE(QFileInfo::exists(Data.filePath("escape2")));
    EXPECT_FALSE(QFileInfo::exists("/tmp/qv-absolute-escape"));
    // QFileInfo::exists follows links. From Jobs, "../../" leads to the test's data folder, which
    // exists, so a link made here would be noticed.
    EXPECT_FALSE(QFileInfo::exists(Folder("Jobs/link")));
    // Nothing beside the storage's folder but what the test made.
    QStringList outside = QDir(Data.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    outside.sort();
    EXPECT_EQ(outside, (QStringList{"evil.zip", "store"}));
}

// ---- The new-storage dialog --------------------------------------------------------------------

TEST_F(FolderStorageTest, NewWizardSwitchesFromAnItemFolderToItsStorageFolder)
{
    Data.writeFile("jobs/Data.xml", "<Item Class=\"FolderStorage\" Name=\"Jobs\"/>");
    Data.writeFile("jobs/Smith/data.xml", "<Item Class=\"Item\" Name=\"Smith\"/>");
    // The user picks the folder of an item. The record one level up has the class FolderStorage,
    // so the dialog is to step up to that folder.
    Store->Properties()->ByName("Folder")->SetFormula(Data.filePath("jobs/Smith"));
    bool stop = false;
    // The argument reports whether the dialog must stay open. It is set to false before each call,
    // so that a value left by an earlier call is not mistaken for the result.
    Store->OnNewWizardFinish(stop);
    EXPECT_FALSE(stop);
    EXPECT_EQ(Store->Folder(), Data.filePath("jobs"));
    EXPECT_EQ(Store->Properties()->GetFormula("Folder"), Data.filePath("jobs"));
    EXPECT_TRUE(Store->Properties()->ByName("Folder")->SystemLocked());

    // An item folder whose parent is no storage folder is refused.
    Data.writeFile("plain/Smith/Data.xml", "<Item Class=\"Item\" Name=\"Smith\"/>");
    // A second storage beside the fixture's own, which TearDown does not know of, so the test
    // deletes it itself.
    TqvFolderStorage* other = NewStorage(Data.filePath("plain/Smith"));
    stop = false;
    other->OnNewWizardFinish(stop);
    EXPECT_TRUE(stop);
    EXPECT_EQ(BoxesContaining("is not a Quarvelle Storage Folder"), 1);
    delete other;
}

TEST_F(FolderStorageTest, NewWizardChecksMissingEmptyAndOldFolders)
{
    // Missing: the user creates it.
    Dialogs.answer(mrYes);
    // Two levels are missing, so the parent has to be made too. The answer is queued beforehand
    // because the question comes during the call.
    Store->Properties()->ByName("Folder")->SetFormula(Data.filePath("new/deep"));
    bool stop = false;
    Store->OnNewWizardFinish(stop);
    EXPECT_FALSE(stop);
    EXPECT_TRUE(QFileInfo(Data.filePath("new/deep")).isDir());

    // Missing: the user cancels.
    Dialogs.answer(mrCancel);
    Store->Properties()->ByName("Folder")->SetFormula(Data.filePath("other"));
    stop = false;
    Store->OnNewWizardFinish(stop);
    EXPECT_TRUE(stop);

    // An old data folder.
    Data.writeFile("old/Job1/PLAN.DATA", "x");
    // The file that gives the old folder away lies one level down, in Job1, so the check has to
    // look into subfolders.
    Store->Properties()->ByName("Folder")->SetFormula(Data.filePath("old"));
    stop = false;
    Store->OnNewWizardFinish(stop);
    EXPECT_TRUE(stop);
    EXPECT_EQ(BoxesContaining("8.x data folder"), 1);

    // No folder.
    Store->Properties()->ByName("Folder")->SetFormula(QString());
    stop = false;
    Store->OnNewWizardFinish(stop);
    EXPECT_TRUE(stop);
    EXPECT_EQ(Dialogs.Calls.last().Msg, "No folder selected.");
}

TEST_F(FolderStorageTest, AStoredFolderStorageLoadsAsItsClass)
{
    // This is the class name a stored record carries, as in the record of "jobs" above; it must
    // lead back to the class when the record is read.
    EXPECT_EQ(FindQvClass("FolderStorage"), TqvFolderStorage::StaticClass());
    EXPECT_TRUE(IsStorage(Store));
}

} // namespace

} // namespace qvFolderStorageTestFile
