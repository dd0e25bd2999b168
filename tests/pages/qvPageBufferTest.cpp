// A page's drawing buffer: built from the sheet the page shows, sized down
// and turned as the page says, at once or by a worker that hands its result
// back on the main thread and is cancelled when the page goes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include "TempDataDir.h"
#include "app/qvStartup.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvPlanViewService.h"
#include "model/qvServices.h"
#include "pages/qvGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvPageBuffer.h"
#include "pages/qvRaster.h"
#include "pages/qvRasterGraphic.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvPageBufferTestFile {

namespace {

const QRgb kFrameColors[] = {qRgb(200, 0, 0), qRgb(0, 180, 0), qRgb(0, 0, 220)};
const QRgb kMarker = qRgb(255, 255, 0);

// Frame i is 40 x 20 in its own colour with a marker pixel at its top-left
// corner, so the turn of a buffer can be read.
std::shared_ptr<TqvRasterGraphic> ThreeFrames()
{
    auto g = std::make_shared<TqvRasterGraphic>(TTiffGraphicClass());
    for (QRgb c : kFrameColors) {
        QImage frame(40, 20, QImage::Format_RGB32);
        frame.fill(c);
        frame.setPixel(0, 0, kMarker);
        g->AddFrame(frame);
    }
    return g;
}

class Broadcaster : public IqvFormBroadcaster
{
public:
    void ObjectChanged(TqvObject* AObject) override { Changed << AObject; }
    QList<TqvObject*> Changed;
};

class PlanViews : public IqvPlanViewService
{
public:
    void ReloadOverviewAllWithPage(TqvObject* APage) override { Reloaded << APage; }
    QList<TqvObject*> Reloaded;
};

class PageBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeProgramCore();
        SetFormBroadcaster(&Forms);
        SetPlanViewService(&Views);
        Parent.reset(TqvTreeObject::New<TqvItem>(nullptr, false, QString(), QStringLiteral("Plans")));
        Page = TqvTreeObject::New<TqvPage>(Parent.get(), false, QString(), QStringLiteral("Sheet"));
    }
    void TearDown() override
    {
        Parent.reset();
        PageBufferPool()->waitForDone();
        QCoreApplication::processEvents();
        SetFormBroadcaster(nullptr);
        SetPlanViewService(nullptr);
        SetRasterAllocationLimit(int64_t(1) << 30);
    }
    // The page holding the graphic in "Image", showing sheet APageNumber
    // turned by ADegrees.
    void Show(TqvGraphic* AGraphic, int APageNumber, int ADegrees)
    {
        TqvImageProperty::New(TqvLargeImageProperty::StaticClass(), Page->Properties(), QStringLiteral("Image"),
                              AGraphic);
        Page->Properties()->SetValue(QStringLiteral("Page #"), Value(int32_t(APageNumber)),
                                     TqvNumberProperty::StaticClass());
        Page->Properties()->SetValue(QStringLiteral("Rotate"), Value(int32_t(ADegrees)),
                                     TqvNumberProperty::StaticClass());
    }
    // Runs queued calls until the page has a buffer or a second has passed.
    bool WaitForBuffer()
    {
        QElapsedTimer t;
        t.start();
        while (Page->ImageBuffer32().isNull() && t.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return !Page->ImageBuffer32().isNull();
    }

    Broadcaster Forms;
    PlanViews Views;
    std::unique_ptr<TqvTreeObject> Parent;
    TqvPage* Page = nullptr;
};

// Frame 2 turned a quarter clockwise: 20 x 40, green, the marker moved from
// the top-left to the top-right corner.
void ExpectFrame2TurnedRight(const QImage& ABuffer)
{
    ASSERT_EQ(ABuffer.size(), QSize(20, 40));
    EXPECT_EQ(ABuffer.pixel(10, 20), kFrameColors[1]);
    EXPECT_EQ(ABuffer.pixel(19, 0), kMarker);
    EXPECT_EQ(ABuffer.pixel(0, 0), kFrameColors[1]);
}

TEST_F(PageBufferTest, TheWorkerBuildsTheBufferOfTheSelectedFrameTurned)
{
    auto graphic = ThreeFrames();
    Show(graphic.get(), 2, 90);
    Forms.Changed.clear();
    Page->StartBufferLoading();
    ASSERT_NE(Page->LoadBufferThread(), nullptr);
    ASSERT_TRUE(WaitForBuffer());
    ExpectFrame2TurnedRight(Page->ImageBuffer32());
    EXPECT_EQ(Page->LoadBufferThread(), nullptr) << "the hand-over ends the worker";
    EXPECT_EQ(Forms.Changed, QList<TqvObject*>{Page});
    EXPECT_EQ(Views.Reloaded, QList<TqvObject*>{Page});

    // The synchronous path builds the same buffer.
    const QImage threaded = Page->ImageBuffer32();
    Page->LoadImageBuffers();
    EXPECT_EQ(Page->LoadBufferThread(), nullptr);
    EXPECT_EQ(Page->ImageBuffer32(), threaded);
    EXPECT_NE(Page->ImageBuffer32().constBits(), threaded.constBits()) << "built again";
    // Cleared, the buffer goes; a picture with no storage to reload it from stays.
    Page->ClearImageBuffers();
    EXPECT_TRUE(Page->ImageBuffer32().isNull());
    EXPECT_TRUE(Page->GetImage());
}

TEST_F(PageBufferTest, BuffersFollowTheRotation)
{
    QImage sheet(40, 20, QImage::Format_RGB32);
    sheet.fill(kFrameColors[0]);
    sheet.setPixel(0, 0, kMarker);
    struct Case {
        TPageRotate rotate;
        QSize size;
        QPoint marker;
    };
    const Case cases[] = {{rt0, {40, 20}, {0, 0}},
                          {rt90, {20, 40}, {19, 0}},
                          {rt180, {40, 20}, {39, 19}},
                          {rt270, {20, 40}, {0, 39}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.rotate));
        QImage buffer;
        ASSERT_TRUE(BuildPageBuffer(sheet, c.rotate, buffer));
        EXPECT_EQ(buffer.size(), c.size);
        EXPECT_EQ(buffer.pixel(c.marker), kMarker);
    }
}

TEST_F(PageBufferTest, LargeSheetsAreSizedDownAndACancelledBuildGivesNothing)
{
    QImage sheet(9002, 10, QImage::Format_Mono);
    sheet.fill(0);
    QImage buffer;
    ASSERT_TRUE(BuildPageBuffer(sheet, rt0, buffer));
    EXPECT_EQ(buffer.size(), QSize(4501, 5));

    std::atomic<bool> cancelled{true};
    EXPECT_FALSE(BuildPageBuffer(sheet, rt0, buffer, &cancelled));
    EXPECT_TRUE(buffer.isNull());
}

TEST_F(PageBufferTest, TransparentPixelsAreWhiteInTheBuffer)
{
    // Left half transparent, right half opaque blue, as files keep them.
    QImage argb(20, 10, QImage::Format_ARGB32);
    argb.fill(Qt::transparent);
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x)
            argb.setPixel(x, y, qRgba(0, 0, 255, 255));
    QImage indexed(20, 10, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(0, 0, 0, 0), qRgba(0, 0, 255, 255)});
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            indexed.setPixel(x, y, x < 10 ? 0 : 1);
    TempDataDir dir;
    const struct {
        const char* File;
        const QImage& Image;
    } files[] = {{"argb.png", argb}, {"palette.png", indexed}, {"argb.tif", argb}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.File);
        const QString path = dir.filePath(QString::fromLatin1(f.File));
        ASSERT_TRUE(f.Image.save(path));
        std::unique_ptr<TqvGraphic> g = LoadQvGraphicFromFile(path);
        const QImage sheet = PageSheetSnapshot(*g, 0);
        ASSERT_TRUE(sheet.hasAlphaChannel());
        QImage buffer;
        ASSERT_TRUE(BuildPageBuffer(sheet, rt0, buffer));
        EXPECT_EQ(buffer.pixel(3, 5), qRgb(255, 255, 255));
        EXPECT_EQ(buffer.pixel(15, 5), qRgb(0, 0, 255));
        // The main thread's routine gives the same.
        QImage direct;
        DownsizeTifImage(*g, direct, false);
        EXPECT_EQ(direct.pixel(3, 5), qRgb(255, 255, 255));
    }
    // Half transparent red over the paper is light red; a large sheet reduced
    // for its buffer is white where transparent too.
    QImage large(9002, 10, QImage::Format_ARGB32);
    large.fill(Qt::transparent);
    for (int y = 0; y < 10; ++y)
        large.setPixel(9000, y, qRgba(255, 0, 0, 128));
    for (const bool optimize : {false, true}) {
        SCOPED_TRACE(optimize);
        QImage buffer;
        ASSERT_TRUE(BuildPageBuffer(large, rt0, buffer, nullptr, optimize));
        EXPECT_EQ(buffer.pixel(10, 2), qRgb(255, 255, 255));
    }
    QImage half(4, 4, QImage::Format_ARGB32);
    half.fill(qRgba(255, 0, 0, 128));
    QImage buffer;
    ASSERT_TRUE(BuildPageBuffer(half, rt0, buffer));
    const QRgb light = buffer.pixel(1, 1);
    EXPECT_EQ(qAlpha(light), 255);
    EXPECT_EQ(qRed(light), 255);
    EXPECT_NEAR(qGreen(light), 127, 2);
    EXPECT_NEAR(qBlue(light), 127, 2);
}

TEST_F(PageBufferTest, APageDestroyedWhileItsWorkerRunsEndsCleanly)
{
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(kFrameColors[2]);
    TqvRasterGraphic graphic(TdxPNGImageClass(), big);
    Show(&graphic, 0, 90);
    Page->StartBufferLoading();
    ASSERT_NE(Page->LoadBufferThread(), nullptr);
    delete Page;
    Page = nullptr;
    Forms.Changed.clear();
    PageBufferPool()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Forms.Changed.isEmpty());
    EXPECT_TRUE(Views.Reloaded.isEmpty());
}

TEST_F(PageBufferTest, ANewWorkerReplacesTheRunningOne)
{
    auto graphic = ThreeFrames();
    Show(graphic.get(), 1, 0);
    Page->StartBufferLoading();
    Page->Properties()->SetValue(QStringLiteral("Page #"), Value(int32_t(3)), TqvNumberProperty::StaticClass());
    Forms.Changed.clear();
    Page->StartBufferLoading();
    ASSERT_TRUE(WaitForBuffer());
    PageBufferPool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(Page->ImageBuffer32().pixel(5, 5), kFrameColors[2]);
    EXPECT_EQ(Forms.Changed.size(), 1) << "the replaced worker's result is dropped";
}

TEST_F(PageBufferTest, ABufferThatCannotBeAllocatedLeavesThePageWithout)
{
    auto graphic = ThreeFrames();
    Show(graphic.get(), 1, 0);
    SetRasterAllocationLimit(16);
    Page->LoadImageBuffers();
    EXPECT_TRUE(Page->ImageBuffer32().isNull());
    SetRasterAllocationLimit(int64_t(1) << 30);
    Page->LoadImageBuffers();
    EXPECT_EQ(Page->ImageBuffer32().size(), QSize(40, 20));
}

TEST_F(PageBufferTest, TheImageIsCachedUntilItChanges)
{
    QImage a(10, 10, QImage::Format_RGB32), b(30, 12, QImage::Format_RGB32);
    a.fill(Qt::red);
    b.fill(Qt::blue);
    TqvRasterGraphic first(TdxPNGImageClass(), a), second(TdxPNGImageClass(), b);
    EXPECT_EQ(Page->GetImage(), nullptr);
    EXPECT_EQ(Page->ImageWidth(), 0);
    auto* p = static_cast<TqvImageProperty*>(TqvImageProperty::New(
        TqvLargeImageProperty::StaticClass(), Page->Properties(), QStringLiteral("Image"), &first));
    std::shared_ptr<TqvGraphic> g = Page->GetImage();
    ASSERT_TRUE(g);
    EXPECT_EQ(Page->GetImage(), g);
    EXPECT_EQ(Page->ImageWidth(), 10);
    p->SetImage(&second);
    EXPECT_EQ(Page->ImageWidth(), 30);
    EXPECT_EQ(Page->ImageHeight(), 12);
    // The last size stays when the image goes.
    Page->Properties()->Delete(QStringLiteral("Image"));
    EXPECT_EQ(Page->ImageWidth(), 30);
}

} // namespace

} // namespace qvPageBufferTestFile
