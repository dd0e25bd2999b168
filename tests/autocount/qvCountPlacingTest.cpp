// Reviewing and placing the results of the symbol count wizard on a TIFF
// page of the Takeoff tab: the marking rules of the result grid, PLACE into
// a new or an existing count (the points, the properties kept on the count
// and the job, the change group and its undo), the limits and the failures,
// the existing-count list with its views and commands, and a count taken
// from the count library.
#include "../workspace/qvTakeoffTestSupport.h"
#include "autocount/SymbolCountWizardUnit.h"
#include "autocount/qvCountLibraryPage.h"
#include "autocount/qvCountPlacing.h"
#include "autocount/qvSampleEditor.h"
#include "autocount/qvSymbolSearchRun.h"
#include "base/qvNumberFormat.h"
#include "model/qvImageProperty.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "pages/qvCount.h"
#include "pages/qvDrawList.h"
#include "pages/qvGraphic.h"
#include "pages/qvPoints.h"
#include "pages/qvSections.h"
#include "qvSymbolPages.h"
#include "workspace/sidebars/qvPageSwitchListener.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvCountPlacingTestFile {

using namespace SymbolPages;

namespace
{
// Runs the event loop in slices of up to 10 ms until the condition holds or the time runs out. The
// condition is asked once more at the end, so one met during the last slice still counts. It is
// called many times and must be free of side effects.
bool WaitFor(const std::function<bool()>& ADone, int AMilliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!ADone() && timer.elapsed() < AMilliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return ADone();
}

// One search result to be shown, given as a rectangle on the page. Invalid defaults to false, so
// the tests write four values for a valid result and add a fifth, true, for an invalid one.
struct R
{
    int X, Y, Width, Height;
    bool Invalid = false;
};

class CountPlacingTest : public TakeoffFixture
{
protected:
    void SetUp() override
    {
        TakeoffFixture::SetUp();
        ASSERT_TRUE(Files.isValid());
        // The library folder points at the temporary folder before any wizard opens, so library
        // reads and writes stay inside this test's own files.
        SetCountLibraryFolder(Files.path());
        RegisterQvStandardFileFormats();
        InstallSymbolCountWizard();
        SetNumberFormat(TqvNumberFormat{});
        OpenJob();
    }
    void TearDown() override
    {
        // The wizard works on the job and the view, so it is deleted while they still exist,
        // before the base TearDown. The pointer is null when the wizard has already closed itself,
        // as it does after PLACE.
        if (frmSymbolCountWizard)
            delete frmSymbolCountWizard.data();
        // These settings are global and outlive the fixture. Left in place, they would reach into
        // the next test of the same program.
        SetAutoCount(nullptr);
        SetPageSwitchListener(nullptr);
        SetCountLibraryFolder(QString());
        TakeoffFixture::TearDown();
    }
    // Puts a picture on a new page the long way round: it is written as a TIFF file, read back
    // through the raster graphic and added to the job, then shown in the view. The returned page
    // is the active one, which is what Open needs.
    TqvPage* TiffPage(const QImage& APicture)
    {
        QImage picture = APicture.convertToFormat(QImage::Format_RGB32);
        // The resolution is stored in dots per metre: 200 dots per inch divided by 0.0254 metres
        // per inch gives 7874.02, rounded to 7874.
        picture.setDotsPerMeterX(int(std::lround(200 / 0.0254)));
        picture.setDotsPerMeterY(int(std::lround(200 / 0.0254)));
        const QString name = Files.filePath(QStringLiteral("page.tif"));
        {
            // The inner scope closes the file, and so flushes it, before it is opened again for
            // reading below.
            QFile out(name);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            WriteTiffFrames(out, {picture}, tcLZW);
        }
        QFile in(name);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        TqvRasterGraphic graphic(TTiffGraphicClass());
        graphic.LoadFromStream(in);
        TqvPage* page = nullptr;
        // Adding the page stays out of the undo list, so that the undo checks in the tests meet
        // only the change groups made by the wizard or by the test itself.
        WithoutUndo([&] { page = AddPage(House, maIntoBottom, QStringLiteral("Sheet"), &graphic); });
        View->resize(1000, 700);
        View->Image()->resize(900, 600);
        View->SetPage(page);
        SetFActiveImageForm(View);
        QApplication::processEvents();
        // The image buffer is not there as soon as the page is shown; it arrives while events are
        // being handled. Going on without it would let a test start on a page that has no picture
        // yet.
        EXPECT_TRUE(WaitFor([&] { return !page->ImageBuffer32().isNull(); }));
        return page;
    }
    // Starts the wizard on the active page and returns the global pointer to it, which is null if
    // no wizard came up. The pointer a test keeps becomes invalid once the wizard closes, so tests
    // that open a second wizard must call this again.
    TfrmSymbolCountWizard* Open()
    {
        AutoCount()->Execute(ActivePage());
        QApplication::processEvents();
        return frmSymbolCountWizard.data();
    }
    // The results of a search, shown on the results page as a search leaves
    // them (the band filter off, so that every valid result shows).
    void ShowResults(TfrmSymbolCountWizard* W, const std::vector<R>& AResults)
    {
        W->SampleEditor->Sample.SetSample(Symbol());
        TqvSymbolSearchRun* run = W->Run();
        // Closing and reopening the table drops the results of an earlier call, so a test can show
        // several result sets in turn in one wizard.
        run->memResults.Close();
        run->memResults.Open();
        for (const R& r : AResults)
        {
            TqvSearchResult record;
            record.X = r.X;
            record.Y = r.Y;
            record.Width = r.Width;
            record.Height = r.Height;
            record.Invalid = r.Invalid;
            record.Image = Symbol();
            run->memResults.Append(record);
        }
        // memResults holds all results and memResults2 is the filtered view the grid shows. Both
        // filters are switched off before the completion step below, so that the view starts with
        // a row for each record, invalid ones included.
        run->memResults2.FilterBlackCount = false;
        run->memResults2.HideInvalid = false;
        run->FDisplayResultSet = true;
        W->Next_NavigateClick(1);
        W->Pages->setCurrentWidget(W->pnlResults);
        // Calls the completion handler directly in place of a real search. The records, the
        // filters and the page must be set up by then, because this call finishes the display.
        run->Timer_SearchCompleted();
        QApplication::processEvents();
    }
    // Makes a line of equal results that do not touch: the lefts are 10, 40, 70 and so on, each 24
    // wide, which leaves 6 between neighbours.
    static std::vector<R> Row(int ACount)
    {
        std::vector<R> r;
        for (int i = 0; i < ACount; ++i)
            r.push_back({10 + 30 * i, 20, 24, 18});
        return r;
    }
    // Reads the marks in the order of the shown rows. A result that the filter hides has no entry,
    // so an index here matches a tile in the grid and not necessarily a record in memResults.
    static std::vector<bool> Marks(TfrmSymbolCountWizard* W)
    {
        std::vector<bool> m;
        for (int i = 0; i < W->Run()->memResults2.rowCount(); ++i)
            m.push_back(W->Run()->memResults2.Record(i).SELECTED);
        return m;
    }
    // Clicks the tile of a row counted from 0. Scrolling comes first because visualRect is
    // relative to the viewport, and a click outside the visible area would miss the tile.
    void PressTile(TfrmSymbolCountWizard* W, int ARow, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
    {
        const QModelIndex index = W->Run()->memResults2.index(ARow, TqvSearchResultTable::fImage);
        W->grdResults->scrollTo(index);
        const QPoint at = W->grdResults->visualRect(index).center();
        QTest::mouseClick(W->grdResults->viewport(), Qt::LeftButton, AModifiers, at);
    }
    // Makes a count in the Takeoff folder of the job, creating the folder on first use, and saves
    // the tree. It is done without undo, so a later Undo leaves the count standing. TColor keeps
    // red in its lowest byte: 0x0000FF is red and 0x00FF00 is green.
    TqvCount* MakeCount(const QString& AName, TColor AColor, const QString& AType = QStringLiteral("Diamond"))
    {
        TqvCount* count = nullptr;
        WithoutUndo([&] {
            TqvTreeObject* takeoff = House->Items()->FindOrNew(QStringLiteral("Takeoff"), TqvFolder::StaticClass());
            count = TqvTreeObject::New<TqvCount>(takeoff, false, AType, AName);
            count->SetColor(AColor);
            count->Properties()->SetValue(QStringLiteral("Width"), Value(QStringLiteral("4")), TqvNumberProperty::StaticClass(),
                                          QStringLiteral("Size"));
        });
        Root()->SaveTree();
        return count;
    }
    // Returns a marker text for a property that does not exist, so that a test can tell a missing
    // property from one with an empty formula.
    static QString Formula(TqvTreeObject* AObject, const QString& AName)
    {
        TqvProperty* p = AObject->Properties()->ByName(AName);
        return p ? p->GetFormula() : QStringLiteral("<none>");
    }
    static TqvProperty* Prop(TqvTreeObject* AObject, const QString& AName) { return AObject->Properties()->ByName(AName); }
    static std::vector<TFloatPoint> PointsOf(TqvSection* ASection)
    {
        std::vector<TFloatPoint> p;
        TqvPointList* list = ASection->GetPoints();
        for (int i = 0; i < list->Count(); ++i)
            p.push_back(list->Items(i)->Point());
        return p;
    }
    // Undoes the latest change group the way the user would: a temporary action is set up as the
    // undo button and triggered. The events are handled afterwards so that the checks see the
    // settled state.
    void Undo()
    {
        QAction undo;
        SetupUndoButton(&undo);
        undo.trigger();
        QApplication::processEvents();
    }
    void Grab(QWidget* AWidget, const QString& AName)
    {
        // Pictures of the wizard are saved only when this environment variable names a folder. In
        // an ordinary run nothing is written and no check depends on them.
        const QString dir = qEnvironmentVariable("QV_WIZARD_GRABS");
        if (!dir.isEmpty())
            AWidget->grab().save(QDir(dir).filePath(AName + QStringLiteral(".png")));
    }

    // Takes the place of the message boxes and records each one in Calls, so a test can check the
    // text and the number of messages without a dialog waiting for an answer.
    ScriptedDialogService Dialogs;
    QTemporaryDir Files;
};

// ---- Marking -------------------------------------------------------------------------------------

TEST_F(CountPlacingTest, TheResultGridMarksByItsRules)
{
    TiffPage(BlankPage(800, 600));
    TfrmSymbolCountWizard* w = Open();
    struct Step
    {
        // The marks are written as a text with one digit per tile, 1 for marked. PressTile counts
        // from 0, hence the subtraction of 1 in the loop below.
        int Tile; // 1-based
        bool Shift;
        const char* Marks;
    };
    struct Case
    {
        const char* Name;
        std::vector<Step> Steps;
    };
    // The cases spell out three rules. The first press on an unmarked grid marks from tile 1 up to
    // the pressed tile. A later plain press toggles just that tile. A Shift press gives the whole
    // range between the previous tile and this one the mark that the previous tile has, in either
    // direction: with tile 6 left unmarked, Shift on tile 2 clears tiles 2 to 6 and gives
    // 10000011.
    const std::vector<Case> cases = {
        {"first press on tile 1", {{1, false, "10000000"}}},
        {"first press on tile 5, then 3 twice",
         {{5, false, "11111000"}, {3, false, "11011000"}, {3, false, "11111000"}}},
        {"Shift after tile 4 was left marked", {{5, false, "11111000"}, {4, false, "11101000"}, {4, false, "11111000"},
                                                {8, true, "11111111"}}},
        {"Shift after tile 4 was left unmarked", {{8, false, "11111111"}, {4, false, "11101111"}, {8, true, "11100000"}}},
        {"Shift towards an anchor after it", {{8, false, "11111111"}, {6, false, "11111011"}, {2, true, "10000011"}}},
    };
    for (const Case& c : cases)
    {
        // Fresh results for each case bring back the unmarked grid and its two hint labels.
        // Without this the first press would count as a later one and only toggle.
        ShowResults(w, Row(8));
        EXPECT_TRUE(w->lblPickLast->isVisibleTo(w)) << c.Name;
        EXPECT_TRUE(w->lblPickLast2->isVisibleTo(w)) << c.Name;
        for (const Step& s : c.Steps)
        {
            PressTile(w, s.Tile - 1, s.Shift ? Qt::ShiftModifier : Qt::NoModifier);
            QString marks;
            for (bool m : Marks(w))
                marks += m ? QLatin1Char('1') : QLatin1Char('0');
            EXPECT_EQ(marks, QString::fromLatin1(s.Marks)) << c.Name << ", tile " << s.Tile;
            EXPECT_EQ(w->CurrentResult(), s.Tile - 1) << c.Name;
        }
        EXPECT_FALSE(w->lblPickLast->isVisibleTo(w));
    }
    Grab(w, QStringLiteral("5-marked"));
    // "SELECT ALL" marks every result and keeps the current one.
    ShowResults(w, Row(8));
    // This press makes row 1 current and marks rows 0 and 1, so the checks below can show that the
    // button adds the missing marks and leaves the current row alone.
    PressTile(w, 1);
    w->btnSelectAll->click();
    EXPECT_EQ(Marks(w), std::vector<bool>(8, true));
    EXPECT_EQ(w->CurrentResult(), 1);
}

// ---- Placing ------------------------------------------------------------------------------------

TEST_F(CountPlacingTest, PlaceMakesANewCountWithOnePointPerMarkedValidShownResultAndOneUndoTakesItBack)
{
    TqvPage* page = TiffPage(BlankPage(800, 600));
    // The job must start without the folder, because the end of this test checks that undoing the
    // placement removes a folder that was created along with the count.
    ASSERT_FALSE(TakeoffFolder());
    TfrmSymbolCountWizard* w = Open();
    EXPECT_TRUE(w->cbNewCount->isChecked());
    w->edCountName->setText(QStringLiteral("Outlets"));
    w->SetCountType(2);
    w->SetSwatchColor(QColor(0x10, 0x20, 0x30));
    w->cbScaled->setChecked(true);
    // Four results, the second invalid from the start. After the fourth is made invalid too, the
    // first and the third remain, and these are the two points expected further down.
    ShowResults(w, {{100, 40, 15, 10}, {200, 40, 24, 18, true}, {300, 80, 24, 18}, {400, 80, 24, 18}});
    w->edWidth->setText(QStringLiteral("2.5"));
    w->edLength->setText(QStringLiteral("3"));
    w->btnSelectAll->click();
    // The fourth result drops out of the shown results before placing.
    w->Run()->memResults.Update(3, [](TqvSearchResult& Rec) { Rec.Invalid = true; });
    w->Run()->memResults2.HideInvalid = true;
    w->Run()->memResults2.Refilter();
    // The geometry is read now because the wizard is gone by the time the values stored on the job
    // are compared with it.
    const QRect geometry = w->geometry();
    QTest::mouseClick(w->btnPlace, Qt::LeftButton);
    QApplication::processEvents();
    // The wizard is deleted later, by a posted event that processEvents leaves waiting when no
    // event loop is running. It has to be sent explicitly, or the pointer checked below would
    // still be set.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Dialogs.Calls.isEmpty()) << Dialogs.Calls.value(0).Msg.toStdString();
    EXPECT_FALSE(frmSymbolCountWizard);

    ASSERT_TRUE(TakeoffFolder());
    TqvTreeObject* takeoff = TakeoffFolder();
    ASSERT_EQ(takeoff->Items()->Count(), 1);
    auto* count = dynamic_cast<TqvCount*>(takeoff->Items()->GetItem(0));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->GetName(), QStringLiteral("Outlets"));
    EXPECT_EQ(Formula(count, QStringLiteral("Type")), QStringLiteral("Diamond"));
    EXPECT_EQ(count->GetColor(), QColorToColor(QColor(0x10, 0x20, 0x30)));
    EXPECT_EQ(Formula(count, QStringLiteral("Scaled")), QStringLiteral("True"));
    EXPECT_EQ(Formula(count, QStringLiteral("Width")), QStringLiteral("2.5"));
    EXPECT_EQ(Formula(count, QStringLiteral("Length")), QStringLiteral("3"));
    EXPECT_EQ(Prop(count, QStringLiteral("Length"))->Group(), QStringLiteral("Size"));
    EXPECT_EQ(Main->sLastAutoCountObjGUID, count->GetGUID());
    // The search settings, locked and hidden.
    EXPECT_EQ(Formula(count, QStringLiteral("ZuriZezir sensitivity")), QStringLiteral("55"));
    // A checked box is stored as -1 and an unchecked one as 0; the test of an existing count shows
    // the 0 for a mirror search that is switched off.
    EXPECT_EQ(Formula(count, QStringLiteral("ZuriZezir transparency")), QStringLiteral("-1"));
    EXPECT_EQ(Formula(count, QStringLiteral("ZuriZezir mirror")), QStringLiteral("-1"));
    for (const char* name : {"ZuriZezir sample", "ZuriZezir sensitivity", "ZuriZezir transparency", "ZuriZezir mirror"})
    {
        TqvProperty* p = Prop(count, QString::fromLatin1(name));
        ASSERT_TRUE(p) << name;
        EXPECT_EQ(p->Group(), QStringLiteral("ZuriZezir")) << name;
        EXPECT_TRUE(p->SystemLocked() && p->SystemHidden()) << name;
    }
    EXPECT_EQ(StoredSampleOf(count).size(), Symbol().size());
    // The wizard's place on the job.
    EXPECT_EQ(Formula(House, QStringLiteral("ZuriZezir left")), QString::number(geometry.left()));
    EXPECT_EQ(Formula(House, QStringLiteral("ZuriZezir width")), QString::number(geometry.width()));
    EXPECT_TRUE(Prop(House, QStringLiteral("ZuriZezir height"))->SystemHidden());
    // One section on the page; points for the marked valid results shown.
    ASSERT_EQ(count->Items()->Count(), 1);
    auto* section = dynamic_cast<TqvSection*>(count->Items()->GetItem(0));
    ASSERT_TRUE(section);
    EXPECT_EQ(section->GetPage(), page);
    const std::vector<TFloatPoint> points = PointsOf(section);
    ASSERT_EQ(points.size(), 2u);
    // A point is the centre of its result: 100 + 15 / 2 = 107.5 and 40 + 10 / 2 = 45. For the
    // third result it is 300 + 12 = 312 and 80 + 9 = 89. The odd width shows that halves are kept
    // and not rounded.
    EXPECT_EQ(points[0], (TFloatPoint{107.5, 45}));
    EXPECT_EQ(points[1], (TFloatPoint{312, 89}));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("New Count"));

    // A fresh load finds it all again.
    const QString guid = count->GetGUID();
    Root()->SaveTree();
    EXPECT_FALSE(StoredFileOf(count).isEmpty());

    // One undo has to take back the folder, the count and the properties on the job, which shows
    // that they all belong to the same change group. The GUID was taken beforehand so that the
    // count can be looked up without using its pointer.
    Undo();
    EXPECT_FALSE(TakeoffFolder()) << "the folder made for the count goes too";
    EXPECT_FALSE(GUIDIndex()->Get(guid));
    EXPECT_FALSE(Prop(House, QStringLiteral("ZuriZezir left")));
}

// Placing with nothing marked is accepted. The sizes typed in, 7 and 8, are dropped for a count
// that is not scaled, and both properties become 1.0. The folder existed before, so the undo
// removes the new count and leaves the folder with its first count.
TEST_F(CountPlacingTest, AnUnscaledNewCountWithNoMarkedResultStillGetsItsCountAndAnEmptySection)
{
    TiffPage(BlankPage(800, 600));
    MakeCount(QStringLiteral("Other"), 0xFF);
    TfrmSymbolCountWizard* w = Open();
    w->cbScaled->setChecked(false);
    ShowResults(w, Row(3));
    w->edWidth->setText(QStringLiteral("7"));
    w->edLength->setText(QStringLiteral("8"));
    EXPECT_TRUE(w->Button_AcceptClick());
    TqvTreeObject* takeoff = TakeoffFolder();
    ASSERT_EQ(takeoff->Items()->Count(), 2);
    auto* count = dynamic_cast<TqvCount*>(takeoff->Items()->GetItem(1));
    ASSERT_TRUE(count) << "at the bottom of the folder";
    EXPECT_EQ(count->GetName(), QStringLiteral("New Count"));
    EXPECT_EQ(Formula(count, QStringLiteral("Scaled")), QStringLiteral("False"));
    EXPECT_EQ(Formula(count, QStringLiteral("Width")), QStringLiteral("1.0"));
    EXPECT_EQ(Formula(count, QStringLiteral("Length")), QStringLiteral("1.0"));
    ASSERT_EQ(count->Items()->Count(), 1);
    EXPECT_TRUE(PointsOf(dynamic_cast<TqvSection*>(count->Items()->GetItem(0))).empty());
    EXPECT_EQ(UndoGroupName(), QStringLiteral("New Count"));
    Undo();
    EXPECT_EQ(takeoff->Items()->Count(), 1);
}

// The count starts with two search settings of 12, which must be overwritten, and without a Scaled
// property, which must not be added. Name, type, colour and width stay as they were although the
// wizard has values for them.
TEST_F(CountPlacingTest, PlacingIntoAnExistingCountKeepsItsDefinitionAndReplacesTheSearchSettings)
{
    TiffPage(BlankPage(800, 600));
    TqvCount* count = MakeCount(QStringLiteral("Doors"), 0x0000FF);
    WithoutUndo([&] {
        for (const char* name : {"ZuriZezir sensitivity", "ZuriZezir mirror"})
            count->Properties()->SetValue(QString::fromLatin1(name), Value(QStringLiteral("12")),
                                          TqvNumberProperty::StaticClass(), QStringLiteral("ZuriZezir"));
    });
    TfrmSymbolCountWizard* w = Open();
    ASSERT_TRUE(w->ChooseExistingCount(count->GetGUID()));
    EXPECT_FALSE(w->cbNewCount->isChecked());
    EXPECT_EQ(w->CountTypeIndexValue(), 2);
    EXPECT_EQ(w->SwatchColor(), QColor(255, 0, 0));
    w->cbMirrorSearch->setChecked(false);
    ShowResults(w, Row(2));
    // The first press marks rows 0 and 1, which gives the two points checked below.
    PressTile(w, 1);
    ASSERT_TRUE(w->Button_AcceptClick());
    EXPECT_EQ(count->GetName(), QStringLiteral("Doors"));
    EXPECT_EQ(Formula(count, QStringLiteral("Type")), QStringLiteral("Diamond"));
    EXPECT_EQ(count->GetColor(), TColor(0x0000FF));
    EXPECT_EQ(Formula(count, QStringLiteral("Width")), QStringLiteral("4"));
    EXPECT_EQ(Formula(count, QStringLiteral("Scaled")), QStringLiteral("<none>"));
    EXPECT_EQ(Formula(count, QStringLiteral("ZuriZezir sensitivity")), QStringLiteral("55"));
    EXPECT_EQ(Formula(count, QStringLiteral("ZuriZezir mirror")), QStringLiteral("0"));
    EXPECT_TRUE(Prop(count, QStringLiteral("ZuriZezir mirror"))->SystemLocked());
    ASSERT_EQ(count->Items()->Count(), 1);
    EXPECT_EQ(PointsOf(dynamic_cast<TqvSection*>(count->Items()->GetItem(0))).size(), 2u);
    EXPECT_EQ(TakeoffFolder()->Items()->Count(), 1);
    EXPECT_EQ(Main->sLastAutoCountObjGUID, count->GetGUID());
    // The undo removes the new section and also brings back the old value 12, so the section and
    // the replaced settings share one group.
    Undo();
    EXPECT_EQ(count->Items()->Count(), 0);
    EXPECT_EQ(Formula(count, QStringLiteral("ZuriZezir sensitivity")), QStringLiteral("12"));
}

// The focused object is a section, and the wizard takes the count that owns it. Another count is
// created first, so the right choice cannot come from simply taking the top one. The points go
// into a second section beside the focused one, which stays as it is.
TEST_F(CountPlacingTest, ACountFocusedOnThePlanIsPreselectedAndGetsThePoints)
{
    TqvPage* page = TiffPage(BlankPage(800, 600));
    MakeCount(QStringLiteral("First"), 0x00FF00);
    TqvCount* count = MakeCount(QStringLiteral("Focused"), 0x0000FF);
    TqvSection* focused = nullptr;
    WithoutUndo([&] { focused = count->NewSection(page, QString(), false); });
    page->GetDrawList()->SetFocusedObject(focused);
    TfrmSymbolCountWizard* w = Open();
    EXPECT_EQ(w->FocusedObject.Get(), count);
    EXPECT_FALSE(w->cbNewCount->isChecked());
    EXPECT_EQ(w->ChosenCount(), count);
    ShowResults(w, Row(3));
    PressTile(w, 2);
    ASSERT_TRUE(w->Button_AcceptClick());
    ASSERT_EQ(count->Items()->Count(), 2);
    EXPECT_EQ(PointsOf(dynamic_cast<TqvSection*>(count->Items()->GetItem(1))).size(), 3u);
    EXPECT_EQ(TakeoffFolder()->Items()->Count(), 2) << "no new count";
}

// The count is deleted after it was chosen, so the wizard holds a GUID that leads nowhere. Placing
// and recording must each give the message and stop. The latest group is still the deletion, which
// shows that the refused placement left no group behind.
TEST_F(CountPlacingTest, ADeletedCountIsReportedAndTheWizardKeepsItsResults)
{
    TiffPage(BlankPage(800, 600));
    TqvCount* count = MakeCount(QStringLiteral("Doors"), 0x0000FF);
    TfrmSymbolCountWizard* w = Open();
    ASSERT_TRUE(w->ChooseExistingCount(count->GetGUID()));
    ShowResults(w, Row(4));
    PressTile(w, 3);
    NewChangeGroup(QStringLiteral("Delete"));
    count->Delete();
    PostChanges();
    EXPECT_FALSE(w->Button_AcceptClick());
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("The chosen count no longer exists."));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Delete"));
    ASSERT_TRUE(frmSymbolCountWizard);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Run()->memResults.Count(), 4);
    EXPECT_EQ(Marks(w), std::vector<bool>(4, true));
    w->RecordWithExistingCount();
    EXPECT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_EQ(Dialogs.Calls[1].Msg, QStringLiteral("The chosen count no longer exists."));
    EXPECT_FALSE(w->bDigitizerRecord);
}

// The limit is 5000 points for one placement. The count is checked before anything is created:
// after the refusal there is no folder and no property on the job, and the wizard is still open
// for another try.
TEST_F(CountPlacingTest, FiveThousandResultsPlaceAndOneMoreGivesTheMessage)
{
    TiffPage(BlankPage(800, 600));
    TfrmSymbolCountWizard* w = Open();
    std::vector<R> many;
    // The results run in rows of 700, 20 apart. The last one, i = 5000, lies at 5000 % 700 = 100
    // and 5000 / 700 * 20 = 140, so all of them fit on the page of 800 by 600.
    for (int i = 0; i < 5001; ++i)
        many.push_back({i % 700, i / 700 * 20, 10, 10});
    ShowResults(w, many);
    w->btnSelectAll->click();
    EXPECT_FALSE(w->Button_AcceptClick());
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("To many objects to insert in page."));
    EXPECT_FALSE(TakeoffFolder());
    EXPECT_FALSE(Prop(House, QStringLiteral("ZuriZezir left")));
    EXPECT_TRUE(frmSymbolCountWizard);

    many.pop_back();
    ShowResults(w, many);
    w->btnSelectAll->click();
    ASSERT_TRUE(w->Button_AcceptClick());
    auto* count = dynamic_cast<TqvCount*>(TakeoffFolder()->Items()->GetItem(0));
    ASSERT_TRUE(count);
    EXPECT_EQ(dynamic_cast<TqvSection*>(count->Items()->GetItem(0))->GetPoints()->Count(), 5000);
}

// Goes through two wizards in turn. The first places with the Enter key and closes; the second
// uses Pick, which places as well but then leaves recording switched on in the section just made.
TEST_F(CountPlacingTest, EnterInTheGridPlacesAndPickGoesOnRecordingIntoThePlacedSection)
{
    TiffPage(BlankPage(800, 600));
    TfrmSymbolCountWizard* w = Open();
    ShowResults(w, Row(4));
    // A right press makes the tile current and offers "Select All Records...".
    {
        const QModelIndex third = w->Run()->memResults2.index(2, TqvSearchResultTable::fImage);
        // Only a press is sent, without a release, because the menu opens on the press. It must
        // make the tile current without marking it, or the next plain press would no longer count
        // as the first.
        QTest::mousePress(w->grdResults->viewport(), Qt::RightButton, {}, w->grdResults->visualRect(third).center());
        EXPECT_EQ(w->CurrentResult(), 2);
        EXPECT_TRUE(w->mnuResults->isVisible());
        EXPECT_EQ(w->miSelectAllRecords->text(), QStringLiteral("Select All Records..."));
        w->mnuResults->hide();
        EXPECT_EQ(Marks(w), std::vector<bool>(4, false));
    }
    PressTile(w, 1);
    // Keypad minus narrows the band by one.
    const int band = w->Run()->Band();
    // The grid acts when a key is released, so releases are sent here and for Enter below.
    QTest::keyRelease(w->grdResults, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(w->Run()->Band(), band - 1);
    QTest::keyRelease(w->grdResults, Qt::Key_Return);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frmSymbolCountWizard);
    ASSERT_TRUE(TakeoffFolder());
    auto* first = dynamic_cast<TqvCount*>(TakeoffFolder()->Items()->GetItem(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(PointsOf(dynamic_cast<TqvSection*>(first->Items()->GetItem(0))).size(), 2u);

    w = Open();
    ShowResults(w, Row(3));
    PressTile(w, 0);
    QTest::mouseClick(w->btnPick, Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frmSymbolCountWizard);
    ASSERT_EQ(TakeoffFolder()->Items()->Count(), 2);
    auto* picked = dynamic_cast<TqvCount*>(TakeoffFolder()->Items()->GetItem(1));
    ASSERT_TRUE(picked);
    auto* section = dynamic_cast<TqvSection*>(picked->Items()->GetItem(0));
    ASSERT_TRUE(Recording());
    EXPECT_EQ(Recording()->Item(), section);
    // Ends the recording that Pick started, so that it does not last into the tear-down of the
    // job.
    ResetMouseActions();
}

// ---- The existing counts ---------------------------------------------------------------------------

TEST_F(CountPlacingTest, TheExistingCountsAreListedDepthFirstAndFilteredByName)
{
    TiffPage(BlankPage(800, 600));
    TqvCount* a = MakeCount(QStringLiteral("Alpha"), 0x0000FF, QStringLiteral("Plus"));
    TqvCount* nested = nullptr;
    WithoutUndo([&] {
        // The nested count sits in a folder between Alpha and Beta. Going depth first it is listed
        // second, ahead of Beta, although it lies one level deeper.
        TqvTreeObject* folder = TqvTreeObject::New<TqvFolder>(TakeoffFolder(), false, QString(), QStringLiteral("Sub"));
        nested = TqvTreeObject::New<TqvCount>(folder, false, QStringLiteral("Icon"), QStringLiteral("Nested (page) One"));
        nested->Properties()->SetValue(QStringLiteral("Color"), Value(QStringLiteral("blue")));
    });
    TqvCount* b = MakeCount(QStringLiteral("Beta"), 0x00FF00, QStringLiteral("Square"));
    TfrmSymbolCountWizard* w = Open();
    const TqvExistingCountTable& t = w->mem_ExtgCount;
    ASSERT_EQ(t.Count(), 3);
    EXPECT_EQ(t.Record(0).GUID, a->GetGUID());
    // The type is kept as a number: Diamond is 2, Plus is 3 and Square is 4. A type name outside
    // the known ones, such as Icon, falls back to 0.
    EXPECT_EQ(t.Record(0).COUNT_TYPE, 3);
    EXPECT_EQ(t.Record(1).GUID, nested->GetGUID());
    EXPECT_EQ(t.Record(1).COUNT_TYPE, 0) << "a type that is none of the five";
    EXPECT_EQ(t.Record(2).GUID, b->GetGUID());
    EXPECT_EQ(t.Record(2).COUNT_TYPE, 4);
    EXPECT_EQ(t.Record(2).COUNT_COLOR, 0x00FF00);
    EXPECT_TRUE(t.Record(0).EMPTY_SAMPLE);
    EXPECT_TRUE(w->cbNewCount->isEnabled());

    w->cbNewCount->click();
    EXPECT_FALSE(w->cbNewCount->isChecked());
    EXPECT_TRUE(w->edFilter->isEnabled());
    EXPECT_FALSE(w->cbScaled->isEnabled());
    Grab(w, QStringLiteral("6a-existing"));
    // The filter ignores upper and lower case and the spaces around the text. Rows that do not
    // match are hidden, not removed, so Beta keeps row number 2 and becomes the current row.
    w->edFilter->setText(QStringLiteral(" BETA "));
    EXPECT_TRUE(w->grdExistingCounts->isRowHidden(0));
    EXPECT_FALSE(w->grdExistingCounts->isRowHidden(2));
    EXPECT_EQ(w->CurrentExistingRow(), 2);
    w->btnClearFilter->click();
    EXPECT_FALSE(w->grdExistingCounts->isRowHidden(0));
    // Back to a new count: teal, type "Count", "New Count".
    w->cbNewCount->click();
    EXPECT_EQ(w->SwatchColor(), QColor(0x00, 0x80, 0x80));
    EXPECT_EQ(w->CountTypeIndexValue(), 0);
    EXPECT_EQ(w->edCountName->text(), QStringLiteral("New Count"));

    // Toggle Grid: the tiles, then the list again.
    w->ToggleGrid();
    EXPECT_TRUE(w->TilesShown());
    EXPECT_TRUE(w->grdExistingCounts->isHidden());
    Grab(w, QStringLiteral("6-tiles"));
    w->ToggleGrid();
    EXPECT_FALSE(w->TilesShown());
}

// A changed sample is not written to the chosen count by itself: the change brings up the Update
// button, and pressing it stores the sample and hides the button again. Undoing that group leaves
// the count without a sample, as it began.
TEST_F(CountPlacingTest, UpdateStoresTheNewSampleInItsOwnGroup)
{
    TiffPage(BlankPage(800, 600));
    TqvCount* count = MakeCount(QStringLiteral("Doors"), 0x0000FF);
    TfrmSymbolCountWizard* w = Open();
    ASSERT_TRUE(w->ChooseExistingCount(count->GetGUID()));
    EXPECT_TRUE(w->mem_ExtgCount.Record(0).EMPTY_SAMPLE);
    w->SampleEditor->Sample.SetSample(Symbol());
    // The sample is set directly on the editor's data, so the change has to be announced by hand
    // for the Update button to appear.
    w->SampleEditor->OnSampleChanged();
    EXPECT_TRUE(w->btnUpdate->isVisibleTo(w));
    w->btnUpdate->click();
    EXPECT_FALSE(w->btnUpdate->isVisibleTo(w));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Update Sample"));
    EXPECT_EQ(StoredSampleOf(count).size(), Symbol().size());
    EXPECT_FALSE(w->mem_ExtgCount.Record(0).EMPTY_SAMPLE);
    Undo();
    EXPECT_TRUE(StoredSampleOf(count).isNull());
}

// Unlike Pick, this keeps the wizard open while recording runs. It turns half transparent and its
// list of counts is disabled, so no other count can be chosen there meanwhile.
TEST_F(CountPlacingTest, RecordWithCountStartsHandRecordingIntoANewSection)
{
    TqvPage* page = TiffPage(BlankPage(800, 600));
    TqvCount* count = MakeCount(QStringLiteral("Doors"), 0x0000FF);
    TfrmSymbolCountWizard* w = Open();
    ASSERT_TRUE(w->ChooseExistingCount(count->GetGUID()));
    w->RecordWithExistingCount();
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    EXPECT_TRUE(w->bDigitizerRecord);
    ASSERT_EQ(count->Items()->Count(), 1);
    auto* section = dynamic_cast<TqvSection*>(count->Items()->GetItem(0));
    EXPECT_EQ(section->GetPage(), page);
    ASSERT_TRUE(Recording());
    EXPECT_EQ(Recording()->Item(), section);
    // 130 / 255 is about 0.51. The tolerance allows for rounding when the window opacity is
    // stored.
    EXPECT_NEAR(w->windowOpacity(), 130 / 255.0, 0.01);
    EXPECT_EQ(Main->sLastAutoCountObjGUID, count->GetGUID());
    EXPECT_FALSE(w->grdExistingCounts->isEnabled());
    ResetMouseActions();
}

// ---- The library -----------------------------------------------------------------------------------

TEST_F(CountPlacingTest, AnUnreadableLibraryIsNamedAndTheDefaultsShow)
{
    TiffPage(BlankPage(800, 600));
    const QString file = QDir(Files.path()).filePath(QStringLiteral("QV_CountLibraries.dat"));
    // The archive is written with a key that is not the right one, and before the wizard opens, so
    // that loading it fails. The wizard must report the file once, fall back to its three default
    // categories and still be shown.
    WriteCountLibraryArchive(file, QStringLiteral("NOT THE KEY 00"), "<a/>");
    TfrmSymbolCountWizard* w = Open();
    ASSERT_TRUE(w);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QDir::toNativeSeparators(file))) << Dialogs.Calls[0].Msg.toStdString();
    EXPECT_EQ(Dialogs.Calls[0].Type, mtError);
    EXPECT_EQ(w->Library.mem_Categories.size(), 3u);
    EXPECT_TRUE(w->isVisible());
}

// Follows a definition in both directions: from the library into the fields of a new count, then
// from an existing count into a library category.
TEST_F(CountPlacingTest, ALibraryCountBecomesTheNewCountsDefinition)
{
    TiffPage(BlankPage(800, 600));
    TqvCount* count = MakeCount(QStringLiteral("Doors"), 0x0000FF, QStringLiteral("Square"));
    TfrmSymbolCountWizard* w = Open();
    QTest::mouseClick(w->btnLibrary, Qt::LeftButton);
    ASSERT_TRUE(w->LibraryPageShown());
    TqvCountLibraryPage* lib = w->LibraryPage;
    EXPECT_EQ(lib->Shown().size(), 8u);
    Grab(w, QStringLiteral("7-library"));
    lib->edSearch->setText(QStringLiteral("Floor Lights"));
    // Next goes back to the count page and fills it from the library count that the search left.
    // This also switches the wizard to a new count, whatever was chosen before.
    QTest::mouseClick(lib->btnNext, Qt::LeftButton);
    EXPECT_TRUE(w->CountPageShown());
    EXPECT_TRUE(w->cbNewCount->isChecked());
    EXPECT_EQ(w->edCountName->text(), QStringLiteral("Floor Lights"));
    EXPECT_EQ(w->CountTypeIndexValue(), 4);
    EXPECT_EQ(w->SwatchColor(), QColor(255, 0, 0));
    EXPECT_TRUE(w->cbScaled->isChecked());
    EXPECT_EQ(w->edWidth->text(), QStringLiteral("1"));

    // "Add to Library Category..." copies the current existing count.
    ASSERT_TRUE(w->ChooseExistingCount(count->GetGUID()));
    w->AddCountToLibraryClick(w->Library.mem_Categories[2].GUID);
    EXPECT_EQ(Dialogs.Calls.back().Msg, QStringLiteral("Count object added to library.  "));
    TqvCountLibrary again;
    // A second library object reads the files again, so the checks show that the added count was
    // saved and is not only in the wizard's memory.
    again.LoadCountLibraries();
    ASSERT_EQ(again.CountsOf(again.mem_Categories[2].GUID).size(), 1u);
    // The added count stands at the end of the list. The name is what tells it from Floor Lights,
    // because both have type 4 and the colour red.
    const TqvLibCount& copied = again.mem_Counts.back();
    EXPECT_EQ(copied.NAME, QStringLiteral("Doors"));
    EXPECT_EQ(copied.TYPE, 4);
    EXPECT_EQ(copied.COLOR, 0x0000FF);
}
} // namespace

} // namespace qvCountPlacingTestFile
