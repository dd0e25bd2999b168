/*
 * Keeps a pugixml document open across nested begin and end calls, so that work on one storage
 * shares a single read and at most one write of its data file. WithXML wraps a piece of work in
 * such a pair, and LocateNode finds elements only while the document is open. FXML,
 * FXMLNeededCount and XMLNeedsSaved carry the state between the calls, and the folder taken from a
 * property decides where the file lies.
 */
#include "storage/qvJobFolderStorage.h"

#include "model/qvClassRegistryOnce.h"
#include "base/qvActionLog.h"
#include "base/qvExceptionText.h"
#include "base/qvWholeFile.h"
#include "model/qvObjectXML.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "storage/qvFolderStorage.h"

#include <QDir>
#include <QFileInfo>

void RegisterJobFolderStorageClass()
{
    RegisterQvClassOnce(TqvJobFolderStorage::StaticClass());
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
    FFolder = NormalizedStorageFolder(AProperty->ResultAsString());
    if (!AProperty->StorageDefinition())
        AProperty->SetStorageDefinition(true);
}

QString TqvJobFolderStorage::DataFileName() const
{
    // Without a folder the name is empty, which BeginXMLNeeded takes as nothing to read.
    return FFolder.isEmpty() ? QString() : DataFileInFolder(FFolder);
}

void TqvJobFolderStorage::BeginXMLNeeded()
{
    // A document kept after a failed write is picked up here too, with the count back at 1;
    // reading the file again would lose its changes.
    if (FXML) {
        ++FXMLNeededCount;
        return;
    }
    // Loaded into a local first: if LoadXML throws, FXML and the count stay as they were, so a
    // begin that raised must not be followed by an end.
    auto doc = std::make_unique<pugi::xml_document>();
    const QString file = DataFileName();
    if (!file.isEmpty() && FileKindOf(file) != fkNone) {
        try {
            LoadXML(*doc, file);
            // Dropping duplicates changes the document, so even a pure read then writes the file
            // at its outermost end.
            if (DropDuplicateGUIDElements(doc->document_element(), file))
                XMLNeedsSaved = true;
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
    // Reached without a write as well: when TEMPFOLDERDECL is true, the changes go away with the
    // document.
    XMLNeedsSaved = false;
    FXML.reset();
}

void TqvJobFolderStorage::WithXML(const std::function<void()>& AWork, TqvXMLWork AKind)
{
    BeginXMLNeeded();
    try {
        AWork();
    } catch (...) {
        // The exception from the work must reach the caller, so a failure while closing is only
        // logged.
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
        // A read hands its result back; the failed write waits for the next one.
        if (AKind != xwRead)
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
    // Empty parts are skipped, so "\A\\B" and "A\B" both lead to B below A.
    const QStringList names = APath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        pugi::xml_node items = current.child("Items");
        current = items ? NodeWithPropertyName(items, name) : pugi::xml_node();
        if (!current)
            break;
    }
    return current;
}

