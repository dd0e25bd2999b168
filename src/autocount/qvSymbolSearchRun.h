// The search run of the symbol count wizard: the checks before a search, one
// search worker behind the modal progress window, and the collection of its
// matches into the result table: doubles dropped, each result with its
// picture from the page and its count of non-white pixels, filtered to a
// band around the first result's count. The wizard owns the run and shows
// its table; the run touches no window but the progress window.
#pragma once

#include "autocount/qvAutoCountThread.h"
#include "autocount/qvSearchResultTable.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

class IqvProgressWindow;
class QEventLoop;
class QTimer;
class TSearchSample;
class TqvGraphic;
class TqvPage;

enum class TqvSearchWorkerKind { Indexed, SOD };

// The indexed worker for a TIFF picture of more than 100 dpi across, the
// sum-of-differences worker for anything else.
TqvSearchWorkerKind SearchWorkerKindFor(TqvGraphic* AGraphic);

// The area searched: the region of interest rounded to whole pixels, else the
// whole buffer.
TRect SearchArea(bool ARegionIsSet, const TFloatRect& ARegion, QSize ABuffer);
// The worker's area for one slice of the search area: (L, T, L + w + sample
// width, B), w the area's width per thread, at least twice the sample's
// larger side.
TRect WorkerArea(const TRect& AArea, QSize ASample, int AThreadCount = 1);

// The result grid's tiles for a grid of AGrid pixels and tiles of
// APanelHeight x APanelWidth (before the spread of the spare width).
struct TqvGridDims
{
    int Rows = 0;
    int Columns = 0;
    int PanelHeight = 0;
    int PanelWidth = 0;
};
TqvGridDims ResetDBCtrlGridDims(QSize AGrid, int nHeight, int nWidth);

// The tile under the pointer at (X, Y) of the grid.
struct TqvGridPosition
{
    int nBlockColumn = 0;
    int nBlockRow = 0;
    // 1-based number of the tile.
    int nHotIndex = 0;
};
TqvGridPosition CalcGridPosition(QSize AGrid, const TqvGridDims& ADims, int X, int Y);

class TqvSymbolSearchRun : public QObject
{
    Q_OBJECT
public:
    static constexpr int ThreadCount = 1;
    static constexpr int LargeResultSet = 5000;

    explicit TqvSymbolSearchRun(QObject* AParent = nullptr);
    ~TqvSymbolSearchRun() override;

    // ---- What the wizard sets ------------------------------------------------
    // The wizard's sample (not owned).
    TSearchSample* Sample = nullptr;
    // The sensitivity track bar (hidden, at 55): tolerance is 100 minus it.
    int Sensitivity = 55;
    bool MirrorSearch = true;
    bool Transparency = true;
    bool FRegionIsSet = false;
    TFloatRect FRegionOfInterest;
    // The page's 32-bit image buffer and the worker its picture asks for.
    QImage PageBuffer;
    TqvSearchWorkerKind WorkerKind = TqvSearchWorkerKind::SOD;
    // Takes both from the page.
    void SetPage(TqvPage* APage);
    // The focused region's record number, kept in nAutoCountRegion.
    int RegionRecNo = 0;
    // The window the progress window is centred on.
    QPointer<QObject> Owner;

    // Step 5 of the checks: the wizard hides its editing controls.
    std::function<void()> OnHideEditing;
    // The wizard's UpdatePageImage: enables and repaints the plan view.
    std::function<void(bool AEnabled)> OnUpdatePageImage;
    // After Timer_SearchCompleted has counted and filtered the results: the
    // wizard shows the result grid and the band track bar.
    std::function<void()> OnSearchCompleted;
    // The band changed: the wizard focuses the result grid.
    std::function<void()> OnBandChanged;
    // Cancel in the progress window: the wizard closes (and may free this
    // run at once).
    std::function<void()> OnCloseWizard;

    // ---- The run --------------------------------------------------------------
    // Checks and runs a search; Stop is true when it was not started.
    void ExecutePageSearch(bool& Stop);
    // The search itself, without the checks and their questions (a sample
    // is still required); Stop is true when it was not started.
    void RunSearch(bool& Stop);
    // The progress window's handlers.
    void ThreadDialogShow();
    void ThreadDialogProgress();
    void ThreadDialogCancel();
    // A worker has ended (main thread).
    void ThreadTerminate(TAutoCountThread& ASender);

    void FinializeThreads();
    void CombineThreadResults();
    void SearchForDoubleStrike();
    void CreateResultTable();
    void ClearSearchResults();
    void Timer_SearchCompleted();
    bool GenWhiteBlackCount();

    // ---- The band filter ------------------------------------------------------
    static constexpr int BandMinimum = 10;
    static constexpr int BandMaximum = 150;
    int Band() const { return memResults2.Band; }
    // Releasing the band track bar at APosition.
    void tb_TolderanceMouseUp(int APosition);
    // The grid's keypad plus and minus.
    void AdjustTrackBar(int nDir);
    // "Filter BlackCount" clicked: the first shown record's count is the best.
    void cb_FilterBlackCountClick(bool AChecked);

    // ---- State ------------------------------------------------------------------
    std::vector<TThreadControllerPtr> ThreadList;
    std::vector<TNewPoint> SearchResult;
    TqvSearchResultTable memResults;
    TqvSearchResultFilter memResults2;
    bool FDisplayResultSet = false;
    double nBestLevel = 0;
    int nBestBlackCount = 0;
    int nImageHeight = 90;
    int nImageWidth = 90;
    // The progress window while a search runs (nil otherwise).
    IqvProgressWindow* ThreadDialog() const { return FThreadDialog.get(); }
    int ThreadDialogPosition() const { return FDialogPosition; }
    // The worker's area and kind of the last search.
    TRect LastWorkerArea;
    TqvSearchWorkerKind LastWorkerKind = TqvSearchWorkerKind::SOD;
    // The questions' texts.
    static QString LowSensitivityText();
    static QString NoSampleText();
    static QString AmbiguousText();
    static QString LargeResultSetText(int ACount);

private:
    void ApplyFilter();
    void UpdatePageImage(bool AEnabled);
    void CloseThreadDialog();

    std::unique_ptr<IqvProgressWindow> FThreadDialog;
    QList<QImage> FTemplates;
    QEventLoop* FDialogLoop = nullptr;
    QTimer* FProgressTimer = nullptr;
    // The page's paper level of the last search: its result pictures show
    // paper white, as the worker saw it.
    int FPaperThreshold = 255;
    bool FCancelPressed = false;
    bool FCancelled = false;
    int FDialogPosition = 0;
};
