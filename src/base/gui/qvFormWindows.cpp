/*
 * Finds, activates, reframes, moves and focuses the program's own Qt widgets. The functions stand
 * alone and keep no state here, except that the caption routines store a mark on the form itself
 * as a dynamic property. Most of them accept a null widget and then do nothing or return an empty
 * or false result.
 */
#include "base/gui/qvFormWindows.h"

#include "base/qvWindows.h"

#include <QApplication>
#include <QCursor>
#include <QPushButton>
#include <QShortcut>
#include <QWizard>
#include <QWidget>

namespace {
// Marks a form whose caption we removed, so showing restores only ours.
const char* kHiddenCaption = "qvCaptionHidden";
}

QWidget* MyFindWindow(const QString& AStartsWith, const QString& AContains, const QString& AExclude, bool AExact)
{
    // The two lists are filled in step, so the index found among the titles also picks the window.
    QList<QWidget*> windows;
    QStringList titles;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() && !w->isMinimized())
            continue;
        windows.append(w);
        titles.append(w->windowTitle());
    }
    const int i = FindWindowTitle(titles, AStartsWith, AContains, AExclude, AExact);
    return i < 0 ? nullptr : windows.at(i);
}

QString GetWindowTitle(QWidget* AWindow) { return AWindow ? AWindow->windowTitle().left(255) : QString(); }

QString GetWindowClass(QWidget* AWindow)
{
    return AWindow ? QString::fromLatin1(AWindow->metaObject()->className()).left(255) : QString();
}

bool ForceForegroundWindow(QWidget* AWindow)
{
    if (!AWindow)
        return false;
    if (AWindow->isMinimized())
        AWindow->showNormal();
    if (AWindow->isActiveWindow())
        return true;
    AWindow->raise();
    AWindow->activateWindow();
    return AWindow->isActiveWindow();
}

void SetStayOnTop(QWidget* AWindow, bool ATopMost)
{
    // Leaving early when the flag already has the wanted value avoids hiding and showing the
    // window for nothing.
    if (!AWindow || AWindow->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == ATopMost)
        return;
    const bool visible = AWindow->isVisible();
    AWindow->setWindowFlag(Qt::WindowStaysOnTopHint, ATopMost);
    // Changing flags hides a window; show it again without activating.
    if (visible) {
        AWindow->setAttribute(Qt::WA_ShowWithoutActivating, true);
        AWindow->show();
        // Cleared again so that later calls of show() activate the window as usual.
        AWindow->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
}

// Both directions share this body. Showing goes ahead only on a form that carries our mark; hiding
// only on one that has neither the mark nor a frameless flag of its own, so a form built frameless
// never gains a caption.
static void setTitlebarShown(QWidget* AForm, bool AShow)
{
    if (!AForm)
        return;
    const bool hiddenByUs = AForm->property(kHiddenCaption).toBool();
    if (AShow ? !hiddenByUs : (hiddenByUs || AForm->windowFlags().testFlag(Qt::FramelessWindowHint)))
        return;
    // The client area keeps its size and the window its outer top-left
    // corner, so the outer height changes by the caption.
    const QPoint outerTopLeft = AForm->frameGeometry().topLeft();
    // size() leaves out the frame while frameGeometry() includes it, so both are read before the
    // flag changes and put back afterwards.
    const QSize clientSize = AForm->size();
    const bool visible = AForm->isVisible();
    AForm->setWindowFlag(Qt::FramelessWindowHint, !AShow);
    AForm->setProperty(kHiddenCaption, !AShow);
    AForm->resize(clientSize);
    AForm->move(outerTopLeft);
    // Changing the flag hid the form; one that was hidden before stays hidden.
    if (visible)
        AForm->show();
    AForm->update();
}

void HideTitlebar(QWidget* AForm) { setTitlebarShown(AForm, false); }
void ShowTitlebar(QWidget* AForm) { setTitlebarShown(AForm, true); }

void ForceFormOntoDesktopWorkArea(QWidget* AForm)
{
    if (!AForm)
        return;
    const QRect frame = AForm->frameGeometry();
    const QRect moved = ForceRectOntoDesktopWorkArea(frame);
    // Only the position is applied, never a new size, and a form already in place is not moved.
    if (moved.topLeft() != frame.topLeft())
        AForm->move(moved.topLeft());
}

bool SetFocusToControl(QWidget* AControl)
{
    if (!AControl || !AControl->isVisible() || !AControl->isEnabled())
        return false;
    AControl->setFocus(Qt::OtherFocusReason);
    return true;
}

void CloseOnEscape(QWidget* AWindow)
{
    if (!AWindow)
        return;
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), AWindow);
    // Window context lets the key work whichever child of the window has the focus.
    esc->setContext(Qt::WindowShortcut);
    QObject::connect(esc, &QShortcut::activated, AWindow, [AWindow] { AWindow->close(); });
}

void FocusWizardDefaultButton(QWizard* AWizard)
{
    if (!AWizard)
        return;
    QList<QAbstractButton*> buttons;
    QPushButton* defaultButton = nullptr;
    for (QWizard::WizardButton which : {QWizard::BackButton, QWizard::NextButton, QWizard::CommitButton,
                                        QWizard::FinishButton, QWizard::CancelButton, QWizard::HelpButton,
                                        QWizard::CustomButton1, QWizard::CustomButton2, QWizard::CustomButton3}) {
        QAbstractButton* b = AWizard->button(which);
        buttons << b;
        // A default button that is hidden or disabled does not count, since it could not take the
        // focus usefully.
        if (auto* push = qobject_cast<QPushButton*>(b); push && push->isDefault() && push->isVisible() &&
                                                          push->isEnabled())
            defaultButton = push;
    }
    QWidget* focus = AWizard->focusWidget();
    // Focus in a field of the page is left alone; it moves only from another of the wizard's
    // buttons listed above.
    if (defaultButton && focus != defaultButton && buttons.contains(qobject_cast<QAbstractButton*>(focus)))
        defaultButton->setFocus(Qt::OtherFocusReason);
}

bool SetCursorOnControl(QWidget* AControl)
{
    if (AControl)
        QCursor::setPos(AControl->mapToGlobal(AControl->rect().center()));
    return true;
}

void LockControl(QWidget* AControl, bool ALock)
{
    if (!AControl)
        return;
    // With updates off Qt drops paint requests for the control and its children, so many changes
    // can be made without flicker. Each lock needs a matching unlock, or the control stays
    // unpainted.
    AControl->setUpdatesEnabled(!ALock);
    if (!ALock)
        AControl->repaint();
}
