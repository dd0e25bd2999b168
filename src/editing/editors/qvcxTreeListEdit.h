#pragma once
// The editor of properties whose list type is Tree List: a drop-down tree of
// the objects below a root object, with a type filter, a one-level option,
// a search bar and a column per named property. Picking an object (a click
// on its node, or Enter) makes its path (below the root, or full) the edit
// value, posts it, and copies the picked object's properties named by the
// edited property's ListPropertiesToSet, with their units, onto the
// property's item in one change group "List Pick". Without a property
// (the hyperlink dialog) it only sets its value.
#include "editing/editors/qvcxCustomEdit.h"
#include "model/qvObjectGuard.h"
#include "shell/qvSearchMarks.h"

class TqvcxTreeList;
class TqvcxTreeListNode;
class TqvEditorPopup;
class TqvTreeObject;

class TqvcxTreeListEditProperties : public TqvcxCustomEditProperties
{
public:
    // The root object's path from the root of the tree.
    QString TreeList() const { return Settings().TreeList; }
    void SetTreeList(const QString& AValue);
    // Property names, one per line, each a column.
    QString ColumnsToShow() const { return Settings().ColumnsToShow; }
    void SetColumnsToShow(const QString& AValue);
    bool ShowSearch() const { return Settings().ShowSearch; }
    void SetShowSearch(bool AValue);
    // A pick yields the full path instead of the path below the root.
    bool ReturnFullPath() const { return Settings().ReturnFullPath; }
    void SetReturnFullPath(bool AValue);
    // Only the root's direct children are shown.
    bool Show1Level() const { return Settings().Show1Level; }
    void SetShow1Level(bool AValue);
    // Type names, one per line: only objects of these types are offered.
    QString ShowOnlyTypes() const { return Settings().ShowOnlyTypes; }
    void SetShowOnlyTypes(const QString& AValue);
    // The root is the edited property's list object.
    bool FromProperty() const { return Settings().FromProperty; }
    void SetFromProperty(bool AValue);
};

class TqvcxTreeListEdit : public TqvcxCustomEdit
{
    Q_OBJECT
public:
    explicit TqvcxTreeListEdit(QWidget* AParent = nullptr);
    ~TqvcxTreeListEdit() override;

    static TqvcxTreeListEdit* Create(const TqvEditProperties& ASettings, QWidget* AParent, bool AInplace);

    TqvcxTreeListEditProperties* ActiveProperties()
    {
        return static_cast<TqvcxTreeListEditProperties*>(TqvcxCustomEdit::ActiveProperties());
    }

    // Opens the drop-down (nothing for a read-only editor); the tree is
    // built again from the model first.
    void DropDown();
    // Picks the object as a click on its node does.
    void Pick(TqvTreeObject* AObject);

    TqvEditorPopup* Popup() const { return FPanel; }
    TqvcxTreeList* TreeList() const { return FTreeList; }
    QLineEdit* SearchEdit() const;
    // The root object of the tree shown (nil when none).
    TqvTreeObject* TreeRoot() const { return FRoot.Get(); }
    // The search marks of the objects below the root.
    const TqvSearchMarks& Marks() const { return FMarks; }
    // The objects of the top nodes, and all nodes' objects in tree order.
    QList<TqvTreeObject*> ShownObjects() const;

signals:
    void Picked();

protected:
    void PropertiesChanged() override;
    void DoButtonClick(int AIndex) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    TqvTreeObject* FindRootObject();
    bool Filtered(TqvTreeObject* AObject) const;
    void Rebuild();
    void AddNode(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject, QList<TqvcxTreeListNode*>& AMatched);
    void RebuildColumns();

    TqvEditorPopup* FPanel;
    TqvcxTreeList* FTreeList;
    TqvSearchMarks FMarks;
    TqvGuardedRef<TqvTreeObject> FRoot;
    bool FApplied = false;
    bool FRebuilding = false;
    // The settings last applied.
    bool FFromProperty = false;
    QString FTreeListPath;
    QString FColumnsToShow;
    QStringList FShowOnlyTypes;
    bool FShowSearch = false;
    bool FShow1Level = false;
};
