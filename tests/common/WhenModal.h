#pragma once
// Acts on the next modal dialog once it is shown (tests of windows that run
// their own event loop).
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

inline void whenModal(std::function<void(QWidget*)> AAct)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, AAct] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            AAct(w);
        }
    });
    timer->start();
}
