/*
 * Lets the user pick an object from a tree that is filled branch by branch. The constructor lists
 * the root's children, and opening an item makes Expanded list that item's children once. Items
 * carry only a GUID, which is turned back into an object at each use, both for filling a branch
 * and for the final choice.
 */
#include "scripting/gui/qvScriptSelectItemDialog.h"

#include "model/qvTreeObjects.h"
#include "scripting/qvScriptFunctions.h"
#include "storage/qvRoot.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Both roles are kept in column 0: the object's GUID, and whether the item's children have been
// listed.
constexpr int cGuidRole = Qt::UserRole;
constexpr int cFilledRole = Qt::UserRole + 1;

TqvTreeObject* objectOf(const QTreeWidgetItem* AItem)
{
    return AItem ? ScriptFunctions::ObjectAt(AItem->data(0, cGuidRole).toString()) : nullptr;
}

bool mayHaveChildren(TqvTreeObject* AObject)
{
    // A list that is not loaded yet counts as possibly having children, so drawing the expander
    // does not force a load. Such a branch may turn out empty when opened.
    return !AObject->GetChildListLoaded() || (AObject->Items() && AObject->Items()->Count() > 0);
}
}

TqvScriptSelectItemDialog::TqvScriptSelectItemDialog(QWidget* AParent, const QString& AHeader, const QString& ACaption,
                                                     TqvTreeObject* ARoot)
    : QDialog(AParent)
{
    setWindowTitle(ACaption.isEmpty() ? QStringLiteral("Select Item") : ACaption);
    auto* layout = new QVBoxLayout(this);
    Header = new QLabel(AHeader, this);
    Header->setVisible(!AHeader.isEmpty());
    layout->addWidget(Header);
    Tree = new QTreeWidget(this);
    Tree->setHeaderHidden(true);
    layout->addWidget(Tree);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Tree, &QTreeWidget::itemExpanded, this, &TqvScriptSelectItemDialog::Expanded);
    // The double click also makes the item current, so Chosen finds it after accept.
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    // Without any root the tree stays empty and Chosen gives null.
    TqvTreeObject* root = ARoot ? ARoot : Root();
    if (root)
        AddChildren(Tree->invisibleRootItem(), root);
    resize(360, 420);
}

void TqvScriptSelectItemDialog::AddChildren(QTreeWidgetItem* AItem, TqvTreeObject* AObject)
{
    if (!AObject->GetChildListLoaded())
        AObject->LoadChildrenList();
    // Set even when there turn out to be no children, so that an empty branch is not loaded again
    // each time it is opened.
    AItem->setData(0, cFilledRole, true);
    TqvTreeObjectList* items = AObject->Items();
    for (int i = 0; items && i < items->Count(); ++i) {
        TqvTreeObject* child = (*items)[i];
        auto* item = new QTreeWidgetItem(AItem, QStringList(child->GetName()));
        item->setData(0, cGuidRole, ScriptFunctions::GuidOf(child));
        item->setChildIndicatorPolicy(mayHaveChildren(child) ? QTreeWidgetItem::ShowIndicator
                                                             : QTreeWidgetItem::DontShowIndicator);
    }
}

void TqvScriptSelectItemDialog::Expanded(QTreeWidgetItem* AItem)
{
    // The role is unset on a new item and then reads as false.
    if (AItem->data(0, cFilledRole).toBool())
        return;
    if (TqvTreeObject* object = objectOf(AItem))
        AddChildren(AItem, object);
}

TqvTreeObject* TqvScriptSelectItemDialog::Chosen() const { return objectOf(Tree->currentItem()); }

TqvTreeObject* TqvScriptSelectItemDialog::Execute(QWidget* AParent, const QString& AHeader, const QString& ACaption,
                                                  TqvTreeObject* ARoot)
{
    TqvScriptSelectItemDialog dialog(AParent, AHeader, ACaption, ARoot);
    // Chosen has to be read while the dialog still exists, since it asks the tree widget for its
    // current item.
    return dialog.exec() == QDialog::Accepted ? dialog.Chosen() : nullptr;
}
