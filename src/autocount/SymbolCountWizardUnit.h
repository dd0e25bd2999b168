// The symbol count wizard: a modeless tool window over the plan view that
// leads through the count (a new one with name, type, colour and sample, or
// one of the job), the region of the page to search and the search itself,
// and marks the regions and the results on the plan view. It exists at most
// once, in frmSymbolCountWizard, and answers the model's IqvAutoCount.
#pragma once

#include "autocount/qvCountLibrary.h"
#include "autocount/qvCountPlacing.h"
#include "autocount/qvExistingCounts.h"
#include "autocount/qvRegionsOfInterest.h"
#include "autocount/qvResultMarking.h"
#include "model/qvObjectGuard.h"
#include "shell/forms/qvForm.h"

#include <QColor>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTableView;
class QTimer;
class QToolButton;
class TImageForm;
class TqvCountLibraryPage;
class TqvSection;
class TSampleEditor;
class TqvPage;
class TqvRegionThumbnail;
class TqvSymbolSearchRun;
class TqvTakeoffItem;

class TfrmSymbolCountWizard : public TqvForm
{
    Q_OBJECT
public:
    explicit TfrmSymbolCountWizard(QWidget* AParent = nullptr);
    ~TfrmSymbolCountWizard() override;

    // Creates the wizard when none exists and shows it, modeless.
    static void Execute();
    // Continues counting for a takeoff item: the wizard (created hidden when
    // none exists) starts the region tool; the drawn region is searched with
    // the item's stored sample.
    static void LaunchROIExecute(TqvObject* AObject);

    void LaunchSearchWithFocusedObject();
    bool LoadPageIntoThumbnail();
    void DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert) override;
    void Localize() override;

    // ---- Fields -----------------------------------------------------------------
    TqvGuardedRef<TqvPage> Page;
    QPointer<TImageForm> ActivatedImageForm;
    TqvGuardedRef<TqvTreeObject> RightClickedObject;
    bool bDigitizerRecord = false;
    bool bRegionPainting = false;
    bool bUpdatePageImage = false;
    QImage NoImage;

    // ---- Regions (page pixels) ----------------------------------------------------
    TqvRegionTable mt_ROI;
    TFloatRect FRegionOfInterest;
    bool FRegionIsSet = false;
    bool LoadRegionsIntoTable();
    void RetrieveAutoCountRegion();
    bool SaveSearchRegionsToPage();
    void SetAutoCountRegion(const TFloatRect& ARect);
    void SetRegionToFullPage(bool AEnablePlanView);
    void miResetRegionClick();
    void miNewRegionClick();
    void miClearRegionClick();
    void miClearAllRegionsClick();
    void FocusRegion(int ARegion);
    enum TMoveDirection { mdUp, mdDown, mdLeft, mdRight };
    void MoveRegion(bool AShift, bool ACtrl, TMoveDirection ADirection, bool AAlt);
    void DrawNonFocusedRegions();
    void UpdateGreenRegionOnThumb();
    void UpdateFocusedRegion();

    // ---- Navigation ----------------------------------------------------------------
    bool ValidateBeforeNavigating(int ATag);
    void Next_NavigateClick(int ATag);
    bool RegionPageShown() const;
    bool CountPageShown() const;
    bool ResultsPageShown() const;
    bool LibraryPageShown() const;
    void ShowColorGrid(bool AShow);
    bool ColorGridShown() const;
    void ShowLibrary(bool AShow);
    void CancelWizard();
    // The plan view enabled or disabled and repainted.
    void UpdatePageImage(bool AEnabled);

    // ---- Counts -------------------------------------------------------------------
    // mem_ExtgCount: the job's counts; FocusedObject: the count selected in
    // the plan view when the wizard was shown.
    TqvExistingCountTable mem_ExtgCount;
    TqvGuardedRef<TqvTakeoffItem> FocusedObject;
    void AquireExistingCounts();
    void LoadExistingCounts();
    // The current existing count's row (-1 without one) and its item.
    int CurrentExistingRow() const;
    // Switches between new-count and existing-count mode.
    void CheckBox_NewCountClick();
    bool SetSampleFromExtgCount();
    // The count definition read when placing.
    TqvCountDefinition CountDefinition() const;
    int CountTypeIndexValue() const;
    void SetCountType(int AIndex);
    // "Toggle Grid": the list or the tile view of the existing counts.
    void ToggleGrid();
    bool TilesShown() const;
    void LayoutTiles();
    void RecordWithExistingCount();
    void Button_UpdateClick();
    void AddCountToLibraryClick(const QString& ACatGUID);

    // ---- Results --------------------------------------------------------------------
    TqvResultMarking Marking;
    TqvGuardedRef<TqvSection> oLastSection;
    TqvGuardedRef<TqvSection> ARecordingSection;
    // PLACE; false when nothing was placed (the wizard then stays open).
    bool Button_AcceptClick();
    void Button_ManualClick();
    void Button_SelectALLClick();
    bool PlaceNewObjectsOnPage();
    // A left press on the shown result ARow.
    void ResultPressed(int ARow, bool AShift);
    void ShowBanners(bool AShow);
    // The shown results, in order.
    std::vector<TqvSearchResult> ShownResults() const;
    void RefreshResultButtons();

    // ---- Library ----------------------------------------------------------------------
    TqvCountLibrary Library;
    TqvCountLibraryPage* LibraryPage = nullptr;
    void TakeLibraryCount(const TqvLibCount& ACount);
    // Chooses an existing count (unchecks "New Count"); false when not listed.
    bool ChooseExistingCount(const QString& AGUID);
    // The stored sample of a count into the sample editor; false when none.
    bool TakeStoredSample(TqvTreeObject* ACount);
    TqvTakeoffItem* ChosenCount() const;
    QColor SwatchColor() const { return FSwatchColor; }
    void SetSwatchColor(const QColor& AColor);

    // ---- Controls ------------------------------------------------------------------
    QLabel* lblTitle = nullptr;
    QLabel* lblHeaderText = nullptr;
    QLabel* lblFooterText = nullptr;
    QPushButton* btnHow = nullptr;
    QPushButton* btnCancel = nullptr;
    QStackedWidget* Pages = nullptr;
    QWidget* pnlCount = nullptr;
    QWidget* pnlRegion = nullptr;
    QWidget* pnlResults = nullptr;
    QWidget* pnlLibrary = nullptr;
    // Count page.
    QLabel* lblCountTitle = nullptr;
    QLabel* lblCountHelp = nullptr;
    QCheckBox* cbNewCount = nullptr;
    QLineEdit* edCountName = nullptr;
    QCheckBox* cbScaled = nullptr;
    QComboBox* cbType = nullptr;
    QToolButton* btnColorSwatch = nullptr;
    QPushButton* btnPickSample = nullptr;
    QWidget* pnlDefinition = nullptr;
    QTableView* grdExistingCounts = nullptr;
    QListView* grdExistingTiles = nullptr;
    QMenu* mnuExistingCounts = nullptr;
    QAction* miRecordWithCount = nullptr;
    QAction* miToggleGrid = nullptr;
    QMenu* mnuAddToLibrary = nullptr;
    QLabel* lblCountName = nullptr;
    bool FTileKeysOff = false;
    int FShiftPressRow = -1;
    TqvTakeoffItem* FLastFocused = nullptr;
    QLabel* lblSearchFilter = nullptr;
    QLineEdit* edFilter = nullptr;
    QPushButton* btnClearFilter = nullptr;
    TSampleEditor* SampleEditor = nullptr;
    QLabel* lblAcquire = nullptr;
    QPushButton* btnUpdate = nullptr;
    QPushButton* btnLibrary = nullptr;
    QPushButton* btnCountPrev = nullptr;
    QPushButton* btnCountNext = nullptr;
    QFrame* pnlColorGrid = nullptr;
    QPushButton* btnColorGridCancel = nullptr;
    // Hidden controls of the layout.
    QCheckBox* cbMirrorSearch = nullptr;
    QCheckBox* cbTransparency = nullptr;
    QSlider* tbSensitivity = nullptr;
    QCheckBox* cbFilterBlackCount = nullptr;
    QCheckBox* cbRepeatable = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnAccept = nullptr;
    QPushButton* btnResultsPrev = nullptr;
    QCheckBox* cbFollowSelection = nullptr;
    QCheckBox* cbHideInvalid = nullptr;
    // Region page.
    QLabel* lblRegionTitle = nullptr;
    QLabel* lblRegionText = nullptr;
    QLabel* lblRegionRightClick = nullptr;
    TqvRegionThumbnail* Thumbnail = nullptr;
    QMenu* mnuThumbnail = nullptr;
    QAction* miResetRegion = nullptr;
    QAction* miNewRegion = nullptr;
    QAction* miClearRegion = nullptr;
    QAction* miClearAllRegions = nullptr;
    QPushButton* btnRegionPrev = nullptr;
    QPushButton* btnRegionNext = nullptr;
    // Results page.
    QListView* grdResults = nullptr;
    QLabel* lblFoundObject = nullptr;
    QLabel* lblPickLast = nullptr;
    QLabel* lblPickLast2 = nullptr;
    QMenu* mnuResults = nullptr;
    QAction* miSelectAllRecords = nullptr;
    QTimer* tmrRefresh = nullptr;
    QPushButton* btnPick = nullptr;
    QPushButton* btnPlace = nullptr;
    QLabel* lblWidth = nullptr;
    QLineEdit* edWidth = nullptr;
    QLabel* lblLength = nullptr;
    QLineEdit* edLength = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QSlider* tbBand = nullptr;
    QPushButton* btnResultsNext = nullptr;
    // Library page.
    QLabel* lblLibraryTitle = nullptr;
    QLabel* lblLibraryText = nullptr;
    QPushButton* btnLibraryCancel = nullptr;

    TqvSymbolSearchRun* Run() const { return FRun; }
    // The current record of the result grid (a row of the filtered table), -1
    // when none.
    int CurrentResult() const;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void keyReleaseEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

private:
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    bool HandleKeyUp(int AKey, Qt::KeyboardModifiers AModifiers, QObject* AReceiver);
    void BuildCountPage();
    void BuildRegionPage();
    void BuildResultsPage();
    void BuildLibraryPage();
    void ThumbResizing(const QRectF& ARect);
    void RefreshRegionButtons();
    void SwitchPage(QWidget* APage);
    void SearchCompleted();
    void StartRegionTool();

    TqvSymbolSearchRun* FRun = nullptr;
    QColor FSwatchColor;
    bool FShown = false;
    bool FClosing = false;
    QWidget* FPageBeforeLibrary = nullptr;
};

// The single wizard; nil while none exists.
extern QPointer<TfrmSymbolCountWizard> frmSymbolCountWizard;

// The wizard behind the model's AutoCount() (program start-up).
void InstallSymbolCountWizard();
