/*
 * Implements the shared behaviour of the one-line and the memo editor. A change of settings
 * arrives through OnChanged and is applied by the virtual PropertiesChanged; a button click
 * arrives as an index at the virtual DoButtonClick. Subclasses add their buttons with AddButton
 * and hand a chosen value to SetTypedText, which replaces the text, marks it modified and then
 * emits PostValue if the settings post at once.
 */
#include "editing/editors/qvcxCustomEdit.h"

#include <QAction>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>

namespace {
// Qt sends ShortcutOverride before it looks for a matching shortcut; accepting it makes the key
// arrive as an ordinary key press. The keypad flag is ignored, but another modifier such as Shift
// makes the test fail.
bool IsSelectAllKey(QEvent* AEvent)
{
    if (AEvent->type() != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(AEvent);
    return key->key() == Qt::Key_A && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}
} // namespace

QIcon EllipsisIcon()
{
    // Drawn on the first call and shared afterwards. That call needs the application object to
    // exist, as QPixmap does.
    static QIcon icon = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        // The dots start at x = 2.5, 6.5 and 10.5, each 2.5 wide, which leaves gaps of 1.5.
        for (int i = 0; i < 3; ++i)
            painter.drawEllipse(QRectF(2.5 + 4 * i, 10, 2.5, 2.5));
        return QIcon(pixmap);
    }();
    return icon;
}

// ---- TqvcxCustomEdit ----------------------------------------------------------------------

TqvcxCustomEdit::TqvcxCustomEdit(QWidget* AParent)
    : TqvcxCustomEdit(AParent, std::make_unique<TqvcxCustomEditProperties>())
{
}

TqvcxCustomEdit::TqvcxCustomEdit(QWidget* AParent, std::unique_ptr<TqvcxCustomEditProperties> AProperties)
    : QLineEdit(AParent), FProperties(std::move(AProperties))
{
    // AProperties must not be null. The handler runs on later changes, so a subclass that needs
    // its state set from the start calls PropertiesChanged in its own constructor.
    FProperties->OnChanged = [this] { PropertiesChanged(); };
}

void TqvcxCustomEdit::SetInplace(bool AValue)
{
    FInplace = AValue;
    if (AValue)
        setFrame(false);
    PropertiesChanged();
}

void TqvcxCustomEdit::PropertiesChanged() { setReadOnly(FProperties->ReadOnly()); }

QAction* TqvcxCustomEdit::AddButton(const QIcon& AIcon, const QString& AHint)
{
    auto* action = new QAction(AIcon, AHint, this);
    action->setToolTip(AHint);
    // Taken before the action is appended, so the first button gets index 0, the same number that
    // Button and ClickButton use.
    const int index = int(FButtons.size());
    connect(action, &QAction::triggered, this, [this, index] { DoButtonClick(index); });
    addAction(action, TrailingPosition);
    FButtons << action;
    return action;
}

void TqvcxCustomEdit::ClickButton(int AIndex)
{
    if (QAction* a = Button(AIndex))
        a->trigger();
}

void TqvcxCustomEdit::SetTypedText(const QString& AText)
{
    // Replacing the selection with insert emits textEdited as typing does and can be undone;
    // setText would do neither.
    selectAll();
    insert(AText);
    setModified(true);
    if (FProperties->ImmediatePost())
        emit PostValue();
}

bool TqvcxCustomEdit::event(QEvent* AEvent)
{
    // Ctrl+A is an editing key: it selects the text, whatever a window's
    // commands bind to it.
    if (IsSelectAllKey(AEvent)) {
        AEvent->accept();
        return true;
    }
    return QLineEdit::event(AEvent);
}

// ---- TqvcxCustomMemo ------------------------------------------------------------------------

TqvcxCustomMemo::TqvcxCustomMemo(QWidget* AParent) : QPlainTextEdit(AParent)
{
    FProperties.OnChanged = [this] { PropertiesChanged(); };
}

void TqvcxCustomMemo::SetInplace(bool AValue)
{
    FInplace = AValue;
    PropertiesChanged();
}

// Hidden buttons count as none: the count is 0 and Button gives nil, so ClickButton does nothing,
// though FButtons still holds them.
int TqvcxCustomMemo::ButtonCount() const { return FShowButtons ? int(FButtons.size()) : 0; }

QToolButton* TqvcxCustomMemo::Button(int AIndex) const { return FShowButtons ? FButtons.value(AIndex) : nullptr; }

void TqvcxCustomMemo::ClickButton(int AIndex)
{
    if (QToolButton* b = Button(AIndex))
        b->click();
}

QToolButton* TqvcxCustomMemo::AddButton(const QIcon& AIcon, const QString& AHint)
{
    auto* button = new QToolButton(this);
    button->setIcon(AIcon);
    button->setToolTip(AHint);
    // A click must not take the focus away from the memo.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    button->setVisible(FShowButtons);
    const int index = int(FButtons.size());
    connect(button, &QToolButton::clicked, this, [this, index] { DoButtonClick(index); });
    FButtons << button;
    LayoutButtons();
    return button;
}

void TqvcxCustomMemo::PropertiesChanged()
{
    setReadOnly(FProperties.ReadOnly());
    // A standalone memo shows no buttons when its settings say so; a grid's
    // in-place memo keeps them.
    FShowButtons = FInplace || !FProperties.HideButtonsIfInplace;
    for (QToolButton* b : FButtons)
        b->setVisible(FShowButtons);
    LayoutButtons();
}

void TqvcxCustomMemo::LayoutButtons()
{
    const int side = 20;
    const int shown = ButtonCount();
    // The margin is set first because it moves the viewport, whose geometry then places the
    // buttons. If the text ends at x = 179 and starts at y = 0, they stand at x = 180 and y = 0,
    // 20, 40.
    setViewportMargins(0, 0, shown ? side : 0, 0);
    // The buttons stand between the text and the scroll bar.
    const QRect text = viewport()->geometry();
    int i = 0;
    for (QToolButton* b : FButtons)
        if (FShowButtons)
            b->setGeometry(text.right() + 1, text.top() + side * i++, side, side);
}

void TqvcxCustomMemo::resizeEvent(QResizeEvent* AEvent)
{
    // The base class goes first so that the viewport has its new size. The buttons are in no
    // layout and must be moved by hand.
    QPlainTextEdit::resizeEvent(AEvent);
    LayoutButtons();
}

void TqvcxCustomMemo::SetTypedText(const QString& AText)
{
    // insertPlainText over the selection keeps the undo history, which setPlainText would clear.
    selectAll();
    insertPlainText(AText);
    document()->setModified(true);
    if (FProperties.ImmediatePost())
        emit PostValue();
}

bool TqvcxCustomMemo::event(QEvent* AEvent)
{
    if (IsSelectAllKey(AEvent)) {
        AEvent->accept();
        return true;
    }
    return QPlainTextEdit::event(AEvent);
}
