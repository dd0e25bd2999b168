// Idle and posted events: order within a pass, events queued during a pass,
// cancelling, a posted event's message after an idle pass, handle wrap-around,
// exceptions, and the loop and model seams that run them.
#include "base/qvBaseServices.h"
#include "shell/qvIdleEvents.h"
#include "shell/qvShellServices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
// The event queue is global, so it is emptied before and after each test.
class IdleEventsTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearEventList(); }
    void TearDown() override
    {
        // The queue is cleared first, so that the messages delivered next have no event left to
        // run.
        ClearEventList();
        // Messages of posted events left behind find nothing.
        QCoreApplication::sendPostedEvents();
    }
    QStringList Ran;
    std::function<void()> note(const QString& AName)
    {
        // The closure captures the fixture and writes to Ran, so it must not run after the test
        // object is gone; TearDown empties the queue in time.
        return [this, AName] { Ran << AName; };
    }
};
}

TEST_F(IdleEventsTest, OnePassRunsInOrderAndEventsQueuedMeanwhileWait)
{
    RegisterIdleEvent([this] {
        Ran << QStringLiteral("A");
        // Registered while the pass is running. It must wait for the next pass, or an event that
        // registers itself again would keep one pass going for ever.
        RegisterIdleEvent(note(QStringLiteral("C")));
    });
    RegisterIdleEvent(note(QStringLiteral("B")));
    ExecuteIdleEvents();
    EXPECT_EQ(Ran, QStringList({"A", "B"}));
    EXPECT_EQ(QueuedEventCount(), 1);
    ExecuteIdleEvents();
    EXPECT_EQ(Ran, QStringList({"A", "B", "C"}));
    EXPECT_EQ(QueuedEventCount(), 0);
}

TEST_F(IdleEventsTest, CancellingInsideAPassSkipsOnlyThatEvent)
{
    // Captured by reference because the handle is assigned only after the first event has been
    // registered; by the time that event runs, b holds the real value.
    TqvEventHandle b = 0;
    RegisterIdleEvent([&] {
        Ran << QStringLiteral("A");
        CancelIdleEvent(b);
        CancelIdleEvent(b); // a used handle does nothing
    });
    b = RegisterIdleEvent(note(QStringLiteral("B")));
    RegisterIdleEvent(note(QStringLiteral("C")));
    // Handles of both kinds come from one sequence, but each cancel function acts only on its own
    // kind. The event is still queued here and is cancelled later, by the first event.
    CancelPostEvent(b); // not a posted event: no effect
    ExecuteIdleEvents();
    EXPECT_EQ(Ran, QStringList({"A", "C"}));
}

TEST_F(IdleEventsTest, ACancelledPostedEventNeverRuns)
{
    const TqvEventHandle h = PostEvent(note(QStringLiteral("P")));
    CancelIdleEvent(h); // not an idle event: no effect
    CancelPostEvent(h);
    EXPECT_EQ(QueuedEventCount(), 1) << "it stays queued until its message";
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(Ran.isEmpty());
    EXPECT_EQ(QueuedEventCount(), 0);

    // Here the idle pass comes before the message, and a cancelled event must not run by either
    // route.
    CancelPostEvent(PostEvent(note(QStringLiteral("Q"))));
    ExecuteIdleEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(Ran.isEmpty());
}

TEST_F(IdleEventsTest, APostedEventRunsOnceWhetherItsMessageOrAnIdlePassComesFirst)
{
    PostEvent(note(QStringLiteral("P")));
    ExecuteIdleEvents();
    EXPECT_EQ(Ran, QStringList({"P"}));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Ran, QStringList({"P"})) << "its message finds nothing";

    PostEvent(note(QStringLiteral("Q")));
    QCoreApplication::sendPostedEvents();
    ExecuteIdleEvents();
    EXPECT_EQ(Ran, QStringList({"P", "Q"}));
}

TEST_F(IdleEventsTest, HandlesWrapToOneAfterTheLargestInteger)
{
    // The next handle is 2147483646 + 1 = 2147483647, the largest signed 32-bit integer. The one
    // after that wraps to 1 and not to 0. Idle and posted events draw on the same counter.
    SetLastIdleEventHandle(2147483646);
    EXPECT_EQ(RegisterIdleEvent(note(QStringLiteral("A"))), 2147483647u);
    EXPECT_EQ(PostEvent(note(QStringLiteral("B"))), 1u);
    EXPECT_EQ(RegisterIdleEvent(note(QStringLiteral("C"))), 2u);
}

TEST_F(IdleEventsTest, AnExceptionEndsThePassAndLeavesTheLaterEventsQueued)
{
    RegisterIdleEvent(note(QStringLiteral("A")));
    RegisterIdleEvent([] { throw std::runtime_error("broken"); });
    RegisterIdleEvent(note(QStringLiteral("C")));
    EXPECT_THROW(ExecuteIdleEvents(), std::runtime_error);
    EXPECT_EQ(Ran, QStringList({"A"}));
    EXPECT_EQ(QueuedEventCount(), 1) << "the raising event has left the queue";
    // A new pass picks up at the event after the failed one, which is not tried again.
    ExecuteIdleEvents();
    EXPECT_EQ(Ran, QStringList({"A", "C"}));
}

TEST_F(IdleEventsTest, TheSenderReachesTheMethod)
{
    QObject sender;
    QObject* got = nullptr;
    RegisterIdleEvent(&sender, [&](QObject* ASender) { got = ASender; });
    ExecuteIdleEvents();
    EXPECT_EQ(got, &sender);
}

TEST_F(IdleEventsTest, TheLoopRunsIdleEventsAndTheModelSeamQueuesThem)
{
    InstallIdleEvents();
    InstallShellServices();
    std::vector<std::exception_ptr> caught;
    // An exception must not escape from the event loop, so the loop hands it to this handler,
    // which keeps it for the check below.
    SetApplicationExceptionHandler([&](std::exception_ptr e) { caught.push_back(e); });
    ShellServices()->RegisterIdleEvent([this] {
        Ran << QStringLiteral("model");
        // Queued before the throw, so it stays in the queue and runs in a later idle pass of the
        // same loop.
        RegisterIdleEvent(note(QStringLiteral("next")));
        throw std::runtime_error("reaches the handler");
    });
    EXPECT_TRUE(Ran.isEmpty()) << "the seam defers the call";
    // A loop that waits for events (as the program's does) becomes idle.
    QEventLoop loop;
    // Ends the loop after half a second, which leaves time for both idle passes.
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(Ran, QStringList({"model", "next"}));
    EXPECT_EQ(caught.size(), 1u);
    // The handler refers to the local vector, so it must be removed before the test returns.
    SetApplicationExceptionHandler(nullptr);
    SetShellServices(nullptr);
}
