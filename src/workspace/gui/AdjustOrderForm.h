#pragma once
// "Adjust ... Order": a modal dialog that lists a subtree (the job's pages or
// bookmarks) and moves the selected entries up, down, out of their folder,
// into the folder above, to the top or bottom, or by dragging. While it is
// open the form broadcaster holds its messages; the other windows refresh
// once, when it closes.
#include "model/qvObjectGuard.h"
#include "shell/forms/qvForm.h"
#include "shell/qvcxTreeList.h"

class QAction;
class QPushButton;
class QToolBar;
class TAdjustOrderForm;

// The dialog's tree list: after a drag inside it moved the objects, the
// rows follow.
class TAdjustOrderTreeList : public TqvcxTreeList
{
    Q_OBJECT
public:
    explicit TAdjustOrderTreeList(TAdjustOrderForm* AForm);

protected:
    void DragDrop(QObject* ASource, const QPoint& APos) override;

private:
    TAdjustOrderForm* FForm;
};

class TAdjustOrderForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TAdjustOrderForm(QWidget* AParent = nullptr);
    ~TAdjustOrderForm() override;

    // Shows the dialog on the subtree of ARoot (nil: an empty tree); AName is
    // the word of its caption, log lines and change group ("Pages").
    static void Execute(const QString& AName, TqvTreeObject* ARoot);

    void SetRoot(const QString& AName, TqvTreeObject* ARoot);
    // Rebuilds the rows, keeping the selection and the expanded marks.
    void LoadTree();

    void MoveUpClick();
    void MoveDownClick();
    void MoveLeftClick();
    void MoveRightClick();
    void MoveToTopClick();
    void MoveToBottomClick();

    // ---- Notifications -----------------------------------------------------------
    void ObjectAdded(TqvObject* AObject) override;
    void ObjectOrderChanged(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void RefreshForm() override;

    TAdjustOrderTreeList* cxTreeList1 = nullptr;
    QToolBar* Toolbar = nullptr;
    QAction* tbMoveDown = nullptr;
    QAction* tbMoveUp = nullptr;
    QAction* tbMoveLeft = nullptr;
    QAction* tbMoveRight = nullptr;
    QAction* tbMoveToTop = nullptr;
    QAction* tbMoveToBottom = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;

private:
    void AddChildren(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject, int ABefore,
                     const TqvSimpleTreeObjectList* ASelected, QList<TqvcxTreeListNode*>& AExpand,
                     QList<TqvcxTreeListNode*>& ASelect);
    // A row for the object and its shown subtree under AParentNode, before
    // the child at ABefore (-1: last).
    TqvcxTreeListNode* AddRow(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject, int ABefore,
                              const TqvSimpleTreeObjectList* ASelected, QList<TqvcxTreeListNode*>& AExpand,
                              QList<TqvcxTreeListNode*>& ASelect);
    // The row of the object taken to another parent row.
    TqvcxTreeListNode* Reparent(TqvcxTreeListNode* ANode, TqvcxTreeListNode* ANewParent, int ABefore);
    // The selected rows' objects, in tree order.
    QList<TqvGuardedRef<TqvTreeObject>> SelectedObjectsInOrder() const;
    TqvcxTreeListNode* NodeOf(TqvTreeObject* AObject) const;
    void StoreExpanded(const QModelIndex& AIndex, bool AExpanded);

    TqvGuardedRef<TqvTreeObject> FRootObject;
    QString FName;
    bool FLoading = false;
};
