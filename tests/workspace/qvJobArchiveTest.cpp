// The job archive through a real folder storage: read back with libzip, the
// payloads compared with the stored files, and extracted into a folder.
#include "StorageTestFixture.h"

#include "base/qvExceptionText.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvObjectPaths.h"
#include "model/qvObjectXML.h"
#include "model/qvProperties.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvRasterGraphic.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvStorage.h"
#include "workspace/qvJobArchive.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

namespace {

// An archive read back entry by entry.
struct ArchiveListing
{
    // Keeps the entries in archive order, a repeated name included; the two maps are keyed by name
    // and hold just the last entry of that name.
    QStringList Names;
    QMap<QString, QByteArray> Data;
    QMap<QString, int> Methods;
};

// Copies names, contents and compression methods out, so nothing in the result depends on the
// closed archive. If the archive does not open, the failure is recorded without ending the test
// and the caller gets an empty listing.
ArchiveListing ReadArchive(const QString& AFileName)
{
    ArchiveListing r;
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(AFileName).constData(), ZIP_RDONLY, &error);
    if (!z) {
        ADD_FAILURE() << "cannot open " << qPrintable(AFileName) << " error " << error;
        return r;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        const QString name = QString::fromUtf8(st.name);
        r.Names << name;
        r.Methods[name] = st.comp_method;
        // The stat size is the uncompressed size, and zip_fread delivers uncompressed bytes, so
        // one read of that length covers the entry.
        QByteArray bytes(qsizetype(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (f) {
            zip_fread(f, bytes.data(), st.size);
            zip_fclose(f);
        }
        r.Data[name] = bytes;
    }
    // Releases the handle. The entry names belong to the archive, which is why they were turned
    // into QStrings before this point.
    zip_close(z);
    return r;
}

// One opaque colour fills the whole image, so reading back a single pixel is enough to recognise
// it.
QImage Filled(int W, int H, QRgb AColor)
{
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(AColor);
    return image;
}

// Paths come back relative to the folder and with "/" as separator. Hidden and system files are
// included so that names starting with a dot show up too, and the list is sorted because the
// iterator promises no order. Directories are not listed.
QStringList FilesBelow(const QString& AFolder)
{
    QStringList list;
    QDirIterator it(AFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        list << QDir(AFolder).relativeFilePath(it.next());
    list.sort();
    return list;
}

// Starts each test with the childless job House under Jobs. Tests that need payloads call
// BuildFullJob themselves, and the ones that don't rely on House being empty.
class JobArchiveTest : public FolderStoreTestFixture
{
protected:
    void Build() override
    {
        // Built outside the undo history, as a job opened from disk.
        WithoutUndo([&] {
            Jobs = TqvTreeObject::New<TqvFolder>(Store, false, QStringLiteral("Folder"), QStringLiteral("Jobs"));
            House = TqvTreeObject::New<TqvItem>(Jobs, false, QStringLiteral("Job"), QStringLiteral("House"));
        });
    }

    // Pages\Level 1 with a stored PNG, Sketch with a picture held only in
    // memory, two attachments named Specs with a Specs.pdf each, and a
    // large image of the job itself.
    void BuildFullJob()
    {
        // An ASSERT inside this lambda returns from the lambda alone: the failure is recorded, but
        // BuildFullJob and the calling test carry on.
        WithoutUndo([&] {
            // Pages, Sketch and Attachments are created in the order in which the tests expect
            // their payloads in the archive, so moving one of these blocks changes the expected
            // entry list.
            auto* pages = TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"), QStringLiteral("Pages"));
            TqvRasterGraphic plan(TdxPNGImageClass(), Filled(40, 30, qRgb(200, 10, 10)));
            Level1 = AddPage(pages, maIntoBottom, QStringLiteral("Level 1"), &plan);
            ASSERT_NE(Level1, nullptr);
            PageImage = dynamic_cast<TqvLargeImageProperty*>(Level1->Properties()->ByName(QStringLiteral("Image")));
            ASSERT_NE(PageImage, nullptr);

            auto* sketch = TqvTreeObject::New<TqvItem>(House, false, QString(), QStringLiteral("Sketch"));
            Sketch = static_cast<TqvLargeImageProperty*>(
                sketch->Properties()->New(TqvLargeImageProperty::StaticClass(), QStringLiteral("Picture"), QString()));
            TqvRasterGraphic drawing(TdxPNGImageClass(), Filled(8, 8, qRgb(1, 2, 3)));
            // SetImage has to leave a stored file behind, as the next step removes that file and
            // asserts that the removal worked.
            Sketch->SetImage(&drawing);
            // The stored copy is gone: only the picture in memory is left.
            ASSERT_TRUE(QFile::remove(Store->GetLargeImageLocation(Sketch)));
            ASSERT_NE(Sketch->Image(), nullptr);

            auto* attachments =
                TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"), QStringLiteral("Attachments"));
            Specs1 = Attach(attachments, "first specs");
            Specs2 = Attach(attachments, "second specs");

            // This picture hangs on the job itself and not on an object below it. It is here to
            // show that the archive leaves it out.
            auto* own = static_cast<TqvLargeImageProperty*>(
                House->Properties()->New(TqvLargeImageProperty::StaticClass(), QStringLiteral("Logo"), QString()));
            own->SetImage(&drawing);
            // Writes the tree to the folder, which lets a test drop Store and read the same job
            // again from disk.
            Store->SaveTree();
        });
    }

    // Both calls use the same item name and the same file name, so the two attachments compete for
    // one entry name in the archive. Just the content differs, which tells the payloads apart.
    TqvLargeFileProperty* Attach(TqvTreeObject* AFolder, const char* AContent)
    {
        auto* item = TqvTreeObject::New<TqvItem>(AFolder, false, QStringLiteral("Attachment"), QStringLiteral("Specs"));
        auto* p = static_cast<TqvLargeFileProperty*>(
            item->Properties()->New(TqvLargeFileProperty::StaticClass(), QStringLiteral("Specs"), QString()));
        // With this set the entry is called Specs.pdf; the pictures, for which it is not set,
        // appear under their GUID.
        p->SetUseNameForFileName(true);
        p->SetFileFromFile(Source.writeFile(QStringLiteral("Specs.pdf"), AContent));
        item->Properties()->SetValue(QStringLiteral("File"), QStringLiteral("[Specs]"));
        return p;
    }

    // Gives the same path on every call, so a second WriteJobArchive in one test replaces the
    // first archive.
    QString Target() const { return Out.filePath(QStringLiteral("House.VorneJob")); }

    // These pointers refer to objects in the tree and own nothing. They are dead once Store is
    // deleted, after which objects must be looked up again. Those below House stay null until
    // BuildFullJob has run.
    TqvTreeObject* Jobs = nullptr;
    TqvTreeObject* House = nullptr;
    TqvPage* Level1 = nullptr;
    TqvLargeImageProperty* PageImage = nullptr;
    TqvLargeImageProperty* Sketch = nullptr;
    TqvLargeFileProperty* Specs1 = nullptr;
    TqvLargeFileProperty* Specs2 = nullptr;
    // Files to attach are written to Source and archives to Out. Keeping them apart lets a test
    // list Out and see exactly what the archive writer left there.
    TempDataDir Source;
    TempDataDir Out;
};

// Every object element below the root holds exactly "Properties" then "Items".
void ExpectTwoChildren(pugi::xml_node AItems, int& ACount)
{
    // Visits the siblings at this level and calls itself for the content of each "Items" element.
    // A failed ASSERT leaves the current level only, so the count may then fall short as well.
    for (pugi::xml_node item = AItems.first_child(); item; item = item.next_sibling()) {
        ++ACount;
        EXPECT_STREQ(item.name(), "Item");
        pugi::xml_node first = item.first_child();
        ASSERT_TRUE(first);
        EXPECT_STREQ(first.name(), "Properties");
        pugi::xml_node second = first.next_sibling();
        ASSERT_TRUE(second);
        EXPECT_STREQ(second.name(), "Items");
        // A third child would be an error; the object's name is printed because the recursion
        // gives no other hint of where it happened.
        EXPECT_FALSE(second.next_sibling()) << item.attribute("Name").value();
        ExpectTwoChildren(second, ACount);
    }
}

} // namespace

TEST_F(JobArchiveTest, PayloadsInWalkOrderThenTheTreeWithTheStoredBytes)
{
    BuildFullJob();
    const QString pageFile = Store->GetLargeImageLocation(PageImage);
    ASSERT_FALSE(pageFile.isEmpty());
    // Taken before the archive is written, so the check also shows that writing it did not change
    // the picture's GUID.
    const QString sketchGUID = Sketch->GetGUID();

    WriteJobArchive(House, Target());

    const ArchiveListing a = ReadArchive(Target());
    // An entry name is the path of object names below the job, joined by "\", then the file name;
    // House itself does not appear in it. The walk goes depth first in child order, and the tree
    // comes last. The second Specs.pdf would repeat an existing name, so it falls back to its GUID
    // with the extension kept.
    const QStringList expected{
        QStringLiteral("Pages\\Level 1\\") + PageImage->GetGUID() + QStringLiteral(".png"),
        QStringLiteral("Sketch\\") + sketchGUID + QStringLiteral(".png"),
        QStringLiteral("Attachments\\Specs\\Specs.pdf"),
        QStringLiteral("Attachments\\Specs\\") + Specs2->GetGUID() + QStringLiteral(".pdf"),
        QStringLiteral("XMLData.XML")};
    EXPECT_EQ(a.Names, expected) << "the job's own picture stays out; the second Specs goes under its GUID";
    QFile stored(pageFile);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // Compared byte by byte with the stored file: a picture that was decoded and encoded again
    // could look the same and still fail here.
    EXPECT_EQ(a.Data.value(expected[0]), stored.readAll());
    EXPECT_EQ(a.Data.value(expected[2]), QByteArray("first specs"));
    EXPECT_EQ(a.Data.value(expected[3]), QByteArray("second specs"));
    for (const QString& name : a.Names)
        EXPECT_EQ(a.Methods.value(name), ZIP_CM_DEFLATE) << qPrintable(name);

    // The picture held only in memory went into the archive and is kept: it
    // has no stored copy to come back from.
    ASSERT_NE(Sketch->Image(), nullptr);
    EXPECT_EQ(Sketch->Image()->Width(), 8);
    QImage fromArchive;
    // PNG is lossless, so the pixel must match the fill colour exactly.
    ASSERT_TRUE(fromArchive.loadFromData(a.Data.value(expected[1])));
    EXPECT_EQ(fromArchive.pixel(3, 3), qRgb(1, 2, 3));

    pugi::xml_document doc;
    ASSERT_TRUE(ParseXMLText(doc, QString::fromUtf8(a.Data.value(QStringLiteral("XMLData.XML")))));
    pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "Item");
    EXPECT_EQ(AttributeText(root, "Name"), QStringLiteral("House"));
    EXPECT_EQ(AttributeText(root, "GUID"), House->GetGUID());
    EXPECT_STREQ(root.first_child().name(), "Properties");
    pugi::xml_node items = root.child("Items");
    // Counting starts inside the root's "Items", so the job itself is not part of the six.
    int count = 0;
    ExpectTwoChildren(items, count);
    EXPECT_EQ(count, 6) << "Pages, Level 1, Sketch, Attachments and two Specs, and nothing else";
    EXPECT_EQ(AttributeText(items.first_child(), "Name"), QStringLiteral("Pages"));
    EXPECT_EQ(AttributeText(items.first_child().child("Items").first_child(), "GUID"), Level1->GetGUID());
}

// Without children there is no payload, yet the tree is still written, with an "Items" element
// that is present but empty.
TEST_F(JobArchiveTest, AChildlessJobGivesOnlyTheTree)
{
    WriteJobArchive(House, Target());
    const ArchiveListing a = ReadArchive(Target());
    // Must be an ASSERT, because Data.first() below needs a map with at least one entry.
    ASSERT_EQ(a.Names, QStringList{QStringLiteral("XMLData.XML")});
    pugi::xml_document doc;
    ASSERT_TRUE(ParseXMLText(doc, QString::fromUtf8(a.Data.first())));
    pugi::xml_node items = doc.document_element().child("Items");
    ASSERT_TRUE(items);
    EXPECT_FALSE(items.first_child());
}

// The job is read again as the next start would, so the walk loads it as it
// goes; the page's file goes away after the walk found it.
TEST_F(JobArchiveTest, APayloadVanishingMidRunIsNamedAndTheEarlierArchiveStays)
{
    BuildFullJob();
    // The path is kept as a string because PageImage is gone once Store has been deleted, while
    // the hook and the message check still need it.
    const QString pageFile = Store->GetLargeImageLocation(PageImage);
    // The content need not be a real archive: the test compares bytes, and this text cannot be
    // mistaken for a freshly written one.
    const QByteArray earlier("an earlier good archive");
    QFile old(Target());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(earlier);
    old.close();

    // The root is cleared before the tree is deleted so that it does not go on pointing at freed
    // objects.
    SetRootObject(nullptr);
    // Freeing the tree before reading it again is no change to record.
    LockChanges(true);
    delete Store;
    LockChanges(false);
    Store = NewFolderStorage(Folder);
    ReadChildListOnly(Store);
    SetRootObject(Store);
    TqvTreeObject* house = Store->FindObject(QStringLiteral("Jobs\\House"));
    ASSERT_NE(house, nullptr);
    bool removed = false;
    // The page precedes the attachments in the walk, so loading the first Specs means the page has
    // already been visited. The flag takes the result of the removal, which makes the hook act
    // once after it succeeds.
    FOnLoadObject = [&](TqvTreeObject* AObject) {
        if (!removed && AObject->GetName() == QLatin1String("Specs"))
            removed = QFile::remove(pageFile);
    };
    QString message;
    // If nothing is thrown the message stays empty and the check for the file's path fails, so a
    // silent success is caught too.
    try {
        WriteJobArchive(house, Target());
    } catch (const std::exception& e) {
        message = ExceptionText(e);
    }
    // The hook captures local variables by reference and must be gone before the test can return,
    // which the ASSERT below may do.
    FOnLoadObject = nullptr;
    ASSERT_TRUE(removed) << "the walk loaded the attachments after the page";
    EXPECT_TRUE(message.contains(pageFile)) << qPrintable(message);
    QFile after(Target());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), earlier);
    // The earlier archive must be the sole file in the folder, so a partial or temporary file left
    // by the failed run would show, even a hidden one.
    EXPECT_EQ(QDir(Out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("House.VorneJob")});
}

TEST(JobArchiveSegments, UnsafeNamesAreEncodedAndOthersKept)
{
    // Only a name that is "." or ".." as a whole has its dots encoded: "..." stays, and "..\..\x"
    // needs just its separators replaced, giving "..%5C..%5Cx". The percent sign is encoded as
    // well, so "50%" becomes "50%25" and cannot be confused with an encoded character.
    const struct { const char* Name; const char* Segment; } cases[] = {
        {"Level 1", "Level 1"}, {".", "%2E"}, {"..", "%2E%2E"}, {"...", "..."},
        {"a/b", "a%2Fb"}, {"C:", "C%3A"}, {"..\\..\\x", "..%5C..%5Cx"}, {"50%", "50%25"}, {"Größe", "Größe"}};
    for (const auto& c : cases)
        EXPECT_EQ(JobArchiveSegment(QString::fromUtf8(c.Name)), QString::fromUtf8(c.Segment)) << c.Name;
}

TEST_F(JobArchiveTest, NamesThatLeadOutOfTheFolderAreEncodedAndExtractionStaysInside)
{
    // Each name is used for an item with a Note.txt attached, so that the object name becomes a
    // folder segment in the entry name.
    for (const char* name : {"..", "../..", "C:"}) {
        WithoutUndo([&] {
            auto* item = TqvTreeObject::New<TqvItem>(House, false, QString(), QString::fromUtf8(name));
            auto* p = static_cast<TqvLargeFileProperty*>(
                item->Properties()->New(TqvLargeFileProperty::StaticClass(), QStringLiteral("Note"), QString()));
            p->SetUseNameForFileName(true);
            p->SetFileFromFile(Source.writeFile(QStringLiteral("Note.txt"), name));
        });
    }
    Store->SaveTree();
    WriteJobArchive(House, Target());
    const ArchiveListing a = ReadArchive(Target());
    // Three notes and XMLData.XML.
    ASSERT_EQ(a.Names.size(), 4);
    for (const QString& name : a.Names)
        for (const QString& segment : name.split(QRegularExpression(QStringLiteral("[\\\\/]"))))
            EXPECT_NE(segment, QStringLiteral("..")) << qPrintable(name);

    // A naive extraction that takes "\" and "/" for separators.
    const QString box = Out.filePath(QStringLiteral("box"));
    // The target lies one level below box so that a file climbing out by one step still lands in
    // box, where FilesBelow finds it: "inside/../Note.txt" would be listed as "Note.txt".
    const QString inside = box + QStringLiteral("/inside");
    ASSERT_TRUE(QDir().mkpath(inside));
    for (const QString& name : a.Names) {
        QString relative = name;
        relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString target = inside + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(target).path());
        QFile f(target);
        if (f.open(QIODevice::WriteOnly))
            f.write(a.Data.value(name));
    }
    // The system's unzip, when there is one, treats "\" its own way.
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (!unzip.isEmpty()) {
        const QString second = box + QStringLiteral("/inside2");
        QDir().mkpath(second);
        // Waits for the program to finish. The -o option overwrites without asking, so no prompt
        // can hold up the test, and the exit code is not looked at because only the places of the
        // files matter.
        QProcess::execute(unzip, {QStringLiteral("-qq"), QStringLiteral("-o"), Target(), QStringLiteral("-d"), second});
    }
    for (const QString& file : FilesBelow(box))
        EXPECT_TRUE(file.startsWith(QStringLiteral("inside/")) || file.startsWith(QStringLiteral("inside2/")))
            << qPrintable(file);
    // The loop above would also pass on an empty folder; this shows that files were really
    // extracted and that the item named ".." became the folder "%2E%2E".
    EXPECT_TRUE(QFileInfo(inside + QStringLiteral("/%2E%2E/Note.txt")).isFile())
        << qPrintable(FilesBelow(box).join(QLatin1Char(' ')));
}

TEST_F(JobArchiveTest, AFilterLeavesOutWholeBranchesAndProgressNamesTheFilesUpToTheWhole)
{
    BuildFullJob();
    TqvTreeObject* attachments = House->Items()->ByName(QStringLiteral("Attachments"));
    ASSERT_NE(attachments, nullptr);
    QStringList named;
    QList<int> percents;
    // The filter returns true for an object to keep; refusing Attachments drops the two Specs
    // below it as well, though the filter itself would accept them. The progress callback receives
    // a name, which may be empty, and a percentage.
    WriteJobArchive(
        House, Target(), [attachments](const TqvTreeObject* AObject) { return AObject != attachments; },
        [&](const QString& AName, int APercent) {
            if (!AName.isEmpty() && !named.contains(AName))
                named << AName;
            percents << APercent;
        });
    const ArchiveListing a = ReadArchive(Target());
    for (const QString& name : a.Names)
        EXPECT_FALSE(name.startsWith(QStringLiteral("Attachments"))) << qPrintable(name);
    EXPECT_TRUE(a.Names.contains(QStringLiteral("Pages\\Level 1\\") + PageImage->GetGUID() + QStringLiteral(".png")));
    pugi::xml_document doc;
    ASSERT_TRUE(ParseXMLText(doc, QString::fromUtf8(a.Data.value(QStringLiteral("XMLData.XML")))));
    QStringList top;
    for (pugi::xml_node item = doc.document_element().child("Items").first_child(); item; item = item.next_sibling())
        top << AttributeText(item, "Name");
    EXPECT_EQ(top, (QStringList{QStringLiteral("Pages"), QStringLiteral("Sketch")}));
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.last(), 100);
    // Equal neighbours are allowed: the percentage may stand still but must not go back.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    // Progress gives the path of the stored file, not the entry name used in the archive.
    EXPECT_TRUE(named.contains(Store->GetLargeImageLocation(PageImage))) << qPrintable(named.join(QLatin1Char('|')));

    // Nothing kept: the job alone, with an empty "Items".
    WriteJobArchive(House, Target(), [](const TqvTreeObject*) { return false; });
    const ArchiveListing none = ReadArchive(Target());
    EXPECT_EQ(none.Names, QStringList{QStringLiteral("XMLData.XML")});
    ASSERT_TRUE(ParseXMLText(doc, QString::fromUtf8(none.Data.value(QStringLiteral("XMLData.XML")))));
    // The filter does not decide about the job itself: it stays the root even when every object is
    // refused.
    EXPECT_EQ(AttributeText(doc.document_element(), "Name"), QStringLiteral("House"));
    EXPECT_TRUE(doc.document_element().child("Items"));
    EXPECT_FALSE(doc.document_element().child("Items").first_child());
}
