/*
 * Asks which of a list of items to delete and deletes the ones left checked. Execute hands the
 * caller's list to Fill, which makes one checked row per object, and then runs the dialog; the
 * rows are drawn by a delegate that reads the object back from the row's data. YesClick stores the
 * "do not ask" choice, gathers the checked objects and deletes those that are still in the list.
 * The list belongs to the caller and must outlive the dialog, since rows and deletion both depend
 * on it.
 */
#include "workspace/gui/DeleteItemsForm.h"

#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "pages/qvColors.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvGraphic.h"
#include "pages/qvTakeoffItems.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <memory>

namespace {
// The row data under this role is an unowned object pointer, written by Fill and read by the
// delegate and by YesClick.
constexpr int cDeleteItemObjectRole = Qt::UserRole + 1;

// The row: check box, the item's icon fitted to the row's height, its name
// (ellipsis, "&" shown as is) and a colour square near the right end.
class TDeleteItemsDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the whole row itself instead of calling the base class, so the selection background,
    // check box and text colour all have to be handled here. Space is taken from the left for the
    // check box and icon and from the right for the colour square, and the name gets what remains.
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        QStyleOptionViewItem opt(AOption);
        // Fills the copy with the index's own data, such as font and palette, which the option
        // passed in does not yet hold.
        initStyleOption(&opt, AIndex);
        APainter->save();
        APainter->fillRect(opt.rect, opt.state & QStyle::State_Selected ? opt.palette.highlight() : opt.palette.base());
        QRect row = opt.rect;
        // The check box.
        QStyleOptionButton check;
        // Centres a 13 pixel box in the row: a row 21 high leaves 8, so the box starts 4 below the
        // top.
        check.rect = QRect(row.left() + 2, row.top() + (row.height() - 13) / 2, 13, 13);
        check.state = QStyle::State_Enabled
                      | (AIndex.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, APainter);
        row.setLeft(row.left() + 18);
        auto* object = static_cast<TqvTreeObject*>(AIndex.data(cDeleteItemObjectRole).value<void*>());
        int textLeft = row.left();
        int textRight = row.right();
        if (object) {
            if (TqvGraphic* icon = object->Icon()) {
                const QImage image = icon->ToImage();
                if (!image.isNull()) {
                    // The icon may be up to four times as wide as the row is high and keeps its
                    // proportions. In a row 20 high the box is 80 by 18, so a 32 by 32 icon is
                    // drawn 18 by 18.
                    const QRect box(row.left(), row.top() + 1, row.height() * 4, row.height() - 2);
                    const QSize fitted = image.size().scaled(box.size(), Qt::KeepAspectRatio);
                    APainter->drawImage(QRect(box.topLeft(), fitted), image);
                    textLeft += 16;
                }
            }
            // A default QColor is invalid, so an object that is neither a draw object nor a
            // takeoff item gets no square and its name may run to the row's right end.
            QColor colour;
            if (auto* draw = dynamic_cast<TqvDrawObject*>(object))
                colour = ColorToQColor(draw->GetColor());
            else if (auto* item = TqvTakeoffItem::From(object))
                colour = ColorToQColor(item->GetColor());
            if (colour.isValid()) {
                // With the row's right edge at 200, the square starts at 170 and is 12 wide, while
                // the text area is cut back to end at about 168.
                const QRect square(row.right() - 32 + 2, row.top() + 2, 16 - 4, 16 - 4);
                APainter->fillRect(square, colour);
                APainter->setPen(QColor(Qt::lightGray));
                APainter->drawRect(square);
                textRight = row.right() - 32;
            }
        }
        // The width is held at 0 or more, because in a very narrow row the right limit can fall
        // left of the text start.
        const QRect text(textLeft, row.top(), std::max(0, textRight - textLeft), row.height());
        APainter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        const QString name = opt.fontMetrics.elidedText(AIndex.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width());
        APainter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
        // Matches the save above, so the pen set here does not carry over to the next row.
        APainter->restore();
    }
};
}

TDeleteItemsForm::TDeleteItemsForm(QWidget* AParent) : TqvForm(AParent, Qt::Dialog)
{
    setObjectName(QStringLiteral("DeleteItemsForm"));
    lblIcon = new QLabel(this);
    lblIcon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    lblText = new QLabel(this);
    lblText->setWordWrap(true);
    lstItems = new QListWidget(this);
    lstItems->setObjectName(QStringLiteral("lstItems"));
    // The list widget does not take ownership of a delegate; making the list its parent is what
    // frees it.
    lstItems->setItemDelegate(new TDeleteItemsDelegate(lstItems));
    btnCheckAll = new QPushButton(this);
    btnCheckAll->setObjectName(QStringLiteral("btnCheckAll"));
    btnUncheckAll = new QPushButton(this);
    btnUncheckAll->setObjectName(QStringLiteral("btnUncheckAll"));
    lblSure = new QLabel(this);
    chkDoNotAsk = new QCheckBox(this);
    chkDoNotAsk->setObjectName(QStringLiteral("chkDoNotAsk"));
    btnYes = new QPushButton(this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnNo = new QPushButton(this);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    auto* top = new QHBoxLayout;
    top->addWidget(lblIcon, 0, Qt::AlignTop);
    top->addWidget(lblText, 1);
    auto* checks = new QHBoxLayout;
    checks->addWidget(btnCheckAll);
    checks->addWidget(btnUncheckAll);
    checks->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkDoNotAsk);
    buttons->addStretch(1);
    buttons->addWidget(btnYes);
    buttons->addWidget(btnNo);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lstItems, 1);
    layout->addLayout(checks);
    layout->addWidget(lblSure);
    layout->addLayout(buttons);
    // A click anywhere on a row toggles its check.
    connect(lstItems, &QListWidget::itemClicked, this, [](QListWidgetItem* AItem) {
        AItem->setCheckState(AItem->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    connect(btnCheckAll, &QPushButton::clicked, this, [this] { SetAllChecked(true); });
    connect(btnUncheckAll, &QPushButton::clicked, this, [this] { SetAllChecked(false); });
    connect(btnYes, &QPushButton::clicked, this, &TDeleteItemsForm::YesClick);
    // Closes without touching the items or the setting; the "do not ask" choice is stored by
    // YesClick only.
    connect(btnNo, &QPushButton::clicked, this, [this] { SetModalResult(mrNo); });
}

TDeleteItemsForm::~TDeleteItemsForm() = default;

void TDeleteItemsForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(40000, QStringLiteral("Delete Items")));
    // The text resource separates its lines with a carriage return, which is turned into a line
    // feed for the label.
    lblText->setText(rs(40001, QStringLiteral("All sections have been deleted from the following Estimating Items. If "
                                              "these items are no longer needed, they can be deleted now.\r"
                                              "Check the items you would like to delete and click 'Yes'."))
                         .replace(QLatin1Char('\r'), QLatin1Char('\n')));
    btnCheckAll->setText(rs(31, QStringLiteral("Check All")));
    btnUncheckAll->setText(rs(32, QStringLiteral("Uncheck All")));
    lblSure->setText(rs(40002, QStringLiteral("Are you sure you want to delete?")));
    chkDoNotAsk->setText(rs(40003, QStringLiteral("Do not ask again.")));
    btnYes->setText(rs(33, QStringLiteral("&Yes")));
    btnNo->setText(rs(34, QStringLiteral("&No")));
}

// Keeps the caller's pointer for YesClick. A null list gives an empty box, and filling again
// starts by clearing the old rows. Every row starts checked, so pressing "&Yes" straight away
// covers the whole list.
void TDeleteItemsForm::Fill(TqvSimpleTreeObjectList* AList)
{
    FList = AList;
    lstItems->clear();
    for (int i = 0; AList && i < AList->Count(); ++i) {
        TqvTreeObject* object = AList->GetItem(i);
        auto* row = new QListWidgetItem(object->GetName(), lstItems);
        row->setData(cDeleteItemObjectRole, QVariant::fromValue(static_cast<void*>(object)));
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        row->setCheckState(Qt::Checked);
    }
}

void TDeleteItemsForm::SetAllChecked(bool AChecked)
{
    for (int i = 0; i < lstItems->count(); ++i)
        lstItems->item(i)->setCheckState(AChecked ? Qt::Checked : Qt::Unchecked);
}

// Stores the setting first, even when no row is checked, then deletes and closes with mrYes.
void TDeleteItemsForm::YesClick()
{
    if (TqvSettings* s = Settings())
        s->SetSetting(QStringLiteral("NoAskDeleteItemOnLastObject"), Value(chkDoNotAsk->isChecked()), false);
    // The checked objects are gathered before the first deletion, so the loop below no longer
    // depends on the rows. Their pointers may go stale while other items are deleted and are
    // therefore only compared with the list until found in it.
    QList<TqvTreeObject*> checked;
    for (int i = 0; i < lstItems->count(); ++i)
        if (lstItems->item(i)->checkState() == Qt::Checked)
            checked << static_cast<TqvTreeObject*>(lstItems->item(i)->data(cDeleteItemObjectRole).value<void*>());
    PushCursor(crHourGlass);
    IqvFormBroadcaster* forms = qvFormList();
    // BeginUpdate and the hourglass cursor each need their counterpart on both ways out: the
    // normal end and the catch block.
    if (forms)
        forms->BeginUpdate();
    try {
        for (TqvTreeObject* object : checked)
            // An item freed meanwhile has left the (monitored) list.
            if (FList && FList->IndexOf(object) >= 0) {
                // The object leaves the list while it still exists, and only then is it deleted.
                // If the deletion throws, the object is already out of the caller's list.
                FList->Remove(object);
                object->Delete();
            }
    } catch (...) {
        // Undoes the update lock and the cursor, then passes the exception on. The modal result is
        // not set on this path.
        if (forms)
            forms->EndUpdate();
        PopCursor();
        throw;
    }
    if (forms)
        forms->EndUpdate();
    PopCursor();
    SetModalResult(mrYes);
}

bool TDeleteItemsForm::Execute(TqvSimpleTreeObjectList* AList)
{
    std::unique_ptr<TDeleteItemsForm> form(TqvForm::Create<TDeleteItemsForm>());
    form->Fill(AList);
    const int result = form->ShowModal();
    // "&Yes" and "&No" both count as an answer; closing the dialog in another way returns false.
    // The caller sees what was deleted from its list, not from this result.
    return result == mrYes || result == mrNo;
}
