/*
 * Keeps one XML document in memory for the length of a bracketed run and writes it back to its
 * file when something in it changed. Work enters through WithXML or the posting calls, which share
 * one nesting count: the outermost begin parses the file named by the FILENAME property, and the
 * outermost end saves the document and drops it. Large images take the same path, found by the
 * owner's element, its Properties child and then the property's GUID. After a failed write the
 * document and the set of pending GUIDs stay, so a count of zero does not prove that no document
 * is open.
 */
#include "storage/qvXMLStorage.h"

#include "model/qvClassRegistryOnce.h"
#include "base/qvActionLog.h"
#include "base/qvExceptionText.h"
#include "base/qvLocalize.h"
#include "base/qvWholeFile.h"
#include "model/qvImageProperty.h"
#include "model/qvObjectXML.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvTextProperty.h"
#include "storage/qvFolderStorage.h"

namespace {
QString NormalizeFileName(const QString& AFileName)
{
    QString f = AFileName.trimmed();
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return f;
}
}

// ---- TqvXMLStorage -------------------------------------------------------------------------------

TqvXMLStorageHooks& XMLStorageHooks()
{
    static TqvXMLStorageHooks hooks;
    return hooks;
}

void RegisterXMLStorageClass()
{
    RegisterQvClassOnce(TqvXMLStorage::StaticClass());
}

QV_IMPLEMENT_CLASS(TqvXMLStorage, TqvStorage)

void TqvXMLStorage::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("XMLStorage") << QStringLiteral("TqvXMLStorage");
}

void TqvXMLStorage::OnNew()
{
    // Names the tree object's own OnNew, so an override in a storage class between the two is
    // passed over.
    TqvTreeObject::OnNew();
    if (!TqvPropertyList::ByNameFlat(OwnProperties(), QStringLiteral("TYPE")))
        Properties()->SetValue(QStringLiteral("Type"), Value(QStringLiteral("XML Storage")),
                               TqvTypeProperty::StaticClass(), QStringLiteral("Item"));
    AddDefinitionInput(QStringLiteral("FileName"), TqvFileNameProperty::StaticClass());
}

void TqvXMLStorage::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvStorage::DoUpdateRapidFireVariables(AProperty);
    if (!AProperty || !AProperty->NameFlatIs(QStringLiteral("FILENAME")))
        return;
    // Both the read and the write use this cached name, so a change while a document is open
    // decides where that document is written.
    FFileName = NormalizeFileName(AProperty->ResultAsString());
    if (!AProperty->StorageDefinition())
        AProperty->SetStorageDefinition(true);
}

void TqvXMLStorage::BeginXMLNeeded()
{
    // Counted before the early returns, so that each begin needs exactly one end, also when no
    // file is named.
    ++FXMLNeededCount;
    // Either a nested begin or a document kept after a failed write; reading again would lose its
    // changes.
    if (FXML)
        return;
    // Stays an empty document when the name is blank or the file kind is fkNone; LocateNode then
    // answers with a nil root.
    FXML = std::make_unique<pugi::xml_document>();
    FReadFailed = false;
    FPendingObjects.clear();
    if (FFileName.isEmpty() || FileKindOf(FFileName) == fkNone)
        return;
    try {
        LoadXML(*FXML, FFileName);
        // Dropping a duplicate counts as a change, so even a run that only reads ends with a
        // write.
        if (DropDuplicateGUIDElements(FXML->document_element(), FFileName))
            XMLNeedsSaved = true;
        FLoadingErrorShown = false;
        if (XMLStorageHooks().FileRead)
            XMLStorageHooks().FileRead(FFileName);
    } catch (const std::exception& e) {
        // Read as empty; the file is kept beside before anything is written
        // in its place.
        FXML->reset();
        FReadFailed = true;
        // One message for a row of failures: the flag falls again only after a read that succeeds.
        if (!FLoadingErrorShown) {
            FLoadingErrorShown = true;
            const QString text =
                LocalizedOr(gsErrorLoadingXMLStorage, QStringLiteral("Error loading from XML Storage file.")) +
                QStringLiteral("\r\n") + FFileName + QStringLiteral("\r\n\r\n") + ExceptionText(e);
            AddToActionLog(QStringLiteral("***") + text);
            DialogService()->MessageDlg(text, mtError, mbOK);
        }
    }
}

void TqvXMLStorage::EndXMLNeeded()
{
    // With three begins open, the first two ends leave 2 and 1 and return; the third reaches 0 and
    // closes.
    if (--FXMLNeededCount > 0)
        return;
    // A surplus end would leave -1 and put the next begin and end out of step.
    FXMLNeededCount = 0;
    if (!FXML)
        return;
    if (XMLNeedsSaved && !FFileName.isEmpty()) {
        try {
            // Before the save, which puts the new document in the old file's place.
            if (FReadFailed)
                KeepUnreadableXMLFile(FFileName);
            SaveFileSaveLog(QStringLiteral("Saving: ") + FFileName);
            SaveXML(*FXML, FFileName);
        } catch (const std::exception& e) {
            // The document stays open with its changes for the next
            // closing run; its objects stay modified.
            FWriteFailure = LocalizedOr(gsErrorSavingXMLStorage, QStringLiteral("Error saving to XML Storage file.")) +
                            QStringLiteral("\r\nName: ") + GetName() + QStringLiteral("\r\nFile: ") + FFileName +
                            QStringLiteral("\r\n") + ExceptionText(e);
            AddToActionLog(QStringLiteral("***") + FWriteFailure);
            // The pending objects are held as GUIDs and looked up now, so one that is no longer in
            // the index is skipped.
            for (const QString& guid : std::as_const(FPendingObjects))
                if (TqvTreeObject* o = GUIDIndex()->Get(guid)) {
                    o->SetModified(true);
                    if (!CouldntSaveList().contains(o->GetGUID(), Qt::CaseInsensitive))
                        CouldntSaveList().append(o->GetGUID());
                }
            // Only an asking write shows it; a caller that answers for
            // itself hears of it through its scope (no box may hold it).
            if (WriteFailureMode() == wfAsk)
                DialogService()->MessageDlg(FWriteFailure, mtError, mbOK);
            else
                NoteWriteFailure(FWriteFailure);
            // Skips the reset below: the next begin finds the document still open, with
            // XMLNeedsSaved still set.
            return;
        }
        FWriteFailure.clear();
        FReadFailed = false;
        XMLNeedsSaved = false;
        if (XMLStorageHooks().FileWritten)
            XMLStorageHooks().FileWritten(FFileName);
    }
    FXML.reset();
    FPendingObjects.clear();
    FReadFailed = false;
}

void TqvXMLStorage::WithXML(const std::function<void()>& AWork, TqvXMLWork AKind)
{
    BeginXMLNeeded();
    try {
        AWork();
    } catch (...) {
        // Keeps the count balanced when the work raises; the work's own exception goes on to the
        // caller.
        EndXMLNeeded();
        throw;
    }
    // Cleared between the work and the end, so the test below sees a failure of this very end. A
    // nested call writes nothing at its end, and its message stays empty.
    FWriteFailure.clear();
    EndXMLNeeded();
    // The write of a saved object is reported here; other operations leave
    // it to the next closing run.
    if (AKind == xwSaveObject && !FWriteFailure.isEmpty())
        throw EqvStorageReported(FWriteFailure);
}

void TqvXMLStorage::ObjectWritten(TqvTreeObject* AObject) { FPendingObjects.insert(AObject->GetGUID().toUpper()); }

pugi::xml_node TqvXMLStorage::LocateNode(const QString& AGUIDPath)
{
    if (!FXML)
        return pugi::xml_node();
    pugi::xml_node root = FXML->document_element();
    if (!root || AGUIDPath.isEmpty() || AGUIDPath == QLatin1String("\\"))
        return root;
    return ElementAtGUIDPath(root, AGUIDPath);
}

void TqvXMLStorage::DoLoadLargeImage(TqvLargeImageProperty* AProperty)
{
    if (!AProperty || !AProperty->Owner())
        return;
    WithXML(
        [&] {
            pugi::xml_node props = ChildNoCase(LocateNode(AProperty->Owner()), "Properties");
            if (pugi::xml_node n = props ? NodeWithPropertyGUID(props, AProperty->GetGUID()) : pugi::xml_node())
                AProperty->LoadImageFromXML(n);
        },
        xwRead);
}

void TqvXMLStorage::DoSaveLargeImage(TqvLargeImageProperty* AProperty)
{
    TqvTreeObject* owner = AProperty ? AProperty->Owner() : nullptr;
    if (!owner)
        return;
    WithXML(
        [&] {
            // The object's element and the property's element first.
            owner->Save();
            pugi::xml_node props = ChildNoCase(LocateNode(owner), "Properties");
            // Without the property's element nothing is stored, and the document is not marked as
            // changed on the image's account.
            if (pugi::xml_node n = props ? NodeWithPropertyGUID(props, AProperty->GetGUID()) : pugi::xml_node()) {
                AProperty->ForceSaveImageToXML(n);
                XMLNeedsSaved = true;
                ObjectWritten(owner);
            }
        },
        xwChange);
}

void TqvXMLStorage::DoBeginPostingChanges() { BeginXMLNeeded(); }

void TqvXMLStorage::DoEndPostingChanges() { EndXMLNeeded(); }
