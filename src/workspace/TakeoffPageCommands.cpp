// The Takeoff tab's page, view and job commands: the pointer-tool toggles,
// zooming, the scale presets, the page history, turning, flipping and
// inverting the page with its objects, turning and flipping selected
// objects, showing and hiding kinds of objects, closing the page, the job
// dialogs and the screenshot of the view.
#include "workspace/TakeoffForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvWindows.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvImageProperty.h"
#include "model/qvProperties.h"
#include "model/qvJobDialogService.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvValue.h"
#include "pages/gui/CPCUnit.h"
#include "pages/gui/PDFConverterForm.h"
#include "pages/qvArea.h"
#include "pages/qvAutoScaleDisclaimer.h"
#include "pages/qvDrawList.h"
#include "pages/qvGraphic.h"
#include "pages/qvPDFGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvPageImageUndo.h"
#include "pages/qvPageTools.h"
#include "pages/qvRasterGraphic.h"
#include "pages/qvSections.h"
#include "workspace/ImageForm.h"
#include "workspace/qvPlanView.h"
#include "workspace/qvScreenGrab.h"
#include "workspace/qvZoomScrollTimer.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvCalibrateDigitizer.h"
#include "workspace/tools/qvCropTool.h"
#include "workspace/tools/qvLevelTool.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvOriginTool.h"
#include "workspace/tools/qvPanTools.h"
#include "workspace/tools/qvPitchTool.h"
#include "workspace/tools/qvScaleTool.h"
#include "workspace/tools/qvZoomTool.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QUrl>
#include <cmath>

namespace {
// The most view pixels per page pixel of the zoom buttons.
constexpr double cMaxZoomScale = 16;
// The margin handed to ZoomToFitScale when Zoom Out works out how far it may go; Zoom To Fit
// itself passes no margin.
constexpr int cZoomOutFitMargin = 20;

void log(const char* ALine) { AddToActionLog(QString::fromLatin1(ALine)); }



// Null when no plan view is active, so callers test the result before use.
TImageForm* activeView()
{
    IqvToolView* v = ActiveImageFormIfAny();
    return v ? v->Form() : nullptr;
}

// Looks at the current mouse action alone: a T lying beneath another tool does not count as
// running here. The cast gives null both for another kind of tool and for no tool.
template <class T>
T* runningTool()
{
    return dynamic_cast<T*>(CurrentMouseAction());
}

// The dispatch object lives until the function returns, so it spans the whole start of the tool.
// cancelTool wraps Cancel the same way; code that calls a tool directly, as Pan and Scale do
// below, has to make its own.
template <class T>
void startTool()
{
    TqvToolDispatch dispatch;
    TMouseAction::Start<T>();
}

void cancelTool(TMouseAction* ATool)
{
    TqvToolDispatch dispatch;
    ATool->Cancel();
}

// A page tool's toggle button: cancels the running tool T, or starts it on
// the active page (after cancelling the current tool when asked); the
// button shows whether T runs afterwards.
template <class T>
void toggleTool(QAction* AButton, bool ACancelCurrentFirst = false)
{
    if (T* tool = runningTool<T>()) {
        // Pressing the button of a running tool ends it whether or not a page is active; the page
        // matters for starting.
        cancelTool(tool);
    } else if (ActivePage()) {
        // Reached when a start is really about to happen, so a click without an active page leaves
        // the current tool running.
        if (ACancelCurrentFirst)
            PointerTools()->CancelCurrentTool();
        startTool<T>();
    }
    // Read back from the current tool instead of being inferred from the branch taken. With no
    // active page nothing starts and the button comes up again, and a start that did not take does
    // not leave it pressed.
    AButton->setChecked(runningTool<T>() != nullptr);
}

// A change group opened for a scope and posted when it ends, also after an
// exception.
class ChangeGroupScope
{
public:
    explicit ChangeGroupScope(const QString& AName) { NewChangeGroup(AName); }
    // Runs on early returns too, so a command that gives up halfway still closes the group it
    // opened.
    ~ChangeGroupScope() { PostChanges(); }
    // A copy would post the changes a second time when it went out of scope.
    ChangeGroupScope(const ChangeGroupScope&) = delete;
    ChangeGroupScope& operator=(const ChangeGroupScope&) = delete;
};

// A null page and a page without an image both answer false.
bool isPdfPage(TqvPage* APage)
{
    std::shared_ptr<TqvGraphic> g = APage ? APage->GetImage() : nullptr;
    return g && g->GraphicClass()->InheritsFrom(TqvPDFGraphicClass());
}

// The size of the page image as the active view holds it.
QSize activeBitmapSize(TqvPage* APage)
{
    // The view's bitmap counts just when that view shows APage; otherwise the page's own
    // dimensions are used. Callers that have changed the image must reload the views first, or the
    // view's bitmap gives the size from before the change.
    if (TImageForm* view = activeView(); view && view->Page() == APage)
        return view->Image()->BitmapSize();
    return QSize(APage->ImageWidth(), APage->ImageHeight());
}

// The file dialog numbers these filters from 1, so filter n goes with cScreenshotExtensions.at(n -
// 1) and with case n in SaveScreenshot. The two lists and that switch have to be changed together.
const QStringList cScreenshotFilters{QStringLiteral("JPEG Image File (*.jpg)"),
                                     QStringLiteral("JPEG Image File (*.jpeg)"),
                                     QStringLiteral("TIFF Image File (*.tif)"), QStringLiteral("Bitmaps (*.bmp)")};
const QStringList cScreenshotExtensions{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".tif"),
                                        QStringLiteral(".bmp")};
}

// ---- Wiring -------------------------------------------------------------------------------

void TTakeoffForm::ConnectPageCommands()
{
    // Drops the checked flag that triggered() sends, since the handlers take no argument. The
    // connections are not unique: calling ConnectPageCommands a second time would run each handler
    // twice per click, so it belongs once in the set-up, after the actions and pmScale exist.
    auto on = [this](QAction* AAction, void (TTakeoffForm::*AHandler)()) {
        connect(AAction, &QAction::triggered, this, [this, AHandler] { (this->*AHandler)(); });
    };
    on(btnZoom, &TTakeoffForm::btnZoomClick);
    on(btnPan, &TTakeoffForm::btnPanClick);
    on(btnScale, &TTakeoffForm::btnScaleClick);
    on(btnPitch, &TTakeoffForm::btnPitchClick);
    on(btnLevel, &TTakeoffForm::btnLevelClick);
    on(btnSetOrigin, &TTakeoffForm::btnSetOriginClick);
    on(btnOffsetOrigin, &TTakeoffForm::btnOffsetOriginClick);
    on(btnCrop, &TTakeoffForm::btnCropClick);
    on(btnCalibrate, &TTakeoffForm::btnCalibrateClick);
    on(btnZoomIn, &TTakeoffForm::btnZoomInClick);
    on(btnZoomOut, &TTakeoffForm::btnZoomOutClick);
    on(btnZoomToFit, &TTakeoffForm::btnZoomToFitClick);
    on(btnBack, &TTakeoffForm::btnBackClick);
    on(btnFwd, &TTakeoffForm::btnFwdClick);
    on(btnRotateLeft, &TTakeoffForm::btnRotateLeftClick);
    on(btnRotateRight, &TTakeoffForm::btnRotateRightClick);
    on(btnRotate180, &TTakeoffForm::btnRotate180Click);
    on(btnFlipVertically, &TTakeoffForm::btnFlipVerticallyClick);
    on(btnFlipHorizontally, &TTakeoffForm::btnFlipHorizontallyClick);
    on(btnInvert, &TTakeoffForm::btnInvertClick);
    on(btnItemRotateLeft, &TTakeoffForm::btnItemRotateLeftClick);
    on(btnItemRotateRight, &TTakeoffForm::btnItemRotateRightClick);
    on(btnItemFlipVertically, &TTakeoffForm::btnItemFlipVerticallyClick);
    on(btnItemFlipHorizontally, &TTakeoffForm::btnItemFlipHorizontallyClick);
    on(btnClosePage, &TTakeoffForm::btnClosePageClick);
    on(btnNew, &TTakeoffForm::btnNewClick);
    on(btnOpen, &TTakeoffForm::btnOpenClick);
    on(btnPrint, &TTakeoffForm::btnPrintClick);
    on(btnEmail, &TTakeoffForm::btnEmailClick);
    on(btnAddPages, &TTakeoffForm::btnAddPagesClick);
    on(btnAddPagesFromPlanroom, &TTakeoffForm::btnAddPagesFromPlanroomClick);
    on(btnNewFromPlanroom, &TTakeoffForm::btnNewFromPlanroomClick);
    on(btnPDFToTIF, &TTakeoffForm::btnPDFToTIFClick);
    on(btnCPCToTIF, &TTakeoffForm::btnCPCToTIFClick);
    on(btnDevKnowledgebase, &TTakeoffForm::btnDevKnowledgebaseClick);
    on(btnSaveScreenshot, &TTakeoffForm::btnSaveScreenshotClick);

    // One row per button. Type is the name SetVisibleByType matches objects by, and "Label" is
    // also tested for in ShowHideByType, so these strings are keys and not display text.
    const struct
    {
        QAction* Button;
        const char* LogLine;
        const char* Type;
        bool Visible;
    } showHide[] = {
        {btnShowDigitizer, "Show TakeoffItem Items Button Clicked", "Takeoff Section", true},
        {btnHideDigitizer, "Hide TakeoffItem Items Button Clicked", "Takeoff Section", false},
        {btnShowDimensions, "Show Dimensions Button Clicked", "Dimension", true},
        {btnHideDimensions, "Hide Dimensions Button Clicked", "Dimension", false},
        {btnShowLabels, "Show Labels Button Clicked", "Label", true},
        {btnHideLabels, "Hide Labels Button Clicked", "Label", false},
        {btnShowNotes, "Show Notes Button Clicked", "Note", true},
        {btnHideNotes, "Hide Notes Button Clicked", "Note", false},
        {btnShowOverlays, "Show Overlays Button Clicked", "Overlay", true},
        {btnHideOverlays, "Hide Overlays Button Clicked", "Overlay", false},
    };
    for (const auto& e : showHide) {
        // Copied out of the row because the table is gone when the button is clicked. For the log
        // line copying the pointer is enough, as it points to a string literal.
        const char* line = e.LogLine;
        const QString type = QString::fromLatin1(e.Type);
        const bool visible = e.Visible;
        QAction* button = e.Button;
        // Named after the button's caption, as the user reads it.
        connect(e.Button, &QAction::triggered, this, [this, line, type, visible, button] {
            // The caption is read at the click, so the group takes the text the button has by
            // then. The group is opened here and not in ShowHideByType, so other callers of that
            // method have to provide their own.
            ChangeGroupScope group(button->text());
            ShowHideByType(line, type, visible);
        });
    }

    // The scale menu: "Standard", then the presets.
    pmScale->clear();
    // Left uncheckable on purpose of the menu's marking: pmScalePopup passes over entries that
    // cannot be checked.
    QAction* standard = pmScale->addAction(QStringLiteral("Standard"));
    standard->setObjectName(QStringLiteral("miScaleStandard"));
    connect(standard, &QAction::triggered, this, [this] { btnScaleClick(); });
    int n = 0;
    for (const QString& caption : ScalePresetCaptions()) {
        QAction* entry = pmScale->addAction(caption);
        // Numbered from 1 in menu order, so miScalePreset1 is the 1/32" entry and miScalePreset34
        // is "1 : 10". Inserting a preset shifts the names of those after it.
        entry->setObjectName(QStringLiteral("miScalePreset%1").arg(++n));
        // Qt flips the check mark itself when an entry is clicked, even if the scaling is then
        // declined; pmScalePopup sets the marks afresh each time the menu opens.
        entry->setCheckable(true);
        connect(entry, &QAction::triggered, this, [this, caption] { ScalePresetClick(caption); });
    }
    connect(pmScale, &QMenu::aboutToShow, this, [this] { pmScalePopup(); });

    // Dialogs of subsystems not built yet: off.
    btnNewFromPlanroom->setEnabled(JobDialogs()->PlanroomAvailable());
}

// ---- Pointer-tool toggles -------------------------------------------------------------------------

void TTakeoffForm::btnZoomClick()
{
    log("Zoom Button Clicked");
    toggleTool<TmaZoom>(btnZoom);
}

void TTakeoffForm::btnPanClick()
{
    log("Pan Button Button Clicked");
    // Unlike the toggles that go through toggleTool, a running pan is ended with Done and not with
    // Cancel, which is why this handler is written out.
    if (TmaPan* pan = runningTool<TmaPan>()) {
        TqvToolDispatch dispatch;
        pan->Done();
    } else if (ActivePage()) {
        startTool<TmaPan>();
    }
    btnPan->setChecked(runningTool<TmaPan>() != nullptr);
}

void TTakeoffForm::btnScaleClick()
{
    log("Scale Button Clicked");
    if (TmaScale* scale = runningTool<TmaScale>()) {
        // Cancelling comes before the job check, so ending the tool does not bring up the message
        // about a missing job.
        cancelTool(scale);
    } else if (RequireOpenJob() && ActivePage()) {
        // Started directly because this Start takes arguments, which startTool does not pass on;
        // the dispatch object is needed here just the same. The menu's "Standard" entry takes this
        // path too.
        TqvToolDispatch dispatch;
        TmaScale::Start(nullptr, TqvScaleCompletion());
    }
}

void TTakeoffForm::btnPitchClick()
{
    // The page is tested before anything else, so without one the click is not logged and a
    // running tool is left as it is; the button is just released.
    if (!ActivePage()) {
        btnPitch->setChecked(false);
        return;
    }
    log("Pitch Button Clicked");
    if (TmaPitch* pitch = runningTool<TmaPitch>())
        cancelTool(pitch);
    else
        startTool<TmaPitch>();
    btnPitch->setChecked(runningTool<TmaPitch>() != nullptr);
}

void TTakeoffForm::btnLevelClick()
{
    log("Level Button Clicked");
    if (TmaLevelPage* level = runningTool<TmaLevelPage>()) {
        cancelTool(level);
    } else if (TqvPage* page = ActivePage()) {
        // Tested on starting only, after the cancel branch, so a level tool that is already
        // running can still be ended from the button.
        if (isPdfPage(page)) {
            // Released before the message box, so that the button does not look pressed while the
            // box waits for an answer.
            btnLevel->setChecked(false);
            DialogService()->MessageDlg(
                QStringLiteral("This page is composed of a PDF graphic that cannot be\r\nleveled. In order to level the "
                               "page, it will need to \r\nconverted to a .TIFF image."),
                mtWarning, mbOK);
            return;
        }
        startTool<TmaLevelPage>();
    }
    btnLevel->setChecked(runningTool<TmaLevelPage>() != nullptr);
}

void TTakeoffForm::btnSetOriginClick()
{
    log("Set Origin Button Clicked");
    toggleTool<TmaSetOrigin>(btnSetOrigin);
}

void TTakeoffForm::btnOffsetOriginClick()
{
    log("Offset Origin Button Clicked");
    toggleTool<TmaOffsetOrigin>(btnOffsetOrigin);
}

void TTakeoffForm::btnCropClick()
{
    log("Crop as New Page Button Clicked");
    // Any current tool is cancelled before cropping starts, which the other toggles here do not
    // ask for.
    toggleTool<TmaCrop>(btnCrop, true);
}

void TTakeoffForm::btnCalibrateClick()
{
    log("Calibrate Button Clicked");
    TMouseAction* current = CurrentMouseAction();
    // Searches the whole stack, so calibrating counts as running while another tool lies on top of
    // it. The cancel goes to the current action at the top. No active page is needed to start,
    // unlike the page tools above.
    if (current && current->IsInStack<TmaCalibrateDigitizerTablet>())
        cancelTool(current);
    else
        startTool<TmaCalibrateDigitizerTablet>();
}

// ---- Zoom ------------------------------------------------------------------------------------------

namespace {
double zoomStep()
{
    TqvSettings* s = Settings();
    return (s ? s->ZoomSpeed() : 4) / 10.0 + 1;
}
}

void TTakeoffForm::btnZoomInClick()
{
    log("Zoom In Button Clicked");
    TImageForm* view = activeView();
    if (!view)
        return;
    TqvPlanView* image = view->Image();
    // Stops at the limit instead of refusing the step: from 12 with a factor of 1.4 the result
    // would be 16.8 and becomes 16.
    image->SetScale(std::min(cMaxZoomScale, image->Scale() * zoomStep()));
    view->InvalidateImage();
}

void TTakeoffForm::btnZoomOutClick()
{
    log("Zoom Out Button Clicked");
    TImageForm* view = activeView();
    if (!view)
        return;
    TqvPlanView* image = view->Image();
    // The page cannot be made smaller than its fitted size with the margin. With a fitted scale of
    // 0.25, a step from 0.3 at 1.4 would give 0.21 and stops at 0.25. A view already below that
    // scale is brought up to it. The limit is worked out again on each click.
    image->SetScale(std::max(image->ZoomToFitScale(cZoomOutFitMargin), image->Scale() / zoomStep()));
    view->InvalidateImage();
}

void TTakeoffForm::btnZoomToFitClick()
{
    log("Zoom To Fit Button Clicked");
    TImageForm* view = activeView();
    if (!view)
        return;
    view->Image()->ZoomToFit();
    view->InvalidateImage();
}

// ---- Scale presets -----------------------------------------------------------------------------------

QStringList TTakeoffForm::ScalePresetCaptions()
{
    // The captions double as keys: ScalePresetClick passes them to AutoScalePage, and pmScalePopup
    // compares them with the text stored on the page. Changing the wording here therefore also
    // affects pages scaled earlier. The parts add up to 12 + 1 + 10 + 11 = 34 entries.
    QStringList r;
    // Paper inches per foot: "1/4" becomes 1/4" = 1' 0".
    for (const char* paper : {"1/32", "1/16", "3/32", "1/8", "3/16", "1/4", "3/8", "1/2", "3/4", "1", "1-1/2", "3"})
        r << QString::fromLatin1(paper) + QStringLiteral("\" = 1' 0\"");
    r << QStringLiteral("1\" = 1\"");
    // Feet per paper inch in steps of ten, from 1" = 10' 0" to 1" = 100' 0".
    for (int feet = 10; feet <= 100; feet += 10)
        r << QStringLiteral("1\" = %1' 0\"").arg(feet);
    for (int ratio : {1000, 500, 300, 200, 100, 60, 50, 40, 30, 20, 10})
        r << QStringLiteral("1 : %1").arg(ratio);
    return r;
}

void TTakeoffForm::ScalePresetClick(const QString& ACaption)
{
    TqvPage* page = ActivePage();
    if (!page) {
        DialogService()->ShowMessage(QStringLiteral("No page selected!"));
        return;
    }
    // The resolution may not have been read yet; the image is loaded first so that HasDPI does not
    // turn down a page merely because it was not loaded.
    if (!page->DPI().Loaded)
        page->LoadImageBuffers();
    if (!page->HasDPI()) {
        DialogService()->ShowMessage(QStringLiteral(
            "The current page cannot be auto scaled because DPI info is not available from the image."));
        return;
    }
    {
        // The disclaimer's "Do not show this again." is a setting written in
        // the command's group, as in the scale dialog.
        ChangeGroupScope group(QStringLiteral("Scale"));
        // Declining returns from inside the scope, so the group is still posted, with the setting
        // if that was changed, while the page keeps its scale.
        if (!AutoScaleDisclaimer()->Execute())
            return;
        AutoScalePage(page, ACaption);
    }
    // Done after the block above has ended, so the changes are already posted when the view and
    // the job's tree are refreshed.
    if (TImageForm* view = activeView())
        view->InvalidateImage();
    if (TqvTreeObject* job = OpenJobObject())
        job->InvalidateTree();
}

void TTakeoffForm::pmScalePopup()
{
    // Without a page, or on a page with no AUTOSCALED value, the text stays empty and every preset
    // is unchecked. The captions differ from one another, so at most one gets the mark.
    TqvPage* page = ActivePage();
    const QString scaled = page ? page->Properties()->GetValueStringFlat(QStringLiteral("AUTOSCALED"), QString())
                                : QString();
    for (QAction* entry : pmScale->actions())
        if (entry->isCheckable())
            entry->setChecked(!scaled.isEmpty() && entry->text().compare(scaled, Qt::CaseInsensitive) == 0);
}

// ---- Page history ------------------------------------------------------------------------------------

void TTakeoffForm::UpdateHistoryButtons()
{
    // Without an active view both buttons go off.
    TImageForm* view = activeView();
    btnBack->setEnabled(view && view->HistoryList().CanBack());
    btnFwd->setEnabled(view && view->HistoryList().CanForward());
}

void TTakeoffForm::btnBackClick()
{
    log("Back Button Clicked");
    if (TImageForm* view = activeView(); view && ActivePage())
        view->HistoryBack();
    // Refreshed even when no step was taken, so a button left enabled by an outdated state
    // corrects itself on the click.
    UpdateHistoryButtons();
}

void TTakeoffForm::btnFwdClick()
{
    log("Fwd Button Clicked");
    if (TImageForm* view = activeView(); view && ActivePage())
        view->HistoryForward();
    UpdateHistoryButtons();
}

// ---- Page image transforms ---------------------------------------------------------------------------

namespace {
// Keeps the page's picture for Undo; tells when it cannot, and the command
// then leaves the page alone.
bool keepPicture(TqvPage* APage)
{
    // Has to run before the image is changed, as it is the present picture that Undo needs.
    // Callers hold a change group at this point and must return on false.
    if (KeepPageImageForUndo(APage))
        return true;
    DialogService()->MessageDlg(QString::fromUtf8(cPictureNotKept), mtError, mbOK);
    return false;
}

// Turns the page image and every object on it, so that the objects keep
// their place on the turned image.
void rotatePage(TRotateDirection ADirection, const char* ALogLine, const char* AGroup)
{
    log(ALogLine);
    // Done before the page is looked up, so the running tool ends even when there is no page to
    // turn, and before this command's group is opened.
    PointerTools()->CancelCurrentTool();
    TqvPage* page = ActivePage();
    if (!page)
        return;
    // Declared ahead of the group: locals are destroyed in reverse order, so the changes are
    // posted while the busy cursor still shows.
    TqvCursorScope busy;
    ChangeGroupScope group(QString::fromLatin1(AGroup));
    if (!keepPicture(page))
        return;
    page->RotateImage(ADirection);
    // The views must hold the turned image before the size is read below, because activeBitmapSize
    // may take it from the view's bitmap.
    ReloadAllWithPage(page);
    const QSize size = activeBitmapSize(page);
    // These are the measures after turning; for a quarter turn the old image was h wide and w
    // high.
    const double w = size.width(), h = size.height();
    TqvDrawObjectList* list = page->GetDrawList();
    if (!list)
        return;
    if (ADirection == rd180) {
        // A half turn keeps the width and height, so the old and new centres are the same point
        // and no move is needed.
        list->Rotate90(rd180, TFloatPoint{w / 2, h / 2});
    } else {
        // About the old image's centre, then onto the new one.
        list->Rotate90(ADirection, TFloatPoint{h / 2, w / 2});
        // Example: an 800 by 600 image turned to 600 by 800 has w = 600 and h = 800. The objects
        // turned about (400, 300), the old centre; moving them by (-100, 100) puts that point at
        // (300, 400), the new centre. Without the move they would sit off the image by that
        // amount.
        list->Move((w - h) / 2, (h - w) / 2);
    }
}

void flipPage(TFlipDirection ADirection, const char* ALogLine, const char* AGroup)
{
    log(ALogLine);
    PointerTools()->CancelCurrentTool();
    TqvPage* page = ActivePage();
    if (!page)
        return;
    TqvCursorScope busy;
    ChangeGroupScope group(QString::fromLatin1(AGroup));
    if (!keepPicture(page))
        return;
    // Only raster images flip; the objects of other kinds stay.
    if (!page->FlipImage(ADirection))
        return;
    // Reached just when the image did flip; a refused flip has returned above, before the objects
    // are touched, so picture and objects stay together.
    ReloadAllWithPage(page);
    // The rectangle covers the whole image from its origin, so the objects are mirrored across the
    // page and not within their own bounds.
    const QSize size = activeBitmapSize(page);
    if (TqvDrawObjectList* list = page->GetDrawList())
        list->Flip(ADirection, TFloatRect{0, 0, double(size.width()), double(size.height())});
}

// Shared frame of the commands on selected objects: it ends the current tool, opens a group and
// runs AOperation on the page's draw list inside it. The page image is not altered, so no picture
// is kept for Undo. Without a page it returns before logging or cancelling anything.
template <class F>
void onSelected(const char* ALogLine, const char* AGroup, F AOperation)
{
    TqvPage* page = ActivePage();
    if (!page)
        return;
    log(ALogLine);
    PointerTools()->CancelCurrentTool();
    ChangeGroupScope group(QString::fromLatin1(AGroup));
    if (TqvDrawObjectList* list = page->GetDrawList())
        AOperation(*list);
}
}

void TTakeoffForm::btnRotateLeftClick() { rotatePage(rdLeft, "Rotate Left Button Clicked", "Rotate Page Left"); }
void TTakeoffForm::btnRotateRightClick() { rotatePage(rdRight, "Rotate Right Button Clicked", "Rotate Page Right"); }
void TTakeoffForm::btnRotate180Click() { rotatePage(rd180, "Rotate 180 Button Clicked", "Rotate Page 180"); }

void TTakeoffForm::btnFlipVerticallyClick()
{
    flipPage(fdVertical, "Flip Vertically Button Clicked", "Flip Page Vertically");
}

void TTakeoffForm::btnFlipHorizontallyClick()
{
    flipPage(fdHorizontal, "Flip Horizontally Button Clicked", "Flip Page Horizontally");
}

// Builds an inverted bitmap and stores it in the page's IMAGE property. The objects on the page
// need no change, since the bitmap is made at the size of the image it replaces.
void TTakeoffForm::btnInvertClick()
{
    log("Invert Button Clicked");
    PointerTools()->CancelCurrentTool();
    TqvPage* page = ActivePage();
    if (!page)
        return;
    // Holding the shared pointer keeps the old graphic alive for the whole method, as it is still
    // read while the new picture is made.
    std::shared_ptr<TqvGraphic> g = page->GetImage();
    if (!g)
        return;
    TqvCursorScope busy;
    // Undoable like the other picture commands, under the button's caption.
    ChangeGroupScope group(QStringLiteral("Invert"));
    if (!keepPicture(page))
        return;
    QImage pixels;
    // A raster image is stored again as its own class; the branch for other kinds replaces this
    // with PNG, because what they become is a bitmap.
    const TqvGraphicClass* kind = g->GraphicClass();
    if (auto* raster = dynamic_cast<TqvRasterGraphic*>(g.get())) {
        // In RGB32 each pixel carries its own colour, so the inversion acts on colours and not on
        // the palette indexes of an indexed image.
        pixels = raster->Image().convertToFormat(QImage::Format_RGB32);
    } else {
        // Other kinds: a bitmap copy at the page's size.
        pixels = QImage(page->ImageWidth(), page->ImageHeight(), QImage::Format_RGB32);
        // A new QImage has undefined pixels. The white stands for the paper where the graphic
        // draws nothing, and turns black in the inversion.
        pixels.fill(Qt::white);
        // The painter ends with this block, so it has let go of the bitmap before the pixels are
        // inverted.
        QPainter painter(&pixels);
        g->Draw(painter, QRectF(pixels.rect()));
        kind = TdxPNGImageClass();
    }
    // Each colour channel becomes 255 minus its value: (255, 240, 0) turns into (0, 15, 255).
    pixels.invertPixels();
    auto* prop = dynamic_cast<TqvImageProperty*>(page->Properties()->ByNameFlat(QStringLiteral("IMAGE")));
    if (!prop)
        return;
    TqvRasterGraphic inverted(kind, pixels);
    prop->SetImage(&inverted);
    InvalidateAllImageForms();
}

void TTakeoffForm::btnItemRotateLeftClick()
{
    onSelected("Rotate Item Left Button Clicked", "Rotate Items Left",
               [](TqvDrawObjectList& L) { L.RotateSelected90(rdLeft); });
}

void TTakeoffForm::btnItemRotateRightClick()
{
    onSelected("Rotate Item Right Button Clicked", "Rotate Items Right",
               [](TqvDrawObjectList& L) { L.RotateSelected90(rdRight); });
}

void TTakeoffForm::btnItemFlipVerticallyClick()
{
    onSelected("Flip Item Vertically Button Clicked", "Flip Items Vertically",
               [](TqvDrawObjectList& L) { L.FlipSelected(fdVertical); });
}

void TTakeoffForm::btnItemFlipHorizontallyClick()
{
    onSelected("Flip Item Horizontally Button Clicked", "Flip Items Horizontally",
               [](TqvDrawObjectList& L) { L.FlipSelected(fdHorizontal); });
}

// ---- Show and hide, close ------------------------------------------------------------------------------

void TTakeoffForm::ShowHideByType(const char* ALogLine, const QString& AType, bool AVisible)
{
    // Without a page or a draw list nothing happens, and the click is not logged either.
    TqvPage* page = ActivePage();
    TqvDrawObjectList* list = page ? page->GetDrawList() : nullptr;
    if (!list)
        return;
    log(ALogLine);
    list->SetVisibleByType(AType, AVisible);
    // Showing labels makes every area's labels visible, creating missing ones.
    if (AVisible && AType == QLatin1String("Label"))
        for (int i = 0; i < list->Count(); ++i) {
            // Hiding labels does not come through here; SetVisibleByType alone does that. Count is
            // read again on each pass, so the loop stays within the list if making labels changes
            // its length.
            TqvDrawObject* o = list->Items(i);
            if (dynamic_cast<TqvAreaSection*>(o) || dynamic_cast<TqvAreaSubtractSection*>(o))
                static_cast<TqvSection*>(o)->SetLabelsVisible(true);
        }
    InvalidateAllImageForms();
}

void TTakeoffForm::btnClosePageClick()
{
    log("Close Page Button Clicked");
    PointerTools()->CancelCurrentTool();
    // Asked after the tool is cancelled, so the tool ends even when there is no page to close.
    if (ActivePage())
        CloseActiveImageForm();
}

// ---- Job and tool dialogs ----------------------------------------------------------------------------------

void TTakeoffForm::btnNewClick()
{
    log("New Job Button Clicked");
    PointerTools()->CancelCurrentTool();
    JobDialogs()->NewJob();
}

void TTakeoffForm::btnOpenClick()
{
    log("Open Button Clicked");
    PointerTools()->CancelCurrentTool();
    JobDialogs()->OpenJob();
}

void TTakeoffForm::btnPrintClick()
{
    log("Print Button Clicked");
    // Returns before the tool is cancelled: a click that cannot print does not interrupt the
    // user's work. Send does the same when no job is open.
    if (!ActivePage())
        return;
    PointerTools()->CancelCurrentTool();
    JobDialogs()->Print();
}

void TTakeoffForm::btnEmailClick()
{
    log("Send Button Clicked");
    if (!OpenJobObject())
        return;
    PointerTools()->CancelCurrentTool();
    JobDialogs()->SendFile();
}

void TTakeoffForm::btnAddPagesClick()
{
    log("Add Pages Button Clicked");
    // Tells the user when no job is open, where the planroom variant below just returns.
    if (RequireOpenJob())
        JobDialogs()->AddPages();
}

void TTakeoffForm::btnAddPagesFromPlanroomClick()
{
    log("Add Pages from Planroom Button Clicked");
    if (OpenJobObject())
        JobDialogs()->AddPagesFromPlanroom();
}

void TTakeoffForm::btnNewFromPlanroomClick()
{
    log("New From Planroom Button Clicked");
    PointerTools()->CancelCurrentTool();
    JobDialogs()->NewFromPlanroom();
}

void TTakeoffForm::btnPDFToTIFClick()
{
    log("PDF to TIFF Converter Button Clicked");
    TPDFConverterForm::Execute(this);
}

void TTakeoffForm::btnCPCToTIFClick()
{
    log("CPC to TIF Converter Button Clicked");
    TCPCForm::Execute(this);
}

void TTakeoffForm::btnDevKnowledgebaseClick()
{
    TqvCursorScope busy;
    TqvSettings* s = Settings();
    const QString address =
        s ? s->GetSettingAsString(QStringLiteral("DEVELOPMENTKNOWLEDGEBASEURL"),
                                  QStringLiteral("https://www.quarvelle.com/knowledgebase/development"))
          : QString();
    // Strict parsing makes a malformed address from the settings invalid instead of having Qt
    // repair it into something else.
    const QUrl url(address, QUrl::StrictMode);
    // Only web pages open from here.
    if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        QDesktopServices::openUrl(url);
}

// ---- Screenshot -----------------------------------------------------------------------------------------------

bool TTakeoffForm::SaveScreenshot(TImageForm* AView, const QString& AFileName, int AFilterIndex, QString& AError)
{
    QByteArray format;
    // The cases follow the order of cScreenshotFilters, counted from 1; both JPEG filters write
    // the same format. An unknown index fails here, before the view is refreshed or a file
    // written.
    switch (AFilterIndex) {
    case 1:
    case 2: format = "jpeg"; break;
    case 3: format = "tiff"; break;
    case 4: format = "bmp"; break;
    default: AError = QStringLiteral("Unknown Type"); return false;
    }
    // Declared outside the block so that the picture outlives the hiding of the grips.
    QImage picture;
    {
        // The view as it is on screen, without the grips.
        TqvHoverGripsHidden hidden;
        // Composes the frame again with the grips hidden; otherwise the buffer could still show
        // them. The frame is then copied, as the refresh after the block draws the view anew.
        AView->MyRefresh();
        // A frame of another size was composed before the view last
        // resized: the page is rendered instead.
        if (QImage* frame = AView->Buffer(); frame && frame->size() == AView->Image()->viewport()->size())
            picture = frame->copy();
        else
            AView->GetScreenshot(picture);
    }
    // The grips are allowed again once the block has ended, and this brings them back on screen.
    // It comes before saving, so a failed write does not leave the view without them.
    AView->MyRefresh();
    return SaveImageFile(picture, AFileName, format, AError);
}

void TTakeoffForm::btnSaveScreenshotClick()
{
    TImageForm* view = activeView();
    if (!ActivePage() || !view)
        return;
    log("Save Screenshot Button Clicked");
    QString fileName;
    // The dialog's filter index counts from 1, so it starts on the .jpg filter.
    int index = 1;
    // Asks again after an unknown filter, until a usable one is chosen or the dialog is cancelled,
    // which saves nothing.
    for (;;) {
        if (!SaveImageFileDialog(QString(), cScreenshotFilters, fileName, index))
            return;
        // Keeps index - 1 inside the extension list. With filter 3, "plan" becomes "plan.tif",
        // while "plan.png" keeps its name and is written as TIFF.
        if (index >= 1 && index <= cScreenshotExtensions.size()) {
            // The kind follows the filter, whatever the typed extension.
            if (QFileInfo(fileName).suffix().isEmpty())
                fileName += cScreenshotExtensions.at(index - 1);
            break;
        }
        DialogService()->ShowMessage(QStringLiteral("Unknown Type"));
    }
    // Filled by SaveScreenshot when it returns false, and shown to the user as it is.
    QString error;
    if (!SaveScreenshot(view, fileName, index, error))
        DialogService()->MessageDlg(error, mtError, mbOK);
}
