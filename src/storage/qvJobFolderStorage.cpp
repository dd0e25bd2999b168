#include "storage/qvJobFolderStorage.h"

#include "base/qvActionLog.h"
#include "base/qvWholeFile.h"
#include "model/qvObjectXML.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvXMLStorage.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString NormalizeFolder(const QString& AFolder)
{
    QString f = AFolder.trimmed();
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return f;
}

struct LoadingScope
{
    explicit LoadingScope(TqvObject* AObject) : FObject(AObject) { FObject->BeginLoading(); }
    ~LoadingScope() { FObject->EndLoading(); }
    TqvObject* FObject;
};
}

void RegisterJobFolderStorageClass()
{
    QList<TqvClass> present;
    GetQvClassesOfType(TqvTreeObject::StaticClass(), present);
    if (!present.contains(TqvJobFolderStorage::StaticClass()))
        RegisterQvClass(TqvJobFolderStorage::StaticClass());
}

QV_IMPLEMENT_CLASS(TqvJobFolderStorage, TqvStorage)

void TqvJobFolderStorage::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("JobFolderStorage") << QStringLiteral("TqvJobFolderStorage");
}

void TqvJobFolderStorage::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvStorage::DoUpdateRapidFireVariables(AProperty);
    if (!AProperty || !AProperty->NameFlatIs(QStringLiteral("FOLDER")))
        return;
    FFolder = NormalizeFolder(AProperty->ResultAsString());
    if (!AProperty->StorageDefinition())
        AProperty->SetStorageDefinition(true);
}

QString TqvJobFolderStorage::DataFileName() const
{
    return FFolder.isEmpty() ? QString() : DataFileInFolder(FFolder);
}

void TqvJobFolderStorage::BeginXMLNeeded()
{
    if (FXML) {
        ++FXMLNeededCount;
        return;
    }
    auto doc = std::make_unique<pugi::xml_document>();
    const QString file = DataFileName();
    if (!file.isEmpty() && FileKindOf(file) != fkNone) {
        try {
            LoadXML(*doc, file);
        } catch (const std::exception& e) {
            throw EqvException(QStringLiteral("Error loading file: \r\n") + file + QStringLiteral("\r\n\r\n") +
                               ExceptionText(e));
        }
    }
    FXML = std::move(doc);
    ++FXMLNeededCount;
}

void TqvJobFolderStorage::EndXMLNeeded()
{
    if (--FXMLNeededCount > 0)
        return;
    FXMLNeededCount = 0;
    if (!FXML)
        return;
    if (XMLNeedsSaved && !FFolder.isEmpty()) {
        TqvProperty* temp = TqvPropertyList::ByNameFlat(OwnProperties(), QStringLiteral("TEMPFOLDERDECL"));
        if (!(temp && temp->ResultAsBoolean(false))) {
            // Kept open with its changes when anything fails: the next
            // closing call writes.
            const QString file = DataFileName();
            if (!QDir().mkpath(FFolder) || FileKindOf(FFolder) != fkDirectory)
                throw EqvException(QStringLiteral("Unable to save file: ") + file +
                                   QStringLiteral("\r\nUnable to create the folder ") + FFolder);
            try {
                SaveFileSaveLog(QStringLiteral("Saving: ") + file);
                SaveXML(*FXML, file);
            } catch (const std::exception& e) {
                throw EqvException(QStringLiteral("Unable to save file: ") + file + QStringLiteral("\r\n") +
                                   ExceptionText(e));
            }
        }
    }
    XMLNeedsSaved = false;
    FXML.reset();
}

template <class F> void TqvJobFolderStorage::WithXML(F AWork, bool ARaise)
{
    BeginXMLNeeded();
    try {
        AWork();
    } catch (...) {
        try {
            EndXMLNeeded();
        } catch (const std::exception& e) {
            AddToActionLog(QStringLiteral("***") + ExceptionText(e));
        }
        throw;
    }
    try {
        EndXMLNeeded();
    } catch (const std::exception& e) {
        if (ARaise)
            throw;
        AddToActionLog(QStringLiteral("***") + ExceptionText(e));
    }
}

pugi::xml_node TqvJobFolderStorage::LocateNode(const QString& APath)
{
    if (!FXML)
        return pugi::xml_node();
    pugi::xml_node current = FXML->document_element();
    if (!current || APath.isEmpty() || APath == QLatin1String("\\"))
        return current;
    const QStringList names = APath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        pugi::xml_node items = current.child("Items");
        current = items ? NodeWithPropertyName(items, name) : pugi::xml_node();
        if (!current)
            break;
    }
    return current;
}

pugi::xml_node TqvJobFolderStorage::LocateNode(TqvTreeObject* AObject)
{
    return FXML ? ObjectElement(FXML->document_element(), this, AObject, false) : pugi::xml_node();
}

pugi::xml_node TqvJobFolderStorage::ElementForWriting(TqvTreeObject* AObject)
{
    if (!FXML || !AObject)
        return pugi::xml_node();
    pugi::xml_node root = FXML->document_element();
    if (!root && AObject == this)
        root = FXML->append_child("Item");
    return ObjectElement(root, this, AObject, true);
}

int TqvJobFolderStorage::DoObjectChildCount(TqvTreeObject* AObject)
{
    int count = 0;
    WithXML([&] { count = ChildElementCount(LocateNode(AObject)); }, false);
    return count;
}

void TqvJobFolderStorage::DoLoadObject(TqvTreeObject* AObject)
{
    WithXML(
        [&] {
            if (pugi::xml_node el = LocateNode(AObject))
                if (ReadObjectElement(el, AObject))
                    XMLNeedsSaved = true;
        },
        false);
}

void TqvJobFolderStorage::DoDeleteObject(TqvTreeObject* AObject)
{
    WithXML([&] {
        pugi::xml_node el = AObject == this ? pugi::xml_node() : LocateNode(AObject);
        if (el && el.parent().remove_child(el))
            XMLNeedsSaved = true;
    });
}

void TqvJobFolderStorage::DoDeleteObject(const QString& AGUIDPath, TqvTagList* AStorageTags)
{
    const QString relative = StoredRelativeGUIDPath(this, AGUIDPath);
    if (relative.isEmpty())
        return;
    WithXML([&] {
        pugi::xml_node root = FXML->document_element();
        pugi::xml_node el = root ? ElementAtGUIDPath(root, relative) : pugi::xml_node();
        if (el && el != root && el.parent().remove_child(el))
            XMLNeedsSaved = true;
    });
}

void TqvJobFolderStorage::DoSaveObject(TqvTreeObject* AObject)
{
    WithXML([&] {
        pugi::xml_node el = ElementForWriting(AObject);
        if (!el)
            return;
        WriteObjectElement(el, this, AObject);
        XMLNeedsSaved = true;
    });
}

void TqvJobFolderStorage::DoPartialSaveObject(TqvTreeObject* AObject)
{
    WithXML([&] {
        pugi::xml_node el = ElementForWriting(AObject);
        if (!el)
            return;
        AObject->PartialSaveToXML(el);
        XMLNeedsSaved = true;
    });
}

void TqvJobFolderStorage::DoLoadObjectChildrenList(TqvTreeObject* AObject)
{
    WithXML(
        [&] {
            if (ReadChildElements(LocateNode(AObject), this, AObject, false))
                XMLNeedsSaved = true;
        },
        false);
}

void TqvJobFolderStorage::DoLoadObjectChildren(TqvTreeObject* AObject)
{
    WithXML(
        [&] {
            LoadingScope self(this);
            if (ReadChildElements(LocateNode(AObject), this, AObject, true))
                XMLNeedsSaved = true;
        },
        false);
}

void TqvJobFolderStorage::DoLoadObjectTree(TqvTreeObject* AObject)
{
    if (!AObject)
        return;
    WithXML(
        [&] {
            LoadObject(AObject);
            AObject->LoadChildren();
            TqvSimpleTreeObjectList snapshot;
            for (int i = 0; i < TqvObjectList::Count(AObject->Items()); ++i)
                snapshot.Add(AObject->Items()->GetItem(i));
            BeginMonitorList(&snapshot);
            try {
                for (int i = 0; i < snapshot.Count(); ++i)
                    snapshot.GetItem(i)->LoadTree();
            } catch (...) {
                EndMonitorList(&snapshot);
                throw;
            }
            EndMonitorList(&snapshot);
        },
        false);
}

void TqvJobFolderStorage::DoSaveObjectTree(TqvTreeObject* AObject)
{
    if (!AObject)
        return;
    WithXML([&] {
        AObject->Save();
        TqvTreeObjectList* items = AObject->Items();
        for (int i = 0; i < TqvObjectList::Count(items); ++i)
            items->GetItem(i)->SaveTree();
    });
}
