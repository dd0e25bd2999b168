// The symbol count wizard over the Takeoff tab's plan view, on TIFF pages
// written to disk and read back as the program reads them: its window and
// its steps, the regions of interest kept on the page (through save, undo and
// the user's number format), the region tool, the search started from a
// count's stored sample and the markers it leaves on the plan view.
#include "../workspace/qvTakeoffTestSupport.h"
#include "KilledChild.h"
#include "app/gui/qvProgramStartup.h"
#include "autocount/SymbolCountWizardUnit.h"
#include "autocount/qvCountLibrary.h"
#include "autocount/qvRegionThumbnail.h"
#include "autocount/qvRegionsOfInterest.h"
#include "autocount/qvSampleEditor.h"
#include "autocount/qvSearchRegionTool.h"
#include "autocount/qvSymbolSearchRun.h"
#include "base/qvNumberFormat.h"
#include "model/qvImageProperty.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "pages/qvCount.h"
#include "pages/qvGraphic.h"
#include "qvSymbolPages.h"
#include "platform/qvKeys.h"
#include "workspace/gui/ProgressWindow.h"
#include "workspace/sidebars/qvPageSwitchListener.h"

#include <QDateTime>
#include <QCheckBox>
#include <QLabel>
#include <QTableWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QListView>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace SymbolCountWizardTestFile {

using namespace SymbolPages;

namespace
{
// Polls ADone while handling events, so work that a worker thread or timer posts to the main
// thread can arrive in between. A pass handles events for at most 10 ms. The predicate runs many
// times and once more at the end, so it must have no side effects, and a condition met in the last
// pass still counts. A timeout returns false and fails nothing by itself; the caller has to check
// the result.
bool WaitFor(const std::function<bool()>& ADone, int AMilliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!ADone() && timer.elapsed() < AMilliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return ADone();
}

// The arguments are edges, not a position and a size: R(500, 500, 2500, 1500) is 2000 wide and
// 1000 high.
TqvRegionRow R(double L, double T, double Rt, double B) { return TqvRegionRow{L, T, Rt, B}; }

// Runs the wizard on the plan view of the takeoff fixture. The wizard, the page switch listener,
// the number format and the count library folder are reached through globals, so SetUp and
// TearDown have to mirror each other or one test's state would leak into the next.
class SymbolCountWizardTest : public TakeoffFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first: the lines below rely on what it sets up, such as the
        // settings asserted here and the job and view the helpers use.
        TakeoffFixture::SetUp();
        RegisterQvStandardFileFormats();
        InstallSymbolCountWizard();
        // One test switches to a comma format. Setting the default here and again in TearDown
        // keeps region formulas such as "2500" the same whatever ran before.
        SetNumberFormat(TqvNumberFormat{});
        // A fatal failure in SetUp makes the test framework skip the test body, but TearDown still
        // runs and so must cope with a wizard that was not opened.
        ASSERT_TRUE(Settings());
        ASSERT_TRUE(Files.isValid());
        SetCountLibraryFolder(Files.path());
    }
    void TearDown() override
    {
        // Deletes the window at once instead of through CloseWizard, whose deletion is deferred.
        // It has to be gone before the base fixture takes down the job and the view it works on.
        if (frmSymbolCountWizard)
            delete frmSymbolCountWizard.data();
        // The installed objects are taken out before the base teardown, so nothing can reach the
        // wizard through them while the job goes away.
        SetAutoCount(nullptr);
        SetPageSwitchListener(nullptr);
        SetNumberFormat(TqvNumberFormat{});
        SetCountLibraryFolder(QString());
        TakeoffFixture::TearDown();
    }
    // A page of the job from a TIFF file of APicture at 200 dpi, shown.
    TqvPage* TiffPage(const QImage& APicture)
    {
        // The picture gets its resolution before it is written: 200 dpi is 200 / 0.0254 = 7874.02,
        // rounded to 7874 dots per metre.
        QImage picture = APicture.convertToFormat(QImage::Format_RGB32);
        picture.setDotsPerMeterX(int(std::lround(200 / 0.0254)));
        picture.setDotsPerMeterY(int(std::lround(200 / 0.0254)));
        // The counter rises before it is used, so the first file is page1.tif and a second page in
        // the same test gets page2.tif instead of overwriting the first.
        const QString name = Files.filePath(QStringLiteral("page%1.tif").arg(++FileCount));
        {
            // The inner block closes the file, which flushes it, before it is opened again for
            // reading. The checks here are EXPECT and not ASSERT because an ASSERT needs a
            // function that returns void.
            QFile out(name);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            WriteTiffFrames(out, {picture}, tcLZW);
        }
        QFile in(name);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        TqvRasterGraphic graphic(TTiffGraphicClass());
        graphic.LoadFromStream(in);
        TqvPage* page = nullptr;
        // Adding the page stays out of the undo history, so that the groups a test looks at come
        // from the wizard and not from its preparation.
        WithoutUndo([&] { page = AddPage(House, maIntoBottom, QStringLiteral("Sheet"), &graphic); });
        // The fixed sizes matter to the tests that click: the page points they use, times the
        // scale they set, have to fall inside the 900 x 600 image area.
        View->resize(1000, 700);
        View->Image()->resize(900, 600);
        View->SetPage(page);
        SetFActiveImageForm(View);
        QApplication::processEvents();
        // The 32-bit buffer is built on a worker.
        EXPECT_TRUE(WaitFor([&] { return !page->ImageBuffer32().isNull(); }));
        return page;
    }
    // The default size gives the full page region (500, 500, 2500, 1500), which several tests
    // expect literally. Changing it means changing those numbers too.
    TqvPage* BlankTiff(int AWidth = 3000, int AHeight = 2000) { return TiffPage(BlankPage(AWidth, AHeight)); }
    // Regions written straight onto the page (outside the undo history).
    static void PutRegions(TqvPage* APage, const std::vector<TqvRegionRow>& ARows)
    {
        // Region numbers start at 1, so the row at index 0 becomes region 1. Regions beyond the
        // end of ARows are left as they were on the page; a test that needs them empty has to pass
        // zero rows for them.
        WithoutUndo([&] {
            for (size_t i = 0; i < ARows.size(); ++i)
                TqvRegionTable::WriteRegion(APage, int(i) + 1, ARows[i]);
        });
    }
    TfrmSymbolCountWizard* Open()
    {
        // Returns null if no wizard came up, which is why tests assert the result before using it.
        // The pointer is a plain one and dangles once the wizard is closed; frmSymbolCountWizard
        // is what tells whether it still exists.
        AutoCount()->Execute(ActivePage());
        QApplication::processEvents();
        return frmSymbolCountWizard.data();
    }
    void CloseWizard()
    {
        // Closing ends in a deferred deletion, which waits for control to return to an event loop.
        // A test body does not return to one, so the pending deletions are sent by hand;
        // afterwards frmSymbolCountWizard reads as null.
        AutoCount()->CloseWizard();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void Grab(QWidget* AWidget, const QString& AName)
    {
        // Pictures are saved only when the environment variable names a folder. In an ordinary run
        // this does nothing, and a failed save does not fail the test.
        const QString dir = qEnvironmentVariable("QV_WIZARD_GRABS");
        if (!dir.isEmpty())
            AWidget->grab().save(QDir(dir).filePath(AName + QStringLiteral(".png")));
    }
    // A null ASample gives a count without a stored sample. That decides what ContinueAutocounting
    // does once a region is drawn: without a sample the wizard shows its Count page, with one it
    // starts the search.
    TqvCount* CountWithSample(const QImage& ASample, TColor AColor)
    {
        TqvCount* count = nullptr;
        WithoutUndo([&] {
            TqvTreeObject* takeoff = House->Items()->FindOrNew(QStringLiteral("Takeoff"), TqvFolder::StaticClass());
            count = TqvTreeObject::New<TqvCount>(takeoff, false, QStringLiteral("Count"), QStringLiteral("Doors"));
            count->SetColor(AColor);
            if (!ASample.isNull())
            {
                TqvRasterGraphic picture(TBitmapClass(), ASample);
                TqvImageProperty::New(TqvImageProperty::StaticClass(), count->Properties(),
                                      QStringLiteral("ZuriZezir sample"), &picture);
            }
        });
        return count;
    }
    // Two clicks on the plan view at page points.
    void ClickPage(const TFloatPoint& A)
    {
        // One call makes one click. Tests draw a region with two calls, one for each of two
        // opposite corners.
        Enter();
        Click(A);
        QApplication::processEvents();
    }

    // Stands in for the message boxes: tests set the reply with answer() before the action that
    // asks, and read the questions from Calls in the order they came.
    ScriptedDialogService Dialogs;
    // Holds the TIFF files and the count library of one test. As a member it outlives TearDown,
    // and the folder is removed when the fixture is destroyed.
    QTemporaryDir Files;
    int FileCount = 0;
};

// ---- The window -------------------------------------------------------------------------

TEST_F(SymbolCountWizardTest, OpensCentredWithoutSettingsAndReopensWhereItWasLeft)
{
    BlankTiff();
    TfrmSymbolCountWizard* w = Open();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->size(), QSize(880, 666));
    // The centre is compared with a tolerance of 4 pixels, as halving odd sizes and adding the
    // window frame can shift it slightly.
    const QPoint centre = w->screen()->availableGeometry().center();
    EXPECT_LE(std::abs(w->frameGeometry().center().x() - centre.x()), 4);
    EXPECT_LE(std::abs(w->frameGeometry().center().y() - centre.y()), 4);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("  Quarvelle"));
    EXPECT_TRUE(w->CountPageShown());
    Grab(w, QStringLiteral("1-count"));
    // Hidden controls stay hidden.
    for (QWidget* hidden : std::initializer_list<QWidget*>{w->cbMirrorSearch, w->cbTransparency, w->tbSensitivity,
                                                           w->cbFilterBlackCount, w->cbRepeatable, w->btnReset,
                                                           w->btnAccept, w->btnResultsPrev})
        EXPECT_TRUE(hidden->isHidden()) << hidden->metaObject()->className();
    EXPECT_FALSE(w->btnCountPrev->isEnabled());
    // Moved and resized, closed, opened again: where it was.
    w->move(40, 30);
    // Position and size both differ from the defaults (centred, 880 x 666), so a reopened wizard
    // that fell back to them would be noticed.
    w->resize(950, 700);
    QApplication::processEvents();
    CloseWizard();
    EXPECT_FALSE(frmSymbolCountWizard);
    // This is a new window, since the old one was just shown to be gone. The geometry must
    // therefore have been kept outside the window object.
    TfrmSymbolCountWizard* again = Open();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pos(), QPoint(40, 30));
    EXPECT_EQ(again->size(), QSize(950, 700));
}

TEST_F(SymbolCountWizardTest, AutoCountOnATiffPageOpensTheWizardOverThePlanView)
{
    OpenJob();
    TqvPage* page = BlankTiff();
    // Setting the checked state from code does not emit clicked, so the handler is called by hand.
    // The state comes first because the same handler opens the wizard when the button is checked
    // and closes it when it is not.
    Form->btnSymbolCount->setChecked(true);
    Form->btnSymbolCountClick();
    QApplication::processEvents();
    EXPECT_TRUE(Dialogs.Messages.isEmpty()) << Dialogs.Messages.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(frmSymbolCountWizard);
    EXPECT_TRUE(frmSymbolCountWizard->isVisible());
    EXPECT_EQ(frmSymbolCountWizard->Page.Get(), page);
    Form->btnSymbolCount->setChecked(false);
    Form->btnSymbolCountClick();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frmSymbolCountWizard);
}

TEST_F(SymbolCountWizardTest, NextRefusesAMissingNameOrSample)
{
    BlankTiff();
    TfrmSymbolCountWizard* w = Open();
    // No counts in the job: "New Count" stays checked but disabled, and so
    // is the grid.
    EXPECT_TRUE(w->cbNewCount->isChecked());
    EXPECT_FALSE(w->cbNewCount->isEnabled());
    EXPECT_FALSE(w->grdExistingCounts->isEnabled());

    // An empty name is refused first and the edit goes back to "New Count". The second press of
    // Next therefore passes the name check and reaches the one for the sample, without the test
    // typing anything.
    w->edCountName->clear();
    QTest::mouseClick(w->btnCountNext, Qt::LeftButton);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Count Name is necessary to proceed. "));
    EXPECT_EQ(Dialogs.Calls[0].Type, mtError);
    EXPECT_EQ(w->edCountName->text(), QStringLiteral("New Count"));
    EXPECT_TRUE(w->CountPageShown());

    QTest::mouseClick(w->btnCountNext, Qt::LeftButton);
    ASSERT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_EQ(Dialogs.Calls[1].Msg, QStringLiteral("No Sample Image aquired. Press [PICK SAMPLE]. "));
    EXPECT_TRUE(w->CountPageShown());

    // With a sample: the Region page, the plan view disabled.
    w->SampleEditor->Sample.SetSample(Symbol());
    QTest::mouseClick(w->btnCountNext, Qt::LeftButton);
    // Still two calls: this press of Next asked nothing.
    EXPECT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_TRUE(w->RegionPageShown());
    EXPECT_FALSE(View->Image()->isEnabled());
    Grab(w, QStringLiteral("2-region"));
    QTest::mouseClick(w->btnRegionPrev, Qt::LeftButton);
    EXPECT_TRUE(w->CountPageShown());
    EXPECT_TRUE(View->Image()->isEnabled());
}

TEST_F(SymbolCountWizardTest, EscapeClosesTheColourGridFirstThenTheLibraryThenTheWizard)
{
    BlankTiff();
    TfrmSymbolCountWizard* w = Open();
    QTest::mouseClick(w->btnColorSwatch, Qt::LeftButton);
    ASSERT_TRUE(w->ColorGridShown());
    EXPECT_FALSE(w->btnCountNext->isEnabled());
    Grab(w, QStringLiteral("1b-colours"));
    // The key goes to the name edit and not to the window, so this also covers Escape pressed
    // while a child control has the focus. The later presses go to the window itself.
    QTest::keyClick(w->edCountName, Qt::Key_Escape);
    EXPECT_FALSE(w->ColorGridShown());
    EXPECT_TRUE(w->btnCountNext->isEnabled());
    ASSERT_TRUE(frmSymbolCountWizard);
    EXPECT_TRUE(w->isVisible());

    QTest::mouseClick(w->btnLibrary, Qt::LeftButton);
    ASSERT_TRUE(w->LibraryPageShown());
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(w->CountPageShown());
    EXPECT_TRUE(frmSymbolCountWizard);

    QTest::keyClick(w, Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frmSymbolCountWizard);
}

TEST_F(SymbolCountWizardTest, LocalizeTakesTheCaptionsFromTheLanguageFile)
{
    BlankTiff();
    TfrmSymbolCountWizard* w = Open();
    // Without a language file the built-in captions stay.
    w->Localize();
    EXPECT_EQ(w->btnCountNext->text(), QStringLiteral("NEXT"));
    EXPECT_EQ(w->btnPlace->text(), QStringLiteral("PLACE"));
    EXPECT_EQ(w->lblTitle->text(), QStringLiteral("Auto Count "));
}

// ---- The thumbnail's rubber band ------------------------------------------------------------

TEST_F(SymbolCountWizardTest, CtrlDragKeepsTheCentreAndAHalfWidthOfAtLeastTwo)
{
    BlankTiff();
    TfrmSymbolCountWizard* w = Open();
    w->SampleEditor->Sample.SetSample(Symbol());
    // Moves one page forward from the Count page. The sample is set beforehand because, as the
    // Next test shows, the wizard does not leave that page without one.
    w->Next_NavigateClick(1);
    ASSERT_TRUE(w->RegionPageShown());
    QApplication::processEvents();
    TqvRegionThumbnail* thumb = w->Thumbnail;
    const QRectF band = thumb->GreenRect().normalized();
    // The band must be clearly wider than the final 4 pixels, or the press on its edge and the
    // drag to the centre would hardly differ.
    ASSERT_GT(band.width(), 20);
    // The press is at half height, away from the corners, so that only the width is dragged; the
    // unchanged height is checked below.
    const QPoint rightEdge(int(band.right()), int(band.center().y()));
    const QPointF centre = band.center();
    // Dragging the right edge to just right of the centre with Ctrl.
    QTest::mousePress(thumb, Qt::LeftButton, Qt::ControlModifier, rightEdge);
    // The move event is built by hand because QTest::mouseMove takes neither a held button nor
    // modifiers, and this drag needs both the left button and Ctrl.
    QMouseEvent move(QEvent::MouseMove, QPointF(centre.x() + 1, centre.y()), thumb->mapToGlobal(QPointF(centre.x() + 1, centre.y())),
                     Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(thumb, &move);
    QTest::mouseRelease(thumb, Qt::LeftButton, Qt::ControlModifier, QPoint(int(centre.x()) + 1, int(centre.y())));
    const QRectF now = thumb->GreenRect();
    // The pointer ends 1 pixel from the centre, which would give a half width of 1. It is raised
    // to 2, so the band is 2 * 2 = 4 wide around the same centre.
    EXPECT_DOUBLE_EQ(now.width(), 4);
    EXPECT_DOUBLE_EQ(now.center().x(), centre.x());
    EXPECT_DOUBLE_EQ(now.height(), band.height());
    // The focused row follows in page pixels.
    const TqvThumbMapping m = thumb->Mapping();
    // Thumbnail pixels are page pixels times s * r across and times s down, so the 4 pixel band is
    // 4 / (s * r) page pixels wide.
    EXPECT_NEAR(w->mt_ROI.Focused().RIGHT - w->mt_ROI.Focused().LEFT, 4 / (m.s * m.r), 1e-6);
    EXPECT_NEAR(w->FRegionOfInterest.Left, w->mt_ROI.Focused().LEFT, 1e-9);
}

TEST_F(SymbolCountWizardTest, ArrowKeysWithShiftCtrlOrAltResizeAndMoveTheFocusedRegion)
{
    BlankTiff();
    TfrmSymbolCountWizard* w = Open();
    w->SampleEditor->Sample.SetSample(Symbol());
    w->Next_NavigateClick(1);
    ASSERT_TRUE(w->RegionPageShown());
    // Delta borrows QRectF for four edge offsets: its width and height are the shifts of the right
    // and bottom edges, not sizes. Shift moves one edge, so Shift+Up gives (0, 0, 0, -1). Ctrl
    // moves the whole region by 10 and Alt by 1: Ctrl+Left gives (-10, 0, -10, 0), both sides
    // shifted and the width kept. An arrow without a modifier changes nothing.
    const struct
    {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        QRectF Delta; // dx of left, dy of top, dx of right, dy of bottom (as x, y, w, h)
    } cases[] = {
        {Qt::Key_Up, Qt::ShiftModifier, QRectF(0, 0, 0, -1)},
        {Qt::Key_Right, Qt::ShiftModifier, QRectF(0, 0, 1, 0)},
        {Qt::Key_Left, Qt::ControlModifier, QRectF(-10, 0, -10, 0)},
        {Qt::Key_Down, Qt::AltModifier, QRectF(0, 1, 0, 1)},
        {Qt::Key_Down, Qt::NoModifier, QRectF(0, 0, 0, 0)},
    };
    for (const auto& c : cases)
    {
        // Measured anew in each round, because the cases build on each other and the region is not
        // reset between them.
        const QRectF before = w->Thumbnail->GreenRect().normalized();
        // A release alone is sent, so the wizard has to act on the key going up.
        QTest::keyRelease(w, c.Key, c.Mods);
        const QRectF after = w->Thumbnail->GreenRect().normalized();
        EXPECT_DOUBLE_EQ(after.left() - before.left(), c.Delta.x()) << int(c.Key);
        EXPECT_DOUBLE_EQ(after.top() - before.top(), c.Delta.y()) << int(c.Key);
        EXPECT_DOUBLE_EQ(after.right() - before.right(), c.Delta.width()) << int(c.Key);
        EXPECT_DOUBLE_EQ(after.bottom() - before.bottom(), c.Delta.height()) << int(c.Key);
        const TqvThumbMapping m = w->Thumbnail->Mapping();
        EXPECT_NEAR(w->mt_ROI.Focused().RIGHT, after.right() / (m.s * m.r), 1e-6);
        EXPECT_NEAR(w->mt_ROI.Focused().BOTTOM, after.bottom() / m.s, 1e-6);
    }
}

TEST(RegionGeometry, SymmetricResizeKeepsHalfSizesOfTwo)
{
    // The centre is (30, 20). Hx and Hy name the dragged edge: -1 for left, 1 for right or bottom,
    // 0 for a direction left alone. The new half size is the pointer's distance from the centre,
    // at least 2. Pointer x 60 gives 30 and so 0 to 60; x 5 gives 25 and so 5 to 55; the corner at
    // (45, 26) gives 15 and 6, hence (15, 14, 30, 12).
    const QRectF r(10, 10, 40, 20);
    const struct
    {
        QPointF Pointer;
        int Hx, Hy;
        QRectF Expected;
    } cases[] = {
        {{31, 20}, 1, 0, QRectF(28, 10, 4, 20)},   // right edge onto the centre: half width 2
        {{60, 20}, 1, 0, QRectF(0, 10, 60, 20)},   // right edge out: both sides grow
        {{5, 20}, -1, 0, QRectF(5, 10, 50, 20)},   // left edge
        {{30, 21}, 0, 1, QRectF(10, 18, 40, 4)},   // bottom edge onto the centre
        {{45, 26}, 1, 1, QRectF(15, 14, 30, 12)},  // corner
    };
    for (const auto& c : cases)
        EXPECT_EQ(SymmetricResize(r, c.Pointer, c.Hx, c.Hy), c.Expected) << c.Pointer.x() << "," << c.Pointer.y();
}

// ---- Regions of interest ------------------------------------------------------------------

TEST_F(SymbolCountWizardTest, APageWithoutRegionsGetsTheFullPageRegionAndKeepsItHiddenUntilUndone)
{
    TqvPage* page = BlankTiff();
    TfrmSymbolCountWizard* w = Open();
    EXPECT_EQ(w->mt_ROI.RecNo(), 1);
    EXPECT_EQ(w->mt_ROI.Row(1), R(500, 500, 2500, 1500));
    EXPECT_TRUE(w->FRegionIsSet);
    // The properties checked below are looked up after the wizard has closed, when its table has
    // been written to the page.
    CloseWizard();

    int found = 0;
    for (int n = 1; n <= 9; ++n)
        for (TqvRegionSide side : {rsLeft, rsRight, rsTop, rsBottom})
        {
            TqvProperty* p = page->Properties()->ByName(ROIPropertyName(n, side));
            ASSERT_TRUE(p) << ROIPropertyName(n, side).toStdString();
            ++found;
            EXPECT_TRUE(dynamic_cast<TqvNumberProperty*>(p));
            EXPECT_EQ(p->Group(), QStringLiteral("ROI"));
            EXPECT_TRUE(p->SystemLocked());
            EXPECT_TRUE(p->SystemHidden());
            if (n > 1) {
                EXPECT_EQ(p->GetFormula(), QStringLiteral("0"));
            }
        }
    // Nine regions with four sides each: unused regions have their properties too, with the
    // formula "0".
    EXPECT_EQ(found, 36);
    EXPECT_EQ(page->Properties()->GetFormula(QStringLiteral("ROI(1) Right")), QStringLiteral("2500"));
    // Written in the order Left, Right, Top, Bottom.
    TqvSimplePropertyList all;
    page->Properties()->GetAll(&all);
    QStringList order;
    for (int i = 0; i < all.Count(); ++i)
        if (all.GetItem(i)->GetName().startsWith(QStringLiteral("ROI(1)")))
            order << all.GetItem(i)->GetName();
    EXPECT_EQ(order, QStringList({"ROI(1) Left", "ROI(1) Right", "ROI(1) Top", "ROI(1) Bottom"}));

    // One group, undone at once.
    EXPECT_EQ(UndoGroupName(), cgsAutoCountRegions);
    // A single undo has to remove the properties of all nine regions, which it can only do if they
    // were written as one change group.
    ChangeGroupList()->UndoButtonClick();
    for (int n = 1; n <= 9; ++n)
        EXPECT_FALSE(page->Properties()->ByName(ROIPropertyName(n, rsLeft)));

    // A second opening that changes nothing adds no group.
    PutRegions(page, {R(10, 20, 30, 40)});
    Open();
    CloseWizard();
    Open();
    CloseWizard();
    EXPECT_EQ(UndoGroupName(), cgsAutoCountRegions);
    // The undo took the properties of regions 2 to 9 away and PutRegions wrote back region 1
    // alone. The count is therefore taken after two rounds of opening and closing, when the page
    // has settled, and the third round must leave it unchanged.
    const int groups = ChangeGroupList()->Count();
    Open();
    CloseWizard();
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
}

TEST_F(SymbolCountWizardTest, TheNextOpeningFocusesTheRegionAfterTheOneSearched)
{
    TqvPage* page = BlankTiff();
    // The region after the searched one is focused if it is defined, otherwise region 1. Searched
    // 2 of 3 gives 3; searched 2 of 2 gives 1, as region 3 is empty; searched 9 gives 1, as there
    // is no tenth; 0 leads to region 1 as well.
    const struct
    {
        int Searched;
        int Defined; // regions 1..Defined exist
        int Focused;
    } cases[] = {{0, 4, 1}, {2, 3, 3}, {2, 2, 1}, {9, 9, 1}, {8, 9, 9}, {1, 1, 1}};
    for (const auto& c : cases)
    {
        std::vector<TqvRegionRow> rows;
        // All nine rows are written in each round, zeros included, so that regions defined by the
        // previous case do not remain on the page.
        for (int n = 1; n <= 9; ++n)
            rows.push_back(n <= c.Defined ? R(100 * n, 100, 100 * n + 50, 200) : R(0, 0, 0, 0));
        PutRegions(page, rows);
        // Has to be set before the wizard opens, since the focused region is chosen on opening.
        Main->nAutoCountRegion = uint8_t(c.Searched);
        TfrmSymbolCountWizard* w = Open();
        EXPECT_EQ(w->mt_ROI.RecNo(), c.Focused) << "searched " << c.Searched << ", defined " << c.Defined;
        CloseWizard();
    }
}

TEST_F(SymbolCountWizardTest, ClearingANewRegionAndClearingAllFollowTheTable)
{
    TqvPage* page = BlankTiff();
    PutRegions(page, {R(100, 100, 200, 200), R(300, 300, 400, 400), R(500, 500, 600, 600), R(700, 700, 800, 800)});
    Main->nAutoCountRegion = 1; // focuses region 2
    TfrmSymbolCountWizard* w = Open();
    w->SampleEditor->Sample.SetSample(Symbol());
    w->Next_NavigateClick(1);
    ASSERT_EQ(w->mt_ROI.RecNo(), 2);

    // "No" keeps everything.
    Dialogs.answer(mrNo);
    w->miClearRegionClick();
    EXPECT_EQ(w->mt_ROI.Row(2), R(300, 300, 400, 400));
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Are you sure you want to clear selected region?  "));
    EXPECT_EQ(Dialogs.Calls[0].Type, mtWarning);

    Dialogs.answer(mrYes);
    // Regions 3 and 4 move up into 2 and 3, so the defined regions stay without a gap. The focus
    // stays on number 2, which now holds the former region 3, and FRegionOfInterest follows it
    // with a left edge of 500.
    w->miClearRegionClick();
    EXPECT_EQ(w->mt_ROI.Row(1), R(100, 100, 200, 200));
    EXPECT_EQ(w->mt_ROI.Row(2), R(500, 500, 600, 600));
    EXPECT_EQ(w->mt_ROI.Row(3), R(700, 700, 800, 800));
    EXPECT_TRUE(w->mt_ROI.Row(4).Empty());
    EXPECT_EQ(w->mt_ROI.RecNo(), 2);
    EXPECT_EQ(w->FRegionOfInterest.Left, 500);

    // New Region with 1-3 defined and 1 focused: region 4, the middle third.
    w->FocusRegion(1);
    // The new region takes the first empty row, 4, and not the one after the focused row. A third
    // of 2000 is 666.67, cut to 666, so top and bottom are 666 and 2000 - 666 = 1334; across it is
    // 1000 to 2000.
    w->miNewRegionClick();
    EXPECT_EQ(w->mt_ROI.RecNo(), 4);
    EXPECT_EQ(w->mt_ROI.Row(4), R(1000, 666, 2000, 1334));
    Grab(w, QStringLiteral("2b-regions"));

    // Clear All: region 1 with the full page, nothing else.
    Dialogs.answer(mrYes);
    w->miClearAllRegionsClick();
    EXPECT_EQ(w->mt_ROI.RecNo(), 1);
    EXPECT_EQ(w->mt_ROI.Row(1), R(500, 500, 2500, 1500));
    for (int n = 2; n <= 9; ++n)
        EXPECT_TRUE(w->mt_ROI.Row(n).Empty());
    // The band on the thumbnail has to change to region 1 together with the table's focus.
    EXPECT_EQ(w->Thumbnail->BandTag(), 1);
}

TEST_F(SymbolCountWizardTest, ClearingTheOnlyRegionGivesTheFullPageRegionAgain)
{
    TqvPage* page = BlankTiff();
    PutRegions(page, {R(100, 100, 200, 200)});
    TfrmSymbolCountWizard* w = Open();
    Dialogs.answer(mrYes);
    // With no region left to move up, row 1 would be empty. It gets the full page region instead,
    // so the wizard still has a region set.
    w->miClearRegionClick();
    EXPECT_EQ(w->mt_ROI.RecNo(), 1);
    EXPECT_EQ(w->mt_ROI.Row(1), R(500, 500, 2500, 1500));
    EXPECT_TRUE(w->FRegionIsSet);
}

TEST(RegionGeometry, TheFullPageRegionNeverTurnsOver)
{
    // Each direction is handled apart: a side longer than 1000 loses 500 at both ends, a shorter
    // or equal one is used whole. 3000 gives 500 to 2500 and 800 gives 0 to 800. The last case
    // holds the limit: 1000 stays 0 to 1000, while 1001 becomes 500 to 501, one pixel that is
    // still not turned over.
    const struct
    {
        int W, H;
        TFloatRect Expected;
    } cases[] = {
        {3000, 2000, {500, 500, 2500, 1500}},
        {800, 2000, {0, 500, 800, 1500}},
        {3000, 900, {500, 0, 2500, 900}},
        {1000, 1001, {0, 500, 1000, 501}},
    };
    for (const auto& c : cases)
    {
        const TFloatRect r = FullPageRegion(c.W, c.H);
        EXPECT_EQ(r, c.Expected) << c.W << " x " << c.H;
        EXPECT_TRUE(RegionIsSet(r));
        EXPECT_LE(r.Left, r.Right);
        EXPECT_LE(r.Top, r.Bottom);
    }
}

TEST_F(SymbolCountWizardTest, ANarrowPageKeepsItsRegionInside)
{
    BlankTiff(800, 2000);
    TfrmSymbolCountWizard* w = Open();
    EXPECT_EQ(w->mt_ROI.Row(1), R(0, 500, 800, 1500));
    EXPECT_TRUE(w->FRegionIsSet);
}

TEST_F(SymbolCountWizardTest, RegionValuesFollowTheUsersNumberFormat)
{
    TqvPage* page = BlankTiff();
    TqvNumberFormat comma;
    comma.DecimalSeparator = QLatin1Char(',');
    comma.ThousandSeparator = QLatin1Char('.');
    comma.ListSeparator = QLatin1Char(';');
    // The format is switched before the region is written, because the formula text is made in the
    // format in force at that moment.
    SetNumberFormat(comma);
    WithoutUndo([&] {
        TqvRegionTable::WriteRegion(page, 1, R(100, 100, 2000, 1500.5));
        // Replaces the right edge of 2000 with a formula that uses a point, as a page written
        // under another format would have. The point is the thousand separator here, yet the value
        // has to read as 1500.5 and not as 15005.
        page->Properties()->ByName(ROIPropertyName(1, rsRight))->SetFormula(QStringLiteral("1500.5"));
    });
    EXPECT_EQ(page->Properties()->GetFormula(ROIPropertyName(1, rsBottom)), QStringLiteral("1500,5"));
    EXPECT_EQ(ReadRegionValue(page, ROIPropertyName(1, rsBottom)), 1500.5);
    EXPECT_EQ(ReadRegionValue(page, ROIPropertyName(1, rsRight)), 1500.5);
    // Region 5 was not written, so its property does not exist; a missing property reads as 0.
    EXPECT_EQ(ReadRegionValue(page, ROIPropertyName(5, rsRight)), 0);
    TfrmSymbolCountWizard* w = Open();
    EXPECT_EQ(w->mt_ROI.Row(1), R(100, 100, 1500.5, 1500.5));
}

// ---- The region tool and the search from a stored sample ---------------------------------------

TEST_F(SymbolCountWizardTest, ContinuingACountWithoutASampleStoresTheDrawnRegionOrderedAndOpensTheCountPage)
{
    TqvPage* page = BlankTiff();
    TqvCount* count = CountWithSample(QImage(), 0x0000FF);
    PutRegions(page, {R(10, 10, 20, 20), R(30, 30, 40, 40)});
    Main->nAutoCountRegion = 1; // region 2 is focused
    // At a scale of 0.25 one view pixel covers 4 page pixels, hence the tolerance of 4 on the
    // drawn edges below. The farthest click, page point (2000, 1600), lands at (500, 400) in the
    // view.
    View->Image()->SetScaleAt(0.25, QPointF(0, 0), TFloatPoint{0, 0});
    QApplication::processEvents();

    AutoCount()->ContinueAutocounting(count);
    ASSERT_TRUE(frmSymbolCountWizard);
    // The wizard already exists while the region is being drawn but stays hidden, so that it does
    // not cover the plan view.
    EXPECT_FALSE(frmSymbolCountWizard->isVisible());
    EXPECT_TRUE(AutoCount()->SearchRegionToolRunning());
    EXPECT_EQ(dynamic_cast<TmaSearchRegion*>(CurrentMouseAction())->IconIndex, 7);
    EXPECT_EQ(CurrentMouseAction()->ToolHint(), QStringLiteral("Set Auto Count Region"));
    // Bottom right first, then top left.
    ClickPage({2000, 1600});
    ClickPage({400, 800});
    QApplication::processEvents();
    EXPECT_FALSE(AutoCount()->SearchRegionToolRunning());
    TfrmSymbolCountWizard* w = frmSymbolCountWizard.data();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->mt_ROI.RecNo(), 2);
    // The clicks came in the order bottom right, top left. The stored row has to be sorted, with
    // left below right and top below bottom.
    const TqvRegionRow drawn = w->mt_ROI.Row(2);
    EXPECT_NEAR(drawn.LEFT, 400, 4);
    EXPECT_NEAR(drawn.TOP, 800, 4);
    EXPECT_NEAR(drawn.RIGHT, 2000, 4);
    EXPECT_NEAR(drawn.BOTTOM, 1600, 4);
    // The region is already on the page here, before the wizard closes; the check after
    // CloseWizard makes sure that closing does not write older values over it.
    EXPECT_EQ(ReadRegionValue(page, ROIPropertyName(2, rsLeft)), drawn.LEFT);
    EXPECT_EQ(ReadRegionValue(page, ROIPropertyName(2, rsBottom)), drawn.BOTTOM);
    EXPECT_EQ(w->mt_ROI.Row(1), R(10, 10, 20, 20));
    // No sample stored: the Count page with the count chosen.
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->CountPageShown());
    EXPECT_FALSE(w->cbNewCount->isChecked());
    EXPECT_EQ(w->ChosenCount(), count);
    // Closing keeps the drawn region.
    CloseWizard();
    EXPECT_EQ(ReadRegionValue(page, ROIPropertyName(2, rsLeft)), drawn.LEFT);
    EXPECT_EQ(ReadRegionValue(page, ROIPropertyName(1, rsLeft)), 10);
}

TEST_F(SymbolCountWizardTest, CancellingTheRegionToolClosesTheHiddenWizard)
{
    BlankTiff();
    TqvCount* count = CountWithSample(Symbol(), 0x0000FF);
    AutoCount()->ContinueAutocounting(count);
    ASSERT_TRUE(AutoCount()->SearchRegionToolRunning());
    int key = qvKeys::VK_ESCAPE;
    bool handled = false;
    // Escape comes before the first click. The wizard is hidden at this point, so if it outlived
    // the tool the user would have no window to close.
    PointerTools()->KeyDown(key, 0, handled);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frmSymbolCountWizard);
}

TEST_F(SymbolCountWizardTest, ContinuingACountWithAStoredSampleSearchesTheDrawnRegionAndMarksTheResults)
{
    FiveStamps stamps;
    QImage picture = BlankPage(3000, 2000);
    {
        // The painter lives in a block of its own so that it has finished with the picture before
        // TiffPage reads it.
        QPainter p(&picture);
        // The stamps are drawn unscaled at the page's origin, so their coordinates are page
        // coordinates as well.
        p.drawImage(0, 0, stamps.Page);
    }
    TqvPage* page = TiffPage(picture);
    ASSERT_EQ(page->ImageWidth(), 3000);
    TqvCount* count = CountWithSample(Symbol(), 0x0000FF); // BGR: red
    // At scale 1 page points equal view points, and both corners of the region, up to (790, 300),
    // lie inside the 900 x 600 image area.
    View->Image()->SetScaleAt(1, QPointF(0, 0), TFloatPoint{0, 0});
    QApplication::processEvents();

    AutoCount()->ContinueAutocounting(count);
    // Only the upper stamps lie in the region drawn.
    ClickPage({10, 10});
    ClickPage({790, 300});
    TfrmSymbolCountWizard* w = frmSymbolCountWizard.data();
    ASSERT_TRUE(w);
    // Waits for results and for the tbBand control together, so the checks do not run on a page
    // that is still filling. isVisibleTo(w) asks for the control's own state within the wizard,
    // whether or not the window is on screen.
    ASSERT_TRUE(WaitFor([&] { return w->Run()->memResults.Count() > 0 && w->tbBand->isVisibleTo(w); }));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->ResultsPageShown());
    EXPECT_EQ(w->ChosenCount(), count);
    EXPECT_EQ(Dialogs.Calls.size(), 0);
    std::vector<QPoint> found;
    for (int i = 0; i < w->Run()->memResults.Count(); ++i)
        found.emplace_back(w->Run()->memResults.Record(i).X, w->Run()->memResults.Record(i).Y);
    // Each upper stamp is found; nothing below the region.
    for (const QPoint& stamp : {QPoint(100, 80), QPoint(400, 120), QPoint(650, 120)})
        EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                [&](const QPoint& P) { return (P - stamp).manhattanLength() <= 20; }))
            << stamp.x() << "," << stamp.y();
    for (const QPoint& p : found)
        EXPECT_LT(p.y(), 300);
    EXPECT_EQ(w->SwatchColor(), QColor(255, 0, 0));

    // Two results marked; the current one is the first shown.
    for (int row = 0; row < w->Run()->memResults.Count(); ++row)
        w->Run()->memResults.Update(row, [](TqvSearchResult& R) { R.SELECTED = true; });
    // The first record of memResults2 becomes the current one. The colour is then checked on
    // record 1, a marked result that is not the current one.
    w->grdResults->setCurrentIndex(w->Run()->memResults2.index(0, TqvSearchResultTable::fImage));
    Grab(w, QStringLiteral("3-results"));
    View->MyRefresh();
    QApplication::processEvents();
    const QImage shown = View->Image()->viewport()->grab().toImage();
    Grab(View->Image()->viewport(), QStringLiteral("4-planview"));
    const TqvSearchResult& other = w->Run()->memResults2.Record(1);
    // The middle of the result's rectangle in page pixels, turned into view coordinates so that it
    // can be looked up in the grabbed picture.
    const QPoint at = View->PageToView({double(other.X + other.Width / 2), double(other.Y + other.Height / 2)}).toPoint();
    // Red at alpha 100 gives about (255, 155, 155) over white and (100, 0, 0) over black. In both
    // cases red leads by about 100, so the margin of 40 holds wherever the point falls in the
    // symbol.
    const QColor c = shown.pixelColor(at);
    // Red at alpha 100 over white paper, or over the black ink of the symbol.
    EXPECT_GT(c.red(), c.green() + 40) << c.name().toStdString();
    EXPECT_GT(c.red(), c.blue() + 40) << c.name().toStdString();
    CloseWizard();
}

// ---- The program ending during a search -----------------------------------------------

// The child of the test below: a search of a busy page started as the user
// starts it (a count's stored sample, a region drawn on the plan view),
// inside the program's message loop and with its termination signals. It
// prints READY once the progress window shows, CLOSED when the main window
// closes, each question asked after that as ASKED, and DONE when the
// message loop has ended.
TEST_F(SymbolCountWizardTest, DISABLED_SearchUntilTheProgramEnds)
{
    InstallTerminationSignals();
    InstallProgressWindows();
    TqvPage* page = TiffPage(BusyPage(4000, 3000));
    ASSERT_EQ(page->ImageWidth(), 4000);
    TqvCount* count = CountWithSample(Symbol(), 0x0000FF);
    // At 0.2 the 4000 x 3000 page shrinks to 800 x 600, so the second click, (3800, 2800), lands
    // at (760, 560) inside the image area.
    View->Image()->SetScaleAt(0.2, QPointF(0, 0), TFloatPoint{0, 0});
    QApplication::processEvents();

    // Stays -1 until the main window closes and then holds the number of questions asked so far.
    // Calls from that index on were asked after the close.
    qsizetype asked = -1;
    QObject::connect(Main, &TMainForm::Closed, [&] {
        asked = Dialogs.Calls.size();
        std::fputs("CLOSED\n", stdout);
        // Output to a pipe is buffered in blocks, so each word is flushed for the parent to see it
        // at once.
        std::fflush(stdout);
    });
    // The second click does not return until the search ends. Started from a timer, it runs inside
    // RunMessageLoop; called directly, it would hold the test up before the loop had begun.
    QTimer::singleShot(0, Main, [&] {
        AutoCount()->ContinueAutocounting(count);
        ClickPage({10, 10});
        ClickPage({3800, 2800}); // runs the search until it ends
    });
    // Looks for the progress window every 20 ms. The search runs inside a click handler, so this
    // timer fires only because events are still handled during the search. It stops itself at the
    // first sighting, so READY is printed once.
    QTimer shown;
    shown.setInterval(20);
    QObject::connect(&shown, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog*>(w) && w->isVisible())
            {
                shown.stop();
                std::fputs("READY\n", stdout);
                std::fflush(stdout);
                return;
            }
    });
    shown.start();
    RunMessageLoop();
    // When the program's loop ended: what follows is the process's own
    // teardown (slow in a sanitized build), not the program's answer.
    std::printf("ENDED %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    // Without a close asked is still -1: the loop then prints nothing, and max keeps the starting
    // index from going negative.
    for (qsizetype i = std::max<qsizetype>(asked, 0); asked >= 0 && i < Dialogs.Calls.size(); ++i)
        std::printf("ASKED %s\n", qPrintable(Dialogs.Calls[i].Msg));
    std::fputs("DONE\n", stdout);
    std::fflush(stdout);
}

// A session's end sends SIGTERM: the program closes its progress window and
// its main window, the search ends at once, and nothing is asked after.
TEST(SymbolSearchTerminationTest, AProgramSearchingEndsWithinTwoSecondsOfSigtermAndAsksNothing)
{
    QProcessEnvironment env;
    // The child's end is timed: no leak check at its exit.
    env.insert(QStringLiteral("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":detect_leaks=0"));
    QByteArray out;
    qint64 signalled = 0;
    const qint64 elapsed =
        RunChildSignalledAfter(QStringLiteral("SymbolCountWizardTest.DISABLED_SearchUntilTheProgramEnds"), env, 0,
                               SIGTERM, &out, &signalled);
    // The program's loop ends within 2 s of the signal (a search run to its
    // end takes several times that on this page); the process then only
    // tears down.
    const qsizetype at = out.indexOf("ENDED ");
    ASSERT_GE(at, 0) << out.constData();
    // The number starts after the 6 characters of "ENDED " and runs to the end of that line. It is
    // the system clock in milliseconds, which parent and child share, so it can be compared with
    // the time of the signal.
    const qint64 ended = out.mid(at + 6, out.indexOf('\n', at) - at - 6).trimmed().toLongLong();
    EXPECT_LT(ended - signalled, 2000) << "milliseconds from SIGTERM to the end of the program's loop";
    // A wide limit, as this span includes the process's teardown; the 2 seconds above apply to the
    // message loop alone.
    EXPECT_LT(elapsed, 60000) << "milliseconds from SIGTERM to the process's end";
    EXPECT_TRUE(out.contains("CLOSED")) << out.constData();
    EXPECT_TRUE(out.contains("DONE")) << out.constData();
    EXPECT_FALSE(out.contains("ASKED")) << out.constData();
}

TEST_F(SymbolCountWizardTest, ThePagesPanelHandsTheWizardTheNewPage)
{
    TqvPage* first = BlankTiff();
    TfrmSymbolCountWizard* w = Open();
    EXPECT_EQ(w->Page.Get(), first);
    TqvPage* second = BlankTiff(800, 2000);
    // The page is made active and the listener told by hand, as the pages panel would do it. The
    // wizard stays open throughout and has to swap its page and reload the region table: the new
    // page is 800 wide, so its region spans 0 to 800.
    SetFActivePage(second);
    ASSERT_TRUE(PageSwitchListener()->Listening());
    NotifyPageSwitched();
    EXPECT_TRUE(w->bRegionPainting);
    EXPECT_EQ(w->Page.Get(), second);
    EXPECT_EQ(w->mt_ROI.Row(1), R(0, 500, 800, 1500));
}

TEST(RegionTable, FocusLoadsAndClearsAsTheTableSays)
{
    TqvRegionTable t;
    for (int n = 1; n <= 9; ++n)
        t.Row(n) = R(n, n, n + 1, n + 1);
    // With all nine rows filled there is no empty one to offer, and the last row is returned.
    // Callers have to ask CanNewRegion, which is false here, to know whether a region can be
    // added.
    EXPECT_EQ(t.NewRegionRow(), 9);
    t.SetRecNo(9);
    EXPECT_FALSE(t.CanNewRegion());
    // Nothing follows row 9 to move up into it, so it is emptied and the focus steps back to row
    // 8, the last one still defined. Row 8 keeps its values, which shows that only the focused row
    // was cleared.
    t.ClearFocused();
    EXPECT_EQ(t.RecNo(), 8);
    EXPECT_TRUE(t.Row(9).Empty());
    EXPECT_EQ(t.Row(8), R(8, 8, 9, 9));
}
} // namespace

} // namespace SymbolCountWizardTestFile
