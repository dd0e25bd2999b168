#pragma once
// The "Select Item" picker: the objects below a root object as a tree with a
// search box; returns the object of the focused node on OK. A search lists
// the objects whose names hold the text (any letter case) with their
// ancestors expanded and everything below them; the picker walks only the
// child lists already in memory and loads nothing.
#include "model/qvObjectGuard.h"
#include "shell/forms/qvForm.h"
#include "shell/qvSearchMarks.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TqvcxTreeList;
class TqvcxTreeListColumn;
class TqvcxTreeListNode;
class TqvTreeObject;

class TSelectItemForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TSelectItemForm(QWidget* AOwner = nullptr);

    // Shows the picker modally over the objects below the object the path
    // names (resolved from Root; a path naming nothing shows the tree below
    // Root). AHeader empty: no header panel; ACaption empty: "Select Item".
    // The focused node's object on OK, else nil.
    static TqvTreeObject* Execute(const QString& AHeader, const QString& ACaption, const QString& ARootItem);
    // The same over a root object (nil: Root), for callers that hold one.
    static TqvTreeObject* Execute(const QString& AHeader, const QString& ACaption, TqvTreeObject* ARootItem);

    void SetRootItem(TqvTreeObject* AObject) { FRootItem = AObject; }
    TqvTreeObject* RootItem() const { return FRootItem.Get(); }
    void SetHeader(const QString& AHeader);
    // Re-marks the subtree for the search text and rebuilds the tree (held
    // while the form is inside an update, and run when the update ends).
    void Filter();
    // The focused node's object (nil when none).
    TqvTreeObject* FocusedObject() const;
    const TqvSearchMarks& Marks() const { return FMarks; }
    bool EditChangedWhileUpdating() const { return FEditChangedWhileUpdating; }

    void Localize() override;
    void DoBeginUpdate() override;
    void DoEndUpdate() override;

    QWidget* pnlHeader = nullptr;
    QLabel* lblHeader = nullptr;
    QLabel* lblSearch = nullptr;
    QLineEdit* Edit1 = nullptr;
    TqvcxTreeList* cxTreeList1 = nullptr;
    TqvcxTreeListColumn* cxColumnName = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnShowMeHow = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void EditChanged();
    void AddNodes(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject, QList<TqvcxTreeListNode*>& AMatched,
                  QList<TqvcxTreeListNode*>& ASelected);
    void UpdateOkButton();

    TqvGuardedRef<TqvTreeObject> FRootItem;
    TqvSearchMarks FMarks;
    bool FEditChangedWhileUpdating = false;
};
