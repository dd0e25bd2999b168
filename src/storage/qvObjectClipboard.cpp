/*
 * Turns tree objects and properties into lines of clipboard text, and such lines back into copies.
 * Copying and pasting both go through ClipboardService(), so an installed service replaces the
 * clipboard for the two alike. A paste looks each line up in the tree as it is now, so it copies
 * an object's state at paste time, not at copy time. The public paste functions choose the target
 * and a rule for order indexes; PasteObjects and PasteProperties open the change group, hold the
 * locks and post the changes, also when a copy throws.
 */
#include "storage/qvObjectClipboard.h"

#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "model/qvObjectPaths.h"
#include "model/qvServices.h"
#include "base/qvWindows.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <memory>

// ---- Clipboard service -------------------------------------------------------------------------------

QString IqvClipboardService::Text()
{
    // The cast gives null when there is no application object or only a console one;
    // QGuiApplication::clipboard() may be asked only when a GUI application exists.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QClipboard* c = QGuiApplication::clipboard())
            return c->text();
    return FText;
}

// The text is kept in FText in either case, so Text() can still answer in a process without a GUI
// clipboard.
void IqvClipboardService::SetText(const QString& AText)
{
    FText = AText;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QClipboard* c = QGuiApplication::clipboard())
            c->setText(AText);
}

namespace {
// Returns a reference to the static pointer, so that SetClipboardService can assign through it.
IqvClipboardService*& installedClipboard()
{
    static IqvClipboardService* service = nullptr;
    return service;
}

QStringList ClipboardLines()
{
    // A run of line ends counts as one separator, so "\r\n" and "\n" texts split alike. Together
    // with the trimming below, a text of "{A}", an empty line and " {B} " gives "{A}" and "{B}".
    static const QRegularExpression re(QStringLiteral("[\r\n]+"));
    QStringList r;
    for (const QString& line : ClipboardService()->Text().split(re, Qt::SkipEmptyParts)) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            r << t;
    }
    return r;
}

// Lookups of text from outside: a line that names nothing, or that the path
// syntax refuses, finds nothing.
TqvTreeObject* ResolveObject(const QString& ALine)
{
    // The exception is caught for each line, so one malformed line does not stop the lines after
    // it.
    try {
        // With a root its answer is final, even when it is null; the GUID index serves only while
        // no root is set.
        if (TqvTreeObject* root = RootObject())
            return root->FindObject(ALine);
        if (ALine.startsWith(QLatin1Char('{')))
            return GUIDIndex()->Get(ALine);
    } catch (const std::exception&) {
    }
    return nullptr;
}

TqvProperty* ResolveProperty(const QString& ALine)
{
    try {
        if (TqvTreeObject* root = RootObject())
            return root->FindProperty(ALine);
        // Without a root the line is cut at its first backslash: "{A}\Width" looks up "{A}" in the
        // index and then "Width" on the object found. A line with no backslash finds nothing.
        const qsizetype slash = ALine.indexOf(QLatin1Char('\\'));
        if (ALine.startsWith(QLatin1Char('{')) && slash > 0)
            if (TqvTreeObject* o = GUIDIndex()->Get(ALine.left(slash)))
                return o->FindProperty(ALine.mid(slash + 1));
    } catch (const std::exception&) {
    }
    return nullptr;
}

void LockApplyType(bool ALock)
{
    if (TreeHooks().LockApplyType)
        TreeHooks().LockApplyType(ALock);
}


// The shared steps of PasteAt and PasteInto: AParent receives the copies,
// AOrderIndex gives the order index of the i-th copy.
TqvTreeObject* PasteObjects(TqvTreeObject* AParent, bool SkipSections, bool PasteTakeoffItemIfSection,
                            const std::function<double(int)>& AOrderIndex)
{
    // The group is opened before anything is copied, so that the copies fall into it and not into
    // an earlier one.
    NewChangeGroup(cgsPaste);
    TqvTreeObject* job = OpenJob();
    TqvMonitorGuard<TqvTreeObject> jobGuard(job);
    TqvObject::BeginUpdate(job);
    IqvFormBroadcaster* forms = qvFormList();
    if (forms)
        forms->LockMessages(true);
    LockApplyType(true);
    // The copies post together when the batch closes: one group, one undo.
    auto batch = std::make_unique<TqvCopyBatch>();
    auto list = std::make_unique<TqvSimpleTreeObjectList>();
    BeginMonitorList(list.get());
    TqvTreeObject* result = nullptr;
    TqvMonitorGuard<TqvTreeObject> resultGuard(result);
    // Undoes the set-up above and runs exactly once, after the loop or from the catch. The list
    // leaves monitoring before it is freed, the batch closes before PostChanges so that its copies
    // are there to post, and the forms are released and refreshed last, when the changes are
    // posted.
    auto finish = [&] {
        EndMonitorList(list.get());
        list.reset();
        TqvObject::EndUpdate(job);
        LockApplyType(false);
        batch.reset();
        PostChanges();
        if (forms) {
            forms->LockMessages(false);
            forms->RefreshForms();
        }
    };
    try {
        GetClipboardObjects(list.get());
        list->RemoveChildObjects();
        if (PasteTakeoffItemIfSection) {
            // The loop removes from and adds to the list, so it walks a snapshot.
            const QList<TqvObject*> snapshot = list->List();
            for (TqvObject* o : snapshot)
                if (auto* section = dynamic_cast<TqvSection*>(o)) {
                    // A section is taken out even when it has no takeoff item, and then nothing
                    // replaces it. Two sections of one item put that item in once, because of the
                    // Contains test.
                    list->Remove(section);
                    if (TqvTakeoffItem* item = section->ParentTakeoffItem())
                        if (!list->Contains(item))
                            list->Add(item);
                }
        }
        const int options = ccConvertStoragesToItems | (SkipSections ? ccSkipSections : 0);
        // A null AParent skips the loop, so the group and locks are still closed properly and the
        // result is null.
        for (int i = 0; i < list->Count() && AParent; ++i) {
            TqvTreeObject* copy = list->GetItem(i)->CreateCopy(AParent, options);
            if (!copy)
                continue;
            // The index comes from the position in the source list, so an object that gives no
            // copy leaves a gap: with base 5 and the second of three failing, PasteAt gives 6 and
            // 8.
            copy->SetOrderIndex(AOrderIndex(i));
            if (!result)
                result = copy;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return result;
}

// The shared steps of both property pastes.
TqvProperty* PasteProperties(TqvPropertyList* ATarget, const QString& AGroup,
                             const std::function<double(int)>& AOrderIndex)
{
    NewChangeGroup(cgsPasteProperties);
    // The list is read before the lock is taken, so an exception while reading cannot leave the
    // lock held.
    auto list = std::unique_ptr<TqvSimplePropertyList>(GetClipboardProperties());
    LockApplyType(true);
    TqvProperty* result = nullptr;
    try {
        for (int i = 0; i < list->Count() && ATarget; ++i) {
            TqvProperty* copy = list->GetItem(i)->CreateCopy(ATarget, AGroup);
            copy->SetOrderIndex(AOrderIndex(i));
            if (!result)
                result = copy;
        }
    } catch (...) {
        // The same three steps as after a good run: properties copied before the failure are
        // posted too, and the caller still gets the exception.
        LockApplyType(false);
        list.reset();
        PostChanges();
        throw;
    }
    LockApplyType(false);
    list.reset();
    PostChanges();
    return result;
}
}

// Passing null to SetClipboardService brings the fallback back. An installed service is not freed
// here, so its owner must keep it alive while it is installed.
IqvClipboardService* ClipboardService()
{
    static IqvClipboardService fallback;
    return installedClipboard() ? installedClipboard() : &fallback;
}

void SetClipboardService(IqvClipboardService* AService) { installedClipboard() = AService; }

// ---- Copy --------------------------------------------------------------------------------------------------

void CopyObjects(const TqvSimpleTreeObjectList* AList)
{
    QString text;
    // A null or empty list still writes an empty text, which replaces the references of an earlier
    // copy.
    if (AList)
        for (int i = 0; i < AList->Count(); ++i)
            text += AList->GetItem(i)->GetGUID() + QStringLiteral("\r\n");
    ClipboardService()->SetText(text);
}

void CopyProperties(const TqvSimplePropertyList* AList)
{
    QString text;
    if (AList)
        for (int i = 0; i < AList->Count(); ++i) {
            TqvProperty* p = AList->GetItem(i);
            // A property without an owner has no GUID to be found by and is left out.
            if (TqvTreeObject* owner = p->Owner())
                text += owner->GetGUID() + QLatin1Char('\\') + p->GetName() + QStringLiteral("\r\n");
        }
    ClipboardService()->SetText(text);
}

// ---- Reading -----------------------------------------------------------------------------------------------

void GetClipboardObjects(TqvSimpleTreeObjectList* AList)
{
    if (!AList)
        return;
    for (const QString& line : ClipboardLines())
        if (TqvTreeObject* o = ResolveObject(line))
            AList->Add(o);
}

TqvSimpleTreeObjectList* GetClipboardObjects()
{
    auto* list = new TqvSimpleTreeObjectList();
    GetClipboardObjects(list);
    return list;
}

void GetClipboardProperties(TqvSimplePropertyList* AList)
{
    if (!AList)
        return;
    for (const QString& line : ClipboardLines())
        if (TqvProperty* p = ResolveProperty(line))
            AList->Add(p);
}

TqvSimplePropertyList* GetClipboardProperties()
{
    auto* list = new TqvSimplePropertyList(true);
    GetClipboardProperties(list);
    return list;
}

// ---- Paste -------------------------------------------------------------------------------------------------

TqvTreeObject* PasteAt(TqvTreeObject* AObject, bool SkipSections, bool PasteTakeoffItemIfSection)
{
    if (!AObject)
        return nullptr;
    PushCursor(crHourGlass);
    // Taken once before the paste and captured by value, so the copies count from the same start
    // even if AObject's index changes meanwhile.
    const double base = AObject->GetOrderIndex();
    TqvTreeObject* r = nullptr;
    try {
        r = PasteObjects(AObject->Parent(), SkipSections, PasteTakeoffItemIfSection,
                         [base](int i) { return base + i + 1; });
    } catch (...) {
        // The cursor is popped on both ways out, else the hourglass would stay after a failed
        // paste.
        PopCursor();
        throw;
    }
    PopCursor();
    return r;
}

TqvTreeObject* PasteInto(TqvTreeObject* AObject, bool SkipSections, bool PasteTakeoffItemIfSection)
{
    if (!AObject)
        return nullptr;
    // The count is asked again for each copy, after that copy was created, so the index follows
    // the growing child list and not i.
    return PasteObjects(AObject, SkipSections, PasteTakeoffItemIfSection,
                        [AObject](int) { return double(AObject->Items()->Count() + 1); });
}

TqvProperty* PastePropertiesAt(TqvProperty* AProp)
{
    if (!AProp)
        return nullptr;
    const double base = AProp->GetOrderIndex();
    // Uses the same numbering as PasteAt: an AProp with index 2 gives its copies 3, 4 and so on.
    return PasteProperties(AProp->List(), AProp->Group(), [base](int i) { return base + i + 1; });
}

TqvProperty* PastePropertiesAt(TqvTreeObject* AObject, const QString& AGroup)
{
    if (!AObject)
        return nullptr;
    TqvPropertyList* props = AObject->Properties();
    return PasteProperties(props, AGroup, [props](int) { return double(props->Count()); });
}
