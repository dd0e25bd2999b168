// The image, large image, file, large file and stream kinds through a real
// folder storage: payload files beside the record, kept apart from memory
// until calculated, and never written outside the storage's folder.
#include "qvFolderStorageFixture.h"

#include <QBuffer>
#include <QDirIterator>
#include <QPainter>

#include "base/qvActionLog.h"
#include "pages/qvGraphic.h"
#include "pages/qvRasterGraphic.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvLargePropertyStorageTestFile {

namespace {

// Payloads take a round trip here: a test adds properties to Wall, gives them a picture, file or
// stream, saves, and calls Reopened to read the same folder through a new storage. Values found on
// the reopened tree therefore come from disk and not from objects left in memory. Reopened
// replaces Store, so a test copies the GUIDs and paths it still needs beforehand and finds its
// objects again by name. FilesBelow supplies the folder listings that show which files were added.
// Tests of kinds without a storage use a parentless item instead and delete it themselves.
class LargePropertyTest : public FolderStorageFixture
{
protected:
    void SetUp() override
    {
        // Has to run first: Store, used on the next line, is not set up by this class.
        FolderStorageFixture::SetUp();
        Wall = Item(Store, QStringLiteral("Wall"));
        // Wall is saved before the test body starts, so payload files are written beside an object
        // that is already in the folder.
        Store->SaveTree();
    }
    // The object of that name under a storage that has just read the folder.
    TqvTreeObject* Reopened(const QString& AName)
    {
        // Treat Wall and any property pointer taken from the old tree as dead from here on; tests
        // use a local wall from the returned tree instead.
        delete Store;
        Store = FreshStorage(Root);
        return Store->Items()->ByName(AName);
    }
    static QImage Page(int W, int H)
    {
        // One bit per pixel keeps big pages affordable: a 9000 x 6000 page takes 1128 bytes a row,
        // about 6.8 MB, where 32 bits per pixel would need 216 MB.
        QImage image(W, H, QImage::Format_Mono);
        // QImage leaves new pixels uninitialised, so without the fill the untouched pixels would
        // hold arbitrary values.
        image.fill(0);
        return image;
    }
    // Every file below APath, relative to it.
    static QStringList FilesBelow(const QString& APath)
    {
        QStringList list;
        // Hidden files are included so that a stray file cannot escape the comparison by its name.
        // Empty folders do not show up, since only files are listed.
        QDirIterator it(APath, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            list << QDir(APath).relativeFilePath(it.next());
        // QDirIterator promises no order; sorting allows comparison with a literal list.
        list.sort();
        return list;
    }

    TqvTreeObject* Wall = nullptr;
    TempDataDir Source;
};

// ---- Large images ------------------------------------------------------------------------------

TEST_F(LargePropertyTest, ClearedLargeImageLoadsWhenCalculated)
{
    QImage pixels(20, 10, QImage::Format_RGB32);
    // Three different channel values, so a swap of red, green or blue on the way through the file
    // would show.
    pixels.fill(qRgb(10, 120, 30));
    std::shared_ptr<TqvGraphic> picture = std::make_shared<TqvRasterGraphic>(TdxPNGImageClass(), pixels);
    TqvLargeImageProperty* p = TqvLargeImageProperty::NewCleared(Wall->Properties(), QStringLiteral("Page"), picture);
    const QString file = Folder(QStringLiteral("Wall/") + p->GetGUID() + QStringLiteral(".png"));
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(p->Image(), nullptr) << "no picture in memory until calculated";
    EXPECT_EQ(p->ImageClassName(), QStringLiteral("TdxPNGImage"));
    // A count of 1 means the property holds no reference of its own, so the picture read below
    // cannot be this one kept alive.
    EXPECT_EQ(picture.use_count(), 1) << "the caller keeps the picture";
    EXPECT_EQ(Store->GetLargeImageLocation(p), file);

    // Asking for the result is what loads the file; Image() above only reported what was in
    // memory.
    TqvGraphic* loaded = GraphicFromVar(p->GetResultValue());
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded, picture.get());
    EXPECT_EQ(loaded->ToImage().pixel(5, 5), qRgb(10, 120, 30));

    // Drops the loaded picture and the cached result together, so the pointer in loaded must not
    // be used after this. The next GetResultValue has to read the file a second time.
    p->ClearBuffer();
    EXPECT_EQ(p->Image(), nullptr);
    EXPECT_EQ(GraphicFromVar(p->CachedResult()), nullptr);
    TqvGraphic* again = GraphicFromVar(p->GetResultValue());
    ASSERT_NE(again, nullptr);
    // The last pixel of the 20 x 10 image, so a picture cut short would not pass.
    EXPECT_EQ(again->ToImage().pixel(19, 9), qRgb(10, 120, 30));

    // The record keeps the kind only; the pixels stay in the file.
    Wall->Save();
    const QString record = QString::fromUtf8(Data.readFile(QStringLiteral("store/Wall/Data.xml")));
    EXPECT_TRUE(record.contains(QStringLiteral("ImageType=\"TdxPNGImage\"")));
    EXPECT_FALSE(record.contains(QStringLiteral("ImageData")));
}

TEST_F(LargePropertyTest, APageImageSurvivesSaveUnloadAndReload)
{
    QImage page = Page(9000, 6000);
    // The corners catch cropping, but they look the same after a flip. The inner point does not:
    // mirrored top to bottom, row 3001 would land on row 5999 - 3001 = 2998, and mirrored
    // sideways, column 4500 would land on 4499.
    const QPoint points[] = {{0, 0}, {8999, 0}, {0, 5999}, {8999, 5999}, {4500, 3001}};
    for (const QPoint& pt : points)
        page.setPixel(pt, 1);
    auto* p = static_cast<TqvLargeImageProperty*>(
        Wall->Properties()->New(TqvLargeImageProperty::StaticClass(), QStringLiteral("Page Image"), QString()));
    TqvRasterGraphic graphic(TdxPNGImageClass(), page);
    p->SetImage(&graphic);
    Store->SaveTree();
    // Copied as a string because p does not outlive Reopened.
    const QString guid = p->GetGUID();
    ASSERT_TRUE(QFileInfo(Folder(QStringLiteral("Wall/") + guid + QStringLiteral(".png"))).isFile())
        << qPrintable(FilesBelow(Root).join(QLatin1Char(' ')));

    TqvTreeObject* wall = Reopened(QStringLiteral("Wall"));
    ASSERT_NE(wall, nullptr);
    auto* back = dynamic_cast<TqvLargeImageProperty*>(wall->Properties()->ByName(QStringLiteral("Page Image")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetGUID(), guid);
    // Reading the record must not load the pixels; they arrive with GetResultValue below.
    EXPECT_EQ(back->Image(), nullptr);
    TqvGraphic* g = GraphicFromVar(back->GetResultValue());
    ASSERT_NE(g, nullptr) << qPrintable(GetActionLogText()) << qPrintable(back->ImageClassName());
    const QImage read = g->ToImage();
    // Stops the test on a wrong size, since QImage::pixel gives no defined result outside the
    // image.
    ASSERT_EQ(read.size(), QSize(9000, 6000));
    // pixel() returns a colour and not a palette index, so the comparison holds even if the
    // picture comes back in another pixel format.
    for (const QPoint& pt : points)
        EXPECT_EQ(read.pixel(pt), page.pixel(pt)) << pt.x() << "," << pt.y();
    EXPECT_EQ(read.pixel(4500, 3000), page.pixel(4500, 3000));
    // Two neighbouring rows, one unset and one set, have to stay different. A picture stored at
    // reduced resolution and scaled up again could blur them into one.
    EXPECT_NE(read.pixel(4500, 3000), read.pixel(4500, 3001));
}

TEST_F(LargePropertyTest, AnImageKeepsItsPictureInTheRecord)
{
    auto* p = static_cast<TqvImageProperty*>(
        Wall->Properties()->New(TqvImageProperty::StaticClass(), QStringLiteral("Icon"), QString()));
    QImage pixels(4, 4, QImage::Format_RGB32);
    pixels.fill(qRgb(1, 2, 3));
    p->SetImage(NewBitmapGraphic(pixels).get());
    p->SetTransparent(true);
    Wall->Save();
    TqvTreeObject* wall = Reopened(QStringLiteral("Wall"));
    auto* back = dynamic_cast<TqvImageProperty*>(wall->Properties()->ByName(QStringLiteral("Icon")));
    ASSERT_NE(back, nullptr);
    // Unlike a large image, the picture is there straight after loading, without a call to
    // GetResultValue.
    ASSERT_NE(back->Image(), nullptr);
    EXPECT_TRUE(back->Transparent());
    EXPECT_EQ(back->Image()->ToImage().pixel(2, 2), qRgb(1, 2, 3));
}

// ---- Files ------------------------------------------------------------------------------------------

TEST_F(LargePropertyTest, AFileKeepsNameTypeAndBytesThroughTheStorage)
{
    QByteArray bytes("%PDF-1.4\n");
    // 300 bytes run through every byte value once and then 0 to 43 again, so zero bytes and line
    // ends have to survive too. With the 9 byte heading the file has 309 bytes.
    for (int i = 0; i < 300; ++i)
        bytes.append(char(i % 256));
    const QString file = Source.writeFile(QStringLiteral("Spec sheet.pdf"), bytes);
    auto* p = static_cast<TqvFileProperty*>(
        Wall->Properties()->New(TqvFileProperty::StaticClass(), QStringLiteral("Attachment"), QString()));
    p->SetFileFromFile(file);
    Wall->Save();
    TqvTreeObject* wall = Reopened(QStringLiteral("Wall"));
    auto* back = dynamic_cast<TqvFileProperty*>(wall->Properties()->ByName(QStringLiteral("Attachment")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->FileName(), QStringLiteral("Spec sheet.pdf"));
    // This kind keeps the dot in its type; the large file kind below drops it.
    EXPECT_EQ(back->FileType(), QStringLiteral(".pdf"));
    ASSERT_NE(back->Data(), nullptr);
    EXPECT_EQ(back->Data()->data(), bytes);
}

TEST_F(LargePropertyTest, ALargeFileIsStoredBesideTheRecordAndRenamedOnRequest)
{
    const QString file = Source.writeFile(QStringLiteral("report.PDF"), "%PDF-1.4 report");
    auto* plan = static_cast<TqvLargeFileProperty*>(
        Wall->Properties()->New(TqvLargeFileProperty::StaticClass(), QStringLiteral("Plan"), QString()));
    plan->SetFileFromFile(file);
    // The letter case of the extension is kept, and it reappears in the stored file's name.
    EXPECT_EQ(plan->FileType(), QStringLiteral("PDF"));
    const QString byGUID = Folder(QStringLiteral("Wall/") + plan->GetGUID() + QStringLiteral(".PDF"));
    // The file is in the folder as soon as SetFileFromFile returns; Wall has not been saved since
    // the property was added.
    EXPECT_EQ(Data.readFile(QStringLiteral("store/Wall/") + plan->GetGUID() + QStringLiteral(".PDF")),
              QByteArray("%PDF-1.4 report"));
    plan->Invalidate();
    // The result of a large file is the full path of its stored copy, not its content.
    EXPECT_EQ(plan->ResultAsString(), byGUID);

    // Copying the setting renames nothing.
    auto* other = static_cast<TqvLargeFileProperty*>(
        Wall->Properties()->New(TqvLargeFileProperty::StaticClass(), QStringLiteral("Other"), QString()));
    other->SetUseNameForFileName(true);
    // Only the setting changes hands: plan now says its file is named after the property while the
    // file on disk still carries the GUID.
    plan->CopyAttributesFrom(other);
    EXPECT_TRUE(plan->UseNameForFileName());
    EXPECT_TRUE(QFileInfo(byGUID).isFile());
    plan->CopyAttributesFrom(Wall->Properties()->New(TqvLargeFileProperty::StaticClass(), QStringLiteral("Third"), QString()));
    EXPECT_FALSE(plan->UseNameForFileName());
    // Other and Third never had a file, so the type is set back after copying from them. The names
    // expected below are built with the extension PDF.
    plan->SetFileType(QStringLiteral("PDF"));

    // Turning it on renames the stored file after the property.
    plan->SetUseNameForFileName(true);
    const QString byName = Folder(QStringLiteral("Wall/Plan.PDF"));
    // The old name has to be gone as well as the new one present, which tells a rename from a
    // copy.
    EXPECT_FALSE(QFileInfo(byGUID).exists());
    EXPECT_TRUE(QFileInfo(byName).isFile());
    // No Invalidate comes before this read, so changing the setting must itself refresh the
    // result.
    EXPECT_EQ(plan->ResultAsString(), byName);

    // The override extension wins over the file's own.
    plan->SetFileFromFile(file, QStringLiteral(".xlsx"));
    // The override is given with a dot and kept without it, so the name becomes Plan.xlsx and not
    // Plan..xlsx.
    EXPECT_EQ(plan->FileType(), QStringLiteral("xlsx"));
    EXPECT_TRUE(QFileInfo(Folder(QStringLiteral("Wall/Plan.xlsx"))).isFile());

    // Both settings survive the record.
    Wall->Save();
    TqvTreeObject* wall = Reopened(QStringLiteral("Wall"));
    auto* back = dynamic_cast<TqvLargeFileProperty*>(wall->Properties()->ByName(QStringLiteral("Plan")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->FileType(), QStringLiteral("xlsx"));
    EXPECT_TRUE(back->UseNameForFileName());
    EXPECT_EQ(back->ResultAsString(), Folder(QStringLiteral("Wall/Plan.xlsx")));
    // byName is still Plan.PDF. Storing Plan.xlsx left that earlier file in place, so the folder
    // holds both.
    EXPECT_TRUE(QFileInfo(byName).isFile()) << "reading the record renames nothing";
}

TEST_F(LargePropertyTest, AMalformedGUIDWritesNothingOutsideTheStorage)
{
    const QString file = Source.writeFile(QStringLiteral("plan.pdf"), "%PDF-1.4");
    // Read from a record whose GUIDs were tampered with.
    const QString xml = QStringLiteral(
        "<Properties>"
        "<Property Class=\"LargeFile\" Name=\"Plan\" GUID=\"..\\..\\x\" FileType=\"pdf\"/>"
        "<Property Class=\"LargeImage\" Name=\"Page\" GUID=\"..\\..\\y\"/>"
        "<Property Class=\"LargeFile\" Name=\"Dots\" GUID=\"..\" FileType=\"\"/>"
        "</Properties>");
    pugi::xml_document doc;
    ASSERT_TRUE(ParseXMLText(doc, xml));
    // The GUID becomes part of a file name. Seen from store/Wall, "..\..\x" with type pdf leads
    // two folders up, to x.pdf beside the store folder.
    Wall->Properties()->LoadFromXML(doc.document_element());
    auto* plan = dynamic_cast<TqvLargeFileProperty*>(Wall->Properties()->ByName(QStringLiteral("Plan")));
    auto* page = dynamic_cast<TqvLargeImageProperty*>(Wall->Properties()->ByName(QStringLiteral("Page")));
    auto* dots = dynamic_cast<TqvLargeFileProperty*>(Wall->Properties()->ByName(QStringLiteral("Dots")));
    ASSERT_TRUE(plan && page && dots);
    // Loading keeps the GUID as written. Had it been replaced by a proper one, the writes below
    // would test nothing.
    ASSERT_EQ(plan->GetGUID(), QStringLiteral("..\\..\\x"));
    // Taken from the whole data folder and not just from the store, so that a file landing beside
    // the store is noticed. It has to come before the first write.
    const QStringList before = FilesBelow(Data.path());

    // A file without extension: the GUID ".." alone would name the folder's parent.
    const QString bare = Source.writeFile(QStringLiteral("plan"), "%PDF-1.4");
    // Run twice: once with the default places beside the record, once with both outside locations
    // set.
    auto writeAll = [&] {
        plan->SetFileFromFile(file);
        dots->SetFileFromFile(bare);
        page->SetImage(NewBitmapGraphic(Page(8, 8).convertToFormat(QImage::Format_RGB32)).get());
    };
    writeAll();
    // The outside locations refuse them too.
    Store->Properties()->SetValue(QStringLiteral("STOREFILELOCATION"), Value(Data.filePath(QStringLiteral("out/files"))));
    Store->Properties()->SetValue(QStringLiteral("STOREIMAGELOCATION"), Value(Data.filePath(QStringLiteral("out/images"))));
    writeAll();

    // The outside locations lie below the same data folder, so this one listing covers both
    // rounds.
    QStringList after = FilesBelow(Data.path());
    for (const QString& f : before)
        after.removeAll(f);
    // Only names that are new since the first listing remain; a changed content under an old name
    // would not show here.
    EXPECT_TRUE(after.isEmpty()) << qPrintable(after.join(QLatin1Char(' ')));
    // The source files were neither moved nor joined by others.
    EXPECT_EQ(FilesBelow(Source.path()), (QStringList{QStringLiteral("plan"), QStringLiteral("plan.pdf")}));
    // A refused write raises no exception: it shows as an empty result and a log entry naming the
    // property.
    EXPECT_TRUE(plan->ResultAsString().isEmpty());
    EXPECT_TRUE(GetActionLogText().contains(plan->FullPath())) << qPrintable(GetActionLogText());
}

// ---- Kinds on their own ---------------------------------------------------------------------------

TEST_F(LargePropertyTest, KindsWithoutStorageOrDataStayEmpty)
{
    // Owner without storage.
    TqvTreeObject* loose = Item(nullptr, QStringLiteral("Loose"));
    auto* lf = static_cast<TqvLargeFileProperty*>(
        loose->Properties()->New(TqvLargeFileProperty::StaticClass(), QStringLiteral("Plan"), QStringLiteral("x")));
    lf->SetFileFromFile(Source.writeFile(QStringLiteral("report.PDF"), "x"));
    // The type comes from the source file's name, even though there is no storage to put the file
    // in.
    EXPECT_EQ(lf->FileType(), QStringLiteral("PDF"));
    EXPECT_EQ(lf->ResultAsString(), QString());
    // The empty result is still a string value.
    EXPECT_TRUE(lf->GetResultValue().IsString());

    // A missing file leaves a file property empty and its XML bare.
    auto* f = static_cast<TqvFileProperty*>(
        loose->Properties()->New(TqvFileProperty::StaticClass(), QStringLiteral("Doc"), QString()));
    // Filled first, so that the missing file below has something to clear.
    f->SetFileFromFile(Source.writeFile(QStringLiteral("a.pdf"), "abc"));
    ASSERT_NE(f->Data(), nullptr);
    f->SetFileFromFile(Source.filePath(QStringLiteral("missing.pdf")));
    EXPECT_EQ(f->Data(), nullptr);
    EXPECT_TRUE(f->FileName().isEmpty());
    EXPECT_TRUE(f->FileType().isEmpty());
    // Both XML forms must leave the attributes out altogether, not write them empty.
    for (bool native : {false, true}) {
        pugi::xml_document doc;
        pugi::xml_node n = doc.append_child("Property");
        native ? f->SaveToNXML(n) : f->SaveToXML(n);
        EXPECT_FALSE(HasAttribute(n, "FileData"));
        EXPECT_FALSE(HasAttribute(n, "Filename"));
        EXPECT_FALSE(HasAttribute(n, "FileType"));
    }

    // Stream sizes.
    auto* s = static_cast<TqvStreamProperty*>(
        loose->Properties()->New(TqvStreamProperty::StaticClass(), QStringLiteral("Layout"), QString()));
    EXPECT_EQ(s->SizeText(), QStringLiteral("(empty)"));
    QImage canvas(120, 20, QImage::Format_RGB32);
    // Declared after canvas and so destroyed before it, as QPainter requires of its paint device.
    QPainter painter(&canvas);
    EXPECT_TRUE(s->DrawFormula(painter, QRect(0, 0, 120, 20)));
    QByteArray bytes(1234, 'z');
    // QBuffer works on the array it is given without owning it, so bytes has to outlive buffer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    s->AssignData(&buffer);
    EXPECT_EQ(s->SizeText(), QStringLiteral("(Size: 1234)"));
    EXPECT_FALSE(s->CanEditFormula());
    // An item without a parent belongs to the test.
    delete loose;
}

TEST_F(LargePropertyTest, FileAndStreamDataReadBackThroughEitherXMLForm)
{
    // Control bytes such as 0x01 cannot stand in XML 1.0 text as they are, so the data must be
    // encoded to get through. The space after \xff also ends the escape; a hex digit there would
    // be read as part of it.
    const QByteArray bytes("%PDF-1.4\n\x01\x02\xff tail");
    auto* f = static_cast<TqvFileProperty*>(
        Wall->Properties()->New(TqvFileProperty::StaticClass(), QStringLiteral("Doc"), QString()));
    f->SetFileFromFile(Source.writeFile(QStringLiteral("plan.pdf"), bytes));
    auto* s = static_cast<TqvStreamProperty*>(
        Wall->Properties()->New(TqvStreamProperty::StaticClass(), QStringLiteral("Layout"), QString()));
    QByteArray layout(1234, 'q');
    QBuffer buffer(&layout);
    buffer.open(QIODevice::ReadOnly);
    s->AssignData(&buffer);
    auto* lf = static_cast<TqvLargeFileProperty*>(
        Wall->Properties()->New(TqvLargeFileProperty::StaticClass(), QStringLiteral("Plan"), QString()));
    // This property carries settings only and never gets a file, so its type has to travel by
    // itself.
    lf->SetFileType(QStringLiteral("pdf"));
    lf->SetUseNameForFileName(true);

    for (bool native : {false, true}) {
        SCOPED_TRACE(native ? "full" : "simple");
        pugi::xml_document doc;
        pugi::xml_node props = doc.append_child("Properties");
        native ? Wall->Properties()->SaveToNXML(props, false) : Wall->Properties()->SaveToXML(props, false);
        const QString text = XMLDocumentText(doc, false);
        // The two forms write a true value differently, as True or as -1, and the check on lf2
        // below needs both to be read as on.
        EXPECT_TRUE(text.contains(native ? QStringLiteral("UseNameForFileName=\"True\"")
                                         : QStringLiteral("UseNameForFileName=\"-1\"")));
        // The copy has no storage, so what it holds can only come from the XML.
        TqvTreeObject* copy = Item(nullptr, QStringLiteral("Copy"));
        native ? copy->Properties()->LoadFromNXML(props) : copy->Properties()->LoadFromXML(props);
        auto* f2 = dynamic_cast<TqvFileProperty*>(copy->Properties()->ByName(QStringLiteral("Doc")));
        auto* s2 = dynamic_cast<TqvStreamProperty*>(copy->Properties()->ByName(QStringLiteral("Layout")));
        auto* lf2 = dynamic_cast<TqvLargeFileProperty*>(copy->Properties()->ByName(QStringLiteral("Plan")));
        ASSERT_TRUE(f2 && s2 && lf2);
        EXPECT_EQ(f2->FileName(), QStringLiteral("plan.pdf"));
        EXPECT_EQ(f2->FileType(), QStringLiteral(".pdf"));
        ASSERT_NE(f2->Data(), nullptr);
        EXPECT_EQ(f2->Data()->data(), bytes);
        // The position is back at the start, so a reader gets the bytes from the first one on.
        EXPECT_EQ(f2->Data()->pos(), 0);
        EXPECT_EQ(s2->SizeText(), QStringLiteral("(Size: 1234)"));
        EXPECT_EQ(s2->Data()->data(), layout);
        EXPECT_EQ(lf2->FileType(), QStringLiteral("pdf"));
        EXPECT_TRUE(lf2->UseNameForFileName());
        delete copy;
    }
}

} // namespace

} // namespace qvLargePropertyStorageTestFile
