/*
 * Builds the Takeoff tab's window in code and keeps its buttons, image tabs and status bar in step
 * with the job, the active page, the selection, the settings and the running mouse tool. The
 * constructor builds the ribbon, the image tabs, the sidebars and the status bar in that order,
 * then FormCreate loads the side panels and sets the first button states. User actions go out
 * through the ribbon's actions and the event filter to the click handlers. State comes back
 * through notifications, which work out the enabled and pressed states anew. Status bar clicks
 * therefore change settings or the tool and leave the display to SettingChanged and
 * RecordingModeChanged.
 */
#include "workspace/TakeoffForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvObjects.h"
#include "model/qvProperties.h"
#include "model/qvJobDialogService.h"
#include "model/qvSettings.h"
#include "model/qvValue.h"
#include "pages/qvCADGraphic.h"
#include "pages/qvColors.h"
#include "pages/qvCount.h"
#include "pages/qvSegment.h"
#include "pages/qvDrawList.h"
#include "pages/qvPage.h"
#include "pages/qvRasterGraphic.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"
#include "pages/qvTriangulate.h"
#include "shell/forms/qvNavBar.h"
#include "shell/forms/qvPageControl.h"
#include "shell/forms/qvRibbon.h"
#include "shell/forms/qvStatusBar.h"
#include "workspace/ImageForm.h"
#include "workspace/gui/BatchRenameForm.h"
#include "workspace/gui/qvBatchCommands.h"
#include "workspace/gui/ImageSyncForm.h"
#include "workspace/gui/SendDataPanel.h"
#include "workspace/qvJobArchiveCommands.h"
#include "workspace/qvSpreadsheetFiles.h"
#include "workspace/qvTabletControl.h"
#include "workspace/sidebars/qvTakeoffSidebars.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvCropTool.h"
#include "workspace/tools/qvLevelTool.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvOriginTool.h"
#include "workspace/tools/qvPanTools.h"
#include "workspace/tools/qvPitchTool.h"
#include "workspace/tools/qvRecordTool.h"
#include "workspace/tools/qvScaleTool.h"
#include "workspace/tools/qvZoomTool.h"

#include <QAction>
#include <QFontMetrics>
#include <algorithm>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QSplitter>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

// Set by FormCreate and cleared by the destructor, so it is null while there is no work area.
// Callers outside the form test it before use.
TTakeoffForm* TakeoffForm = nullptr;

namespace {
// The status message other units send the work area; it does nothing.
constexpr int WM_StatusMessage = 1144;

const QString cSelectAPage = QStringLiteral("<Select a Page>");
// The two mode texts are kept together because Localize measures both, to make the panel wide
// enough for the longer one.
QString gRecordModeBox = QStringLiteral("Record Mode: Box");
QString gRecordModePointToPoint = QStringLiteral("Record Mode: Point To Point");

// An undoable settings change.
void setSettingBool(const char* AName, bool AValue)
{
    // Does nothing when there are no settings, so callers need not test for them. The undo group
    // comes from the caller, through inGroup.
    if (TqvSettings* s = Settings())
        s->SetSetting(QLatin1String(AName), Value(AValue));
}

bool cachedFreehand()
{
    TqvSettings* s = Settings();
    return s && s->Freehand();
}


// The tool beneath ATool (not ATool itself) is of class T or derived.
template <class T>
bool beneath(TMouseAction* ATool)
{
    // The search starts one below ATool, so a tool does not find itself. With a right pan on top
    // of a pan, beneath<TmaPan> is true for the right pan and, if nothing else lies below, false
    // for the pan.
    for (TMouseAction* a = ATool ? ATool->PrevMouseAction() : nullptr; a; a = a->PrevMouseAction())
        if (dynamic_cast<T*>(a))
            return true;
    return false;
}

// The colours of the highlighter menu's picker.
const QList<QColor>& pickerColors()
{
    // The order matters: FormCreate lays the colours out four to a row and numbers the button
    // names by their position here.
    static const QList<QColor> colors{
        QColor(255, 255, 0), QColor(0, 255, 0),   QColor(0, 255, 255), QColor(255, 0, 255),
        QColor(255, 128, 0), QColor(255, 0, 0),   QColor(0, 0, 255),   QColor(128, 255, 128),
        QColor(255, 192, 203), QColor(192, 192, 192), QColor(128, 128, 255), QColor(255, 255, 128)};
    return colors;
}
}

// Answers for a class what GetRecordOptions answers for an object, for takeoff items whose next
// section does not exist yet. Segment and count sections have options of their own; other classes
// fall back on those of TqvDrawObject, and null gives false.
bool SectionClassAllowsMorePoints(TqvClass AClass)
{
    if (!AClass)
        return false;
    if (AClass->InheritsFrom(TqvSegmentSection::StaticClass()))
        return TqvSegmentSection::ClassRecordOptions().AllowRecordMorePoints;
    if (AClass->InheritsFrom(TqvCountSection::StaticClass()))
        return TqvCountSection::ClassRecordOptions().AllowRecordMorePoints;
    return TqvDrawObject::ClassRecordOptions().AllowRecordMorePoints;
}

// A replaceable function, so that btnNewImageClick does not depend on a dialog. This default opens
// Qt's own file dialog and returns an empty string when it is cancelled.
std::function<QString(const QString&, const QStringList&)> TTakeoffForm::PickPictureFile =
    [](const QString& ATitle, const QStringList& AFilters) -> QString {
    QFileDialog dialog(TakeoffForm, ATitle);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(AFilters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
};

// ---- Construction ------------------------------------------------------------------------

TTakeoffForm::TTakeoffForm(QWidget* AMainForm) : TqvFormDockForm(AMainForm)
{
    setObjectName(QStringLiteral("TakeoffForm"));
    setWindowTitle(QStringLiteral("Takeoff"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The build order follows the dependencies: the sidebars are given ImageTabs, and FormCreate
    // uses the ribbon's actions and the sidebars, so it comes last.
    BuildRibbon();
    layout->addWidget(dxRibbon1);
    BuildImageTabs();
    Sidebars = new TqvTakeoffSidebars(this, ImageTabs);
    layout->addWidget(Sidebars->Splitter(), 1);
    BuildStatusBar();
    layout->addWidget(StatusBar);

    FormCreate();
}

TTakeoffForm::~TTakeoffForm()
{
    // Set first, because removing the tabs below can still cause page and dock notifications.
    // ActivePageChanged and ImageFormDockStateChanged return at once when they see it.
    FDestroying = true;
    // The plan views go with their sheets; none may call back into the
    // work area meanwhile.
    if (ImageTabs)
        for (int i = 0; i < ImageTabs->PageCount(); ++i)
            if (TImageForm* view = ImageFormOf(ImageTabs->Page(i)))
                view->OnDockStateChanged = nullptr;
    // Cleared only if it still points to this form, so that a later form's pointer survives the
    // end of an earlier one.
    if (TakeoffForm == this)
        TakeoffForm = nullptr;
    // The batch rename tool goes with the work area.
    TBatchRenameForm::ForceClose();
}

// Creates a command and its ribbon button. The action takes AName as its object name and the
// button the same name with "Button" added, so btnZoom is shown by btnZoomButton.
QAction* TTakeoffForm::AddButton(TqvRibbonGroup* AGroup, const char* AName, const QString& ACaption,
                                 bool ACheckable)
{
    auto* action = new QAction(ACaption, this);
    action->setObjectName(QString::fromLatin1(AName));
    action->setCheckable(ACheckable);
    QToolButton* button = AGroup->AddAction(action);
    button->setObjectName(QString::fromLatin1(AName) + QStringLiteral("Button"));
    // A tool button does not follow its action's visibility by itself.
    connect(action, &QAction::changed, button, [button, action] { button->setVisible(action->isVisible()); });
    // ButtonOf searches this list to get from an action back to its button, for menus and for
    // placing the send data panel.
    FButtons << button;
    return action;
}

QToolButton* TTakeoffForm::ButtonOf(QAction* AAction) const
{
    for (QToolButton* b : FButtons)
        if (b->defaultAction() == AAction)
            return b;
    return nullptr;
}

void TTakeoffForm::BuildRibbon()
{
    dxRibbon1 = new TqvRibbon(this);
    dxRibbon1->setObjectName(QStringLiteral("dxRibbon1"));
    // The ribbon ignores the wheel (its tab bar would switch tabs).
    dxRibbon1->installEventFilter(this);
    // The wheel may reach the ribbon or its tab bar, so eventFilter has to watch both.
    dxRibbon1->TabBar()->installEventFilter(this);

    // Splits a button in two: the main part still triggers the action and the arrow opens the
    // menu. It finds the button through ButtonOf, so AddButton must have run for the action first.
    auto withMenu = [this](QAction* AAction, QMenu* AMenu) {
        if (QToolButton* b = ButtonOf(AAction)) {
            b->setMenu(AMenu);
            b->setPopupMode(QToolButton::MenuButtonPopup);
        }
    };
    // The menu stays empty until it is about to show, when NewDigitizerPopup fills it. The object
    // name is what tells that method which type to list.
    auto typeMenu = [this](const char* AName) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QString::fromLatin1(AName));
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { NewDigitizerPopup(menu); });
        return menu;
    };

    // "Home"
    TqvRibbonTab* home = dxRibbon1->AddTab(QStringLiteral("Home"));
    TqvRibbonGroup* g = home->AddGroup(QStringLiteral("Job"));
    // The job, view and page commands are wired by the page/view commands.
    btnNew = AddButton(g, "btnNew", QStringLiteral("New"));
    btnOpen = AddButton(g, "btnOpen", QStringLiteral("Open"));
    btnPrint = AddButton(g, "btnPrint", QStringLiteral("Print"));
    btnEmail = AddButton(g, "btnEmail", QStringLiteral("Email Job"));
    g = home->AddGroup(QStringLiteral("Navigate"));
    btnBack = AddButton(g, "btnBack", QStringLiteral("Back"));
    btnFwd = AddButton(g, "btnFwd", QStringLiteral("Fwd"));
    g = home->AddGroup(QStringLiteral("Zoom / Pan"));
    btnZoom = AddButton(g, "btnZoom", QStringLiteral("Zoom"), true);
    btnZoomToFit = AddButton(g, "btnZoomToFit", QStringLiteral("Zoom To Fit"));
    btnZoomIn = AddButton(g, "btnZoomIn", QStringLiteral("Zoom In"));
    btnZoomOut = AddButton(g, "btnZoomOut", QStringLiteral("Zoom Out"));
    btnPan = AddButton(g, "btnPan", QStringLiteral("Pan"), true);
    g = home->AddGroup(QStringLiteral("Measure"));
    btnScale = AddButton(g, "btnScale", QStringLiteral("Scale"));
    pmScale = new QMenu(this);
    pmScale->setObjectName(QStringLiteral("pmScale"));
    withMenu(btnScale, pmScale);
    btnDimension = AddButton(g, "btnDimension", QStringLiteral("Dimension"));
    connect(btnDimension, &QAction::triggered, this, [this] { btnDimensionClick(btnDimension); });
    g = home->AddGroup(QStringLiteral("Takeoff"));
    btnNewArea = AddButton(g, "btnNewArea", QStringLiteral("Area"));
    pmNewArea = typeMenu("pmNewArea");
    withMenu(btnNewArea, pmNewArea);
    // The action passes itself as the sender; TypeNameOf compares it with the button and chooses
    // the default type.
    connect(btnNewArea, &QAction::triggered, this, [this] { btnNewAreaClick(btnNewArea); });
    btnNewLinear = AddButton(g, "btnNewLinear", QStringLiteral("Linear"));
    pmNewLinear = typeMenu("pmNewLinear");
    withMenu(btnNewLinear, pmNewLinear);
    connect(btnNewLinear, &QAction::triggered, this, [this] { btnNewLinearClick(btnNewLinear); });
    btnNewSegment = AddButton(g, "btnNewSegment", QStringLiteral("Segment"));
    pmNewSegment = typeMenu("pmNewSegment");
    withMenu(btnNewSegment, pmNewSegment);
    connect(btnNewSegment, &QAction::triggered, this, [this] { btnNewSegmentClick(btnNewSegment); });
    btnNewCount = AddButton(g, "btnNewCount", QStringLiteral("Count"));
    pmNewCount = typeMenu("pmNewCount");
    withMenu(btnNewCount, pmNewCount);
    connect(btnNewCount, &QAction::triggered, this, [this] { btnNewCountClick(btnNewCount); });
    btnSymbolCount = AddButton(g, "btnSymbolCount", QStringLiteral("Auto Count"), true);
    connect(btnSymbolCount, &QAction::triggered, this, [this] { btnSymbolCountClick(); });
    btnSendData = AddButton(g, "btnSendData", QStringLiteral("Send Data"));
    connect(btnSendData, &QAction::triggered, this, [this] { btnSendDataClick(); });
    g = home->AddGroup(QStringLiteral("Record"));
    btnRecord = AddButton(g, "btnRecord", QStringLiteral("Digitizer Record"), true);
    connect(btnRecord, &QAction::triggered, this, [this] { btnRecordClick(); });
    btnNewSection = AddButton(g, "btnNewSection", QStringLiteral("New Section"));
    connect(btnNewSection, &QAction::triggered, this, [this] { btnNewSectionClick(); });
    g = home->AddGroup(QStringLiteral("Annotations"));
    btnNote = AddButton(g, "btnNote", QStringLiteral("Note"));
    connect(btnNote, &QAction::triggered, this, [this] { btnNoteClick(); });
    btnNewOverlay = AddButton(g, "btnNewOverlay", QStringLiteral("Overlay"));
    connect(btnNewOverlay, &QAction::triggered, this, [this] { btnNewOverlayClick(btnNewOverlay); });
    btnHighlighter = AddButton(g, "btnHighlighter", QStringLiteral("Highlighter"));
    pmHighlighter = new QMenu(this);
    pmHighlighter->setObjectName(QStringLiteral("pmHighlighter"));
    withMenu(btnHighlighter, pmHighlighter);
    connect(btnHighlighter, &QAction::triggered, this, [this] { btnHighlighterClick(); });
    btnNewImage = AddButton(g, "btnNewImage", QStringLiteral("Image"));
    connect(btnNewImage, &QAction::triggered, this, [this] { btnNewImageClick(); });
    g = home->AddGroup(QStringLiteral("Digitizer Tablet"));
    // FormCreate and event() find the group by this name to show or hide it with the tablet.
    g->setObjectName(QStringLiteral("DigitizerTabletGroup"));
    btnCalibrate = AddButton(g, "btnCalibrate", QStringLiteral("Calibrate"));

    // "Page"
    TqvRibbonTab* page = dxRibbon1->AddTab(QStringLiteral("Page"));
    g = page->AddGroup(QStringLiteral("Add"));
    btnAddPages = AddButton(g, "btnAddPages", QStringLiteral("Add Pages"));
    g = page->AddGroup(QStringLiteral("Rename / Sort"));
    btnBatchRename = AddButton(g, "btnBatchRename", QStringLiteral("Batch Rename Pages"), true);
    btnAddPagesFromPlanroom = AddButton(g, "btnAddPagesFromPlanroom", QStringLiteral("Add Pages From Planroom"));
    g = page->AddGroup(QStringLiteral("Rotate"));
    btnRotateLeft = AddButton(g, "btnRotateLeft", QStringLiteral("Rotate Left"));
    btnRotateRight = AddButton(g, "btnRotateRight", QStringLiteral("Rotate Right"));
    btnRotate180 = AddButton(g, "btnRotate180", QStringLiteral("Rotate 180"));
    btnLevel = AddButton(g, "btnLevel", QStringLiteral("Level"), true);
    btnBatchRotate = AddButton(g, "btnBatchRotate", QStringLiteral("Batch Rotate Pages"));
    g = page->AddGroup(QStringLiteral("Flip"));
    btnFlipVertically = AddButton(g, "btnFlipVertically", QStringLiteral("Flip Vertically"));
    btnFlipHorizontally = AddButton(g, "btnFlipHorizontally", QStringLiteral("Flip Horizontally"));
    g = page->AddGroup(QStringLiteral("Image Tools"));
    btnContrast = AddButton(g, "btnContrast", QStringLiteral("Contrast"));
    btnContrast->setVisible(false);
    btnInvert = AddButton(g, "btnInvert", QStringLiteral("Invert"));
    btnCrop = AddButton(g, "btnCrop", QStringLiteral("Crop as New Page"), true);
    g = page->AddGroup(QStringLiteral("Other"));
    btnSetOrigin = AddButton(g, "btnSetOrigin", QStringLiteral("Set Origin"), true);
    btnOffsetOrigin = AddButton(g, "btnOffsetOrigin", QStringLiteral("Offset Origin"), true);
    btnClosePage = AddButton(g, "btnClosePage", QStringLiteral("Close Page"));

    // "Other"
    TqvRibbonTab* other = dxRibbon1->AddTab(QStringLiteral("Other"));
    g = other->AddGroup(QStringLiteral("Takeoff Item"));
    btnItemRotateLeft = AddButton(g, "btnItemRotateLeft", QStringLiteral("Rotate Left"));
    btnItemRotateRight = AddButton(g, "btnItemRotateRight", QStringLiteral("Rotate Right"));
    btnItemFlipVertically = AddButton(g, "btnItemFlipVertically", QStringLiteral("Flip Vertically"));
    btnItemFlipHorizontally = AddButton(g, "btnItemFlipHorizontally", QStringLiteral("Flip Horizontally"));
    g = other->AddGroup(QStringLiteral("Calculations"));
    btnPitch = AddButton(g, "btnPitch", QStringLiteral("Pitch"), true);
    btnTriangulate = AddButton(g, "btnTriangulate", QStringLiteral("Triangulate"), true);
    connect(btnTriangulate, &QAction::triggered, this, [this] { btnTriangulateClick(); });
    g = other->AddGroup(QStringLiteral("Convert"));
    btnPDFToTIF = AddButton(g, "btnPDFToTIF", QStringLiteral("PDF to TIF Converter"));
    btnCPCToTIF = AddButton(g, "btnCPCToTIF", QStringLiteral("CPC to TIF Converter"));
    g = other->AddGroup(QStringLiteral("Mobile Device"));
    btnDownloadToMobile = AddButton(g, "btnDownloadToMobile", QStringLiteral("Download to Mobile Device"));
    connect(btnDownloadToMobile, &QAction::triggered, this, [this] {
        if (RequireOpenJob())
            TImageSyncForm::Execute(btnDownloadToMobile, this);
    });
    g = other->AddGroup(QStringLiteral("Zip"));
    btnZip = AddButton(g, "btnZip", QStringLiteral("Zip VorneJob"));
    btnUnzip = AddButton(g, "btnUnzip", QStringLiteral("Unzip VorneJob"));
    g = other->AddGroup(QStringLiteral("Excel Files"));
    btnAttachExcel = AddButton(g, "btnAttachExcel", QStringLiteral("Attach Excel File to Job"));
    btnOpenExcel = AddButton(g, "btnOpenExcel", QStringLiteral("Open Excel File in Job"));
    connect(btnZip, &QAction::triggered, this, [this] { ZipJobCommand(this); });
    connect(btnUnzip, &QAction::triggered, this, [this] { UnzipJobCommand(this); });
    // Unzipping needs the job importer.
    btnUnzip->setEnabled(UnzipJobAvailable());
    connect(btnAttachExcel, &QAction::triggered, this, [this] {
        if (RequireOpenJob())
            AttachExcelFileToJobCommand(this);
    });
    connect(btnOpenExcel, &QAction::triggered, this, [this] {
        if (RequireOpenJob())
            OpenExcelFileInJobCommand(this);
    });
    // The spaces keep this caption apart from the "Other" group of the Page tab. Localize sorts by
    // caption, so they also put this group ahead of the others there.
    g = other->AddGroup(QStringLiteral(" Other "));
    btnSaveScreenshot = AddButton(g, "btnSaveScreenshot", QStringLiteral("Save Screenshot"));
    btnNewFromPlanroom = AddButton(g, "btnNewFromPlanroom", QStringLiteral("New Job From Planroom"));
    btnNewFromPlanroom->setVisible(false);

    // "View"
    TqvRibbonTab* view = dxRibbon1->AddTab(QStringLiteral("View"));
    g = view->AddGroup(QStringLiteral("Show / Hide"));
    btnShowLabels = AddButton(g, "btnShowLabels", QStringLiteral("Show Labels"));
    btnHideLabels = AddButton(g, "btnHideLabels", QStringLiteral("Hide Labels"));
    btnShowDigitizer = AddButton(g, "btnShowDigitizer", QStringLiteral("Show Digitizer Items"));
    btnHideDigitizer = AddButton(g, "btnHideDigitizer", QStringLiteral("Hide Digitizer Items"));
    btnShowOverlays = AddButton(g, "btnShowOverlays", QStringLiteral("Show Overlays"));
    btnHideOverlays = AddButton(g, "btnHideOverlays", QStringLiteral("Hide Overlays"));
    btnShowDimensions = AddButton(g, "btnShowDimensions", QStringLiteral("Show Dimensions"));
    btnHideDimensions = AddButton(g, "btnHideDimensions", QStringLiteral("Hide Dimensions"));
    btnShowNotes = AddButton(g, "btnShowNotes", QStringLiteral("Show Notes"));
    btnHideNotes = AddButton(g, "btnHideNotes", QStringLiteral("Hide Notes"));
    g = view->AddGroup(QStringLiteral("Adjustments"));
    btnAdjustLabels = AddButton(g, "btnAdjustLabels", QStringLiteral("Adjust Labels"));
    btnAdjustDimensions = AddButton(g, "btnAdjustDimensions", QStringLiteral("Adjust Dimensions"));
    btnAdjustNotes = AddButton(g, "btnAdjustNotes", QStringLiteral("Adjust Notes"));
    connect(btnAdjustLabels, &QAction::triggered, this, [] { AdjustLabelsCommand(); });
    connect(btnAdjustDimensions, &QAction::triggered, this, [] { AdjustDimensionsCommand(); });
    connect(btnAdjustNotes, &QAction::triggered, this, [] { AdjustNotesCommand(); });
    connect(btnBatchRotate, &QAction::triggered, this, [] {
        if (RequireOpenJob())
            BatchRotateCommand();
    });
    // The action is checkable, so the click has already pressed it. When no job is open the
    // command does not run and the button is released again.
    connect(btnBatchRename, &QAction::triggered, this, [this] {
        if (RequireOpenJob()) {
            BatchRenameCommand();
            return;
        }
        btnBatchRename->setChecked(false);
    });
    connect(btnContrast, &QAction::triggered, this, [] { ContrastCommand(); });

    // Hidden tabs: nothing shows them.
    TqvRibbonTab* dev = dxRibbon1->AddTab(QStringLiteral("Development Tools"));
    g = dev->AddGroup(QStringLiteral("Documentation"));
    btnDevKnowledgebase = AddButton(g, "btnDevKnowledgebase", QStringLiteral("Developement Knowlegebase"));
    dxRibbon1->AddTab(QStringLiteral("Beta Tools"))->AddGroup(QStringLiteral("Action Log"));
    dxRibbon1->AddTab(QStringLiteral("Scripts"))->AddGroup(QStringLiteral("Scripts"));
    // Tabs 0 to 3 are Home, Page, Other and View; those from index 4 on are hidden. A new visible
    // tab has to be added before the hidden ones, and this start index raised with it.
    for (int i = 4; i < dxRibbon1->TabCount(); ++i)
        dxRibbon1->SetTabVisible(i, false);
    dxRibbon1->SetActiveTab(0);

    // These depend on what is selected, so they start disabled until the states are first worked
    // out.
    for (QAction* a : {btnRecord, btnNewSection, btnSendData})
        a->setEnabled(false);
    // The overlay wizard comes with its own subsystem.
    btnNewOverlay->setEnabled(false);
    ConnectPageCommands();
}

void TTakeoffForm::BuildImageTabs()
{
    ImageTabs = new TqvPageControl(this);
    ImageTabs->setObjectName(QStringLiteral("ImageTabs"));
    // The filter gives the strip its middle click, right click and double click, which TabBarMouse
    // handles.
    ImageTabs->TabBar()->installEventFilter(this);
    connect(ImageTabs, &TqvPageControl::ActivePageChanged, this, [this] { ImageTabsChange(); });

    pmImageTabs = new QMenu(this);
    pmImageTabs->setObjectName(QStringLiteral("pmImageTabs"));
    miNewTab = pmImageTabs->addAction(QStringLiteral("New Tab"), this, [this] { miNewTabClick(); });
    miCloseTab = pmImageTabs->addAction(QStringLiteral("Close"), this, [this] { miCloseTabClick(); });
    miUndock = pmImageTabs->addAction(QStringLiteral("Undock"), this, [this] { miUndockClick(); });
}

void TTakeoffForm::BuildStatusBar()
{
    StatusBar = new TqvStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    // The panels are addressed by the sp constants, so the order of these calls must match their
    // values. Snap, Ortho, FreeHand and Verify Points are panels 3 to 6.
    StatusBar->AddPanel(300);
    StatusBar->AddPanel(110);
    StatusBar->AddPanel(60);
    StatusBar->AddPanel(40, QStringLiteral("Snap"));
    StatusBar->AddPanel(44, QStringLiteral("Ortho"));
    StatusBar->AddPanel(64, QStringLiteral("FreeHand"));
    StatusBar->AddPanel(80, QStringLiteral("Verify Points"));
    StatusBar->AddPanel(170);
    StatusBar->AddPanel(360);
    StatusBar->AddPanel(180);
    // Panel 0 holds the tool status and the progress of page-image work.
    QLabel* container = StatusBar->Panel(spToolStatus);
    // The label of panel 0 serves as a container here: the status text takes the free width, and
    // the progress bar at its right appears when needed.
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(2, 0, 2, 0);
    ToolStatus = new QLabel(container);
    ToolStatus->setObjectName(QStringLiteral("ToolStatus"));
    row->addWidget(ToolStatus, 1);
    ProgressBar1 = new QProgressBar(container);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMaximumWidth(140);
    ProgressBar1->hide();
    row->addWidget(ProgressBar1);
    // The panels are plain labels without a click signal, so their mouse presses are caught by
    // eventFilter.
    for (int i = spSnap; i <= spRecordMode; ++i)
        StatusBar->Panel(i)->installEventFilter(this);

    pmSnapping = new QMenu(this);
    pmSnapping->setObjectName(QStringLiteral("pmSnappingPopup"));
    miEnableSnap = pmSnapping->addAction(QStringLiteral("Enable Snap to Points"), this, [this] { miEnableSnapClick(); });
    miQuarvelleSnap =
        pmSnapping->addAction(QStringLiteral("Snap to Quarvelle points"), this, [this] { miQuarvelleSnapClick(); });
    miCADSnap = pmSnapping->addAction(QStringLiteral("Snap to CAD points"), this, [this] { miCADSnapClick(); });
    miAxisSnap = pmSnapping->addAction(QStringLiteral("Hover to Snap Axis"), this, [this] { miAxisSnapClick(); });
    // The entries' icons are chosen each time the menu opens, so they follow settings changed
    // elsewhere.
    connect(pmSnapping, &QMenu::aboutToShow, this, [this] { pmSnappingPopup(); });
    DrawSnapImages();
}

void TTakeoffForm::DrawSnapImages()
{
    // 0/1: the enable entry off/on; then per kind (Quarvelle points 2-4,
    // axis 5-7, CAD points 8-10): off, on while snapping, on while
    // snapping is off.
    auto icon = [](int AKind, int AState) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Green stands for a kind that is on while snapping is on, grey for one that is on but has
        // no effect because snapping is off. A kind that is off is drawn as an outline without a
        // fill.
        const QColor on = AState == 1 ? QColor(0, 150, 0) : QColor(150, 150, 150);
        // A negative kind draws the box of the enable entry, with a tick in state 1.
        if (AKind < 0) {
            p.setPen(QColor(80, 80, 80));
            p.setBrush(Qt::white);
            p.drawRect(2, 2, 11, 11);
            if (AState == 1) {
                p.setPen(QPen(QColor(0, 120, 0), 2));
                p.drawLine(4, 8, 7, 11);
                p.drawLine(7, 11, 12, 4);
            }
            return QIcon(pm);
        }
        p.setPen(QPen(AState == 0 ? QColor(150, 150, 150) : on, 1.5));
        p.setBrush(AState == 0 ? QBrush(Qt::NoBrush) : QBrush(on.lighter(150)));
        if (AKind == 0) // points: a ring
            p.drawEllipse(QPointF(8, 8), 5, 5);
        else if (AKind == 1) { // axis: a cross
            p.drawLine(8, 1, 8, 15);
            p.drawLine(1, 8, 15, 8);
        } else // CAD points: a square node
            p.drawRect(3, 3, 10, 10);
        return QIcon(pm);
    };
    FSnapImages.clear();
    FSnapImages << icon(-1, 0) << icon(-1, 1);
    // The index of an image is 2 + 3 * kind + state. CAD points are kind 2, so their "on while
    // snapping" image is 2 + 6 + 1 = 9, the number pmSnappingPopup asks for.
    for (int kind : {0, 1, 2})
        FSnapImages << icon(kind, 0) << icon(kind, 1) << icon(kind, 2);
}

void TTakeoffForm::FormCreate()
{
    // Set before the side panels are loaded, so that their code can already reach the work area
    // through it.
    TakeoffForm = this;
    if (dxRibbon1)
        dxRibbon1->SetColorSchemeName(QStringLiteral("Silver"));
    // Every registered side panel goes into the left bar.
    SetLockNavbarUpdate(true);
    // The lock has to come off even when a panel fails to load, or the bar would stay locked; the
    // error then goes on to the caller.
    try {
        LoadRegisteredDockForms(dlHomeSidebar, Sidebars->NavBarLeft());
    } catch (...) {
        SetLockNavbarUpdate(false);
        throw;
    }
    SetLockNavbarUpdate(false);
    // Gives the state at start-up. Later changes arrive as messages and are handled in event().
    if (QWidget* tablet = findChild<QWidget*>(QStringLiteral("DigitizerTabletGroup")))
        tablet->setVisible(Tablet() && Tablet()->Connected());

    // The highlighter menu's only entry: the colour picker.
    auto* picker = new QWidgetAction(pmHighlighter);
    picker->setObjectName(QStringLiteral("HighlighterColorPicker"));
    auto* grid = new QWidget(pmHighlighter);
    auto* gl = new QGridLayout(grid);
    gl->setContentsMargins(4, 4, 4, 4);
    gl->setSpacing(2);
    int i = 0;
    for (const QColor& c : pickerColors()) {
        auto* b = new QToolButton(grid);
        b->setObjectName(QStringLiteral("HighlighterColor%1").arg(i));
        b->setFixedSize(20, 20);
        b->setAutoRaise(true);
        QPixmap pm(16, 16);
        pm.fill(c);
        b->setIcon(QIcon(pm));
        b->setToolTip(c.name());
        connect(b, &QToolButton::clicked, this, [this, c] { HighlighterColorClick(c); });
        // Four to a row: colour 5 goes to row 5 / 4 = 1 and column 5 % 4 = 1, and the twelve
        // colours fill three rows.
        gl->addWidget(b, i / 4, i % 4);
        ++i;
    }
    picker->setDefaultWidget(grid);
    pmHighlighter->addAction(picker);
    UpdateHighlighterButton();
    btnSymbolCount->setVisible(SettingBool(QStringLiteral("AUTOCOUNTWIZARD"), false));
    // The job states are set first and the page states second, because both methods set some of
    // the same buttons and the page's answer has to stand.
    EvaluateEnabledByJob();
    EvaluateEnabled();
}

// Runs apart from the constructor: the inherited part comes first, and then the first plan view is
// created in a form that is complete.
void TTakeoffForm::Constructed()
{
    TqvFormDockForm::Constructed();
    // The work area always starts with one empty tab.
    NewImageForm();
}

bool TTakeoffForm::LockNavbarUpdate() const
{
    // The fallback answers as long as there are no sidebars, so the lock can be asked for at any
    // stage of construction.
    return Sidebars ? Sidebars->FLockNavbarUpdate : FLockNavbarUpdateFallback;
}

void TTakeoffForm::SetLockNavbarUpdate(bool AValue)
{
    // Both copies are written, so the answer stays the same whichever one LockNavbarUpdate reads.
    FLockNavbarUpdateFallback = AValue;
    if (Sidebars)
        Sidebars->FLockNavbarUpdate = AValue;
}

void TTakeoffForm::ApplyCurrentLayout()
{
    if (Sidebars)
        Sidebars->ApplyCurrentLayout();
}

void TTakeoffForm::UpdateNavGroup(TqvNavBarGroup* AGroup, bool ACreating)
{
    if (Sidebars)
        Sidebars->UpdateNavGroup(AGroup, ACreating);
}

void TTakeoffForm::showEvent(QShowEvent* AEvent)
{
    TqvFormDockForm::showEvent(AEvent);
    FormShow();
}

void TTakeoffForm::FormShow()
{
    // The bevels are read from the settings at each show, so the panels are right even before a
    // setting has sent a change.
    SetPanelBevel(spSnap, SettingBool(QStringLiteral("DIGITIZERSNAP"), false));
    SetPanelBevel(spOrtho, SettingBool(QStringLiteral("ORTHO"), false));
    SetPanelBevel(spFreehand, cachedFreehand());
    SetPanelBevel(spVerify, SettingBool(QStringLiteral("VERIFY"), false));
    StatusBar->SetPanelText(spRecordMode, QString());
    // The saved layout is applied at the first show alone; showing the form again leaves the
    // user's present arrangement as it is.
    if (FFirstShow) {
        FFirstShow = false;
        ApplyCurrentLayout();
    }
}

bool TTakeoffForm::event(QEvent* AEvent)
{
    if (AEvent->type() == TqvFormMessageEvent::EventType()) {
        auto* m = static_cast<TqvFormMessageEvent*>(AEvent);
        // The message is taken and dropped here, so the inherited handler does not see it.
        if (m->Msg == WM_StatusMessage)
            return true;
        if (m->Msg == QVFM_DIGITIZERTABLETCONNECTED) {
            const TQVFMDigitizerTabletConnected msg(*m);
            if (QWidget* tablet = findChild<QWidget*>(QStringLiteral("DigitizerTabletGroup")))
                tablet->setVisible(msg.Connected != 0);
            return true;
        }
    }
    return TqvFormDockForm::event(AEvent);
}

bool TTakeoffForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The event is accepted and consumed; otherwise turning the wheel over the ribbon would switch
    // its tabs.
    if (AEvent->type() == QEvent::Wheel && (AWatched == dxRibbon1 || AWatched == dxRibbon1->TabBar())) {
        AEvent->accept();
        return true;
    }
    if (ImageTabs && AWatched == ImageTabs->TabBar()) {
        if (AEvent->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(AEvent);
            // A left press is not taken here and goes on to the tab bar, which still selects the
            // tab in its usual way.
            if (e->button() == Qt::MiddleButton || e->button() == Qt::RightButton) {
                TabBarMouse(e, false);
                return true;
            }
        } else if (AEvent->type() == QEvent::MouseButtonDblClick) {
            TabBarMouse(static_cast<QMouseEvent*>(AEvent), true);
            return true;
        }
    }
    // A press on panels spSnap to spRecordMode is consumed whichever button it comes from. The
    // right button opens a menu on the snap panel alone, and the other buttons run the panel's
    // toggle.
    if (AEvent->type() == QEvent::MouseButtonPress && StatusBar)
        for (int i = spSnap; i <= spRecordMode; ++i)
            if (AWatched == StatusBar->Panel(i)) {
                auto* e = static_cast<QMouseEvent*>(AEvent);
                if (e->button() == Qt::RightButton) {
                    // The snapping menu opens at the snap panel's top-left corner.
                    if (i == spSnap) {
                        QRect r;
                        StatusBar->GetPanelRect(spSnap, r);
                        pmSnapping->popup(StatusBar->mapToGlobal(r.topLeft()));
                    }
                    return true;
                }
                // Each toggle changes a setting or the running tool's mode, and none touches the
                // panel itself.
                switch (i) {
                case spSnap: StatusBarSnapClick(); break;
                case spOrtho: StatusBarOrthoClick(); break;
                case spFreehand: StatusBarFreeHandClick(); break;
                case spVerify: StatusBarVerifyClick(); break;
                case spRecordMode: StatusBarRecordModeClick(); break;
                default: break;
                }
                return true;
            }
    return TqvFormDockForm::eventFilter(AWatched, AEvent);
}

// ---- Enabled and pressed states ------------------------------------------------------------

bool TTakeoffForm::RequireOpenJob()
{
    // The alias can exist without a job behind it, so a job counts as open only when the alias is
    // linked. Otherwise the user is told so and the caller must stop.
    if (Job() && Job()->LinkedObject())
        return true;
    DialogService()->MessageDlg(gsNoJobOpen, mtInformation, mbOK);
    return false;
}

QList<QAction*> TTakeoffForm::JobFirstCommands() const
{
    // The commands that stay clickable without a job. Those in this list have to check for one
    // themselves, through RequireOpenJob, before they do anything.
    return {btnScale,     btnDimension,   btnNewArea,   btnNewLinear,   btnNewSegment,       btnNewCount,
            btnNote,      btnHighlighter, btnNewImage,  btnAddPages,    btnBatchRename,      btnBatchRotate,
            btnZip,       btnAttachExcel, btnOpenExcel, btnDownloadToMobile};
}

void TTakeoffForm::EvaluateEnabledByJob() { SetJobCommandsEnabled(Job() && Job()->LinkedObject()); }

// Takes the state as an argument instead of asking for it, because AliasUnLinked must pass false
// at a moment when the alias still seems linked.
void TTakeoffForm::SetJobCommandsEnabled(bool job)
{
    for (QAction* a : {btnEmail, btnSendData, btnAddPages, btnBatchRename, btnAddPagesFromPlanroom, btnBatchRotate,
                       btnDownloadToMobile, btnZip, btnAttachExcel, btnOpenExcel})
        a->setEnabled(job);
    // Dialogs of subsystems not built yet stay off.
    btnEmail->setEnabled(job && JobDialogs()->SendFileAvailable());
    // These lines come after the loop because they narrow what it has just allowed: an open job is
    // not enough, the dialog must be available too.
    btnAddPages->setEnabled(job && JobDialogs()->AddPagesAvailable());
    btnAddPagesFromPlanroom->setEnabled(job && JobDialogs()->PlanroomAvailable());
    EnableJobFirstCommands(job);
}

void TTakeoffForm::EnableJobFirstCommands(bool AJobOpen)
{
    // Without a job they stay clickable and say that one must be opened.
    if (AJobOpen)
        return;
    // With a job open the method has already returned, so it can turn buttons on but not off. The
    // usual rules for job and page then remain in force.
    for (QAction* a : JobFirstCommands())
        a->setEnabled(true);
    // The loop has just enabled this one with the others, so its own condition is applied again.
    btnAddPages->setEnabled(JobDialogs()->AddPagesAvailable());
}

void TTakeoffForm::EvaluateEnabled()
{
    TqvPage* page = ActivePage();
    UpdateHistoryButtons();
    std::shared_ptr<TqvGraphic> image = page ? page->GetImage() : nullptr;
    // Inverting needs a raster image. Cropping, on the next line, accepts any image except a CAD
    // drawing, and without an image both are off.
    btnInvert->setEnabled(image && dynamic_cast<TqvRasterGraphic*>(image.get()));
    btnCrop->setEnabled(image && !dynamic_cast<TqvCADGraphic*>(image.get()));
    const bool hasPage = page != nullptr;
    // The commands that need a page on show. Some of them are narrowed or turned on again by the
    // lines that follow, so the order has to be kept.
    for (QAction* a : {btnPrint, btnZoom, btnZoomIn, btnZoomOut, btnZoomToFit, btnPan, btnScale, btnDimension,
                       btnNewArea, btnNewLinear, btnNewSegment, btnNewCount, btnSymbolCount, btnSendData, btnNote,
                       btnHighlighter, btnNewImage, btnRotateLeft, btnRotateRight, btnRotate180, btnLevel,
                       btnFlipVertically, btnFlipHorizontally, btnSetOrigin, btnOffsetOrigin, btnClosePage,
                       btnPitch, btnTriangulate, btnSaveScreenshot, btnShowLabels, btnHideLabels, btnShowDigitizer,
                       btnHideDigitizer, btnShowOverlays, btnHideOverlays, btnShowDimensions, btnHideDimensions,
                       btnShowNotes, btnHideNotes, btnAdjustLabels, btnAdjustDimensions, btnAdjustNotes})
        a->setEnabled(hasPage);
    // Until the overlay wizard exists the command stays off.
    btnNewOverlay->setEnabled(hasPage && OverlayWizard()->Available());
    btnPrint->setEnabled(hasPage && JobDialogs()->PrintAvailable());
    // Must follow the loop: without a job there is no page either, and the loop has just disabled
    // commands that should stay clickable. With a job open but no page they stay off.
    EnableJobFirstCommands(Job() && Job()->LinkedObject());
    EvaluateRecordButtons(qvFormList() ? qvFormList()->SelectedObject() : nullptr);
}

void TTakeoffForm::EvaluateRecordButtons(TqvObject* ASelected)
{
    bool section = false;
    TqvPage* page = ActivePage();
    if (page) {
        // The first source that applies decides: the focused object of the page, then a selected
        // draw object, then a selected takeoff item. A focused object that takes no more points
        // gives false even if the selected item would allow some.
        if (TqvDrawObject* focused = TqvDrawObjectList::GetFocusedObject(page->GetDrawList())) {
            section = focused->GetRecordOptions().AllowRecordMorePoints;
        } else if (auto* draw = dynamic_cast<TqvDrawObject*>(ASelected); draw && draw->GetSelected()) {
            section = draw->GetRecordOptions().AllowRecordMorePoints;
        } else if (TqvTakeoffItem* item = TqvTakeoffItem::From(ASelected); item && item->GetSelected()) {
            section = SectionClassAllowsMorePoints(item->SectionClass());
        }
    }
    btnNewSection->setEnabled(section);
    // Stays on while a record tool runs, whatever is selected, since the same button stops the
    // recording.
    btnRecord->setEnabled(section || RunningRecordTool());
}

void TTakeoffForm::ObjectSelectedChanged(TqvObject* AObject)
{
    TqvFormDockForm::ObjectSelectedChanged(AObject);
    EvaluateRecordButtons(AObject);
    TqvPage* page = ActivePage();
    TqvDrawObject* focused = page ? TqvDrawObjectList::GetFocusedObject(page->GetDrawList()) : nullptr;
    TqvTreeObject* panel = PagesPanelFocusedObject ? PagesPanelFocusedObject() : nullptr;
    // Replaces the simpler rule of EvaluateEnabled: sending data needs a focused section on the
    // page or a takeoff item focused in the pages panel.
    btnSendData->setEnabled(dynamic_cast<TqvSection*>(focused) || TqvTakeoffItem::From(panel));
    bool anySelected = false;
    // The loop ends at the first selected object, as one is enough to enable the rotate and flip
    // commands.
    if (TqvDrawObjectList* list = page ? page->GetDrawList() : nullptr)
        for (int i = 0; i < list->Count() && !anySelected; ++i)
            anySelected = list->Items(i)->GetSelected();
    for (QAction* a : {btnItemRotateLeft, btnItemRotateRight, btnItemFlipVertically, btnItemFlipHorizontally})
        a->setEnabled(anySelected);
}

// Opening or closing a job changes what the job commands may do.
void TTakeoffForm::AliasLinked(TqvAlias* AAlias)
{
    TqvFormDockForm::AliasLinked(AAlias);
    // Other aliases may be linked too; the job commands depend on the job's alias alone.
    if (AAlias == Job())
        EvaluateEnabledByJob();
}

void TTakeoffForm::AliasUnLinked(TqvAlias* AAlias)
{
    TqvFormDockForm::AliasUnLinked(AAlias);
    // The alias still names the job while it tells of the unlinking.
    if (AAlias == Job()) {
        // The page states are left alone here; they follow when the active page changes.
        SetJobCommandsEnabled(false);
        StatusBar->SetPanelText(spPath, QString());
    }
}

// A pressed button must also be enabled, or the user could not stop the recording. Releasing it
// does not disable it, as that is for EvaluateRecordButtons to decide.
void TTakeoffForm::SetRecordPressed(bool APressed)
{
    if (APressed)
        btnRecord->setEnabled(true);
    btnRecord->setChecked(APressed);
    // Icons 16 (pressed) and 15 (released) of the main window's images.
    btnRecord->setProperty("imageIndex", APressed ? 16 : 15);
}

void TTakeoffForm::MouseActionStarted(TMouseAction* AMouseAction)
{
    TqvFormDockForm::MouseActionStarted(AMouseAction);
    // Tools can start from a hot key, a menu or another command, so the buttons are pressed from
    // this notification and not just in the click handlers.
    if (auto* record = dynamic_cast<TmaRecord*>(AMouseAction)) {
        SetRecordPressed(true);
        if (dynamic_cast<TqvTriangulate*>(record->Item()))
            btnTriangulate->setChecked(true);
    } else if (dynamic_cast<TmaCrop*>(AMouseAction))
        btnCrop->setChecked(true);
    else if (dynamic_cast<TmaZoom*>(AMouseAction))
        btnZoom->setChecked(true);
    else if (dynamic_cast<TmaPitch*>(AMouseAction))
        btnPitch->setChecked(true);
    else if (dynamic_cast<TmaSetOrigin*>(AMouseAction))
        btnSetOrigin->setChecked(true);
    else if (dynamic_cast<TmaOffsetOrigin*>(AMouseAction))
        btnOffsetOrigin->setChecked(true);
    else if (dynamic_cast<TmaScale*>(AMouseAction))
        btnScale->setChecked(true);
    else if (dynamic_cast<TmaPan*>(AMouseAction)) {
        // The two kinds of pan share one button. Whether the other kind lies beneath is noted now,
        // for MouseActionEnded to read when this tool has ended.
        FPanBeneath.insert(AMouseAction, beneath<TmaRightPan>(AMouseAction));
        btnPan->setChecked(true);
    } else if (dynamic_cast<TmaRightPan*>(AMouseAction)) {
        FPanBeneath.insert(AMouseAction, beneath<TmaPan>(AMouseAction));
        btnPan->setChecked(true);
    }
    else if (dynamic_cast<TmaLevelPage*>(AMouseAction))
        btnLevel->setChecked(true);
}

void TTakeoffForm::MouseActionEnded(TMouseAction* AMouseAction)
{
    TqvFormDockForm::MouseActionEnded(AMouseAction);
    if (auto* record = dynamic_cast<TmaRecord*>(AMouseAction)) {
        // The mode text in the status bar belongs to the running tool, so it is cleared together
        // with the button.
        SetRecordPressed(false);
        StatusBar->SetPanelText(spRecordMode, QString());
        if (dynamic_cast<TqvTriangulate*>(record->Item()))
            btnTriangulate->setChecked(false);
    } else if (dynamic_cast<TmaCrop*>(AMouseAction))
        btnCrop->setChecked(false);
    else if (dynamic_cast<TmaZoom*>(AMouseAction))
        btnZoom->setChecked(false);
    else if (dynamic_cast<TmaPitch*>(AMouseAction))
        btnPitch->setChecked(false);
    else if (dynamic_cast<TmaSetOrigin*>(AMouseAction))
        btnSetOrigin->setChecked(false);
    else if (dynamic_cast<TmaOffsetOrigin*>(AMouseAction))
        btnOffsetOrigin->setChecked(false);
    else if (dynamic_cast<TmaScale*>(AMouseAction))
        btnScale->setChecked(false);
    else if (dynamic_cast<TmaPan*>(AMouseAction) || dynamic_cast<TmaRightPan*>(AMouseAction)) {
        // A right pan over the pan command leaves the command pressed.
        if (!FPanBeneath.take(AMouseAction))
            btnPan->setChecked(false);
    } else if (dynamic_cast<TmaLevelPage*>(AMouseAction))
        btnLevel->setChecked(false);
}

void TTakeoffForm::RefreshForm()
{
    TqvFormDockForm::RefreshForm();
    // Forms are refreshed after a stretch of locked messages, when starts and ends of tools may
    // have been missed. The button is therefore set from the tool that is running.
    SetRecordPressed(RunningRecordTool() != nullptr);
    // The job commands too: a job opened while the broadcaster was locked
    // (the last job at start-up) sent its notification into the lock.
    EvaluateEnabledByJob();
    EvaluateEnabled();
}

namespace qvTakeoffFormFile {
// The active plan view's page in the status bar's path panel.
void ShowActivePagePath(TTakeoffForm* AForm)
{
    TImageForm* view = TTakeoffForm::ImageFormOf(AForm->ImageTabs->ActivePage());
    TqvPage* page = view ? view->Page() : nullptr;
    AForm->StatusBar->SetPanelText(TTakeoffForm::spPath, page ? page->FullPath() : QString());
}
} // namespace qvTakeoffFormFile

void TTakeoffForm::ActivePageChanged(TqvPage* APage)
{
    TqvFormDockForm::ActivePageChanged(APage);
    // While the form is being destroyed its sheets and buttons may already be gone, so nothing
    // below may run.
    if (Destroying() || FDestroying)
        return;
    // The path panel names the page shown, not one of a job closed since.
    qvTakeoffFormFile::ShowActivePagePath(this);
    // The job states come before the page states here as in FormCreate, because EvaluateEnabled
    // has the last word on the buttons both of them set.
    EvaluateEnabledByJob();
    EvaluateEnabled();
}

void TTakeoffForm::ActiveImageFormChanged(TImageForm* AImageForm)
{
    TqvFormDockForm::ActiveImageFormChanged(AImageForm);
    // Back and Fwd depend on the plan view in front, so a change of view sets them anew even if
    // the page is the same.
    UpdateHistoryButtons();
}

// ---- Settings, record mode, status bar ------------------------------------------------------

void TTakeoffForm::SetPanelBevel(int APanel, bool ARaised)
{
    // Raised means that the setting is on and sunken that it is off.
    QLabel* l = StatusBar->Panel(APanel);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(ARaised ? QFrame::Raised : QFrame::Sunken);
}

void TTakeoffForm::SettingChanged(TqvProperty* AProp)
{
    TqvFormDockForm::SettingChanged(AProp);
    if (!AProp)
        return;
    const struct
    {
        const char* Name;
        int Panel;
    } bevels[] = {{"DIGITIZERSNAP", spSnap}, {"ORTHO", spOrtho}, {"FREEHAND", spFreehand}, {"VERIFY", spVerify}};
    // The names compared are in capitals and without spaces, though settings are written as
    // "DigitizerSnap" or "Highlighter Color"; NameFlatIs takes care of the difference. The first
    // match ends the method.
    for (const auto& b : bevels)
        if (AProp->NameFlatIs(QLatin1String(b.Name))) {
            SetPanelBevel(b.Panel, VarToBoolDef(AProp->GetResultValue(), false));
            return;
        }
    if (AProp->NameFlatIs(QStringLiteral("RECORDMODE"))) {
        // The value 1 stands for the box mode; any other value, or one that is not a number, shows
        // point to point.
        StatusBar->SetPanelText(spRecordMode, VarToIntDef(AProp->GetResultValue(), 0) == 1 ? gRecordModeBox
                                                                                            : gRecordModePointToPoint);
    } else if (AProp->NameFlatIs(QStringLiteral("COLORSCHEME"))) {
        if (Sidebars)
            Sidebars->SetColorScheme(VarToStringDef(AProp->GetResultValue(), QString()));
    } else if (AProp->NameFlatIs(QStringLiteral("HIGHLIGHTERCOLOR"))) {
        // The button reads the colour from the settings itself, so the changed value need not be
        // passed on.
        UpdateHighlighterButton();
    } else if (AProp->NameFlatIs(QStringLiteral("AUTOCOUNTWIZARD"))) {
        btnSymbolCount->setVisible(VarToBoolDef(AProp->GetResultValue(), false));
    }
}

void TTakeoffForm::RecordingModeChanged(TqvRecordMode AMode)
{
    TqvFormDockForm::RecordingModeChanged(AMode);
    StatusBar->SetPanelText(spRecordMode, AMode != qvrmPointToPoint ? gRecordModeBox : gRecordModePointToPoint);
}

void TTakeoffForm::RefillRecordModePanel()
{
    // Asks the tool and not the setting: without a running record tool the panel is empty.
    // Localize uses it to write the text again.
    TmaRecord* record = RunningRecordTool();
    StatusBar->SetPanelText(spRecordMode, !record ? QString()
                                          : record->RecordMode() == qvrmBox ? gRecordModeBox
                                                                            : gRecordModePointToPoint);
}

void TTakeoffForm::UpdateHighlighterButton()
{
    TqvSettings* s = Settings();
    const TColor color = s ? TColor(s->GetSettingAsInteger(QStringLiteral("HIGHLIGHTERCOLOR"), 0xFFFF)) : 0xFFFF;
    QPixmap glyph(32, 32);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    // A band 16 high in the middle of the 32 by 32 picture, covering rows 8 to 23.
    const QRect band(0, 8, 32, 16);
    p.fillRect(band, ColorToQColor(color));
    p.setPen(QColor(128, 128, 128));
    // A rectangle's outline is drawn one pixel wider and higher than its size, so it is shrunk by
    // one to keep the right and bottom edges inside the picture.
    p.drawRect(band.adjusted(0, 0, -1, -1));
    p.end();
    btnHighlighter->setIcon(QIcon(glyph));
}

namespace {
// A toggle's setting change in a group of its own, named after its caption,
// so that it never joins a group still open and Undo names it.
template <class F>
void inGroup(const char* AName, F AChange)
{
    // Opening the group before the change and posting it after makes one click one undo step, even
    // if it changes several settings, as snapEntryClick does.
    NewChangeGroup(QString::fromLatin1(AName));
    AChange();
    PostChanges();
}
}

void TTakeoffForm::StatusBarSnapClick()
{
    // The bevel is not set here. It follows from SettingChanged, so an undo or a change made
    // elsewhere moves the panel in the same way.
    inGroup("Snap", [] { setSettingBool("DigitizerSnap", !SettingBool(QStringLiteral("DIGITIZERSNAP"), false)); });
}
void TTakeoffForm::StatusBarOrthoClick()
{
    inGroup("Ortho", [] { setSettingBool("Ortho", !SettingBool(QStringLiteral("ORTHO"), false)); });
}
void TTakeoffForm::StatusBarVerifyClick()
{
    inGroup("Verify Points", [] { setSettingBool("Verify", !SettingBool(QStringLiteral("VERIFY"), false)); });
}

void TTakeoffForm::StatusBarFreeHandClick()
{
    // The settings are tested outside inGroup, so no empty group is opened when there are none.
    if (TqvSettings* s = Settings())
        inGroup("FreeHand", [s] { s->SetFreehand(!s->Freehand()); });
}

void TTakeoffForm::StatusBarRecordModeClick()
{
    // The mode belongs to the running tool, so without one a click does nothing. The new text
    // arrives through RecordingModeChanged.
    if (TmaRecord* record = RunningRecordTool()) {
        TqvToolDispatch dispatch;
        record->ToggleRecordMode();
    }
}

void TTakeoffForm::pmSnappingPopup()
{
    TqvSettings* s = Settings();
    const bool snapping = s && s->DigitizerSnap();
    auto image = [this](QAction* AEntry, int AIndex) {
        // value() gives an empty icon for an index outside the list, so a missing image does no
        // harm.
        AEntry->setIcon(FSnapImages.value(AIndex));
        AEntry->setProperty("imageIndex", AIndex);
    };
    image(miEnableSnap, snapping ? 1 : 0);
    auto pick = [snapping](bool AOn, int AOnSnapping, int AOnNotSnapping, int AOff) {
        // A kind that is switched on while snapping is off gets the third image: with
        // QuarvelleSnap on and DigitizerSnap off the entry takes image 4, the grey one.
        return !AOn ? AOff : snapping ? AOnSnapping : AOnNotSnapping;
    };
    image(miQuarvelleSnap, pick(s && s->QuarvelleSnap(), 3, 4, 2));
    image(miCADSnap, pick(s && s->CADSnap(), 9, 10, 8));
    image(miAxisSnap, pick(s && s->AxisSnap(), 6, 7, 5));
}

namespace {
// A snapping kind's entry: while snapping it toggles its own setting;
// otherwise snapping comes on with only this kind.
void snapEntryClick(const char* AOwn)
{
    TqvSettings* s = Settings();
    if (!s)
        return;
    // This value decides what the click means, so it is read before anything is changed.
    if (s->DigitizerSnap()) {
        setSettingBool(AOwn, !SettingBool(QLatin1String(AOwn), false));
        return;
    }
    setSettingBool("DigitizerSnap", true);
    // The other kinds are switched off explicitly, as they may still be on from earlier. A click
    // on CAD points with snapping off leaves CADSnap on and QuarvelleSnap and AxisSnap off.
    for (const char* kind : {"QuarvelleSnap", "CADSnap", "AxisSnap"})
        setSettingBool(kind, qstrcmp(kind, AOwn) == 0);
}
}

void TTakeoffForm::miEnableSnapClick()
{
    // Changes the same setting as a click on the Snap panel; the group has another name, so that
    // Undo shows the entry that was used.
    inGroup("Enable Snap to Points", [] { setSettingBool("DigitizerSnap", !SettingBool(QStringLiteral("DIGITIZERSNAP"), false)); });
}
void TTakeoffForm::miQuarvelleSnapClick()
{
    inGroup("Snap to Quarvelle points", [] { snapEntryClick("QuarvelleSnap"); });
}
void TTakeoffForm::miCADSnapClick()
{
    inGroup("Snap to CAD points", [] { snapEntryClick("CADSnap"); });
}
void TTakeoffForm::miAxisSnapClick()
{
    inGroup("Hover to Snap Axis", [] { snapEntryClick("AxisSnap"); });
}

// ---- Image tabs ---------------------------------------------------------------------------------

TImageForm* TTakeoffForm::ImageFormOf(TqvTabSheet* ASheet)
{
    // Gives null for a null sheet, for a sheet of another kind and for one that holds a different
    // form, so callers can pass ActivePage() without a check.
    auto* sheet = qobject_cast<TqvPageDockTabSheet*>(ASheet);
    return sheet ? qobject_cast<TImageForm*>(sheet->DockForm()) : nullptr;
}

// Creates a plan view, docks it in a sheet of its own and brings that sheet to the front. The view
// starts without a page, which is what its title says.
TImageForm* TTakeoffForm::NewImageForm()
{
    auto* view = new TImageForm(ImageTabs);
    view->AfterConstruction();
    view->setWindowTitle(cSelectAPage);
    // The callback holds this form, so the destructor has to clear it before the views go.
    view->OnDockStateChanged = [this](TqvDockForm* AForm) { ImageFormDockStateChanged(AForm); };
    UpdateTabsVisible();
    view->SetDisableShowingChanged(true);
    // The switch set above must be reset on both ways out, or the view would go on ignoring
    // changes of its visibility.
    try {
        if (!view->GetDocked())
            view->Dock();
        view->show();
    } catch (...) {
        view->SetDisableShowingChanged(false);
        throw;
    }
    view->SetDisableShowingChanged(false);
    ImageTabs->SetActivePage(view->TabPage());
    // Run again because the new view has been docked since the first call and may have raised the
    // number of docked views to two.
    UpdateTabsVisible();
    return view;
}

// The strip shows tabs only when there is a choice to make. With three views of which one floats,
// two tabs are shown; if another is undocked, one docked view is left and its tab is hidden too.
void TTakeoffForm::UpdateTabsVisible()
{
    if (!ImageTabs)
        return;
    QList<TqvTabSheet*> docked;
    for (int i = 0; i < ImageTabs->PageCount(); ++i) {
        auto* sheet = qobject_cast<TqvPageDockTabSheet*>(ImageTabs->Page(i));
        TqvPageDockForm* form = sheet ? sheet->DockForm() : nullptr;
        // A view that is still docking counts as docked, because this is also called in the middle
        // of that change.
        if (form && (form->DockState() == dsDocked || form->DockState() == dsDocking))
            docked << sheet;
    }
    // A second pass is needed, since the number of docked views is not known until the first has
    // ended.
    for (int i = 0; i < ImageTabs->PageCount(); ++i) {
        TqvTabSheet* sheet = ImageTabs->Page(i);
        sheet->SetTabVisible(docked.size() > 1 && docked.contains(sheet));
    }
}

void TTakeoffForm::ImageFormDockStateChanged(TqvDockForm* AForm)
{
    if (FDestroying || !ImageTabs)
        return;
    auto* form = qobject_cast<TqvPageDockForm*>(AForm);
    // A view leaving its sheet hands the strip to a docked neighbour: the
    // next one, else the previous.
    if (form && (form->DockState() == dsUndocking || form->DockState() == dsUndocked)
        && ImageTabs->ActivePage() == form->TabPage()) {
        const int at = ImageTabs->IndexOf(form->TabPage());
        auto dockedAt = [this](int AIndex) -> TqvTabSheet* {
            TImageForm* v = ImageFormOf(ImageTabs->Page(AIndex));
            return v && v->GetDocked() ? ImageTabs->Page(AIndex) : nullptr;
        };
        TqvTabSheet* next = nullptr;
        // Floating neighbours are passed over. If sheet 1 of 0 to 3 leaves and sheet 2 is
        // floating, sheet 3 is chosen; sheet 0 is tried when nothing docked follows. With no
        // docked view left the active page does not change.
        for (int i = at + 1; i < ImageTabs->PageCount() && !next; ++i)
            next = dockedAt(i);
        for (int i = at - 1; i >= 0 && !next; --i)
            next = dockedAt(i);
        if (next)
            ImageTabs->SetActivePage(next);
    }
    UpdateTabsVisible();
}

void TTakeoffForm::ImageTabsChange()
{
    TImageForm* view = ImageFormOf(ImageTabs->ActivePage());
    if (!view)
        return;
    // A floating view has a window of its own and is not shown again just because its sheet came
    // to the front.
    if (view->GetDocked())
        view->show();
    TqvStatusBar* own = view->StatusBar();
    // The view's own status bar uses the same panel numbers for position and zoom, so their texts
    // are copied across. A view without a status bar empties both panels.
    for (int panel : {spPosition, spZoom})
        StatusBar->SetPanelText(panel, own && own->Panel(panel) ? own->Panel(panel)->text() : QString());
    qvTakeoffFormFile::ShowActivePagePath(this);
}

void TTakeoffForm::ImageTabsClose()
{
    if (TImageForm* view = ImageFormOf(ImageTabs->ActivePage()))
        view->Free();
}

// Called by eventFilter for events of the tab bar, so the event's position can be passed to tabAt
// as it is. An index below 0 means the empty part of the strip.
void TTakeoffForm::TabBarMouse(QMouseEvent* AEvent, bool ADouble)
{
    QTabBar* bar = ImageTabs->TabBar();
    const int index = bar->tabAt(AEvent->position().toPoint());
    if (ADouble) {
        // Only the empty part of the strip opens a tab.
        if (index < 0 && AEvent->button() == Qt::LeftButton)
            NewImageForm();
        return;
    }
    if (AEvent->button() == Qt::MiddleButton) {
        if (index >= 0)
            if (TImageForm* view = ImageFormOf(static_cast<TqvTabSheet*>(bar->tabData(index).value<void*>())))
                view->Free();
    } else if (AEvent->button() == Qt::RightButton) {
        if (index >= 0)
            pmImageTabs->popup(AEvent->globalPosition().toPoint());
    }
}

void TTakeoffForm::miNewTabClick() { NewImageTab(); }
void TTakeoffForm::miCloseTabClick() { ImageTabsClose(); }

void TTakeoffForm::miUndockClick()
{
    // Undocking makes the view report its new state, and ImageFormDockStateChanged then picks the
    // sheet to show next.
    if (TImageForm* view = ImageFormOf(ImageTabs->ActivePage()))
        view->SetDocked(false);
}

// ---- Lifecycle -----------------------------------------------------------------------------------

void TTakeoffForm::FormClosing(TqvForm* AForm)
{
    TqvFormDockForm::FormClosing(AForm);
    // The symbol count wizard closing releases "Auto Count".
    if (AForm && AForm->objectName() == QStringLiteral("frmSymbolCountWizard"))
        btnSymbolCount->setChecked(false);
}

void TTakeoffForm::AppClosing()
{
    TqvFormDockForm::AppClosing();
    if (Sidebars)
        Sidebars->AppClosing();
}

void TTakeoffForm::Localize()
{
    TqvFormDockForm::Localize();
    // The second argument of rs is the English text for this id, here and in the calls below.
    setWindowTitle(rs(1199, QStringLiteral("Takeoff")));
    // Caption and hint of each button: a pair of string ids (caption, hint =
    // caption + 1), the buttons in the order of their field names.
    const std::pair<QAction*, int> captions[] = {
        {btnAddPages, 1000}, {btnAddPagesFromPlanroom, 1002}, {btnAdjustDimensions, 1004},
        {btnAdjustLabels, 1006}, {btnAdjustNotes, 1008},
        {btnBack, 1010}, {btnBatchRename, 1012}, {btnBatchRotate, 1014}, {btnCalibrate, 1016},
        {btnClosePage, 1018},
        {btnContrast, 1022},
        {btnCPCToTIF, 1028}, {btnCrop, 1030}, {btnDevKnowledgebase, 1032}, {btnDimension, 1034},
        {btnDownloadToMobile, 1036}, {btnEmail, 1038}, {btnFlipHorizontally, 1040}, {btnFlipVertically, 1042},
        {btnFwd, 1044}, {btnHideDigitizer, 1046}, {btnHideDimensions, 1048}, {btnHideLabels, 1050},
        {btnHideNotes, 1052}, {btnHideOverlays, 1054}, {btnHighlighter, 1056}, {btnInvert, 1058},
        {btnItemFlipHorizontally, 1060}, {btnItemFlipVertically, 1062}, {btnItemRotateLeft, 1064},
        {btnItemRotateRight, 1066}, {btnLevel, 1068}, {btnNew, 1070}, {btnNewArea, 1072}, {btnNewCount, 1074},
        {btnNewFromPlanroom, 1076}, {btnNewImage, 1078}, {btnNewLinear, 1080}, {btnNewOverlay, 1082},
        {btnNewSection, 1084}, {btnNewSegment, 1086},
        {btnNote, 1088}, {btnOffsetOrigin, 1090}, {btnOpen, 1092}, {btnPan, 1094}, {btnPDFToTIF, 1096},
        {btnPitch, 1098}, {btnPrint, 1100}, {btnRecord, 1102}, {btnRotate180, 1104}, {btnRotateLeft, 1106},
        {btnRotateRight, 1108}, {btnSaveScreenshot, 1110}, {btnScale, 1112}, {btnSendData, 1114},
        {btnSetOrigin, 1116}, {btnShowDigitizer, 1118}, {btnShowDimensions, 1120}, {btnShowLabels, 1122},
        {btnShowNotes, 1124}, {btnShowOverlays, 1126}, {btnTriangulate, 1128}, {btnUnzip, 1130},
        {btnZip, 1134}, {btnZoom, 1136}, {btnZoomIn, 1138}, {btnZoomOut, 1140}, {btnZoomToFit, 1142},
        {btnAttachExcel, 1144},
        {btnOpenExcel, 1146},
    };
    for (const auto& [a, id] : captions) {
        if (!a)
            continue;
        // The English caption is saved the first time through. On a later change of language the
        // action's text is already a translation, so it could no longer serve as the English text.
        if (!a->property("englishCaption").isValid())
            a->setProperty("englishCaption", a->text());
        const QString english = a->property("englishCaption").toString();
        a->setText(rs(id, english));
        // The hint has the id after the caption's: btnAddPages takes its caption from 1000 and its
        // hint from 1001. The English caption stands in for both.
        a->setToolTip(rs(id + 1, english));
    }
    btnSymbolCount->setText(rs(50000, QStringLiteral("Auto Count")));
    const char* tabs[] = {"Home", "Page", "Other", "View"};
    // The captions of the four visible tabs have the ids 1148 to 1151, in the order of the tabs.
    // The hidden tabs keep their English names.
    for (int i = 0; i < 4; ++i)
        dxRibbon1->SetTabCaption(i, rs(1148 + i, QString::fromLatin1(tabs[i])));
    // Groups by name.
    QList<TqvRibbonGroup*> groups;
    for (int t = 0; t < dxRibbon1->TabCount(); ++t)
        groups << dxRibbon1->Tab(t)->Groups();
    // Saved before the sort, which has to compare English captions: sorting by translated ones
    // would give the groups different ids in each language.
    for (TqvRibbonGroup* g : groups)
        if (!g->property("englishCaption").isValid())
            g->setProperty("englishCaption", g->Caption());
    // A group's id is its place in this sorted list, so the sort order is part of the numbering. "
    // Other " comes first and takes 1152, "Action Log" follows with 1153 and "Add" with 1154.
    // Adding or renaming a group moves the ids of those sorted after it.
    std::sort(groups.begin(), groups.end(), [](TqvRibbonGroup* A, TqvRibbonGroup* B) {
        return A->property("englishCaption").toString().compare(B->property("englishCaption").toString(),
                                                                Qt::CaseInsensitive) < 0;
    });
    // The ids for groups end at 1180, because 1181 is the first of the status panel texts. That
    // leaves room for 29 groups; further ones would keep their present caption.
    for (int i = 0; i < groups.size() && 1152 + i <= 1180; ++i)
        groups[i]->SetCaption(rs(1152 + i, groups[i]->property("englishCaption").toString()));
    // Status panels 3-6 as wide as their texts plus 4.
    const char* panels[] = {"Snap", "Ortho", "FreeHand", "Verify Points"};
    const QFontMetrics fm(StatusBar->font());
    for (int i = 0; i < 4; ++i) {
        const QString text = rs(1181 + i, QString::fromLatin1(panels[i]));
        StatusBar->SetPanelText(spSnap + i, text);
        // The width is the text's own plus 12 in all, so it has to be set again whenever the text
        // changes.
        StatusBar->SetPanelWidth(spSnap + i, fm.horizontalAdvance(text) + 4 + 8);
    }
    // The mode can change at any moment of a recording, so the panel is made wide enough for the
    // longer of the two texts.
    StatusBar->SetPanelWidth(spRecordMode, std::max(fm.horizontalAdvance(gRecordModeBox),
                                                    fm.horizontalAdvance(gRecordModePointToPoint))
                                               + 4 + 8);
    miNewTab->setText(rs(78, QStringLiteral("New Tab")));
    miCloseTab->setText(rs(79, QStringLiteral("Close")));
    miUndock->setText(rs(188, QStringLiteral("Undock")));
    RefillRecordModePanel();
}

// ---- Registration and wiring ----------------------------------------------------------------------

void RegisterTakeoffForm()
{
    // Guards against a second registrar for the same form when this is called more than once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // The registration is handed over as a function, to be run when the dock forms are registered.
    // It receives the address of TakeoffForm, as the form does not exist yet.
    AddDockFormRegistrar([] { RegisterDockForm(&TakeoffForm, dlHomeScreen, 10); });
}

void InstallTakeoffImageTabs()
{
    // Plan views without a main window (no work area) get a window of their own.
    SetNewImageTabHook([]() -> IqvToolView* {
        // A work area that is being destroyed must not get new views, so it counts as absent here.
        if (TakeoffForm && !TakeoffForm->Destroying())
            return TakeoffForm->NewImageForm();
        return NewStandInImageTab();
    });
}

TSendDataPanel* TTakeoffForm::SendDataPanel()
{
    // The panel is created at its first use and then kept for later calls. The form is its parent
    // and deletes it.
    if (!FSendDataPanel) {
        FSendDataPanel = new TSendDataPanel(this);
        FSendDataPanel->hide();
    }
    return FSendDataPanel;
}

void TTakeoffForm::btnSendDataClick()
{
    if (!RequireOpenJob())
        return;
    TSendDataPanel* panel = SendDataPanel();
    TqvPage* page = ActivePage();
    // The page's focused object goes before the one focused in the pages panel. Both may be
    // missing, and the buttons are then loaded for null.
    TqvTreeObject* focused = page ? TqvDrawObjectList::GetFocusedObject(page->GetDrawList()) : nullptr;
    if (!focused && PagesPanelFocusedObject)
        focused = PagesPanelFocusedObject();
    panel->LoadSendDataButtons(focused);
    QToolButton* button = ButtonOf(btnSendData);
    // The panel opens at the lower left corner of the button, or at the mouse pointer if the
    // action has no button.
    const QPoint at = button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos();
    FSendDataPopup = PopupSendDataPanel(panel, dxRibbon1, at);
}
