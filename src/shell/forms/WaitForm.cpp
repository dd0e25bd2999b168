#include "shell/forms/WaitForm.h"

#include "base/qvActionLog.h"
#include "base/qvLocalize.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>

namespace {
bool systemMove(QWidget* AWindow)
{
    QWindow* handle = AWindow->windowHandle();
    return handle && handle->startSystemMove();
}
}

bool (*TWaitForm::StartWindowMove)(QWidget*) = &systemMove;

TWaitForm::TWaitForm(const QString& ACaption, QWidget* APopupParent, bool& ACancel)
    : QWidget(APopupParent, Qt::Tool | Qt::FramelessWindowHint), FCancel(&ACancel)
{
    setObjectName(QStringLiteral("WaitForm"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    ACancel = false;
    setFixedSize(242, 146);
    Label1 = new QLabel(ACaption.isEmpty() ? QStringLiteral("Waiting...") : ACaption, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Label1->setGeometry(8, 8, 226, 56);
    // Minimum = maximum = 0: the bar runs as a marquee, no value needed.
    JvProgressBar1 = new QProgressBar(this);
    JvProgressBar1->setObjectName(QStringLiteral("JvProgressBar1"));
    JvProgressBar1->setRange(0, 0);
    JvProgressBar1->setTextVisible(false);
    JvProgressBar1->setGeometry(16, 72, 210, 18);
    JvProgressBar1->installEventFilter(this);
    btnCancel = new QPushButton(rs(11, QStringLiteral("&Cancel")), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(83, 104, 75, 25);
    connect(btnCancel, &QPushButton::clicked, this, &TWaitForm::btnCancelClick);
    if (APopupParent) {
        const QRect owner = APopupParent->window()->geometry();
        move(owner.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    AddToActionLog(QStringLiteral("Wait Form Shown"));
    // Painted at once: the caller's work runs before the event loop does.
    repaint();
}

TWaitForm::~TWaitForm()
{
    if (!FLoggedClose)
        AddToActionLog(QStringLiteral("Wait Form Closed"));
}

void TWaitForm::btnCancelClick()
{
    // The caller stops its work and frees the window; it stays open till then.
    if (FCancel)
        *FCancel = true;
}

void TWaitForm::closeEvent(QCloseEvent* AEvent)
{
    QWidget::closeEvent(AEvent);
    if (AEvent->isAccepted() && !FLoggedClose) {
        FLoggedClose = true;
        // The caller still holds the window and frees it.
        AddToActionLog(QStringLiteral("Wait Form Closed"));
    }
}

void TWaitForm::keyPressEvent(QKeyEvent* AEvent)
{
    // Esc is the Cancel button's key.
    if (AEvent->key() == Qt::Key_Escape) {
        btnCancelClick();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

void TWaitForm::mousePressEvent(QMouseEvent* AEvent)
{
    // The body answers as the caption when the window can be moved, else as
    // nothing at all.
    if (FMoveable && AEvent->button() == Qt::LeftButton && StartWindowMove(this)) {
        AEvent->accept();
        return;
    }
    AEvent->ignore();
}

bool TWaitForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == JvProgressBar1 && AEvent->type() == QEvent::MouseButtonPress && FMoveable &&
        static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
        StartWindowMove(this);
        return true;
    }
    return QWidget::eventFilter(AWatched, AEvent);
}
