/*
 * Wraps a line edit and two spin buttons as one height field. Key presses are filtered on their
 * way to the line edit, while Number() checks the whole text again when it is read. The spin
 * buttons change nothing themselves: they emit a step, and the owner works out the new height and
 * puts it back with SetText().
 */
#include "workspace/gui/qvHeightEdit.h"

#include "base/qvNumberFormat.h"
#include "base/qvTypedCharacter.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TqvHeightEdit::TqvHeightEdit(QWidget* AParent) : QWidget(AParent)
{
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("edtHeightText"));
    FEdit->installEventFilter(this);
    btnUp = new QToolButton(this);
    btnUp->setObjectName(QStringLiteral("btnHeightUp"));
    btnUp->setArrowType(Qt::UpArrow);
    btnDown = new QToolButton(this);
    btnDown->setObjectName(QStringLiteral("btnHeightDown"));
    btnDown->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {btnUp, btnDown})
        b->setFixedSize(16, 11);
    auto* spin = new QVBoxLayout;
    spin->setContentsMargins(0, 0, 0, 0);
    spin->setSpacing(0);
    spin->addWidget(btnUp);
    spin->addWidget(btnDown);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(FEdit, 1);
    layout->addLayout(spin);
    // textChanged fires for SetText() as well as for typing, so a listener that calls SetText()
    // from TextChanged is called again when the text differs.
    connect(FEdit, &QLineEdit::textChanged, this, [this] { emit TextChanged(); });
    connect(btnUp, &QToolButton::clicked, this, [this] { emit Spin(1); });
    connect(btnDown, &QToolButton::clicked, this, [this] { emit Spin(-1); });
}

QString TqvHeightEdit::Text() const { return FEdit->text(); }

void TqvHeightEdit::SetText(const QString& AText) { FEdit->setText(AText); }

bool TqvHeightEdit::Number(double& AValue) const
{
    // "2." is a height being typed: it reads as 2.
    QString text = FEdit->text().trimmed();
    if (text.endsWith(NumberFormat().DecimalSeparator))
        text.chop(1);
    double v = 0;
    // Written as !(v >= 0) rather than v < 0 so that NaN is refused too; AValue keeps its old
    // value on failure.
    if (!TryStrToFloat(text, v) || !(v >= 0))
        return false;
    AValue = v;
    return true;
}

bool TqvHeightEdit::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == FEdit && AEvent->type() == QEvent::KeyPress) {
        // Keys that type nothing (arrows, Backspace, Delete, shortcuts) pass.
        const QChar c = TypedCharacter(static_cast<QKeyEvent*>(AEvent));
        if (c.isNull())
            return false;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            return false;
        const QChar separator = NumberFormat().DecimalSeparator;
        // The selection is taken out first because typing replaces it: with "2.5" wholly selected
        // a separator is accepted, with nothing selected it is refused.
        if (c == separator && !FEdit->text().remove(FEdit->selectedText()).contains(separator))
            return false;
        // Returning true swallows the key, so the line edit never sees it.
        return true;
    }
    return QWidget::eventFilter(AWatched, AEvent);
}
