#pragma once
// The editor of path properties: a text with a drop-down of the whole object
// tree from Root. Each drop-down rebuilds the tree from what is loaded (a
// branch whose child list is not loaded shows only its expand button);
// expanding a node loads that one child list. A click on a node or Enter
// gives the object's full path, closes the drop-down and posts the value.
#include "editing/editors/qvPropertyEditSupport.h"

#include <QFrame>
#include <QLineEdit>

class TqvcxTreeList;
class TqvcxTreeListNode;
class TqvTreeObject;

class TqvPathPopupEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TqvPathPopupEdit(QWidget* AParent = nullptr);
    ~TqvPathPopupEdit() override;

    TqvcxCustomEditProperties* ActiveProperties() { return &FProperties; }
    void SetProperties(const TqvEditProperties& ASettings) { FProperties.Assign(ASettings); }

    // Opens the drop-down (rebuilding its tree); closes it.
    void DropDown();
    void CloseUp();
    bool DroppedDown() const;
    TqvcxTreeList* TreeList() const { return FTree; }
    // The path of the object the drop-down's tree starts at (empty: Root).
    QString RootPath;
    QFrame* Popup() const { return FPopup; }
    // What a click on the node or Enter does: its object's full path becomes
    // the text, the drop-down closes and the value is posted.
    void PickNode(TqvcxTreeListNode* ANode);

signals:
    void PostValue();

protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    void Rebuild();
    void AddChildren(TqvcxTreeListNode* ANode, TqvTreeObject* AObject);
    void NodeExpanded(const QModelIndex& AIndex);

    TqvcxCustomEditProperties FProperties;
    QFrame* FPopup;
    TqvcxTreeList* FTree;
};
