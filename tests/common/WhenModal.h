#pragma once
// Acts on the next modal dialog once it is shown (tests of windows that run
// their own event loop).
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include <gtest/gtest.h>

inline void whenModal(std::function<void(QWidget*)> AAct)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, AAct] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            QPointer<QWidget> window(w);
            AAct(w);
            // A fatal check that failed inside AAct returned before it closed
            // the window: closing it lets the test end failed instead of
            // waiting for ever.
            if (::testing::Test::HasFatalFailure() && window && window == QApplication::activeModalWidget())
                window->close();
        }
    });
    timer->start();
}
