// The recording tool in a real plan view over a page scaled 10 px/ft in a
// temporary folder storage: clicks, boxes, arcs, freehand strokes, keys and
// the dialogs' cancel paths put points into sections, and finishing posts
// them to disk.
#include "RecordingServices.h"
#include "model/qvChangeGroupSteps.h"
#include "ScriptedDialogService.h"
#include "WhenModal.h"
#include "shell/qvDialogs.h"
#include "StorageTestFixture.h"
#include "model/qvChangeGroups.h"
#include "model/qvObjectPaths.h"
#include "model/qvServices.h"
#include "pages/qvArea.h"
#include "pages/qvLinear.h"
#include "pages/qvSegment.h"
#include "platform/qvKeys.h"
#include "qvEntryDialogTestSupport.h"
#include "qvPlanViewTestSupport.h"
#include "shell/forms/qvStatusBar.h"
#include "shell/qvKeyRouting.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvRoot.h"
#include "pages/gui/DimenFrame.h"
#include "workspace/gui/AddLineForm.h"
#include "workspace/gui/VerifyEntryForm.h"
#include "workspace/tools/qvRecordTool.h"

#include <QDirIterator>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QLineEdit>
#include <QToolButton>
#include <pugixml.hpp>
#include <QFile>
#include <QLabel>
#include <cmath>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvRecordToolTestFile {

namespace {

using Pts = std::vector<TFloatPoint>;

Pts pointsOf(const TqvPointList& AList)
{
    Pts r;
    for (int i = 0; i < AList.Count(); ++i)
        r.push_back(AList.Items(i)->Point());
    return r;
}
Pts pointsOf(TqvDrawObject* AObject) { return pointsOf(*AObject->GetPoints()); }

class RecordToolTest : public PlanViewFixture
{
protected:
    void SetUp() override
    {
        PlanViewFixture::SetUp();
        InstallKeyRouting();
        SetAutomationEvents(&Events);
        Dialogs = std::make_unique<ScriptedDialogService>();
        ResetChangeGroups();
        Store = NewFolderStorage(Data.filePath(QStringLiteral("store")));
        SetRootObject(Store);
        TqvRasterGraphic graphic(TdxPNGImageClass(), Filled(400, 300));
        // The set-up is no user's command: it stays outside the undo history.
        WithoutUndo([&] {
            Sheet = AddPage(Store, maIntoBottom, QStringLiteral("Sheet"), &graphic);
            Sheet->SetScaleX(10);
            Sheet->SetScaleUnits(QStringLiteral("FT"));
            Floors = TqvTreeObject::New<TqvArea>(Store, false, QString(), QStringLiteral("Floors"));
            Store->SaveTree();
        });
        View->SetPage(Sheet);
        SetFActiveImageForm(View);
        View->Image()->SetScaleAt(1, QPointF(0, 0), TFloatPoint{0, 0});
        View->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(View->window()));
        Viewport()->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(ActivePage(), Sheet);
    }
    void TearDown() override
    {
        ResetMouseActions();
        ResetChangeGroups();
        SetRootObject(nullptr);
        // Freeing the test's tree is no change to record.
        LockChanges(true);
        delete Store;
        LockChanges(false);
        Store = nullptr;
        SetAutomationEvents(nullptr);
        Dialogs.reset();
        PlanViewFixture::TearDown();
    }

    QPoint At(const TFloatPoint& P) const { return View->PageToView(P).toPoint(); }
    void MoveTo(const TFloatPoint& P, Qt::MouseButtons AHeld = Qt::NoButton) { Move(At(P), AHeld); }
    void Click(const TFloatPoint& P)
    {
        MoveTo(P);
        Press(Qt::LeftButton, At(P));
        Release(Qt::LeftButton, At(P));
    }
    void DoubleClickAt(const TFloatPoint& P)
    {
        Click(P);
        Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, At(P), Qt::LeftButton);
        Release(Qt::LeftButton, At(P));
    }
    void Key(Qt::Key AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier) { QTest::keyClick(Viewport(), AKey, AMods); }
    static TmaRecord* Recording() { return dynamic_cast<TmaRecord*>(CurrentMouseAction()); }
    // The pointer is in the view, then the item records a new section.
    TqvDrawObject* StartSection(TqvTreeObject* AItem)
    {
        Enter();
        MoveTo({5, 5});
        PointerTools()->NewSectionRecord(AItem);
        TmaRecord* tool = Recording();
        return tool ? tool->Item() : nullptr;
    }
    TqvDrawObject* StartArea() { return StartSection(Floors); }
    // Pointer events through the window system, as a user's.
    QWindow* PlanWindow() const { return View->window()->windowHandle(); }
    QPoint InWindow(const TFloatPoint& P) const { return Viewport()->mapTo(View->window(), At(P)); }
    void ClickThroughWindow(const TFloatPoint& P)
    {
        QTest::mouseMove(PlanWindow(), InWindow(P));
        QTest::mouseClick(PlanWindow(), Qt::LeftButton, Qt::NoModifier, InWindow(P));
        QApplication::processEvents();
    }
    // A cut-out of a 100 x 100 room at (100, 100) recording, with the
    // pointer at the room's middle; the questions come in the program's own
    // message boxes. Nil when the recording did not start.
    TqvSubtractSection* RecordCutOutOfRoom()
    {
        auto* section = TqvDrawObject::NewOnPage<TqvAreaSection>(Floors, Sheet, QStringLiteral("Room"));
        for (const TFloatPoint& p : Pts{{100, 100}, {200, 100}, {200, 200}, {100, 200}})
            section->GetPoints()->New()->SetPoint(p);
        Dialogs.reset();
        InstallDialogService();
        TqvSubtractSection* cut = section->NewSubtractSection();
        if (!cut || !PlanWindow())
            return nullptr;
        QTest::mouseMove(PlanWindow(), InWindow({150, 150}));
        PointerTools()->BeginRecord(cut);
        return Recording() && Recording()->Item() == cut ? cut : nullptr;
    }
    // Whether the plan shows what drawing it anew shows.
    bool DrawnWhole()
    {
        SettleTiles();
        if (!View->Buffer())
            return false;
        const QImage shown = View->Buffer()->copy();
        View->InvalidateImage();
        SettleTiles();
        return shown == *View->Buffer();
    }
    TqvTreeObject* NewItem(TqvClass AClass, const QString& AName)
    {
        return TqvTreeObject::New(AClass, Store, false, QString(), AName);
    }
    // The Data.xml on disk holding the object's GUID; empty when none.
    QString StoredRecord(TqvTreeObject* AObject) const
    {
        QDirIterator it(Data.filePath(QStringLiteral("store")), {QStringLiteral("Data.xml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            if (text.contains(AObject->GetGUID(), Qt::CaseInsensitive) && text.contains(QStringLiteral("DigitizerData")))
                return text;
        }
        return QString();
    }

    TempDataDir Data;
    AutomationEventRecorder Events;
    std::unique_ptr<ScriptedDialogService> Dialogs;
    TqvFolderStorage* Store = nullptr;
    TqvPage* Sheet = nullptr;
    TqvTreeObject* Floors = nullptr;
};

TEST_F(RecordToolTest, ClicksThenADoubleClickRecordTwoPointsToDisk)
{
    TqvDrawObject* section = StartArea();
    ASSERT_NE(section, nullptr);
    TqvGuardedRef<TqvDrawObject> guard(section);
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Record started on item: ") + section->FullPath()));
    // The rubber point follows the pointer and is not counted.
    MoveTo({30, 40});
    EXPECT_EQ(pointsOf(section), Pts({{30, 40}}));
    EXPECT_EQ(AsSection(section)->PointCount(), 0);

    Click({20, 20});
    Click({120, 20});
    DoubleClickAt({120, 100});

    ASSERT_TRUE(guard.Get());
    EXPECT_EQ(Recording(), nullptr);
    EXPECT_EQ(pointsOf(section), Pts({{20, 20}, {120, 20}}));
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Recording Done")));
    EXPECT_EQ(Events.Texts(6), QStringList{section->GetGUID()});
    EXPECT_EQ(Events.Texts(7), QStringList{Floors->GetGUID()});
    const QString stored = StoredRecord(section);
    ASSERT_FALSE(stored.isEmpty());
    // The points as stored read back as the two clicks.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(stored.toStdString().c_str()));
    const pugi::xml_node data = doc.document_element().child("Properties").find_child_by_attribute(
        "Property", "Name", "DigitizerData");
    TqvPointList reread;
    reread.UpdateFromXML(QString::fromUtf8(data.child_value()));
    EXPECT_EQ(pointsOf(reread), Pts({{20, 20}, {120, 20}}));
}

// An item takes its page's units from a section the recording keeps: one
// cancelled before its first point leaves the item as it was, with no step
// of its own; the first placed point gives the item the page's units, which
// are posted with the recording.
TEST_F(RecordToolTest, TheItemTakesThePagesUnitsFromASectionTheRecordingKeeps)
{
    WithoutUndo([&] { Sheet->SetScaleUnits(QStringLiteral("M")); });
    auto units = [&] { return Floors->Properties()->GetValueStringFlat(QStringLiteral("SCALEUNITS"), QString()); };
    const QString undo = UndoTargetName();
    ASSERT_NE(StartArea(), nullptr);
    MoveTo({60, 60});
    Key(Qt::Key_Escape);
    EXPECT_EQ(Recording(), nullptr);
    EXPECT_EQ(units(), QString());
    EXPECT_EQ(UndoTargetName(), undo);

    TqvGuardedRef<TqvDrawObject> section(StartArea());
    ASSERT_TRUE(section.Get());
    MoveTo({30, 30});
    EXPECT_EQ(units(), QString()) << "the point following the pointer keeps nothing";
    Click({20, 20});
    EXPECT_EQ(units(), QStringLiteral("M")) << "the first placed point keeps the section";
    Click({120, 20});
    DoubleClickAt({120, 100});
    ASSERT_TRUE(section.Get());
    EXPECT_EQ(units(), QStringLiteral("M"));
    // Posted with the recording.
    bool stored = false;
    QDirIterator it(Data.filePath(QStringLiteral("store")), {QStringLiteral("Data.xml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext() && !stored) {
        QFile f(it.next());
        const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        stored = text.contains(QStringLiteral("Name=\"Floors\"")) && text.contains(QStringLiteral("Scale Units"));
    }
    EXPECT_TRUE(stored);
}

TEST_F(RecordToolTest, BlueLineJoinsTheRubberPointToTheLastPoint)
{
    ASSERT_NE(StartArea(), nullptr);
    Click({20, 20});
    MoveTo({120, 20});
    View->MyRefresh();
    ASSERT_NE(View->Buffer(), nullptr);
    const QPoint middle = At({70, 20});
    EXPECT_EQ(View->Buffer()->pixel(middle) & 0xFFFFFF, 0x0000FFu);
    EXPECT_NE(View->Buffer()->pixel(middle + QPoint(0, 10)) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(RecordToolTest, DeclinedScaleOnAnUnscaledPageRecordsNothing)
{
    Sheet->SetScaleX(0);
    ASSERT_FALSE(Sheet->IsScaled());
    Enter();
    MoveTo({5, 5});
    const int before = Sheet->Items()->Count();
    // The scale question is answered No.
    Dialogs->answer(mrNo);
    TmaRecord::StartNew(TqvAreaSection::StaticClass());
    EXPECT_FALSE(Dialogs->Calls.isEmpty());
    EXPECT_EQ(Recording(), nullptr);
    // The object made for the recording is gone again.
    EXPECT_EQ(Sheet->Items()->Count(), before);
}

TEST_F(RecordToolTest, EscCancelsWithoutTheRubberPoint)
{
    TqvDrawObject* section = StartArea();
    ASSERT_NE(section, nullptr);
    Click({20, 20});
    MoveTo({60, 60});
    Key(Qt::Key_Escape);
    EXPECT_EQ(Recording(), nullptr);
    EXPECT_EQ(pointsOf(section), Pts({{20, 20}}));
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Recording Cancel")));
}

// Box entry: a drag or two clicks make the four corners, and the item goes
// on with a new section; Esc after the first corner deletes the box.
TEST_F(RecordToolTest, BoxEntry)
{
    struct Case
    {
        const char* name;
        std::function<void()> act;
        bool completed;
    };
    const Case cases[] = {
        {"drag", [this] {
             MoveTo({10, 10});
             Press(Qt::LeftButton, At({10, 10}));
             MoveTo({60, 40}, Qt::LeftButton);
             MoveTo({110, 60}, Qt::LeftButton);
             Release(Qt::LeftButton, At({110, 60}));
         }, true},
        {"two clicks", [this] {
             Click({10, 10});
             MoveTo({110, 60});
             Click({110, 60});
         }, true},
        {"Esc after the first corner", [this] {
             Click({10, 10});
             MoveTo({110, 60});
             Key(Qt::Key_Escape);
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set(QStringLiteral("RecordMode TqvAreaSection"), Value(int(qvrmBox)));
        TqvDrawObject* first = StartArea();
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(Recording()->RecordMode(), qvrmBox);
        EXPECT_EQ(Recording()->ToolHint(), QStringLiteral("Box"));
        TqvGuardedRef<TqvDrawObject> guard(first);
        c.act();
        if (c.completed) {
            ASSERT_TRUE(guard.Get());
            EXPECT_EQ(pointsOf(first), Pts({{10, 10}, {110, 10}, {110, 60}, {10, 60}}));
            ASSERT_NE(Recording(), nullptr);
            TqvDrawObject* next = Recording()->Item();
            EXPECT_NE(next, first);
            EXPECT_EQ(next->Parent(), Floors);
            EXPECT_EQ(next->GetPoints()->Count(), 0);
            Key(Qt::Key_Escape);
        } else {
            EXPECT_FALSE(guard.Get());
            EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Recording Cancel")));
        }
        EXPECT_EQ(Recording(), nullptr);
    }
}

TEST_F(RecordToolTest, TwoPointMaximumStartsANewSectionOfTheItem)
{
    TqvTreeObject* sticks = NewItem(TqvSegment::StaticClass(), QStringLiteral("Sticks"));
    TqvDrawObject* first = StartSection(sticks);
    ASSERT_NE(first, nullptr);
    Click({10, 10});
    Click({60, 10});
    EXPECT_EQ(pointsOf(first), Pts({{10, 10}, {60, 10}}));
    ASSERT_NE(Recording(), nullptr);
    TqvDrawObject* second = Recording()->Item();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->Parent(), sticks);
    EXPECT_EQ(second->GetPoints()->Count(), 0);
    MoveTo({70, 30});
    EXPECT_EQ(pointsOf(second), Pts({{70, 30}}));
    Click({70, 30});
    EXPECT_EQ(pointsOf(second), Pts({{70, 30}, {70, 30}}));
}

TEST_F(RecordToolTest, ArcKeyMakesTheNextClickAMiddlePointAndAllowsOneMorePoint)
{
    TqvTreeObject* sticks = NewItem(TqvSegment::StaticClass(), QStringLiteral("Sticks"));
    TqvDrawObject* stick = StartSection(sticks);
    ASSERT_NE(stick, nullptr);
    Click({10, 10});
    Key(Qt::Key_A);
    EXPECT_TRUE(Recording()->IsDrawingArc());
    EXPECT_EQ(Recording()->ToolHint(), QStringLiteral("Click Middle Point of Arc"));
    Click({40, 30});
    // The maximum of two points waited for the arc's end.
    EXPECT_EQ(Recording()->Item(), stick);
    EXPECT_FALSE(Recording()->IsDrawingArc());
    EXPECT_EQ(stick->GetPoints()->LastPoint()->PrevPoint(false)->PointType(), ptArc);
    Click({70, 10});
    EXPECT_NE(Recording()->Item(), stick);
    EXPECT_EQ(stick->GetPoints()->PointCount(), 3);
    EXPECT_EQ(stick->GetPoints()->GetItem(0)->PointType(), ptNormal);
}

TEST_F(RecordToolTest, BackspaceOnAnEmptySegmentContinuesThePreviousOne)
{
    TqvTreeObject* sticks = NewItem(TqvSegment::StaticClass(), QStringLiteral("Sticks"));
    TqvDrawObject* first = StartSection(sticks);
    ASSERT_NE(first, nullptr);
    Click({10, 10});
    Click({60, 10});
    TqvGuardedRef<TqvDrawObject> empty(Recording()->Item());
    MoveTo({80, 50});
    ASSERT_EQ(empty->GetPoints()->Count(), 1);
    Key(Qt::Key_Backspace);
    EXPECT_FALSE(empty.Get());
    ASSERT_NE(Recording(), nullptr);
    EXPECT_EQ(Recording()->Item(), first);
    // The previous segment's end is the rubber point again.
    EXPECT_EQ(pointsOf(first), Pts({{10, 10}, {80, 50}}));
    MoveTo({90, 10});
    Click({90, 10});
    EXPECT_EQ(pointsOf(first), Pts({{10, 10}, {90, 10}}));
}

TEST_F(RecordToolTest, OTurnsTheLastFixedSymbolAndLaterPointsFollow)
{
    const struct
    {
        Qt::KeyboardModifiers mods;
        double turn;
    } cases[] = {{Qt::NoModifier, 90}, {Qt::AltModifier, 45}, {Qt::ShiftModifier | Qt::AltModifier, 10}};
    TqvTreeObject* counts = NewItem(TqvLinear::StaticClass(), QStringLiteral("Runs"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turn);
        TqvDrawObject* section = StartSection(counts);
        ASSERT_NE(section, nullptr);
        Click({10, 10});
        Click({50, 10});
        Key(Qt::Key_O, c.mods);
        Click({90, 10});
        TqvPointList* p = section->GetPoints();
        ASSERT_EQ(p->Count(), 4);
        EXPECT_EQ(p->GetItem(0)->SymbolRotate(), 0);
        EXPECT_EQ(p->GetItem(1)->SymbolRotate(), 360 - c.turn);
        EXPECT_EQ(p->GetItem(2)->SymbolRotate(), 360 - c.turn);
        EXPECT_EQ(p->GetItem(3)->SymbolRotate(), 360 - c.turn);
        Key(Qt::Key_Escape);
    }
}

TEST_F(RecordToolTest, SubtractPointOutsideTheSectionAsksFirst)
{
    auto* section = TqvDrawObject::NewOnPage<TqvAreaSection>(Floors, Sheet, QStringLiteral("Room"));
    for (const TFloatPoint& p : Pts{{100, 100}, {200, 100}, {200, 200}, {100, 200}})
        section->GetPoints()->New()->SetPoint(p);
    TqvSubtractSection* cut = section->NewSubtractSection();
    ASSERT_NE(cut, nullptr);
    Enter();
    MoveTo({150, 150});
    PointerTools()->BeginRecord(cut);
    ASSERT_NE(Recording(), nullptr);
    ASSERT_EQ(Recording()->Item(), cut);

    Click({150, 150});
    EXPECT_TRUE(Dialogs->Calls.isEmpty());
    Dialogs->answer(mrNo);
    Click({300, 250});
    ASSERT_EQ(Dialogs->Calls.size(), 1);
    EXPECT_EQ(Dialogs->Calls[0].Msg,
              QStringLiteral("You are currently subtracting from a section, but the selected point is not inside the "
                             "section being subtracted from.\nAre you sure you want to record this point?"));
    EXPECT_EQ(Dialogs->Calls[0].Buttons, TMsgDlgButtons(mbYes | mbNo | mbCancel));
    // No: the click records nothing; the rubber point stays at the pointer.
    EXPECT_EQ(pointsOf(cut), Pts({{150, 150}, {300, 250}}));
    ASSERT_NE(Recording(), nullptr);

    Dialogs->answer(mrCancel);
    Click({320, 260});
    EXPECT_EQ(Recording(), nullptr);
    EXPECT_EQ(pointsOf(cut), Pts({{150, 150}}));
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Recording Cancel")));
}

// A cut-out drawn with pointer events through the window system, as a
// user's, whose corners lie on the room's walls: each wall point asks, the
// program's own message box is answered Yes, and each point is stored once.
// The box takes the pointer from the plan while it shows and gives it back;
// the plan is drawn whole after.
TEST_F(RecordToolTest, CutOutPointsConfirmedThroughTheQuestionAreStoredOnce)
{
    TqvSubtractSection* cut = RecordCutOutOfRoom();
    ASSERT_NE(cut, nullptr);
    QStringList asked;
    const auto answerYes = [&asked] {
        whenModal([&asked](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            asked << box->text();
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
    };
    // Three corners on the walls, one inside.
    const Pts corners{{100, 100}, {150, 100}, {150, 150}, {100, 150}};
    for (size_t i = 0; i < corners.size(); ++i) {
        const TFloatPoint c = corners[i];
        SCOPED_TRACE(testing::Message() << c.X << "," << c.Y);
        if (c.X == 100 || c.Y == 100)
            answerYes();
        ClickThroughWindow(c);
        ASSERT_NE(Recording(), nullptr);
        // The fixed points and the rubber point at the pointer.
        Pts expected(corners.begin(), corners.begin() + long(i) + 1);
        expected.push_back(c);
        EXPECT_EQ(pointsOf(cut), expected);
        EXPECT_TRUE(DrawnWhole());
    }
    EXPECT_EQ(asked.size(), 3);
    QTest::mouseMove(PlanWindow(), InWindow({125, 125}));
    QTest::mouseDClick(PlanWindow(), Qt::LeftButton, Qt::NoModifier, InWindow({125, 125}));
    QApplication::processEvents();
    EXPECT_TRUE(DrawnWhole()) << "the cut-out's room is drawn anew";
    EXPECT_EQ(Recording(), nullptr);
    EXPECT_EQ(pointsOf(cut), corners);
    EXPECT_EQ(cut->PointCount(), 4);
}

// A cut-out ended by a double-click on its last corner, which lies on the
// room's wall: the corner was asked for once, when it was placed; the
// double-click asks nothing more (the question's window would take its
// second click) and ends the cut-out with each corner stored once.
TEST_F(RecordToolTest, ADoubleClickOnAWallCornerEndsTheCutOutThere)
{
    TqvSubtractSection* cut = RecordCutOutOfRoom();
    ASSERT_NE(cut, nullptr);
    // Every question is answered Yes and counted.
    QStringList asked;
    QTimer answering;
    answering.setInterval(10);
    QObject::connect(&answering, &QTimer::timeout, [&asked] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked << box->text();
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        }
    });
    answering.start();
    // Three corners on the walls, one inside; the last on a wall.
    const Pts corners{{150, 100}, {150, 150}, {100, 150}, {100, 100}};
    for (const TFloatPoint& c : corners)
        ClickThroughWindow(c);
    ASSERT_EQ(asked.size(), 3);
    ASSERT_NE(Recording(), nullptr);

    QTest::mouseDClick(PlanWindow(), Qt::LeftButton, Qt::NoModifier, InWindow(corners.back()));
    QApplication::processEvents();
    answering.stop();
    EXPECT_EQ(asked.size(), 3) << "no question for the corner placed last";
    EXPECT_EQ(Recording(), nullptr);
    EXPECT_EQ(pointsOf(cut), corners);
    EXPECT_EQ(cut->PointCount(), 4);
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Recording Done")));
    EXPECT_TRUE(DrawnWhole());
}

TEST_F(RecordToolTest, CClosesALinearSectionAndEnds)
{
    TqvTreeObject* runs = NewItem(TqvLinear::StaticClass(), QStringLiteral("Runs"));
    TqvDrawObject* run = StartSection(runs);
    ASSERT_NE(run, nullptr);
    EXPECT_FALSE(run->GetClosed());
    Click({10, 10});
    Click({100, 10});
    Click({100, 80});
    Key(Qt::Key_C);
    EXPECT_EQ(Recording(), nullptr);
    EXPECT_TRUE(run->GetClosed());
    EXPECT_EQ(pointsOf(run), Pts({{10, 10}, {100, 10}, {100, 80}}));
}

// Undo (Ctrl+Z) and Backspace take the last fixed point back while the
// recording goes on; undo does not undo the section's change group.
TEST_F(RecordToolTest, StepBackRemovesAPointNotAGroup)
{
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } cases[] = {{"undo", Qt::Key_Z, Qt::ControlModifier}, {"Backspace", Qt::Key_Backspace, Qt::NoModifier}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TqvDrawObject* section = StartArea();
        ASSERT_NE(section, nullptr);
        TqvGuardedRef<TqvDrawObject> guard(section);
        Click({10, 10});
        Click({100, 10});
        Click({100, 80});
        MoveTo({50, 90});
        Key(c.key, c.mods);
        ASSERT_TRUE(guard.Get());
        ASSERT_NE(Recording(), nullptr);
        EXPECT_EQ(pointsOf(section), Pts({{10, 10}, {100, 10}, {50, 90}}));
        Key(c.key, c.mods);
        Key(c.key, c.mods);
        EXPECT_EQ(pointsOf(section), Pts({{50, 90}}));
        Key(Qt::Key_Escape);
    }
}

TEST_F(RecordToolTest, HoldingTheButtonStartsAFreehandStroke)
{
    Set(QStringLiteral("Freehand"), Value(true));
    TqvDrawObject* section = StartArea();
    ASSERT_NE(section, nullptr);
    MoveTo({50, 50});
    Press(Qt::LeftButton, At({50, 50}));
    QTest::qWait(600);
    EXPECT_TRUE(Recording()->IsFreehandDrawing());
    EXPECT_EQ(Recording()->ToolHint(), QStringLiteral("Freehand"));
    for (int x = 55; x <= 100; x += 5)
        MoveTo({double(x), 50}, Qt::LeftButton);
    Release(Qt::LeftButton, At({100, 50}));
    EXPECT_FALSE(Recording()->IsFreehandDrawing());
    const Pts p = pointsOf(section);
    ASSERT_GE(p.size(), 5u);
    for (size_t i = 1; i + 1 < p.size(); ++i)
        EXPECT_GE(p[i].X - p[i - 1].X, 10) << i;
    EXPECT_EQ(p.front(), (TFloatPoint{50, 50}));
    EXPECT_EQ(p.back(), (TFloatPoint{100, 50}));
}

// Exact entry opens when the Verify setting differs from Ctrl; the dialog
// cancelled drops the click.
TEST_F(RecordToolTest, CancelledExactEntryDropsTheClick)
{
    const struct
    {
        bool verify;
        bool ctrl;
        bool dropped;
    } cases[] = {{true, false, true}, {false, true, true}, {true, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("verify %1 ctrl %2").arg(c.verify).arg(c.ctrl).toStdString());
        Set(QStringLiteral("Verify"), Value(c.verify));
        TqvDrawObject* section = StartArea();
        ASSERT_NE(section, nullptr);
        Click({10, 10});
        MoveTo({60, 10});
        bool shown = false;
        if (c.dropped)
            WhenModalShown<TVerifyEntryForm>([&](TVerifyEntryForm* f) {
                shown = true;
                QTest::mouseClick(f->btnCancel, Qt::LeftButton);
            });
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(At({60, 10})),
                          QPointF(Viewport()->mapToGlobal(At({60, 10}))), Qt::LeftButton, Qt::LeftButton,
                          c.ctrl ? Qt::ControlModifier : Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &press);
        EXPECT_EQ(shown, c.dropped);
        ASSERT_NE(Recording(), nullptr);
        // Read before the release: with the dialog the release goes to it.
        const Pts points = pointsOf(section);
        Release(Qt::LeftButton, At({60, 10}));
        if (c.dropped) {
            // The click is gone; at most the rubber point follows the pointer.
            ASSERT_GE(points.size(), 1u);
            EXPECT_EQ(points[0], (TFloatPoint{10, 10}));
            EXPECT_LE(points.size(), 2u);
        } else {
            EXPECT_EQ(points, Pts({{10, 10}, {60, 10}, {60, 10}}));
        }
        Key(Qt::Key_Escape);
    }
}

TEST_F(RecordToolTest, ExactEntryPlacesThePointTheDialogShows)
{
    Set(QStringLiteral("Verify"), Value(true));
    TqvDrawObject* section = StartArea();
    ASSERT_NE(section, nullptr);
    Click({10, 10});
    // 6 ft right and 0.2 ft (2.4 in, shown as 2 in) down at 10 px/ft.
    QString shown;
    WhenModalShown<TVerifyEntryForm>([&](TVerifyEntryForm* f) {
        shown = QStringLiteral("%1-%2-%3 %4-%5-%6 %7")
                    .arg(f->XVerifyF->value())
                    .arg(f->XVerifyI->value())
                    .arg(f->XVerifyS->value())
                    .arg(f->YVerifyF->value())
                    .arg(f->YVerifyI->value())
                    .arg(f->YVerifyS->value())
                    .arg(f->VerifyDown->isChecked());
        QTest::mouseClick(f->btnOK, Qt::LeftButton);
    });
    Click({70, 12});
    EXPECT_EQ(shown, QStringLiteral("6-0-0 0-2-0 1"));
    ASSERT_NE(Recording(), nullptr);
    const Pts points = pointsOf(section);
    ASSERT_GE(points.size(), 2u);
    EXPECT_EQ(points[0], (TFloatPoint{10, 10}));
    EXPECT_NEAR(points[1].X, 70, 1e-9);
    // Points are stored in single precision.
    EXPECT_NEAR(points[1].Y, 10 + 10 * 2.0 / 12, 1e-5);
    Key(Qt::Key_Escape);
}

TEST_F(RecordToolTest, CancelledTypedLineLeavesThePoints)
{
    TqvDrawObject* section = StartArea();
    ASSERT_NE(section, nullptr);
    // One point and the rubber point: the key opens the dialog.
    Click({10, 10});
    MoveTo({40, 40});
    int shown = 0;
    auto cancel = [&](TAddLineForm* f) {
        ++shown;
        QTest::mouseClick(f->btn1, Qt::LeftButton);
    };
    WhenModalShown<TAddLineForm>(cancel);
    Key(Qt::Key_Right);
    // The window system gives the plan view back its activation.
    View->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(View->window()));
    Viewport()->setFocus();
    WhenModalShown<TAddLineForm>(cancel);
    QTest::keyClick(Viewport(), Qt::Key_5, Qt::KeypadModifier);
    EXPECT_EQ(shown, 2);
    ASSERT_NE(Recording(), nullptr);
    // Whether the window system has already sent the pointer back into the
    // view after the dialog varies with timing; once it is back, the rubber
    // point is at the pointer again.
    Enter();
    EXPECT_EQ(pointsOf(section), Pts({{10, 10}, {40, 40}}));
}

TEST_F(RecordToolTest, TypedLineAddsThePointAtTheTypedLength)
{
    TqvDrawObject* section = StartArea();
    ASSERT_NE(section, nullptr);
    Click({10, 10});
    MoveTo({40, 40});
    // 10 ft, numpad plus, 2' 6": 12.5 ft to the right, 125 px at 10 px/ft.
    WhenModalShown<TAddLineForm>([](TAddLineForm* f) {
        f->DimenFrame->PageControl->setCurrentWidget(f->DimenFrame->tsStandard);
        QTest::keyClicks(f->DimenFrame->txtFeet, QStringLiteral("10"));
        QTest::keyClick(f->DimenFrame->txtFeet, Qt::Key_Plus, Qt::KeypadModifier);
        QTest::keyClicks(f->DimenFrame->txtFeet, QStringLiteral("2"));
        QTest::keyClicks(f->DimenFrame->txtInches, QStringLiteral("6"));
        QTest::mouseClick(f->btn2, Qt::LeftButton);
    });
    Key(Qt::Key_Right);
    ASSERT_NE(Recording(), nullptr);
    const Pts points = pointsOf(section);
    ASSERT_GE(points.size(), 2u);
    EXPECT_EQ(points[0], (TFloatPoint{10, 10}));
    EXPECT_NEAR(points[1].X, 135, 1e-9);
    EXPECT_NEAR(points[1].Y, 10, 1e-9);
    Key(Qt::Key_Escape);
}

TEST(RecordToolAngles, KeysPresetTheTypedLineAngle)
{
    using namespace qvKeys;
    InitializeProgramCore();
    auto* page = TqvTreeObject::New<TqvPage>(nullptr, false, QString(), QStringLiteral("Page"));
    // Plan units differ per axis: numpad 5 measures in them, not in pixels.
    page->SetScaleX(10);
    page->SetScaleY(20);
    const struct
    {
        int key;
        double angle;
    } cases[] = {{VK_LEFT, 180},    {VK_UP, 90},       {VK_RIGHT, 0},     {VK_DOWN, 270},
                 {VK_NUMPAD1, 225}, {VK_NUMPAD2, 270}, {VK_NUMPAD3, 315}, {VK_NUMPAD4, 180},
                 {VK_NUMPAD6, 0},   {VK_NUMPAD7, 135}, {VK_NUMPAD8, 90},  {VK_NUMPAD9, 45}};
    for (const auto& c : cases) {
        double a = -1;
        EXPECT_TRUE(TmaRecord::TypedLineAngle(c.key, {0, 0}, {0, 0}, page, a)) << c.key;
        EXPECT_EQ(a, c.angle) << c.key;
    }
    double a = -1;
    // 1 unit right and 1 unit up: 10 px right, 20 px up.
    EXPECT_TRUE(TmaRecord::TypedLineAngle(VK_NUMPAD5, {100, 100}, {110, 80}, page, a));
    EXPECT_NEAR(a, 45, 1e-9);
    EXPECT_TRUE(TmaRecord::TypedLineAngle(VK_NUMPAD5, {100, 100}, {90, 120}, page, a));
    EXPECT_NEAR(a, 225, 1e-9);
    EXPECT_FALSE(TmaRecord::TypedLineAngle(VK_NUMPAD0, {0, 0}, {0, 0}, page, a));
    EXPECT_FALSE(TmaRecord::TypedLineAngle('X', {0, 0}, {0, 0}, page, a));
    delete page;
}

TEST_F(RecordToolTest, RecordModePanelTogglesAndRemembersTheMode)
{
    TqvDrawObject* section = StartArea();
    ASSERT_NE(section, nullptr);
    // The pointer is on the status bar.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Viewport(), &leave);
    EXPECT_EQ(section->GetPoints()->Count(), 0);
    View->StatusPanelClicked(TImageForm::spRecordMode);
    ASSERT_NE(Recording(), nullptr);
    EXPECT_EQ(Recording()->RecordMode(), qvrmBox);
    EXPECT_EQ(Config->GetSettingAsInteger(QStringLiteral("RecordMode TqvAreaSection"), -1), int(qvrmBox));
    EXPECT_EQ(View->StatusBar()->Panel(TImageForm::spRecordMode)->text(), QStringLiteral("Record Mode: Box"));
    View->StatusPanelClicked(TImageForm::spRecordMode);
    EXPECT_EQ(Recording()->RecordMode(), qvrmPointToPoint);
    EXPECT_EQ(Config->GetSettingAsInteger(QStringLiteral("RecordMode TqvAreaSection"), -1), int(qvrmPointToPoint));
}

}

namespace {

// A fresh recording switched to boxes holds only corners laid at the
// pointer; Esc leaves no section of them behind.
TEST_F(RecordToolTest, EscRightAfterSwitchingToBoxesKeepsNoSection)
{
    TqvDrawObject* section = StartArea();
    ASSERT_NE(section, nullptr);
    TqvGuardedRef<TqvDrawObject> made(section);
    MoveTo({40, 40});
    View->StatusPanelClicked(TImageForm::spRecordMode);
    ASSERT_NE(Recording(), nullptr);
    ASSERT_EQ(Recording()->RecordMode(), qvrmBox);
    Key(Qt::Key_Escape);
    EXPECT_EQ(Recording(), nullptr);
    EXPECT_EQ(made.Get(), nullptr);
}

} // namespace

} // namespace qvRecordToolTestFile
