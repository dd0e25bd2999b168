#pragma once
// The item chooser of the script function SelectItemDialog: a header text,
// the object tree below a root (children listed when a branch opens) and
// OK/Cancel. A plain stand-in until the program's own chooser is built.
#include <QDialog>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class TqvTreeObject;

class TqvScriptSelectItemDialog : public QDialog
{
    Q_OBJECT
public:
    TqvScriptSelectItemDialog(QWidget* AParent, const QString& AHeader, const QString& ACaption, TqvTreeObject* ARoot);
    // Shows the chooser modally; the chosen object, nil when cancelled or
    // nothing is chosen. ARoot nil: the whole tree.
    static TqvTreeObject* Execute(QWidget* AParent, const QString& AHeader, const QString& ACaption,
                                  TqvTreeObject* ARoot);

    // The chosen object now; nil when none (or it is gone).
    TqvTreeObject* Chosen() const;
    QLabel* Header = nullptr;
    QTreeWidget* Tree = nullptr;

private:
    // Items hold their object's GUID, never its address: the tree may
    // change while the chooser is open.
    void AddChildren(QTreeWidgetItem* AItem, TqvTreeObject* AObject);
    void Expanded(QTreeWidgetItem* AItem);
};
