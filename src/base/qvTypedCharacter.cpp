/*
 * Gives the first character of a key event's text if it is printable, else a null QChar.
 */
#include "base/qvTypedCharacter.h"

#include <QKeyEvent>

QChar TypedCharacter(const QKeyEvent* AEvent)
{
    if (!AEvent || AEvent->text().isEmpty() ||
        (AEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return QChar();
    const QChar c = AEvent->text().at(0);
    return c.isPrint() ? c : QChar();
}
