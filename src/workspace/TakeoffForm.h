#pragma once
// The Takeoff tab: the home-screen work area holding the ribbon of takeoff,
// page and markup commands, the image tabs (one plan view per tab), the side
// bars and a status bar with the drawing toggles. It keeps its commands
// enabled and pressed after the open job, the active page, the selection
// and the current pointer tool. The takeoff and markup commands are in
// TakeoffCommands.cpp.
#include "shell/forms/qvDockForm.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <functional>

#include <QPointer>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QToolButton;
class TImageForm;
class TqvNavBarGroup;
class TqvPageControl;
class TqvRibbon;
class TqvSection;
class TqvStatusBar;
class TqvTabSheet;
class TqvTakeoffSidebars;

// Whether a section class's class record options let a section record more
// points (the section kinds with options of their own answer theirs).
bool SectionClassAllowsMorePoints(TqvClass AClass);

class TTakeoffForm : public TqvFormDockForm
{
    Q_OBJECT
public:
    explicit TTakeoffForm(QWidget* AMainForm);
    ~TTakeoffForm() override;

    // Status bar panels.
    enum { spToolStatus = 0, spPosition = 1, spZoom = 2, spSnap = 3, spOrtho = 4, spFreehand = 5, spVerify = 6,
           spRecordMode = 7, spPath = 8, spConnection = 9 };

    // ---- Notifications ------------------------------------------------------------
    void ObjectSelectedChanged(TqvObject* AObject) override;
    void AliasLinked(TqvAlias* AAlias) override;
    void AliasUnLinked(TqvAlias* AAlias) override;
    void MouseActionStarted(TMouseAction* AMouseAction) override;
    void MouseActionEnded(TMouseAction* AMouseAction) override;
    void ActiveImageFormChanged(TImageForm* AImageForm) override;
    void ActivePageChanged(TqvPage* APage) override;
    void SettingChanged(TqvProperty* AProp) override;
    void Localize() override;
    void ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled) override;
    void RecordingModeChanged(TqvRecordMode AMode) override;
    void AppClosing() override;
    void FormClosing(TqvForm* AForm) override;
    void RefreshForm() override;
    int32_t GetDefaultIndex() const override { return 10; }

    // ---- Interfaces -------------------------------------------------------------------
    // A new plan view in a new image tab, captioned "<Select a Page>", docked
    // and shown.
    TImageForm* NewImageForm();
    void EvaluateEnabled();
    void EvaluateEnabledByJob();
    void UpdateTabsVisible();
    void UpdateHighlighterButton();
    void ApplyCurrentLayout();
    void UpdateNavGroup(TqvNavBarGroup* AGroup, bool ACreating);
    // Starts recording into ASection; nil: a new section on the active page
    // of the takeoff item focused in the pages side panel. False when there
    // is nothing to record into or the tool did not start.
    bool MaunallyCountAfterAutoCount(TqvSection* ASection);

    // True while the side bars are being built.
    bool LockNavbarUpdate() const;
    void SetLockNavbarUpdate(bool AValue);

    // True when a job is open; otherwise says "No job is currently open." in
    // a message box, so that a command needing a job never does nothing
    // silently.
    static bool RequireOpenJob();
    // The commands that need a job and stay clickable without one, to say so.
    QList<QAction*> JobFirstCommands() const;

    // The object focused in the pages side panel; the panel installs it
    // (nil until then).
    std::function<TqvTreeObject*()> PagesPanelFocusedObject;

    // ---- Takeoff and markup commands (TakeoffCommands.cpp) ---------------------------
    // ASender: the ribbon action, an entry of the type menu, or nil.
    void btnNewAreaClick(QObject* ASender);
    void btnNewLinearClick(QObject* ASender);
    void btnNewSegmentClick(QObject* ASender);
    void btnNewCountClick(QObject* ASender);
    // Fills a type menu ("New Area" first, then the matching types).
    void NewDigitizerPopup(QMenu* AMenu);
    void AddToToolDropdown(QMenu* AMenu, TqvTreeObject* AItem);
    void btnNewSectionClick();
    void btnRecordClick();
    void btnSymbolCountClick();
    void btnNoteClick();
    void btnDimensionClick(QObject* ASender);
    void btnTriangulateClick();
    void btnHighlighterClick();
    void HighlighterColorClick(const QColor& AColor);
    void btnNewImageClick();
    void btnNewOverlayClick(QObject* ASender);

    // Picks the picture file of "Image"; empty when cancelled. Tests put a
    // chooser of their own here.
    static std::function<QString(const QString& ATitle, const QStringList& AFilters)> PickPictureFile;

    // ---- Page, view and job commands (TakeoffPageCommands.cpp) ------------------------
    // Connects their buttons and fills the scale presets' menu.
    void ConnectPageCommands();
    void btnZoomClick();
    void btnPanClick();
    void btnScaleClick();
    void btnPitchClick();
    void btnLevelClick();
    void btnSetOriginClick();
    void btnOffsetOriginClick();
    void btnCropClick();
    void btnCalibrateClick();
    void btnZoomInClick();
    void btnZoomOutClick();
    void btnZoomToFitClick();
    // The 34 captions of the scale presets, in menu order.
    static QStringList ScalePresetCaptions();
    // A preset of the scale menu chosen (its caption).
    void ScalePresetClick(const QString& ACaption);
    // Checks the preset the active page was scaled with.
    void pmScalePopup();
    void btnBackClick();
    void btnFwdClick();
    // "Back" and "Fwd" follow the active view's history.
    void UpdateHistoryButtons();
    void btnRotateLeftClick();
    void btnRotateRightClick();
    void btnRotate180Click();
    void btnFlipVerticallyClick();
    void btnFlipHorizontallyClick();
    void btnInvertClick();
    void btnItemRotateLeftClick();
    void btnItemRotateRightClick();
    void btnItemFlipVerticallyClick();
    void btnItemFlipHorizontallyClick();
    // Shows or hides the objects of a type on the active page.
    void ShowHideByType(const char* ALogLine, const QString& AType, bool AVisible);
    void btnClosePageClick();
    void btnNewClick();
    void btnOpenClick();
    void btnPrintClick();
    void btnEmailClick();
    void btnAddPagesClick();
    void btnAddPagesFromPlanroomClick();
    void btnNewFromPlanroomClick();
    void btnPDFToTIFClick();
    void btnCPCToTIFClick();
    void btnDevKnowledgebaseClick();
    void btnSaveScreenshotClick();
    // Drops the Send Data panel, filled from the focused object, below the
    // ribbon's button.
    void btnSendDataClick();
    // The Send Data panel (made on first use; it keeps its captions between
    // popups) and the popup that holds it while open (nil otherwise).
    class TSendDataPanel* SendDataPanel();
    QWidget* SendDataPopup() const { return FSendDataPopup; }
    // The view's visible page as an image of the view's size (less the
    // scroll bars), written in the format the filter index chose.
    static bool SaveScreenshot(TImageForm* AView, const QString& AFileName, int AFilterIndex, QString& AError);

    // ---- Status bar and image tabs ------------------------------------------------------
    void StatusBarSnapClick();
    void StatusBarOrthoClick();
    void StatusBarFreeHandClick();
    void StatusBarVerifyClick();
    void StatusBarRecordModeClick();
    // Refreshes the images of the snapping menu (on popup).
    void pmSnappingPopup();
    void miEnableSnapClick();
    void miQuarvelleSnapClick();
    void miCADSnapClick();
    void miAxisSnapClick();
    // The images the snapping menu's entries use, by index.
    const QList<QIcon>& SnapImages() const { return FSnapImages; }
    void ImageTabsChange();
    void ImageTabsClose();
    void miNewTabClick();
    void miCloseTabClick();
    void miUndockClick();
    void ImageFormDockStateChanged(TqvDockForm* AForm);
    // The plan view of a sheet of the image tabs (nil when none).
    static TImageForm* ImageFormOf(TqvTabSheet* ASheet);

    // ---- Components -------------------------------------------------------------------------
    TqvRibbon* dxRibbon1 = nullptr;
    TqvStatusBar* StatusBar = nullptr;
    QLabel* ToolStatus = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    TqvPageControl* ImageTabs = nullptr;
    TqvTakeoffSidebars* Sidebars = nullptr;
    QMenu* pmSnapping = nullptr;
    QAction* miEnableSnap = nullptr;
    QAction* miQuarvelleSnap = nullptr;
    QAction* miCADSnap = nullptr;
    QAction* miAxisSnap = nullptr;
    QMenu* pmImageTabs = nullptr;
    QAction* miNewTab = nullptr;
    QAction* miCloseTab = nullptr;
    QAction* miUndock = nullptr;
    QMenu* pmNewArea = nullptr;
    QMenu* pmNewLinear = nullptr;
    QMenu* pmNewSegment = nullptr;
    QMenu* pmNewCount = nullptr;
    QMenu* pmScale = nullptr;
    QMenu* pmHighlighter = nullptr;

    // "Home"
    QAction* btnNew = nullptr;
    QAction* btnOpen = nullptr;
    QAction* btnPrint = nullptr;
    QAction* btnEmail = nullptr;
    QAction* btnBack = nullptr;
    QAction* btnFwd = nullptr;
    QAction* btnZoom = nullptr;
    QAction* btnZoomToFit = nullptr;
    QAction* btnZoomIn = nullptr;
    QAction* btnZoomOut = nullptr;
    QAction* btnPan = nullptr;
    QAction* btnScale = nullptr;
    QAction* btnDimension = nullptr;
    QAction* btnNewArea = nullptr;
    QAction* btnNewLinear = nullptr;
    QAction* btnNewSegment = nullptr;
    QAction* btnNewCount = nullptr;
    QAction* btnSymbolCount = nullptr;
    QAction* btnSendData = nullptr;
    QAction* btnRecord = nullptr;
    QAction* btnNewSection = nullptr;
    QAction* btnNote = nullptr;
    QAction* btnNewOverlay = nullptr;
    QAction* btnHighlighter = nullptr;
    QAction* btnNewImage = nullptr;
    QAction* btnCalibrate = nullptr;
    // "Page"
    QAction* btnAddPages = nullptr;
    QAction* btnBatchRename = nullptr;
    QAction* btnAddPagesFromPlanroom = nullptr;
    QAction* btnRotateLeft = nullptr;
    QAction* btnRotateRight = nullptr;
    QAction* btnRotate180 = nullptr;
    QAction* btnLevel = nullptr;
    QAction* btnBatchRotate = nullptr;
    QAction* btnFlipVertically = nullptr;
    QAction* btnFlipHorizontally = nullptr;
    QAction* btnContrast = nullptr;
    QAction* btnInvert = nullptr;
    QAction* btnCrop = nullptr;
    QAction* btnSetOrigin = nullptr;
    QAction* btnOffsetOrigin = nullptr;
    QAction* btnClosePage = nullptr;
    // "Other"
    QAction* btnItemRotateLeft = nullptr;
    QAction* btnItemRotateRight = nullptr;
    QAction* btnItemFlipVertically = nullptr;
    QAction* btnItemFlipHorizontally = nullptr;
    QAction* btnPitch = nullptr;
    QAction* btnTriangulate = nullptr;
    QAction* btnPDFToTIF = nullptr;
    QAction* btnCPCToTIF = nullptr;
    QAction* btnDownloadToMobile = nullptr;
    QAction* btnZip = nullptr;
    QAction* btnUnzip = nullptr;
    QAction* btnAttachExcel = nullptr;
    QAction* btnOpenExcel = nullptr;
    QAction* btnSaveScreenshot = nullptr;
    QAction* btnNewFromPlanroom = nullptr;
    // "View"
    QAction* btnShowLabels = nullptr;
    QAction* btnHideLabels = nullptr;
    QAction* btnShowDigitizer = nullptr;
    QAction* btnHideDigitizer = nullptr;
    QAction* btnShowOverlays = nullptr;
    QAction* btnHideOverlays = nullptr;
    QAction* btnShowDimensions = nullptr;
    QAction* btnHideDimensions = nullptr;
    QAction* btnShowNotes = nullptr;
    QAction* btnHideNotes = nullptr;
    QAction* btnAdjustLabels = nullptr;
    QAction* btnAdjustDimensions = nullptr;
    QAction* btnAdjustNotes = nullptr;
    // "Development Tools"
    QAction* btnDevKnowledgebase = nullptr;

    // The ribbon's tool button of an action (nil when none).
    QToolButton* ButtonOf(QAction* AAction) const;

private:
    class TSendDataPanel* FSendDataPanel = nullptr;
    QPointer<QWidget> FSendDataPopup;

protected:
    bool event(QEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    void Constructed() override;

private:
    void FormCreate();
    void FormShow();
    void BuildRibbon();
    void BuildStatusBar();
    void BuildImageTabs();
    void DrawSnapImages();
    QAction* AddButton(class TqvRibbonGroup* AGroup, const char* AName, const QString& ACaption,
                       bool ACheckable = false);
    // Rules 4 and 5 of the enabled state for the (changed) selected object.
    void EvaluateRecordButtons(TqvObject* ASelected);
    void SetJobCommandsEnabled(bool AEnabled);
    void EnableJobFirstCommands(bool AJobOpen);
    void SetRecordPressed(bool APressed);
    void SetPanelBevel(int APanel, bool ARaised);
    void RefillRecordModePanel();
    // The clicked type-menu entry's type name (see the commands).
    QString TypeNameOf(QObject* ASender, QAction* AButton, const QString& ADefault) const;
    // The object New Section and Digitizer Record act on.
    TqvTreeObject* SectionTarget() const;
    template <class T>
    void NewTakeoffItem(QObject* ASender, const char* ALogLine, const char* AGroup, const char* ADefaultType,
                        bool AScaleRequired, bool ANameFromType, QAction* AButton,
                        void (TTakeoffForm::*AResume)(QObject*));
    void StartMarkup(const char* ALogLine, const char* AGroup, TqvClass AClass);
    void TabBarMouse(QMouseEvent* AEvent, bool ADouble);

    QList<QToolButton*> FButtons;
    QList<QIcon> FSnapImages;
    // Per running pan tool: whether the other pan kind lay beneath it when
    // it started (its stack link is gone by the time it ends).
    QHash<TMouseAction*, bool> FPanBeneath;
    bool FFirstShow = true;
    bool FDestroying = false;
    bool FLockNavbarUpdateFallback = false;
};

extern TTakeoffForm* TakeoffForm;

// Registers the work area for the home screen (program set-up).
void RegisterTakeoffForm();
// The program's new image tabs open in the Takeoff tab when it exists, else
// in a window of their own (plan views without a main window).
void InstallTakeoffImageTabs();
