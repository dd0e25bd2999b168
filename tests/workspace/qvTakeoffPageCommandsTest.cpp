// The Takeoff tab's page, view and job commands on a real plan view over a
// root in a temporary folder storage: turning and flipping the page keeps
// its objects in place (and a PDF page refuses to flip), the zoom buttons'
// limits, the scale presets in English and metric jobs, the page history
// buttons, the tool toggles, showing and hiding, the screenshot's type by
// filter, and the job dialogs through their seam (New and Open real).
#include "PdfFixtures.h"
#include "FileDialogAnswer.h"
#include "WhenModal.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvObjectGuard.h"
#include "model/qvProperties.h"
#include "pages/qvAutoScaleDisclaimer.h"
#include "pages/qvDimension.h"
#include "pages/qvDrawList.h"
#include "pages/qvNote.h"
#include "qvTakeoffTestSupport.h"
#include "storage/qvFolderStorage.h"
#include "jobs/AddPagesUnit.h"
#include "jobs/NewJobUnit.h"
#include "jobs/OpenJobUnit.h"
#include "jobs/qvPlanFilePages.h"
#include "workspace/gui/qvPlanFileDialog.h"
#include "workspace/qvJobDialogs.h"
#include "workspace/qvScreenGrab.h"
#include "workspace/qvTileRenderer.h"
#include "workspace/tools/qvCalibrateDigitizer.h"
#include "workspace/tools/qvLevelTool.h"
#include "workspace/tools/qvPanTools.h"
#include "workspace/tools/qvZoomTool.h"

#include <QComboBox>
#include <QFileDialog>
#include <QPushButton>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>

namespace {

// The disclaimer of automatic scales: agrees or declines, and counts.
class DisclaimerDouble : public IqvAutoScaleDisclaimer
{
public:
    // Counts the question before answering, so a declined disclaimer adds to Asked as well. The
    // tests use this to tell "asked and refused" from "not asked at all".
    bool Execute() override
    {
        ++Asked;
        return Agree;
    }
    bool Agree = true;
    int Asked = 0;
};

// The job dialogs of other subsystems: available or not, counting calls.
class JobDialogsDouble : public IqvJobDialogs
{
public:
    // Records the call and returns false, so a click on New is seen in Calls without a job being
    // made here.
    bool NewJob(const QString&) override
    {
        Calls << QStringLiteral("New");
        return false;
    }
    void OpenJob() override { Calls << QStringLiteral("Open"); }
    // Shares one flag with SendFileAvailable, so printing and sending turn available or
    // unavailable together.
    bool PrintAvailable() override { return Available; }
    void Print() override { Calls << QStringLiteral("Print"); }
    bool SendFileAvailable() override { return Available; }
    void SendFile() override { Calls << QStringLiteral("Send"); }
    bool Available = true;
    QStringList Calls;
};

// Fixture that puts doubles in place of the program's replaceable services: the scale disclaimer
// for every test, and the job dialogs, plan file services or save dialog where a test installs
// them. These are global hooks, so whatever a test sets has to be taken back in TearDown or it
// would reach into the next test.
class TakeoffPageCommandsTest : public TakeoffFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first; the double replaces the disclaimer only after that.
        TakeoffFixture::SetUp();
        SetAutoScaleDisclaimer(&Disclaimer);
    }
    void TearDown() override
    {
        // The hooks are cleared before the base fixture is torn down. The job dialogs in
        // particular are locals of the test body and no longer exist here, so the registered
        // pointer must not stay behind. Clearing here rather than at the end of each test also
        // covers a test that an ASSERT ended early.
        SetAutoScaleDisclaimer(nullptr);
        SetPagesPanelServices(nullptr);
        SetJobDialogs(nullptr);
        // A test may have put in a lambda that captures its own locals by reference; the saved
        // function replaces it.
        SaveImageFileDialog = SavedDialog;
        TakeoffFixture::TearDown();
    }
    // A dimension with the two points on the page.
    TqvDimension* Mark(TqvPage* APage, const TFloatPoint& A, const TFloatPoint& B)
    {
        TqvDimension* mark = nullptr;
        WithoutUndo([&] {
            mark = TqvDrawObject::NewOnPage<TqvDimension>(APage, APage, QStringLiteral("Mark"));
            // The order matters: A becomes point 0 and B point 1, and ExpectAt addresses them by
            // these indexes after each transform.
            mark->GetPoints()->New()->SetPoint(A);
            mark->GetPoints()->New()->SetPoint(B);
        });
        return mark;
    }
    static TFloatPoint Pt(TqvDrawObject* AObject, int AIndex) { return AObject->GetPoints()->Items(AIndex)->Point(); }
    // Compares one point of the object in page coordinates. Tests pass the looser 0.01 where a
    // turn has been followed by its reverse, because two calculations may each add a rounding
    // error.
    static void ExpectAt(TqvDrawObject* AObject, int AIndex, const TFloatPoint& AWant, double ATolerance = 1e-3)
    {
        const TFloatPoint p = Pt(AObject, AIndex);
        EXPECT_NEAR(p.X, AWant.X, ATolerance);
        EXPECT_NEAR(p.Y, AWant.Y, ATolerance);
    }
    void Set(const char* AName, const Value& AValue) { Settings()->SetSetting(QLatin1String(AName), AValue, false); }
    // Finds a preset by its exact menu text and returns null when no entry has it. The search goes
    // through the whole menu, which also holds entries that are not presets, such as the leading
    // "Standard".
    QAction* PresetEntry(const QString& ACaption)
    {
        for (QAction* a : Form->pmScale->actions())
            if (a->text() == ACaption)
                return a;
        return nullptr;
    }

    // Picks the file in the next file dialog, under the filter "All files"
    // when asked; the filters it offered go to AOffered.
    static void PickFile(const QString& AFile, QStringList* AOffered, bool AAllFiles)
    {
        // Has to be arranged before the call that opens the dialog, since that call does not
        // return until the dialog is answered. The lambda copies the pointer AOffered, so the
        // caller's list must live until then.
        whenModal([AFile, AOffered, AAllFiles](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            // A failed ASSERT leaves only this lambda, not the test that called PickFile.
            ASSERT_NE(dialog, nullptr);
            // Read before the answer, while the dialog is still open with its filters.
            if (AOffered)
                *AOffered = dialog->nameFilters();
            if (AAllFiles)
                dialog->selectNameFilter(QStringLiteral("All files (*)"));
            AnswerFileDialog(dialog, {AFile});
        });
    }

    DisclaimerDouble Disclaimer;
    ScriptedDialogService Dialogs;
    // Initialised when the fixture is constructed, before a test body can replace the function, so
    // it holds the one to go back to.
    TqvSaveImageDialog SavedDialog = SaveImageFileDialog;
};

// ---- Page transforms -----------------------------------------------------------------

TEST_F(TakeoffPageCommandsTest, TurningThePageTurnsItsObjectsWithIt)
{
    OpenJob();
    TqvPage* page = ShowPage(300, 200, 0);
    TqvDimension* mark = Mark(page, {10, 20}, {100, 50});
    // A left turn of a page 300 wide takes (x, y) to (y, 300 - x): (10, 20) becomes (20, 290) and
    // (100, 50) becomes (50, 200). The picture's sides swap, and both the page and the view
    // showing it must have the new size.
    ClickButton(Form->btnRotateLeft);
    EXPECT_EQ(page->GetImage()->ToImage().size(), QSize(200, 300));
    EXPECT_EQ(View->Image()->BitmapSize(), QSize(200, 300));
    ExpectAt(mark, 0, {20, 290});
    ExpectAt(mark, 1, {50, 200});
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Rotate Left Button Clicked")));

    // The page is now 200 by 300, and a right turn takes (x, y) to (300 - y, x), so (20, 290)
    // returns to (10, 20).
    ClickButton(Form->btnRotateRight);
    EXPECT_EQ(page->GetImage()->ToImage().size(), QSize(300, 200));
    ExpectAt(mark, 0, {10, 20}, 0.01);
    ExpectAt(mark, 1, {100, 50}, 0.01);

    // From the upright page, 200 high, a right turn gives (200 - 20, 10) = (180, 10). The left
    // turn after it only restores the start for the half turn.
    ClickButton(Form->btnRotateRight);
    ExpectAt(mark, 0, {180, 10});
    ClickButton(Form->btnRotateLeft);

    // A half turn takes (x, y) to (300 - x, 200 - y), here (290, 180), and a second one undoes it.
    ClickButton(Form->btnRotate180);
    ExpectAt(mark, 0, {290, 180});
    ClickButton(Form->btnRotate180);
    ExpectAt(mark, 0, {10, 20}, 0.01);
    ExpectAt(mark, 1, {100, 50}, 0.01);

    // What was posted comes back from disk.
    const QString stored = StoredFileOf(mark);
    ASSERT_FALSE(stored.isEmpty());
    QFile f(stored);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().isEmpty());
}

TEST_F(TakeoffPageCommandsTest, FlippingARasterPageFlipsItsObjectsAndAPdfPageRefuses)
{
    OpenJob();
    TqvPage* page = ShowPage(300, 200, 0);
    TqvDimension* mark = Mark(page, {10, 20}, {100, 50});
    // Mirrors across the width: x becomes 300 - 10 = 290 and y stays. The vertical flip then works
    // on that result, so y becomes 200 - 20 = 180 while x keeps 290.
    ClickButton(Form->btnFlipHorizontally);
    ExpectAt(mark, 0, {290, 20});
    ClickButton(Form->btnFlipVertically);
    ExpectAt(mark, 0, {290, 180});

    const QString file = Shell.Data.filePath(QStringLiteral("Plan.pdf"));
    PdfFixturePage sheet;
    sheet.Size = QSizeF(600, 400);
    ASSERT_TRUE(MakePdfFixture(file, {sheet}));
    TqvTreeObject* created = nullptr;
    WithoutUndo([&] { created = CreatePagesFromFile(House, maIntoBottom, file, false); });
    TqvPage* pdf = AsPage(created);
    // The import may return the page itself or an object holding the page, so the direct children
    // are searched when the first conversion gives null. The loop stops at the first page found
    // and does nothing when nothing was created.
    if (!pdf)
        for (int i = 0; created && i < created->Items()->Count() && !pdf; ++i)
            pdf = AsPage(created->Items()->GetItem(i));
    ASSERT_NE(pdf, nullptr);
    // The commands act on the page in the view, so the PDF page has to be shown before the flips
    // are clicked.
    View->SetPage(pdf);
    TqvDimension* onPdf = Mark(pdf, {10, 20}, {100, 50});
    // A refused flip must leave both parts alone: the mark keeps its point and the page its
    // rotation. Otherwise objects and picture would no longer match.
    for (QAction* flip : {Form->btnFlipHorizontally, Form->btnFlipVertically}) {
        ClickButton(flip);
        ExpectAt(onPdf, 0, {10, 20});
        EXPECT_EQ(pdf->GetRotate(), rt0);
    }
    // Levelling refuses a PDF page with its message.
    Form->btnLevel->trigger();
    // The one recorded call is the levelling message, which also shows that the two flips before
    // it refused without a dialog.
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("This page is composed of a PDF graphic that cannot be\r\nleveled. "
                                                   "In order to level the page, it will need to \r\nconverted to a "
                                                   ".TIFF image."));
    // The refusal must leave no levelling tool active and the button released, or the ribbon would
    // show a tool that is not running.
    EXPECT_EQ(dynamic_cast<TmaLevelPage*>(CurrentMouseAction()), nullptr);
    EXPECT_FALSE(Form->btnLevel->isChecked());
}

TEST_F(TakeoffPageCommandsTest, InvertGivesThePageItsNegativeAndTheViewShowsIt)
{
    OpenJob();
    TqvPage* page = ShowPage(300, 200, 0);
    ClickButton(Form->btnInvert);
    const QImage inverted = page->GetImage()->ToImage();
    EXPECT_EQ(inverted.size(), QSize(300, 200));
    // The mask drops the alpha byte, so only the colour is compared: black is where the negative
    // of a white page ends up.
    EXPECT_EQ(inverted.pixel(10, 10) & 0xFFFFFF, 0u);
    // The view's tiles come from its workers.
    for (int i = 0; i < 100 && !View->StaticLayerComplete(); ++i) {
        // Each round paints, which lets the view ask for its tiles, waits for the workers and then
        // runs the events that bring their results back. One round need not be enough, and the
        // limit of 100 keeps a view that never completes from hanging the test.
        Viewport()->repaint();
        View->TileRenderer()->WaitForDone();
        QApplication::processEvents();
    }
    // Paints once more so that the buffer read next holds the finished tiles. The page point goes
    // through PageToView because the view has its own scale and offset.
    Viewport()->repaint();
    EXPECT_EQ(View->OriginalBuffer().pixel(View->PageToView({10, 10}).toPoint()) & 0xFFFFFF, 0u);
}

TEST_F(TakeoffPageCommandsTest, SelectedObjectsTurnAndFlipAboutTheirBounds)
{
    OpenJob();
    TqvPage* page = ShowPage(300, 200, 0);
    TqvDimension* mark = Mark(page, {10, 20}, {30, 20});
    TqvDimension* other = Mark(page, {200, 100}, {220, 100});
    // Only this mark is selected; the other one is there to show that the item commands leave
    // unselected objects alone.
    mark->SetSelected(true);
    // The form is told of the selection directly, and the item buttons must be enabled before a
    // click on them means anything.
    Form->ObjectSelectedChanged(mark);
    ASSERT_TRUE(Form->btnItemRotateLeft->isEnabled());
    // The bounds run from (10, 20) to (30, 20), so the centre is (20, 20). A right turn about it
    // puts the left end on top at (20, 10) and the right end below at (20, 30).
    ClickButton(Form->btnItemRotateRight);
    ExpectAt(mark, 0, {20, 10});
    ExpectAt(mark, 1, {20, 30});
    // Mirrors about the same centre height of 20, so point 0 goes from y = 10 to y = 30.
    ClickButton(Form->btnItemFlipVertically);
    ExpectAt(mark, 0, {20, 30});
    ExpectAt(other, 0, {200, 100});
}

// ---- Zoom, presets -----------------------------------------------------------------------

TEST_F(TakeoffPageCommandsTest, ZoomButtonsStopAt16AndAtTheFitScale)
{
    ShowPage(1000, 800, 0);
    // The step depends on this setting, so it is fixed here: at 2, one click takes a scale of 10
    // to 12.
    Set("ZoomSpeed", Value(2));
    TqvPlanView* image = View->Image();
    image->SetScale(10);
    ClickButton(Form->btnZoomIn);
    EXPECT_DOUBLE_EQ(image->Scale(), 12);
    // A full step from 15 would pass the upper limit, so the result is exactly 16 and not a
    // multiple of the step.
    image->SetScale(15);
    ClickButton(Form->btnZoomIn);
    EXPECT_DOUBLE_EQ(image->Scale(), 16);
    // More clicks than needed to reach the lower limit, so the later ones must leave the scale
    // where it is. That limit is ZoomToFitScale(20), while the fit button uses ZoomToFitScale(0).
    for (int i = 0; i < 40; ++i)
        ClickButton(Form->btnZoomOut);
    EXPECT_DOUBLE_EQ(image->Scale(), image->ZoomToFitScale(20));
    ClickButton(Form->btnZoomToFit);
    EXPECT_DOUBLE_EQ(image->Scale(), image->ZoomToFitScale(0));
}

TEST_F(TakeoffPageCommandsTest, PresetsScaleByTheJobsMeasurementTypeAndTheCaption)
{
    OpenJob();
    const QStringList captions = TTakeoffForm::ScalePresetCaptions();
    // The count and the sampled positions pin the order of the list, because other tests pick a
    // preset by its index.
    ASSERT_EQ(captions.size(), 34);
    EXPECT_EQ(captions.first(), QStringLiteral("1/32\" = 1' 0\""));
    EXPECT_EQ(captions[12], QStringLiteral("1\" = 1\""));
    EXPECT_EQ(captions[22], QStringLiteral("1\" = 100' 0\""));
    EXPECT_EQ(captions.last(), QStringLiteral("1 : 10"));
    EXPECT_EQ(Form->pmScale->actions().first()->text(), QStringLiteral("Standard"));

    // The expected scales are pixels per real foot or metre. With 200 dots per inch, 1/4" to the
    // foot gives 200 / 4 = 50 and 1/8" gives 25. At 1 : 100 a real foot takes 200 / 100 * 12 = 24
    // pixels, and a metre 24 * 3.28084 = about 78.74. A caption in feet keeps the unit FT even in
    // a metric job; only the ratio captions follow the job's type.
    const struct
    {
        const char* JobType;
        const char* Caption;
        double ScaleX, ScaleY;
        const char* Units;
    } cases[] = {
        {"metric", "1 : 100", 200 * 3.2808398950131235 / 100 * 12, 100 * 3.2808398950131235 / 100 * 12, "M"},
        {"metric", "1/4\" = 1' 0\"", 50, 25, "FT"},
        {"English", "1 : 100", 200.0 / 100 * 12, 100.0 / 100 * 12, "FT"},
        {"English", "1/8\" = 1' 0\"", 25, 12.5, "FT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Caption);
        WithoutUndo([&] { House->SetMeasurementType(QString::fromLatin1(c.JobType)); });
        // A fresh page for each case, so a scale left by the case before cannot make this one
        // pass.
        TqvPage* page = ShowPage(400, 300, 0);
        // Different resolutions across and down.
        page->SetDPI({200, 100, true});
        QAction* entry = PresetEntry(QString::fromLatin1(c.Caption));
        ASSERT_TRUE(entry);
        entry->trigger();
        EXPECT_NEAR(page->GetScaleX(), c.ScaleX, 1e-6);
        EXPECT_NEAR(page->GetScaleY(), c.ScaleY, 1e-6);
        EXPECT_EQ(page->ScaleUnits(), QString::fromLatin1(c.Units));
        // The menu checks the preset the page was scaled with.
        emit Form->pmScale->aboutToShow();
        // The check marks are set when the menu is about to show, so the test emits that signal
        // instead of opening the menu.
        EXPECT_TRUE(entry->isChecked());
        // The other entries must be unchecked, including the one the previous case had checked.
        for (QAction* a : Form->pmScale->actions())
            if (a != entry) {
                EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
            }
    }

    // Declined disclaimer: nothing; no resolution: the message.
    TqvPage* page = ShowPage(400, 300, 0);
    page->SetDPI({200, 200, true});
    Disclaimer.Agree = false;
    // The double has already counted the questions of the cases above, so the checks below compare
    // with this number and not with zero.
    const int asked = Disclaimer.Asked;
    PresetEntry(captions[5])->trigger();
    EXPECT_EQ(Disclaimer.Asked, asked + 1);
    EXPECT_FALSE(page->IsScaled());
    // With no resolution the command stops before the disclaimer: the count stays at asked + 1
    // although the preset was chosen again, and only the message appears.
    page->SetDPI({0, 0, true});
    PresetEntry(captions[5])->trigger();
    EXPECT_EQ(Disclaimer.Asked, asked + 1);
    ASSERT_FALSE(Dialogs.Messages.isEmpty());
    EXPECT_EQ(Dialogs.Messages.last(), QStringLiteral("The current page cannot be auto scaled because DPI info is "
                                                      "not available from the image."));
}

// The disclaimer's "Do not show this again." and the preset's scale are one
// "Scale" step: Undo takes back both; a declined disclaimer leaves no step.
TEST_F(TakeoffPageCommandsTest, APresetAndItsDisclaimerAnswerAreOneScaleStep)
{
    OpenJob();
    // Takes the double out, so the question now goes through the scripted dialog service, whose
    // answers are queued below.
    SetAutoScaleDisclaimer(nullptr);
    TqvPage* page = ShowPage(400, 300, 0);
    // Set outside undo, so that the step name read next is not that of the test's own preparation.
    WithoutUndo([page] { page->SetDPI({200, 200, true}); });
    const QString before = UndoTargetName();
    const QString caption = TTakeoffForm::ScalePresetCaptions()[5];
    auto suppressed = [] {
        return Settings()->GetSettingAsBoolean(QStringLiteral("SUPPRESSAUTOSCALEDISCLAIMER"), false);
    };

    // The answer must be queued before the trigger, because the dialog is asked and answered
    // within that call.
    Dialogs.answer(mrNo);
    PresetEntry(caption)->trigger();
    EXPECT_FALSE(page->IsScaled());
    EXPECT_EQ(UndoTargetName(), before);

    // The second argument ticks "Do not show this again.", which is why the suppressing setting
    // reads true afterwards.
    Dialogs.answer(mrYes, true);
    PresetEntry(caption)->trigger();
    EXPECT_TRUE(page->IsScaled());
    EXPECT_TRUE(suppressed());
    EXPECT_EQ(UndoTargetName(), QStringLiteral("Scale"));
    // One call must take back the scale and the setting together. If they were two steps, one of
    // them would survive and the name would not return to the one before.
    CancelChanges();
    EXPECT_FALSE(page->IsScaled());
    EXPECT_FALSE(suppressed());
    EXPECT_EQ(UndoTargetName(), before);
}

// ---- History, tools, show and hide, close -----------------------------------------------------

TEST_F(TakeoffPageCommandsTest, BackAndFwdFollowTheActiveViewsHistory)
{
    OpenJob();
    TqvPage* a = ShowPage(300, 200, 0);
    // The first page shown has nothing before it, so Back is off until a second page is shown.
    EXPECT_FALSE(Form->btnBack->isEnabled());
    TqvPage* b = ShowPage(300, 200, 0);
    EXPECT_TRUE(Form->btnBack->isEnabled());
    EXPECT_FALSE(Form->btnFwd->isEnabled());
    // Going back to the first entry swaps the two buttons: no earlier page is left, while the page
    // just left stays reachable with Fwd.
    ClickButton(Form->btnBack);
    EXPECT_EQ(View->Page(), a);
    EXPECT_FALSE(Form->btnBack->isEnabled());
    EXPECT_TRUE(Form->btnFwd->isEnabled());
    ClickButton(Form->btnFwd);
    EXPECT_EQ(View->Page(), b);
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Fwd Button Clicked")));
}

TEST_F(TakeoffPageCommandsTest, ToolButtonsStartAndEndTheirTools)
{
    // Without a page only the tablet calibration starts.
    Form->btnZoom->trigger();
    // The cast gives null both for no tool and for a tool of another kind, so it holds whatever
    // the current action is.
    EXPECT_EQ(dynamic_cast<TmaZoom*>(CurrentMouseAction()), nullptr);
    EXPECT_FALSE(Form->btnZoom->isChecked());
    Form->btnCalibrate->trigger();
    EXPECT_NE(dynamic_cast<TmaCalibrateDigitizerTablet*>(CurrentMouseAction()), nullptr);
    Form->btnCalibrate->trigger();
    EXPECT_EQ(dynamic_cast<TmaCalibrateDigitizerTablet*>(CurrentMouseAction()), nullptr);
    // The number of lines is compared before and after, so earlier entries in the log do not
    // matter. Without a page the command must return before it logs its click.
    const qsizetype pitchLines = GetActionLogText().count(QStringLiteral("Pitch Button Clicked"));
    Form->btnPitch->trigger();
    EXPECT_EQ(GetActionLogText().count(QStringLiteral("Pitch Button Clicked")), pitchLines);

    ShowPage(300, 200, 0);
    Form->btnZoom->trigger();
    ASSERT_NE(dynamic_cast<TmaZoom*>(CurrentMouseAction()), nullptr);
    EXPECT_TRUE(Form->btnZoom->isChecked());
    // The button is a toggle: the second trigger ends the running tool and must also release the
    // button.
    Form->btnZoom->trigger();
    EXPECT_EQ(dynamic_cast<TmaZoom*>(CurrentMouseAction()), nullptr);
    EXPECT_FALSE(Form->btnZoom->isChecked());

    // The pan tool is ended, not cancelled.
    Form->btnPan->trigger();
    auto* pan = dynamic_cast<TmaPan*>(CurrentMouseAction());
    ASSERT_NE(pan, nullptr);
    // Taken while the tool is still active, because the result is read from it after the second
    // trigger has ended the tool.
    TMouseActionOutcomeRef outcome = pan->Outcome();
    Form->btnPan->trigger();
    EXPECT_TRUE(outcome->Ended);
    EXPECT_FALSE(outcome->State.Contains(masCanceled));
    EXPECT_FALSE(Form->btnPan->isChecked());
}

TEST_F(TakeoffPageCommandsTest, ShowAndHideByTypeAndCloseThePage)
{
    OpenJob();
    TqvPage* page = ShowPage(300, 200, 0);
    TqvDimension* mark = Mark(page, {10, 20}, {100, 50});
    TqvNote* note = nullptr;
    WithoutUndo([&] {
        note = TqvDrawObject::NewOnPage<TqvNote>(page, page, QStringLiteral("Note"));
        note->GetPoints()->New()->SetPoint({50, 50});
    });
    // Hides by type: the note on the same page must stay visible until its own command runs, and
    // showing dimensions again must not depend on the notes.
    ClickButton(Form->btnHideDimensions);
    EXPECT_FALSE(mark->GetVisible());
    EXPECT_TRUE(note->GetVisible());
    ClickButton(Form->btnHideNotes);
    EXPECT_FALSE(note->GetVisible());
    ClickButton(Form->btnShowDimensions);
    EXPECT_TRUE(mark->GetVisible());
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Hide Notes Button Clicked")));

    ClickButton(Form->btnClosePage);
    QApplication::processEvents();
    // Closing may destroy the view or leave it without a page, and both are accepted. The null
    // test has to come first, since Page() cannot be called on a view that is gone.
    EXPECT_TRUE(View.isNull() || View->Page() == nullptr);
}

// ---- Screenshot ---------------------------------------------------------------------------------

TEST_F(TakeoffPageCommandsTest, TheScreenshotsTypeFollowsTheFilterAndANameWithoutExtensionGetsItsOwn)
{
    ShowPage(600, 400, 0);
    // Filter is the number of the chosen entry, counted from 1. The first three names lack an
    // extension and get the one of their filter. The last already has one and keeps it, yet its
    // content follows filter 2 and is JPEG in a file called named.png.
    const struct
    {
        const char* Typed;
        int Filter;
        const char* Written;
        const char* Format;
    } cases[] = {
        {"shot", 3, "shot.tif", "tiff"},
        {"plain", 1, "plain.jpg", "jpeg"},
        {"bits", 4, "bits.bmp", "bmp"},
        {"named.png", 2, "named.png", "jpeg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        const QString typed = Shell.Data.filePath(QString::fromLatin1(c.Typed));
        // Stands in for the save dialog and returns true for "accepted". It captures the loop's
        // locals by reference, which holds because it is called only during the click in the same
        // round.
        SaveImageFileDialog = [&](const QString&, const QStringList& AFilters, QString& AName, int& AIndex) {
            EXPECT_EQ(AFilters.size(), 4);
            AName = typed;
            AIndex = c.Filter;
            return true;
        };
        // Pending layout events run first, so the size read next is the one the screenshot will
        // have.
        QApplication::processEvents();
        const QSize viewSize = View->Image()->viewport()->size();
        ClickButton(Form->btnSaveScreenshot);
        const QString written = Shell.Data.filePath(QString::fromLatin1(c.Written));
        ASSERT_TRUE(QFile::exists(written));
        QImageReader reader(written);
        // Without this the reader would go by the extension and be misled by named.png.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray(c.Format));
        // The picture has the size of the visible viewport, not that of the 600 by 400 page.
        EXPECT_EQ(reader.size(), viewSize);
    }
    // An unknown filter asks again; a cancel ends.
    int runs = 0;
    SaveImageFileDialog = [&](const QString&, const QStringList&, QString& AName, int& AIndex) {
        AName = QStringLiteral("x");
        AIndex = 9;
        // The first run accepts with a filter number that does not exist, which brings the message
        // and a second question; the second run returns false and ends the loop. Two runs
        // therefore prove both halves.
        return ++runs < 2;
    };
    ClickButton(Form->btnSaveScreenshot);
    EXPECT_EQ(runs, 2);
    ASSERT_FALSE(Dialogs.Messages.isEmpty());
    EXPECT_EQ(Dialogs.Messages.last(), QStringLiteral("Unknown Type"));
}

// ---- Job dialogs ------------------------------------------------------------------------------------

TEST_F(TakeoffPageCommandsTest, JobDialogsOfOtherPartsAreOffUntilAvailable)
{
    OpenJob();
    ShowPage(300, 200, 0);
    // Two separate evaluations are needed: this one decides about Print, and EvaluateEnabledByJob
    // about Email and the planroom pages.
    Form->EvaluateEnabled();
    EXPECT_FALSE(Form->btnPrint->isEnabled());
    Form->EvaluateEnabledByJob();
    EXPECT_FALSE(Form->btnEmail->isEnabled());
    EXPECT_FALSE(Form->btnAddPagesFromPlanroom->isEnabled());
    // Called directly because a disabled button cannot be clicked; the handler must still refuse
    // by itself with a message.
    Form->btnPrintClick();
    ASSERT_FALSE(Dialogs.Messages.isEmpty());
    EXPECT_EQ(Dialogs.Messages.last(), QStringLiteral("Printing is not available."));

    JobDialogsDouble doubles;
    SetJobDialogs(&doubles);
    // Both evaluations run again after the double is registered, so that the buttons take up the
    // new availability before they are clicked.
    Form->EvaluateEnabled();
    Form->EvaluateEnabledByJob();
    EXPECT_TRUE(Form->btnPrint->isEnabled());
    EXPECT_TRUE(Form->btnEmail->isEnabled());
    for (QAction* a : {Form->btnNew, Form->btnOpen, Form->btnPrint, Form->btnEmail})
        ClickButton(a);
    EXPECT_EQ(doubles.Calls, (QStringList{QStringLiteral("New"), QStringLiteral("Open"), QStringLiteral("Print"),
                                          QStringLiteral("Send")}));
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Send Button Clicked")));
}

TEST_F(TakeoffPageCommandsTest, ThePlanFileDialogOffersTheKindsTheProgramReads)
{
    InstallPlanFileDialog();
    TempDataDir files;
    const QString png = files.filePath(QStringLiteral("Site Plan.png"));
    ASSERT_TRUE(Filled(300, 200).save(png));
    QStringList offered;
    // Arranged before AskForPlanFiles, which opens the dialog and returns only once it is
    // answered.
    PickFile(png, &offered, false);
    EXPECT_EQ(PagesPanelServices()->AskForPlanFiles(), QStringList{png});

    ASSERT_GE(offered.size(), 3);
    EXPECT_TRUE(offered.first().startsWith(QStringLiteral("All (")));
    EXPECT_EQ(offered.last(), QStringLiteral("All files (*)"));
    // The first filter has to cover each readable kind, so that a user sees all plan files without
    // changing the filter.
    for (const char* kind :
         {"*.png", "*.bmp", "*.jpg", "*.tif", "*.tiff", "*.pdf", "*.dxf", "*.dwg", "*.ose", "*.wmf", "*.emf"})
        EXPECT_TRUE(offered.first().contains(QLatin1String(kind))) << kind;
    EXPECT_TRUE(offered.contains(QStringLiteral("Portable Network Graphic (*.png)")));
    EXPECT_TRUE(offered.contains(QStringLiteral("Enhanced Metafiles (*.emf)")));
    // No reader here: not offered.
    EXPECT_FALSE(offered.join(QLatin1Char('|')).contains(QLatin1String("*.dwf")));
    // The kind must appear as one entry only.
    EXPECT_EQ(offered.count(QStringLiteral("JPEGs (*.jpg)")), 1);
}

// Add Pages opens the wizard; its files run adds the checked files and
// names, in one message at the end, each file it could not add with why.
TEST_F(TakeoffPageCommandsTest, AddPagesAddsTheCheckedFilesAndNamesThoseItCannotRead)
{
    InstallPlanFileDialog();
    OpenJob();
    TempDataDir files;
    ASSERT_TRUE(Filled(300, 200).save(files.filePath(QStringLiteral("Site Plan.png"))));
    // The two unreadable files have extensions the program accepts but contents it cannot read, so
    // they pass the listing and fail during the run. notes.txt should not get as far as the list.
    files.writeFile(QStringLiteral("Old Plan.wmf"), "not a metafile");
    files.writeFile(QStringLiteral("Broken.pdf"), "not a PDF at all");
    files.writeFile(QStringLiteral("notes.txt"), "text");
    QStringList listed;
    int shown = 0;
    TAddPagesForm::OnShow = [&](TAddPagesForm* AForm) {
        ++shown;
        // Queued, so the steps run in the wizard's own event loop once it is open. The click on
        // Add Pages returns only after the wizard closes, so nothing after that click could drive
        // it.
        QMetaObject::invokeMethod(
            AForm,
            [&, AForm] {
                AForm->SelectFiles->BrowseFolder->setCurrentText(files.path());
                AForm->next(); // start page: image files
                // Collected before the files are checked and the wizard moves on, to see what the
                // folder listing offered.
                for (QTreeWidgetItem* n : AForm->SelectFiles->RzCheckTree1->AllNodes())
                    listed << n->text(0);
                AForm->SelectFiles->btnCheckAll->click();
                AForm->next(); // conversion page
                AForm->next(); // ready page
                AForm->next(); // Finish: the run starts
            },
            Qt::QueuedConnection);
    };
    ClickButton(Form->btnAddPages);
    // The hook refers to locals of this test and must not outlive them.
    TAddPagesForm::OnShow = nullptr;

    EXPECT_EQ(shown, 1);
    // Sorted because the order in the tree is not what is tested.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"Broken.pdf", "Old Plan.wmf", "Site Plan.png"})) << "registered kinds only";
    TqvTreeObject* pages = House->Items()->ByName(QStringLiteral("Pages"));
    ASSERT_NE(pages, nullptr);
    // Three files were checked but only the picture became a page; the failed ones must leave no
    // empty page behind.
    ASSERT_EQ(pages->Items()->Count(), 1);
    TqvTreeObject* page = pages->Items()->GetItem(0);
    EXPECT_EQ(page->GetName(), QStringLiteral("Site Plan"));
    // Shown at once, without a click on it.
    EXPECT_EQ(View->Page(), page);
    // The run goes on past a failed file and reports at the end, so there is a single message for
    // both failures, and it must not name the file that was added.
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    const QString msg = Dialogs.Calls[0].Msg;
    EXPECT_TRUE(msg.contains(QLatin1String("Old Plan.wmf")) && msg.contains(QLatin1String("Not a metafile")))
        << msg.toStdString();
    EXPECT_TRUE(msg.contains(QLatin1String("Broken.pdf"))) << msg.toStdString();
    EXPECT_FALSE(msg.contains(QLatin1String("Site Plan"))) << msg.toStdString();
}

TEST_F(TakeoffPageCommandsTest, NewAndOpenShowTheNewJobWizardAndTheOpenJobDialog)
{
    TqvProgramJobDialogs dialogs;
    // The program's own dialogs this time, so the clicks open the real wizard and the real dialog.
    SetJobDialogs(&dialogs);
    int wizards = 0, openDialogs = 0;
    TNewJobForm::OnShow = [&](TNewJobForm* AForm) {
        ++wizards;
        // Closing is queued, because the form is only about to be shown here; it then takes effect
        // in the form's event loop and lets the click return.
        QMetaObject::invokeMethod(AForm, [AForm] { AForm->reject(); }, Qt::QueuedConnection);
    };
    TOpenJobForm::OnShow = [&](TOpenJobForm* AForm) {
        ++openDialogs;
        QMetaObject::invokeMethod(AForm, [AForm] { AForm->SetModalResult(mrCancel); }, Qt::QueuedConnection);
    };
    const int groups = ChangeGroupList()->Count();
    ClickButton(Form->btnNew);
    ClickButton(Form->btnOpen);
    TNewJobForm::OnShow = nullptr;
    TOpenJobForm::OnShow = nullptr;
    EXPECT_EQ(wizards, 1);
    EXPECT_EQ(openDialogs, 1);
    EXPECT_LE(ChangeGroupList()->Count(), groups + 1) << "a cancelled wizard leaves no change";
}

}
