// Typing values into another program on a real X server: the test starts
// its own Xvfb (on a display number the server picks) and an openbox window
// manager, then runs the cases of SendToOtherProgramX11 in a child process of
// this program on the xcb platform. A second program (qv_key_receiver) shows
// a focused line edit and reports every key and text it receives.
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "platform/gui/qvHighlightForm.h"
#include "platform/qvKeySynth.h"
#include "scripting/gui/qvProgramScriptWindows.h"
#include "scripting/qvScript.h"
#include "scripting/qvScriptFunctions.h"
#include "scripting/qvSendValue.h"
#include "workspace/gui/SendDataPanel.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>

namespace {
// Set to 1 only in the environment of the child process. The same program plays both roles, and
// this value decides whether it starts the X server or runs the cases on it.
const char* const cInnerVariable = "QV_X11_INNER";
const QString cReceiverTitle = QStringLiteral("Receiver Sheet");

bool inner() { return qEnvironmentVariable(cInnerVariable) == QLatin1String("1"); }

// Runs the event loop until ACondition holds or AMilliseconds have passed.
bool waitFor(const std::function<bool()>& ACondition, int AMilliseconds = 5000)
{
    // The condition is tested before the deadline, so one that already holds returns without
    // running any events, and one that comes true in the last sleep still counts. Output of the
    // receiver reaches Lines only while events run here, so a plain sleep in place of this loop
    // would never see it.
    QDeadlineTimer deadline(AMilliseconds);
    while (!ACondition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// An Xvfb with an openbox on it, both ended with the session.
class TX11Session
{
public:
    ~TX11Session()
    {
        // Openbox goes first because it is a client of the Xvfb. Each process gets three seconds
        // to end by itself before it is killed, and the second wait collects a killed one before
        // its QProcess is destroyed.
        for (QProcess* p : {&FOpenbox, &FXvfb}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000))
                    p->kill();
                p->waitForFinished(3000);
            }
        }
    }
    bool Start()
    {
        // Returns false with the reason in Error, which the caller prints when it skips the test.
        for (const char* program : {"Xvfb", "openbox"})
            if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) {
                Error = QStringLiteral("%1 is not installed").arg(QLatin1String(program));
                return false;
            }
        // -displayfd 1: the server takes a free display number and writes it
        // to its standard output once it accepts connections.
        FXvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        QDeadlineTimer deadline(15000);
        // The number can arrive in pieces, so output is gathered until the newline that ends it;
        // "99" and a newline become display ":99" below. Waiting in slices of 200 ms lets the loop
        // notice the deadline or a server that has exited.
        while (!number.contains('\n') && !deadline.hasExpired() && FXvfb.state() != QProcess::NotRunning) {
            FXvfb.waitForReadyRead(200);
            number += FXvfb.readAllStandardOutput();
        }
        if (!number.contains('\n')) {
            Error = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(FXvfb.readAllStandardError());
            return false;
        }
        Display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), Display);
        // A temporary home keeps openbox from picking up settings in the home directory of whoever
        // runs the test.
        env.insert(QStringLiteral("HOME"), FHome.path());
        FOpenbox.setProcessEnvironment(env);
        FOpenbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // Here a wait that times out is the good result: openbox is still running after 700 ms. If
        // it finishes within that time, it counts as not started.
        if (!FOpenbox.waitForStarted(5000) || FOpenbox.waitForFinished(700)) {
            Error = QStringLiteral("openbox did not start: ") + QString::fromLocal8Bit(FOpenbox.readAllStandardError());
            return false;
        }
        return true;
    }
    QString Display;
    QString Error;

private:
    QTemporaryDir FHome;
    QProcess FXvfb;
    QProcess FOpenbox;
};

TEST(SendToOtherProgram, UnderXvfbAndOpenbox)
{
    // Keeps the child from starting a server and a child of its own if its filter ever lets this
    // test through.
    if (inner())
        GTEST_SKIP() << "runs the X11 cases from outside";
    // Declared before the child process so that it is destroyed after it: on an early return the
    // child is ended while its X server still runs.
    TX11Session session;
    if (!session.Start())
        GTEST_SKIP() << "Xvfb or openbox could not be started, the X11 typing cases did not run: "
                     << session.Error.toStdString();
    QTemporaryDir runtime;
    QProcess cases;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), session.Display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QLatin1String(cInnerVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    cases.setProcessEnvironment(env);
    cases.setProcessChannelMode(QProcess::MergedChannels);
    cases.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SendToOtherProgramX11.*")});
    // The 100 seconds cover all the cases together, including the start of the receiver.
    ASSERT_TRUE(cases.waitForFinished(100000)) << "the X11 cases did not finish";
    const QString output = QString::fromLocal8Bit(cases.readAll());
    EXPECT_EQ(cases.exitCode(), 0) << output.toStdString();
    // Googletest exits with 0 when cases are skipped, so the exit code alone would hide a child
    // that ran nothing.
    EXPECT_FALSE(output.contains(QLatin1String("[  SKIPPED ]"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ]"))) << output.toStdString();
}

// The cases below run only in the child process on the X server above.
class SendToOtherProgramX11 : public ::testing::Test
{
protected:
    // Starts the receiver and shows our own window once for all cases. Nothing is asserted here: a
    // wait that fails leaves ReceiverWindow at 0, and SetUp then fails each case with a message.
    static void SetUpTestSuite()
    {
        if (!inner())
            return;
        TrackActiveWindows();
        InstallProgramScriptWindows();
        Receiver = new QProcess;
        // Error output goes on to this process's own, and so into the output the outer test
        // prints, without mixing into the lines read below.
        Receiver->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Only whole lines are taken, so a partly received one stays buffered until its newline
        // arrives; chopped(1) then removes that newline.
        QObject::connect(Receiver, &QProcess::readyReadStandardOutput, [] {
            while (Receiver->canReadLine())
                Lines << QString::fromUtf8(Receiver->readLine()).chopped(1);
        });
        Receiver->start(QStringLiteral(QV_KEY_RECEIVER_PATH), {cReceiverTitle});
        waitFor([] { return Lines.contains(QStringLiteral("READY")); });
        // READY does not yet mean that the window manager has taken over the window, so the list
        // is searched by title until it shows up.
        waitFor([] {
            for (TqvNativeWindow w : ManagedWindows())
                if (NativeWindowTitle(w) == cReceiverTitle)
                    ReceiverWindow = w;
            return ReceiverWindow != 0;
        });
        Own = new QWidget;
        Own->setWindowTitle(QStringLiteral("Takeoff Send Test"));
        auto* layout = new QVBoxLayout(Own);
        Panel = new TSendDataPanel(Own);
        layout->addWidget(Panel);
        Own->setGeometry(40, 40, 400, 120);
        Own->show();
        waitFor([] { return ManagedWindows().contains(OwnWindow()); });
    }
    static void TearDownTestSuite()
    {
        // The panel is a child of this window and goes with it.
        delete Own;
        Own = nullptr;
        if (Receiver) {
            // The end of its input gives the receiver the chance to quit by itself before it is
            // killed. The static pointer is reset only after the delete, as the output handler
            // reads through it while waiting.
            Receiver->closeWriteChannel();
            if (!Receiver->waitForFinished(3000))
                Receiver->kill();
            Receiver->waitForFinished(3000);
            delete Receiver;
            Receiver = nullptr;
        }
    }
    void SetUp() override
    {
        if (!inner())
            GTEST_SKIP() << "runs on the X server that SendToOtherProgram.UnderXvfbAndOpenbox starts";
        // Fresh settings for each case, so a delay set in one does not carry over to the next.
        Config = TqvTreeObject::New<TqvSettings>(nullptr, false, QString(), QStringLiteral("Settings"));
        SetSettings(Config);
        ASSERT_TRUE(KeySynthAvailable()) << "the X server has no XTest extension";
        ASSERT_NE(ReceiverWindow, 0u) << "the receiving program's window was never managed";
        // Emptied first so that an old CLEARED cannot answer for the new request. Once the new one
        // arrives, the output written before it has been read too, and the second clear drops it.
        Lines.clear();
        Receiver->write("clear\n");
        ASSERT_TRUE(waitFor([] { return Lines.contains(QStringLiteral("CLEARED")); }));
        Lines.clear();
    }
    void TearDown() override
    {
        // Runs after a skipped SetUp as well, when Config is still null. The settings are
        // withdrawn before they are deleted so that nothing reaches them in between.
        SetSettings(nullptr);
        delete Config;
        Config = nullptr;
    }

    static TqvNativeWindow OwnWindow() { return TqvNativeWindow(Own->winId()); }
    static bool Activate(TqvNativeWindow AWindow)
    {
        // This only asks for the change, which the window manager carries out later; the result is
        // true once the window is really active.
        ActivateNativeWindow(AWindow);
        return waitFor([AWindow] { return ActiveNativeWindow() == AWindow; });
    }
    // The receiver's text once it equals AText (or its last text).
    static QString ReceivedText(const QString& AText)
    {
        // Searches from the end, as each later TEXT line replaces the earlier ones: after "TEXT
        // 12" and "TEXT 12.5" it gives "12.5". Without a TEXT line it gives an empty string.
        auto last = [] {
            for (qsizetype i = Lines.size() - 1; i >= 0; --i)
                if (Lines[i].startsWith(QLatin1String("TEXT ")))
                    return Lines[i].mid(5);
            return QString();
        };
        waitFor([&] { return last() == AText; }, 4000);
        return last();
    }
    static QString RunScript(const QString& ASource)
    {
        TScript s(&TatPascalScripter);
        s.SourceCode = ASource;
        s.Execute(QStringList(), false, false, true);
        return s.ScriptResult.toString();
    }

    static inline QProcess* Receiver = nullptr;
    static inline QStringList Lines;
    // 0 until the window is found.
    static inline TqvNativeWindow ReceiverWindow = 0;
    static inline QWidget* Own = nullptr;
    static inline TSendDataPanel* Panel = nullptr;
    TqvSettings* Config = nullptr;
};

TEST_F(SendToOtherProgramX11, SendValueTypesIntoThePreviouslyActiveProgram)
{
    // Both ways of switching are tried with different delays, zero included, and each with a
    // negative value.
    const struct
    {
        const char* Value;
        int Delay;
        bool AltTab; // no window remembered: Alt+Tab makes the switch
    } cases[] = {
        {"12.5", 100, false}, {"12.5", 0, false}, {"12.5", 300, false}, {"-4", 0, false},
        {"12.5", 100, true},  {"12.5", 0, true},  {"-4", 300, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Value) + " delay " + std::to_string(c.Delay) + (c.AltTab ? " Alt+Tab" : ""));
        Receiver->write("clear\n");
        ASSERT_TRUE(waitFor([] { return Lines.contains(QStringLiteral("CLEARED")); }));
        Lines.clear();
        // The order matters: activating the receiver first and our window second makes the
        // receiver the previously active one.
        ASSERT_TRUE(Activate(ReceiverWindow));
        ASSERT_TRUE(Activate(OwnWindow()));
        // Watching the window manager remembered the other program (once the
        // window manager's change has reached this program).
        EXPECT_TRUE(waitFor([] { return PreviousActiveWindow() == ReceiverWindow; }));
        EXPECT_EQ(PreviousActiveWindow(), ReceiverWindow);
        // Only this program's memory is dropped. The window manager still has the receiver as the
        // window used last, so Alt+Tab leads there.
        if (c.AltTab)
            ForgetPreviousActiveWindow();
        Settings()->SetSetting(QStringLiteral("SENDDATADELAY"), Value(c.Delay), false);
        ASSERT_TRUE(SendValue(QString::fromLatin1(c.Value)));
        // This waits for the typing to arrive, so it has to come before the checks of the active
        // window and the key lines.
        EXPECT_EQ(ReceivedText(QString::fromLatin1(c.Value)), QString::fromLatin1(c.Value));
        EXPECT_EQ(ActiveNativeWindow(), ReceiverWindow);
        // A minus comes from the numeric pad's key.
        if (QByteArray(c.Value).contains('-')) {
            // The text "-4" would look the same from either minus key, so the reported key is
            // checked as well.
            EXPECT_TRUE(Lines.contains(QStringLiteral("KEY 1 -"))) << Lines.join(QLatin1Char('|')).toStdString();
        }
    }
}

TEST_F(SendToOtherProgramX11, APanelButtonClickedOrDraggedOntoAWindow)
{
    Panel->QtyBtn->setText(QStringLiteral("12.5"));
    for (const bool drag : {false, true}) {
        SCOPED_TRACE(drag ? "dragged" : "clicked");
        Receiver->write("clear\n");
        ASSERT_TRUE(waitFor([] { return Lines.contains(QStringLiteral("CLEARED")); }));
        Lines.clear();
        ASSERT_TRUE(Activate(ReceiverWindow));
        ASSERT_TRUE(Activate(OwnWindow()));
        // The drag has only the pointer to go by.
        if (drag)
            ForgetPreviousActiveWindow();
        const QRect target = NativeWindowRect(ReceiverWindow);
        ASSERT_TRUE(target.isValid());
        // The mouse events below are made up and do not move the real pointer, so it is placed
        // over the target beforehand.
        QCursor::setPos(drag ? target.center() : Own->geometry().center());
        QToolButton* button = Panel->QtyBtn;
        const QPoint inside(5, 5);
        QTest::mousePress(button, Qt::LeftButton, {}, inside);
        ASSERT_TRUE(Panel->HighlightForm());
        // The press creates the frame but does not show it; only leaving the button does.
        EXPECT_FALSE(Panel->HighlightForm()->isVisible());
        // The move event the pointer makes on its way out of the button.
        const QPoint outside(button->width() + 40, -40);
        // A move event names no button of its own; the held left button is in the set of pressed
        // ones, which makes this a drag.
        QMouseEvent move(QEvent::MouseMove, outside, button->mapToGlobal(outside), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        if (drag) {
            QCoreApplication::sendEvent(button, &move);
            THighlightForm* frame = Panel->HighlightForm();
            ASSERT_TRUE(frame && frame->isVisible());
            // The frame lies 3 pixels outside the target on every side: a 400 by 300 window at
            // (100, 100) gets a 406 by 306 frame at (97, 97).
            EXPECT_EQ(frame->geometry(), target.adjusted(-3, -3, 3, 3));
            // Only a 3-pixel ring shows: its corners and edges, not its middle.
            const QRegion ring = frame->mask();
            EXPECT_EQ(ring, THighlightForm::FrameRegion(frame->size()));
            EXPECT_TRUE(ring.contains(QPoint(0, 0)));
            EXPECT_TRUE(ring.contains(QPoint(2, frame->height() / 2)));
            // The left edge covers columns 0 to 2, so column 3 is the first one that must be open.
            EXPECT_FALSE(ring.contains(QPoint(3, frame->height() / 2)));
            EXPECT_TRUE(ring.contains(QPoint(frame->width() - 1, frame->height() - 3)));
            EXPECT_FALSE(ring.contains(QPoint(frame->width() / 2, frame->height() / 2)));
            // It pulses and never takes the focus from our window.
            const int firstColor = frame->ColorIndex();
            waitFor([&] { return frame->ColorIndex() != firstColor; }, 500);
            EXPECT_NE(frame->ColorIndex(), firstColor);
            // Gives a late change of focus time to arrive; checked at once, a frame that takes the
            // focus could go unnoticed.
            QTest::qWait(200);
            EXPECT_EQ(ActiveNativeWindow(), OwnWindow());
            EXPECT_FALSE(frame->isActiveWindow());
            // Even with the frame around it, the window found under the pointer has to be the
            // receiver, or the value would go to the wrong place.
            EXPECT_EQ(TopWindowAt(target.center(), TqvNativeWindow(frame->winId())), ReceiverWindow);
        }
        QTest::mouseRelease(button, Qt::LeftButton, {}, drag ? outside : inside);
        EXPECT_FALSE(Panel->HighlightForm());
        EXPECT_EQ(ReceivedText(QStringLiteral("12.5")), QStringLiteral("12.5"));
    }
}

TEST_F(SendToOtherProgramX11, ScriptsFindFocusAndTypeIntoOtherProgramsWindows)
{
    // Starting from our own window makes sure that the later switch comes from the script.
    ASSERT_TRUE(Activate(OwnWindow()));
    const QString found = RunScript(QStringLiteral("begin Result := FindWindow('Receiver', '', '', False); end."));
    EXPECT_EQ(found.toULongLong(), ReceiverWindow);
    // The title "Receiver Sheet" matches the first argument but also holds the word in the third,
    // which rules it out, so the result is 0.
    EXPECT_EQ(RunScript(QStringLiteral("begin Result := FindWindow('Receiver', '', 'Sheet', False); end.")),
              QStringLiteral("0"));
    RunScript(QStringLiteral("begin FocusWindow(%1); end.").arg(found));
    // Keys go to the active window, so typing has to wait until the switch is complete.
    EXPECT_TRUE(waitFor([] { return ActiveNativeWindow() == ReceiverWindow; }));
    // Key 16 stays down while 186 is sent, and together they give the colon at the end of "7.25:".
    // Without the KeyUp it would stay pressed for later input.
    RunScript(QStringLiteral("begin TypeKeys('7.25'); KeyDown(16); SendKey(186); KeyUp(16); end."));
    EXPECT_EQ(ReceivedText(QStringLiteral("7.25:")), QStringLiteral("7.25:"));
}
}
