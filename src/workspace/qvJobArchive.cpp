/*
 * Packs a job into one ZIP file through libzip: WriteJobArchive creates the archive, and a
 * TJobArchiveWriter walks the object tree depth first, building the XML while it queues a source
 * for each payload it finds. Payload files are not read during the walk. libzip pulls them through
 * PayloadFileCallback inside zip_close, so the writer, with its buffers and its progress and
 * failure records, must live until that call returns. Errors in the walk are thrown at once; a
 * file that fails during the close leaves its text in the failure record, and WriteJobArchive
 * throws it from there.
 */
#include "workspace/qvJobArchive.h"

#include "base/qvZipFiles.h"
#include "base/qvExceptionText.h"
#include "base/qvExceptions.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "pages/qvGraphic.h"
#include "storage/qvStorage.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cmath>
#include <list>
#include <memory>
#include <pugixml.hpp>
#include <sstream>
#include <zip.h>

namespace {

// What the progress callback was last told: the file being compressed and
// the overall percentage.
struct TArchiveProgress
{
    TqvJobArchiveProgress Callback;
    QString Name;
    int Percent = 0;
    void Report()
    {
        if (Callback)
            Callback(Name, Percent);
    }
};

// The DOS attribute "archive" every entry carries.
constexpr zip_uint32_t cArchiveAttribute = 0x20;

// A payload file read by libzip when the archive is closed: it is opened
// only then, so a file that has gone since the walk found it is reported by
// its name instead of libzip's bare "can't open".
struct TPayloadFileSource
{
    QString Path;
    QFile File;
    // Told the file's name when libzip starts reading it.
    std::shared_ptr<TArchiveProgress> Progress;
    zip_error_t Error;
    // The first failure of the run, shared by every payload of the archive.
    std::shared_ptr<QString> Failure;

    // Returns -1, libzip's failure value, so a case of PayloadFileCallback can return the call
    // directly. The code stays in Error until libzip asks for it with ZIP_SOURCE_ERROR; the text
    // goes to Failure, which a later failure does not overwrite.
    zip_int64_t Fail(int AZipError, const QString& AReason)
    {
        zip_error_set(&Error, AZipError, 0);
        if (Failure && Failure->isEmpty())
            *Failure = QStringLiteral("Unable to read \"%1\": %2").arg(Path, AReason);
        return -1;
    }
};

zip_int64_t PayloadFileCallback(void* AUserData, void* AData, zip_uint64_t ALength, zip_source_cmd_t ACommand)
{
    auto* s = static_cast<TPayloadFileSource*>(AUserData);
    switch (ACommand) {
    case ZIP_SOURCE_OPEN:
        s->File.setFileName(s->Path);
        if (!QFileInfo(s->Path).isFile() || !s->File.open(QIODevice::ReadOnly))
            return s->Fail(ZIP_ER_OPEN, QFileInfo::exists(s->Path) ? s->File.errorString()
                                                                      : QStringLiteral("the file no longer exists"));
        if (s->Progress) {
            s->Progress->Name = s->Path;
            s->Progress->Report();
        }
        return 0;
    case ZIP_SOURCE_READ: {
        // A short read is fine, and 0 at the end of the file tells libzip that the data is
        // complete.
        const qint64 n = s->File.read(static_cast<char*>(AData), qint64(ALength));
        if (n < 0)
            return s->Fail(ZIP_ER_READ, s->File.errorString());
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        s->File.close();
        return 0;
    case ZIP_SOURCE_STAT: {
        if (ALength < sizeof(zip_stat_t))
            return s->Fail(ZIP_ER_INVAL, QStringLiteral("internal error"));
        auto* st = static_cast<zip_stat_t*>(AData);
        zip_stat_init(st);
        const QFileInfo info(s->Path);
        if (!info.isFile())
            return s->Fail(ZIP_ER_NOENT, QStringLiteral("the file no longer exists"));
        // Only the time is marked valid. The size is left out, so libzip learns it from the bytes
        // it reads.
        st->mtime = time_t(info.lastModified().toSecsSinceEpoch());
        st->valid |= ZIP_STAT_MTIME;
        return zip_int64_t(sizeof(zip_stat_t));
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->Error, AData, ALength);
    case ZIP_SOURCE_FREE:
        // The last command a source gets. It owns the record once zip_source_function has
        // succeeded, so this is where the record dies.
        zip_error_fini(&s->Error);
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&s->Error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

QString ZipErrorText(zip_t* AZip) { return QString::fromUtf8(zip_strerror(AZip)); }

class TJobArchiveWriter
{
public:
    TJobArchiveWriter(TqvTreeObject* AJob, zip_t* AZip, const TqvJobArchiveFilter& AKeep,
                      const TqvJobArchiveProgress& AProgress)
        : FJob(AJob), FZip(AZip), FKeep(AKeep), FProgress(std::make_shared<TArchiveProgress>())
    {
        FProgress->Callback = AProgress;
    }

    TArchiveProgress* Progress() const { return FProgress.get(); }

    // Builds the whole document in memory and adds it last, because AddToXML queues the payloads
    // while it fills the tree. The job itself is neither put to the filter nor given payload
    // entries; only the objects below it pass through AddToXML.
    void WriteTree()
    {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("Item");
        FJob->SaveToXML(root, false);
        pugi::xml_node items = root.append_child("Items");
        ForEachChild(FJob, [&](TqvTreeObject* AChild) { AddToXML(items, AChild); });
        std::ostringstream text;
        doc.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
        const std::string s = text.str();
        AddBuffer(QString::fromLatin1(cJobArchiveXMLEntry), QByteArray(s.data(), qsizetype(s.size())));
    }

    // The first payload that could not be read while the archive closed.
    const std::shared_ptr<QString>& Failure() const { return FFailure; }

private:
    template <class F>
    static void ForEachChild(TqvTreeObject* AObject, F&& AFunction)
    {
        AObject->ChildListNeeded();
        TqvTreeObjectList* items = AObject->Items();
        for (int i = 0; items && i < items->Count(); ++i)
            AFunction(items->GetItem(i));
    }

    void AddToXML(pugi::xml_node AParent, TqvTreeObject* AObject)
    {
        // Leaving here, before Load, means a rejected branch is neither loaded nor written, and
        // its payloads are not queued.
        if (FKeep && !FKeep(AObject))
            return;
        if (!AObject->Loaded())
            AObject->Load();
        pugi::xml_node element = AParent.append_child("Item");
        AObject->SaveToXML(element, false);
        AddPayloads(AObject);
        pugi::xml_node items = element.append_child("Items");
        ForEachChild(AObject, [&](TqvTreeObject* AChild) { AddToXML(items, AChild); });
    }

    void AddPayloads(TqvTreeObject* AObject)
    {
        TqvPropertyList* list = AObject->Properties();
        if (!list)
            return;
        // May be null: ArchivedPicture then turns to the picture in memory, and AddLargeFile adds
        // nothing.
        TqvStorage* storage = TqvStorage::NearestStorage(AObject, true);
        const QString path = JobArchivePath(FJob, AObject);
        for (int i = 0; i < list->Count(); ++i) {
            TqvProperty* p = list->GetProperty(i);
            if (auto* image = dynamic_cast<TqvLargeImageProperty*>(p))
                AddLargeImage(storage, path, image);
            else if (auto* file = dynamic_cast<TqvLargeFileProperty*>(p))
                AddLargeFile(storage, path, file);
        }
    }

    void AddLargeImage(TqvStorage* AStorage, const QString& APath, TqvLargeImageProperty* AProperty)
    {
        // A picture held only in memory stays: it has no stored copy to come
        // back from, so releasing it would lose it. Stored pictures are
        // copied from their files without being loaded at all.
        const TqvArchivedPicture payload = ArchivedPicture(AStorage, AProperty);
        if (payload.FileName.isEmpty())
            return;
        const QString name = APath + QLatin1Char('\\') + payload.FileName;
        if (!payload.StoredFile.isEmpty())
            AddFile(name, payload.StoredFile);
        else
            AddBuffer(name, payload.Bytes);
    }

    // For an object "A" with the stored file "plan.pdf" the entry is "A\plan.pdf". If that is
    // taken and the file type is "pdf", the second try is "A\", the property's base name and
    // ".pdf". If that is taken too, the whole archive fails rather than lose a payload.
    void AddLargeFile(TqvStorage* AStorage, const QString& APath, TqvLargeFileProperty* AProperty)
    {
        const QString stored = AStorage ? AStorage->GetFilePropertyLocation(AProperty) : QString();
        if (stored.isEmpty())
            return;
        QString name = APath + QLatin1Char('\\') + JobArchiveSegment(QFileInfo(stored).fileName());
        // Two same-named objects give the same path: the second payload goes
        // under its property's GUID, which the importer looks for first.
        if (Taken(name)) {
            const QString base = PayloadFileBaseName(AProperty);
            QString ext = AProperty->FileType().trimmed();
            if (ext.isEmpty())
                ext = QFileInfo(stored).suffix();
            name = APath + QLatin1Char('\\') + base + QLatin1Char('.') + JobArchiveSegment(ext);
            if (base.isEmpty() || Taken(name))
                throw EqvException(QStringLiteral("Unable to add \"%1\" to the archive: its entry name is taken.")
                                       .arg(stored));
        }
        AddFile(name, stored);
    }

    // Compares in lower case, since "Plan.pdf" and "plan.pdf" would overwrite each other when
    // extracted to a file system that ignores case. AddSource stores the names the same way.
    bool Taken(const QString& AName) const { return FNames.contains(AName.toLower()); }

    void AddFile(const QString& AName, const QString& AFileName)
    {
        // A raw pointer because libzip takes the record over: ZIP_SOURCE_FREE deletes it. Until a
        // source exists nothing else will, so the failure branch below frees it by hand.
        auto* s = new TPayloadFileSource;
        s->Path = AFileName;
        s->Failure = FFailure;
        s->Progress = FProgress;
        zip_error_init(&s->Error);
        zip_source_t* source = zip_source_function(FZip, PayloadFileCallback, s);
        if (!source) {
            zip_error_fini(&s->Error);
            delete s;
            throw EqvException(QStringLiteral("Unable to add \"%1\" to the archive: %2").arg(AFileName, ZipErrorText(FZip)));
        }
        AddSource(AName, source, AFileName);
    }

    void AddBuffer(const QString& AName, const QByteArray& AData)
    {
        // libzip reads the bytes when the archive closes: they stay here until then.
        FBuffers.push_back(AData);
        // libzip gets only a pointer. A std::list does not move its elements when it grows, so the
        // pointers handed out earlier stay good; the final 0 tells libzip not to free the bytes.
        const QByteArray& data = FBuffers.back();
        zip_source_t* source = zip_source_buffer(FZip, data.constData(), zip_uint64_t(data.size()), 0);
        if (!source)
            throw EqvException(QStringLiteral("Unable to add \"%1\" to the archive: %2").arg(AName, ZipErrorText(FZip)));
        AddSource(AName, source, AName);
    }

    // Takes over ASource. zip_file_add owns it only on success, so on failure it is freed here,
    // which for a payload file also deletes its TPayloadFileSource. Without an overwrite flag
    // libzip refuses a name already in the archive.
    void AddSource(const QString& AName, zip_source_t* ASource, const QString& AWhat)
    {
        const QByteArray name = AName.toUtf8();
        const zip_int64_t index = zip_file_add(FZip, name.constData(), ASource, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(ASource);
            throw EqvException(QStringLiteral("Unable to add \"%1\" to the archive: %2").arg(AWhat, ZipErrorText(FZip)));
        }
        FNames.insert(AName.toLower());
        // Level 0 asks for libzip's default deflate level. The source belongs to the archive by
        // now, so a failure here must not free it; zip_discard in WriteJobArchive does.
        if (zip_set_file_compression(FZip, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0 ||
            zip_file_set_external_attributes(FZip, zip_uint64_t(index), 0, ZIP_OPSYS_DOS, cArchiveAttribute) != 0)
            throw EqvException(QStringLiteral("Unable to add \"%1\" to the archive: %2").arg(AWhat, ZipErrorText(FZip)));
    }

    TqvTreeObject* FJob;
    zip_t* FZip;
    TqvJobArchiveFilter FKeep;
    std::shared_ptr<TArchiveProgress> FProgress;
    QSet<QString> FNames;
    std::list<QByteArray> FBuffers;
    std::shared_ptr<QString> FFailure = std::make_shared<QString>();
};

} // namespace

QString JobArchiveSegment(const QString& AName)
{
    // The loop below lets dots through, so these two names need their own cases.
    if (AName == QLatin1String("."))
        return QStringLiteral("%2E");
    if (AName == QLatin1String(".."))
        return QStringLiteral("%2E%2E");
    QString r;
    r.reserve(AName.size());
    for (const QChar c : AName) {
        const ushort u = c.unicode();
        // Encoding "%" itself keeps the decoding unambiguous: "50%:A" becomes "50%25%3AA", and a
        // tab (9) becomes "%09" because the number is padded to two digits.
        if (u < 0x20 || u == 0x7F || c == QLatin1Char('%') || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
            c == QLatin1Char(':'))
            r += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
        else
            r += c;
    }
    return r;
}

// A stored copy wins and returns before Image() is called, so the picture need not be loaded. The
// other early returns leave FileName empty, which AddLargeImage takes as no payload.
TqvArchivedPicture ArchivedPicture(TqvStorage* AStorage, TqvLargeImageProperty* AProperty)
{
    TqvArchivedPicture r;
    const QString stored = AStorage ? AStorage->GetLargeImageLocation(AProperty) : QString();
    if (!stored.isEmpty()) {
        r.FileName = JobArchiveSegment(QFileInfo(stored).fileName());
        r.StoredFile = stored;
        return r;
    }
    if (!AProperty->HandlesImage())
        return r;
    const std::shared_ptr<TqvGraphic> picture = AProperty->Image();
    const QString base = PayloadFileBaseName(AProperty);
    if (!picture || base.isEmpty())
        return r;
    QBuffer bytes(&r.Bytes);
    bytes.open(QIODevice::WriteOnly);
    picture->SaveToStream(bytes);
    bytes.close();
    r.FileName = base + QLatin1Char('.') + AProperty->ImageFileExtension();
    return r;
}

// Climbs from the object to the job and puts each name in front: "Plans" below the job holding
// "A/1" gives "Plans\A%2F1". The job itself gives an empty path, and an object not below AJob
// gives its path from the root.
QString JobArchivePath(const TqvTreeObject* AJob, const TqvTreeObject* AObject)
{
    QStringList segments;
    for (const TqvTreeObject* o = AObject; o && o != AJob; o = o->Parent())
        segments.prepend(JobArchiveSegment(o->GetName()));
    return segments.join(QLatin1Char('\\'));
}

void WriteJobArchive(TqvTreeObject* AJob, const QString& AFileName, const TqvJobArchiveFilter& AKeep,
                     const TqvJobArchiveProgress& AProgress)
{
    if (!AJob)
        throw EqvException(QStringLiteral("No job is currently open."));
    zip_t* archive = CreateZipArchive(AFileName);
    // Declared outside the try block because libzip still uses its buffers and progress record in
    // zip_close below.
    TJobArchiveWriter writer(AJob, archive, AKeep, AProgress);
    try {
        writer.WriteTree();
    } catch (...) {
        // Drops the archive without writing it and frees the sources queued so far.
        zip_discard(archive);
        throw;
    }
    // libzip compresses everything while it closes and reports the whole
    // archive's progress; the name is the last payload file opened, else the
    // tree entry.
    if (AProgress) {
        writer.Progress()->Name = QString::fromLatin1(cJobArchiveXMLEntry);
        // libzip reports in steps of at least 0.01. The lambda captures nothing, as a C callback
        // must, so the record travels as AData; the null pointer stands where a free function
        // could go, because the writer keeps ownership.
        zip_register_progress_callback_with_state(
            archive, 0.01,
            [](zip_t*, double AFraction, void* AData) {
                auto* progress = static_cast<TArchiveProgress*>(AData);
                progress->Percent = int(std::lround(AFraction * 100));
                progress->Report();
            },
            nullptr, writer.Progress());
    }
    // A failed zip_close leaves the archive open, so it still has to be discarded. Its error text
    // is read first, as zip_discard frees the archive; a payload's own message is preferred
    // because it names the file.
    if (zip_close(archive) != 0) {
        QString reason = *writer.Failure();
        if (reason.isEmpty())
            reason = QStringLiteral("Unable to write \"%1\": %2").arg(AFileName, ZipErrorText(archive));
        zip_discard(archive);
        throw EqvException(reason);
    }
}
