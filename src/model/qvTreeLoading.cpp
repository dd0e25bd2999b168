/*
 * Connects tree objects with their storage and their XML form. Load requests reach this code
 * through the function table that InstallTreeLoadingHooks fills, so that call must come before any
 * loading that relies on the hooks. Each request looks for the nearest storage and does nothing
 * when there is none. For XML, writing prepares the "Item" element and hands its "Properties"
 * child to the property list; reading is split into creating an object from the element's class
 * and loading its properties.
 */
#include "model/qvTreeLoading.h"

#include "base/qvExceptions.h"
#include "model/qvObjectXML.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "base/qvWindows.h"
#include "storage/qvStorage.h"

#include <QCoreApplication>

#include <cstring>
#include <iterator>

// May stay unset; LoadTree then runs without processing events or changing the cursor.
std::function<bool()> ProcessMessagesWhileLoadingTreeHook;
const QString cUnregisteredClassTag = QStringLiteral("UnregisteredClass");

struct TqvTreeLoading
{
    static void Load(TqvTreeObject* O)
    {
        if (O->FLoaded || O->Loading() || O->LoadLocked())
            return;
        if (TqvStorage* s = TqvStorage::NearestStorage(O, true))
            s->LoadObject(O);
    }

    // The loading flag turns a nested request for the same list into a no-op. Type application is
    // locked for the whole load and must be released on every way out, or it would stay locked.
    static void LoadChildrenList(TqvTreeObject* O)
    {
        if (O->FChildListLoading || O->GetChildListLoaded())
            return;
        TqvStorage* s = TqvStorage::NearestStorage(O, true);
        if (!s)
            return;
        auto& hooks = TreeHooks();
        if (hooks.LockApplyType)
            hooks.LockApplyType(true);
        O->FChildListLoading = true;
        // The storage call can run code that destroys the object, so the flag is reset through the
        // monitored pointer and not through O.
        TqvTreeObject* guard = O;
        TqvMonitorGuard<TqvTreeObject> monitor(guard);
        auto finish = [&] {
            if (guard)
                guard->FChildListLoading = false;
            // Releasing the lock applies the types of the new children.
            if (hooks.LockApplyType)
                hooks.LockApplyType(false);
        };
        try {
            s->LoadObjectChildrenList(O);
        } catch (...) {
            finish();
            throw;
        }
        finish();
    }

    static void LoadTree(TqvTreeObject* O)
    {
        // Asked once and remembered, so the cursor is popped exactly when it was pushed, even if
        // the hook's answer changes during the load.
        const bool responsive = ProcessMessagesWhileLoadingTreeHook && ProcessMessagesWhileLoadingTreeHook();
        if (responsive) {
            QCoreApplication::processEvents();
            PushCursor(crHourGlass);
        }
        struct Pop
        {
            bool Active;
            ~Pop()
            {
                if (Active)
                    PopCursor();
            }
        } pop{responsive};
        if (TqvStorage* s = TqvStorage::NearestStorage(O, true))
            s->LoadObjectTree(O);
    }

    // Removes and deletes the whole subtree from memory, children before their parents, and marks
    // the object as not loaded so that it can be loaded again. Modified marks are cleared without
    // saving, so changes worth keeping must be saved beforehand.
    static void Unload(TqvTreeObject* O)
    {
        if (O->FUnloading)
            return;
        O->FUnloading = true;
        O->BeginUpdate();
        // The loop works on a copy because unloading takes children out of FItems. The copy is
        // monitored so that children destroyed along the way drop out of it.
        auto* snapshot = new TqvSimpleTreeObjectList();
        for (int i = 0; i < TqvObjectList::Count(O->FItems); ++i)
            snapshot->Add(O->FItems->GetItem(i));
        BeginMonitorList(snapshot);
        try {
            for (int i = snapshot->Count() - 1; i >= 0; --i) {
                // Unloading one child may have removed several entries, leaving the index past the
                // end.
                if (i >= snapshot->Count())
                    continue;
                TqvTreeObject* child = snapshot->GetItem(i);
                child->SetSelected(false);
                child->SetModified(false);
                child->Unload();
                // A child no longer in the snapshot is already gone; touching or deleting it again
                // would use freed memory.
                if (!snapshot->Contains(child))
                    continue;
                // The child's own Unload ended by clearing this flag, so it is set again for the
                // removal and the delete.
                child->FUnloading = true;
                O->FItems->Unload(child);
                snapshot->Remove(child);
                delete child;
            }
        } catch (...) {
            EndMonitorList(snapshot);
            delete snapshot;
            O->FUnloading = false;
            O->EndUpdate();
            throw;
        }
        O->EndUpdate();
        EndMonitorList(snapshot);
        delete snapshot;
        // The flags are reset before DoUnloaded, so code called from there sees an object that is
        // ready to be loaded again.
        O->FUnloading = false;
        O->FLoaded = false;
        O->FChildListLoaded = false;
        O->DoUnloaded();
    }
};

void InstallTreeLoadingHooks()
{
    auto& hooks = TreeHooks();
    hooks.Load = &TqvTreeLoading::Load;
    hooks.LoadChildrenList = &TqvTreeLoading::LoadChildrenList;
    hooks.LoadTree = &TqvTreeLoading::LoadTree;
    hooks.StorageChildCount = [](TqvTreeObject* O) {
        TqvStorage* s = TqvStorage::NearestStorage(O, true);
        // -1 tells "no storage to ask" apart from a storage that reports 0 children.
        return s ? s->ObjectChildCount(O) : -1;
    };
    hooks.IsPartialLoadPropertyName = &IsPartialLoadPropertyName;
}

// ---- Storage operations ---------------------------------------------------------------------

void TqvTreeObject::Unload() { TqvTreeLoading::Unload(this); }

void TqvTreeObject::LoadChildren()
{
    if (TqvStorage* s = TqvStorage::NearestStorage(this, true))
        s->LoadObjectChildren(this);
}

void TqvTreeObject::ChildListNeeded()
{
    if (!GetChildListLoaded())
        LoadChildrenList();
}

void TqvTreeObject::Save()
{
    if (TqvStorage* s = TqvStorage::NearestStorage(this, true))
        s->SaveObject(this);
}

void TqvTreeObject::SaveTree()
{
    if (TqvStorage* s = TqvStorage::NearestStorage(this, true))
        s->SaveObjectTree(this);
}

// ---- The "Item" element ------------------------------------------------------------------------

namespace {
// The element with "Class", "Name" and "GUID"; the "Properties" child reused
// or appended.
pugi::xml_node WriteItemElement(TqvTreeObject* O, pugi::xml_node ANode)
{
    ANode.set_name("Item");
    // The node may be one written earlier; clearing it keeps old attributes from surviving beside
    // the new ones.
    ANode.remove_attributes();
    // An object read under an unregistered class carries that class text in its tag, and the text
    // wins over the class it was actually created with.
    QString cls = O->StorageTags()->GetStrValue(cUnregisteredClassTag);
    if (cls.isEmpty())
        cls = O->DefaultClassIdentifier();
    // The name is stored as its formula, not its calculated result, and is empty when the object
    // has no name property of its own.
    TqvProperty* name = TqvPropertyList::ByNameFlat(O->OwnProperties(), QStringLiteral("NAME"));
    SetAttributeText(ANode, "Class", cls);
    SetAttributeText(ANode, "Name", name ? name->GetFormula() : QString());
    SetAttributeText(ANode, "GUID", O->GetGUID());
    pugi::xml_node props = ANode.child("Properties");
    if (!props)
        props = ANode.append_child("Properties");
    return props;
}

// The class FindQvClass finds for an element's class text, kept for the last
// few texts found (until the registry changes): a tree holds a few classes, so
// most elements need neither a text made nor a lookup. An unregistered text
// is not kept, so it is reported each time it is met.
TqvClass ClassOfText(const char* AText)
{
    struct TEntry
    {
        QByteArray Text;
        TqvClass Class = nullptr;
    };
    struct TCache
    {
        TEntry Entries[4];
        unsigned Next = 0;
        uint64_t Changes = 0;
    };
    // One cache per thread, so no locking is needed for it.
    thread_local TCache cache;
    const uint64_t changes = QvClassRegistryChanges();
    // Any registry change empties all entries, since a kept class might no longer be the one
    // registered for its text.
    if (cache.Changes != changes) {
        for (TEntry& e : cache.Entries)
            e = TEntry();
        cache.Changes = changes;
    }
    const size_t n = strlen(AText);
    for (const TEntry& e : cache.Entries)
        if (e.Class && size_t(e.Text.size()) == n && memcmp(e.Text.constData(), AText, n) == 0)
            return e.Class;
    TqvClass cls = FindQvClass(XMLText(AText), true);
    // Asked again: the message above may have run code that changed the
    // registry.
    if (cls && QvClassRegistryChanges() == changes) {
        // Slots are filled in turn: after 0, 1, 2 and 3 the next text found overwrites slot 0.
        cache.Entries[cache.Next] = TEntry{QByteArray(AText, qsizetype(n)), cls};
        cache.Next = (cache.Next + 1) % std::size(cache.Entries);
    }
    return cls;
}

// Gives null only for an element without a "Class" attribute; an unknown or unsuitable class
// yields a plain TqvTreeObject. The properties are not read here.
TqvTreeObject* CreateFromElement(pugi::xml_node ANode, bool ANative)
{
    pugi::xml_attribute classAttr = FindAttributeNoCase(ANode, "Class");
    if (!classAttr)
        return nullptr;
    TqvClass cls = ClassOfText(classAttr.value());
    const bool known = cls && cls->CreateInstance && cls->InheritsFrom(TqvTreeObject::StaticClass());
    if (!known)
        cls = TqvTreeObject::StaticClass();
    TqvTreeObject* o = AsTreeObject(cls->CreateInstance());
    // Written back under its own class, so a class missing in this run loses
    // nothing.
    if (!known && *classAttr.value())
        o->StorageTags()->SetValue(cUnregisteredClassTag, Value(XMLText(classAttr.value())));
    // Only the native form takes over the stored GUID; otherwise the element's GUID is ignored.
    if (ANative) {
        const pugi::xml_attribute guid = FindAttributeNoCase(ANode, "GUID");
        if (guid && *guid.value())
            TqvTreeObject::ForceGUIDText(o, TqvGUIDText::FromUtf8(guid.value()));
    }
    return o;
}
}

void TqvTreeObject::SaveToXML(pugi::xml_node ANode, bool SkipStorageProperties)
{
    FProperties->SaveToXML(WriteItemElement(this, ANode), SkipStorageProperties);
}

void TqvTreeObject::SaveToNXML(pugi::xml_node ANode, bool SkipStorageProperties)
{
    FProperties->SaveToNXML(WriteItemElement(this, ANode), SkipStorageProperties);
}

void TqvTreeObject::PartialSaveToXML(pugi::xml_node ANode) { FProperties->PartialSaveToXML(WriteItemElement(this, ANode)); }

// The update bracket must be closed on failure too, hence the catch that ends it and rethrows. An
// element without "Properties" leaves the object's properties as they were.
void TqvTreeObject::LoadFromXML(pugi::xml_node ANode)
{
    BeginUpdate();
    try {
        if (pugi::xml_node props = ChildNoCase(ANode, "Properties"))
            FProperties->LoadFromXML(props);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TqvTreeObject::LoadFromNXML(pugi::xml_node ANode)
{
    BeginUpdate();
    try {
        if (pugi::xml_node props = ChildNoCase(ANode, "Properties"))
            FProperties->LoadFromNXML(props);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

QString TqvTreeObject::GetAsXML()
{
    pugi::xml_document doc;
    SaveToNXML(doc.append_child("Item"), false);
    return XMLDocumentText(doc, true);
}

void TqvTreeObject::SetAsXML(const QString& AValue)
{
    pugi::xml_document doc;
    QString error;
    // Parsing comes first, so malformed text raises the exception before the object is touched.
    if (!ParseXMLText(doc, AValue, &error))
        throw EqvException(QStringLiteral("Invalid object XML: ") + error);
    LoadFromXML(doc.document_element());
}

TqvTreeObject* TqvTreeObject::CreateFromXML(pugi::xml_node ANode) { return CreateFromElement(ANode, false); }

TqvTreeObject* TqvTreeObject::CreateFromNXML(pugi::xml_node ANode) { return CreateFromElement(ANode, true); }

// Malformed text gives null here, not an exception. The text is treated as the native form, so a
// GUID in it is taken over.
TqvTreeObject* TqvTreeObject::CreateFromXML(const QString& XMLData)
{
    pugi::xml_document doc;
    if (!ParseXMLText(doc, XMLData))
        return nullptr;
    return CreateFromNXML(doc.document_element());
}
