#include "qvGraphicRender.h"
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPainter>

#include "PdfFixtures.h"
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "pages/qvPDFGraphic.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvPDFGraphicTestFile {

namespace {

const QString kPassword = QStringLiteral("s3cret");

// A letter page (612 x 792 points) with a black box at (100, 100)-(200, 200),
// a second page of 300 x 400 points, and an encrypted copy of both.
class PdfGraphicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        plain = dir.filePath(QStringLiteral("plan.pdf"));
        ASSERT_TRUE(MakePdfFixture(plain, {PdfFixturePage{{612, 792}, {QRectF(100, 100, 100, 100)}},
                                           PdfFixturePage{{300, 400}, {}}}));
    }

    QString Encrypted()
    {
        const QString file = dir.filePath(QStringLiteral("locked.pdf"));
        const QString error = EncryptPdfFixture(plain, file, kPassword);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return file;
    }

    static std::unique_ptr<TqvPDFGraphic> Load(const QString& AFile)
    {
        auto g = std::make_unique<TqvPDFGraphic>();
        g->LoadFromFile(AFile);
        return g;
    }

    // The graphic drawn into an image of its size, over red.
    static QImage Rendered(TqvPDFGraphic& AGraphic) { return RenderGraphic(AGraphic, Qt::red); }

    static unsigned CodeOf(const std::function<void()>& AAction)
    {
        try {
            AAction();
        } catch (const EPDFError& e) {
            return e.ErrorCode();
        }
        return 0;
    }

    TempDataDir dir;
    QString plain;
};

bool IsBlack(QRgb c) { return qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) < 40; }
bool IsWhite(QRgb c) { return qRed(c) > 215 && qGreen(c) > 215 && qBlue(c) > 215; }

} // namespace

TEST_F(PdfGraphicTest, SizeInPointsSwappedForQuarterTurnsAndPerPage)
{
    auto g = Load(plain);
    EXPECT_EQ(g->PageCount(), 2);
    struct Case
    {
        TqvPDFRotate rotate;
        int w, h;
    };
    for (const Case& c : {Case{pdfRotate0, 612, 792}, Case{pdfRotate90, 792, 612}, Case{pdfRotate180, 612, 792},
                          Case{pdfRotate270, 792, 612}}) {
        SCOPED_TRACE(int(c.rotate));
        g->SetRotate(c.rotate);
        EXPECT_EQ(g->Width(), c.w);
        EXPECT_EQ(g->Height(), c.h);
    }
    g->SetRotate(pdfRotate0);
    g->SetPage(1);
    EXPECT_EQ(g->Width(), 300);
    EXPECT_EQ(g->Height(), 400);
    g->SetPage(7); // no such page: nothing to draw, no error
    EXPECT_EQ(g->Width(), 0);
    EXPECT_TRUE(g->Empty());
}

TEST_F(PdfGraphicTest, FractionalPageSizesRoundUp)
{
    // The writer gives whole points: change the media box in place, with a
    // text of the same length, so that the cross-reference table stays valid.
    const QString file = dir.filePath(QStringLiteral("odd.pdf"));
    ASSERT_TRUE(MakePdfFixture(file, {PdfFixturePage{{1000, 2000}, {}}}));
    QByteArray bytes = dir.readFile(QStringLiteral("odd.pdf"));
    const QByteArray whole("/MediaBox [0 0 1000.000000 2000.000000]");
    const QByteArray odd("/MediaBox [0 0 99.5000000 19.100000000]");
    ASSERT_EQ(whole.size(), odd.size());
    ASSERT_TRUE(bytes.contains(whole));
    bytes.replace(whole, odd);
    dir.writeFile(QStringLiteral("odd.pdf"), bytes);
    auto g = Load(file);
    EXPECT_EQ(g->Width(), 100);
    EXPECT_EQ(g->Height(), 20);
}

TEST_F(PdfGraphicTest, EmptyGraphicHasNoSizeAndDrawsNothing)
{
    TqvPDFGraphic g;
    EXPECT_EQ(g.Width(), 0);
    EXPECT_EQ(g.PageCount(), 0);
    EXPECT_TRUE(g.Empty());
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    g.Draw(painter, QRectF(0, 0, 10, 10));
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 0, 0));
}

TEST_F(PdfGraphicTest, ProbePixelIsBlackOnWhiteAndMovesWithQuarterTurns)
{
    auto g = Load(plain);
    // The box's centre (150, 150) from the top-left of the unturned page;
    // pdfRotate90 turns the page left, pdfRotate270 right.
    struct Case
    {
        TqvPDFRotate rotate;
        QPoint black;
        QPoint white;
    };
    for (const Case& c : {Case{pdfRotate0, {150, 150}, {450, 600}}, Case{pdfRotate90, {150, 462}, {150, 150}},
                          Case{pdfRotate270, {642, 150}, {150, 150}}, Case{pdfRotate180, {462, 642}, {150, 150}}}) {
        SCOPED_TRACE(int(c.rotate));
        g->SetRotate(c.rotate);
        const QImage image = Rendered(*g);
        EXPECT_TRUE(IsBlack(image.pixel(c.black))) << std::hex << image.pixel(c.black);
        EXPECT_TRUE(IsWhite(image.pixel(c.white))) << std::hex << image.pixel(c.white);
    }
}

TEST_F(PdfGraphicTest, DrawRendersOnlyInsideTheClipAtTheZoom)
{
    auto g = Load(plain);
    // At 100 times (61200 x 79200 pixels, far beyond any image Qt allocates)
    // only the clipped 300 x 300 pixels are rendered. The view starts at page
    // point (190, 190): the box's corner (200, 200) is at (1000, 1000).
    for (TqvPDFRotate rotate : {pdfRotate0, pdfRotate90}) {
        SCOPED_TRACE(int(rotate));
        g->SetRotate(rotate);
        const qreal zoom = 100;
        QImage image(1500, 1500, QImage::Format_RGB32);
        image.fill(Qt::red);
        QPainter painter(&image);
        painter.setClipRect(QRect(850, 850, 300, 300));
        painter.translate(-190 * zoom, -190 * zoom);
        painter.scale(zoom, zoom);
        g->Draw(painter, QRectF(0, 0, g->Width(), g->Height()));
        painter.end();
        EXPECT_EQ(image.pixel(100, 100), qRgb(255, 0, 0)); // outside the clip: untouched
        EXPECT_EQ(image.pixel(1200, 1200), qRgb(255, 0, 0));
        if (rotate == pdfRotate0) {
            EXPECT_TRUE(IsBlack(image.pixel(990, 990)));
            EXPECT_TRUE(IsWhite(image.pixel(1010, 1010)));
            EXPECT_TRUE(IsWhite(image.pixel(990, 1010)));
        } else {
            // Turned left, page point (u, v) shows at (v, 612 - u): around
            // (190, 190) on the turned page lies u in 412..422, no box.
            EXPECT_TRUE(IsWhite(image.pixel(990, 990)));
            EXPECT_TRUE(IsWhite(image.pixel(1010, 1010)));
        }
    }
}

TEST_F(PdfGraphicTest, ClippedDrawMatchesAWholeRenderPixelForPixel)
{
    auto g = Load(plain);
    g->SetRotate(pdfRotate90);
    const QImage whole = Rendered(*g);
    QImage part(whole.size(), QImage::Format_RGB32);
    part.fill(Qt::red);
    QPainter painter(&part);
    const QRect clip(130, 440, 60, 50); // across the box's edge
    painter.setClipRect(clip);
    g->Draw(painter, QRectF(0, 0, part.width(), part.height()));
    painter.end();
    int differing = 0;
    for (int y = clip.top(); y <= clip.bottom(); ++y)
        for (int x = clip.left(); x <= clip.right(); ++x)
            if (qAbs(qGray(whole.pixel(x, y)) - qGray(part.pixel(x, y))) > 40)
                ++differing;
    EXPECT_EQ(differing, 0);
}

TEST_F(PdfGraphicTest, LargeViewsJoinTheirPiecesWithoutSeams)
{
    // At 5 times, a box from point 400 to 420 covers pixels 2000..2100,
    // across the 2048-pixel pieces a large view is rendered in.
    const QString file = dir.filePath(QStringLiteral("seam.pdf"));
    ASSERT_TRUE(MakePdfFixture(file, {PdfFixturePage{{612, 792}, {QRectF(400, 400, 20, 20)}}}));
    auto g = Load(file);
    for (TqvPDFRotate rotate : {pdfRotate0, pdfRotate90}) {
        SCOPED_TRACE(int(rotate));
        g->SetRotate(rotate);
        QImage image(2200, 2200, QImage::Format_RGB32);
        image.fill(Qt::red);
        QPainter painter(&image);
        painter.scale(5, 5);
        g->Draw(painter, QRectF(0, 0, g->Width(), g->Height()));
        painter.end();
        // Turned left, the box lies at x 2000..2100, y (612 - 420..400) x 5.
        const int y0 = rotate == pdfRotate0 ? 2000 : 960;
        for (int dy : {0, 45, 50, 55, 99})
            for (int dx : {1, 47, 48, 49, 98}) {
                SCOPED_TRACE(testing::Message() << dx << "," << dy);
                EXPECT_TRUE(IsBlack(image.pixel(2000 + dx, y0 + dy + (dy == 0 ? 1 : 0))));
            }
        EXPECT_TRUE(IsWhite(image.pixel(1990, y0 + 50)));
        EXPECT_TRUE(IsWhite(image.pixel(2110, y0 + 50)));
        EXPECT_TRUE(IsWhite(image.pixel(2190, 2190)));
    }
}

TEST_F(PdfGraphicTest, ConvertToTiffTruncatesPointsTimesDpi)
{
    auto g = Load(plain);
    struct Case
    {
        int dpi, format;
        int w, h;
        QImage::Format pixels;
    };
    for (const Case& c : {Case{200, 5, 1700, 2200, QImage::Format_RGB32}, Case{100, 0, 850, 1100, QImage::Format_Mono},
                          Case{50, 2, 425, 550, QImage::Format_Grayscale8}, Case{75, 1, 637, 825, QImage::Format_Indexed8}}) {
        SCOPED_TRACE(c.dpi);
        std::unique_ptr<TqvGraphic> tiff = g->ConvertToTiff(c.dpi, c.format);
        EXPECT_EQ(tiff->ClassName(), QStringLiteral("TTiffGraphic"));
        const QImage image = tiff->ToImage();
        EXPECT_EQ(image.width(), c.w);
        EXPECT_EQ(image.height(), c.h);
        EXPECT_EQ(image.format(), c.pixels);
        EXPECT_EQ(qRound(image.dotsPerMeterX() * 0.0254), c.dpi);
        const int inBox = 150 * c.dpi / 72;
        EXPECT_TRUE(IsBlack(image.pixel(inBox, inBox)));
        EXPECT_TRUE(IsWhite(image.pixel(c.w - 5, c.h - 5)));
    }
    g->SetPage(5);
    EXPECT_THROW(g->ConvertToTiff(200), EPDFError);
}

TEST_F(PdfGraphicTest, CancelledPromptRaisesCodeFourWithoutAskingAgain)
{
    ScriptedDialogService dialogs;
    dialogs.cancelPassword();
    auto g = Load(Encrypted());
    try {
        g->Width();
        FAIL() << "opened without a password";
    } catch (const EPDFError& e) {
        EXPECT_EQ(e.ErrorCode(), 4u);
        EXPECT_EQ(e.Message(), QStringLiteral("Password required or incorrect password"));
    }
    ASSERT_EQ(dialogs.PasswordPrompts, QStringList{QStringLiteral("Password Required|A password is required.")});
    // Repaints and size requests fail the same way, but never ask again.
    QImage image(50, 50, QImage::Format_RGB32);
    QPainter painter(&image);
    EXPECT_EQ(CodeOf([&] { g->Draw(painter, QRectF(0, 0, 50, 50)); }), 4u);
    EXPECT_EQ(CodeOf([&] { g->Height(); }), 4u);
    EXPECT_EQ(CodeOf([&] { g->PageCount(); }), 4u);
    EXPECT_EQ(dialogs.PasswordPrompts.size(), 1);
    // Loading the file anew asks again.
    dialogs.answerPassword(kPassword);
    g->LoadFromFile(Encrypted());
    EXPECT_EQ(g->Width(), 612);
    EXPECT_EQ(dialogs.PasswordPrompts.size(), 2);
}

TEST_F(PdfGraphicTest, WrongPasswordsPromptAgainUntilTheRightOne)
{
    ScriptedDialogService dialogs;
    dialogs.answerPassword(QStringLiteral("wrong"));
    dialogs.answerPassword(QStringLiteral("also wrong"));
    dialogs.answerPassword(kPassword);
    auto g = Load(Encrypted());
    EXPECT_EQ(g->PageCount(), 2);
    EXPECT_EQ(dialogs.PasswordPrompts.size(), 3);
    EXPECT_EQ(dialogs.PasswordPromptsCreated, 1); // one dialog for the whole LoadDoc
    EXPECT_EQ(g->Width(), 612);
    EXPECT_TRUE(IsBlack(Rendered(*g).pixel(150, 150)));
    EXPECT_EQ(g->Password, kPassword); // "Save Password" stayed ticked
}

TEST_F(PdfGraphicTest, PasswordIsForgottenUnlessSaved)
{
    ScriptedDialogService dialogs;
    dialogs.answerPassword(kPassword, /*ASavePassword=*/false);
    auto g = Load(Encrypted());
    EXPECT_EQ(g->Width(), 612);
    EXPECT_TRUE(g->Password.isEmpty());
    // The open document goes on serving.
    g->SetPage(1);
    EXPECT_EQ(g->Width(), 300);
    EXPECT_EQ(dialogs.PasswordPrompts.size(), 1);
}

TEST_F(PdfGraphicTest, AnUnsavedPasswordOpensCopiesAndReloadsForTheSession)
{
    ScriptedDialogService dialogs;
    dialogs.answerPassword(kPassword, /*ASavePassword=*/false);
    const QString file = Encrypted();
    auto g = Load(file);
    EXPECT_EQ(g->Width(), 612);
    EXPECT_TRUE(g->Password.isEmpty()); // not saved
    EXPECT_EQ(g->OpenPassword(), kPassword);
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    g->SaveToStream(bytes);
    // A copy as a tile worker makes it: never prompting, given the password
    // the document opens with, or none at all.
    for (const bool givePassword : {true, false}) {
        SCOPED_TRACE(givePassword);
        TqvPDFGraphic copy;
        copy.AutoPromptForPassword = false;
        if (givePassword)
            copy.Password = g->OpenPassword();
        QBuffer in(&bytes.buffer());
        in.open(QIODevice::ReadOnly);
        copy.LoadFromStream(in);
        ASSERT_EQ(copy.Width(), 612);
        EXPECT_TRUE(IsBlack(Rendered(copy).pixel(150, 150)));
    }
    // Loading the file again asks nothing; other bytes are asked for.
    auto reloaded = Load(file);
    EXPECT_EQ(reloaded->Height(), 792);
    EXPECT_EQ(dialogs.PasswordPrompts.size(), 1);
    dialogs.cancelPassword();
    auto other = Load(Encrypted());
    EXPECT_EQ(CodeOf([&] { other->Width(); }), 4u);
    EXPECT_EQ(dialogs.PasswordPrompts.size(), 2);
}

TEST_F(PdfGraphicTest, KnownPasswordOrNoPromptingAsksNothing)
{
    ScriptedDialogService dialogs;
    auto g = Load(Encrypted());
    g->AutoPromptForPassword = false;
    EXPECT_EQ(CodeOf([&] { g->Width(); }), 4u);
    g->Password = kPassword;
    EXPECT_EQ(g->Width(), 612);
    EXPECT_TRUE(dialogs.PasswordPrompts.isEmpty());
}

TEST(PdfError, MessagesByCode)
{
    const char* expected[] = {"No Error",
                              "Unknown Error",
                              "File not found or could not be opened",
                              "File not PDF format or corrupted",
                              "Password required or incorrect password",
                              "Unsupported security schema",
                              "Page not found or content error",
                              "Unknown Error",
                              "Unknown Error",
                              "Unknown Error"};
    for (unsigned code = 0; code < std::size(expected); ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(EPDFError(code).Message(), QString::fromLatin1(expected[code]));
        EXPECT_EQ(EPDFError(code).ErrorCode(), code);
    }
}

namespace {
// Stands for a library that fails with a code QtPdf never gives.
class FailingPdfGraphic : public TqvPDFGraphic
{
protected:
    unsigned OpenDocument() override { return 9; }
};
} // namespace

TEST_F(PdfGraphicTest, LibraryErrorNineIsUnknownError)
{
    FailingPdfGraphic g;
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    g.LoadFromStream(file);
    try {
        g.LoadDoc();
        FAIL();
    } catch (const EPDFError& e) {
        EXPECT_EQ(e.ErrorCode(), 9u);
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown Error"));
    }
}

TEST_F(PdfGraphicTest, TextFileNamedPdfGivesAnErrorNamingTheFile)
{
    const QString file = dir.writeFile(QStringLiteral("notes.pdf"), "just some text, no PDF\n");
    try {
        LoadQvGraphicFromFile(file);
        FAIL();
    } catch (const EInvalidGraphic& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("notes.pdf"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("File not PDF format or corrupted")));
    }
}

TEST_F(PdfGraphicTest, RegisteredForPdfFiles)
{
    EXPECT_EQ(GetQvFileFormats()->FindExt(QStringLiteral(".PDF")), TqvPDFGraphicClass());
    EXPECT_EQ(GetQvFileFormats()->GetClassNameByExt(QStringLiteral("pdf")), QStringLiteral("TqvPDFGraphic"));
    std::unique_ptr<TqvGraphic> g = LoadQvGraphicFromFile(plain);
    EXPECT_EQ(g->ClassName(), QStringLiteral("TqvPDFGraphic"));
    EXPECT_EQ(DefaultPageType(g.get()), QStringLiteral(".PDF Page"));
    EXPECT_EQ(g->Width(), 612);
}

TEST_F(PdfGraphicTest, BytesAreKeptSavedAndReplacedSafelyWhileOpen)
{
    auto g = Load(plain);
    EXPECT_EQ(g->Width(), 612); // the document is open and reads the bytes
    const QString small = dir.filePath(QStringLiteral("small.pdf"));
    ASSERT_TRUE(MakePdfFixture(small, {PdfFixturePage{{200, 100}, {}}}));
    QFile file(small);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    g->LoadFromStream(file); // closes the document before the bytes change
    EXPECT_EQ(g->Width(), 200);
    EXPECT_EQ(g->PageCount(), 1);

    // Assign from a graphic whose document is open, then let that one die.
    auto other = Load(plain);
    other->Password = QStringLiteral("kept");
    EXPECT_EQ(other->Height(), 792);
    g->Assign(*other);
    other.reset();
    EXPECT_EQ(g->Height(), 792);
    EXPECT_EQ(g->Password, QStringLiteral("kept"));

    QBuffer saved;
    saved.open(QIODevice::WriteOnly);
    g->SaveToStream(saved);
    QFile original(plain);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.data(), original.readAll());

    std::unique_ptr<TqvGraphic> copy = g->Clone();
    EXPECT_EQ(copy->ClassName(), QStringLiteral("TqvPDFGraphic"));
    EXPECT_EQ(copy->Width(), 612);
}

} // namespace qvPDFGraphicTestFile
