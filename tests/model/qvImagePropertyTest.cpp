// The image kinds on a small tree: tags and paths in formulas, frames of a
// multi-page scan, the stored forms and borrowed pictures.
#include "model/qvImageProperty.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <pugixml.hpp>
#include <tiffio.h>

#include "base/qvActionLog.h"
#include "base/qvExceptions.h"
#include "model/qvObjectXML.h"
#include "pages/qvGraphic.h"
#include "pages/qvRasterGraphic.h"
#include "qvTreeTestSupport.h"

namespace {

// The four colours differ from each other, so the colour of one pixel is enough to tell which
// frame was drawn.
const QRgb cFrameColors[4] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(200, 200, 0)};

// A 4-page RGB TIFF, each page one colour of cFrameColors.
void WriteFourFrameTiff(const QString& AFileName)
{
    // TIFFOpen takes a byte string, so the name goes through QFile::encodeName. The ASSERT macros
    // return from the function they stand in, which is why this helper returns void; a failure
    // here ends the helper and not the test that called it.
    TIFF* tif = TIFFOpen(QFile::encodeName(AFileName).constData(), "w");
    ASSERT_NE(tif, nullptr);
    const uint32_t w = 12, h = 8;
    for (uint16_t page = 0; page < 4; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // One strip holds the whole page, since it has as many rows as the page is high.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
        // These two tags mark the directory as one page of a longer document. The page number
        // counts from 0, so the pages are 0 to 3 of 4.
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, uint16_t(4));
        // PLANARCONFIG_CONTIG keeps the three samples of a pixel together: a row is 12 * 3 = 36
        // bytes, and pixel x starts at byte x * 3.
        std::vector<uint8_t> row(w * 3);
        for (uint32_t x = 0; x < w; ++x) {
            row[x * 3] = uint8_t(qRed(cFrameColors[page]));
            row[x * 3 + 1] = uint8_t(qGreen(cFrameColors[page]));
            row[x * 3 + 2] = uint8_t(qBlue(cFrameColors[page]));
        }
        // A page has a single colour, so the same row serves for all 8 lines.
        for (uint32_t y = 0; y < h; ++y)
            ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
        // This closes the current page and starts an empty directory, so every tag has to be set
        // again on the next turn of the loop.
        ASSERT_EQ(TIFFWriteDirectory(tif), 1);
    }
    TIFFClose(tif);
}

// The default size of 6 x 4 is far smaller than the canvases drawn on, which lets a test tell a
// picture kept at its size from a stretched one.
QImage Solid(QRgb AColor, int W = 6, int H = 4)
{
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(AColor);
    return image;
}

// Gives the colour in the middle of the active frame with the alpha byte masked off. qRgb sets
// alpha to 0xFF, so an expected colour has to be masked with 0xFFFFFF as well before the two are
// compared. The graphic must not be null.
QRgb CentreColor(TqvGraphic* AGraphic)
{
    const QImage image = AGraphic->ToImage();
    return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF;
}

// Gives each test an item "Wall" whose properties can name one another in their formulas. The
// helpers below make image properties in that item's list, with a formula, with an own picture, or
// with neither.
class ImageFixture : public TreeFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because NewItem below needs the Root of the tree.
        TreeFixture::SetUp();
        RegisterQvStandardFileFormats();
        Item = NewItem(Root, QStringLiteral("Wall"));
    }
    // The cast is unchecked; it holds because the class passed to New is that of TqvImageProperty.
    // The property lives in the item's list, so a test that needs the name again deletes it there.
    TqvImageProperty* Image(const QString& AName, const QString& AFormula = QString())
    {
        return static_cast<TqvImageProperty*>(
            Item->Properties()->New(TqvImageProperty::StaticClass(), AName, AFormula));
    }
    // The graphic is a temporary that ends with the SetImage statement. That works because
    // SetImage keeps a copy.
    TqvImageProperty* ImageWith(const QString& AName, QRgb AColor)
    {
        TqvImageProperty* p = Image(AName);
        p->SetImage(NewBitmapGraphic(Solid(AColor)).get());
        return p;
    }
    // Goes through GetResultValue, which calculates an outdated result first; CachedResult, by
    // contrast, reads what is there. Gives null when the result holds no picture.
    static TqvGraphic* ResultGraphic(TqvProperty* P) { return GraphicFromVar(P->GetResultValue()); }

    TempDataDir Files;
    TqvTreeObject* Item = nullptr;
};

// ---- Formulas ---------------------------------------------------------------------------

TEST_F(ImageFixture, TagsGiveThePictureItselfOrAnError)
{
    TqvImageProperty* a = ImageWith(QStringLiteral("A"), qRgb(10, 20, 30));
    // A tag formula gives a picture only when it is one tag and nothing else. "[A] x" has one tag
    // but text beside it, which is the calculate error; "[A][A]" has two tags and the empty
    // formula none, which is the count error.
    const struct
    {
        const char* Formula;
        const char* Error; // nil: the very picture of A
    } cases[] = {
        {"[A]", nullptr},
        {"[A] x", "error (Image Calculate)"},
        {"x[A]", "error (Image Calculate)"},
        {"[A][A]", "error (Count <> 1)"},
        {"", "error (Count <> 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Formula);
        TqvImageProperty* b = Image(QStringLiteral("B"), QString::fromUtf8(c.Formula));
        const Value r = b->GetResultValue();
        if (c.Error) {
            // The error is an ordinary text value and not an exception, so the value and the
            // result text read the same.
            EXPECT_EQ(VarToStringDef(r, QString()), QString::fromUtf8(c.Error));
            EXPECT_EQ(b->GetResultText(), QString::fromUtf8(c.Error));
        } else {
            EXPECT_EQ(GraphicFromVar(r), a->Image().get()) << "the same picture, not a copy";
            EXPECT_EQ(b->GetResultText(), QStringLiteral("(Image)"));
        }
        // Frees the name "B" for the next case, which makes a new property with its own formula.
        Item->Properties()->Delete(QStringLiteral("B"));
    }
}

TEST_F(ImageFixture, OwnPictureWithoutFormulaIsTheResult)
{
    TqvImageProperty* a = ImageWith(QStringLiteral("A"), qRgb(1, 2, 3));
    // The formula is empty here as well, but the own picture is taken before any tags are counted,
    // so there is no count error.
    EXPECT_EQ(ResultGraphic(a), a->Image().get());
    EXPECT_TRUE(a->HandlesImage());
    // SetImage keeps a copy of the caller's picture; the same picture again
    // changes nothing.
    std::shared_ptr<TqvGraphic> mine = NewBitmapGraphic(Solid(qRgb(4, 5, 6)));
    a->SetImage(mine.get());
    EXPECT_NE(a->Image().get(), mine.get());
    EXPECT_EQ(CentreColor(a->Image().get()), qRgb(4, 5, 6) & 0xFFFFFF);
    TqvGraphic* held = a->Image().get();
    a->SetImage(held);
    EXPECT_EQ(a->Image().get(), held);
    // Without its picture the property is left with an empty formula, so the result falls back to
    // the count error.
    a->SetImage(nullptr);
    EXPECT_EQ(a->Image(), nullptr);
    EXPECT_EQ(a->GetResultText(), QStringLiteral("error (Count <> 1)"));
}

TEST_F(ImageFixture, PageNumberPicksTheFrameOfAScan)
{
    const QString file = Files.filePath(QStringLiteral("scan.tif"));
    WriteFourFrameTiff(file);
    TqvImageProperty* scan = Image(QStringLiteral("Scan"));
    scan->SetImageFromFile(file);
    ASSERT_NE(scan->Image(), nullptr);
    ASSERT_EQ(scan->Image()->FrameCount(), 4);
    // Without brackets the formula is a path to the other property; "[Scan]" would be a tag.
    TqvImageProperty* view = Image(QStringLiteral("View"), QStringLiteral("Scan"));

    // Without a "Page #" property the first frame is taken.
    EXPECT_EQ(CentreColor(ResultGraphic(view)), cFrameColors[0] & 0xFFFFFF);

    // From now on the view depends on the page number.
    TqvProperty* page = Item->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Page #"), "3");
    // The view was calculated while there was no "Page #", so its kept result knows nothing of the
    // new property. Once it is calculated again, the SetFormula calls below reach it without
    // another Invalidate.
    view->Invalidate();
    // Page numbers count from 1 and frames from 0, so page "3" is frame 2 and page "4" is frame 3.
    // "0" and "5" lie outside 1 to 4 and select no single frame.
    const struct
    {
        const char* Page;
        int Frame; // -1: the whole graphic
    } cases[] = {{"3", 2}, {"0", -1}, {"5", -1}, {"4", 3}, {"1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Page);
        page->SetFormula(QString::fromUtf8(c.Page));
        // Fetched again for each case, since a new page number replaces the result.
        TqvGraphic* g = ResultGraphic(view);
        ASSERT_NE(g, nullptr);
        if (c.Frame < 0) {
            EXPECT_EQ(g, scan->Image().get());
        } else {
            // A single frame comes as a graphic of its own, so the active frame of the scan need
            // not move.
            EXPECT_NE(g, scan->Image().get());
            EXPECT_EQ(CentreColor(g), cFrameColors[c.Frame] & 0xFFFFFF);
        }
        // The scan itself keeps its first frame active.
        EXPECT_EQ(scan->Image()->ActiveFrame(), 0);

        // Drawing the scan: the page number picks the frame drawn.
        QImage canvas(40, 30, QImage::Format_RGB32);
        // White is none of the frame colours, so a match further down can only come from the
        // drawing.
        canvas.fill(Qt::white);
        {
            // The inner block ends the painter before the pixels of the canvas are read.
            QPainter painter(&canvas);
            painter.setBrush(Qt::white);
            EXPECT_TRUE(scan->DrawResult(painter, QRect(0, 0, 40, 30), true));
        }
        // Drawing has no "whole graphic" case: for a page out of range Frame is -1, max(-1, 0)
        // gives 0, and the first frame is what appears.
        EXPECT_EQ(canvas.pixel(20, 15) & 0xFFFFFF, cFrameColors[std::max(c.Frame, 0)] & 0xFFFFFF);
    }
}

TEST_F(ImageFixture, DrawingCentresAndScalesThePicture)
{
    TqvImageProperty* a = ImageWith(QStringLiteral("A"), qRgb(0, 0, 0)); // 6 x 4
    QImage canvas(60, 40, QImage::Format_RGB32);
    // Each call starts from a white canvas, and its painter ends on return, so the pixels can be
    // read straight after.
    auto draw = [&](bool AStretch) {
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        painter.setBrush(Qt::white);
        return a->DrawResult(painter, QRect(0, 0, 60, 40), AStretch);
    };
    ASSERT_TRUE(draw(false));
    // Centred at its own size, the 6 x 4 picture covers x 27 to 32 and y 18 to 21 of the 60 x 40
    // canvas. Point (30, 20) is therefore black and (5, 5) stays white.
    EXPECT_EQ(canvas.pixel(30, 20) & 0xFFFFFF, 0u);
    EXPECT_EQ(canvas.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu) << "kept at its size";
    ASSERT_TRUE(draw(true));
    // Both sides grow by a factor of 10, so the picture now fills the canvas exactly and reaches
    // (5, 5).
    EXPECT_EQ(canvas.pixel(5, 5) & 0xFFFFFF, 0u) << "stretched to fit";

    QImage formula(20, 20, QImage::Format_RGB32);
    QPainter painter(&formula);
    // DrawFormula reports true for a property with its own picture and false for B, whose picture
    // comes from a tag. Only the return values are checked, so the canvas is left unfilled.
    EXPECT_TRUE(a->DrawFormula(painter, QRect(0, 0, 20, 20)));
    TqvImageProperty* b = Image(QStringLiteral("B"), QStringLiteral("[A]"));
    EXPECT_FALSE(b->DrawFormula(painter, QRect(0, 0, 20, 20)));
    TqvImageProperty* none = Image(QStringLiteral("None"));
    EXPECT_FALSE(none->DrawResult(painter, QRect(0, 0, 20, 20), true));
}

// ---- Borrowed pictures ---------------------------------------------------------------------

TEST_F(ImageFixture, ABorrowedPictureWhoseOwnerGoesReadsAsNone)
{
    TqvImageProperty* a = ImageWith(QStringLiteral("A"), qRgb(9, 9, 9));
    TqvImageProperty* byTag = Image(QStringLiteral("ByTag"), QStringLiteral("[A]"));
    TqvImageProperty* byPath = Image(QStringLiteral("ByPath"), QStringLiteral("A"));
    // These reads also make both borrowers calculate and keep a result, which the checks after the
    // deletion depend on.
    ASSERT_EQ(ResultGraphic(byTag), a->Image().get());
    ASSERT_EQ(ResultGraphic(byPath), a->Image().get());
    ASSERT_EQ(byPath->Image().get(), a->Image().get());
    // Image() answers for a borrowed picture too; HandlesImage is what tells an own picture from a
    // borrowed one.
    ASSERT_FALSE(byPath->HandlesImage());

    // The picture goes with its owner, while both borrowers still have a result that was made from
    // it.
    Item->Properties()->Delete(QStringLiteral("A"));
    // Read without recalculating: no picture, never a freed one.
    EXPECT_EQ(GraphicFromVar(byTag->CachedResult()), nullptr);
    EXPECT_EQ(GraphicFromVar(byPath->CachedResult()), nullptr);
    EXPECT_EQ(byPath->Image(), nullptr);
    // Reading the result calculates again.
    EXPECT_EQ(ResultGraphic(byPath), nullptr);
    // The new calculation no longer finds A, so the result is without a picture.
    EXPECT_EQ(ResultGraphic(byTag), nullptr);
    QImage canvas(10, 10, QImage::Format_RGB32);
    QPainter painter(&canvas);
    EXPECT_FALSE(byPath->DrawResult(painter, QRect(0, 0, 10, 10), true));
}

TEST_F(ImageFixture, ANewOwnPictureInvalidatesItsBorrowers)
{
    TqvImageProperty* a = ImageWith(QStringLiteral("A"), qRgb(1, 1, 1));
    TqvImageProperty* byPath = Image(QStringLiteral("ByPath"), QStringLiteral("A"));
    ASSERT_EQ(ResultGraphic(byPath), a->Image().get());
    // Nothing invalidates the borrower by hand: replacing the picture of A has to do that, or
    // byPath would go on showing the old result.
    a->SetImage(NewBitmapGraphic(Solid(qRgb(7, 7, 7))).get());
    EXPECT_EQ(ResultGraphic(byPath), a->Image().get());
    // The pointers only show that both properties agree; the colour shows that it is the new
    // picture.
    EXPECT_EQ(CentreColor(ResultGraphic(byPath)), qRgb(7, 7, 7) & 0xFFFFFF);
}

// ---- Stored forms ------------------------------------------------------------------------

class ImageXMLFixture : public ImageFixture
{
protected:
    // The property written by one writer and read back into a new one by
    // the matching reader.
    TqvImageProperty* RoundTrip(TqvImageProperty* P, bool ANative, QString* AXML = nullptr)
    {
        // The document ends with this function, so the copy must not depend on its nodes after
        // loading.
        pugi::xml_document doc;
        pugi::xml_node n = doc.append_child("Property");
        // The two writers differ in form, for example in how they write the flag, so the reader
        // chosen below has to match the writer.
        ANative ? P->SaveToNXML(n) : P->SaveToXML(n);
        if (AXML)
            *AXML = XMLDocumentText(doc, false);
        auto* copy = static_cast<TqvImageProperty*>(TqvProperty::CreateOf(P->ClassType()));
        // The copy joins the list of Other before it is loaded. It then carries the name of the
        // original, and callers delete it under that name.
        Other->Properties()->Add(copy);
        ANative ? copy->LoadFromNXML(n) : copy->LoadFromXML(n);
        return copy;
    }
    void SetUp() override
    {
        ImageFixture::SetUp();
        // A second item takes the loaded copies, so they can have the same name as the original
        // without meeting it in one list.
        Other = NewItem(Root, QStringLiteral("Other"));
    }
    TqvTreeObject* Other = nullptr;
};

TEST_F(ImageXMLFixture, BothWritersKeepThePictureAndTheFlag)
{
    TqvImageProperty* a = ImageWith(QStringLiteral("A"), qRgb(50, 60, 70));
    a->SetTransparent(true);
    // The flag is passed on to the picture as well as kept by the property.
    EXPECT_TRUE(a->Image()->Transparent());
    for (bool native : {false, true}) {
        SCOPED_TRACE(native ? "full writer" : "simple writer");
        QString xml;
        TqvImageProperty* copy = RoundTrip(a, native, &xml);
        EXPECT_TRUE(xml.contains(native ? QStringLiteral("Transparent=\"True\"") : QStringLiteral("Transparent=\"-1\"")))
            << qPrintable(xml);
        EXPECT_TRUE(xml.contains(QStringLiteral("ImageType=\"TBitmap\"")));
        ASSERT_NE(copy->Image(), nullptr);
        // The loaded property has a picture of its own and does not share the one of the original.
        EXPECT_NE(copy->Image(), a->Image());
        EXPECT_EQ(copy->ImageClassName(), QStringLiteral("TBitmap"));
        EXPECT_TRUE(copy->Transparent());
        EXPECT_TRUE(copy->Image()->Transparent());
        EXPECT_EQ(CentreColor(copy->Image().get()), qRgb(50, 60, 70) & 0xFFFFFF);
        // Clears the way for the second writer, whose copy is called "A" again.
        Other->Properties()->Delete(QStringLiteral("A"));
    }
}

TEST_F(ImageXMLFixture, TransparentReadsEitherForm)
{
    // Either reader has to take the words of the full form and the numbers of the simple one,
    // whichever writer made the file.
    const struct
    {
        const char* Text;
        bool Flag;
    } cases[] = {{"True", true}, {"-1", true}, {"1", true}, {"False", false}, {"0", false}};
    for (bool native : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Text) + (native ? " full" : " simple"));
            pugi::xml_document doc;
            pugi::xml_node n = doc.append_child("Property");
            n.append_attribute("Class").set_value("Image");
            n.append_attribute("Name").set_value("Icon");
            n.append_attribute("Transparent").set_value(c.Text);
            TqvProperty* p = native ? Other->Properties()->NewFromNXML(n) : Other->Properties()->NewFromXML(n);
            ASSERT_NE(p, nullptr);
            // The cast relies on Class="Image" above, which decides the kind of property made.
            EXPECT_EQ(static_cast<TqvImageProperty*>(p)->Transparent(), c.Flag);
            Other->Properties()->Delete(QStringLiteral("Icon"));
        }
    }
}

TEST_F(ImageXMLFixture, UnknownKindOrBadDataLeavesNoPictureAndTheRestLoaded)
{
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    Solid(qRgb(1, 2, 3), 30, 30).save(&png, "PNG");
    // The bytes are halved before they are encoded, so the Base64 text itself is valid and the
    // failure comes from decoding the PNG.
    const QByteArray truncated = png.data().left(png.data().size() / 2).toBase64();
    // These data are complete, so the only thing wrong with "Gone" is its unknown image type.
    const QByteArray good = png.data().toBase64();
    const QString xml = QStringLiteral(
        "<Properties>"
        "<Property Class=\"Image\" Name=\"Gone\" ImageType=\"TNoSuchGraphic\" ImageData=\"%1\"/>"
        "<Property Class=\"Image\" Name=\"Cut\" ImageType=\"TdxPNGImage\" ImageData=\"%2\"/>"
        "<Property Class=\"Text\" Name=\"Note\">still here</Property>"
        "</Properties>")
                            .arg(QString::fromLatin1(good), QString::fromLatin1(truncated));
    for (bool native : {false, true}) {
        SCOPED_TRACE(native ? "full" : "simple");
        pugi::xml_document doc;
        ASSERT_TRUE(ParseXMLText(doc, xml));
        TqvTreeObject* o = NewItem(Root, QStringLiteral("Loaded"));
        native ? o->Properties()->LoadFromNXML(doc.document_element())
               : o->Properties()->LoadFromXML(doc.document_element());
        // The class comes from the stored text here, so the cast is checked and a wrong kind shows
        // up as null.
        auto* gone = dynamic_cast<TqvImageProperty*>(o->Properties()->ByName(QStringLiteral("Gone")));
        auto* cut = dynamic_cast<TqvImageProperty*>(o->Properties()->ByName(QStringLiteral("Cut")));
        ASSERT_NE(gone, nullptr);
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(gone->Image(), nullptr);
        EXPECT_EQ(gone->ImageClassName(), QStringLiteral("TNoSuchGraphic")) << "kept for the next save";
        EXPECT_EQ(cut->Image(), nullptr);
        // "Note" stands after both bad pictures, so finding it shows that neither of them ended
        // the loading of the list.
        EXPECT_EQ(o->Properties()->GetValueString(QStringLiteral("Note"), QString()), QStringLiteral("still here"));
        delete o;
    }
}

TEST_F(ImageXMLFixture, AttributeTextNamesKindAndFlag)
{
    TqvImageProperty* a = ImageWith(QStringLiteral("A"), qRgb(1, 1, 1));
    QStringList lines;
    a->GetAttributes(lines);
    EXPECT_TRUE(lines.contains(QStringLiteral("ImageType=TBitmap")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Transparent=False")));
    TqvImageProperty* b = Image(QStringLiteral("B"));
    // Attribute names are matched in any case, and setting the kind does not need a picture.
    b->SetAttributes({QStringLiteral("imagetype=TdxPNGImage"), QStringLiteral("TRANSPARENT=True")});
    EXPECT_EQ(b->ImageClassName(), QStringLiteral("TdxPNGImage"));
    EXPECT_TRUE(b->Transparent());
    // A text that is no truth value throws instead of being read as False.
    EXPECT_THROW(b->SetAttributes({QStringLiteral("Transparent=maybe")}), EConvertError);
}

TEST_F(ImageXMLFixture, CopyingAttributesCopiesTheOwnedPicture)
{
    TqvImageProperty* a = ImageWith(QStringLiteral("A"), qRgb(3, 3, 3));
    a->SetTransparent(true);
    TqvImageProperty* b = Image(QStringLiteral("B"));
    b->CopyAttributesFrom(a);
    ASSERT_NE(b->Image(), nullptr);
    // The pointers differ, so each property can later change or drop its picture without touching
    // the other.
    EXPECT_NE(b->Image(), a->Image());
    EXPECT_TRUE(b->HandlesImage());
    EXPECT_TRUE(b->Transparent());
    EXPECT_EQ(b->ImageClassName(), QStringLiteral("TBitmap"));

    // The data stream carries the picture in its own format.
    QBuffer data;
    data.open(QIODevice::ReadWrite);
    a->GetData(&data);
    ASSERT_GT(data.size(), 0);
    // Writing has left the position at the end of the buffer; without the seek SetData would have
    // nothing to read.
    data.seek(0);
    TqvImageProperty* c = Image(QStringLiteral("C"));
    // The stream holds the bytes of the picture and not its class name, so the kind has to be set
    // before SetData.
    c->SetImageClassName(QStringLiteral("TBitmap"));
    c->SetData(&data);
    ASSERT_NE(c->Image(), nullptr);
    EXPECT_EQ(CentreColor(c->Image().get()), qRgb(3, 3, 3) & 0xFFFFFF);
}

// ---- Folder form ----------------------------------------------------------------------------

TEST_F(ImageFixture, CalPicturesAreSavedAsTif)
{
    // A readable kind registered for "cal" (the program's own has no writer).
    static TqvGraphicClass calClass{QStringLiteral("TTestCALGraphic"), TqvRasterGraphicClass(), {}};
    // The class is static, so the lambda needs no capture, and the pointer handed to the
    // registration below stays valid after the test ends.
    calClass.Create = [] { return std::make_unique<TqvRasterGraphic>(&calClass); };
    RegisterQvFileFormat(QStringLiteral("cal"), QStringLiteral("CAL File"), &calClass);
    TqvImageProperty* p = Image(QStringLiteral("Scan"));
    TqvRasterGraphic cal(&calClass, Solid(qRgb(8, 8, 8)));
    // The graphic lives on the stack of the test; the property keeps a copy of it.
    p->SetImage(&cal);
    ASSERT_TRUE(p->SaveImageToFolder(Files.filePath(QStringLiteral("out"))));
    const QDir out(Files.filePath(QStringLiteral("out")));
    // The file is named by the property's GUID, with ".tif" in place of the registered "cal".
    EXPECT_EQ(out.entryList(QDir::Files), QStringList{p->GetGUID() + QStringLiteral(".tif")});
}

TEST_F(ImageFixture, EveryFrameOfAScanReachesTheFolder)
{
    const QString file = Files.filePath(QStringLiteral("scan.tif"));
    WriteFourFrameTiff(file);
    TqvImageProperty* p = Image(QStringLiteral("Scan"));
    p->SetImageFromFile(file);
    ASSERT_TRUE(p->SaveImageToFolder(Files.filePath(QStringLiteral("out"))));
    TqvImageProperty* q = Image(QStringLiteral("Back"));
    // A picture is looked up in the folder by GUID, so the second property needs that of the first
    // before it loads.
    q->SetGUID(p->GetGUID());
    ASSERT_TRUE(q->LoadImageFromFolder(Files.filePath(QStringLiteral("out"))));
    EXPECT_EQ(q->ImageClassName(), QStringLiteral("TTifGraphic"));
    ASSERT_EQ(q->Image()->FrameCount(), 4);
    // The last frame is checked because a save of the active frame alone would lose it.
    q->Image()->SetActiveFrame(3);
    EXPECT_EQ(CentreColor(q->Image().get()), cFrameColors[3] & 0xFFFFFF);
    // No temporary file stays behind.
    EXPECT_EQ(QDir(Files.filePath(QStringLiteral("out"))).entryList(QDir::Files).size(), 1);
}

TEST_F(ImageFixture, AMalformedGUIDNamesNoFile)
{
    TqvImageProperty* p = ImageWith(QStringLiteral("Icon"), qRgb(5, 5, 5));
    // The GUID becomes the file name, and this one would lead up out of the folder if it were used
    // as a path.
    p->SetGUID(QStringLiteral("..\\..\\x"));
    const QString folder = Files.filePath(QStringLiteral("a/b"));
    EXPECT_FALSE(p->SaveImageToFolder(folder));
    EXPECT_TRUE(QDir(Files.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    // The folder did not exist before, so the refusal has to come before it is created.
    EXPECT_FALSE(QFileInfo::exists(folder));
    // The failed save is recorded in the action log under the path of the property.
    EXPECT_TRUE(GetActionLogText().contains(p->FullPath())) << qPrintable(GetActionLogText());
    EXPECT_FALSE(p->LoadImageFromFolder(folder));
}

TEST_F(ImageFixture, SetImageFromFileTakesTheKindOfTheExtension)
{
    const QString file = Files.filePath(QStringLiteral("icon.png"));
    ASSERT_TRUE(Solid(qRgb(0, 128, 0)).save(file));
    // The property starts with a formula so that the test can see it cleared; the picture from the
    // file then becomes the result.
    TqvImageProperty* p = Image(QStringLiteral("Icon"), QStringLiteral("[Other]"));
    p->SetImageFromFile(file);
    EXPECT_EQ(p->ImageClassName(), QStringLiteral("TdxPNGImage"));
    EXPECT_TRUE(p->GetFormula().isEmpty());
    EXPECT_EQ(CentreColor(ResultGraphic(p)), qRgb(0, 128, 0) & 0xFFFFFF);
    // A missing or unreadable file leaves no picture.
    p->SetImageFromFile(Files.filePath(QStringLiteral("missing.png")));
    // The picture loaded before is dropped, not kept, when the new file cannot be read.
    EXPECT_EQ(p->Image(), nullptr);
    const QString bad = Files.writeFile(QStringLiteral("bad.png"), "not a picture");
    // The extension names a known kind, so here it is the content that fails to load.
    p->SetImageFromFile(bad);
    EXPECT_EQ(p->Image(), nullptr);
}

} // namespace
