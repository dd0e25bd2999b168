#include "editing/settings/qvHotKey.h"

#include "platform/qvKeys.h"

#include <QKeyEvent>

THotKey::THotKey(QWidget* AParent, bool APrimary) : QKeySequenceEdit(AParent), FPrimary(APrimary)
{
    setFocusPolicy(Qt::StrongFocus);
}

void THotKey::SetHotKey(uint16_t AValue)
{
    const bool changed = AValue != FHotKey;
    FHotKey = AValue;
    setKeySequence(qvKeys::ShortcutToKeySequence(AValue));
    if (changed)
        emit HotKeyChanged(AValue);
}

bool THotKey::event(QEvent* AEvent)
{
    // Every key but Tab is the control's own while it has the focus: no
    // program shortcut fires from it.
    if (AEvent->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) {
            AEvent->accept();
            return true;
        }
    }
    if (AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        keyPressEvent(key);
        return true;
    }
    if (AEvent->type() == QEvent::KeyRelease)
        return true;
    return QKeySequenceEdit::event(AEvent);
}

void THotKey::keyPressEvent(QKeyEvent* AEvent)
{
    const int key = AEvent->key();
    Qt::KeyboardModifiers mods = AEvent->modifiers();
    AEvent->accept();
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_unknown:
        return; // a modifier alone is no shortcut yet
    default: break;
    }
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) &&
        !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        SetHotKey(0);
        return;
    }
    // The shifted symbol a keyboard reports (Shift+1 as "!") names the key
    // the table maps onto the same code.
    uint16_t value = qvKeys::KeyCombinationToShortcut(QKeyCombination(mods & ~Qt::MetaModifier, Qt::Key(key)));
    if (value == 0)
        return;
    if (FPrimary && (value & (qvKeys::scShift | qvKeys::scCtrl | qvKeys::scAlt)) == qvKeys::scShift)
        value &= ~qvKeys::scShift;
    SetHotKey(value);
}

void THotKey::keyReleaseEvent(QKeyEvent* AEvent) { AEvent->accept(); }
