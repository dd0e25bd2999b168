/*
 * Finds the type object an object names, links the object to it so that the type's properties come
 * in, and makes job items from templates. Requests to apply a type arrive through the hooks set by
 * InstallTypeHooks() and are dropped, marked on the object, queued or carried out at once,
 * depending on file-wide counters. LockApplyType() and BlockApplyType() move those counters and
 * must be called in pairs; the last unlock works off the queue, types before the objects that use
 * them. Templates take another path: the copy is made while the forms are held in an update, then
 * its creation step runs, and only a handled copy is handed back.
 */
#include "model/qvTypes.h"

#include "model/qvCopyMove.h"

#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "base/qvWindows.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QSet>
#include <memory>

// The order is part of the logic: StringToTemplateAction() casts the index of the matching text to
// TqvTemplateAction, so a new text must sit at the position of its enum value.
const QStringList TemplateActionStrings = {
    QStringLiteral("None"),    QStringLiteral("Merge"),           QStringLiteral("Record"),
    QStringLiteral("Record SubItem"), QStringLiteral("SubItem"), QStringLiteral("Section SubItem"),
    QStringLiteral("Run Script")};

TOnApplyType FOnApplyType;

namespace {
int32_t gLockApplyTypeCount = 0;
// Depth of the windows' updates opened by applying a type.
int32_t gApplyingTypeDepth = 0;
int32_t gBlockApplyTypeCount = 0;

// Objects waiting for their type while the lock is held. The list is made on first use and kept;
// ApplyTypeHook() checks Contains() before adding, so an object asking twice waits once.
TqvSimpleTreeObjectList* lockQueue()
{
    static TqvSimpleTreeObjectList* queue = [] {
        auto* l = new TqvSimpleTreeObjectList();
        BeginMonitorList(l);
        return l;
    }();
    return queue;
}

QString WithoutBlanks(const QString& AText)
{
    QString r;
    r.reserve(AText.size());
    for (QChar c : AText)
        if (!c.isSpace())
            r += c;
    return r;
}

bool IsTreeClass(TqvClass AClass) { return AClass && AClass->InheritsFrom(TqvTreeObject::StaticClass()); }


// The search starts with the object itself and climbs through the parents; nil when it reaches the
// top without a match.
TqvTreeObject* TakeoffItemOf(TqvTreeObject* AObject)
{
    for (TqvTreeObject* o = AObject; o; o = o->Parent())
        if (ClassNamed(o, "TqvTakeoffItem"))
            return o;
    return nullptr;
}


}

// ---- Template actions -----------------------------------------------------------------

TqvTemplateAction StringToTemplateAction(const QString& AString)
{
    // Blanks and case are ignored on both sides, so "record subitem" matches "Record SubItem" at
    // index 2. Empty and unknown texts both give taNone.
    QString s = WithoutBlanks(AString);
    if (s.isEmpty())
        return taNone;
    // Two further spellings are mapped before the search: "Subitem Part" becomes "Subitem" and
    // ends at index 4, "Section Subitem Part" ends at index 5.
    if (s.compare(QLatin1String("SubitemPart"), Qt::CaseInsensitive) == 0)
        s = QStringLiteral("Subitem");
    else if (s.compare(QLatin1String("SectionSubitemPart"), Qt::CaseInsensitive) == 0)
        s = QStringLiteral("SectionSubitem");
    for (int i = 0; i < TemplateActionStrings.size(); ++i)
        if (WithoutBlanks(TemplateActionStrings[i]).compare(s, Qt::CaseInsensitive) == 0)
            return TqvTemplateAction(i);
    return taNone;
}

// ---- Finding types --------------------------------------------------------------------

TqvTreeObject* TqvTreeObject::FindType()
{
    const QString type = FType;
    if (type.isEmpty())
        return nullptr;
    // A type holding a backslash is a path and is resolved from this object, without the search by
    // name below.
    if (type.contains(QLatin1Char('\\')))
        return FindObject(type);
    TqvTreeObject* root = RootObject();
    if (!root)
        return nullptr;
    TqvTreeObject* candidate = nullptr;
    if (TqvTreeObject* types = root->Items()->ByName(QStringLiteral("Types"))) {
        // Pre-order over the loaded tree below Types; the last match wins.
        // A type object bearing its own type name only sees those before it.
        const bool selfNamed = NameIs(type);
        for (TqvTreeObject* o = types->NextTreeItem(true); o && o->HasAsParent(types) && o != types;
             o = o->NextTreeItem(true)) {
            if (o == this && selfNamed)
                break;
            if (o->NameIs(type))
                candidate = o;
        }
    }
    // Objects below Types take precedence over those below _Types. There the plain name is tried
    // first, then the name with a leading underscore: for "Door" first "Door", then "_Door".
    if (candidate && candidate != this)
        return candidate;
    TqvTreeObject* r = root->FindObject(QStringLiteral("_Types\\!Find(") + type + QLatin1Char(')'));
    if (r && r != this)
        return r;
    return root->FindObject(QStringLiteral("_Types\\!Find(_") + type + QLatin1Char(')'));
}

TqvClass FindClassByType(const QString& AType)
{
    // A registered tree class with the type's own name wins at once, without a look at the type
    // objects.
    TqvClass cls = FindQvClass(AType, false);
    if (IsTreeClass(cls))
        return cls;
    if (TqvTreeObject* root = RootObject()) {
        TqvTreeObject* t = root->FindObject(QStringLiteral("\\Types\\!Find(") + AType + QLatin1Char(')'));
        if (!t)
            t = root->FindObject(QStringLiteral("\\_Types\\!Find(_") + AType + QLatin1Char(')'));
        // Climbs from the type object through what it inherits from until a name is that of a
        // registered tree class. An object named "_Door" is looked up as "Door". The set ends the
        // walk when the links form a circle.
        QSet<TqvTreeObject*> seen;
        for (; t && !seen.contains(t); t = t->InheritsFromObject()) {
            seen.insert(t);
            QString name = t->GetName();
            if (name.startsWith(QLatin1Char('_')))
                name.remove(0, 1);
            cls = FindQvClass(name, false);
            if (IsTreeClass(cls))
                return cls;
        }
    }
    // The fallback when neither the name nor an inherited type leads to a tree class, so callers
    // get a class for unknown types too.
    return TqvItem::StaticClass();
}

TqvSimpleTreeObjectList* TqvTreeObject::GetInheritanceParentList() const
{
    auto* list = new TqvSimpleTreeObjectList();
    // Inserting at the front puts the most distant ancestor first; the object itself is not in the
    // list unless the links lead back to it. Contains() ends the loop on circular links.
    for (TqvTreeObject* t = FInheritsFrom; t && !list->Contains(t); t = t->FInheritsFrom)
        list->Insert(0, t);
    return list;
}

QString TqvTreeObject::GetInheritancePath() const
{
    std::unique_ptr<TqvSimpleTreeObjectList> list(GetInheritanceParentList());
    QString r;
    // Each name is followed by a backslash, the last one too: an object inheriting from B, which
    // inherits from A, gives "A\B\". Without a type the path is empty.
    for (TqvObject* o : *list)
        r += o->GetName() + QLatin1Char('\\');
    return r;
}

// ---- Applying types -------------------------------------------------------------------

namespace {
void ShowApplyingTypeOnSplash(TqvTreeObject* AObject)
{
    IqvShellServices* shell = ShellServices();
    if (!shell->SplashVisible())
        return;
    QString text = AObject->FullPath();
    // Font metrics need a QGuiApplication; under a plain QCoreApplication the path is shown
    // unshortened.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        text = QFontMetrics(QFont(QStringLiteral("Arial"), 18)).elidedText(text, Qt::ElideMiddle, 800);
    shell->SetSplashStatus(QStringLiteral("Loading ") + text, false);
}

void ApplyTypeNow(TqvTreeObject* O)
{
    if (ProcessMessagesWhileApplyingType) {
        QCoreApplication::processEvents();
        SetScreenCursor(ScreenCursor());
    }
    if (FOnApplyType)
        FOnApplyType(O);
    // Applying a type can run code that destroys the object, so self is watched and tested before
    // the object is used again in the steps below.
    TqvTreeObject* self = O;
    TqvMonitorGuard<TqvTreeObject> guard(self);
    O->SetTreeObjectState(O->TreeObjectState() | tosApplyingType);
    ShowApplyingTypeOnSplash(O);
    IqvFormBroadcaster* forms = qvFormList();
    O->BeginUpdate();
    ++gApplyingTypeDepth;
    if (forms)
        forms->BeginUpdate();
    // Undoes the set-up on both the normal and the failing path. Ending the update can itself
    // destroy the object, hence the second test of self. The forms are released only if the
    // broadcaster is still the one that was put into the update. The depth drops last, so
    // ApplyingTypeNow() stays true while the updates end.
    auto finish = [&] {
        if (self) {
            self->EndUpdate();
            if (self)
                self->SetTreeObjectState(self->TreeObjectState() & ~tosApplyingType);
        }
        if (forms && qvFormList() == forms)
            forms->EndUpdate();
        --gApplyingTypeDepth;
    };
    try {
        O->SetInheritsFrom(O->FindType());
        if (self) {
            // With the link made, the Type property is created if missing and written from
            // ItemType(), so it holds the object's own type name whatever the type object brought
            // in.
            TqvProperty* p = O->Properties()->FindOrNew(QStringLiteral("Type"), TqvTypeProperty::StaticClass(),
                                                        QStringLiteral("Item"));
            p->SetAdjust(QString());
            p->SetFormula(O->ItemType());
            // A request made by the steps above finds the object updating and raises this flag; it
            // is cleared before finish() ends the update, since the type has just been applied.
            O->TypeAppliedWhileUpdating = false;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// The order of the tests decides what becomes of a request. Blocked requests are lost, those of an
// updating object only leave a mark on it, and those under the lock are queued. An updating object
// is therefore marked, not queued, even while the lock is held. Force passes all three, but not
// the test for nil or for the root being finalized.
void ApplyTypeHook(TqvTreeObject* O, bool Force)
{
    if (!O || FinalizingRoot)
        return;
    if (gBlockApplyTypeCount > 0 && !Force)
        return;
    if (O->Updating() && !Force) {
        O->TypeAppliedWhileUpdating = true;
        return;
    }
    if (gLockApplyTypeCount > 0 && !Force) {
        if (!lockQueue()->Contains(O))
            lockQueue()->Add(O);
        return;
    }
    ApplyTypeNow(O);
}
}

int32_t LockApplyTypeCount() { return gLockApplyTypeCount; }
bool ApplyingTypeNow() { return gApplyingTypeDepth > 0; }
int32_t BlockApplyTypeCount() { return gBlockApplyTypeCount; }
TqvSimpleTreeObjectList* LockApplyTypeList() { return lockQueue(); }

void LockApplyType(bool ALock)
{
    if (ALock) {
        ++gLockApplyTypeCount;
        return;
    }
    TqvTreeObject* job = OpenJob();
    TqvMonitorGuard<TqvTreeObject> guard(job);
    TqvObject::BeginUpdate(job);
    try {
        // Only the outermost unlock works off the queue, and the count is still 1 while it does:
        // unforced requests made meanwhile join the queue and are handled by the same loop. The
        // loop ends because a call without a stack list takes its item out of the queue.
        if (gLockApplyTypeCount == 1)
            while (lockQueue()->Count() > 0)
                ApplyLockedType(lockQueue()->GetItem(0), nullptr);
    } catch (...) {
        TqvObject::EndUpdate(job);
        // The count drops after a failure too, so the lock is not left held; objects not yet
        // reached stay in the queue.
        --gLockApplyTypeCount;
        throw;
    }
    TqvObject::EndUpdate(job);
    --gLockApplyTypeCount;
}

void ApplyLockedType(TqvTreeObject* AItem, TqvSimpleTreeObjectList* AStackList)
{
    if (!AItem)
        return;
    // The outermost call owns the list of objects in progress, and the recursion passes it on.
    std::unique_ptr<TqvSimpleTreeObjectList> own;
    if (!AStackList) {
        own = std::make_unique<TqvSimpleTreeObjectList>();
        AStackList = own.get();
    }
    TqvTreeObject* t = AItem->FindType();
    // With A of type B and B of type A both queued, A calls for B first, B finds A in progress and
    // returns unapplied, and A is applied. B is still queued and gets its turn later.
    if (t && AStackList->Contains(t))
        return; // a type cycle
    AStackList->Add(AItem);
    TqvTreeObject* item = AItem;
    TqvMonitorGuard<TqvTreeObject> guard(item);
    // The object leaves the queue even when applying failed; otherwise the loop in LockApplyType()
    // would meet it again at the front.
    auto leave = [&] {
        if (item)
            lockQueue()->Remove(item);
        AStackList->Remove(AItem);
    };
    try {
        // A type that is itself waiting is applied first, so that its own inherited properties are
        // in place before this object takes them over.
        if (t && lockQueue()->Contains(t))
            ApplyLockedType(t, AStackList);
        // Forced, because the lock is still held here and an unforced request would only be queued
        // again.
        if (item)
            item->ApplyType(true);
    } catch (...) {
        leave();
        throw;
    }
    leave();
}

// Unlike under the lock, unforced requests made while blocked are not remembered, so unblocking
// applies nothing by itself.
void BlockApplyType(bool ABlock)
{
    if (ABlock)
        ++gBlockApplyTypeCount;
    else
        --gBlockApplyTypeCount;
}

void InstallTypeHooks()
{
    TqvTreeHooks& hooks = TreeHooks();
    hooks.ApplyType = &ApplyTypeHook;
    hooks.LockApplyType = &LockApplyType;
    hooks.BlockApplyType = &BlockApplyType;
    hooks.LeaveApplyTypeQueue = [](TqvTreeObject* O) { lockQueue()->Remove(O); };
}

// Waiting objects are dropped without their type being applied, and the FOnApplyType handler goes
// as well and must be set again. The installed hooks stay.
void ResetApplyTypeState()
{
    gLockApplyTypeCount = 0;
    gBlockApplyTypeCount = 0;
    lockQueue()->Clear();
    FOnApplyType = nullptr;
}

namespace {
void ReApplyTypes(TqvTreeObject* O, const QString& AType)
{
    TqvTreeObject* self = O;
    TqvMonitorGuard<TqvTreeObject> guard(self);
    // An empty type matches any object; otherwise the Type property is compared, ignoring case.
    // The request is unforced, so under the lock taken by ReApplyTypesOnTree() it is queued and
    // carried out at the unlock.
    if (AType.isEmpty() ||
        O->Properties()->GetValueStringFlat(QStringLiteral("TYPE"), QString()).compare(AType, Qt::CaseInsensitive) == 0)
        O->ApplyType(false);
    // Children that are not loaded are left alone; the walk does not load them.
    if (!self || !O->GetChildListLoaded())
        return;
    // Works on a copy of the list, as the calls may change the children. Each child is looked up
    // again before use, so one removed meanwhile is skipped.
    const QList<TqvObject*> children = O->Items()->List();
    for (TqvObject* c : children)
        if (self && O->Items()->IndexOf(c) >= 0)
            ReApplyTypes(static_cast<TqvTreeObject*>(c), AType);
}
}

void TqvTreeObject::ReApplyTypesOnTree(const QString& AType)
{
    PushCursor(crHourGlass);
    // Held over the whole walk, so that the types are applied after the tree has been walked, in
    // the order ApplyLockedType() works out.
    LockApplyType(true);
    try {
        ReApplyTypes(this, AType);
    } catch (...) {
        LockApplyType(false);
        PopCursor();
        throw;
    }
    LockApplyType(false);
    PopCursor();
}

// ---- Templates --------------------------------------------------------------------------

namespace {
TqvTreeObject* CopyTemplate(TqvTreeObject* ATemplate, TqvTreeObject* AParent, const QString& ANewType,
                            TqvClass AClassType)
{
    return ATemplate->CreateCopy(AParent, ccAsNew | ccAutoClassFromType, QString(), ANewType, AClassType);
}

// The class a template applied into the job gets: the takeoff kind its type
// names, found by identifier so that only registered kinds count.
TqvClass TemplateItemClass(TqvTreeObject* ATemplate)
{
    static const char* const kinds[][2] = {
        {"Area", "TqvArea"}, {"Linear", "TqvLinear"}, {"Segment", "TqvSegment"}, {"Count", "TqvCount"}};
    // The first kind that matches and has a registered tree class wins; otherwise the copy keeps
    // the template's class.
    for (const auto& k : kinds)
        if (ATemplate->IsType(QLatin1String(k[0]))) {
            TqvClass cls = FindQvClass(QLatin1String(k[1]), false);
            if (IsTreeClass(cls))
                return cls;
        }
    return ATemplate->ClassType();
}

// Holds the forms in an update for the life of a local variable, so an early return or an
// exception ends the update as well.
struct TTypeFormsUpdate
{
    IqvFormBroadcaster* Forms = qvFormList();
    TTypeFormsUpdate()
    {
        if (Forms)
            Forms->BeginUpdate();
    }
    ~TTypeFormsUpdate()
    {
        if (Forms && qvFormList() == Forms)
            Forms->EndUpdate();
    }
};

// Runs the creation step of a template copy; nil when it was not handled
// (the copy is gone then).
TqvTreeObject* FinishTemplateCopy(TqvTreeObject* AItem, bool SuppressInput, const QString& NewLocation,
                                  bool AllowNeedNewLocation)
{
    if (!AItem)
        return nullptr;
    TqvTreeObject* item = AItem;
    TqvMonitorGuard<TqvTreeObject> guard(item);
    if (SuppressInput)
        TqvTreeObject::SetSuppressEditProperties(item, true);
    // Set before DoOnNew(), so that the creation step can read the location from the object.
    item->NewLocation = NewLocation;
    bool handled = false;
    try {
        item->DoOnNew(handled, QStringLiteral("Apply Template"), AllowNeedNewLocation, true);
    } catch (...) {
        TqvTreeObject::SetSuppressEditProperties(item, false);
        throw;
    }
    // The suppression lasts for the creation step only. The object may be gone by now; item is
    // then nil, which the static setter accepts.
    TqvTreeObject::SetSuppressEditProperties(item, false);
    return handled ? item : nullptr;
}
}

TqvTreeObject* TqvTreeObject::ApplyAsTemplate(bool SuppressInput, const QString& NewLocation)
{
    TqvTreeObject* item = nullptr;
    {
        TTypeFormsUpdate forms;
        TqvClass cls = TemplateItemClass(this);
        TqvTreeObject* job = OpenJob();
        // Without an open job there is nowhere to put the copy. The Takeoff folder, by contrast,
        // is made when it is missing.
        if (!job)
            return nullptr;
        TqvTreeObject* takeoff = job->Items()->FindOrNew(QStringLiteral("Takeoff"), TqvFolder::StaticClass());
        item = CopyTemplate(this, takeoff, QString(), cls);
    }
    // Runs after the block above has released the forms, so the creation step does not work under
    // their update.
    return FinishTemplateCopy(item, SuppressInput, NewLocation, true);
}

TqvTreeObject* TqvTreeObject::ApplyTemplate(TqvTreeObject* ATemplate, bool SuppressInput, const QString& NewLocation)
{
    if (!ATemplate)
        return nullptr;
    TqvTreeObject* item = nullptr;
    {
        TTypeFormsUpdate forms;
        // SUBITEMTYPE lets a template give its copies another type than its own; a missing or
        // empty value falls back to the template's type. No class is passed, unlike in
        // ApplyAsTemplate().
        const QString type =
            ATemplate->Properties()->GetValueStringFlat(QStringLiteral("SUBITEMTYPE"), ATemplate->ItemType());
        item = CopyTemplate(ATemplate, this, type.isEmpty() ? ATemplate->ItemType() : type, nullptr);
    }
    item = FinishTemplateCopy(item, SuppressInput, NewLocation, false);
    // OnApplied runs on the copy, not on the template, and only when the creation step was
    // handled.
    if (item)
        item->ExecuteScript(QStringLiteral("OnApplied"), QStringList());
    return item;
}

// This object is the template. The target is AObject or, when that is nil, the object selected in
// the forms; it may still be nil, which the cases test for.
void TqvTreeObject::ExecuteTemplateAction(TqvTemplateAction AAction, bool SuppressInput, const QString& NewLocation,
                                          TqvTreeObject* AObject)
{
    TqvTreeObject* target = AObject;
    if (!target && qvFormList())
        target = AsTreeObject(qvFormList()->SelectedObject());
    IqvPointerTools* tools = PointerTools();
    auto focus = [&] {
        if (IsType(QStringLiteral("Takeoff Item")))
            tools->FocusActivePlanView();
    };
    auto record = [&](TqvTreeObject* AItem) {
        if (AItem && ClassNamed(AItem, "TqvTakeoffItem"))
            tools->NewSectionRecord(AItem);
    };
    switch (AAction) {
    case taMerge:
        // The names listed are those left out of the merge, so the target keeps its identity, type
        // and place in the order.
        if (target)
            target->Properties()->Merge(Properties(), QStringLiteral("Name,Type,MergeProperties,GUID,OrderIndex"),
                                        false);
        break;
    case taRecord:
        if (tools->AssureActivePageScaled()) {
            focus();
            record(ApplyAsTemplate(SuppressInput, NewLocation));
        }
        break;
    case taRecordSubItem:
        if (tools->AssureActivePageScaled()) {
            // A section does not take the copy itself: the search goes up from its parent to the
            // takeoff item, and without one nothing is applied.
            if (ClassNamed(target, "TqvSection"))
                target = TakeoffItemOf(target->Parent());
            focus();
            if (target)
                record(target->ApplyTemplate(this, SuppressInput, NewLocation));
        }
        break;
    case taSubItem:
        if (target) {
            if (ClassNamed(target, "TqvSection"))
                target = TakeoffItemOf(target->Parent());
            if (target)
                target->ApplyTemplate(this, SuppressInput, NewLocation);
        }
        break;
    case taSectionSubItem:
        // Here a section is a valid target, so the copy goes straight into it instead of up to the
        // takeoff item.
        if (target)
            target->ApplyTemplate(this, SuppressInput, NewLocation);
        break;
    case taRunScript:
        // The script run is the target's own Run, not the template's; a target without that
        // property is left alone.
        if (target && target->Properties()->ByName(QStringLiteral("Run")))
            target->ExecuteScript(QStringLiteral("Run"), QStringList());
        break;
    default:
        break;
    }
}

void TqvTreeObject::DoOnNewTemplate()
{
    // An OnNewTemplate script replaces the edit step altogether.
    if (Properties()->ByName(QStringLiteral("OnNewTemplate"))) {
        ExecuteScript(QStringLiteral("OnNewTemplate"), QStringList());
        return;
    }
    // When the edit returns false the new template is deleted, so a caller must not use the object
    // after this call without checking that it still lives.
    if (!DoEdit(QStringLiteral("New Template")))
        Delete();
}
