// The digitizer tablet wrapper: samples from a worker thread become form
// messages posted through the broadcaster on the main thread, in order.
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "shell/forms/qvForm.h"
#include "workspace/qvTabletControl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A tablet driven by the test: events from whatever thread calls Emit.
class FakeTabletSource : public IqvTabletSource
{
public:
    int Opens = 0;
    int Closes = 0;
    bool Fail = false;
    void TabletOpen(int, int) override
    {
        // Throws before counting, so Opens holds successful opens only.
        if (Fail)
            throw ETabletError(QStringLiteral("device missing"));
        ++Opens;
    }
    // Reports the disconnect from within the close, so the wrapper hears of it while it is still
    // busy disconnecting. GoAway reports one with no close before it, as when the device drops out
    // by itself.
    void TabletClose() override
    {
        ++Closes;
        EmitDisconnect(0);
    }
    void Sample(const TqvTabletSample& S) { EmitPoint(S); }
    void Block(int B) { EmitFunctionBlock(B); }
    void GoAway() { EmitDisconnect(1); }
};

// One received message in a form that can be compared and, through the operator below, printed
// readably when a check fails.
struct Posted
{
    int Msg;
    qintptr W, L;
    bool operator==(const Posted&) const = default;
};
std::ostream& operator<<(std::ostream& S, const Posted& P) { return S << P.Msg << "(" << P.W << "," << P.L << ")"; }

// A form that keeps every tablet message it gets and the thread it came on.
class MessageLogForm : public TqvForm
{
public:
    std::vector<Posted> Got;
    bool AllOnMainThread = true;

protected:
    // Form messages end here whether or not they are logged, and only other events reach TqvForm.
    // The range excludes the base value itself and includes the function block message.
    bool event(QEvent* AEvent) override
    {
        if (AEvent->type() == TqvFormMessageEvent::EventType()) {
            auto* m = static_cast<TqvFormMessageEvent*>(AEvent);
            if (m->Msg > QVFM_DIGITIZERTABLETBASE && m->Msg <= QVFM_DIGITIZERTABLETFUNCTIONBLOCK) {
                Got.push_back({m->Msg, m->WParam, m->LParam});
                // The flag can only go from true to false, so a single message on the wrong thread
                // is remembered.
                AllOnMainThread = AllOnMainThread && QThread::currentThread() == qApp->thread();
            }
            return true;
        }
        return TqvForm::event(AEvent);
    }
};

class TabletControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetActionLogFolder(LogFolder.path());
        InstallFormList();
        Form = std::make_unique<MessageLogForm>();
        auto source = std::make_unique<FakeTabletSource>();
        // The wrapper takes ownership of the source, so the test keeps a plain pointer to drive
        // it. That pointer is dead once Control is reset.
        Source = source.get();
        Control = std::make_unique<TqvTabletControl>(std::move(source));
    }
    // The wrapper goes before the form that receives its messages, and the form before the form
    // list.
    void TearDown() override
    {
        Control.reset();
        Form.reset();
        FreeFormList();
        SetActionLogFolder(QString());
    }
    // Runs AEmit on a worker thread and waits for it to end.
    template <class F>
    void FromWorker(F AEmit)
    {
        std::thread worker(AEmit);
        worker.join();
    }
    // Processes events until ACount messages came (or two seconds passed),
    // then a little longer for any that should not come.
    void Deliver(size_t ACount)
    {
        QElapsedTimer t;
        t.start();
        while (Form->Got.size() < ACount && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
    }
    static TqvTabletSample At(int X, int Y, int AButtons = 0, int APressure = 0, int AProx = 0)
    {
        TqvTabletSample s;
        s.X = X;
        s.Y = Y;
        s.Buttons = AButtons;
        s.Pressure = APressure;
        s.Prox = AProx;
        return s;
    }

    TempDataDir LogFolder;
    std::unique_ptr<MessageLogForm> Form;
    FakeTabletSource* Source = nullptr;
    std::unique_ptr<TqvTabletControl> Control;
};

}

TEST_F(TabletControlTest, WorkerSamplesPostTheirChangesOnTheMainThreadInOrder)
{
    Control->Connect();
    FromWorker([this] {
        // Gives two messages, the button before the move, since buttons are reported ahead of the
        // position. The next sample stays at the same place and so posts no move.
        Source->Sample(At(100, 200, 1));
        // Button 0 released and 1 pressed in one sample.
        Source->Sample(At(100, 200, 2));
        // Only the pressure changes; then nothing changes.
        Source->Sample(At(100, 200, 2, 500));
        Source->Sample(At(100, 200, 2, 500));
        Source->Sample(At(100, 200, 2, 500, 1));
        // Releases before presses, each ascending.
        Source->Sample(At(100, 200, 0b10101, 500, 1));
        // From 0b10101 to 0b01010 every one of the five buttons changes: 0, 2 and 4 go up first,
        // then 1 and 3 go down.
        Source->Sample(At(100, 200, 0b01010, 500, 1));
        Source->Block(7);
        Source->GoAway();
    });
    // The connected message carries -1 for on and 0 for off. The nine events of the worker make 17
    // messages, and the connect before them makes 18.
    const std::vector<Posted> expected = {
        {QVFM_DIGITIZERTABLETCONNECTED, -1, 0},
        {QVFM_DIGITIZERTABLETBUTTONDOWN, 0, 0},
        {QVFM_DIGITIZERTABLETMOVED, 100, 200},
        {QVFM_DIGITIZERTABLETBUTTONUP, 0, 0},
        {QVFM_DIGITIZERTABLETBUTTONDOWN, 1, 0},
        {QVFM_DIGITIZERTABLETPRESSURECHANGED, 500, 0},
        {QVFM_DIGITIZERTABLETPROXCHANGED, 1, 0},
        {QVFM_DIGITIZERTABLETBUTTONUP, 1, 0},
        {QVFM_DIGITIZERTABLETBUTTONDOWN, 0, 0},
        {QVFM_DIGITIZERTABLETBUTTONDOWN, 2, 0},
        {QVFM_DIGITIZERTABLETBUTTONDOWN, 4, 0},
        {QVFM_DIGITIZERTABLETBUTTONUP, 0, 0},
        {QVFM_DIGITIZERTABLETBUTTONUP, 2, 0},
        {QVFM_DIGITIZERTABLETBUTTONUP, 4, 0},
        {QVFM_DIGITIZERTABLETBUTTONDOWN, 1, 0},
        {QVFM_DIGITIZERTABLETBUTTONDOWN, 3, 0},
        {QVFM_DIGITIZERTABLETFUNCTIONBLOCK, 7, 0},
        {QVFM_DIGITIZERTABLETCONNECTED, 0, 0},
    };
    Deliver(expected.size());
    EXPECT_EQ(Form->Got, expected);
    EXPECT_TRUE(Form->AllOnMainThread);
    EXPECT_FALSE(Control->Connected());
    EXPECT_EQ(Control->FunctionBlock(), 7);
    // Losing the tablet does not clear the state: the last sample and the one before it can still
    // be read.
    EXPECT_EQ(Control->Buttons(), 0b01010);
    EXPECT_EQ(Control->Previous().Buttons, 0b10101);
}

TEST_F(TabletControlTest, ManyMovesFromAWorkerArriveInSampleOrder)
{
    Control->Connect();
    // Takes the connected message out of the way, so that index i in the log below belongs to
    // sample i + 1.
    Deliver(1);
    Form->Got.clear();
    constexpr int count = 2000;
    FromWorker([this] {
        for (int i = 1; i <= count; ++i)
            Source->Sample(At(i, 2 * i));
    });
    // Two threads at once: the main thread reads the sample while the
    // worker writes it.
    std::thread second([this] {
        // Only the first of these samples differs from the one before it, so the repeats post
        // nothing. The size check below therefore allows more than count messages, and only the
        // first 2000 are compared.
        for (int i = 0; i < 200; ++i)
            Source->Sample(At(5, 5));
    });
    // The values read are of no interest. The loop is there to make reads and writes of the sample
    // overlap.
    for (int i = 0; i < 200; ++i)
        (void)Control->X();
    second.join();
    Deliver(count);
    ASSERT_GE(Form->Got.size(), size_t(count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(Form->Got[size_t(i)], (Posted{QVFM_DIGITIZERTABLETMOVED, i + 1, 2 * (i + 1)})) << i;
    EXPECT_TRUE(Form->AllOnMainThread);
}

TEST_F(TabletControlTest, ConnectOpensOnceAndDisconnectClosesOnce)
{
    Control->Connect();
    Control->Connect();
    EXPECT_EQ(Source->Opens, 1);
    EXPECT_TRUE(Control->Connected());
    Control->Disconnect();
    Control->Disconnect();
    EXPECT_EQ(Source->Closes, 1);
    EXPECT_FALSE(Control->Connected());
    // The source reports a disconnect of its own while closing, yet the form must get just one
    // message for it. Comparing the whole log also rules out a second connected message.
    Deliver(2);
    EXPECT_EQ(Form->Got, (std::vector<Posted>{{QVFM_DIGITIZERTABLETCONNECTED, -1, 0},
                                              {QVFM_DIGITIZERTABLETCONNECTED, 0, 0}}));
}

TEST_F(TabletControlTest, AFailingOpenStaysOffWithOneLogLineAndNoMessage)
{
    Source->Fail = true;
    Control->Connect();
    EXPECT_FALSE(Control->Connected());
    Deliver(0);
    EXPECT_TRUE(Form->Got.empty());
    // The log is flushed before it is read, so the line is sure to be in the text.
    FlushActionLog();
    const QString log = GetActionLogText();
    const QString line = QStringLiteral("Digitizer tablet not available: device missing");
    const qsizetype first = log.indexOf(line);
    EXPECT_GE(first, 0);
    // Searching again from just after the first hit finds a second copy if there is one.
    EXPECT_EQ(log.indexOf(line, first + 1), -1) << "one line";

    // Without a source at all it is the same.
    TqvTabletControl none;
    none.Connect();
    EXPECT_FALSE(none.Connected());
}

TEST_F(TabletControlTest, DestroyingTheWrapperDropsWhatIsQueued)
{
    Control->Connect();
    Deliver(1);
    Form->Got.clear();
    FromWorker([this] {
        // Each sample changes both the position and button 0, so plenty of messages are queued.
        // The worker has ended before the wrapper is destroyed, and the main loop has not run in
        // between, so they are all still undelivered.
        for (int i = 1; i <= 50; ++i)
            Source->Sample(At(i, i, i & 1));
    });
    Control.reset();
    Deliver(0);
    // The form is still alive and would log anything that got through, so several more rounds are
    // given to messages that might come late.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(Form->Got.empty());
}
