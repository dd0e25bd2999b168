// The page tools on a real plan view offscreen, over a job in a real folder
// storage: scale by two clicks (over a recording tool, from the dialog, the
// query of the model), pitch, level with the objects following the image,
// crop into a new page, and the origin written to disk.
#include "MeasuredItem.h"
#include "ScriptedDialogService.h"
#include "model/qvChangeGroupSteps.h"
#include "TempDataDir.h"
#include "WhenModal.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "pages/gui/DimenFrame.h"
#include "pages/gui/ScaleForm.h"
#include "pages/qvDimension.h"
#include "pages/qvDrawList.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvPoints.h"
#include "pages/qvRaster.h"
#include "pages/qvRasterGraphic.h"
#include "pages/qvArea.h"
#include "pages/qvSections.h"
#include "pages/qvStandardTypes.h"
#include "pages/qvTakeoffItems.h"
#include "shell/forms/qvForm.h"
#include "shell/forms/qvPageControl.h"
#include "shell/qvIdleEvents.h"
#include "storage/qvRoot.h"
#include "workspace/ImageForm.h"
#include "qvPlanViewTestSupport.h"
#include "workspace/qvPlanView.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvCropTool.h"
#include "workspace/tools/qvLevelTool.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvOriginTool.h"
#include "workspace/tools/qvPitchTool.h"
#include "workspace/tools/qvPointerToolsService.h"
#include "workspace/tools/qvScaleTool.h"

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The properties dialog as a double: accepts or declines, and records the
// page it was asked for.
class AnsweringPropertyEditing : public IqvPropertyEditing
{
public:
    // Records the requested settings page before it looks at Accept, so a declined dialog is
    // counted in Asked as well. The rename stands in for what a user would type, and it happens
    // just when the answer is yes and the object is a tree object.
    bool EditProperties(TqvObject* AItem, const QString& ADefaultPageSetting) override
    {
        // Kept in call order: the crop tests compare the list with "Crop" and use its size to tell
        // whether the dialog was reached at all.
        Asked << ADefaultPageSetting;
        if (auto* o = dynamic_cast<TqvTreeObject*>(AItem); o && Accept)
            o->SetName(QStringLiteral("Cropped"));
        return Accept;
    }
    bool Accept = true;
    QStringList Asked;
};

// A tool that waits beneath the scale tool.
class WaitingTool : public TMouseAction
{
};

// Holds one job "House" in a temporary folder and one shown plan view. Tests put pages into the
// job with ShowPage, start a tool, and drive it with real Qt mouse events given in page
// coordinates. Results are then read from the page's properties, from the recorded dialog
// messages, or from the files on disk.
class PageToolsViewTest : public ::testing::Test
{
protected:
    // The order matters: the form list, pointer tools and plan views are installed first, the root
    // is opened on the data folder before the job is made in it, and the view comes last because
    // it needs the page control.
    void SetUp() override
    {
        // Starts from a default number format, because several tests compare formatted text such
        // as "10.000 M" and "6.0".
        SetNumberFormat(TqvNumberFormat());
        SetActionLogFolder(Log.path());
        InstallFormList();
        InstallPointerTools();
        InstallPlanViews();
        ResetMouseActions();
        InitializeRoot(Data.path());
        // The set-up is no user's command: it stays outside the undo history.
        WithoutUndo([&] {
            TqvTreeObject* jobs = RootObject()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
            House = TqvTreeObject::New<TqvItem>(jobs, false, QString(), QStringLiteral("House"));
            // The dialog tests type a length without choosing units and expect "FT" and "English"
            // back, so the job is given its measurement type here.
            House->SetMeasurementType(QStringLiteral("English"));
            Job()->Open(House);
        });
        // Registers a pointer to a member of this fixture. TearDown sets it back to null before
        // the member is destroyed.
        SetPropertyEditing(&Editing);
        Pages = std::make_unique<TqvPageControl>();
        Pages->resize(1000, 800);
        View = NewShownPlanView(Pages.get());
    }
    // Takes things down from the outside in: tools, then the view, then the page control that
    // holds it, then the root with the job's objects. The global pointers to the active form and
    // page are cleared before the root goes, so they do not point at destroyed objects.
    void TearDown() override
    {
        // Two tests leave a tight limit behind, 481000 and 19999, which would make image work in a
        // later test fail.
        SetRasterAllocationLimit(0);
        ResetMouseActions();
        // View is a QPointer and turns null when the form is destroyed, so a form that is already
        // gone is not freed a second time.
        if (View)
            View->Free();
        Pages.reset();
        SetFActiveImageForm(nullptr);
        SetFActivePage(nullptr);
        ResetMouseActions();
        ClearEventList();
        FinalizeRoot();
        FreeFormList();
        SetPropertyEditing(nullptr);
        InitializeProgramCore();
        SetActionLogFolder(QString());
    }
    // A raster page of the picture in the job, shown at scale 1 with the
    // page's top left at the view's.
    TqvPage* ShowPage(const QImage& APicture, const QString& AName = QStringLiteral("Sheet"))
    {
        TqvRasterGraphic graphic(TdxPNGImageClass(), APicture);
        TqvPage* page = nullptr;
        // Adding the page is preparation, so it stays out of the undo history and the tests see
        // just the steps of the tool.
        WithoutUndo([&] { page = AddPage(House, maIntoBottom, AName, &graphic); });
        View->SetPage(page);
        SetFActiveImageForm(View);
        // At scale 1 with both origins lined up, one page pixel covers one view pixel. Clicks at
        // whole page points therefore lose nothing when At rounds them to view pixels.
        View->Image()->SetScale(1);
        View->Image()->LineUpPoints({0, 0}, {0, 0});
        Enter();
        return page;
    }
    static QImage Filled(int AWidth, int AHeight)
    {
        QImage i(AWidth, AHeight, QImage::Format_RGB32);
        i.fill(Qt::white);
        return i;
    }
    QWidget* Viewport() const { return View->Image()->viewport(); }
    // AButton is the button that caused the event and AHeld the buttons down after it, as Qt
    // reports them: a press names the button in both, a release has nothing held, a plain move has
    // neither. sendEvent delivers at once, so a check may follow on the next line.
    void Mouse(QEvent::Type AType, Qt::MouseButton AButton, const QPoint& AAt, Qt::MouseButtons AHeld)
    {
        QMouseEvent e(AType, QPointF(AAt), QPointF(Viewport()->mapToGlobal(AAt)), AButton, AHeld, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &e);
    }
    // Tells the viewport that the pointer has come in, since no real pointer crosses its edge in
    // an offscreen run.
    void Enter()
    {
        QEnterEvent e(QPointF(10, 10), QPointF(10, 10), QPointF(Viewport()->mapToGlobal(QPoint(10, 10))));
        QApplication::sendEvent(Viewport(), &e);
    }
    QPoint At(const TFloatPoint& APagePoint) { return View->PageToView(APagePoint).toPoint(); }
    // A click at a page point: moved to, pressed and released.
    void Click(const TFloatPoint& APagePoint, Qt::MouseButton AButton = Qt::LeftButton)
    {
        // Worked out once, so the move, the press and the release hit the same view pixel even if
        // the view should shift in between.
        const QPoint p = At(APagePoint);
        Mouse(QEvent::MouseMove, Qt::NoButton, p, Qt::NoButton);
        Mouse(QEvent::MouseButtonPress, AButton, p, AButton);
        Mouse(QEvent::MouseButtonRelease, AButton, p, Qt::NoButton);
    }
    void Move(const TFloatPoint& APagePoint) { Mouse(QEvent::MouseMove, Qt::NoButton, At(APagePoint), Qt::NoButton); }
    // A known length of 10 feet as the dialog would return it. With a line of 480 pixels it gives
    // 480 / 10 = 48 pixels a foot, the value the tests look for.
    TqvScaleDialogResult TenFeet(bool ACreateDimen = false) const
    {
        TqvScaleDialogResult r;
        r.Measurement = 10;
        r.CreateDimen = ACreateDimen;
        r.ScaleUnits = QStringLiteral("FT");
        r.MeasurementType = QStringLiteral("English");
        return r;
    }
    // Reads a property by its flat, upper-case name: "SCALEX" finds the one stored as "ScaleX".
    // The default of -1 lets a test see that a property was not written, as for the scale of the
    // other axis.
    static double Number(TqvTreeObject* AObject, const char* AFlat, double ADefault = -1)
    {
        return AObject->Properties()->GetValueFloatFlat(QLatin1String(AFlat), ADefault);
    }
    // Every Data.xml under the data folder that holds the text.
    QStringList DataFilesWith(const QString& AText) const
    {
        // Reads the files afresh on each call, so the result shows what has been posted to disk
        // and not what the objects hold in memory. A file that cannot be opened is left out.
        QStringList r;
        QDirIterator it(Data.path(), {QStringLiteral("Data.xml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains(AText))
                r << f.fileName();
        }
        return r;
    }
    // The centroid (pixel centres) of the dark pixels of a picture.
    static QPointF DarkCentroid(const QImage& AImage)
    {
        // Weights each pixel by its darkness, so the soft edge a rotation gives a block counts in
        // proportion. White weighs 0, and weights up to 20 are dropped as background. The 0.5
        // moves the weight to the pixel's centre: columns 300 to 305 average to 303.
        double sx = 0, sy = 0, sw = 0;
        const QImage img = AImage.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const double w = 255 - qGray(img.pixel(x, y));
                if (w > 20) {
                    sx += w * (x + 0.5);
                    sy += w * (y + 0.5);
                    sw += w;
                }
            }
        // Without a dark pixel there is nothing to divide by; (-1, -1) lies outside the picture
        // and cannot pass for a real centre.
        return sw > 0 ? QPointF(sx / sw, sy / sw) : QPointF(-1, -1);
    }

    // The folders are declared first and so destroyed last, after the members that follow them.
    TempDataDir Log;
    TempDataDir Data;
    ScriptedDialogService Dialogs;
    AnsweringPropertyEditing Editing;
    TqvTreeObject* House = nullptr;
    std::unique_ptr<TqvPageControl> Pages;
    QPointer<TImageForm> View;
};

} // namespace

// ---- Scale -------------------------------------------------------------------------------------

TEST_F(PageToolsViewTest, TwoClicksOverAWaitingToolScaleThePageAndTheToolResumes)
{
    TqvPage* page = ShowPage(Filled(1200, 900));
    // The outcome is kept apart from the tool, so a test can ask whether and how a tool ended
    // without using the tool's pointer afterwards.
    TMouseActionOutcomeRef waiting;
    TMouseAction::Start<WaitingTool>(&waiting);
    QList<QObject*> completed;
    QObject sender;
    TMouseActionOutcomeRef scale;
    // StartWith takes the dialog's result directly, so no modal form opens. The sender is handed
    // back to the completion callback, which is how the test knows it is its own call that
    // completed.
    TmaScale* tool = TmaScale::StartWith(TenFeet(true), &sender, [&](QObject* s) { completed << s; }, &scale);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(MouseAction(), tool);
    EXPECT_EQ(tool->ImageIndex(), 14);
    EXPECT_EQ(tool->ToolHint(), QStringLiteral("Click First Point of Dimension for Scaling"));
    Click({100, 300});
    Move({400, 305});
    EXPECT_EQ(tool->ToolHint(), QStringLiteral("Click End Point of Dimension for Scaling"));
    // The blue line is drawn from the first point towards the pointer.
    const QImage frame = View->Buffer()->copy();
    // The line runs from (100, 300) to the pointer at (400, 305), so its middle is (250, 302.5).
    // The mask drops the alpha byte before the colour is compared with pure blue.
    EXPECT_EQ(frame.pixel(At({250, 302.5})) & 0xFFFFFF, 0x0000FFu);
    Click({580, 300});
    EXPECT_TRUE(scale->Ended);
    EXPECT_FALSE(scale->State.Contains(masCanceled));
    EXPECT_FALSE(waiting->Ended);
    EXPECT_NE(dynamic_cast<WaitingTool*>(MouseAction()), nullptr) << "the tool beneath resumes";
    // The line is 480 pixels wide and stands for 10 feet: 480 / 10 = 48. A horizontal line writes
    // the X scale alone, so ScaleY is absent and reads as the default -1, while GetScaleY falls
    // back to the X value.
    EXPECT_DOUBLE_EQ(Number(page, "SCALEX"), 48);
    EXPECT_DOUBLE_EQ(Number(page, "SCALEY"), -1);
    EXPECT_DOUBLE_EQ(page->GetScaleY(), 48);
    // The completion waits for the idle time.
    EXPECT_TRUE(completed.isEmpty());
    // Runs the queued completion by hand, since the test has no event loop that would become idle.
    ExecuteIdleEvents();
    EXPECT_EQ(completed, QList<QObject*>{&sender});
    // Posted: the scale and the dimension are on disk.
    EXPECT_FALSE(DataFilesWith(QStringLiteral("Scale Dimension")).isEmpty());
    // Searched with its quotation marks, so that the text must be the whole quoted name and not
    // part of a longer one.
    EXPECT_FALSE(DataFilesWith(QStringLiteral("\"ScaleX\"")).isEmpty());
}

// Two clicks on one point, or a known length of 0 in the dialog, would scale
// the page to nothing: each is refused with a message and the page keeps its
// scale.
TEST_F(PageToolsViewTest, AScaleLineOfNoLengthIsRefusedAndThePageKeepsItsScale)
{
    TqvPage* page = ShowPage(Filled(1200, 900));
    // Two different values, so a change of either axis, or one copied over the other, would show.
    WithoutUndo([&] {
        page->SetScaleX(7);
        page->SetScaleY(9);
    });
    TMouseActionOutcomeRef scale;
    TmaScale* tool = TmaScale::StartWith(TenFeet(true), nullptr, TqvScaleCompletion(), &scale);
    ASSERT_NE(tool, nullptr);
    Click({300, 300});
    Click({300, 300});
    EXPECT_TRUE(scale->Ended);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg,
              QStringLiteral("The scale line has no length: click two different points.  The scale is not changed."));
    EXPECT_EQ(Dialogs.Calls[0].Type, mtError);
    EXPECT_DOUBLE_EQ(Number(page, "SCALEX"), 7);
    EXPECT_DOUBLE_EQ(Number(page, "SCALEY"), 9);
    // The values asked for a dimension as well, so an empty draw list shows that the refusal comes
    // before anything is drawn on the page.
    EXPECT_EQ(page->GetDrawList()->Count(), 0);

    // The dialog refuses a known length of 0 and stays open.
    bool stayed = false;
    // Must be set up before Start, which does not return until the form closes. The handler has to
    // end with Cancel: OK is refused here, and the form would otherwise stay open and hold up the
    // test.
    whenModal([&](QWidget* w) {
        auto* form = qobject_cast<TScaleForm*>(w);
        ASSERT_TRUE(form);
        QTest::keyClicks(form->DimenFrame1->txtFeet, QStringLiteral("0"));
        QTest::mouseClick(form->btnOk, Qt::LeftButton);
        // Noted before Cancel is clicked, because afterwards the form is closed in either case.
        stayed = form->isVisible();
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
    // The form was left by Cancel in the end, so no tool is started and null comes back.
    EXPECT_EQ(TmaScale::Start(nullptr, TqvScaleCompletion()), nullptr);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_EQ(Dialogs.Calls[1].Msg, QStringLiteral("The known length of the scale line must be greater than 0.  "
                                                   "The scale is not changed."));
    EXPECT_DOUBLE_EQ(Number(page, "SCALEX"), 7);
    EXPECT_DOUBLE_EQ(Number(page, "SCALEY"), 9);
}

TEST_F(PageToolsViewTest, TheDialogStartsTheToolAndACancelledDialogStartsNone)
{
    TqvPage* page = ShowPage(Filled(1200, 900));
    whenModal([](QWidget* w) {
        auto* form = qobject_cast<TScaleForm*>(w);
        ASSERT_TRUE(form);
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
    // Null and no scale tool on the action stack: a cancelled dialog must not leave a tool waiting
    // for clicks.
    EXPECT_EQ(TmaScale::Start(nullptr, TqvScaleCompletion()), nullptr);
    EXPECT_EQ(dynamic_cast<TmaScale*>(MouseAction()), nullptr);
    EXPECT_FALSE(page->IsScaled());

    whenModal([](QWidget* w) {
        auto* form = qobject_cast<TScaleForm*>(w);
        ASSERT_TRUE(form);
        QTest::keyClicks(form->DimenFrame1->txtFeet, QStringLiteral("20"));
        // Switched off so that the empty draw list at the end proves the choice reached the tool.
        form->cbAutoCreateDimen->setChecked(false);
        QTest::mouseClick(form->btnOk, Qt::LeftButton);
    });
    TmaScale* tool = TmaScale::Start(nullptr, TqvScaleCompletion());
    ASSERT_NE(tool, nullptr);
    EXPECT_DOUBLE_EQ(tool->FMeasurement, 20);
    EXPECT_EQ(tool->FScaleUnits, QStringLiteral("FT"));
    EXPECT_EQ(tool->FMeasurementType, QStringLiteral("English"));
    Click({100, 100});
    Click({100, 580});
    // A vertical line writes the Y scale alone: 480 pixels for 20 feet give 24, and ScaleX stays
    // absent.
    EXPECT_DOUBLE_EQ(Number(page, "SCALEY"), 24);
    EXPECT_DOUBLE_EQ(Number(page, "SCALEX"), -1);
    EXPECT_EQ(page->GetDrawList()->Count(), 0);
}

TEST_F(PageToolsViewTest, AnAutomaticScaleIsAppliedAtOnceAndCompletesDirectly)
{
    TqvPage* page = ShowPage(Filled(1200, 900));
    TqvPage* other = ShowPage(Filled(300, 200), QStringLiteral("Other"));
    // Showing the second page made it the current one, so the first is brought back before the
    // scale is applied to the current page.
    View->SetPage(page);
    // Different resolutions make the result depend on the page. At 200 pixels an inch, 1/8 inch to
    // the foot is 200 / 8 = 25 pixels a foot, and 1/4 inch is 50.
    page->SetDPI({200, 200, true});
    other->SetDPI({100, 100, true});
    int completed = 0;
    TqvScaleDialogResult values;
    values.AutoScale = QStringLiteral("1/8\" = 1' 0\"");
    // Inside the group the scale command opens before its dialog.
    auto scale = [&] {
        TmaScale* tool = nullptr;
        InCommandGroup(QStringLiteral("Scale"),
                       [&] { tool = TmaScale::StartWith(values, nullptr, [&](QObject*) { ++completed; }); });
        return tool;
    };
    // An automatic scale needs no line to be clicked, so there is no tool to return; the callback
    // has already run by now, without waiting for the idle time.
    EXPECT_EQ(scale(), nullptr);
    EXPECT_EQ(completed, 1);
    EXPECT_DOUBLE_EQ(Number(page, "SCALEX"), 25);
    // Without ApplyToAll the other page of the job is left unscaled.
    EXPECT_DOUBLE_EQ(Number(other, "SCALEX"), -1);

    values.ApplyToAll = true;
    values.AutoScale = QStringLiteral("1/4\" = 1' 0\"");
    EXPECT_EQ(scale(), nullptr);
    EXPECT_EQ(completed, 2);
    EXPECT_DOUBLE_EQ(Number(page, "SCALEX"), 50);
    // Each page by its own resolution, read again after the buffers were freed.
    EXPECT_GT(Number(other, "SCALEX"), 0);
    EXPECT_TRUE(page->GetImage()) << "the buffers are loaded again";
}

TEST_F(PageToolsViewTest, TheModelsScaleQueryLeadsThroughTheDialogAndTwoClicks)
{
    TqvPage* page = ShowPage(Filled(1200, 900));
    // The answer must be lined up before the query, which asks its question and does not return
    // until the whole exchange is over.
    Dialogs.answer(mrYes);
    whenModal([this](QWidget* w) {
        auto* form = qobject_cast<TScaleForm*>(w);
        ASSERT_TRUE(form);
        QTest::keyClicks(form->DimenFrame1->txtFeet, QStringLiteral("10"));
        QTest::mouseClick(form->btnOk, Qt::LeftButton);
        // The clicks come while the query waits for the tool.
        QTimer::singleShot(50, View.data(), [this] {
            Click({100, 200});
            Click({580, 200});
        });
    });
    // Returns after the question, the dialog and both clicks, and is true because the page now has
    // a scale: 480 pixels for 10 feet give 48.
    EXPECT_TRUE(TqvPage::AssureIsScaled(page));
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("This tool requires you to scale the page first.\n"
                                                   "Would you like to set the scale now?"));
    EXPECT_DOUBLE_EQ(Number(page, "SCALEX"), 48);

    // No: nothing starts.
    TqvPage* second = ShowPage(Filled(400, 300), QStringLiteral("Second"));
    Dialogs.answer(mrNo);
    // No handler for a modal form is set up this time: after No, the query has to return false by
    // itself without opening the scale dialog.
    EXPECT_FALSE(PointerTools()->AssureActivePageScaled());
    EXPECT_FALSE(second->IsScaled());
}

// A page measured in one unit and scaled again by two clicks in another:
// the quantities of its measurements and the units of an item measured on
// it alone follow the page, in the one "Scale" step, which Undo takes back
// whole. An item also measured on a page that stays in the old unit keeps
// its own.
TEST_F(PageToolsViewTest, ARescaleInOtherUnitsCarriesThePagesMeasurementsAlongInOneStep)
{
    WithoutUndo([] { ASSERT_TRUE(EnsureStandardTypes()); });
    const struct
    {
        // Each case names the units before and after. Area and Length are the units expected after
        // the rescale, and Was is the area unit of the old scale, which the wall must keep. Both
        // directions are run, so neither system can pass merely by being the default.
        const char* From;
        const char* FromType;
        const char* To;
        const char* ToType;
        const char* Area;
        const char* Length;
        const char* Was;
    } cases[] = {{"FT", "English", "M", "Metric", "m²", "m", "sq ft"},
                 {"M", "Metric", "FT", "English", "sq ft", "LF", "m²"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.To);
        const QString from = QString::fromLatin1(c.From), to = QString::fromLatin1(c.To);
        // The page to be rescaled is shown last, because the scale tool works on the page in the
        // view. The names carry the target unit, which keeps the two runs apart on disk.
        TqvPage* other = ShowPage(Filled(600, 400), QStringLiteral("Other ") + to);
        TqvPage* page = ShowPage(Filled(1200, 900), QStringLiteral("Sheet ") + to);
        TqvTreeObject* takeoff = nullptr;
        WithoutUndo([&] {
            for (TqvPage* p : {page, other}) {
                p->SetScaleX(48);
                p->SetScaleUnits(from);
                p->SetMeasurementType(QString::fromLatin1(c.FromType));
            }
            takeoff = House->Items()->FindOrNew(QStringLiteral("Takeoff"), TqvFolder::StaticClass());
        });
        // A room measured on the page alone, and a wall across both pages.
        const TArrayOfFloatPoint triangle{{0, 0}, {480, 0}, {480, 96}};
        TqvTakeoffItem* room =
            NewMeasuredItem<TqvArea>(takeoff, {page}, QStringLiteral("Area"), QStringLiteral("Room ") + to, triangle);
        // The sections follow the order of the pages: section 0 lies on the rescaled page and
        // section 1 on the one that stays as it was.
        TqvTakeoffItem* wall = NewMeasuredItem<TqvArea>(takeoff, {page, other}, QStringLiteral("Area"),
                                                        QStringLiteral("Wall ") + to, triangle);
        // Their colours, which the next drawing would otherwise pick.
        auto pickColours = [&] {
            WithoutUndo([&] {
                for (TqvSection* s : {room->GetSection(0), wall->GetSection(0), wall->GetSection(1)})
                    s->GetDrawColor();
            });
        };
        pickColours();
        ASSERT_EQ(room->Properties()->GetValueStringFlat(QStringLiteral("SCALEUNITS"), QString()), from);
        // The full XML is kept, so the comparison after Undo also covers properties that the test
        // does not name.
        const QString roomBefore = room->GetAsXML(), wallBefore = wall->GetAsXML();
        const QString pageBefore = page->GetAsXML();

        TqvScaleDialogResult values;
        values.Measurement = 10;
        values.ScaleUnits = to;
        values.MeasurementType = QString::fromLatin1(c.ToType);
        // The group the scale command opens before its dialog; the tool
        // posts it when the line is done.
        TMouseActionOutcomeRef scale;
        NewChangeGroup(QStringLiteral("Scale"));
        TmaScale::StartWith(values, nullptr, TqvScaleCompletion(), &scale);
        // 240 pixels for 10 units give 24, half the old scale of 48, so the number changes as well
        // as the unit.
        Click({100, 300});
        Click({340, 300});
        ASSERT_TRUE(scale->Ended);
        EXPECT_DOUBLE_EQ(Number(page, "SCALEX"), 24);

        auto units = [](TqvTreeObject* AObject, const char* AName) {
            TqvProperty* p = AObject->Properties()->ByName(QLatin1String(AName));
            return p ? p->GetUnits() : QStringLiteral("<none>");
        };
        EXPECT_EQ(room->Properties()->GetValueStringFlat(QStringLiteral("SCALEUNITS"), QString()), to);
        EXPECT_EQ(units(room, "Qty"), QString::fromUtf8(c.Area));
        EXPECT_EQ(units(room, "Linear Total"), QString::fromUtf8(c.Length));
        EXPECT_EQ(units(room->GetFirstSection(), "Area"), QString::fromUtf8(c.Area));
        // 480 x 96 pixels halved at 24 pixels a unit: 20 x 4 units.
        EXPECT_EQ(room->Properties()->ByName(QStringLiteral("Qty"))->GetResultText(), QStringLiteral("40.00"));
        // The wall's sections each in their page's units; the wall keeps its own.
        EXPECT_EQ(units(wall->GetSection(0), "Area"), QString::fromUtf8(c.Area));
        EXPECT_EQ(units(wall->GetSection(1), "Area"), QString::fromUtf8(c.Was));
        EXPECT_EQ(wall->Properties()->GetValueStringFlat(QStringLiteral("SCALEUNITS"), QString()), from);
        EXPECT_EQ(units(wall, "Qty"), QString::fromUtf8(c.Was));

        // Posted, and one step, which takes it all back, on disk as well.
        auto roomFileHolds = [&](const QString& AText) {
            const QStringList room = DataFilesWith(QStringLiteral("Room ") + to);
            for (const QString& file : DataFilesWith(AText))
                if (room.contains(file))
                    return true;
            return false;
        };
        EXPECT_TRUE(roomFileHolds(QString::fromUtf8(c.Area)));
        QAction undo;
        // Gives the action its caption and connects it to the undo command, so trigger() below
        // takes the same way as a user's click.
        SetupUndoButton(&undo);
        EXPECT_EQ(undo.text(), QStringLiteral("Undo Scale"));
        undo.trigger();
        EXPECT_EQ(room->GetAsXML(), roomBefore);
        EXPECT_EQ(wall->GetAsXML(), wallBefore);
        EXPECT_EQ(page->GetAsXML(), pageBefore);
        // Undo has to be written to disk too: the room's file no longer holds the new area unit.
        EXPECT_FALSE(roomFileHolds(QString::fromUtf8(c.Area)));
        pickColours();
    }
}

// The scale line on a page made from a picture (type ".PNG Page") of an
// English job reads in the page's own units: a metre line as its decimal
// length and "M", a foot line in feet and inches.
TEST_F(PageToolsViewTest, TheScaleLineOfAnImagePageReadsInThePagesUnits)
{
    const struct
    {
        const char* Units;
        const char* Type;
        const char* Text;
    } cases[] = {{"M", "Metric", "10.000 M"}, {"FT", "English", "10'0\""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Units);
        TqvPage* page = ShowPage(Filled(1200, 900), QStringLiteral("Sheet ") + QLatin1String(c.Units));
        ASSERT_EQ(page->Properties()->GetValueStringFlat(QStringLiteral("TYPE"), QString()), QStringLiteral(".PNG Page"));
        TqvScaleDialogResult values;
        values.Measurement = 10;
        values.CreateDimen = true;
        values.ScaleUnits = QString::fromLatin1(c.Units);
        values.MeasurementType = QString::fromLatin1(c.Type);
        // StartWith skips the command that would open the group, so it is opened here; the tool
        // posts it after the second click.
        NewChangeGroup(QStringLiteral("Scale"));
        TmaScale::StartWith(values, nullptr, TqvScaleCompletion());
        Click({100, 300});
        Click({580, 300});
        ASSERT_EQ(page->GetDrawList()->Count(), 1);
        auto* line = dynamic_cast<TqvDimension*>(page->GetDrawList()->Items(0));
        ASSERT_TRUE(line);
        TqvDimensionLayout layout;
        // The text is made while the line is laid out for drawing, so the layout is run over the
        // full 1200 x 900 page and its text is read from the result.
        ASSERT_TRUE(line->Layout(QSize(1200, 900), TFloatRect{0, 0, 1200, 900}, layout));
        EXPECT_EQ(layout.Text, QString::fromUtf8(c.Text));
    }
}

// ---- Pitch -------------------------------------------------------------------------------------

TEST_F(PageToolsViewTest, PitchOfALine48AcrossAnd24Down)
{
    TqvPage* page = ShowPage(Filled(800, 600));
    TMouseActionOutcomeRef outcome;
    auto* tool = TMouseAction::Start<TmaPitch>(&outcome);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->ImageIndex(), 16);
    EXPECT_EQ(tool->ToolHint(), QStringLiteral("Click First Point"));
    Click({200, 200});
    // Pitch is the rise for a run of 12: 24 / 48 x 12 = 6.0. The hint is already worked out while
    // the pointer moves, before the second click.
    Move({248, 224});
    EXPECT_EQ(tool->ToolHint(), QStringLiteral("Click End Point"));
    EXPECT_EQ(tool->ToolHintDimen(), QStringLiteral("6.0"));
    // Straight below the first point there is no run to divide by, so the hint reads "Infinity"
    // instead of a number.
    Move({200, 300});
    EXPECT_EQ(tool->ToolHintDimen(), QStringLiteral("Infinity"));
    Click({248, 224});
    EXPECT_TRUE(outcome->Ended);
    // The angle runs counter-clockwise from the right, while the page's Y grows downwards. A line
    // going down by atan(24 / 48) = 26.6 degrees is therefore given as 360 - 26.6 = 333.4.
    EXPECT_EQ(Dialogs.Messages, QStringList{QStringLiteral("Pitch: 6.0\n\r\n\rAngle: 333.4")});

    // On a scaled page the plan units count.
    page->SetScaleX(4);
    page->SetScaleY(2);
    TMouseAction::Start<TmaPitch>();
    Click({200, 200});
    Click({248, 176});
    EXPECT_EQ(Dialogs.Messages.value(1), QStringLiteral("Pitch: 12.0\n\r\n\rAngle: 45.0"));
}

// ---- Level -------------------------------------------------------------------------------------

TEST_F(PageToolsViewTest, LevelTurnsThePageAndItsObjectsFollowTheImage)
{
    struct Case {
        double lineDegrees, turn;
    };
    // The turn is how far the line is past the nearest lower right angle: 92 - 90 = 2 and 300 -
    // 270 = 30 degrees. One small and one large turn are tried.
    for (const Case c : {Case{92, 2}, Case{300, 30}}) {
        SCOPED_TRACE(c.lineDegrees);
        QImage picture = Filled(400, 300);
        // A dark block whose centre the object marks.
        for (int y = 60; y < 66; ++y)
            for (int x = 300; x < 306; ++x)
                picture.setPixel(x, y, qRgb(0, 0, 0));
        TqvPage* page = ShowPage(picture, QStringLiteral("Level %1").arg(c.lineDegrees));
        TqvDimension* mark = nullptr;
        WithoutUndo([&] {
            mark = TqvDrawObject::NewOnPage<TqvDimension>(page, page, QStringLiteral("Mark"));
            // The block covers columns 300 to 305 and rows 60 to 65, so its centre measured at
            // pixel centres is (303, 63), the same point DarkCentroid gives before the turn.
            mark->GetPoints()->New()->SetPoint({303, 63});
            mark->GetPoints()->New()->SetPoint({330, 63});
        });
        TMouseActionOutcomeRef outcome;
        auto* tool = TMouseAction::Start<TmaLevelPage>(&outcome);
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->ImageIndex(), 15);
        const double r = c.lineDegrees * M_PI / 180;
        const TFloatPoint p1{150, 150};
        Click(p1);
        // The sine is subtracted because Y grows downwards on the page, while the angle of the
        // line is counted counter-clockwise.
        Click({p1.X + 100 * std::cos(r), p1.Y - 100 * std::sin(r)});
        EXPECT_TRUE(outcome->Ended);
        EXPECT_TRUE(Dialogs.Calls.isEmpty());
        const QImage turned = page->GetImage()->ToImage();
        const double a = c.turn * M_PI / 180;
        // The turned picture grows to the box around its corners. For 2 degrees that is 400 x
        // 0.9994 + 300 x 0.0349, about 410 pixels; for 30 degrees about 496. The tolerance of 2
        // leaves room for rounding.
        EXPECT_NEAR(turned.width(), 400 * std::cos(a) + 300 * std::sin(a), 2);
        // The place of the mark is checked against the turned picture itself and not against a
        // formula, so a wrong direction or a wrong shift of the points would show.
        const QPointF block = DarkCentroid(turned);
        const TFloatPoint point = mark->GetPoints()->Items(0)->Point();
        EXPECT_NEAR(point.X, block.x(), 0.5);
        EXPECT_NEAR(point.Y, block.y(), 0.5);
        // The view shows the new image.
        EXPECT_EQ(View->Image()->BitmapSize(), turned.size());
    }
}

TEST_F(PageToolsViewTest, AFailedRotationLeavesTheImageAndTheObjectsAsTheyWere)
{
    QImage picture = Filled(400, 300);
    picture.setPixel(10, 10, qRgb(0, 0, 0));
    TqvPage* page = ShowPage(picture);
    TqvDimension* mark = nullptr;
    WithoutUndo([&] {
        mark = TqvDrawObject::NewOnPage<TqvDimension>(page, page, QStringLiteral("Mark"));
        mark->GetPoints()->New()->SetPoint({303, 63});
        mark->GetPoints()->New()->SetPoint({330, 80});
    });
    // The turned image (larger than the page) cannot be allocated.
    SetRasterAllocationLimit(int64_t(400) * 300 * 4 + 1000);
    Dialogs.answer(mrOk);
    TMouseAction::Start<TmaLevelPage>();
    Click({100, 150});
    Click({200, 146});
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Error rotating page.\nImage may be too large."));
    EXPECT_EQ(Dialogs.Calls[0].Type, mtError);
    const QImage after = page->GetImage()->ToImage();
    EXPECT_EQ(after.size(), QSize(400, 300));
    EXPECT_EQ(after.pixel(10, 10) & 0xFFFFFF, 0u);
    // Compared exactly, without a tolerance: the points must not have been moved at all, as
    // turning them and turning them back could leave small rounding differences.
    EXPECT_EQ(mark->GetPoints()->Items(0)->Point().X, 303);
    EXPECT_EQ(mark->GetPoints()->Items(0)->Point().Y, 63);
    EXPECT_EQ(mark->GetPoints()->Items(1)->Point().X, 330);
    EXPECT_EQ(mark->GetPoints()->Items(1)->Point().Y, 80);
}

// ---- Crop --------------------------------------------------------------------------------------

TEST_F(PageToolsViewTest, ACropBoxBecomesANewTifPageWithTheSourcePixels)
{
    QImage picture(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            picture.setPixel(x, y, qRgb(x % 256, y, (x * 7 + y * 3) % 256));
    TqvPage* page = ShowPage(picture);
    const int before = House->Items()->Count();
    TMouseActionOutcomeRef outcome;
    auto* tool = TMouseAction::Start<TmaCrop>(&outcome);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->ImageIndex(), -1);
    EXPECT_EQ(tool->ToolHint(), QStringLiteral("Draw Crop Box"));
    // A box outside the image leaves the tool waiting.
    Click({350, 250});
    Click({400, 300});
    EXPECT_FALSE(outcome->Ended);
    EXPECT_EQ(tool->ToolHint(), QStringLiteral("Draw Crop Box"));
    Click({10, 10});
    Move({60, 40});
    EXPECT_EQ(tool->ToolHint(), QStringLiteral("Click on Crop Box End Point"));
    Click({110, 60});
    EXPECT_TRUE(outcome->Ended);
    EXPECT_EQ(Editing.Asked, QStringList{QStringLiteral("Crop")});
    ASSERT_EQ(House->Items()->Count(), before + 1);
    // The count taken before the crop is now the index of the last item, so the new page has to be
    // the one at the end.
    auto* cropped = AsPage(House->Items()->GetItem(before));
    ASSERT_NE(cropped, nullptr);
    EXPECT_EQ(cropped->GetName(), QStringLiteral("Cropped"));
    // The crop is stored as TIF although the page it came from was made from a PNG picture.
    EXPECT_EQ(cropped->ItemType(), QStringLiteral(".TIF Page"));
    EXPECT_EQ(View->Page(), cropped);
    PostChanges();
    // The picture was handed to the storage and is read back from it.
    cropped->ClearImageBuffers();
    std::shared_ptr<TqvGraphic> g = cropped->GetImage();
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->GraphicClass()->InheritsFrom(TTiffGraphicClass()));
    const QImage pixels = g->ToImage().convertToFormat(QImage::Format_RGB32);
    // The corners (10, 10) and (110, 60) give 100 x 50 pixels, the end point itself being left
    // out. Both pictures are in RGB32, because QImage also counts a different format as unequal.
    EXPECT_EQ(pixels, picture.copy(10, 10, 100, 50));
    EXPECT_EQ(page->GetImage()->ToImage().size(), QSize(300, 200));
}

TEST_F(PageToolsViewTest, ADeclinedDialogLeavesNoPageAndAFailedCropKeepsTheTool)
{
    ShowPage(Filled(300, 200));
    const int before = House->Items()->Count();
    Editing.Accept = false;
    TMouseActionOutcomeRef outcome;
    TMouseAction::Start<TmaCrop>(&outcome);
    Click({10, 10});
    Click({110, 60});
    EXPECT_TRUE(outcome->Ended);
    EXPECT_EQ(Editing.Asked.size(), 1);
    EXPECT_EQ(House->Items()->Count(), before);

    // The cropped picture needs 100 x 50 x 4 = 20000 bytes, one more than the limit. It is set
    // after the page is shown, so that the page's own, larger picture could still be loaded.
    SetRasterAllocationLimit(100 * 50 * 4 - 1);
    Dialogs.answer(mrOk);
    TMouseAction::Start<TmaCrop>(&outcome);
    Click({10, 10});
    Click({110, 60});
    // After a failure the tool stays active so that another box can be drawn, whereas declining
    // the dialog above ended it.
    EXPECT_FALSE(outcome->Ended);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Error cropping file.\nImage may be too large."));
    // Still the one request from the first crop: the failure comes before the properties dialog,
    // and no page is left behind.
    EXPECT_EQ(Editing.Asked.size(), 1);
    EXPECT_EQ(House->Items()->Count(), before);
}

// ---- Origin ------------------------------------------------------------------------------------

TEST_F(PageToolsViewTest, SetOriginWritesThePressToDiskAndOffsetOriginChangesNothing)
{
    TqvPage* page = ShowPage(Filled(400, 300));
    TMouseActionOutcomeRef outcome;
    auto* tool = TMouseAction::Start<TmaSetOrigin>(&outcome);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->ToolHint(), QStringLiteral("Click Page Origin"));
    EXPECT_EQ(tool->ImageIndex(), 122);
    Click({123, 45});
    EXPECT_TRUE(outcome->Ended);
    EXPECT_DOUBLE_EQ(Number(page, "ORIGINX"), 123);
    EXPECT_DOUBLE_EQ(Number(page, "ORIGINY"), 45);
    // The page's GUID picks out the files that mention this page, so the written origin is looked
    // for in those alone.
    const QStringList files = DataFilesWith(page->GetGUID());
    bool written = false;
    for (const QString& name : files) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(f.readAll());
        // Both names and both values have to be in the same file. On disk the names keep their
        // mixed case, unlike the flat names used to read them from the object.
        written = written || (xml.contains(QStringLiteral("Name=\"OriginX\"")) && xml.contains(QStringLiteral(">123<"))
                              && xml.contains(QStringLiteral("Name=\"OriginY\"")) && xml.contains(QStringLiteral(">45<")));
    }
    EXPECT_TRUE(written) << qPrintable(files.join(QLatin1Char(',')));

    // Taken after the origin is set, so any property the next tool added to the page would change
    // the count.
    const int properties = page->Properties()->Count();
    auto* offset = TMouseAction::Start<TmaOffsetOrigin>(&outcome);
    EXPECT_EQ(offset->ToolHint(), QStringLiteral("Click point to align"));
    Click({10, 10});
    EXPECT_EQ(offset->ToolHint(), QStringLiteral("Click point on page"));
    Click({50, 60});
    // The second click does not end this tool; it takes a third one, and even then the page keeps
    // its properties and its origin.
    EXPECT_FALSE(outcome->Ended);
    Click({70, 80});
    EXPECT_TRUE(outcome->Ended);
    EXPECT_EQ(page->Properties()->Count(), properties);
    EXPECT_DOUBLE_EQ(Number(page, "ORIGINX"), 123);
}
