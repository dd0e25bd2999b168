// The overlay comparison, pixel by pixel.
#include <gtest/gtest.h>

#include <QPainter>

#include "pages/qvOverlay.h"
#include "pages/qvRaster.h"

namespace {

QImage White(int W, int H)
{
    QImage i(W, H, QImage::Format_ARGB32);
    i.fill(Qt::white);
    return i;
}

void VLine(QImage& AImage, int X, QRgb AColor)
{
    for (int y = 0; y < AImage.height(); ++y)
        AImage.setPixel(X, y, AColor);
}

TEST(OverlayCompare, OnlyDifferencesShowInTheirColours)
{
    const TColor red = 0x0000FF; // BGR: pure red
    QImage base = White(40, 20);
    QImage overlay = White(40, 20);
    VLine(base, 5, qRgb(0, 0, 0));    // on both
    VLine(overlay, 5, qRgb(0, 0, 0));
    VLine(overlay, 10, qRgb(0, 0, 0)); // only on the overlay page
    VLine(base, 15, qRgb(0, 0, 0));    // only on the base page
    // Grey luminances: 255 - 235 = 20 (the same), 255 - 234 = 21 (ink).
    VLine(overlay, 20, qRgb(235, 235, 235));
    VLine(overlay, 25, qRgb(234, 234, 234));
    VLine(base, 30, qRgb(234, 234, 234)); // base darker by 21 against white
    VLine(base, 35, qRgb(235, 235, 235));

    QImage cache = overlay;
    CompareOverlayPixels(cache, base, 0, 0, red);
    const auto at = [&cache](int x) { return qUnpremultiply(cache.pixel(x, 7)); };
    EXPECT_EQ(qAlpha(at(5)), 0);
    EXPECT_EQ(at(10), qRgba(255, 0, 0, 255));
    EXPECT_EQ(at(15), qRgba(0, 0, 255, 255));
    EXPECT_EQ(qAlpha(at(20)), 0);
    EXPECT_EQ(qAlpha(at(25)), 21);
    EXPECT_EQ(qRed(at(25)), 255);
    EXPECT_EQ(qAlpha(at(30)), 21);
    EXPECT_EQ(qBlue(at(30)), 255);
    EXPECT_EQ(qAlpha(at(35)), 0);
    EXPECT_EQ(qAlpha(at(0)), 0);
}

TEST(OverlayCompare, TheBoxBeyondTheBasePageShowsTheTintedOverlay)
{
    const TColor green = 0x00FF00;
    QImage base = White(10, 10);
    QImage cache = White(10, 10);
    VLine(cache, 8, qRgb(0, 0, 0));
    // The box starts 5 pixels right of the base page's left: columns 5 to 9
    // of the cache lie beyond it.
    CompareOverlayPixels(cache, base, 5, 0, green);
    const auto at = [&cache](int x) { return qUnpremultiply(cache.pixel(x, 3)); };
    EXPECT_EQ(qAlpha(at(2)), 0);            // white on white inside
    EXPECT_EQ(qAlpha(at(6)), 0);            // white beyond: 255 - 255
    EXPECT_EQ(at(8), qRgba(0, 255, 0, 255)); // ink beyond: tinted, opaque
}

} // namespace

// ---- The overlay object ---------------------------------------------------------------

#include "model/qvImageProperty.h"
#include "pages/qvAlignOverlay.h"
#include "pages/qvRasterGraphic.h"
#include "ScriptedDialogService.h"
#include "qvAnnotationTestSupport.h"

#include <functional>

namespace {

class OverlayTest : public AnnotationFixture
{
protected:
    void SetUp() override
    {
        AnnotationFixture::SetUp();
        Revision = TqvTreeObject::New<TqvPage>(Root, false, QString(), QStringLiteral("Page 2"));
        Limit = RasterAllocationLimit();
    }
    void TearDown() override
    {
        SetRasterAllocationLimit(Limit);
        AnnotationFixture::TearDown();
    }
    static void SetSheet(TqvPage* APage, const QImage& AImage)
    {
        TqvImageProperty::New(TqvLargeImageProperty::StaticClass(), APage->Properties(), QStringLiteral("Image"),
                              NewBitmapGraphic(AImage).get());
    }
    // A white sheet with black columns at the given X.
    static QImage Sheet(int AWidth, int AHeight, std::initializer_list<int> AColumns = {})
    {
        QImage i = White(AWidth, AHeight).convertToFormat(QImage::Format_RGB32);
        for (int x : AColumns)
            VLine(i, x, qRgb(0, 0, 0));
        return i;
    }
    TqvOverlay* NewOverlay(const TFloatRect& ABox, TqvPage* AOverlayPage)
    {
        auto* o = NewObject<TqvOverlay>();
        o->SetOverlayPage(AOverlayPage);
        o->SetPosition(ABox);
        return o;
    }

    TqvPage* Revision = nullptr;
    int64_t Limit = 0;
};

}

TEST_F(OverlayTest, NewOverlayIsAnEightPointBoxNeverHitInside)
{
    QStringList ids;
    TqvOverlay::GetClassIdentifiers(ids);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("Overlay"), QStringLiteral("TqvOverlay")}));
    EXPECT_EQ(FindQvClass(QStringLiteral("Overlay")), TqvOverlay::StaticClass());

    auto* o = NewObject<TqvOverlay>();
    EXPECT_EQ(o->GetPoints()->Count(), 8);
    EXPECT_EQ(o->GetBoxMode(), bm8Point);
    EXPECT_FALSE(o->GetCompare());
    const TRecordOptions r = o->GetRecordOptions();
    EXPECT_EQ(r.MinPoints, 8);
    EXPECT_EQ(r.MaxPoints, 8);

    o->SetPosition(FloatRect(100, 50, 300, 150));
    EXPECT_EQ(o->GetPosition(), FloatRect(100, 50, 300, 150));
    // The other six points stay on the box.
    EXPECT_EQ(o->GetPoints()->Items(2)->Point(), (TFloatPoint{300, 50}));
    EXPECT_EQ(o->GetPoints()->Items(7)->Point(), (TFloatPoint{100, 100}));
    for (TFloatPoint p : {TFloatPoint{200, 100}, TFloatPoint{100, 50}, TFloatPoint{300, 150}})
        EXPECT_FALSE(o->HitTest(p, 1));

    // Position completes a short point list first.
    while (o->GetPoints()->Count() > 2)
        o->GetPoints()->Delete(o->GetPoints()->Count() - 1);
    o->GetPosition();
    EXPECT_EQ(o->GetPoints()->Count(), 8);
}

TEST_F(OverlayTest, TransformsFollowTheBoxAndTheOverlayPageSize)
{
    auto* o = NewOverlay(FloatRect(100, 50, 300, 150), Revision);
    // No picture on the overlay page: no size, base to overlay undefined.
    EXPECT_FALSE(o->BaseToOverlay({150, 60}));
    SetSheet(Revision, Sheet(400, 50));
    EXPECT_EQ(o->OverlayPage(), Revision);
    EXPECT_EQ(o->BaseToOverlay({150, 60}), (TFloatPoint{100, 5}));
    EXPECT_EQ(o->OverlayToBase({100, 5}), (TFloatPoint{150, 60}));
    // Without an overlay page neither is defined.
    o->SetOverlayPage(nullptr);
    EXPECT_EQ(o->OverlayPage(), nullptr);
    EXPECT_FALSE(o->BaseToOverlay({150, 60}));
    EXPECT_FALSE(o->OverlayToBase({100, 5}));
}

TEST_F(OverlayTest, PlainOverlayIsTintedAndStretchedOverTheBox)
{
    SetSheet(Revision, Sheet(100, 50, {30}));
    auto* o = NewOverlay(FloatRect(0, 0, 200, 100), Revision);
    o->SetColor(clRed);
    o->SetTransparency(55);
    QImage buffer = WhiteBuffer(200);
    o->Draw(buffer, View(200), false);
    // Overlay column 30 lands on base columns 60 and 61: red at alpha 200
    // over white.
    for (int x : {60, 61}) {
        const QRgb p = buffer.pixel(x, 50);
        EXPECT_EQ(qRed(p), 255) << x;
        EXPECT_NEAR(qGreen(p), 55, 1) << x;
        EXPECT_NEAR(qBlue(p), 55, 1) << x;
    }
    EXPECT_TRUE(IsWhite(buffer, 20, 50));
    EXPECT_TRUE(IsWhite(buffer, 60, 150));
    // Without a picture on the overlay page nothing but the box is drawn.
    auto* empty = NewOverlay(FloatRect(0, 0, 200, 100), TqvTreeObject::New<TqvPage>(Root, false, QString(),
                                                                                   QStringLiteral("Blank")));
    QImage untouched = WhiteBuffer(200);
    empty->Draw(untouched, View(200), true);
    EXPECT_EQ(untouched, WhiteBuffer(200));
    EXPECT_TRUE(empty->Buffer().isNull());
}

TEST_F(OverlayTest, ComparisonShowsOnlyTheDifferencesAndTheTintedOverlayBeyondTheBasePage)
{
    // Overlay x maps to base x + 10; the base page is 100 wide, so overlay
    // columns 90 to 99 lie beyond it.
    SetSheet(Page, Sheet(100, 100, {30, 60}));
    SetSheet(Revision, Sheet(100, 100, {20, 40, 95}));
    auto* o = NewOverlay(FloatRect(10, 0, 110, 100), Revision);
    o->SetColor(clLime);
    o->SetCompare(true);
    QImage buffer = WhiteBuffer(120);
    o->Draw(buffer, View(120), true);
    const QRgb green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
    const struct
    {
        int X;
        QRgb Want;
        const char* What;
    } cases[] = {{30, qRgb(255, 255, 255), "on both pages"},
                 {50, green, "only on the overlay page"},
                 {60, blue, "only on the base page"},
                 {105, green, "beyond the base page"},
                 {102, qRgb(255, 255, 255), "blank beyond the base page"},
                 {5, qRgb(255, 255, 255), "outside the box"}};
    for (const auto& c : cases)
        EXPECT_EQ(buffer.pixel(c.X, 50), c.Want) << c.What;

    // While a pointer tool modifies the overlay it is only tinted.
    Tools.Modifying = o;
    o->MouseActionStarted();
    buffer = WhiteBuffer(120);
    o->Draw(buffer, View(120), true);
    EXPECT_EQ(buffer.pixel(30, 50), green);
    EXPECT_TRUE(IsWhite(buffer, 60, 50));
}

namespace {
struct TCacheCase
{
    const char* Name;
    bool Compare;
    std::function<void(TqvOverlay*, TqvPage* AOther)> Act;
    bool Rebuilt;
};
}

TEST_F(OverlayTest, CacheIsBuiltAgainOnlyWhenItsInputsChange)
{
    SetSheet(Page, Sheet(100, 100, {30}));
    SetSheet(Revision, Sheet(100, 100, {20}));
    auto* other = TqvTreeObject::New<TqvPage>(Root, false, QString(), QStringLiteral("Page 3"));
    SetSheet(other, Sheet(100, 100, {40}));
    const auto moved = [](TqvOverlay* o, TqvPage*) { o->DoOnPointsMoved(); };
    const auto started = [](TqvOverlay* o, TqvPage*) { o->MouseActionStarted(); };
    const TCacheCase cases[] = {
        {"nothing", false, [](TqvOverlay*, TqvPage*) {}, false},
        {"same colour", false, [](TqvOverlay* o, TqvPage*) { o->SetColor(clRed); }, false},
        {"new colour", false, [](TqvOverlay* o, TqvPage*) { o->SetColor(clBlue); }, true},
        {"new colour, comparing", true, [](TqvOverlay* o, TqvPage*) { o->SetColor(clBlue); }, true},
        {"new transparency", false, [](TqvOverlay* o, TqvPage*) { o->SetTransparency(10); }, true},
        {"same overlay page", false, [this](TqvOverlay* o, TqvPage*) { o->SetOverlayPage(Revision); }, false},
        {"other overlay page", false, [](TqvOverlay* o, TqvPage* p) { o->SetOverlayPage(p); }, true},
        {"compare switched on", false, [](TqvOverlay* o, TqvPage*) { o->SetCompare(true); }, true},
        {"box moved", false, [](TqvOverlay* o, TqvPage*) { o->SetPosition(FloatRect(5, 5, 50, 50)); }, false},
        {"points moved", false, moved, false},
        {"points moved, comparing", true, moved, true},
        {"tool started", false, started, false},
        {"tool started, comparing", true, started, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* o = NewOverlay(FloatRect(0, 0, 100, 100), Revision);
        o->SetColor(clRed);
        o->SetTransparency(0);
        o->SetCompare(c.Compare);
        QImage buffer = WhiteBuffer(100);
        o->Draw(buffer, View(100), true);
        ASSERT_FALSE(o->Buffer().isNull());
        const qint64 key = o->Buffer().cacheKey();
        o->Draw(buffer, View(100), true);
        ASSERT_EQ(o->Buffer().cacheKey(), key) << "a repaint keeps the cache";
        c.Act(o, other);
        o->Draw(buffer, View(100), true);
        EXPECT_EQ(o->Buffer().cacheKey() != key, c.Rebuilt);
    }
}

TEST_F(OverlayTest, DrawingErrorIsShownOnceUntilTheCacheBuildsAgain)
{
    // The base page is reduced (sides above 9000); the comparison needs the
    // overlay at the same reduction, which the bound below refuses while the
    // retried smaller bitmaps fit: base 3840 x 16 (factor 2.5), box 4200 x 14,
    // the reduced box 4800 x 16 does not.
    SetSheet(Page, Sheet(9600, 40, {4000, 4001, 4002, 4003, 4004}));
    SetSheet(Revision, Sheet(120, 4));
    auto* o = NewOverlay(FloatRect(0, 0, 12000, 40), Revision);
    o->SetCompare(true);
    ScriptedDialogService dialogs;
    const auto repaint = [o] {
        QImage buffer(1200, 4, qvRasterFormat);
        buffer.fill(Qt::white);
        o->Draw(buffer, FloatRect(0, 0, 12000, 40), true);
    };
    SetRasterAllocationLimit(300000);
    repaint();
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].Msg, QStringLiteral("Error drawing overlay. Overlay image may be too large."));
    EXPECT_EQ(dialogs.Calls[0].Type, mtError);
    EXPECT_EQ(dialogs.Calls[0].Buttons, mbOK);
    // The tinted overlay shows instead.
    EXPECT_EQ(o->Buffer().size(), QSize(4200, 14));
    repaint();
    o->DoOnPointsMoved(); // the cache is built again, failing again
    repaint();
    EXPECT_EQ(dialogs.Calls.size(), 1);

    // With memory the comparison works at the base page's reduction ...
    SetRasterAllocationLimit(0);
    o->ClearBuffer();
    repaint();
    EXPECT_EQ(dialogs.Calls.size(), 1);
    ASSERT_EQ(o->Buffer().size(), QSize(6000, 20));
    EXPECT_EQ(qUnpremultiply(o->Buffer().pixel(2001, 10)), qRgba(0, 0, 255, 255));
    EXPECT_EQ(qAlpha(o->Buffer().pixel(1000, 10)), 0);
    // ... and a later failure is told again.
    SetRasterAllocationLimit(300000);
    o->ClearBuffer();
    repaint();
    EXPECT_EQ(dialogs.Calls.size(), 2);
}

TEST_F(OverlayTest, AlignToolMovesAndStretchesTheOverlayBox)
{
    SetSheet(Revision, Sheet(200, 100));
    auto* o = NewOverlay(FloatRect(100, 100, 300, 200), Revision);
    TmaAlignOverlay tool(o);
    const auto click = [&tool](const TFloatPoint& P) {
        tool.OnMouseMove(P, false);
        tool.OnMouseDown(P);
        tool.OnMouseUp();
    };
    // Overlay (50, 50) onto base (400, 400), overlay (150, 80) onto (600, 460).
    click(*o->OverlayToBase({50, 50}));
    click({400, 400});
    click(*o->OverlayToBase({150, 80}));
    tool.OnMouseMove({600, 460}, false);
    tool.OnMouseDown({600, 460});
    ASSERT_TRUE(tool.Ended());
    const auto near = [](const std::optional<TFloatPoint>& A, const TFloatPoint& B) {
        return A && std::abs(A->X - B.X) < 1e-6 && std::abs(A->Y - B.Y) < 1e-6;
    };
    EXPECT_TRUE(near(o->BaseToOverlay({400, 400}), {50, 50}));
    EXPECT_TRUE(near(o->BaseToOverlay({600, 460}), {150, 80}));
    // The box is ordered and all eight points lie on it again.
    const TFloatRect box = o->GetPosition();
    EXPECT_EQ(o->GetPoints()->Items(1)->Point(), (TFloatPoint{(box.Left + box.Right) / 2, box.Top}));
    EXPECT_EQ(o->GetPoints()->Items(6)->Point(), (TFloatPoint{box.Left, box.Bottom}));
}
