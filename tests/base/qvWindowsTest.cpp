/*
 * Drives the cursor stack, the keyboard state, window helpers and message boxes without a user.
 * Cursor and keyboard state belong to the whole process, so their fixtures reset it before and
 * after each test. Key and mouse input is made of Qt events sent to a plain QObject; the installed
 * tracker picks them up and the query functions read what it stored. Message boxes go to a
 * ScriptedDialogService, which hands out answers queued beforehand and records each call for the
 * checks that follow.
 */
#include "base/qvWindows.h"

#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "platform/qvKeys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvWindowsTestFile {

using namespace qvKeys;

namespace {
class CursorStackTest : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Resets the saved cursors as well as the current one. A sticky wait cursor left behind would
    // keep the next test's PushCursor from showing its own shape.
    static void reset()
    {
        ClearCursorStack();
        SetScreenCursor(crDefault);
    }
    // Reads the shape Qt really shows, while ScreenCursor gives the module's own number. The tests
    // compare both so that the two can't drift apart.
    static Qt::CursorShape shown()
    {
        const QCursor* c = QGuiApplication::overrideCursor();
        return c ? c->shape() : Qt::CustomCursor; // CustomCursor: no override
    }
};
}

// PushCursor saves the current cursor before it sets the new one, so two pushes from crDefault
// need two pops to get back there. crNull is a real entry on the stack that shows a blank cursor.
TEST_F(CursorStackTest, PushShowsAndPopRestores)
{
    PushCursor(crCrosshairs);
    EXPECT_EQ(ScreenCursor(), crCrosshairs);
    EXPECT_EQ(shown(), Qt::CrossCursor);
    PushCursor(crNull);
    EXPECT_EQ(shown(), Qt::BlankCursor);
    PopCursor();
    EXPECT_EQ(ScreenCursor(), crCrosshairs);
    EXPECT_EQ(shown(), Qt::CrossCursor);
    PopCursor();
    EXPECT_EQ(ScreenCursor(), crDefault);
    // Back at crDefault the override is removed altogether, not replaced by an arrow, so widgets
    // can show their own cursors again.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// While a sticky wait cursor is current, a push leaves it on screen but still adds to the stack.
// If the push were ignored, the caller's matching pop would take an entry that belongs to someone
// else.
TEST_F(CursorStackTest, StickyWaitCursorStaysWhilePushing)
{
    for (int sticky : {int(crWaitRedSticky), int(crWaitGreenSticky)}) {
        SCOPED_TRACE(sticky);
        SetScreenCursor(sticky);
        PushCursor(crHand);
        EXPECT_EQ(ScreenCursor(), sticky);
        EXPECT_EQ(CursorStackDepth(), 1); // pushed all the same
        PopCursor();
        EXPECT_EQ(ScreenCursor(), sticky);
        EXPECT_EQ(shown(), Qt::WaitCursor);
        // Brings the cursor back to the default, so the second sticky value is not tried on top of
        // the first.
        reset();
    }
    // A non-sticky wait cursor gives way.
    SetScreenCursor(crWaitRed);
    PushCursor(crHand);
    EXPECT_EQ(ScreenCursor(), crHand);
}

// A pop with nothing saved does not keep the current crGrab; it falls back to crDefault and may be
// repeated without effect.
TEST_F(CursorStackTest, PopWithEmptyStackShowsDefault)
{
    SetScreenCursor(crGrab);
    PopCursor();
    EXPECT_EQ(ScreenCursor(), crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    PopCursor(); // and again: nothing left to restore
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

namespace {
// Feeds the tracker with made-up input. The target object does nothing with the events; it only
// gives them somewhere to be sent.
class KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before each test, so installing the tracker repeatedly must do no harm.
        InstallKeyboardTracker();
        ResetKeyboardState();
    }
    void TearDown() override { ResetKeyboardState(); }
    // AMods is the modifier state after the event, as the callers pass it: the press of Control
    // already carries ControlModifier, and the release of Alt no longer carries AltModifier.
    void key(bool ADown, int AQtKey, Qt::KeyboardModifiers AMods = Qt::NoModifier)
    {
        QKeyEvent e(ADown ? QEvent::KeyPress : QEvent::KeyRelease, AQtKey, AMods);
        QCoreApplication::sendEvent(&target, &e);
    }
    // The pressed button is fixed to the left one; AButtons is the set of buttons held once it is
    // down.
    void mouse(Qt::MouseButtons AButtons, Qt::KeyboardModifiers AMods)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, AButtons, AMods);
        QCoreApplication::sendEvent(&target, &e);
    }
    QObject target;
};
}

TEST_F(KeyboardTest, ShortcutSplitsIntoKeyAndShiftState)
{
    // A shortcut is a key code with modifier flags added to it. Function key codes are
    // consecutive, so VK_F1 + 1 is F2.
    const uint16_t ctrlShiftF2 = scCtrl | scShift | (VK_F1 + 1);
    int k = 0;
    TShiftState s = 0;
    ShortCutToKey(ctrlShiftF2, k, s);
    EXPECT_EQ(k, VK_F1 + 1);
    EXPECT_EQ(s, TShiftState(ssShift | ssCtrl));
}

// Follows one shortcut through a whole sequence of events, so the order of the steps matters: each
// check relies on the keys still held from the lines above it. Modifiers must match exactly; a
// missing one and an extra one both fail.
TEST_F(KeyboardTest, ShortcutPressedNeedsExactlyItsModifiers)
{
    const uint16_t ctrlShiftF2 = scCtrl | scShift | (VK_F1 + 1);
    // Zero stands for no shortcut and must not count as pressed, although no key and no modifier
    // is down at this point.
    EXPECT_FALSE(ShortcutPressed(0));
    key(true, Qt::Key_Control, Qt::ControlModifier);
    key(true, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(ShortcutPressed(ctrlShiftF2)); // F2 not yet down
    key(true, Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(ControlPressed());
    EXPECT_TRUE(ShiftPressed());
    EXPECT_TRUE(ShortcutPressed(ctrlShiftF2));
    EXPECT_TRUE(ShortCutIsPressed(ctrlShiftF2));

    key(true, Qt::Key_Alt, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_FALSE(ShortcutPressed(ctrlShiftF2)); // Alt held as well
    key(false, Qt::Key_Alt, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(ShortcutPressed(ctrlShiftF2));

    // A held mouse button spoils the whole-state comparison only.
    mouse(Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(LeftButtonPressed());
    EXPECT_TRUE(ShortcutPressed(ctrlShiftF2));
    EXPECT_FALSE(ShortCutIsPressed(ctrlShiftF2));

    // Control and Shift are still held here, which shows that the modifiers alone are not enough.
    key(false, Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(ShortcutPressed(ctrlShiftF2));
}

// A press is remembered even if the key is already up, and asking uses up that memory. The first
// query for A is therefore true and the second false, while a key still held keeps answering true.
TEST_F(KeyboardTest, KeyIsPressedRemembersAPressUntilAsked)
{
    key(true, Qt::Key_A);
    key(false, Qt::Key_A);
    EXPECT_TRUE(KeyIsPressed('A'));  // pressed since the last query
    EXPECT_FALSE(KeyIsPressed('A')); // asked already, and up
    // Qt reports Key_4 for both the main row and the numeric pad; the keypad modifier alone makes
    // this VK_NUMPAD4, so the plain '4' must stay unpressed.
    key(true, Qt::Key_4, Qt::KeypadModifier);
    EXPECT_TRUE(KeyIsPressed(VK_NUMPAD4));
    EXPECT_TRUE(KeyIsPressed(VK_NUMPAD4)); // still down
    EXPECT_FALSE(KeyIsPressed('4'));
}

// Angles are in degrees, counted counter-clockwise from the right: numeric pad 9 points up and
// right and gives 45, 7 gives 135. Keys without a direction give -1, the middle 5 among them,
// since 0 already means right.
TEST(KeyAngle, ArrowsAndNumericPad)
{
    const struct { int Key, Angle; } cases[] = {
        {VK_RIGHT, 0}, {VK_NUMPAD6, 0}, {VK_NUMPAD9, 45}, {VK_UP, 90}, {VK_NUMPAD8, 90}, {VK_NUMPAD7, 135},
        {VK_LEFT, 180}, {VK_NUMPAD4, 180}, {VK_NUMPAD1, 225}, {VK_DOWN, 270}, {VK_NUMPAD2, 270},
        {VK_NUMPAD3, 315}, {VK_NUMPAD5, -1}, {'A', -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_EQ(GetKeyAngle(c.Key), c.Angle);
    }
}

// Each axis is handled on its own. At x 1800 a width of 200 would end at 2000, so x becomes 1920 -
// 200 = 1720; likewise y becomes 1080 - 100 = 980. A side longer than the desktop starts at 0 and
// sticks out at the far end, because the size is never changed.
TEST(DesktopWorkArea, RectanglesMoveInsideKeepingTheirSize)
{
    // Passing the area in keeps the results independent of the real screen.
    const QRect desk(0, 0, 1920, 1080);
    const struct { QRect In, Out; } cases[] = {
        {QRect(100, 100, 200, 100), QRect(100, 100, 200, 100)},
        {QRect(1800, 1000, 200, 100), QRect(1720, 980, 200, 100)},
        {QRect(-50, -20, 200, 100), QRect(0, 0, 200, 100)},
        {QRect(300, 500, 2500, 100), QRect(0, 500, 2500, 100)},   // wider than the desktop
        {QRect(300, 500, 200, 1500), QRect(300, 0, 200, 1500)},   // taller
        {QRect(-500, 2000, 4000, 3000), QRect(0, 0, 4000, 3000)}, // both: top-left
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.In.x()).arg(c.In.y()).toStdString());
        EXPECT_EQ(ForceRectOntoDesktopWorkArea(c.In, desk), c.Out);
    }
}

// Returns the index of the first match, or -1. An exact search compares the whole title with
// Starts. Otherwise a title must meet all the conditions given, and empty ones are ignored:
// "Estimate" without "Job" passes over 2 and 3 and ends at 4.
TEST(FindWindowTitle, MatchRules)
{
    const QStringList titles = {QStringLiteral("Editor - a.txt"), QString(), QStringLiteral("  Estimate Job 12 "),
                                QStringLiteral("Estimate Job 13 (read only)"), QStringLiteral("Estimate")};
    const struct { const char *Starts, *Contains, *Exclude; bool Exact; int Index; } cases[] = {
        {"", "", "", true, 1},                     // exact and empty: the empty title
        {"Estimate", "", "", true, 4},             // exact: whole title, case-sensitive
        {"estimate", "", "", true, -1},
        {"Estimate", "", "", false, 2},            // titles are trimmed
        {"Estimate", "13", "", false, 3},
        {"Estimate", "", "Job", false, 4},
        {"", "a.txt", "", false, 0},
        {"", "", "", false, 0},
        {"Nothing", "", "", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Starts) + "|" + c.Contains + "|" + c.Exclude);
        EXPECT_EQ(FindWindowTitle(titles, QString::fromLatin1(c.Starts), QString::fromLatin1(c.Contains),
                                  QString::fromLatin1(c.Exclude), c.Exact),
                  c.Index);
    }
}

TEST(MyMessageDlg, AsksThroughTheDialogServiceWithCheckBox)
{
    ScriptedDialogService dialogs;
    // Answers are used in the order they are queued, so they must be in place before the first
    // call. The second argument is the state in which the check box is left.
    dialogs.answer(mrNo, true);
    dialogs.answer(mrYes, false);

    bool noAsk = false;
    EXPECT_EQ(MyMessageDlg(QStringLiteral("Delete?"), mtConfirmation, mbYes | mbNo, mbNo, noAsk), mrNo);
    EXPECT_TRUE(noAsk);
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].CheckText, QStringLiteral("Do not ask again"));
    EXPECT_EQ(dialogs.Calls[0].DefaultButton, int(mbNo));
    EXPECT_EQ(dialogs.Calls[0].Buttons, mbYes | mbNo);

    EXPECT_EQ(MyMessageDlg(QStringLiteral("Replace?"), mtWarning, mbYes | mbNo | mbYesToAll, mbYesToAll, noAsk,
                           QStringLiteral("Apply to all pages")),
              mrYes);
    // noAsk was still true from the first call, so this proves that it is written each time and
    // not merely set when the box is checked.
    EXPECT_FALSE(noAsk);
    EXPECT_EQ(dialogs.Calls[1].CheckText, QStringLiteral("Apply to all pages"));
}

// The check box caption follows the language in use when none is given.
TEST(MyMessageDlg, TheDefaultCheckBoxTextIsLocalized)
{
    TempDataDir dir;
    // Each line holds a text number, a tab and the text. Number 169 is the default caption, and
    // the file's base name is the language name passed to SetLanguage.
    dir.writeFile(QStringLiteral("Deutsch.qvl"), "1\tDeutsch\n2\tDE\n169\tNicht mehr fragen\n");
    ResetLocalization();
    // The folder must be known before SetLanguage looks for the language file in it.
    SetLanguageFolder(dir.path());
    SetLanguage(QStringLiteral("Deutsch"));
    ScriptedDialogService dialogs;
    dialogs.answer(mrYes, true);
    bool noAsk = false;
    MyMessageDlg(QStringLiteral("Weiter?"), mtConfirmation, mbYes | mbNo, mbNo, noAsk);
    // Language and folder are restored before the checks, because a failing ASSERT leaves the test
    // at once and would keep later tests in German.
    ResetLocalization();
    SetLanguageFolder(QString());
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].CheckText, QStringLiteral("Nicht mehr fragen"));
    EXPECT_TRUE(noAsk);
}

TEST(DebugMessage, IsLoggedAndShownOnlyUnderADebugger)
{
    TempDataDir dir;
    SetActionLogFolder(dir.path());
    ScriptedDialogService dialogs;
    DebugMessage(QStringLiteral("odd state"));
    // The entry has other text in front of the message, so only its end is compared.
    EXPECT_TRUE((*ActionLogList())[0].endsWith(QStringLiteral(" - odd state")));
    // The expected number of dialogs depends on how the test program was started; the log entry
    // does not.
    EXPECT_EQ(dialogs.DebugMessages.size(), IsDebuggerAttached() ? 1 : 0);
    // The log folder is a process-wide setting, while dir exists only inside this test.
    SetActionLogFolder(QString());
}

TEST(AdminMessage, ErrorBoxWithVistaNoteOnlyForVersionEight)
{
    ScriptedDialogService dialogs;
    ShowAdminMessage();
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].Type, mtError);
    EXPECT_EQ(dialogs.Calls[0].Buttons, TMsgDlgButtons(mbOK));
    EXPECT_TRUE(dialogs.Calls[0].Msg.contains(QStringLiteral("administrator")));
    EXPECT_FALSE(dialogs.Calls[0].Msg.contains(QStringLiteral("WINDOWS VISTA USERS READ THIS:")));
    // The note depends on the version number passed in, so it is checked through the text function
    // and needs no second box.
    EXPECT_TRUE(AdminMessageText(8).contains(QStringLiteral("WINDOWS VISTA USERS READ THIS:")));
}

// A resource that doesn't exist must raise an exception; returning a path would let the caller go
// on with a file that was never written.
TEST(SaveResourceAsTempFile, MissingResourceRaises)
{
    EXPECT_THROW(SaveResourceAsTempFile(QStringLiteral("NOPE"), QStringLiteral("ANICURSOR")), EqvException);
}

} // namespace qvWindowsTestFile
