// Page drawing: turning pages of each kind (test-made PDF, TIFF, PNG and DXF
// files in a folder storage), drawing from the buffer or the graphic, CAD
// layer settings, and the passes of DrawObjects.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <functional>
#include <dl_dxf.h>

#include "PdfFixtures.h"
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvCheckBoxProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvSettings.h"
#include "model/qvToolService.h"
#include "pages/qvCADGraphic.h"
#include "pages/qvPDFGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvRasterGraphic.h"
#include "qvCADTestSupport.h"
#include "qvDrawTestSupport.h"
#include "storage/qvFolderStorage.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvPageDrawTestFile {

namespace {

// Both colours have an alpha of 255, since qRgb sets it. Tests that mask with 0xFFFFFF compare the
// colour bytes only and accept any alpha; tests that compare without the mask need opaque pixels
// too.
const QRgb kMarker = qRgb(255, 0, 0);
const QRgb kBody = qRgb(0, 0, 255);

// 40 x 20, blue with a red marker pixel block at its top-left corner.
QImage MarkedImage()
{
    // The sides differ so that a quarter turn shows in the size, and the marker sits in one corner
    // so that its new place tells a left turn from a right one.
    QImage i(40, 20, QImage::Format_RGB32);
    i.fill(kBody);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            i.setPixel(x, y, kMarker);
    return i;
}

// A file that cannot be opened gives an empty array, just as an empty file does, so callers check
// the path before they compare contents.
QByteArray FileBytes(const QString& APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fixture with a fresh settings object and folder storage for each test. Sources, stored objects
// and the action log have separate temporary folders, so StoredFile does not count a source file
// as a stored one.
class PageDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeProgramCore();
        SetActionLogFolder(Log.path());
        SetNumberFormat(TqvNumberFormat());
        // Made without a parent, so the fixture owns the object and deletes it in TearDown. It is
        // registered before the storage is created.
        S = TqvTreeObject::New<TqvSettings>(nullptr, false, QString(), QStringLiteral("Settings"));
        SetSettings(S);
        Root = Data.filePath(QStringLiteral("store"));
        Store = NewStorage(Root);
        Store->SaveTree();
    }
    void TearDown() override
    {
        // The storage goes first, while the settings are still registered. The settings are then
        // unregistered before they are deleted, so the global pointer does not outlive the object.
        delete Store;
        SetSettings(nullptr);
        delete S;
        InitializeProgramCore();
        SetActionLogFolder(QString());
    }
    static TqvFolderStorage* NewStorage(const QString& AFolder)
    {
        // Without a parent the storage belongs to the caller. Fixture code puts it in Store, which
        // TearDown deletes.
        auto* s = TqvTreeObject::New<TqvFolderStorage>(nullptr, false, QString(), QStringLiteral("Data"));
        s->Properties()->ByName(QStringLiteral("Folder"))->SetFormula(AFolder);
        return s;
    }
    TqvPage* Reopened(const QString& AName)
    {
        // Reads the tree again from disk through a new storage object over the same folder. Pages
        // obtained from the old storage must not be used after this call.
        delete Store;
        Store = NewStorage(Root);
        // Both flags are cleared before LoadChildrenList, so the new storage counts as unread and
        // takes its children from the folder.
        Store->SetLoaded(false);
        Store->SetChildListLoaded(false);
        Store->LoadChildrenList();
        return AsPage(Store->Items()->ByName(AName));
    }
    // The one page made from the file.
    TqvPage* PageFrom(const QString& AFile)
    {
        // The import may return the page itself or an object that holds the pages. In the second
        // case the first child is taken; no object or no child gives nullptr.
        TqvTreeObject* made = CreatePagesFromFile(Store, maIntoBottom, AFile, false);
        if (TqvPage* p = AsPage(made))
            return p;
        return made && made->Items()->Count() > 0 ? AsPage(made->Items()->GetItem(0)) : nullptr;
    }
    // The stored file of that extension in the object's folder.
    QString StoredFile(const QString& AObject, const QString& AExt) const
    {
        const QDir dir(Root + QLatin1Char('/') + AObject);
        const QStringList files = dir.entryList({QStringLiteral("*.") + AExt}, QDir::Files);
        // A path is returned only for exactly one match. No file and several files both give an
        // empty string, so a non-empty result also proves that the object has a single file of
        // that kind.
        return files.size() == 1 ? dir.filePath(files.first()) : QString();
    }
    // The -1 passed here equals none of the angles the tests expect, so it cannot be mistaken for
    // a rotation of 0.
    static double Rotate(TqvPage* APage) { return APage->Properties()->GetValueFloatFlat(QStringLiteral("ROTATE"), -1); }
    static QImage Drawn(TqvPage* APage, QSize ASize)
    {
        QImage b(ASize, QImage::Format_ARGB32);
        // The picture starts fully transparent, so a pixel the page does not paint stays 0 and
        // matches none of the opaque colours tested.
        b.fill(0);
        APage->Draw(b, QRect(QPoint(0, 0), ASize));
        return b;
    }

    TempDataDir Log;
    TempDataDir Data;
    TempDataDir Files;
    QString Root;
    TqvFolderStorage* Store = nullptr;
    TqvSettings* S = nullptr;
};

TEST_F(PageDrawTest, APdfPageTurnsThroughRotateAndKeepsItsFile)
{
    const QString file = Files.filePath(QStringLiteral("Plan.pdf"));
    ASSERT_TRUE(MakePdfFixture(file, {PdfFixturePage{{400, 300}, {QRectF(10, 10, 50, 50)}}}));
    TqvPage* page = PageFrom(file);
    ASSERT_NE(page, nullptr);
    const QString stored = StoredFile(QStringLiteral("Plan"), QStringLiteral("pdf"));
    ASSERT_FALSE(stored.isEmpty());
    const QByteArray before = FileBytes(stored);
    // The steps build on each other: a right turn takes 90 off the angle, a left turn adds 90, and
    // the result wraps at 360. From 0 this gives 270, 180, 270, then 270 + 180 = 450, which is 90,
    // then 180, then 360, which is 0.
    struct Step {
        TRotateDirection direction;
        double rotate;
        TqvPDFRotate pdf;
    } steps[] = {{rdRight, 270, pdfRotate270}, {rdRight, 180, pdfRotate180}, {rdLeft, 270, pdfRotate270},
                 {rd180, 90, pdfRotate90}, {rdLeft, 180, pdfRotate180}, {rd180, 0, pdfRotate0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.rotate);
        page->RotateImage(s.direction);
        EXPECT_EQ(Rotate(page), s.rotate);
        // The graphic is looked at after the buffers are loaded, and it is fetched anew for each
        // step, so the test does not depend on the page keeping the same graphic object.
        page->LoadImageBuffers();
        auto* pdf = dynamic_cast<TqvPDFGraphic*>(page->GetImage().get());
        ASSERT_NE(pdf, nullptr);
        EXPECT_EQ(pdf->Rotate(), s.pdf);
        EXPECT_TRUE(page->ImageBuffer32().isNull());
    }
    // The turns are kept in the Rotate property alone, so the stored bytes must equal those read
    // before the first turn.
    EXPECT_EQ(FileBytes(stored), before) << "the file is untouched";
}

TEST_F(PageDrawTest, RasterPagesTurnTheirPixelsAndSaveThem)
{
    // Expected places for the marker that starts at (0, 0) of the 40 x 20 picture: a left turn
    // takes it to the bottom left, (0, 39) of 20 x 40; a right turn to the top right, (19, 0); a
    // half turn to (39, 19) at unchanged size.
    struct Case {
        const char* name;
        const char* ext;
        TRotateDirection direction;
        QSize size;
        QPoint marker;
    } cases[] = {
        {"Scan", "tif", rdLeft, {20, 40}, {0, 39}},
        {"Photo", "png", rdLeft, {20, 40}, {0, 39}},
        {"Sketch", "bmp", rdRight, {20, 40}, {19, 0}},
        {"Wide", "png", rd180, {40, 20}, {39, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Files.filePath(QLatin1String(c.name) + QLatin1Char('.') + QLatin1String(c.ext));
        if (QLatin1String(c.ext) == QLatin1String("tif")) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            WriteTiffFrames(f, {MarkedImage()});
        } else {
            ASSERT_TRUE(MarkedImage().save(file));
        }
        TqvPage* page = PageFrom(file);
        ASSERT_NE(page, nullptr);
        // A stored angle of 90 is set first so that the check for 0 means something: turning the
        // pixels must reset the property. The expected sizes show a single turn of the raw pixels,
        // so the old angle is dropped and not added in; 90 clockwise plus a left turn would have
        // left the picture at 40 x 20.
        page->Properties()->SetValue(QStringLiteral("Rotate"), Value(int32_t(90)), TqvNumberProperty::StaticClass());
        page->RotateImage(c.direction);
        EXPECT_EQ(Rotate(page), 0);
        std::shared_ptr<TqvGraphic> g = page->GetImage();
        ASSERT_TRUE(g);
        QImage pixels = g->ToImage();
        ASSERT_EQ(pixels.size(), c.size);
        EXPECT_EQ(pixels.pixel(c.marker) & 0xFFFFFF, kMarker & 0xFFFFFF);
        // None of the cases has its marker at (0, 0), so this expects the body colour there and
        // proves that the marker moved away from its old corner.
        EXPECT_EQ(pixels.pixel(0, 0) & 0xFFFFFF, c.marker == QPoint(0, 0) ? kMarker & 0xFFFFFF : kBody & 0xFFFFFF);

        // Saved: a storage reading the folder again sees the turned picture.
        Store->SaveTree();
        // Store is replaced here, so page is dead from this line on, and the next case imports its
        // file into the reopened storage.
        TqvPage* back = Reopened(QLatin1String(c.name));
        ASSERT_NE(back, nullptr);
        std::shared_ptr<TqvGraphic> reread = back->GetImage();
        ASSERT_TRUE(reread);
        pixels = reread->ToImage();
        ASSERT_EQ(pixels.size(), c.size);
        EXPECT_EQ(pixels.pixel(c.marker) & 0xFFFFFF, kMarker & 0xFFFFFF);
        EXPECT_EQ(Rotate(back), 0);
    }
}

// Notes the calls in the order they arrive, so a test can check that a lock is released and that
// the refresh follows the release.
class LockRecorder : public IqvFormBroadcaster
{
public:
    void LockMessages(bool ALock) override { Calls << (ALock ? QStringLiteral("lock") : QStringLiteral("unlock")); }
    void RefreshForms() override { Calls << QStringLiteral("refresh"); }
    QStringList Calls;
};

TEST_F(PageDrawTest, ARotationThatFailsIsShownAndLogged)
{
    // A PNG whose pixels cannot be decoded: its chunks are whole, its data not.
    QByteArray png;
    {
        // The inner scope ends the buffer that writes into png before the bytes are searched and
        // changed.
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        MarkedImage().save(&b, "PNG");
    }
    // In a PNG the four bytes before the chunk type hold the data length. The type must therefore
    // start past offset 4, or the reads below would leave the array.
    const qsizetype idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 4);
    // The length is big-endian: the bytes 0, 0, 1, 2 would give 1 * 256 + 2 = 258. The casts to
    // uchar keep bytes of 128 and above from becoming negative.
    const qsizetype length = (uchar(png[idat - 4]) << 24) | (uchar(png[idat - 3]) << 16) |
                             (uchar(png[idat - 2]) << 8) | uchar(png[idat - 1]);
    // The data starts after the four letters of the type. Only these bytes are overwritten;
    // length, type and the chunk's checksum stay. A zlib stream must have 8 in the low four bits
    // of its first byte, and 0xAB has 11, so the data cannot be unpacked.
    for (qsizetype i = idat + 4; i < idat + 4 + length; ++i)
        png[i] = char(0xAB);
    auto broken = std::make_shared<TqvRasterGraphic>(TdxPNGImageClass());
    QBuffer in(&png);
    in.open(QIODevice::ReadOnly);
    broken->LoadFromStream(in);
    // The page hangs under a parent of its own outside the storage, and the unique_ptr to that
    // parent frees the tree at the end of the test.
    std::unique_ptr<TqvTreeObject> parent(TqvTreeObject::New<TqvItem>(nullptr, false, QString(), QStringLiteral("P")));
    auto* page = TqvTreeObject::New<TqvPage>(parent.get(), false, QString(), QStringLiteral("Broken"));
    TqvImageProperty::New(TqvLargeImageProperty::StaticClass(), page->Properties(), QStringLiteral("Image"),
                          broken.get());
    ScriptedDialogService dialogs;
    LockRecorder forms;
    // The recorder lives on the stack, so it is registered just for the call under test and
    // withdrawn before anything else runs.
    SetFormBroadcaster(&forms);
    page->RotateImage(rdLeft);
    SetFormBroadcaster(nullptr);
    // An assertion that stops the test, because the next lines read Calls[0].
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].Msg, QStringLiteral("Error rotating image.\r\nImage may be too large."));
    EXPECT_EQ(dialogs.Calls[0].Type, mtError);
    // The log is searched for the first sentence followed by a space, while the dialog has a line
    // break at that place.
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Error rotating image. "))) << qPrintable(GetActionLogText());
    // The lock is released and the forms are refreshed even though the rotation failed; a missing
    // unlock would show up here.
    EXPECT_EQ(forms.Calls, (QStringList{QStringLiteral("lock"), QStringLiteral("unlock"), QStringLiteral("refresh")}));
}

TEST_F(PageDrawTest, FlipAndFreeRotationOfARasterPage)
{
    const QString file = Files.filePath(QStringLiteral("Flip.png"));
    ASSERT_TRUE(MarkedImage().save(file));
    TqvPage* page = PageFrom(file);
    ASSERT_NE(page, nullptr);
    // The changes add up on one page. The marker goes from (0, 0) to (39, 0) with the horizontal
    // flip and to (39, 19) with the vertical one.
    EXPECT_TRUE(page->FlipImage(fdHorizontal));
    EXPECT_EQ(page->GetImage()->ToImage().pixel(39, 0) & 0xFFFFFF, kMarker & 0xFFFFFF);
    EXPECT_TRUE(page->FlipImage(fdVertical));
    EXPECT_EQ(page->GetImage()->ToImage().pixel(39, 19) & 0xFFFFFF, kMarker & 0xFFFFFF);
    // The floating-point argument selects the overload that takes an angle and returns a bool.
    // Positive angles turn clockwise: in a picture 20 high, (39, 19) goes to (20 - 1 - 19, 39),
    // which is (0, 39).
    EXPECT_TRUE(page->RotateImage(90.0));
    const QImage turned = page->GetImage()->ToImage();
    EXPECT_EQ(turned.size(), QSize(20, 40));
    EXPECT_EQ(turned.pixel(0, 39) & 0xFFFFFF, kMarker & 0xFFFFFF);

    const QString pdf = Files.filePath(QStringLiteral("Sheet.pdf"));
    ASSERT_TRUE(MakePdfFixture(pdf, {PdfFixturePage{{200, 100}, {}}}));
    TqvPage* pdfPage = PageFrom(pdf);
    ASSERT_NE(pdfPage, nullptr);
    // On a PDF page both calls report false, for the flip as well as for the free angle.
    EXPECT_FALSE(pdfPage->FlipImage(fdHorizontal));
    EXPECT_FALSE(pdfPage->RotateImage(45.0));
}

TEST_F(PageDrawTest, BufferOrGraphic)
{
    const QString file = Files.filePath(QStringLiteral("Plain.png"));
    ASSERT_TRUE(MarkedImage().save(file));
    TqvPage* page = PageFrom(file);
    ASSERT_NE(page, nullptr);
    for (bool buffer : {false, true}) {
        SCOPED_TRACE(buffer);
        S->SetSetting(QStringLiteral("ImageOptimize_Buffer"), Value(buffer));
        // The buffers are dropped before loading so that the second pass starts without anything
        // from the first, and the buffer seen afterwards depends on the setting just made.
        page->ClearImageBuffers();
        page->LoadImageBuffers();
        EXPECT_EQ(page->ImageBuffer32().isNull(), !buffer);
        // Either way the page shows its picture, stretched to the rectangle.
        const QImage b = Drawn(page, QSize(80, 40));
        // The 40 x 20 picture is drawn at twice its size, so the 2 x 2 marker covers 0 to 3 in
        // both directions. (3, 3) is its last pixel, which must not be blended with the body.
        EXPECT_EQ(b.pixel(1, 1), kMarker);
        EXPECT_EQ(b.pixel(3, 3), kMarker);
        EXPECT_EQ(b.pixel(60, 30), kBody);
    }
    // A stored page with "Rotate" 90 draws its buffer turned clockwise, as
    // before.
    page->Properties()->SetValue(QStringLiteral("Rotate"), Value(int32_t(90)), TqvNumberProperty::StaticClass());
    page->LoadImageBuffers();
    // The loop left the buffer setting on, so a buffer is expected here. Turned clockwise, the
    // marker goes from (0, 0) to the top right corner, x = 20 - 1 = 19.
    EXPECT_EQ(page->ImageBuffer32().size(), QSize(20, 40));
    EXPECT_EQ(page->ImageBuffer32().pixel(19, 0), kMarker);
}

class PanTools : public IqvToolService
{
public:
    bool IsPanToolRunning() override { return Panning; }
    bool Panning = false;
};

TEST_F(PageDrawTest, FastModeWhilePanningOrJustAfterAZoom)
{
    // The page is a child of Store and is freed with it in TearDown.
    auto* page = TqvTreeObject::New<TqvPage>(Store, false, QString(), QStringLiteral("Fast"));
    PanTools tools;
    SetToolService(&tools);
    // Drawing is fast when the setting is on and the user is panning or has just zoomed. The order
    // of the rows matters: Zoomed is not undone between cases, so the rows that expect slow
    // drawing without a zoom come first. The last row follows a recent zoom and still expects
    // false, as the setting is off.
    struct Case {
        bool setting;
        bool panning;
        bool zoomed;
        bool fast;
    } cases[] = {{true, false, false, false}, {true, true, false, true}, {false, true, false, false},
                 {true, false, true, true}, {false, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << c.panning << c.zoomed);
        S->SetSetting(QStringLiteral("ImageOptimize_NoEnhanceWhilePanZoom"), Value(c.setting));
        tools.Panning = c.panning;
        // A page never zoomed has its zoom tick at 0, long ago.
        if (c.zoomed)
            page->Zoomed();
        EXPECT_EQ(page->FastDrawing(), c.fast);
    }
    // The tools object is on the stack, so it is unregistered before it goes out of scope.
    SetToolService(nullptr);
}

TEST_F(PageDrawTest, CadLayersHiddenAndColoured)
{
    // The drawing is a grid: Walls has 20 horizontal lines at y = 0, 5, up to 95, and Doors has 20
    // vertical ones at x = 2, 7, up to 97. Each layer gives plenty of pixels to count.
    const QString file = WriteDxf(Files, QStringLiteral("Floor.dxf"), [](DL_Dxf& dxf, DL_WriterA& dw) {
        for (int i = 0; i < 20; ++i)
            dxf.writeLine(dw, DL_LineData(0, i * 5, 0, 100, i * 5, 0), On("Walls"));
        for (int i = 0; i < 20; ++i)
            dxf.writeLine(dw, DL_LineData(i * 5 + 2, 0, 0, i * 5 + 2, 100, 0), On("Doors"));
    }, {{"Walls", 1}, {"Doors", 5}});
    TqvPage* page = PageFrom(file);
    ASSERT_NE(page, nullptr);
    auto count = [](const QImage& b, auto AIs) {
        int n = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                n += AIs(b.pixel(x, y)) ? 1 : 0;
        return n;
    };
    // The limits leave room for line edges blended with the background. No pixel can count as
    // both, since one test needs red above 150 and the other needs it below 100.
    auto reddish = [](QRgb p) { return qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) < 100; };
    auto greenish = [](QRgb p) { return qGreen(p) > 150 && qRed(p) < 100 && qBlue(p) < 100; };
    page->LoadImageBuffers();
    EXPECT_GT(count(Drawn(page, QSize(200, 200)), reddish), 100) << "the walls are red";

    // The property name ends in the layer's name, so the setting belongs to this page and this one
    // layer. Layer properties are set before LoadImageBuffers, after which the drawing must show
    // them.
    page->Properties()->SetValue(QStringLiteral("Layer Hidden Walls"), Value(true),
                                 TqvCheckBoxProperty::StaticClass());
    page->Properties()->SetValue(QStringLiteral("Layer Color Doors"), Value(int32_t(RGBToColor(0, 255, 0))),
                                 TqvNumberProperty::StaticClass());
    page->LoadImageBuffers();
    const QImage b = Drawn(page, QSize(200, 200));
    EXPECT_EQ(count(b, reddish), 0) << "no pixel of the hidden layer";
    EXPECT_GT(count(b, greenish), 100) << "the doors in their page colour";
    EXPECT_TRUE(page->ImageBuffer32().isNull()) << "CAD pages draw from their graphic";

    // "BWCad" draws in black, "BlackWhite" on black.
    S->SetSetting(QStringLiteral("BWCad"), Value(true));
    S->SetSetting(QStringLiteral("BlackWhite"), Value(true));
    page->LoadImageBuffers();
    // The raw pointer comes from a temporary shared_ptr and relies on the page holding the
    // graphic. It is therefore fetched again after the turn and reload below.
    auto* cad = dynamic_cast<TqvCADGraphic*>(page->GetImage().get());
    ASSERT_NE(cad, nullptr);
    EXPECT_EQ(cad->DrawMode(), TqvCADDrawMode::dmBlack);
    EXPECT_EQ(cad->BackgroundColor(), QColor(Qt::black));
    EXPECT_EQ(cad->DefaultColor(), QColor(Qt::white));

    // A page turned right turns the drawing a quarter clockwise.
    page->RotateImage(rdRight);
    EXPECT_EQ(Rotate(page), 270);
    page->LoadImageBuffers();
    cad = dynamic_cast<TqvCADGraphic*>(page->GetImage().get());
    ASSERT_NE(cad, nullptr);
    EXPECT_EQ(cad->Rotation(), 270);
}

// ---- DrawObjects ---------------------------------------------------------------------------------

std::vector<QString>* gDrawLog = nullptr;
// Called with each logged entry after it is logged (a draw that changes the
// page, as a script run by a draw may).
std::function<void(const QString&)> gAfterDraw;

// A shape that logs each draw.
class TqvLoggingShape : public TqvDrawObject
{
    QV_CLASS(TqvLoggingShape)
public:
    // The order is log, hook, base drawing. The hook thus runs while DrawObjects is still in its
    // pass, which lets a test change the page in the middle of drawing. An exclamation mark after
    // the name records that the selection was to be hidden.
    void DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection) override
    {
        if (gDrawLog)
            gDrawLog->push_back(GetName() + (AHideSelection ? QStringLiteral("!") : QString()));
        if (gAfterDraw)
            gAfterDraw(GetName());
        TqvDrawObject::DoDraw(ABuffer, AViewRect, AHideSelection);
    }
    void DrawHighlight(QImage& ABuffer, const TFloatRect& AViewRect) override
    {
        // The h in front separates highlight entries from normal draws in the same log.
        if (gDrawLog)
            gDrawLog->push_back(QStringLiteral("h") + GetName());
        if (gAfterDraw)
            gAfterDraw(QStringLiteral("h") + GetName());
        TqvDrawObject::DrawHighlight(ABuffer, AViewRect);
    }
};
QV_IMPLEMENT_CLASS(TqvLoggingShape, TqvDrawObject)
void TqvLoggingShape::GetClassIdentifiers(QStringList& AList) { AList = {QStringLiteral("TqvLoggingShape")}; }

// Reports just the objects a test puts into the set as being modified, without a real tool at
// work.
class ModifyingTools : public IqvPointerTools
{
public:
    bool IsModifyingObject(TqvObject* AObject) override { return Modifying.contains(AObject); }
    QSet<TqvObject*> Modifying;
};

class DrawObjectsTest : public DrawFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the shapes below are made on its Root and Page.
        DrawFixture::SetUp();
        SetPointerTools(&Tools);
        gDrawLog = &Log;
        // a (unselected), b (selected), c (selected, being modified), d
        // (unselected, being modified), e (hidden).
        const char* names[] = {"a", "b", "c", "d", "e"};
        for (int i = 0; i < 5; ++i) {
            auto* o = TqvDrawObject::NewOnPage<TqvLoggingShape>(Root, Page, QLatin1String(names[i]));
            // The points lie at x = 5, 15, 25, 35 and 45, so each shape has its own ten pixels of
            // the 60 x 10 picture. Run looks for handles at these same places.
            o->GetPoints()->New()->SetPoint({double(10 * i + 5), 5});
            // Shapes keeps the order of creation, a at index 0 to e at index 4, which is the
            // reverse of the page's draw list.
            Shapes.push_back(o);
        }
        Shapes[1]->SetSelected(true);
        Shapes[2]->SetSelected(true);
        Tools.Modifying = {Shapes[2], Shapes[3]};
        Shapes[4]->SetVisible(false);
    }
    void TearDown() override
    {
        // The log pointer and the hook refer to this fixture and to locals of a test, so both are
        // cleared before the base fixture takes the page down.
        gDrawLog = nullptr;
        gAfterDraw = nullptr;
        SetPointerTools(nullptr);
        DrawFixture::TearDown();
    }
    // The draws in order, and the names whose handles were drawn.
    std::pair<QString, QString> Run(TDrawObjectParams AParams)
    {
        Log.clear();
        QImage b(60, 10, QImage::Format_ARGB32);
        b.fill(0);
        Page->DrawObjects(b, {0, 0, 60, 10}, AParams);
        QStringList handles;
        // The picture began transparent, so paint at a shape's point is taken as its handle. This
        // works because the one-point shapes leave that pixel clear when they are drawn without
        // handles.
        for (int i = 0; i < 5; ++i)
            if (qAlpha(b.pixel(10 * i + 5, 5)) > 0)
                handles << Shapes[i]->GetName();
        QStringList draws;
        for (const QString& s : Log)
            draws << s;
        return {draws.join(QLatin1Char(' ')), handles.join(QLatin1Char(' '))};
    }

    ModifyingTools Tools;
    std::vector<QString> Log;
    std::vector<TqvDrawObject*> Shapes;
};

TEST_F(DrawObjectsTest, PassesAndSkipsByTheHideBits)
{
    // Last entry first; unselected, then selected, then handles of selected
    // objects that no tool modifies. With only dpHideNotModifying: the
    // objects being modified whatever their selection, then handles.
    struct Case {
        TDrawObjectParams params;
        const char* draws;
        const char* handles;
    } cases[] = {
        {0, "a d b c", "b"},
        {dpHideModifying, "a b", "b"},
        {dpHideNotModifying, "c d", ""},
        {dpHideModifying | dpHideNotModifying, "", ""},
        {dpHideSelection, "a! d! b! c!", ""},
        {dpHideModifying | dpHideSelection, "a! b!", ""},
    };
    // New objects go to the front of the list: a is its last entry.
    QStringList order;
    for (TqvDrawObject* o : Page->GetDrawList()->List())
        order << o->GetName();
    // The expected draw orders depend on this list order, so the test stops here if it differs.
    ASSERT_EQ(order.join(QLatin1Char(' ')), QStringLiteral("e d c b a"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        const auto [draws, handles] = Run(c.params);
        EXPECT_EQ(draws, QLatin1String(c.draws));
        EXPECT_EQ(handles, QLatin1String(c.handles));
    }
}

TEST_F(DrawObjectsTest, HighlightsInListOrderOfHighlightedObjectsOnly)
{
    // Highlights run from the front of the list, e, d, b, which is opposite to DrawObjects. The
    // hidden e is included, and neither selection nor a tool at work changes the result.
    Shapes[3]->Highlighted = true;
    Shapes[1]->Highlighted = true;
    Shapes[4]->Highlighted = true;
    QImage b(60, 10, QImage::Format_ARGB32);
    b.fill(0);
    Log.clear();
    Page->DrawObjectHighlights(b, {0, 0, 60, 10});
    EXPECT_EQ(Log, (std::vector<QString>{QStringLiteral("he"), QStringLiteral("hd"), QStringLiteral("hb")}));
}

TEST_F(DrawObjectsTest, AnObjectTakenOffThePageByADrawIsNotDrawnAfterIt)
{
    // Draws go a, d (unselected), b, c (selected), then b's handles.
    struct Case {
        const char* drawn; // the draw after which ...
        int taken;         // ... this shape leaves the page
        const char* draws;
        const char* handles;
    } cases[] = {
        {"a", 3, "a b c", "b"},
        {"a", 1, "a d c", ""},
        {"d", 1, "a d c", ""},
        {"b", 2, "a d b", "b"},
        {"c", 1, "a d b c", ""},
        {"c", 0, "a d b c", "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.drawn) + " takes " + std::to_string(c.taken));
        TqvDrawObject* taken = Shapes[size_t(c.taken)];
        // The check of GetPage keeps the hook from extracting a shape that is already off the
        // page. The hook refers to locals of this loop pass and is cleared before they go.
        gAfterDraw = [&](const QString& AName) {
            if (AName == QLatin1String(c.drawn) && taken->GetPage())
                Page->GetDrawList()->Extract(taken);
        };
        const auto [draws, handles] = Run(0);
        EXPECT_EQ(draws, QLatin1String(c.draws));
        EXPECT_EQ(handles, QLatin1String(c.handles));
        // Back on the page, the list in its first order.
        gAfterDraw = nullptr;
        taken->SetPage(Page);
        // Bringing a to e to the front one after the other leaves e first and a last, wherever the
        // returned shape was put. Later cases also count on b still being selected after its
        // return.
        for (size_t i = 0; i < Shapes.size(); ++i)
            Page->GetDrawList()->BringToFront(Shapes[i]);
        ASSERT_EQ(Page->GetDrawList()->List(), QList<TqvDrawObject*>(Shapes.rbegin(), Shapes.rend()));
    }
}

TEST_F(DrawObjectsTest, AHighlightThatTakesAnObjectOffThePageSkipsIt)
{
    Shapes[3]->Highlighted = true;
    Shapes[1]->Highlighted = true;
    // The walk goes e, d, c, b, a, so d's highlight takes b away before b's turn comes, and only
    // the entry for d is left in the log.
    gAfterDraw = [&](const QString& AName) {
        if (AName == QLatin1String("hd"))
            Page->GetDrawList()->Extract(Shapes[1]);
    };
    QImage b(60, 10, QImage::Format_ARGB32);
    b.fill(0);
    Log.clear();
    Page->DrawObjectHighlights(b, {0, 0, 60, 10});
    EXPECT_EQ(Log, (std::vector<QString>{QStringLiteral("hd")}));
}

} // namespace

} // namespace qvPageDrawTestFile
