/*
 * Offers the objects below a root object as a tree in a drop-down and makes the path of the picked
 * one the edit value. PropertiesChanged and each opening of the drop-down lead to Rebuild, which
 * finds the root, lets FMarks search it with the type filter and the search text, and adds nodes
 * for the objects not marked as skipped. Enter and a click on a node end in Pick, which posts the
 * path and then copies the listed properties from the picked object to the owner of the edited
 * property. FRoot keeps the root of the last rebuild, because Pick makes paths relative to it.
 */
#include "editing/editors/qvcxTreeListEdit.h"

#include "base/qvActionLog.h"
#include "editing/editors/qvEditorPopup.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "shell/qvcxTreeList.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>

// ---- TqvcxTreeListEditProperties --------------------------------------------------------------------

void TqvcxTreeListEditProperties::SetTreeList(const QString& AValue)
{
    Settings().TreeList = AValue;
    Changed();
}

void TqvcxTreeListEditProperties::SetColumnsToShow(const QString& AValue)
{
    Settings().ColumnsToShow = AValue;
    Changed();
}

void TqvcxTreeListEditProperties::SetShowSearch(bool AValue)
{
    Settings().ShowSearch = AValue;
    Changed();
}

void TqvcxTreeListEditProperties::SetReturnFullPath(bool AValue)
{
    Settings().ReturnFullPath = AValue;
    Changed();
}

void TqvcxTreeListEditProperties::SetShow1Level(bool AValue)
{
    Settings().Show1Level = AValue;
    Changed();
}

void TqvcxTreeListEditProperties::SetShowOnlyTypes(const QString& AValue)
{
    Settings().ShowOnlyTypes = AValue;
    Changed();
}

void TqvcxTreeListEditProperties::SetFromProperty(bool AValue)
{
    Settings().FromProperty = AValue;
    Changed();
}

// ---- TqvcxTreeListEdit --------------------------------------------------------------------------------

TqvcxTreeListEdit::TqvcxTreeListEdit(QWidget* AParent)
    : TqvcxCustomEdit(AParent, std::make_unique<TqvcxTreeListEditProperties>())
{
    AddButton(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Drop Down"));
    FPanel = new TqvEditorPopup(this);
    FTreeList = new TqvcxTreeList(FPanel);
    FTreeList->setObjectName(QStringLiteral("TreeList"));
    FTreeList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTreeList->setSelectionMode(QAbstractItemView::SingleSelection);
    FTreeList->SetAllowDragMove(false);
    FTreeList->SetShowPlusIfTreeObjectHasChildren(false);
    FTreeList->setExpandsOnDoubleClick(false);
    FPanel->SetView(FTreeList);
    // PropertiesChanged rebuilds the columns only when ColumnsToShow differs from the text applied
    // last, so the Name column has to be made here.
    RebuildColumns();
    FPanel->OnEnter = [this] {
        TqvcxTreeListNode* node = FTreeList->FocusedNode();
        if (TqvTreeObject* o = node ? node->GetTreeObject() : nullptr)
            Pick(o);
    };
    // A click on a node picks it; a click on its expand button only expands.
    FTreeList->viewport()->installEventFilter(this);
    connect(FPanel->SearchEdit, &QLineEdit::textChanged, this, [this] {
        // Typing rebuilds the tree at once; the flag holds this back while PropertiesChanged
        // clears the search text itself.
        if (!FRebuilding)
            Rebuild();
    });
    FPanel->SearchPanel->setVisible(false);
}

// Removed while the tree still exists, so that events of its later destruction are not sent
// through this object.
TqvcxTreeListEdit::~TqvcxTreeListEdit() { FTreeList->viewport()->removeEventFilter(this); }

TqvcxTreeListEdit* TqvcxTreeListEdit::Create(const TqvEditProperties& ASettings, QWidget* AParent, bool AInplace)
{
    auto* e = new TqvcxTreeListEdit(AParent);
    // The mode comes first, so that applying the settings already finds it.
    e->SetInplace(AInplace);
    e->SetProperties(ASettings);
    return e;
}

QLineEdit* TqvcxTreeListEdit::SearchEdit() const { return FPanel->SearchEdit; }

void TqvcxTreeListEdit::PropertiesChanged()
{
    TqvcxCustomEdit::PropertiesChanged();
    const TqvEditProperties& s = ActiveProperties()->Settings();
    const bool first = !FApplied;
    FApplied = true;
    // The changes are collected in this flag, so that several new settings cost one rebuild
    // instead of one each.
    bool rebuild = first;
    if (first || s.ShowSearch != FShowSearch) {
        FShowSearch = s.ShowSearch;
        FPanel->SearchPanel->setVisible(FShowSearch);
        // Clearing emits textChanged, which would rebuild the tree before the settings below are
        // taken over.
        FRebuilding = true;
        FPanel->SearchEdit->clear();
        FRebuilding = false;
        rebuild = true;
    }
    if (s.ColumnsToShow != FColumnsToShow) {
        FColumnsToShow = s.ColumnsToShow;
        RebuildColumns();
        rebuild = true;
    }
    // Types are compared as split lines, so a changed text that yields the same list causes no
    // rebuild.
    const QStringList types = SettingLines(s.ShowOnlyTypes);
    if (s.FromProperty != FFromProperty || s.TreeList != FTreeListPath || types != FShowOnlyTypes
        || s.Show1Level != FShow1Level) {
        FFromProperty = s.FromProperty;
        FTreeListPath = s.TreeList;
        FShowOnlyTypes = types;
        FShow1Level = s.Show1Level;
        rebuild = true;
    }
    if (rebuild)
        Rebuild();
}

// Also removes all nodes, so a caller that wants a filled tree has to call Rebuild afterwards, as
// PropertiesChanged does.
void TqvcxTreeListEdit::RebuildColumns()
{
    // The first column shows the objects' names; one 150-pixel column per
    // named property follows.
    FTreeList->MyBeginUpdate();
    FTreeList->Model()->Clear();
    FTreeList->ClearColumns();
    TqvcxTreeListColumn* name = FTreeList->AddColumn(QStringLiteral("Name"));
    name->Tag = 1;
    const QStringList columns = SettingLines(FColumnsToShow);
    for (const QString& c : columns)
        FTreeList->AddColumn(c);
    FTreeList->MyEndUpdate();
    // With the name column alone a header would tell nothing, so it is hidden.
    FTreeList->setHeaderHidden(columns.isEmpty());
    QHeaderView* header = FTreeList->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // Section 0 is the stretched name column; two named properties therefore occupy sections 1 and
    // 2.
    for (int i = 1; i <= columns.size(); ++i) {
        header->setSectionResizeMode(i, QHeaderView::Interactive);
        header->resizeSection(i, 150);
    }
}

// FromProperty takes precedence: the path is then ignored, even if the property yields no object.
// Otherwise the path is resolved from the editor's root or, without one, from the root above the
// property's owner. Null means an empty tree; Rebuild catches what the lookup throws.
TqvTreeObject* TqvcxTreeListEdit::FindRootObject()
{
    TqvProperty* p = ActiveProperties()->qvProperty();
    if (FFromProperty)
        return p ? p->GetListObject() : nullptr;
    if (FTreeListPath.isEmpty())
        return nullptr;
    TqvTreeObject* root = RootObject();
    if (!root && p && p->Owner())
        root = PathRoot(p->Owner());
    return root ? root->FindObject(FTreeListPath) : nullptr;
}

// True means the object is not of a wanted type. One matching type is enough to keep it, and an
// empty type list filters nothing.
bool TqvcxTreeListEdit::Filtered(TqvTreeObject* AObject) const
{
    if (FShowOnlyTypes.isEmpty())
        return false;
    for (const QString& type : FShowOnlyTypes)
        if (AObject->IsType(type))
            return false;
    return true;
}

void TqvcxTreeListEdit::Rebuild()
{
    TqvTreeObject* root = nullptr;
    // A failed lookup is logged and treated like a missing root: the old nodes go and the tree
    // stays empty.
    try {
        root = FindRootObject();
    } catch (const std::exception& e) {
        AddToActionLog(QStringLiteral("Tree list \"%1\" could not be read: %2").arg(FTreeListPath,
                                                                                    QString::fromUtf8(e.what())));
    }
    // Set even when null, so Pick cannot build a path relative to the root of an earlier rebuild.
    FRoot = root;
    FMarks.Clear();
    FTreeList->MyBeginUpdate();
    FTreeList->Model()->Clear();
    // Matches are gathered while the tree is filled and expanded only after MyEndUpdate.
    QList<TqvcxTreeListNode*> matched;
    if (root) {
        TqvSearchMarks::TOptions options;
        options.Filtered = [this](TqvTreeObject* AObject) { return Filtered(AObject); };
        // Caught inside the update bracket, so MyEndUpdate runs even after a failure; nodes added
        // before it stay in the tree.
        try {
            // Loads the child lists below the root that are not loaded yet.
            FMarks.Search(root, FPanel->SearchEdit->text(), options);
            // The root itself gets no node; its direct children become the top level.
            TqvTreeObjectList* items = root->Items();
            for (int i = 0; items && i < items->Count(); ++i)
                AddNode(nullptr, items->GetItem(i), matched);
        } catch (const std::exception& e) {
            AddToActionLog(QStringLiteral("Tree list \"%1\" could not be read: %2").arg(FTreeListPath,
                                                                                        QString::fromUtf8(e.what())));
        }
    }
    FTreeList->MyEndUpdate();
    // Aims at a match's first child where it has one, so that the children of the match come into
    // view too.
    for (TqvcxTreeListNode* n : std::as_const(matched))
        FTreeList->ExpandTo(n->Item(0) ? n->Item(0) : n);
}

// Adds the object and, unless Show1Level is set, its descendants by recursion. An object marked
// sfSkip ends the descent, so nothing below it appears either. The marks must come from a search
// made in the same rebuild.
void TqvcxTreeListEdit::AddNode(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject,
                                QList<TqvcxTreeListNode*>& AMatched)
{
    const TqvSearchFlag flag = FMarks.Mark(AObject);
    if (flag == sfSkip)
        return;
    TqvcxTreeListNode* node = FTreeList->Model()->AddNode(AParentNode, AObject);
    // Only the name is written here, into column 0.
    node->SetValues(0, AObject->GetName());
    if (!FShow1Level) {
        TqvTreeObjectList* items = AObject->Items();
        for (int i = 0; items && i < items->Count(); ++i)
            AddNode(node, items->GetItem(i), AMatched);
    }
    // Only direct matches are collected; objects with another mark get a node but are not expanded
    // to.
    if (flag == sfMatched)
        AMatched << node;
}

// Starts at the node after the invisible root and leaves out nodes that carry no object.
QList<TqvTreeObject*> TqvcxTreeListEdit::ShownObjects() const
{
    QList<TqvTreeObject*> out;
    TqvcxTreeListNode* root = FTreeList->Root();
    for (TqvcxTreeListNode* n = root ? root->GetNext() : nullptr; n; n = n->GetNext())
        if (TqvTreeObject* o = n->GetTreeObject())
            out << o;
    return out;
}

void TqvcxTreeListEdit::DoButtonClick(int AIndex)
{
    if (AIndex == 0)
        DropDown();
}

void TqvcxTreeListEdit::keyPressEvent(QKeyEvent* AEvent)
{
    if ((AEvent->key() == Qt::Key_Down && (AEvent->modifiers() & Qt::AltModifier)) || AEvent->key() == Qt::Key_F4) {
        DropDown();
        return;
    }
    TqvcxCustomEdit::keyPressEvent(AEvent);
}

void TqvcxTreeListEdit::DropDown()
{
    // Tested before the rebuild, so a read-only editor does not search the model for nothing.
    if (isReadOnly())
        return;
    // The model may have changed since the last drop-down, and a root taken
    // from another property follows that property's value.
    Rebuild();
    FPanel->DropDown();
}

bool TqvcxTreeListEdit::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Acts on the release, when the press has already been handled by the tree.
    if (AWatched == FTreeList->viewport() && AEvent->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(AEvent);
        const QPoint pos = mouse->position().toPoint();
        // In column 0 the horizontal position decides: if the node's rectangle starts at 40, a
        // click at 25 is left to the tree and one at 45 picks. In the other columns any position
        // picks.
        const QModelIndex index = FTreeList->indexAt(pos);
        // The node's own rectangle starts right of its expand button.
        if (mouse->button() == Qt::LeftButton && index.isValid()
            && (index.column() > 0 || pos.x() >= FTreeList->visualRect(index).left())) {
            TqvcxTreeListNode* node = FTreeList->Model()->NodeOfIndex(index);
            if (TqvTreeObject* o = node ? node->GetTreeObject() : nullptr) {
                Pick(o);
                // The tree does not get the release of a click that picked.
                return true;
            }
        }
    }
    return TqvcxCustomEdit::eventFilter(AWatched, AEvent);
}

void TqvcxTreeListEdit::Pick(TqvTreeObject* AObject)
{
    if (!AObject)
        return;
    TqvTreeObject* root = FRoot.Get();
    // The path is relative only if ReturnFullPath is off and the root is still there; without a
    // root the full path is the fallback.
    const QString value = !root || ActiveProperties()->ReturnFullPath() ? AObject->FullPath()
                                                                         : root->RelativePath(AObject->FullPath());

    // What to copy, read before the value is posted (a host may rebuild its
    // editors when the property changes).
    struct TCopy
    {
        QString Name;
        // The result is copied, not the formula, which could refer to other things from the
        // target's place.
        Value Result;
        TqvClass Class;
        QString Group;
        QString Units;
        QString InputUnits;
    };
    QList<TCopy> copies;
    // Guarded, because posting the value may change the model before the copies are written.
    TqvGuardedRef<TqvTreeObject> owner;
    try {
        if (TqvProperty* p = ActiveProperties()->qvProperty()) {
            owner = p->Owner();
            if (owner.Get())
                for (const QString& name : SettingLines(p->ListPropertiesToSet()))
                    if (TqvProperty* picked = AObject->Properties()->ByName(name))
                        copies << TCopy{name,
                                        picked->GetResultValue(),
                                        picked->ClassType(),
                                        picked->Group(),
                                        picked->GetUnits(),
                                        picked->GetInputUnits()};
        }
    } catch (const std::exception& e) {
        AddToActionLog(QStringLiteral("List Pick failed: %1").arg(QString::fromUtf8(e.what())));
        // Drops what was read before the failure, so a pick copies either the whole set or
        // nothing; the path is still posted.
        copies.clear();
    }

    // This editor may be deleted while the value is posted, so the popup and the signal are
    // reached only through the guard.
    QPointer<TqvcxTreeListEdit> self(this);
    SetTypedText(value);
    if (self)
        FPanel->hide();

    // Needs only locals, so the copies are written even if the editor is gone.
    if (!copies.isEmpty())
        WriteListPick(owner.Get(), [&] {
            for (const TCopy& c : std::as_const(copies))
                if (TqvProperty* target = owner.Get()->Properties()->SetValue(c.Name, c.Result, c.Class, c.Group)) {
                    // Units can be set only on the property SetValue returns, hence after the
                    // value; a null return skips them.
                    target->SetUnits(c.Units);
                    target->SetInputUnits(c.InputUnits);
                }
        });
    if (self)
        emit Picked();
}
