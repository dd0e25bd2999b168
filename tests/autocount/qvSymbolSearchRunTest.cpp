// The search run on real pages with the real workers: the checks and their
// questions, the worker each page's picture asks for, the collection into
// the result table with doubles dropped, the very large result sets, the
// band filter, the result grid's geometry, cancelling with the wizard freed
// at once, and the progress window of a real run.
#include "../workspace/qvPlanViewTestSupport.h"
#include "ScriptedDialogService.h"
#include "autocount/qvSearchSample.h"
#include "autocount/qvStoredSample.h"
#include "autocount/qvSymbolSearchRun.h"
#include "model/qvImageProperty.h"
#include "model/qvProgress.h"
#include "model/qvProperties.h"
#include "qvScannedSheet.h"
#include "qvSymbolPages.h"
#include "workspace/gui/ProgressWindow.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvSymbolSearchRunTestFile {

using namespace SymbolPages;

namespace
{
// A page as a TIFF file of the given resolution, read back as the program
// reads one.
std::unique_ptr<TqvRasterGraphic> TiffGraphic(QImage APicture, int ADpi)
{
    APicture.setDotsPerMeterX(int(std::lround(ADpi / 0.0254)));
    APicture.setDotsPerMeterY(int(std::lround(ADpi / 0.0254)));
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    WriteTiffFrames(out, {APicture.convertToFormat(QImage::Format_RGB32)}, tcLZW);
    auto graphic = std::make_unique<TqvRasterGraphic>(TTiffGraphicClass());
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    graphic->LoadFromStream(in);
    return graphic;
}

TNewPoint Found(double ALeft, double ATop, double AWidth, double AHeight)
{
    TNewPoint p;
    p.FoundAt = TFloatRect{ALeft, ATop, ALeft + AWidth, ATop + AHeight};
    return p;
}

QImage Inked(int APixels)
{
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(0xFFFFFFFF);
    for (int i = 0; i < APixels; ++i)
        image.setPixel(i % 20, i / 20, 0xFF000000);
    return image;
}

bool WaitFor(const std::function<bool()>& ADone, int AMilliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!ADone() && timer.elapsed() < AMilliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return ADone();
}

QProgressDialog* ShownProgressWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QProgressDialog*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}
} // namespace

class SymbolSearchRunTest : public PlanViewFixture
{
protected:
    void SetUp() override
    {
        PlanViewFixture::SetUp();
        RegisterQvStandardFileFormats();
        Run = new TqvSymbolSearchRun();
        Sample.SetSample(Symbol());
        Run->Sample = &Sample;
        Run->OnSearchCompleted = [this] { ++Completed; };
    }
    void TearDown() override
    {
        delete Run.data();
        SetProgressService(nullptr);
        PlanViewFixture::TearDown();
    }
    TqvPage* Page(std::unique_ptr<TqvRasterGraphic> AGraphic)
    {
        TqvPage* page = nullptr;
        WithoutUndo([&] { page = AddPage(Root, maIntoBottom, QStringLiteral("Sheet"), AGraphic.get()); });
        View->SetPage(page);
        QApplication::processEvents();
        return page;
    }
    TqvPage* PngPage(const QImage& APicture)
    {
        return Page(std::make_unique<TqvRasterGraphic>(TdxPNGImageClass(), APicture.convertToFormat(QImage::Format_RGB32)));
    }
    // A whole search, waited for until the results are counted.
    bool Search()
    {
        bool stop = true;
        const int before = Completed;
        Run->ExecutePageSearch(stop);
        EXPECT_FALSE(stop);
        return WaitFor([&] { return Completed > before; });
    }
    std::vector<QRectF> TableRects() const
    {
        std::vector<QRectF> r;
        for (int i = 0; i < Run->memResults.Count(); ++i)
        {
            const TqvSearchResult& rec = Run->memResults.Record(i);
            r.emplace_back(rec.X, rec.Y, rec.Width, rec.Height);
        }
        return r;
    }
    // Results handed over as a worker hands them, then collected.
    void Finish(std::vector<TNewPoint> AResults)
    {
        const TThreadControllerPtr& controller = Run->ThreadList.front();
        controller->Results = std::move(AResults);
        controller->complete = true;
        Run->FinializeThreads();
    }

    TSearchSample Sample;
    QPointer<TqvSymbolSearchRun> Run;
    ScriptedDialogService Dialogs;
    int Completed = 0;
};

// ---- Geometry --------------------------------------------------------------------

TEST(SymbolSearchGeometryTest, GridDimensionsAndTheTileUnderThePointer)
{
    const struct
    {
        QSize Grid;
        int TileHeight, TileWidth;
        TqvGridDims Dims;
        QPoint Pointer;
        int Column, Row, Hot;
    } cases[] = {
        {{500, 300}, 100, 100, {3, 4, 100, 104}, {260, 120}, 2, 1, 7},
        {{500, 300}, 100, 100, {3, 4, 100, 104}, {0, 0}, 0, 0, 1},
        {{430, 250}, 100, 110, {2, 3, 100, 110}, {300, 130}, 2, 1, 6},
        {{430, 250}, 100, 40, {2, 10, 100, 40}, {429, 249}, 9, 1, 20},
        // Narrower than one tile and the scroll bar: no columns, no division by 0.
        {{100, 300}, 100, 100, {3, 0, 100, 100}, {50, 250}, 0, 2, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.Grid.width() << "x" << c.Grid.height() << " tile " << c.TileWidth);
        const TqvGridDims dims = ResetDBCtrlGridDims(c.Grid, c.TileHeight, c.TileWidth);
        EXPECT_EQ(dims.Rows, c.Dims.Rows);
        EXPECT_EQ(dims.Columns, c.Dims.Columns);
        EXPECT_EQ(dims.PanelHeight, c.Dims.PanelHeight);
        EXPECT_EQ(dims.PanelWidth, c.Dims.PanelWidth);
        const TqvGridPosition at = CalcGridPosition(c.Grid, dims, c.Pointer.x(), c.Pointer.y());
        EXPECT_EQ(at.nBlockColumn, c.Column);
        EXPECT_EQ(at.nBlockRow, c.Row);
        EXPECT_EQ(at.nHotIndex, c.Hot);
    }
}

TEST(SymbolSearchGeometryTest, TheWorkersAreaIsTheSearchAreaWidenedByTheSample)
{
    const auto same = [](const TRect& A, const TRect& B) {
        return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
    };
    const struct
    {
        bool RegionSet;
        TFloatRect Region;
        QSize Buffer, Sample;
        TRect Area, Worker;
    } cases[] = {
        {false, {}, {3000, 2000}, {40, 30}, {0, 0, 3000, 2000}, {0, 0, 3040, 2000}},
        // The region rounded (halves to even); a slice narrower than twice
        // the sample's larger side is widened to it.
        {true, {10.4, 20.6, 60.5, 80.2}, {3000, 2000}, {40, 30}, {10, 21, 60, 80}, {10, 21, 130, 80}},
        {true, {100, 100, 500.5, 400}, {3000, 2000}, {30, 40}, {100, 100, 500, 400}, {100, 100, 530, 400}},
    };
    for (const auto& c : cases)
    {
        const TRect area = SearchArea(c.RegionSet, c.Region, c.Buffer);
        EXPECT_TRUE(same(area, c.Area)) << area.Left << "," << area.Top << "," << area.Right << "," << area.Bottom;
        const TRect worker = WorkerArea(area, c.Sample);
        EXPECT_TRUE(same(worker, c.Worker)) << worker.Left << "," << worker.Top << "," << worker.Right << ","
                                            << worker.Bottom;
    }
}

// ---- Collecting -------------------------------------------------------------------

TEST(SymbolSearchCollectTest, AResultWhoseCentreLiesInAnEarlierBoxIsDropped)
{
    const struct
    {
        const char* Name;
        std::vector<TNewPoint> Results;
        std::vector<int> Kept;
    } cases[] = {
        {"each centre in the other's box", {Found(100, 100, 20, 20), Found(105, 104, 20, 20)}, {0}},
        {"the later one wins nothing back", {Found(105, 104, 20, 20), Found(100, 100, 20, 20)}, {0}},
        // Centre of the first (110, 110), half sizes 10: [100, 120) x [100, 120).
        {"centre on the right edge stays", {Found(100, 100, 20, 20), Found(110, 100, 20, 20)}, {0, 1}},
        {"centre on the left edge goes", {Found(100, 100, 20, 20), Found(90, 100, 20, 20)}, {0}},
        {"centre on the bottom edge stays", {Found(100, 100, 20, 20), Found(100, 110, 20, 20)}, {0, 1}},
        // The second goes; the third lies only in the second's box and stays.
        {"a dropped result drops nothing", {Found(0, 0, 20, 20), Found(8, 0, 20, 20), Found(17, 0, 20, 20)}, {0, 2}},
        {"apart", {Found(0, 0, 20, 20), Found(50, 50, 20, 20)}, {0, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TqvSymbolSearchRun run;
        run.SearchResult = c.Results;
        run.SearchForDoubleStrike();
        ASSERT_EQ(run.SearchResult.size(), c.Kept.size());
        for (size_t i = 0; i < c.Kept.size(); ++i)
            EXPECT_EQ(run.SearchResult[i].FoundAt.Left, c.Results[size_t(c.Kept[i])].FoundAt.Left);
    }
}

TEST_F(SymbolSearchRunTest, VeryLargeResultSetsAreQuestionedAndNotMarkedOnThePage)
{
    Run->PageBuffer = BlankPage(1000, 1000);
    // N results on distinct 10 x 10 cells, then D doubles of the first.
    const auto results = [](int N, int D) {
        std::vector<TNewPoint> r;
        for (int i = 0; i < N - D; ++i)
            r.push_back(Found((i % 100) * 10, (i / 100) * 10, 10, 10));
        for (int i = 0; i < D; ++i)
            r.push_back(Found(1, 1, 10, 10));
        return r;
    };
    const struct
    {
        int Raw, Doubles, Answer;
        bool Asked;
        int Rows;
        bool Markers;
    } cases[] = {
        {5000, 0, mrNone, false, 5000, false}, {5000, 1, mrNone, false, 4999, true},
        {5001, 0, mrNo, true, 0, false},       {5001, 0, mrYes, true, 5001, false},
        {5001, 2, mrYes, true, 4999, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.Raw << " raw, " << c.Doubles << " doubles");
        Dialogs.Calls.clear();
        Run->memResults.Close();
        Run->FDisplayResultSet = true;
        if (c.Answer != mrNone)
            Dialogs.answer(c.Answer);
        Finish(results(c.Raw, c.Doubles));
        ASSERT_EQ(Dialogs.Calls.size(), c.Asked ? 1 : 0);
        if (c.Asked)
        {
            EXPECT_EQ(Dialogs.Calls[0].Msg, TqvSymbolSearchRun::LargeResultSetText(c.Raw));
            EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QString::number(c.Raw)));
            EXPECT_EQ(Dialogs.Calls[0].Type, mtWarning);
            EXPECT_EQ(Dialogs.Calls[0].Buttons, mbYes | mbNo);
        }
        EXPECT_EQ(Run->memResults.Count(), c.Rows);
        EXPECT_TRUE(Run->SearchResult.empty());
        if (c.Rows > 0)
        {
            EXPECT_EQ(Run->FDisplayResultSet, c.Markers);
        }
    }
}

TEST_F(SymbolSearchRunTest, ResultsCarryThePagesPixelsAndAreBandedAroundTheFirstResultsCount)
{
    // Pictures come from the page: the first result sits on 100 ink pixels.
    Run->PageBuffer = BlankPage(400, 100);
    const int counts[] = {100, 0, 89, 90, 110, 111};
    std::vector<TNewPoint> results;
    {
        QPainter p(&Run->PageBuffer);
        for (int i = 0; i < 6; ++i)
        {
            p.drawImage(QPoint(i * 40, 10), Inked(counts[i]));
            results.push_back(Found(i * 40, 10, 20, 20));
        }
    }
    Finish(results);
    ASSERT_EQ(Run->memResults.Count(), 6);
    EXPECT_EQ(Run->memResults.Record(2).Image, Inked(89));
    ASSERT_TRUE(Run->GenWhiteBlackCount());
    EXPECT_EQ(Run->nBestBlackCount, 100);
    EXPECT_EQ(Run->nImageHeight, 60);
    EXPECT_EQ(Run->nImageWidth, 60);
    QSet<QString> guids;
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(Run->memResults.Record(i).BlackCount, counts[i]);
        EXPECT_EQ(Run->memResults.Record(i).RecID, i + 1);
        guids.insert(Run->memResults.Record(i).GUID);
    }
    EXPECT_EQ(guids.size(), 6);
    EXPECT_TRUE(Run->memResults.Record(0).GUID.startsWith(QLatin1Char('{')));

    const auto shown = [this] {
        std::vector<int> r;
        for (int i = 0; i < Run->memResults2.rowCount(); ++i)
            r.push_back(Run->memResults2.Record(i).BlackCount);
        return r;
    };
    int bandChanges = 0;
    Run->OnBandChanged = [&] { ++bandChanges; };
    // At 150 only the picture without ink is hidden.
    EXPECT_EQ(shown(), (std::vector<int>{100, 89, 90, 110, 111}));
    Run->tb_TolderanceMouseUp(10);
    EXPECT_EQ(shown(), (std::vector<int>{100, 90, 110}));
    Run->AdjustTrackBar(+1);
    EXPECT_EQ(Run->Band(), 11);
    EXPECT_EQ(shown(), (std::vector<int>{100, 89, 90, 110, 111}));
    EXPECT_EQ(bandChanges, 2);
    // The band stays within its track bar.
    Run->tb_TolderanceMouseUp(3);
    EXPECT_EQ(Run->Band(), TqvSymbolSearchRun::BandMinimum);
    // "Hide invalid results" and an unchecked "Filter BlackCount".
    Run->memResults.setData(Run->memResults.index(3, TqvSearchResultTable::fInvalid), true);
    Run->memResults2.HideInvalid = true;
    Run->cb_FilterBlackCountClick(false);
    EXPECT_EQ(shown(), (std::vector<int>{100, 0, 89, 110, 111}));
    // Checked again, the first shown record gives the best count.
    Run->cb_FilterBlackCountClick(true);
    EXPECT_EQ(Run->nBestBlackCount, 100);
    EXPECT_EQ(shown(), (std::vector<int>{100, 110}));

    // The picture as a stream: a BMP that reads back as the same pixels.
    const QByteArray bmp = Run->memResults.data(Run->memResults.index(2, TqvSearchResultTable::fImage)).toByteArray();
    EXPECT_TRUE(bmp.startsWith("BM"));
    EXPECT_EQ(GetBlackCount(bmp), 89);
    EXPECT_EQ(GetBlackCount(QByteArray()), 0);
}

TEST(SymbolSearchCountTest, BlackCountIgnoresAlphaAndCountsEveryOtherColour)
{
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, 0x00FFFFFF); // white, transparent
    image.setPixel(1, 0, 0xFFFFFFFF);
    image.setPixel(2, 0, 0xFFFFFFFE);
    image.setPixel(3, 0, 0x80000000);
    EXPECT_EQ(GetBlackCount(image), 2);
    EXPECT_EQ(GetBlackCount(QImage()), 0);
}

// ---- Whole runs --------------------------------------------------------------------

TEST_F(SymbolSearchRunTest, ThePagesPictureChoosesTheWorker)
{
    const FiveStamps stamps;
    const struct
    {
        const char* Name;
        int Dpi; // 0: PNG
        TqvSearchWorkerKind Kind;
    } cases[] = {
        {"200-dpi TIFF", 200, TqvSearchWorkerKind::Indexed},
        {"100-dpi TIFF", 100, TqvSearchWorkerKind::SOD},
        {"PNG", 0, TqvSearchWorkerKind::SOD},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TqvPage* page = c.Dpi > 0 ? Page(TiffGraphic(stamps.Page, c.Dpi)) : PngPage(stamps.Page);
        Run->SetPage(page);
        ASSERT_FALSE(Run->PageBuffer.isNull());
        EXPECT_EQ(Run->WorkerKind, c.Kind);
        ASSERT_TRUE(Search());
        EXPECT_EQ(Run->LastWorkerKind, c.Kind);
        // The indexed worker gives every stamp in scanning order, with loose
        // placements that overlap one; the other puts the five best first.
        const std::vector<QRectF> found = TableRects();
        ASSERT_GE(found.size(), 5u);
        const auto order = [](const QRectF& A, const QRectF& B) {
            return A.top() != B.top() ? A.top() < B.top() : A.left() < B.left();
        };
        std::vector<QRectF> expected = stamps.Expected;
        std::sort(expected.begin(), expected.end(), order);
        if (c.Kind == TqvSearchWorkerKind::Indexed)
        {
            for (const QRectF& stamp : expected)
                EXPECT_NE(std::find(found.begin(), found.end(), stamp), found.end()) << stamp.x() << "," << stamp.y();
            for (const QRectF& rect : found)
                EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                        [&](const QRectF& AStamp) { return AStamp.intersects(rect); }));
            EXPECT_TRUE(std::is_sorted(found.begin(), found.end(), order));
        }
        else
        {
            std::vector<QRectF> best(found.begin(), found.begin() + 5);
            std::sort(best.begin(), best.end(), order);
            EXPECT_EQ(best, expected);
        }
        EXPECT_DOUBLE_EQ(Run->nBestLevel, 100.0);
        EXPECT_EQ(Run->nBestBlackCount, GetBlackCount(Symbol()));
        EXPECT_TRUE(Dialogs.Calls.isEmpty());
    }
}

// A scanned sheet with walls, hatching and text: the sample cut from the
// first copy as the user cuts it, the whole run as the wizard runs it. The
// table shows every copy with its box around it and hardly anything else,
// with the worker the run takes (the indexed one on the 200-dpi scan, the
// sum worker on the 100-dpi scan with its grey edges and copies at other
// phases) and with the other one.
TEST_F(SymbolSearchRunTest, AScannedSheetShowsEveryCopyAndHardlyAnythingElse)
{
    // A framed symbol, and one whose ink lies mostly in a bar as thick as
    // the walls.
    // On grey scans the paper (with its noise) is paper, in the sample as on
    // the page.
    const struct
    {
        const char* Name;
        int Dpi;
        QImage Symbol;
        TqvSearchWorkerKind Kind;
        int Paper; // 255: black and white
    } cases[] = {
        {"panel at 200 dpi", 200, ScannedSheet::PanelSymbol(), TqvSearchWorkerKind::Indexed, 255},
        {"wall fixture at 200 dpi", 200, ScannedSheet::WallFixtureSymbol(), TqvSearchWorkerKind::Indexed, 255},
        {"panel at 100 dpi", 100, ScannedSheet::PanelSymbol(), TqvSearchWorkerKind::SOD, 255},
        {"wall fixture at 100 dpi", 100, ScannedSheet::WallFixtureSymbol(), TqvSearchWorkerKind::SOD, 255},
        {"panel at 200 dpi on grey paper 200", 200, ScannedSheet::PanelSymbol(), TqvSearchWorkerKind::Indexed, 200},
        {"wall fixture at 200 dpi on grey paper 230", 200, ScannedSheet::WallFixtureSymbol(),
         TqvSearchWorkerKind::Indexed, 230},
        {"panel at 100 dpi on grey paper 215", 100, ScannedSheet::PanelSymbol(), TqvSearchWorkerKind::SOD, 215},
    };
    for (const auto& c : cases)
        for (const bool runs : {true, false})
        {
            SCOPED_TRACE(testing::Message() << c.Name << (runs ? ", the run's worker" : ", the other worker"));
            ScannedSheet::TSheet sheet = ScannedSheet::MakeSheet(c.Dpi, c.Symbol);
            if (c.Paper < 255)
                sheet.Page = ScannedSheet::GreyScan(sheet.Page, c.Paper);
            Run->SetPage(Page(TiffGraphic(sheet.Page, c.Dpi)));
            ASSERT_EQ(Run->WorkerKind, c.Kind);
            if (!runs)
                Run->WorkerKind =
                    c.Kind == TqvSearchWorkerKind::SOD ? TqvSearchWorkerKind::Indexed : TqvSearchWorkerKind::SOD;
            const QRect first = sheet.Copies.front().adjusted(-4, -4, 4, 4);
            Sample.SetSampleFromRect(Run->PageBuffer,
                                     TRect{first.left(), first.top(), first.right() + 1, first.bottom() + 1});
            ASSERT_EQ(Sample.Bitmap().size(), sheet.Copies.front().size());
            ASSERT_TRUE(Search());
            EXPECT_TRUE(Dialogs.Calls.isEmpty()) << "no question of a very large result set";

            std::vector<QRect> shown;
            for (int i = 0; i < Run->memResults2.rowCount(); ++i)
            {
                const TqvSearchResult& r = Run->memResults2.Record(i);
                shown.emplace_back(r.X, r.Y, r.Width, r.Height);
            }
            // A copy is found when a shown box has its size and lies at most two
            // pixels off it.
            std::vector<bool> used(shown.size(), false);
            for (const QRect& copy : sheet.Copies)
            {
                const auto hit = std::find_if(shown.begin(), shown.end(), [&](const QRect& ABox) {
                    return ABox.size() == copy.size() && std::abs(ABox.left() - copy.left()) <= 2 &&
                           std::abs(ABox.top() - copy.top()) <= 2;
                });
                EXPECT_NE(hit, shown.end()) << "copy at " << copy.x() << "," << copy.y() << " " << copy.width() << "x"
                                            << copy.height();
                if (hit != shown.end())
                    used[size_t(hit - shown.begin())] = true;
            }
            EXPECT_LE(std::count(used.begin(), used.end(), false), 2) << shown.size() << " shown";
            EXPECT_LE(Run->memResults.Count(), 2 * int(sheet.Copies.size())) << "matches before the band filter";
        }
}

// A grey 100-dpi scan of copies turned and scaled a little among near
// misses (the symbol with its middle or right third gone): read by its own
// levels, its ink as black on white, each worker shows every copy and
// hardly a near miss, as on the black-and-white scan of the same sheet.
TEST_F(SymbolSearchRunTest, AGreyScanShowsItsCopiesAndNotItsNearMisses)
{
    const ScannedSheet::TScanSheet sheet = ScannedSheet::ScanLikeSheet(ScannedSheet::PanelSymbol(), 100, true, 261);
    for (const TqvSearchWorkerKind kind : {TqvSearchWorkerKind::SOD, TqvSearchWorkerKind::Indexed})
    {
        SCOPED_TRACE(kind == TqvSearchWorkerKind::SOD ? "sum worker" : "indexed worker");
        Run->SetPage(Page(TiffGraphic(sheet.Page, 100)));
        Run->WorkerKind = kind;
        const QRect first = sheet.Copies.front().adjusted(-4, -4, 4, 4);
        Sample.SetSampleFromRect(Run->PageBuffer, TRect{first.left(), first.top(), first.right() + 1, first.bottom() + 1});
        ASSERT_TRUE(Search());
        std::vector<QRect> shown;
        for (int i = 0; i < Run->memResults2.rowCount(); ++i)
        {
            const TqvSearchResult& r = Run->memResults2.Record(i);
            shown.emplace_back(r.X, r.Y, r.Width, r.Height);
        }
        // A shown box finds a copy when its centre lies near the copy's.
        const auto on = [](const QRect& ABox, const QRect& ACopy) {
            const QPointF d = QRectF(ABox).center() - QRectF(ACopy).center();
            return std::hypot(d.x(), d.y()) <= std::max(3.0, std::min(ACopy.width(), ACopy.height()) / 5.0);
        };
        for (const QRect& copy : sheet.Copies)
            EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QRect& B) { return on(B, copy); }))
                << "copy at " << copy.x() << "," << copy.y();
        int nearMisses = 0;
        for (const QRect& miss : sheet.NearMisses)
            nearMisses += std::any_of(shown.begin(), shown.end(), [&](const QRect& B) { return on(B, miss); });
        EXPECT_LE(nearMisses, 2) << "of " << sheet.NearMisses.size() << " near misses shown";
        EXPECT_LE(shown.size(), sheet.Copies.size() + 3);
    }
}

// Walls without a symbol, scanned at 200 and at 100 dpi: a wall under a
// symbol's heavy stroke is no copy of it, to either worker.
TEST_F(SymbolSearchRunTest, AScannedSheetOfWallsOnlyGivesNoResult)
{
    const struct
    {
        int Dpi;
        TqvSearchWorkerKind Kind;
    } cases[] = {{200, TqvSearchWorkerKind::Indexed}, {100, TqvSearchWorkerKind::SOD}};
    for (const auto& c : cases)
        for (const TqvSearchWorkerKind kind : {TqvSearchWorkerKind::Indexed, TqvSearchWorkerKind::SOD})
        {
            const ScannedSheet::TSheet sheet = ScannedSheet::MakeSheet(c.Dpi, QImage(), false);
            Run->SetPage(Page(TiffGraphic(sheet.Page, c.Dpi)));
            ASSERT_EQ(Run->WorkerKind, c.Kind);
            Run->WorkerKind = kind;
            const std::pair<const char*, QImage> symbols[] = {{"panel", ScannedSheet::PanelSymbol()},
                                                              {"wall fixture", ScannedSheet::WallFixtureSymbol()}};
            for (const auto& [name, symbol] : symbols)
            {
                SCOPED_TRACE(testing::Message()
                             << name << " at " << c.Dpi << " dpi"
                             << (kind == TqvSearchWorkerKind::SOD ? ", sum worker" : ", indexed worker"));
                // The sample as a scan at this resolution gives it.
                const ScannedSheet::TSheet withSymbol = ScannedSheet::MakeSheet(c.Dpi, symbol, false);
                const QRect first = withSymbol.Copies.front().adjusted(-4, -4, 4, 4);
                Sample.SetSampleFromRect(withSymbol.Page,
                                         TRect{first.left(), first.top(), first.right() + 1, first.bottom() + 1});
                ASSERT_TRUE(Search());
                EXPECT_TRUE(Dialogs.Calls.isEmpty());
                EXPECT_EQ(Run->memResults.Count(), 0);
            }
        }
}

TEST_F(SymbolSearchRunTest, ASearchWithoutMatchesGivesAnEmptyTable)
{
    QImage lines = BlankPage();
    QPainter(&lines).drawLine(10, 300, 790, 300);
    const struct
    {
        const char* Name;
        QImage Picture;
        bool Tiff;
    } cases[] = {{"blank PNG", BlankPage(), false}, {"lines on a 200-dpi TIFF", lines, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Run->SetPage(c.Tiff ? Page(TiffGraphic(c.Picture, 200)) : PngPage(c.Picture));
        ASSERT_TRUE(Search());
        EXPECT_EQ(Run->memResults.Count(), 0);
        EXPECT_EQ(Run->memResults2.rowCount(), 0);
        EXPECT_TRUE(Run->SearchResult.empty());
    }
}

TEST_F(SymbolSearchRunTest, TheChecksStopASearchBeforeAnythingChanges)
{
    Run->PageBuffer = FiveStamps().Page;
    Run->memResults.Append({});
    int hidden = 0;
    Run->OnHideEditing = [&] { ++hidden; };
    TSearchSample none;
    TSearchSample tiny;
    tiny.SetSample(Inked(1).copy(0, 0, 1, 1));
    const struct
    {
        const char* Name;
        TSearchSample* Sample;
        int Sensitivity;
        std::vector<int> Answers;
        std::vector<QString> Asked;
        std::vector<TMsgDlgType> Types;
        std::vector<int> Buttons;
    } cases[] = {
        {"low sensitivity refused", &Sample, 40, {mrCancel}, {TqvSymbolSearchRun::LowSensitivityText()}, {mtWarning},
         {mbOK | mbCancel}},
        {"no sample", &none, 55, {mrOk}, {TqvSymbolSearchRun::NoSampleText()}, {mtWarning}, {mbOK}},
        {"low sensitivity accepted, then no sample", &none, 45, {mrOk, mrOk},
         {TqvSymbolSearchRun::LowSensitivityText(), TqvSymbolSearchRun::NoSampleText()}, {mtWarning, mtWarning},
         {mbOK | mbCancel, mbOK}},
        {"ambiguous sample refused", &tiny, 55, {mrNo}, {TqvSymbolSearchRun::AmbiguousText()}, {mtInformation},
         {mbYes | mbNo}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Dialogs.Calls.clear();
        for (int a : c.Answers)
            Dialogs.answer(a);
        Run->Sample = c.Sample;
        Run->Sensitivity = c.Sensitivity;
        bool stop = false;
        Run->ExecutePageSearch(stop);
        EXPECT_TRUE(stop);
        ASSERT_EQ(size_t(Dialogs.Calls.size()), c.Asked.size());
        for (size_t i = 0; i < c.Asked.size(); ++i)
        {
            EXPECT_EQ(Dialogs.Calls[int(i)].Msg, c.Asked[i]);
            EXPECT_EQ(Dialogs.Calls[int(i)].Type, c.Types[i]);
            EXPECT_EQ(Dialogs.Calls[int(i)].Buttons, c.Buttons[i]);
        }
        EXPECT_EQ(hidden, 0);
        EXPECT_EQ(Run->memResults.Count(), 1);
        EXPECT_EQ(Run->ThreadDialog(), nullptr);
    }
    // An ambiguous sample the user accepts is searched for.
    Dialogs.answer(mrYes);
    Run->Sensitivity = 55;
    Run->Sample = &tiny;
    bool stop = true;
    Run->ExecutePageSearch(stop);
    EXPECT_FALSE(stop);
    EXPECT_EQ(hidden, 1);
    EXPECT_TRUE(WaitFor([&] { return Completed > 0; }));
}

TEST_F(SymbolSearchRunTest, CancelEndsTheWorkerAfterTheWizardIsFreedAndTheNextRunStartsClean)
{
    InstallProgressWindows();
    Run->PageBuffer = BusyPage(2400, 1600);
    Run->WorkerKind = TqvSearchWorkerKind::SOD;
    std::weak_ptr<TThreadController> controller;
    std::weak_ptr<TAutoCountThread> worker;
    bool sawRunning = false;
    Run->OnCloseWizard = [&] { delete Run.data(); };
    QTimer press;
    press.setInterval(5);
    QObject::connect(&press, &QTimer::timeout, [&] {
        // Cancel goes once the worker has started (the window shows first):
        // it must meet the search running.
        QProgressDialog* dialog = ShownProgressWindow();
        if (!dialog || !Run || Run->ThreadList.empty() || Run->ThreadList.front()->Thread.expired())
            return;
        controller = Run->ThreadList.front();
        worker = Run->ThreadList.front()->Thread;
        sawRunning = !worker.expired() && !controller.lock()->complete.load();
        press.stop();
        QPushButton* cancel = dialog->findChild<QPushButton*>();
        ASSERT_TRUE(cancel);
        cancel->click();
    });
    press.start();
    bool stop = true;
    Run->ExecutePageSearch(stop);
    EXPECT_FALSE(stop);
    EXPECT_TRUE(Run.isNull()) << "the wizard is freed at once";
    EXPECT_TRUE(sawRunning);
    // The worker stops at its next check, then frees itself, its controller
    // and what it found, touching nothing of the freed wizard.
    EXPECT_TRUE(WaitFor([&] { return worker.expired() && controller.expired(); }));
    EXPECT_EQ(ShownProgressWindow(), nullptr);

    // A new wizard's run starts clean.
    Run = new TqvSymbolSearchRun();
    Run->Sample = &Sample;
    Run->OnSearchCompleted = [this] { ++Completed; };
    Run->PageBuffer = FiveStamps().Page;
    Run->WorkerKind = TqvSearchWorkerKind::SOD;
    ASSERT_TRUE(Search());
    EXPECT_EQ(Run->memResults.Record(0).Level, 100.0);
    EXPECT_GE(Run->memResults.Count(), 5);
}

// The program's close (a session's end, SIGTERM) first closes its modal
// windows, the progress window among them: the search ends as Cancel ends
// it, at once and without a question, and the wizard closes.
TEST_F(SymbolSearchRunTest, ClosingTheProgressWindowEndsTheSearchAtOnceAndAsksNothing)
{
    InstallProgressWindows();
    Run->PageBuffer = BusyPage(4000, 3000);
    Run->WorkerKind = TqvSearchWorkerKind::SOD;
    bool wizardClosed = false;
    Run->OnCloseWizard = [&] { wizardClosed = true; };
    std::weak_ptr<TAutoCountThread> worker;
    QElapsedTimer sinceClose;
    QTimer close;
    close.setInterval(50);
    QObject::connect(&close, &QTimer::timeout, [&] {
        QProgressDialog* dialog = ShownProgressWindow();
        if (!dialog || Run->ThreadList.empty())
            return;
        worker = Run->ThreadList.front()->Thread;
        close.stop();
        sinceClose.start();
        dialog->reject();
    });
    close.start();
    bool stop = true;
    Run->ExecutePageSearch(stop);
    ASSERT_TRUE(sinceClose.isValid()) << "the progress window showed";
    EXPECT_LT(sinceClose.elapsed(), 2000) << "the search ended within two seconds of the close";
    EXPECT_TRUE(wizardClosed);
    EXPECT_TRUE(WaitFor([&] { return worker.expired(); }, 2000)) << "the worker ended";
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    EXPECT_EQ(Run->memResults.Count(), 0);
    EXPECT_EQ(ShownProgressWindow(), nullptr);
}

TEST_F(SymbolSearchRunTest, TheProgressWindowOfARealRunShowsSearchingAndAdvances)
{
    InstallProgressWindows();
    auto owner = std::make_unique<QWidget>();
    owner->resize(600, 400);
    owner->show();
    Run->Owner = owner.get();
    Run->PageBuffer = BusyPage(2000, 1400);
    Run->WorkerKind = TqvSearchWorkerKind::SOD;
    QStringList titles, labels;
    std::vector<int> values;
    QImage grab;
    QTimer look;
    look.setInterval(30);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (QProgressDialog* dialog = ShownProgressWindow())
        {
            titles << dialog->windowTitle();
            labels << dialog->labelText();
            values.push_back(dialog->value());
            EXPECT_EQ(dialog->parentWidget(), owner.get());
            if (grab.isNull() || dialog->value() > 0)
                grab = dialog->grab().toImage();
        }
    });
    look.start();
    ASSERT_TRUE(Search());
    look.stop();
    ASSERT_FALSE(values.empty());
    // A look may fall between the window's showing and its texts; every
    // text it had was this one.
    titles.removeAll(QString());
    labels.removeAll(QString());
    ASSERT_FALSE(titles.isEmpty());
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(titles.count(QStringLiteral("Searching...")), titles.size());
    EXPECT_EQ(labels.front(), QStringLiteral("Searching..."));
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_GT(values.back(), values.front()) << "the bar advances";
    EXPECT_FALSE(grab.isNull());
    EXPECT_GT(grab.width(), 100);
    EXPECT_EQ(ShownProgressWindow(), nullptr);
}

// ---- The stored sample --------------------------------------------------------------

TEST_F(SymbolSearchRunTest, RetreiveStoredSampleShowsACountsStoredSampleOrTheNoImagePicture)
{
    TqvTreeObject* takeoff = nullptr;
    TqvTreeObject *withSample = nullptr, *without = nullptr, *emptySample = nullptr;
    const QImage stored = Symbol();
    WithoutUndo([&] {
        TqvTreeObject* job = TqvTreeObject::New<TqvItem>(Root, false, QString(), QStringLiteral("Job"));
        takeoff = TqvTreeObject::New<TqvItem>(job, false, QString(), QStringLiteral("Takeoff"));
        withSample = TqvTreeObject::New<TqvItem>(takeoff, false, QStringLiteral("Count"), QStringLiteral("Doors"));
        without = TqvTreeObject::New<TqvItem>(takeoff, false, QStringLiteral("Count"), QStringLiteral("Lights"));
        emptySample = TqvTreeObject::New<TqvItem>(takeoff, false, QStringLiteral("Count"), QStringLiteral("Vents"));
        TqvRasterGraphic picture(TBitmapClass(), stored);
        TqvImageProperty::New(TqvImageProperty::StaticClass(), withSample->Properties(),
                              QStringLiteral("ZuriZezir sample"), &picture);
        TqvImageProperty::New(TqvImageProperty::StaticClass(), emptySample->Properties(),
                              QStringLiteral("ZuriZezir sample"), nullptr);
    });
    const QImage noImage = Inked(7);
    const QImage before = Inked(3);
    const struct
    {
        const char* Name;
        QString GUID;
        QImage Picture;
        bool Empty;
    } cases[] = {
        {"stored sample", withSample->GetGUID(), stored, false},
        {"no property", without->GetGUID(), noImage, true},
        {"empty picture", emptySample->GetGUID(), noImage, true},
        {"count not found", QStringLiteral("{00000000-0000-0000-0000-000000000001}"), before, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TExistingCountRow row{c.GUID, before, false};
        EXPECT_TRUE(RetreiveStoredSample(Root, row, noImage));
        EXPECT_EQ(row.COUNT_SAMPLE.convertToFormat(QImage::Format_ARGB32),
                  c.Picture.convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(row.EMPTY_SAMPLE, c.Empty);
    }
}

} // namespace qvSymbolSearchRunTestFile
