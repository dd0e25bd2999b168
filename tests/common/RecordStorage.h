#pragma once
// A storage for tests that keeps its records as object XML texts in memory
// (one bank per storage, named by its property "Store"), counts the calls of
// its back-end and logs the posting operations in order.
#include "app/qvStartup.h"
#include "model/qvChangeGroups.h"
#include "base/qvExceptions.h"
#include "model/qvObjectPaths.h"
#include "model/qvObjectXML.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"
#include "model/qvTreeLoading.h"
#include "storage/qvStorage.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

// An item class answering to "Item".
class TqvStoreItem : public TqvTreeObject
{
    QV_CLASS(TqvStoreItem)
};

// The records of one storage: GUID (upper case) to parent GUID and XML text.
struct Bank
{
    struct Record
    {
        QString Parent;
        QString XML;
    };
    QMap<QString, Record> Records;
    QStringList Order;
    // Records of removed objects, kept for the session.
    QMap<QString, Record> Trash;
    void Put(const QString& AKey, const QString& AParent, const QString& AXML)
    {
        if (!Records.contains(AKey))
            Order << AKey;
        Records[AKey] = Record{AParent, AXML};
    }
    QStringList Children(const QString& AParent) const
    {
        QStringList r;
        for (const QString& k : Order)
            if (Records.value(k).Parent == AParent)
                r << k;
        return r;
    }
};
QMap<QString, Bank>& Banks();
// Calls of the back-end, per operation and GUID.
QMap<QString, int>& Calls();
// The posting operations in the order they reached the storages: "begin",
// "end" (with the bank name), "save", "delete", "deleteprop", "moved",
// "restore" (with the key or path).
QStringList& Ops();
inline QString Key(const TqvTreeObject* O) { return O->GetGUID().toUpper(); }
// The key of the last GUID of a GUID path.
inline QString KeyOfPath(const QString& AGUIDPath) { return AGUIDPath.section(QLatin1Char('\\'), -1).toUpper(); }

// Keeps its records in the bank named by its storage-definition property
// "Store", so a storage rebuilt from its partial record finds them again.
class TqvRecordStorage : public TqvStorage
{
    QV_CLASS(TqvRecordStorage)
public:
    QStringList FailSaves;        // GUIDs whose write raises
    QStringList FailDeletes;      // GUIDs whose removal raises
    bool ReenterTreeLoad = false; // the tree load asks for the same object again
    bool ReenterChildrenList = false;

    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override
    {
        TqvStorage::DoUpdateRapidFireVariables(AProperty);
        if (AProperty->NameFlatIs(QStringLiteral("STORE")) && !AProperty->StorageDefinition())
            AProperty->SetStorageDefinition(true);
    }
    Bank& Data() { return Banks()[Properties()->GetFormula(QStringLiteral("Store"))]; }
    QString ParentKey(TqvTreeObject* O) { return O == this || !O->Parent() ? QString() : Key(O->Parent()); }
    void Count(const char* AOperation, TqvTreeObject* O) { ++Calls()[QLatin1String(AOperation) + Key(O)]; }

    int DoObjectChildCount(TqvTreeObject* O) override
    {
        Count("count", O);
        return int(Data().Children(Key(O)).size());
    }
    void DoLoadObject(TqvTreeObject* O) override
    {
        Count("load", O);
        if (!Data().Records.contains(Key(O)))
            return;
        pugi::xml_document doc;
        QString error;
        if (!ParseXMLText(doc, Data().Records.value(Key(O)).XML, &error))
            throw EqvException(QStringLiteral("Malformed record: ") + error);
        O->LoadFromNXML(doc.document_element());
    }
    void Write(TqvTreeObject* O, bool APartial)
    {
        if (FailSaves.contains(Key(O)))
            throw EqvException(QStringLiteral("Disk full"));
        // The stored element is updated in place.
        pugi::xml_document doc;
        const QString old = Data().Records.value(Key(O)).XML;
        if (old.isEmpty() || !ParseXMLText(doc, old))
            doc.reset();
        pugi::xml_node root = doc.document_element();
        if (!root)
            root = doc.append_child("Item");
        if (APartial)
            O->PartialSaveToXML(root);
        else
            O->SaveToNXML(root, O == this);
        Data().Put(Key(O), ParentKey(O), XMLDocumentText(doc));
    }
    void DoSaveObject(TqvTreeObject* O) override
    {
        Count("save", O);
        Ops() << QStringLiteral("save ") + Key(O);
        Write(O, false);
    }
    void DoPartialSaveObject(TqvTreeObject* O) override
    {
        Count("partial", O);
        Write(O, true);
    }
    void ReadChildren(TqvTreeObject* O, bool AFull)
    {
        for (const QString& k : Data().Children(Key(O))) {
            pugi::xml_document doc;
            if (!ParseXMLText(doc, Data().Records.value(k).XML))
                continue;
            pugi::xml_node root = doc.document_element();
            TqvTreeObject* child = AsTreeObject(O->Items()->TqvObjectList::ByGUID(k));
            // Read in loading state: nothing is recorded as a change.
            const bool added = !child;
            if (added) {
                child = TqvTreeObject::CreateFromNXML(root);
                child->BeginLoading();
                O->Items()->Add(child);
            }
            const bool storage = child->InheritsFrom(TqvStorage::StaticClass()) && child != this;
            pugi::xml_node props = root.child("Properties");
            if (AFull || storage) {
                child->Properties()->LoadFromNXML(props);
            } else {
                pugi::xml_document partial;
                pugi::xml_node list = partial.append_child("Properties");
                for (const QString& name : PartialLoadPropertyNames())
                    if (pugi::xml_node n = FindPropertyNode(props, name))
                        list.append_copy(n);
                child->Properties()->LoadFromNXML(list);
            }
            if (storage)
                for (int i = 0; i < child->Properties()->Count(); ++i)
                    child->Properties()->GetProperty(i)->SetStorageDefinition(true);
            if (added)
                child->EndLoading();
            if (AFull)
                child->SetLoaded(true);
        }
    }
    void DoLoadObjectChildrenList(TqvTreeObject* O) override
    {
        Count("list", O);
        if (ReenterChildrenList)
            O->LoadChildrenList();
        ReadChildren(O, false);
    }
    void DoLoadObjectChildren(TqvTreeObject* O) override
    {
        Count("children", O);
        ReadChildren(O, true);
    }
    void DoLoadObjectTree(TqvTreeObject* O) override
    {
        Count("tree", O);
        LoadObject(O);
        LoadObjectChildrenList(O);
        if (ReenterTreeLoad)
            LoadObjectTree(O);
        for (int i = 0; i < O->Items()->Count(); ++i)
            O->Items()->GetItem(i)->LoadTree();
    }
    void DoSaveObjectTree(TqvTreeObject* O) override
    {
        O->Save();
        for (int i = 0; i < O->Items()->Count(); ++i)
            O->Items()->GetItem(i)->SaveTree();
    }
    QString DoGetFilePropertyLocation(TqvLargeFileProperty*) override
    {
        Count("fileloc", this);
        return QStringLiteral("backend");
    }
    void DoBeginPostingChanges() override
    {
        Count("beginpost", this);
        Ops() << QStringLiteral("begin ") + Store();
    }
    void DoEndPostingChanges() override
    {
        Count("endpost", this);
        Ops() << QStringLiteral("end ") + Store();
    }

    // Removal, moves and deleted properties of posted change groups. A
    // removed object's record and payload folder (with those of its
    // descendants) go to the session trash, from which an undo brings them
    // back.
    void DoDeleteObject(const QString& AGUIDPath, TqvTagList*) override
    {
        const QString key = KeyOfPath(AGUIDPath);
        if (FailDeletes.contains(key))
            throw EqvException(QStringLiteral("Access denied"));
        Ops() << QStringLiteral("delete ") + key;
        QStringList keys{key};
        for (int i = 0; i < keys.size(); ++i)
            keys << Data().Children(keys[i]);
        for (const QString& k : keys) {
            if (Data().Records.contains(k)) {
                Data().Trash[k] = Data().Records.take(k);
                Data().Order.removeAll(k);
            }
            MoveFolder(PayloadFolder(k), TrashFolder(k));
        }
    }
    bool DoRestoreObject(TqvTreeObject* AObject, const QString& AGUIDPath, TqvTagList*) override
    {
        const QString key = KeyOfPath(AGUIDPath);
        Ops() << QStringLiteral("restore ") + key;
        QStringList keys{key};
        bool any = false;
        for (int i = 0; i < keys.size(); ++i) {
            const QString k = keys[i];
            for (auto it = Data().Trash.cbegin(); it != Data().Trash.cend(); ++it)
                if (it.value().Parent == k)
                    keys << it.key();
            if (Data().Trash.contains(k)) {
                const Bank::Record r = Data().Trash.take(k);
                Data().Put(k, k == key ? ParentKey(AObject) : r.Parent, r.XML);
                any = true;
            }
            any = MoveFolder(TrashFolder(k), PayloadFolder(k)) || any;
        }
        return any;
    }
    void DoDeleteProperty(const QString& APropertyPath, TqvTagList*) override
    {
        Ops() << QStringLiteral("deleteprop ") + APropertyPath;
    }
    bool ProvidesObjectMoved() const override { return true; }
    void DoObjectMoved(const QString& AOriginalGUIDPath, const QString& ANewGUIDPath, TqvTagList*) override
    {
        const QString key = KeyOfPath(ANewGUIDPath);
        Ops() << QStringLiteral("moved ") + key;
        const QString parent = KeyOfPath(ANewGUIDPath.section(QLatin1Char('\\'), 0, -2));
        if (Data().Records.contains(key))
            Data().Records[key].Parent = parent;
        Q_UNUSED(AOriginalGUIDPath);
    }

    // Payload files: a folder per object (named by its key) under
    // PayloadRoot, which a test sets to a temporary folder.
    QString PayloadRoot;
    QString PayloadFolder(const QString& AKey) const { return PayloadRoot + QStringLiteral("/") + AKey; }
    QString TrashFolder(const QString& AKey) const { return PayloadRoot + QStringLiteral("/.trash/") + AKey; }
    QString Store() { return Properties()->GetFormula(QStringLiteral("Store")); }

private:
    bool MoveFolder(const QString& AFrom, const QString& ATo) const
    {
        if (PayloadRoot.isEmpty() || !QDir(AFrom).exists())
            return false;
        QDir().mkpath(QFileInfo(ATo).path());
        return QDir().rename(AFrom, ATo);
    }
};

// Builders of record-keeping trees for test fixtures (inherit to call them
// unqualified).
struct RecordTreeBuilders
{
    // A record storage keeping its records in the bank ABank.
    static TqvRecordStorage* NewStorage(TqvTreeObject* AParent, const QString& AName, const QString& ABank)
    {
        auto* s = TqvTreeObject::New<TqvRecordStorage>(AParent, false, QString(), AName);
        s->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Store"), ABank);
        return s;
    }
    static TqvTreeObject* NewItem(TqvTreeObject* AParent, const QString& AName)
    {
        return TqvTreeObject::New<TqvStoreItem>(AParent, false, QString(), AName);
    }
    // The stored XML text of a record of a bank, by key or by object.
    static QString Record(const QString& ABank, const QString& AKey) { return Banks()[ABank].Records.value(AKey).XML; }
    static QString Record(const QString& ABank, const TqvTreeObject* O) { return Record(ABank, Key(O)); }

    // The program's wiring (lazy loading, change recording, types, events),
    // with no change groups yet.
    static void ResetProgramWiring()
    {
        InitializeProgramCore();
        ResetChangeGroups();
    }
    // Frees a root tree built with change recording, and its change groups.
    static void DeleteRecordedRoot(TqvTreeObject* ARoot)
    {
        LockChanges(true);
        SetRootObject(nullptr);
        delete ARoot;
        ResetChangeGroups();
    }
};
