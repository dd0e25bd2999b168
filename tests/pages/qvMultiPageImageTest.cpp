// Multi-page image items: "page"(n) takes frame n out of the TIFF held in
// "ImageData" as a picture the formula result owns; both item kinds read back
// by their class identifiers.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <tiffio.h>

#include "TempDataDir.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvObjectXML.h"
#include "model/qvTextProperty.h"
#include "model/qvTreeLoading.h"
#include "model/qvValue.h"
#include "pages/qvGraphic.h"
#include "pages/qvMultiPageImage.h"

namespace {

// The colours differ from each other, so a pixel tells which frame was delivered. Page n, counted
// from one, has the colour at index n - 1.
const QRgb cFrameColors[] = {qRgb(255, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 255), qRgb(200, 200, 0),
                             qRgb(90, 0, 120)};
// Must not exceed the number of entries in cFrameColors, which the frame loop indexes up to
// cFrames - 1.
constexpr int cFrames = 5;

// Five RGB frames, each filled with its colour and 10 + frame pixels wide.
QByteArray FiveFrameTiff(const QString& AScratch)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(AScratch).constData(), "w");
    EXPECT_NE(tif, nullptr);
    // EXPECT_NE does not stop the function, and the fatal assertions cannot be used where a value
    // is returned. The empty array makes the assertion in SetUp fail instead.
    if (!tif)
        return QByteArray();
    for (int f = 0; f < cFrames; ++f) {
        const uint32_t w = uint32_t(10 + f), h = 8;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(f), uint16_t(cFrames));
        // The strip is as high as the frame, so each frame is stored as a single strip.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
        // Three interleaved bytes per pixel, as PLANARCONFIG_CONTIG requires: frame 0 is 10 pixels
        // wide and needs 30 bytes. The same row serves all eight lines of the frame.
        std::vector<uint8_t> row(size_t(w) * 3);
        for (uint32_t x = 0; x < w; ++x) {
            row[x * 3] = uint8_t(qRed(cFrameColors[f]));
            row[x * 3 + 1] = uint8_t(qGreen(cFrameColors[f]));
            row[x * 3 + 2] = uint8_t(qBlue(cFrameColors[f]));
        }
        for (uint32_t y = 0; y < h; ++y)
            EXPECT_GE(TIFFWriteScanline(tif, row.data(), y, 0), 0);
        // Ends the current frame and starts an empty one, which is why all tags are set anew on
        // each pass of the loop.
        EXPECT_TRUE(TIFFWriteDirectory(tif));
    }
    // Closing writes out what the library still holds, so it has to come before the file is read
    // back.
    TIFFClose(tif);
    QFile file(AScratch);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

class MultiPageImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Tiff = FiveFrameTiff(Data.filePath(QStringLiteral("five.tif")));
        // Stops the test here if no TIFF could be made; otherwise the frame checks would fail for
        // a misleading reason.
        ASSERT_FALSE(Tiff.isEmpty());
        Item.reset(TqvTreeObject::New<TqvMultiPageTifImage>(nullptr, false, QString(), QStringLiteral("Scans")));
    }
    // Puts the TIFF in a stream property "ImageData".
    void StoreTiff()
    {
        QBuffer source(&Tiff);
        source.open(QIODevice::ReadOnly);
        // The cast is unchecked and relies on "ImageData" being a stream property. It must not be
        // reached after a test has made a text property of that name.
        static_cast<TqvStreamProperty*>(
            Item->Properties()->FindOrNew(QStringLiteral("ImageData"), TqvStreamProperty::StaticClass(), QString()))
            ->AssignData(&source);
    }
    // Gathers the return value of CalculateFormulaFunction and its two output arguments, so that a
    // test can look at all three after one call.
    struct Call
    {
        bool Handled = false;
        bool Error = false;
        Value Result;
    };
    static Call Page(TqvTreeObject* AItem, const QString& AParams, bool AQuiet = false,
                     const Value& AStart = Value())
    {
        Call c;
        // The start value goes in as the result, which lets a test see whether the function
        // replaced it or left it alone.
        c.Result = AStart;
        c.Handled = AItem->CalculateFormulaFunction(QStringLiteral("page"), AParams, AQuiet, c.Result, c.Error);
        return c;
    }

    TempDataDir Data;
    QByteArray Tiff;
    std::unique_ptr<TqvTreeObject> Item;
};

} // namespace

TEST_F(MultiPageImageTest, PageGivesThatFrameCountedFromOne)
{
    StoreTiff();
    for (int n = 1; n <= cFrames; ++n)
        for (bool quiet : {false, true}) {
            // The quiet flag must make no difference when the page exists.
            const Call c = Page(Item.get(), QString::number(n), quiet);
            EXPECT_TRUE(c.Handled);
            EXPECT_FALSE(c.Error) << n;
            TqvGraphic* g = GraphicFromVar(c.Result);
            ASSERT_NE(g, nullptr) << n;
            // Width and colour both identify the frame: page 3 is frame 2, 12 pixels wide and
            // blue.
            EXPECT_EQ(g->Width(), 10 + n - 1);
            const QImage image = g->ToImage();
            EXPECT_EQ(image.pixel(3, 3), cFrameColors[n - 1]) << "frame " << n;
        }
    // The function's name ignores letter case; blanks around the number do not matter.
    Value v;
    bool error = false;
    ASSERT_TRUE(Item->CalculateFormulaFunction(QStringLiteral("PAGE"), QStringLiteral(" 2 "), false, v, error));
    ASSERT_NE(GraphicFromVar(v), nullptr);
    EXPECT_EQ(GraphicFromVar(v)->ToImage().pixel(0, 0), cFrameColors[1]);
}

TEST_F(MultiPageImageTest, ParametersThatAreNoPageOrNoFrame)
{
    StoreTiff();
    // Not an integer: the text; outside the file or undecodable: empty.
    const struct
    {
        const char* Params;
        const char* Result;
    } cases[] = {{"x", "Error (Page Needed)"}, {"2.5", "Error (Page Needed)"}, {"", "Error (Page Needed)"},
                 {"9", ""},  {"6", ""}, {"0", ""}, {"-1", ""}};
    // With five frames, 6 is the first number past the end and 0 the last one before the start.
    // Starting from "before" shows that a failing call replaces the old result and does not just
    // set the error flag.
    for (const auto& t : cases) {
        const Call c = Page(Item.get(), QLatin1String(t.Params), false, Value(QStringLiteral("before")));
        EXPECT_TRUE(c.Handled) << t.Params;
        EXPECT_TRUE(c.Error) << t.Params;
        EXPECT_FALSE(VarIsGraphic(c.Result)) << t.Params;
        // The first character picks the check: rows with a text compare it, rows with an empty one
        // ask for an empty Value.
        if (*t.Result)
            EXPECT_EQ(c.Result.AsRawString(), QLatin1String(t.Result)) << t.Params;
        else
            EXPECT_TRUE(c.Result.IsEmpty()) << t.Params;
    }
    // A stream that holds no TIFF at all.
    QByteArray junk("not a tiff at all");
    QBuffer source(&junk);
    source.open(QIODevice::ReadOnly);
    // ByName finds the property that StoreTiff made, so the junk takes the place of the five
    // frames.
    static_cast<TqvStreamProperty*>(Item->Properties()->ByName(QStringLiteral("ImageData")))->AssignData(&source);
    const Call c = Page(Item.get(), QStringLiteral("1"));
    EXPECT_TRUE(c.Handled);
    EXPECT_TRUE(c.Error);
    EXPECT_FALSE(VarIsGraphic(c.Result));
}

TEST_F(MultiPageImageTest, WithoutAStreamTheResultStaysAsItWas)
{
    const Value before(QStringLiteral("before"));
    // No "ImageData" property exists yet. The call still counts as handled, without an error, and
    // leaves the start value in place.
    Call c = Page(Item.get(), QStringLiteral("2"), false, before);
    EXPECT_TRUE(c.Handled);
    EXPECT_FALSE(c.Error);
    EXPECT_TRUE(c.Result.SameAs(before));

    // Now the name exists but belongs to a text property, which has to be treated like a missing
    // stream.
    Item->Properties()->FindOrNew(QStringLiteral("ImageData"), TqvTextProperty::StaticClass(), QString())
        ->SetFormula(QStringLiteral("not a stream"));
    c = Page(Item.get(), QStringLiteral("2"), true, before);
    EXPECT_TRUE(c.Handled);
    EXPECT_FALSE(c.Error);
    EXPECT_TRUE(c.Result.SameAs(before));
    // Without a stream a non-integer is still no page.
    c = Page(Item.get(), QStringLiteral("x"), false, before);
    // The parameter is judged even with no stream to read, so here "before" does give way to the
    // error text.
    EXPECT_TRUE(c.Error);
    EXPECT_EQ(c.Result.AsRawString(), QStringLiteral("Error (Page Needed)"));
}

TEST_F(MultiPageImageTest, TheTreeObjectsFunctionsStillAnswer)
{
    Value v;
    bool error = false;
    // "path" is answered with the item's full path, so adding "page" has not hidden the functions
    // of the tree object. An unknown name returns false.
    EXPECT_TRUE(Item->CalculateFormulaFunction(QStringLiteral("path"), QString(), true, v, error));
    EXPECT_EQ(v.AsRawString(), Item->FullPath());
    EXPECT_FALSE(Item->CalculateFormulaFunction(QStringLiteral("NoSuchFunction"), QString(), false, v, error));
}

TEST_F(MultiPageImageTest, TheFrameLivesAsLongAsAValueHoldsIt)
{
    StoreTiff();
    // The temporary Call ends with this statement, so from here on first is the test's only Value
    // holding the frame.
    Value first = Page(Item.get(), QStringLiteral("3")).Result;
    // A weak pointer observes the picture without keeping it alive, so it can later tell when the
    // picture is freed.
    std::weak_ptr<TqvGraphic> watch = GraphicSharedFromVar(first);
    ASSERT_FALSE(watch.expired());
    Value copy = first;
    // Emptying the first Value leaves the copy as the holder; the picture must remain usable
    // through it.
    first = Value();
    ASSERT_TRUE(VarIsGraphic(copy));
    EXPECT_FALSE(VarIsDeadReference(copy));
    EXPECT_EQ(GraphicFromVar(copy)->ToImage().pixel(1, 1), cFrameColors[2]);
    copy = Value();
    EXPECT_TRUE(watch.expired()); // freed with the last value

    // The item going does not take a frame a value still holds.
    Value kept = Page(Item.get(), QStringLiteral("4")).Result;
    // Destroys the item together with its stream property, while kept still refers to page 4.
    Item.reset();
    ASSERT_TRUE(VarIsGraphic(kept));
    EXPECT_EQ(GraphicFromVar(kept)->ToImage().pixel(1, 1), cFrameColors[3]);
}

TEST_F(MultiPageImageTest, AnImagePropertyFormulaShowsTheFrame)
{
    StoreTiff();
    auto* image = static_cast<TqvImageProperty*>(
        Item->Properties()->FindOrNew(QStringLiteral("Sheet"), TqvImageProperty::StaticClass(), QString()));
    // The formula calls the item's own page function, so the image property shows a frame without
    // storing a picture itself. Page 5 has the colour at index 4.
    image->SetFormula(QStringLiteral("[!page(5)]"));
    const Value result = image->GetResultValue();
    ASSERT_TRUE(VarIsGraphic(result)) << VarToStringDef(result, QString()).toStdString();
    EXPECT_EQ(GraphicFromVar(result)->ToImage().pixel(2, 2), cFrameColors[4]);
    // Asked again, the cached result still names a living picture.
    EXPECT_TRUE(VarIsGraphic(image->GetResultValue()));

    // A new formula must displace the cached picture. Since x is no page number, the result is no
    // longer a graphic.
    image->SetFormula(QStringLiteral("[!page(x)]"));
    EXPECT_FALSE(VarIsGraphic(image->GetResultValue()));
}

TEST_F(MultiPageImageTest, BothKindsReadBackAsTheirClasses)
{
    const struct
    {
        const char* Class;
        TqvClass Expected;
    } cases[] = {{"MultiPageTifImage", TqvMultiPageTifImage::StaticClass()},
                 {"TqvMultiPageTifImage", TqvMultiPageTifImage::StaticClass()},
                 {"MultiPagePDFImage", TqvMultiPagePDFImage::StaticClass()},
                 {"TqvMultiPagePDFImage", TqvMultiPagePDFImage::StaticClass()}};
    for (const auto& t : cases) {
        // Each class is reached by its name with and without the Tqv prefix. The caller owns the
        // object that CreateFromXML returns.
        std::unique_ptr<TqvTreeObject> o(TqvTreeObject::CreateFromXML(
            QStringLiteral("<Item Class=\"%1\" GUID=\"%2\" Name=\"A\"/>").arg(QLatin1String(t.Class), NewGUIDText())));
        ASSERT_NE(o, nullptr) << t.Class;
        EXPECT_EQ(o->ClassType(), t.Expected) << t.Class;
    }

    // Written with the first identifier; the stored TIFF still gives its pages.
    StoreTiff();
    const QString xml = Item->GetAsXML();
    EXPECT_TRUE(xml.contains(QLatin1String("Class=\"MultiPageTifImage\""))) << xml.left(200).toStdString();
    std::unique_ptr<TqvTreeObject> back(TqvTreeObject::CreateFromXML(xml));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->ClassType(), TqvMultiPageTifImage::StaticClass());
    back->SetAsXML(xml); // the properties, as a storage reads them
    const Call c = Page(back.get(), QStringLiteral("2"));
    // Stops before the picture is dereferenced if the stored stream did not survive the way
    // through XML.
    ASSERT_TRUE(VarIsGraphic(c.Result));
    EXPECT_EQ(GraphicFromVar(c.Result)->ToImage().pixel(0, 0), cFrameColors[1]);

    std::unique_ptr<TqvTreeObject> pdf(TqvTreeObject::New<TqvMultiPagePDFImage>(nullptr));
    EXPECT_TRUE(pdf->GetAsXML().contains(QLatin1String("Class=\"MultiPagePDFImage\"")));
}
