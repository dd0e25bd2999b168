#pragma once
// The editor of type properties: a combo box of every item type below
// \Types and \_Types, sorted ignoring case (equal names in arrival order); a
// type named "_X" is also listed as "X" unless that name is there. The list
// is built when the editor takes its settings. Each row shows the type's
// icon and its name.
#include "editing/editors/qvPropertyEditSupport.h"
#include "model/qvObjectGuard.h"

#include <QComboBox>
#include <QList>
#include <QStyledItemDelegate>

class TqvTreeObject;

struct TqvTypeEntry
{
    QString Name;
    TqvGuardedRef<TqvTreeObject> Type;
};

// The entries of the type list for ARoot (its children "Types" and "_Types").
QList<TqvTypeEntry> TypePopupEntries(TqvTreeObject* ARoot);

class TqvTypePopupEdit : public QComboBox
{
    Q_OBJECT
public:
    explicit TqvTypePopupEdit(QWidget* AParent = nullptr);

    TqvcxCustomEditProperties* ActiveProperties() { return &FProperties; }
    void SetProperties(const TqvEditProperties& ASettings) { FProperties.Assign(ASettings); }
    // The type object of the item at AIndex (nil when gone).
    TqvTreeObject* TypeObject(int AIndex) const;
    void showPopup() override;

private:
    void PropertiesChanged();
    TqvcxCustomEditProperties FProperties;
    QList<TqvTypeEntry> FEntries;
    bool FBuilt = false;
};

// Draws a type row: the row filled, the icon 1 pixel from the left, the text
// from 20 pixels; rows are 18 pixels high.
class TqvTypeItemDelegate : public QStyledItemDelegate
{
public:
    explicit TqvTypeItemDelegate(TqvTypePopupEdit* AEdit);
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
    QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;

private:
    TqvTypePopupEdit* FEdit;
};
