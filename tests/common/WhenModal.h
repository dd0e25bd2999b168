#pragma once
// Acts on the next modal dialog once it is shown (tests of windows that run
// their own event loop). Every wait has an end: a dialog that never comes,
// or one that stays open after it was answered, is a test failure that
// names it, and a dialog left open is closed so that the test goes on.
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

// How long a helper waits for a dialog to come, and for an answered one to
// close.
inline constexpr int cWhenModalLimitMs = 30000;

// The running test's full name: a helper's timer outliving the test that
// set it stops without a word (the dialog it waited for never came).
inline std::string CurrentTestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + '.' + info->name() : std::string();
}

inline std::string ModalWindowName(QWidget* AWindow)
{
    if (!AWindow)
        return "(none)";
    return std::string(AWindow->metaObject()->className()) + " \"" + AWindow->windowTitle().toStdString() + '"';
}

// Runs AAct on the next active modal window that AMatch accepts. AWhat names
// the window looked for in a failure.
inline void whenModalMatching(std::function<bool(QWidget*)> AMatch, std::function<void(QWidget*)> AAct,
                              std::string AWhat)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    const std::string test = CurrentTestName();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, AMatch, AAct, AWhat, test] {
        // Set by a test that has ended: never acts on a later test's window.
        if (CurrentTestName() != test) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !AMatch(w)) {
            if (clock->elapsed() > cWhenModalLimitMs) {
                timer->stop();
                timer->deleteLater();
                ADD_FAILURE() << "no " << AWhat << " came within " << cWhenModalLimitMs / 1000
                              << " s; the active modal window is " << ModalWindowName(w);
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        QPointer<QWidget> window(w);
        const std::string name = ModalWindowName(w);
        AAct(w);
        if (!window || window != QApplication::activeModalWidget())
            return;
        // A fatal check that failed inside AAct returned before it closed the
        // window: closing it lets the test end failed instead of waiting for
        // ever.
        if (::testing::Test::HasFatalFailure()) {
            window->close();
            return;
        }
        // Still open after its answer (a refused file, a question of its
        // own): given a bounded time to close, then closed as a failure.
        auto* watch = new QTimer(w);
        watch->setSingleShot(true);
        QObject::connect(watch, &QTimer::timeout, [watch, window, name, test] {
            watch->deleteLater();
            if (window && window->isVisible()) {
                if (CurrentTestName() == test)
                    ADD_FAILURE() << "the " << name << " answered by the test stayed open for "
                              << cWhenModalLimitMs / 1000 << " s";
                window->close();
            }
        });
        watch->start(cWhenModalLimitMs);
    });
    timer->start();
}

inline void whenModal(std::function<void(QWidget*)> AAct)
{
    whenModalMatching([](QWidget*) { return true; }, std::move(AAct), "modal window");
}

// Acts on the next active modal window of class T.
template <class T>
void whenModalOfClass(std::function<void(T*)> AAct)
{
    whenModalMatching([](QWidget* w) { return dynamic_cast<T*>(w) != nullptr; },
                      [AAct](QWidget* w) { AAct(dynamic_cast<T*>(w)); },
                      std::string("modal ") + T::staticMetaObject.className());
}

// Acts on the next active modal window, which must be of class T: another
// one is a failure and is hidden so that the test goes on.
template <class T>
void whenModalExpecting(std::function<void(T*)> AAct)
{
    whenModal([AAct](QWidget* w) {
        if (auto* form = qobject_cast<T*>(w))
            AAct(form);
        else {
            ADD_FAILURE() << "unexpected modal window " << ModalWindowName(w);
            w->hide();
        }
    });
}
