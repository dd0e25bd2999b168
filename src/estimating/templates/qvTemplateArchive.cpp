/*
 * Packs a template tab into a zip by walking its object tree: the objects go into one XML
 * document, while the pictures and files met on the way become entries of their own. WriteObject
 * saves one object with its payloads and WriteChildren takes it to the next level down, each
 * calling the other. libzip reads its sources when the archive closes, so the writer, which owns
 * the memory buffers, must still exist at zip_close. A failure along the way discards the archive
 * and reaches the caller as an exception.
 */
#include "estimating/templates/qvTemplateArchive.h"

#include "base/qvZipFiles.h"
#include "base/qvExceptions.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "pages/qvGraphic.h"
#include "storage/qvStorage.h"
#include "workspace/qvJobArchive.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <list>
#include <pugixml.hpp>
#include <sstream>
#include <zip.h>

namespace {

class TTemplateArchiveWriter
{
public:
    TTemplateArchiveWriter(TqvTreeObject* ATab, zip_t* AZip) : FTab(ATab), FZip(AZip) {}

    void Write()
    {
        FTab->ChildListNeeded();
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("Item");
        FTab->SaveToXML(root, false);
        pugi::xml_node items = root.append_child("Items");
        WriteChildren(FTab, items);
        std::ostringstream text;
        doc.save(text, "  ", pugi::format_indent, pugi::encoding_utf8);
        // Readable on the machines the format comes from: CR LF line ends.
        QByteArray bytes = QByteArray::fromStdString(text.str());
        bytes.replace("\n", "\r\n");
        // Comes after the walk because the document is complete only then; the payload entries
        // were added during it.
        AddBuffer(QStringLiteral("XMLData.XML"), bytes);
    }

private:
    void WriteChildren(TqvTreeObject* AObject, pugi::xml_node AItems)
    {
        AObject->ChildListNeeded();
        TqvTreeObjectList* list = AObject->Items();
        // The list may be null, which counts as having no children.
        for (int i = 0; list && i < list->Count(); ++i)
            WriteObject(list->GetItem(i), AItems);
    }

    void WriteObject(TqvTreeObject* AObject, pugi::xml_node AItems)
    {
        AObject->Load();
        pugi::xml_node element = AItems.append_child("Item");
        AObject->SaveToXML(element, false);
        TqvStorage* storage = TqvStorage::NearestStorage(AObject, true);
        const QString path = JobArchivePath(FTab, AObject);
        TqvPropertyList* props = AObject->OwnProperties();
        for (int i = 0; props && i < props->Count(); ++i) {
            // Other property kinds need no entry here. A file property without a storage gets an
            // empty location, which AddStoredFile passes over.
            TqvProperty* p = props->GetProperty(i);
            if (auto* image = dynamic_cast<TqvLargeImageProperty*>(p))
                AddImage(storage, path, image);
            else if (auto* file = dynamic_cast<TqvLargeFileProperty*>(p))
                AddStoredFile(path, storage ? storage->GetFilePropertyLocation(file) : QString());
        }
        pugi::xml_node items = element.append_child("Items");
        WriteChildren(AObject, items);
    }

    // A picture that already exists as a file is added from disk; otherwise its bytes are added
    // under the name given with them. With neither a stored file nor a name, no entry is made.
    void AddImage(TqvStorage* AStorage, const QString& APath, TqvLargeImageProperty* AProperty)
    {
        const TqvArchivedPicture payload = ArchivedPicture(AStorage, AProperty);
        if (!payload.StoredFile.isEmpty())
            AddStoredFile(APath, payload.StoredFile);
        else if (!payload.FileName.isEmpty())
            AddBuffer(APath + QLatin1Char('\\') + payload.FileName, payload.Bytes);
    }

    void AddStoredFile(const QString& APath, const QString& AFileName)
    {
        // An empty path or a missing file is skipped without an error, so the export carries on
        // without that payload.
        if (AFileName.isEmpty() || !QFileInfo(AFileName).isFile())
            return;
        // Offset 0 and length -1 mean the whole file.
        zip_source_t* source = zip_source_file(FZip, QFile::encodeName(AFileName).constData(), 0, -1);
        if (!source)
            throw EqvException(QStringLiteral("Unable to add \"%1\" to the archive: %2")
                                   .arg(AFileName, QString::fromUtf8(zip_strerror(FZip))));
        AddSource(APath + QLatin1Char('\\') + JobArchiveSegment(QFileInfo(AFileName).fileName()), source);
    }

    void AddBuffer(const QString& AName, const QByteArray& AData)
    {
        // libzip reads the bytes when the archive closes: they stay here until then.
        FBuffers.push_back(AData);
        const QByteArray& data = FBuffers.back();
        // The final 0 leaves the memory with FBuffers, so libzip does not free it. Being a
        // std::list, FBuffers does not move earlier elements as more are added.
        zip_source_t* source = zip_source_buffer(FZip, data.constData(), zip_uint64_t(data.size()), 0);
        if (!source)
            throw EqvException(QStringLiteral("Unable to add \"%1\" to the archive: %2")
                                   .arg(AName, QString::fromUtf8(zip_strerror(FZip))));
        AddSource(AName, source);
    }

    void AddSource(const QString& AName, zip_source_t* ASource)
    {
        const QByteArray name = AName.toUtf8();
        // With ZIP_FL_OVERWRITE a second entry of the same name replaces the first instead of
        // failing.
        const zip_int64_t index = zip_file_add(FZip, name.constData(), ASource, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // On success the archive owns the source; after a failed add it still belongs to this
            // code and has to be freed here.
            zip_source_free(ASource);
            throw EqvException(QStringLiteral("Unable to add \"%1\" to the archive: %2")
                                   .arg(AName, QString::fromUtf8(zip_strerror(FZip))));
        }
        zip_set_file_compression(FZip, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }

    TqvTreeObject* FTab;
    zip_t* FZip;
    std::list<QByteArray> FBuffers;
};

} // namespace

void ExportTemplateTab(TqvTreeObject* ATab, const QString& AFileName)
{
    if (!ATab)
        throw EqvException(QStringLiteral("No template tab is selected."));
    zip_t* archive = CreateZipArchive(AFileName);
    // Holds the entries built in memory until the archive is closed.
    TTemplateArchiveWriter writer(ATab, archive);
    try {
        writer.Write();
    } catch (...) {
        zip_discard(archive);
        throw;
    }
    // The data is read and the file written here. When that fails the handle stays open, so the
    // error text is copied first and the handle then released by zip_discard.
    if (zip_close(archive) != 0) {
        const QString reason = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        throw EqvException(QStringLiteral("Unable to write \"%1\": %2").arg(AFileName, reason));
    }
}
