/*
 * Puts a text of terms before the user and turns the answer into a bool. Execute builds the dialog
 * on the stack over the main window, fills the memo, centres the frame and blocks in exec until
 * one of the buttons, or closing the window, ends it. The event filter set up in the constructor
 * works beside the memo's own settings to keep the text from being copied.
 */
#include "scripting/plugins/gui/TermsForm.h"

#include "shell/MainUnit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// A memo whose selection never becomes clipboard or drag data.
class TNoCopyMemo : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    // An empty object rather than null: Qt takes ownership of the result and hands it on as
    // clipboard or drag data.
    QMimeData* createMimeDataFromSelection() const override { return new QMimeData; }
};
}

TTermsForm::TTermsForm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("TermsForm"));
    setWindowTitle(QStringLiteral("Terms and Conditions"));
    Label1 = new QLabel(QStringLiteral("You must agree to the Terms and Conditons before continuing."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Memo1 = new TNoCopyMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Nothing can be selected, so nothing can be copied or dragged out; the
    // filter below swallows the copy keys and the context menu besides.
    Memo1->setTextInteractionFlags(Qt::NoTextInteraction);
    Memo1->setContextMenuPolicy(Qt::NoContextMenu);
    Memo1->setFocusPolicy(Qt::StrongFocus);
    Memo1->installEventFilter(this);
    // Key events arrive at the memo itself, mouse-driven ones at its viewport, so the filter has
    // to sit on both.
    Memo1->viewport()->installEventFilter(this);
    btnAgree = new QPushButton(QStringLiteral("Agree"), this);
    btnAgree->setObjectName(QStringLiteral("btnAgree"));
    btnDisagree = new QPushButton(QStringLiteral("Disagree"), this);
    btnDisagree->setObjectName(QStringLiteral("btnDisagree"));
    // Enter counts as "Agree"; Escape and the window's close button end in QDialog's reject, the
    // same result as "Disagree".
    btnAgree->setDefault(true);
    connect(btnAgree, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnDisagree, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnAgree);
    buttons->addWidget(btnDisagree);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);
    resize(520, 420);
}

bool TTermsForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    switch (AEvent->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
            key->matches(QKeySequence::Paste) || key->matches(QKeySequence::SelectAll)) {
            // Accepting a ShortcutOverride tells Qt that the key is taken, so no shortcut
            // elsewhere fires for it; the KeyPress that follows lands here again and is swallowed.
            AEvent->accept();
            return true;
        }
        break;
    }
    case QEvent::ContextMenu:
        return true;
    default:
        break;
    }
    return QDialog::eventFilter(AWatched, AEvent);
}

bool TTermsForm::Execute(const QString& ATerms)
{
    TTermsForm form(MainForm);
    form.Memo1->setPlainText(ATerms);
    // Centred on the screen.
    if (QScreen* screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen()) {
        QRect r = form.frameGeometry();
        // Both frameGeometry and move count the window frame, so the top left corner of the
        // centred rectangle can be passed on unchanged. The available area leaves out task bars.
        r.moveCenter(screen->availableGeometry().center());
        form.move(r.topLeft());
    }
    return form.exec() == QDialog::Accepted;
}
