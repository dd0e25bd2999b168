/*
 * Exercises the window helpers on real widgets that are shown on the desktop, and checks that an
 * unknown printer is refused with an exception. Each test builds its own widgets on the stack, so
 * the tests share no widgets and none relies on another having run first.
 */
#include "base/gui/qvFormWindows.h"

#include "base/qvWindows.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

TEST(FormWindows, FindsOurOwnWindowsByTitle)
{
    QWidget a, b;
    a.setWindowTitle(QStringLiteral("Takeoff - Job 7"));
    b.setWindowTitle(QStringLiteral("Script Editor"));
    a.show();
    b.show();
    EXPECT_EQ(MyFindWindow(QStringLiteral("Script Editor"), QString(), QString(), true), &b);
    // With the last argument false, parts of the title are enough: both Takeoff and Job occur in
    // the title of the first window.
    EXPECT_EQ(MyFindWindow(QStringLiteral("Takeoff"), QStringLiteral("Job"), QString(), false), &a);
    EXPECT_EQ(MyFindWindow(QStringLiteral("Nothing"), QString(), QString(), false), nullptr);
    EXPECT_EQ(GetWindowTitle(&b), QStringLiteral("Script Editor"));
    EXPECT_EQ(GetWindowClass(&b), QStringLiteral("QWidget"));
}

TEST(FormWindows, CaptionHideAndShowAreOnlyOurs)
{
    QWidget form;
    form.resize(400, 300);
    form.show();
    HideTitlebar(&form);
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(form.size(), QSize(400, 300)); // the client area keeps its size
    ShowTitlebar(&form);
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    // Qt hides a window when its flags change, so the helper has to show it again.
    EXPECT_TRUE(form.isVisible());

    // A form that is frameless by design stays so.
    QWidget splash(nullptr, Qt::FramelessWindowHint);
    // HideTitlebar was never called for this window, so there is nothing to restore.
    ShowTitlebar(&splash);
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST(FormWindows, FocusAndLock)
{
    QWidget form;
    auto* edit = new QLineEdit(&form);
    form.show();
    edit->setEnabled(false);
    EXPECT_FALSE(SetFocusToControl(edit));
    edit->setEnabled(true);
    EXPECT_TRUE(SetFocusToControl(edit));
    LockControl(&form, true);
    EXPECT_FALSE(form.updatesEnabled());
    LockControl(&form, false);
    EXPECT_TRUE(form.updatesEnabled());
}

TEST(FormWindows, FormMovesOntoTheDesktop)
{
    QWidget form;
    form.resize(200, 100);
    form.show();
    const QRect desk = DesktopRect();
    ASSERT_FALSE(desk.isEmpty());
    // Puts the form's corner 500 pixels past the lower right of the desktop, so it starts wholly
    // outside.
    form.move(desk.right() + 500, desk.bottom() + 500);
    ForceFormOntoDesktopWorkArea(&form);
    EXPECT_TRUE(desk.contains(form.frameGeometry())) << form.frameGeometry().x() << "," << form.frameGeometry().y();
}

#include "base/gui/qvPrinters.h"
#include "base/qvExceptions.h"

TEST(Printers, UnknownPrinterCannotBecomeTheDefault)
{
    EXPECT_THROW(ChangeDefaultPrinter(QStringLiteral("no-such-printer-here")), EqvException);
    EXPECT_THROW(ChangeDefaultPrinter(QString()), EqvException);
    EXPECT_NE(CurrentPrinter(), nullptr);
}
