/*
 * Takes a symbol search from the user's go-ahead to a filled result table while events keep being
 * handled. ExecutePageSearch asks about weak settings, RunSearch opens the progress window and
 * waits in its own event loop, ThreadDialogShow starts the workers and a timer polls their
 * controllers. Once all are complete, their points are merged, thinned of double hits and stored
 * with pictures; a later timer shot counts the ink, sets the filter and tells the wizard.
 * Callbacks and events may free the run, so RunSearch and Timer_SearchCompleted watch it through a
 * QPointer.
 */
#include "autocount/qvSymbolSearchRun.h"

#include "autocount/qvAutoCountThreadSOD.h"
#include "autocount/qvAutoCountThreadUnit.h"
#include "autocount/qvPaperLevel.h"
#include "autocount/qvSearchSample.h"
#include "base/qvBaseServices.h"
#include "model/qvProgress.h"
#include "model/qvServices.h"
#include "model/qvTreeObjects.h"
#include "pages/qvGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvRasterGraphic.h"
#include "shell/MainUnit.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

TqvSearchWorkerKind SearchWorkerKindFor(TqvGraphic* AGraphic)
{
    if (!AGraphic)
        return TqvSearchWorkerKind::SOD;
    const TqvGraphicClass* kind = AGraphic->GraphicClass();
    const bool tiff = kind && (kind->InheritsFrom(TTiffGraphicClass()) || kind->InheritsFrom(TTifGraphicClass()));
    // The limit is exclusive: a TIFF at exactly 100 dpi still gets the SOD worker.
    return tiff && AGraphic->DpiX() > 100 ? TqvSearchWorkerKind::Indexed : TqvSearchWorkerKind::SOD;
}

TRect SearchArea(bool ARegionIsSet, const TFloatRect& ARegion, QSize ABuffer)
{
    // The region is rounded but not clipped here, so the area can reach beyond the buffer.
    if (ARegionIsSet)
        return TRect{RoundHalfEven(float(ARegion.Left)), RoundHalfEven(float(ARegion.Top)),
                     RoundHalfEven(float(ARegion.Right)), RoundHalfEven(float(ARegion.Bottom))};
    return TRect{0, 0, ABuffer.width(), ABuffer.height()};
}

TRect WorkerArea(const TRect& AArea, QSize ASample, int AThreadCount)
{
    int w = (AArea.Right - AArea.Left) / std::max(AThreadCount, 1);
    const int side = std::max(ASample.width(), ASample.height());
    if (2 * side > w)
        w = 2 * side;
    // The sample's width is added so that a symbol starting in the last column of the strip still
    // fits. An area 1000 wide, 4 workers and a 60 x 40 sample give w 250 and a width of 310; a 200
    // x 40 sample raises w to 400 and the width to 600.
    return TRect{AArea.Left, AArea.Top, AArea.Left + w + ASample.width(), AArea.Bottom};
}

TqvGridDims ResetDBCtrlGridDims(QSize AGrid, int nHeight, int nWidth)
{
    TqvGridDims dims;
    // Tile sizes of zero or less return the default dims and never reach the divisions below.
    if (nHeight <= 0 || nWidth <= 0)
        return dims;
    dims.PanelHeight = nHeight;
    dims.Rows = AGrid.height() / nHeight;
    // 24 pixels are set aside before the columns are counted: a grid 500 wide with tiles of 100
    // gets 4 columns, not 5. The lower bound keeps a very narrow grid from a negative count.
    dims.Columns = std::max((AGrid.width() - 24) / nWidth, 0);
    // The spare width is spread over the columns.
    const int r = AGrid.width() % nWidth;
    dims.PanelWidth = r != 0 ? nWidth + dims.Columns / r : nWidth + dims.Columns;
    return dims;
}

TqvGridPosition CalcGridPosition(QSize AGrid, const TqvGridDims& ADims, int X, int Y)
{
    TqvGridPosition p;
    // The tile size follows from the grid and its counts, not from PanelWidth and PanelHeight;
    // with no columns or rows it is 0 and the position stays in the first tile.
    const int tileWidth = ADims.Columns > 0 ? AGrid.width() / ADims.Columns : 0;
    const int tileHeight = ADims.Rows > 0 ? AGrid.height() / ADims.Rows : 0;
    p.nBlockColumn = tileWidth > 0 ? X / tileWidth : 0;
    p.nBlockRow = tileHeight > 0 ? Y / tileHeight : 0;
    // The index counts from 1, row by row. In a 400 x 300 grid of 4 columns and 3 rows, the point
    // (250, 120) is in column 2, row 1, which gives 1 * 4 + 2 + 1 = 7.
    p.nHotIndex = p.nBlockRow * ADims.Columns + p.nBlockColumn + 1;
    return p;
}

TqvSymbolSearchRun::TqvSymbolSearchRun(QObject* AParent) : QObject(AParent)
{
    memResults2.setSourceModel(&memResults);
    memResults.Open();
    // The list holds a controller for each thread from the start, so the destructor can walk it
    // even if no search was run.
    for (int i = 0; i < ThreadCount; ++i)
        ThreadList.push_back(std::make_shared<TThreadController>());
}

TqvSymbolSearchRun::~TqvSymbolSearchRun()
{
    // A worker still running keeps its controller; it is asked to stop and
    // frees it (with its results) when it ends.
    for (const TThreadControllerPtr& controller : ThreadList)
        if (auto worker = controller->Thread.lock(); worker && !controller->complete.load())
            worker->Terminate();
    // This wakes a RunSearch still waiting in its loop; it finds its QPointer null and leaves
    // without touching a member.
    if (FDialogLoop)
        FDialogLoop->quit();
}

void TqvSymbolSearchRun::SetPage(TqvPage* APage)
{
    // Buffer and worker kind must come from the same page. Without a page the buffer is null and
    // the kind is SOD.
    PageBuffer = APage ? APage->ImageBuffer32() : QImage();
    WorkerKind = SearchWorkerKindFor(APage ? APage->GetImage().get() : nullptr);
}

QString TqvSymbolSearchRun::LowSensitivityText()
{
    return QStringLiteral("Low sensitivity could produce a very wide result set and take a while to execute. "
                          "Do you wish to proceed?");
}

QString TqvSymbolSearchRun::NoSampleText()
{
    return QStringLiteral("A search sample has not been set.");
}

QString TqvSymbolSearchRun::AmbiguousText()
{
    return QStringLiteral("The sample you are attempting to search for is ambiguous and may result in a very large "
                          "result set.  Try making a larger sample and/or a sample with more definition (w/b ratio).  "
                          "Do you wish to proceed with the search?");
}

QString TqvSymbolSearchRun::LargeResultSetText(int ACount)
{
    return QStringLiteral("This search has produced a very large result set of %1 items. A result set this large is "
                          "usually the result of an ambiguous sample.  Try sampling something larger and/or with more "
                          "definition, or setting the sensitivity higher. Show the result set?")
        .arg(ACount);
}

void TqvSymbolSearchRun::ExecutePageSearch(bool& Stop)
{
    // Every early return leaves Stop true; RunSearch alone sets it to false, once the search
    // really begins.
    Stop = true;
    // A sensitivity of 49 asks, 50 does not.
    if (Sensitivity < 50 && DialogService()->MessageDlg(LowSensitivityText(), mtWarning, mbOK | mbCancel) != mrOk)
        return;
    // An emptied sample still has its layer and passes here; its width of 0 then brings up the
    // ambiguity question.
    if (!Sample || !Sample->HasSampleLayer())
    {
        DialogService()->MessageDlg(NoSampleText(), mtWarning, mbOK);
        return;
    }
    if (Sample->TestForAmbiguity() &&
        DialogService()->MessageDlg(AmbiguousText(), mtInformation, mbYes | mbNo) != mrYes)
        return;
    RunSearch(Stop);
}

void TqvSymbolSearchRun::RunSearch(bool& Stop)
{
    Stop = true;
    if (!Sample || !Sample->HasSampleLayer())
        return;
    // The callback and the event handling below can delete this run, which sets the pointer to
    // null.
    QPointer<TqvSymbolSearchRun> self(this);
    if (OnHideEditing)
        OnHideEditing();
    QCoreApplication::processEvents();
    if (!self)
        return;

    Stop = false;
    // Closing first matters: Open does nothing on an open table, so the old rows and numbers would
    // stay.
    memResults.Close();
    memResults.Open();
    PointerTools()->CancelCurrentTool();
    const QList<QImage> templates = Sample->SetThreadBitmaps(MirrorSearch);

    // The modal progress window: the run's own event loop waits while the
    // window's timer polls the worker.
    FCancelPressed = false;
    FCancelled = false;
    FDialogPosition = 0;
    FThreadDialog = ProgressService()->Start(Owner, &FCancelPressed, 100);
    FThreadDialog->SetCaption(QStringLiteral("Searching..."));
    FThreadDialog->SetModal(true);
    FThreadDialog->UpdateStatus(QStringLiteral("Searching..."), QString(), 0);
    QEventLoop loop;
    // Loop and timer live in this call's frame. The members let other methods reach them and are
    // reset once the loop has ended.
    FDialogLoop = &loop;
    QTimer timer;
    FProgressTimer = &timer;
    timer.setInterval(200);
    connect(&timer, &QTimer::timeout, this, &TqvSymbolSearchRun::ThreadDialogProgress);
    // The program closing ends the search as Cancel does: nothing runs on or
    // asks after the main window has gone.
    QMetaObject::Connection closing;
    if (MainForm)
        closing = connect(MainForm, &TMainForm::Closed, this, [this] { FCancelPressed = true; });
    // The templates travel in a member, as ThreadDialogShow takes no arguments; it empties the
    // list when the workers have them.
    FTemplates = templates;
    ThreadDialogShow();
    timer.start();
    // Returns after CloseThreadDialog or the destructor has called quit. By then the results are
    // in the table, or the search was cancelled.
    loop.exec();
    if (!self)
        return;
    // Otherwise the connections would pile up with each search for as long as the run lives.
    disconnect(closing);
    FDialogLoop = nullptr;
    FProgressTimer = nullptr;
    QCoreApplication::processEvents();
    if (!self)
        return;
    if (FCancelled && OnCloseWizard)
        OnCloseWizard(); // may free this run: nothing of it is touched after
}

void TqvSymbolSearchRun::ThreadDialogShow()
{
    FDisplayResultSet = true;
    const TRect area = SearchArea(FRegionIsSet, FRegionOfInterest, PageBuffer.size());
    const QSize sample = Sample ? Sample->Bitmap().size() : QSize();
    LastWorkerArea = WorkerArea(area, sample, ThreadCount);
    if (MainForm)
        MainForm->nAutoCountRegion = uint8_t(RegionRecNo);
    LastWorkerKind = WorkerKind;

    for (TThreadControllerPtr& controller : ThreadList)
    {
        // A fresh controller each search: a worker of an earlier, cancelled
        // search may still hold the old one.
        controller = std::make_shared<TThreadController>();
        std::shared_ptr<TAutoCountThread> worker;
        if (WorkerKind == TqvSearchWorkerKind::Indexed)
            worker = TAutoCountIndexSearch::Create();
        else
            worker = TAutoCountSOD::Create();
        // The controller refers to its worker weakly while the worker holds the controller, so the
        // two do not keep each other alive.
        controller->Thread = worker;
        worker->Area = LastWorkerArea;
        worker->transparency = Transparency;
        worker->SetSearchImage(PageBuffer);
        // Read after the image is set, and kept so that CreateResultTable whitens the result
        // pictures by the same threshold.
        FPaperThreshold = worker->PaperThreshold();
        // Tolerance runs against sensitivity: 80 gives 20, and 100 gives 0.
        worker->tolerance = 100 - Sensitivity;
        worker->Controller = controller;
        worker->AddBitmapList(FTemplates);
        // The handler must be in place before Resume, or a worker that ends at once would never be
        // marked complete.
        worker->SetTerminateHandler([this](TAutoCountThread& ASender) { ThreadTerminate(ASender); }, this);
        worker->Resume();
    }
    FTemplates.clear();
}

void TqvSymbolSearchRun::ThreadDialogProgress()
{
    // Cancel is looked at first, so it wins even if the workers have finished since the last tick.
    if (FCancelPressed)
    {
        ThreadDialogCancel();
        return;
    }
    float sum = 0;
    bool complete = true;
    for (const TThreadControllerPtr& controller : ThreadList)
    {
        // Relaxed order is enough for a number that is only displayed. The flag below uses the
        // default order, so what was written before it was set can be read here.
        sum += controller->progress.load(std::memory_order_relaxed);
        complete = complete && controller->complete.load();
    }
    // The window shows the mean: 40 and 60 from two workers give 50.
    FDialogPosition = int(std::lround(sum / float(ThreadCount)));
    if (FThreadDialog)
        FThreadDialog->UpdateStatus(QStringLiteral("Searching..."), QString(), FDialogPosition);
    if (!complete)
        return;
    // Closing comes first, so the question about a large result set does not appear behind a modal
    // progress window. The quit takes effect only when this handler returns, after the table has
    // been filled.
    CloseThreadDialog();
    FinializeThreads();
    UpdatePageImage(true);
    // The ink count waits for a shot of its own, so that this handler can return and RunSearch's
    // loop can end. With the run as context, the shot is dropped if the run is deleted first.
    QTimer::singleShot(200, this, &TqvSymbolSearchRun::Timer_SearchCompleted);
}

void TqvSymbolSearchRun::CloseThreadDialog()
{
    // The question in FinializeThreads handles events while it is open; a timer still running
    // would then enter the completion steps a second time.
    if (FProgressTimer)
        FProgressTimer->stop();
    FThreadDialog.reset();
    if (FDialogLoop)
        FDialogLoop->quit();
}

void TqvSymbolSearchRun::ThreadDialogCancel()
{
    // The workers stop at their next check; each frees its controller and
    // the results it collected when it ends, on its own data.
    for (TThreadControllerPtr& controller : ThreadList)
    {
        if (!controller->complete.load())
            if (auto worker = controller->Thread.lock())
                worker->Terminate();
        // The new controller cuts the run off from the old worker: whatever that still writes goes
        // to an object this run no longer reads.
        controller = std::make_shared<TThreadController>();
    }
    ClearSearchResults();
    memResults.Close();
    // RunSearch reads this after its loop and then closes the wizard.
    FCancelled = true;
    CloseThreadDialog();
}

void TqvSymbolSearchRun::ThreadTerminate(TAutoCountThread& ASender)
{
    // The mark goes to the sender's own controller, not to an entry of ThreadList, so a late
    // worker of a cancelled search cannot complete a newer one.
    if (ASender.Controller)
        ASender.Controller->complete.store(true);
}

void TqvSymbolSearchRun::FinializeThreads()
{
    CombineThreadResults();
    // The raw number of hits is judged here, before double ones are dropped. After a refusal the
    // table stays empty, but the completion callback still comes.
    if (int(SearchResult.size()) > LargeResultSet &&
        DialogService()->MessageDlg(LargeResultSetText(int(SearchResult.size())), mtWarning, mbYes | mbNo) != mrYes)
    {
        ClearSearchResults();
        return;
    }
    // Double hits go before the table is built, since each record costs a picture cut from the
    // page.
    SearchForDoubleStrike();
    FDisplayResultSet = int(SearchResult.size()) < LargeResultSet;
    CreateResultTable();
    UpdatePageImage(true);
}

void TqvSymbolSearchRun::CombineThreadResults()
{
    for (const TThreadControllerPtr& controller : ThreadList)
    {
        if (!controller->complete.load())
            continue;
        // The order of the controllers is kept. It decides which of two double hits survives and
        // which record becomes the reference for the band.
        SearchResult.insert(SearchResult.end(), controller->Results.begin(), controller->Results.end());
        controller->Results.clear();
    }
}

void TqvSymbolSearchRun::SearchForDoubleStrike()
{
    std::vector<TNewPoint> kept;
    kept.reserve(SearchResult.size());
    // Each hit is compared with those already kept, so the earliest of a cluster stays, even if a
    // later one has a higher Sensitivity.
    for (const TNewPoint& candidate : SearchResult)
    {
        const float sx = float(candidate.FoundAt.Left + candidate.FoundAt.Right) / 2.0f;
        const float sy = float(candidate.FoundAt.Top + candidate.FoundAt.Bottom) / 2.0f;
        const bool inside = std::any_of(kept.begin(), kept.end(), [&](const TNewPoint& AEarlier) {
            const TFloatRect& r = AEarlier.FoundAt;
            const float cx = float(r.Left + r.Right) / 2.0f;
            const float cy = float(r.Top + r.Bottom) / 2.0f;
            const float hw = float(r.Right - r.Left) / 2.0f;
            const float hh = float(r.Bottom - r.Top) / 2.0f;
            // A kept box from 100 to 140 has its centre at 120 and a half width of 20. With
            // matching heights, a centre at 139 is dropped and one at 140 stays, because the upper
            // bound is exclusive.
            return cx - hw <= sx && sx < cx + hw && cy - hh <= sy && sy < cy + hh;
        });
        if (!inside)
            kept.push_back(candidate);
    }
    SearchResult.swap(kept);
}

void TqvSymbolSearchRun::CreateResultTable()
{
    // Only the proxy's own signals are held back; it still follows the table, but its listeners
    // are not told of each row.
    const QSignalBlocker blocker(&memResults2);
    for (const TNewPoint& point : SearchResult)
    {
        const QRect rect(QPoint(RoundHalfEven(float(point.FoundAt.Left)), RoundHalfEven(float(point.FoundAt.Top))),
                         QPoint(RoundHalfEven(float(point.FoundAt.Right)) - 1,
                                RoundHalfEven(float(point.FoundAt.Bottom)) - 1));
        // Paper outside the page is white, as the workers see it.
        QImage picture(rect.size().expandedTo(QSize(0, 0)), QImage::Format_ARGB32);
        picture.fill(0xFFFFFFFF);
        if (!picture.isNull() && !PageBuffer.isNull())
        {
            QPainter p(&picture);
            // Source mode copies the page's pixels with their alpha instead of blending them with
            // the white below.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            const QRect onPage = rect.intersected(PageBuffer.rect());
            p.drawImage(onPage.topLeft() - rect.topLeft(), PageBuffer, onPage);
            p.end();
            // Paper as the worker saw it, so that the band counts ink only.
            WhitenPaper(picture, FPaperThreshold, &GreyAverage);
        }
        TqvSearchResult record;
        record.X = int(point.FoundAt.Left);
        record.Y = int(point.FoundAt.Top);
        record.Width = rect.width();
        record.Height = rect.height();
        record.Level = point.Sensitivity;
        record.Image = std::move(picture);
        memResults.Append(std::move(record));
    }
    SearchResult.clear();
}

void TqvSymbolSearchRun::ClearSearchResults()
{
    SearchResult.clear();
    SearchResult.shrink_to_fit();
}

void TqvSymbolSearchRun::Timer_SearchCompleted()
{
    QPointer<TqvSymbolSearchRun> self(this);
    // Pending events may delete the run, hence the test that follows.
    QCoreApplication::processEvents();
    if (!self)
        return;
    GenWhiteBlackCount();
    if (OnSearchCompleted)
        OnSearchCompleted();
    if (!self)
        return;
    UpdatePageImage(true);
}

bool TqvSymbolSearchRun::GenWhiteBlackCount()
{
    // An empty table leaves the best values, the image sizes and the filter as they were.
    if (memResults.Count() == 0)
        return true;
    // The first record in table order is the reference: its ink becomes the middle of the band.
    const TqvSearchResult& first = memResults.Record(0);
    nBestLevel = first.Level;
    nBestBlackCount = GetBlackCount(first.Image);
    nImageHeight = first.Image.height() + 40;
    nImageWidth = first.Image.width() + 40;
    // The larger side serves for both, which makes the tiles square: a 30 x 50 picture gives 70
    // and 90, so 90 x 90.
    nImageHeight = nImageWidth = std::max(nImageHeight, nImageWidth);
    // Appended records have a count of 0, which the band refuses, so the counts must be filled in
    // before the filter is applied.
    for (int row = 0; row < memResults.Count(); ++row)
        memResults.Update(row, [](TqvSearchResult& ARecord) {
            ARecord.BlackCount = GetBlackCount(ARecord.Image);
            ARecord.GUID = NewGUIDText();
        });
    ApplyFilter();
    return true;
}

void TqvSymbolSearchRun::ApplyFilter()
{
    // The proxy has its own copy of the best count, which must be current before the rows are
    // judged again.
    memResults2.BestBlackCount = nBestBlackCount;
    memResults2.Refilter();
}

void TqvSymbolSearchRun::UpdatePageImage(bool AEnabled)
{
    if (OnUpdatePageImage)
        OnUpdatePageImage(AEnabled);
}

void TqvSymbolSearchRun::tb_TolderanceMouseUp(int APosition)
{
    // The clamp also serves AdjustTrackBar, whose steps could otherwise run past either end.
    memResults2.Band = std::clamp(APosition, BandMinimum, BandMaximum);
    ApplyFilter();
    UpdatePageImage(true);
    if (OnBandChanged)
        OnBandChanged();
}

void TqvSymbolSearchRun::AdjustTrackBar(int nDir)
{
    tb_TolderanceMouseUp(memResults2.Band + nDir);
}

void TqvSymbolSearchRun::cb_FilterBlackCountClick(bool AChecked)
{
    memResults2.FilterBlackCount = AChecked;
    // The proxy has not been refiltered yet, so this is the first row shown under the previous
    // setting. If none is shown, the best count stays.
    if (memResults2.rowCount() > 0)
        nBestBlackCount = memResults2.Record(0).BlackCount;
    ApplyFilter();
}
