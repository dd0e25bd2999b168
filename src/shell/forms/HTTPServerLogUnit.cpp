/*
 * Keeps one log window behind the global pointer HTTPServerLogForm, which Execute sets and which
 * closing or destroying the window clears. AddText goes through that pointer, so text sent before
 * Execute or after a close is dropped. Closing also discards the lines, and the next Execute
 * starts with an empty memo.
 */
#include "shell/forms/HTTPServerLogUnit.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

THTTPServerLogForm* HTTPServerLogForm = nullptr;

THTTPServerLogForm::THTTPServerLogForm(QWidget* AParent) : QWidget(AParent, Qt::Window)
{
    setObjectName(QStringLiteral("HTTPServerLogForm"));
    setWindowTitle(QStringLiteral("HTTPServerLogForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    ClearButton = new QPushButton(QStringLiteral("Clear"), this);
    ClearButton->setObjectName(QStringLiteral("ClearButton"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    layout->addWidget(ClearButton, 0, Qt::AlignLeft);
    layout->addWidget(Memo1, 1);
    connect(ClearButton, &QPushButton::clicked, Memo1, &QPlainTextEdit::clear);
    resize(600, 400);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = rect();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

THTTPServerLogForm::~THTTPServerLogForm()
{
    // The deletion after a close is deferred, so Execute may already have made a new window by
    // now; the test keeps that one's pointer.
    if (HTTPServerLogForm == this)
        HTTPServerLogForm = nullptr;
}

THTTPServerLogForm* THTTPServerLogForm::Execute()
{
    if (!HTTPServerLogForm)
        HTTPServerLogForm = new THTTPServerLogForm();
    HTTPServerLogForm->show();
    HTTPServerLogForm->raise();
    return HTTPServerLogForm;
}

void THTTPServerLogForm::AddText(const QString& AText)
{
    if (!HTTPServerLogForm)
        return;
    // appendPlainText starts a new line by itself, so one final line break is cut: "a\n" adds one
    // line, while "a\n\n" still leaves a blank one after it.
    QString text = AText;
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    HTTPServerLogForm->Memo1->appendPlainText(text);
}

void THTTPServerLogForm::closeEvent(QCloseEvent* AEvent)
{
    QWidget::closeEvent(AEvent);
    // Freed with the close (WA_DeleteOnClose); no lines go to it from now on.
    if (AEvent->isAccepted() && HTTPServerLogForm == this)
        HTTPServerLogForm = nullptr;
}
