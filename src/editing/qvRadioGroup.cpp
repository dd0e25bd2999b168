/*
 * Builds a box of radio buttons whose ids are their positions in the list, so the group's checked
 * id serves as the item index, and passes a user's click on as Clicked.
 */
#include "editing/qvRadioGroup.h"

#include <QGridLayout>
#include <QRadioButton>

TqvRadioGroup::TqvRadioGroup(const QString& ACaption, const QStringList& AItems, int AColumns, QWidget* AParent)
    : QGroupBox(ACaption, AParent), FButtons(new QButtonGroup(this))
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    // Guards the division below; with 2 columns, item 3 lands in row 1, column 1.
    const int columns = std::max(1, AColumns);
    for (int i = 0; i < AItems.size(); ++i) {
        auto* b = new QRadioButton(AItems[i], this);
        FButtons->addButton(b, i);
        layout->addWidget(b, i / columns, i % columns);
    }
    connect(FButtons, &QButtonGroup::idClicked, this, &TqvRadioGroup::Clicked);
}

void TqvRadioGroup::SetItemIndex(int AIndex)
{
    if (AIndex == ItemIndex())
        return;
    if (AIndex < 0 || AIndex >= Count()) {
        // A checked exclusive button cannot be unchecked directly.
        FButtons->setExclusive(false);
        for (QAbstractButton* b : FButtons->buttons())
            b->setChecked(false);
        FButtons->setExclusive(true);
        return;
    }
    FButtons->button(AIndex)->setChecked(true);
    // Checking a button by code does not raise idClicked, so the signal is sent by hand; the
    // branch that unchecks the buttons returns without one.
    emit Clicked(AIndex);
}

QRadioButton* TqvRadioGroup::Button(int AIndex) const { return qobject_cast<QRadioButton*>(FButtons->button(AIndex)); }

void TqvRadioGroup::SetItems(const QStringList& AItems)
{
    for (int i = 0; i < AItems.size() && i < Count(); ++i)
        FButtons->button(i)->setText(AItems[i]);
}
