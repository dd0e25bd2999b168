#include "storage/qvFolderStorage.h"
#include "storage/qvFolderListing.h"
#include "storage/qvRoot.h"

#include "model/qvClassRegistryOnce.h"
#include "base/qvActionLog.h"
#include "base/qvExceptionText.h"
#include "base/qvFiles.h"
#include "model/qvItems.h"
#include "base/qvLocalize.h"
#include "base/qvNewFile.h"
#include "base/qvNumberFormat.h"
#include "model/qvObjectXML.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "base/qvStrings.h"
#include "base/qvWholeFile.h"
#include "base/qvWindows.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

const QString cSessionTrashFolderName = QStringLiteral(".trash:session");

int FolderStorageSaveRetries = 10;
int FolderStorageSaveRetryDelayMs = 500;

namespace {
const QString cFolderNameTag = QStringLiteral("FolderName");
const QString cDataXML = QStringLiteral("Data.xml");
constexpr int cMaxFolderNameLength = 20;

QString StoredNameFormula(TqvTreeObject* AObject)
{
    TqvProperty* p = PropertyNoLoad(AObject->Properties(), QStringLiteral("Name"));
    return p ? p->GetFormula() : QString();
}

bool TempFolderDecl(TqvTreeObject* AObject)
{
    TqvProperty* p = PropertyNoLoad(AObject->Properties(), QStringLiteral("TempFolderDecl"));
    return p && p->ResultAsBoolean(false);
}

QString FolderNameTag(const TqvTreeObject* AObject)
{
    return AObject->StorageTags()->GetStrValue(cFolderNameTag).trimmed();
}

void SetFolderNameTag(TqvTreeObject* AObject, const QString& AName)
{
    AObject->StorageTags()->SetValue(cFolderNameTag, Value(AName));
}

// A folder name read from outside (a change item's tags) names one folder
// inside its parent, never the parent itself or a path.
bool IsPlainFolderName(const QString& AName)
{
    return !AName.isEmpty() && AName != QLatin1String(".") && AName != QLatin1String("..") &&
           !AName.contains(QLatin1Char('/'));
}

QString JoinPath(const QString& AFolder, const QString& AName)
{
    return AFolder.endsWith(QLatin1Char('/')) ? AFolder + AName : AFolder + QLatin1Char('/') + AName;
}

// A folder a new object's folder is made in before it is renamed into
// place. Like the trash, its name holds ":", which an object folder name
// always writes as "%3A".
const QString cNewFolderPrefix = QStringLiteral(".new:");

// The place a stored object's folder waits while its staged copy takes its
// name (".old:" followed by that name) where the file system cannot swap
// two folders in one step: a run killed between the renames finds the old
// folder here and puts it back.
const QString cOldFolderPrefix = QStringLiteral(".old:");

// The working folders of objects staged in this run: a folder listed
// meanwhile keeps them (a killed run's are removed).
QSet<QString>& LiveStagingFolders()
{
    static QSet<QString> set;
    return set;
}

// A fresh working folder name.
QString NewWorkFolderName()
{
    static const char chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < 8; ++i)
        suffix.append(QLatin1Char(chars[QRandomGenerator::global()->bounded(int(sizeof chars - 1))]));
    return cNewFolderPrefix + suffix;
}

// The storage's own working folders, never object folders.
bool IsWorkFolderName(const QString& AName)
{
    return AName == cSessionTrashFolderName || AName.startsWith(cNewFolderPrefix) ||
           AName.startsWith(cOldFolderPrefix);
}

// PropertyNoLoad for a name already without spaces and in upper case.
template <class Text>
TqvProperty* PropertyOfFlatName(TqvPropertyList* AList, Text AFlat)
{
    for (int i = AList->Count() - 1; i >= 0; --i)
        if (AList->GetProperty(i)->NameFlat() == AFlat)
            return AList->GetProperty(i);
    return nullptr;
}

// PropertyNoLoad for the "Name" attribute of a property element, without a
// copy when the name is short plain ASCII.
TqvProperty* PropertyOfElement(TqvPropertyList* AList, pugi::xml_node ANode)
{
    const pugi::xml_attribute a = FindAttributeNoCase(ANode, "Name");
    const char* name = a ? a.value() : "";
    char flat[128];
    bool changed = false;
    const qsizetype n = FlattenAsciiName(name, qsizetype(std::strlen(name)), flat, qsizetype(sizeof flat), changed);
    if (n < 0)
        return PropertyNoLoad(AList, XMLText(name));
    return PropertyOfFlatName(AList, QLatin1StringView(flat, n));
}

// The object folders of a listing, in its order (as SubFolders gives them).
QStringList SubFolders(const TqvFolderListing& AListing)
{
    QStringList list;
    for (const TqvFolderListing::Entry& e : AListing.Entries())
        if (!IsWorkFolderName(e.Name) && AListing.IsFolder(e))
            list.append(e.Name);
    return list;
}

bool HasSubFolders(const TqvFolderListing& AListing)
{
    for (const TqvFolderListing::Entry& e : AListing.Entries())
        if (!IsWorkFolderName(e.Name) && AListing.IsFolder(e))
            return true;
    return false;
}

QStringList SubFolders(const QString& AFolder)
{
    // The file system's order: the children's order indexes sort them.
    QStringList list =
        QDir(AFolder).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    list.removeIf(IsWorkFolderName);
    return list;
}

// The names a killed save leaves, in any letter case: "Data.xml.??????"
// (its record's temporary files) and ".new:*" (half-made object folders).
bool IsLeftoverName(const QString& AName)
{
    return (AName.size() == cDataXML.size() + 7 && AName.startsWith(cDataXML, Qt::CaseInsensitive) &&
            AName.at(cDataXML.size()) == QLatin1Char('.')) ||
           AName.startsWith(cNewFolderPrefix, Qt::CaseInsensitive) ||
           AName.startsWith(cOldFolderPrefix, Qt::CaseInsensitive);
}

// Removes, by their names only, what a killed save left in a listed folder:
// the temporary files of its record and half-made object folders. An
// object folder set aside for its staged copy goes back to its name when
// the copy never took it. True when that happened (the listing is stale).
bool RemoveLeftovers(const TqvFolderListing& AListing)
{
    bool restored = false;
    QStringList found;
    for (const TqvFolderListing::Entry& e : AListing.Entries())
        if (IsLeftoverName(e.Name) && !LiveStagingFolders().contains(e.Name))
            found.append(e.Name);
    for (const QString& name : found) {
        const QString path = JoinPath(AListing.Folder(), name);
        if (name.startsWith(cNewFolderPrefix) && FileKindOf(path) == fkDirectory) {
            if (DelTreeW(path))
                AddToActionLog(QStringLiteral("Unfinished folder removed: ") + path);
        } else if (name.startsWith(cOldFolderPrefix) && FileKindOf(path) == fkDirectory) {
            const QString own = JoinPath(AListing.Folder(), name.mid(cOldFolderPrefix.size()));
            if (name.size() > cOldFolderPrefix.size() && !QFileInfo::exists(own)) {
                if (RenameFile(path, own)) {
                    restored = true;
                    AddToActionLog(QStringLiteral("Unfinished replacement undone: ") + own);
                }
            } else if (DelTreeW(path))
                AddToActionLog(QStringLiteral("Replaced folder removed: ") + path);
        } else if (IsWholeFileTempName(name, cDataXML) && FileKindOf(path) != fkDirectory) {
            if (DeleteFile(path))
                AddToActionLog(QStringLiteral("Unfinished file removed: ") + path);
        }
    }
    return restored;
}

// Copies a folder tree for a staged copy: folders and regular files (links
// as links), leaving out working folders and what a killed save left.
// Raises when anything cannot be copied.
void CopyStagedTree(const QString& ASource, const QString& ATarget)
{
    if (!QDir().mkdir(ATarget))
        throw EInOutError(QStringLiteral("Unable to create the folder ") + ATarget, EIO);
    const QFileInfoList entries = QDir(ASource).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& e : entries) {
        if (IsLeftoverName(e.fileName()) || e.fileName() == cSessionTrashFolderName)
            continue;
        const QString target = JoinPath(ATarget, e.fileName());
        bool ok = true;
        if (e.isSymLink())
            ok = QFile::link(e.symLinkTarget(), target);
        else if (e.isDir())
            CopyStagedTree(e.filePath(), target);
        else if (e.isFile())
            ok = QFile::copy(e.filePath(), target);
        if (!ok)
            throw EInOutError(QStringLiteral("Unable to copy ") + e.filePath() + QStringLiteral(" to ") + target, EIO);
    }
}

// Storage folders whose trash has been looked at in this run.
QSet<QString>& CheckedTrashFolders()
{
    static QSet<QString> set;
    return set;
}

// Trash entries made in this session, by path.
QStringList& SessionTrashEntries()
{
    static QStringList list;
    return list;
}

// The trash entry of the object with that GUID path (its last segment).
QString TrashEntry(const QString& AStorageFolder, const QString& AGUIDPath)
{
    const QString guid = AGUIDPath.mid(AGUIDPath.lastIndexOf(QLatin1Char('\\')) + 1).trimmed();
    if (guid.isEmpty())
        return QString();
    return SessionTrashFolder(AStorageFolder) + QLatin1Char('/') + EncodeFileName(guid);
}

// A trash left by a run that ended without emptying it (a crash or a
// kill): its entries go when the storage's folder is first read, except
// those this run put there.
void RemoveStaleSessionTrash(const QString& AStorageFolder)
{
    if (CheckedTrashFolders().contains(AStorageFolder))
        return;
    CheckedTrashFolders().insert(AStorageFolder);
    const QString trash = SessionTrashFolder(AStorageFolder);
    if (FileKindOf(trash) != fkDirectory)
        return;
    const QStringList entries =
        QDir(trash).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : entries) {
        const QString entry = JoinPath(trash, name);
        if (!SessionTrashEntries().contains(entry) && DelTreeW(entry))
            AddToActionLog(QStringLiteral("Trash entry of an earlier run removed: ") + entry);
    }
    QDir().rmdir(trash);
}

// An order index as stored by any run: "." first (the stored form of older
// records), then the user's number format. ADefault when neither reads.
double ReadOrderIndex(const QString& AText, double ADefault)
{
    bool ok = false;
    const double d = AText.trimmed().toDouble(&ok);
    if (ok)
        return d;
    double v = 0;
    if (TryStrToFloat(AText.trimmed(), v))
        return v;
    return ADefault;
}

// Records that failed to read in this run, by the GUID (upper case) of the
// object built in their place: before such an object's record is written,
// the unreadable file is kept beside it.
QSet<QString>& UnreadableRecords()
{
    static QSet<QString> set;
    return set;
}

bool ParsesAsXML(const QString& AFileName)
{
    try {
        pugi::xml_document doc;
        LoadXML(doc, AFileName);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A free name beside a file for keeping it: "Data.xml" gives
// "Data.unreadable.xml", else with 1, 2, 3 ... before the extension.
QString KeptRecordName(const QString& AFileName)
{
    const QFileInfo info(AFileName);
    const QString base = JoinPath(info.absolutePath(), info.completeBaseName() + QStringLiteral(".unreadable"));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString kept = base + suffix;
    for (int i = 1; FileKindOf(kept) != fkNone; ++i)
        kept = base + QString::number(i) + suffix;
    return kept;
}

// A record that is a link, a pipe or a device is never read or written
// through: it is kept under a new name (the entry itself moves, whatever it
// points at stays) and the user is told. False when the record is no such
// file; raises when it cannot be kept.
bool KeepSpecialRecord(const QString& AFileName, TqvFileKind AKind)
{
    if (AKind != fkSpecial)
        return false;
    const QString kept = KeptRecordName(AFileName);
    if (!RenameFile(AFileName, kept))
        throw EqvException(QStringLiteral("Unable to keep the file ") + AFileName +
                           QStringLiteral(", which is a link, a pipe or a device, aside."));
    AddToActionLog(QStringLiteral("Record that is no regular file kept as: ") + kept);
    DialogService()->MessageDlg(QStringLiteral("The file ") + AFileName +
                                    QStringLiteral(" is a link, a pipe or a device, not a record; it was not "
                                                   "read.\r\nIt has been kept as ") +
                                    kept + QStringLiteral("."),
                                mtWarning, mbOK);
    return true;
}

bool KeepSpecialRecord(const QString& AFileName) { return KeepSpecialRecord(AFileName, FileKindOf(AFileName)); }

// Record files whose failure to read has been shown in this run: a folder
// listed again is not reported again.
QSet<QString>& ReportedRecordFiles()
{
    static QSet<QString> set;
    return set;
}

// Keeps an unreadable record under a new name beside it; the user is told.
// Raises when it cannot be kept, so it is never overwritten.
void KeepUnreadableRecord(const QString& AFileName)
{
    if (FileKindOf(AFileName) != fkRegular || ParsesAsXML(AFileName))
        return;
    const QString kept = KeptRecordName(AFileName);
    if (!RenameFile(AFileName, kept))
        throw EqvException(QStringLiteral("Unable to keep the unreadable file ") + AFileName +
                           QStringLiteral(" before writing it again."));
    AddToActionLog(QStringLiteral("Unreadable file kept as: ") + kept);
    DialogService()->MessageDlg(QStringLiteral("The file ") + AFileName +
                                    QStringLiteral(" could not be read.\r\nIt has been kept as ") + kept +
                                    QStringLiteral(" and a new record is written in its place."),
                                mtWarning, mbOK);
}

// Writes a document with the save log line and the check afterwards.
void WriteWithLog(const pugi::xml_document& ADocument, const QString& AFileName)
{
    SaveFileSaveLog(QStringLiteral("Saving: ") + AFileName);
    SaveXML(ADocument, AFileName);
    if (!FileExists(AFileName))
        DebugMessage(QStringLiteral("**File not found after save: ") + AFileName);
}

// Whether an archive entry may be written below the target folder: no
// absolute path, drive, ".." segment or link.
bool SafeEntryName(const QString& AName)
{
    if (AName.isEmpty() || AName.startsWith(QLatin1Char('/')) || AName.contains(QLatin1Char('\\')) ||
        (AName.size() > 1 && AName[1] == QLatin1Char(':')))
        return false;
    const QStringList parts = AName.split(QLatin1Char('/'));
    for (const QString& p : parts)
        if (p == QLatin1String(".."))
            return false;
    return true;
}

bool IsLinkEntry(zip* AArchive, zip_uint64_t AIndex)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(AArchive, AIndex, 0, &opsys, &attributes) != 0)
        return false;
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Whether APath lies inside ABase once links are resolved (the deepest
// existing part of APath is resolved).
bool InsideFolder(const QString& ABase, const QString& APath)
{
    const QString base = QFileInfo(ABase).canonicalFilePath();
    QString existing = APath;
    while (!existing.isEmpty() && !QFileInfo::exists(existing))
        existing = QFileInfo(existing).path();
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    return !base.isEmpty() && (resolved == base || resolved.startsWith(base + QLatin1Char('/')));
}

void RefuseEntry(const QString& AName, const QString& AReason)
{
    AddToActionLog(QStringLiteral("***Archive entry not extracted (") + AReason + QStringLiteral("): ") + AName);
}
}

// ---- Unit routines ---------------------------------------------------------------------------

void KeepUnreadableXMLFile(const QString& AFileName) { KeepUnreadableRecord(AFileName); }

QString FolderNameForName(const QString& AName, bool AKeepFinalDot)
{
    QString name = AName.trimmed();
    if (name.size() > cMaxFolderNameLength)
        name = name.left(cMaxFolderNameLength).trimmed();
    if (!AKeepFinalDot && name.endsWith(QLatin1Char('.')))
        name.chop(1);
    // A NUL would end the path the system sees; no control character (a
    // name given by another program may hold any) reaches a folder name.
    const QString encoded = EncodeFileName(name);
    QString r;
    r.reserve(encoded.size());
    for (QChar c : encoded) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7F)
            r += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
        else
            r += c;
    }
    return r;
}

QString FolderNameForObject(TqvTreeObject* AObject, bool AKeepFinalDot)
{
    return AObject ? FolderNameForName(StoredNameFormula(AObject), AKeepFinalDot) : QString();
}

QString MakeUniqueFolderName(const QString& ABaseFolder, const QString& AFolderName, const QString& CurrentName)
{
    QString candidate = AFolderName;
    for (int i = 1;; ++i) {
        if (!CurrentName.isEmpty() && candidate == CurrentName)
            return candidate;
        // "." and ".." (and the empty name) always exist: they are never taken.
        if (!QFileInfo::exists(JoinPath(ABaseFolder, candidate)) && IsPlainFolderName(candidate))
            return candidate;
        candidate = AFolderName + QString::number(i);
    }
}

// DataFileInFolder for a listed folder; AKind gets the record's kind (links
// not followed), fkNone when there is none.
QString DataFileInListing(const TqvFolderListing& AListing, TqvFileKind& AKind)
{
    if (const TqvFolderListing::Entry* e = AListing.Find(cDataXML); e && AListing.IsFile(*e)) {
        AKind = AListing.KindOf(*e);
        return AListing.PathOf(*e);
    }
    for (const TqvFolderListing::Entry& e : AListing.Entries())
        if (e.Name.compare(cDataXML, Qt::CaseInsensitive) == 0 && !AListing.IsFolder(e)) {
            AKind = AListing.KindOf(e);
            return AListing.PathOf(e);
        }
    AKind = fkNone;
    return JoinPath(AListing.Folder(), cDataXML);
}

namespace {
// The data folder the storage folders are relative to; empty before the root
// has its folder.
QString StorageDataFolder()
{
    TqvRoot* root = Root();
    return root ? root->Folder() : QString();
}
} // namespace

QString StoredStorageFolder(const QString& AFolder)
{
    const QString folder = NormalizedStorageFolder(AFolder);
    const QString data = StorageDataFolder();
    if (data.isEmpty() || folder.isEmpty() || QDir::isRelativePath(folder))
        return folder;
    const QString relative = QDir(data).relativeFilePath(folder);
    if (relative.isEmpty() || relative == QLatin1String(".") || relative == QLatin1String("..") ||
        relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative))
        return folder;
    return relative;
}

QString ResolvedStorageFolder(const QString& AFolder)
{
    const QString folder = NormalizedStorageFolder(AFolder);
    const QString data = StorageDataFolder();
    if (data.isEmpty() || folder.isEmpty() || !QDir::isRelativePath(folder))
        return folder;
    return NormalizedStorageFolder(QDir::cleanPath(QDir(data).filePath(folder)));
}

QString DataFileInFolder(const QString& AFolder)
{
    const QString exact = JoinPath(AFolder, cDataXML);
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList files = QDir(AFolder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& f : files)
        if (f.compare(cDataXML, Qt::CaseInsensitive) == 0)
            return JoinPath(AFolder, f);
    return exact;
}

namespace {
// A record's text as it is stored.
QByteArray XMLBytes(const pugi::xml_document& ADocument)
{
    struct Writer : pugi::xml_writer
    {
        QByteArray Bytes;
        void write(const void* AData, size_t ASize) override
        {
            Bytes.append(static_cast<const char*>(AData), qsizetype(ASize));
        }
    } writer;
    ADocument.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
    return writer.Bytes;
}
} // namespace

void SaveXML(const pugi::xml_document& ADocument, const QString& AFileName)
{
    // Records are small: the whole text is made first, then written in one
    // go through a temporary file, so a failure leaves the old file.
    WriteFileWhole(AFileName, XMLBytes(ADocument));
}

namespace {
// A record that does not parse: the parser's reason and where it stopped.
void ThrowUnlessParsed(const pugi::xml_parse_result& AResult)
{
    if (!AResult)
        throw EXMLParseError(QString::fromUtf8(AResult.description()) + QStringLiteral(" at offset ") +
                             QString::number(AResult.offset));
}
} // namespace

void LoadXML(pugi::xml_document& ADocument, const QString& AFileName)
{
    const QByteArray bytes = ReadRegularFile(AFileName);
    const pugi::xml_parse_result r =
        ADocument.load_buffer(bytes.constData(), size_t(bytes.size()), cqvXMLParseOptions, pugi::encoding_auto);
    ThrowUnlessParsed(r);
}

namespace {
// LoadXML for a record its folder's listing gave as a regular file: one
// open (by its name inside AFolder, the record's open folder, else by its
// path when AFolder is -1), the size from fstat, the text parsed in place
// in ABuffer (which outlives the document). Anything unusual on the way
// (the entry is no regular file any more, it is locked, a read fails) goes
// through LoadXML, which tells it as always.
void LoadListedRecord(pugi::xml_document& ADocument, const QString& AFileName, int AFolder,
                      std::vector<char>& ABuffer)
{
    const QStringView path(AFileName);
    const TqvFolderListing::EncodedName name(AFolder >= 0 ? path.sliced(path.lastIndexOf(u'/') + 1) : path);
    const int fd =
        ::openat(AFolder >= 0 ? AFolder : AT_FDCWD, name.Data(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return LoadXML(ADocument, AFileName);
    bool read = false;
    size_t size = 0;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        read = true;
        // One byte more than the size: a read that comes short of its
        // request has reached the end of the (regular) file.
        ABuffer.resize(size_t(st.st_size) + 1);
        for (;;) {
            if (size == ABuffer.size())
                ABuffer.resize(size * 2);
            const ssize_t n = ::read(fd, ABuffer.data() + size, ABuffer.size() - size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                read = false;
            if (n <= 0)
                break;
            size += size_t(n);
            if (size < ABuffer.size())
                break;
        }
    }
    ::close(fd);
    if (!read)
        return LoadXML(ADocument, AFileName);
    const pugi::xml_parse_result r =
        ADocument.load_buffer_inplace(ABuffer.data(), size, cqvXMLParseOptions, pugi::encoding_auto);
    ThrowUnlessParsed(r);
}
} // namespace

void SaveFileSaveLog(const QString& AText)
{
    if (Settings() && Settings()->GetSettingAsBoolean(QStringLiteral("Log File Saving"), false))
        AddToActionLog(AText, true);
}

QString SessionTrashFolder(const QString& AStorageFolder)
{
    return JoinPath(AStorageFolder, cSessionTrashFolderName);
}

void EmptySessionTrash()
{
    QStringList folders;
    for (const QString& entry : std::as_const(SessionTrashEntries())) {
        if (QFileInfo::exists(entry) && !DelTreeW(entry))
            AddToActionLog(QStringLiteral("***Unable to empty the trash entry: ") + entry);
        const QString folder = QFileInfo(entry).path();
        if (!folders.contains(folder))
            folders << folder;
    }
    SessionTrashEntries().clear();
    // Only an empty trash goes: another program may share the folder.
    for (const QString& f : folders)
        QDir().rmdir(f);
}

void RegisterFolderStorageClass()
{
    if (!StorageClass())
        SetStorageClass(TqvStorage::StaticClass());
    RegisterQvClassOnce(TqvFolderStorage::StaticClass());
}

// ---- TqvFolderStorage ----------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvFolderStorage, TqvStorage)

// ---- The staged tree's writer --------------------------------------------------------------------

namespace qvFolderStorageFile {
// Runs its step when the scope ends, however it ends.
template <class F> struct TOnExit
{
    F Step;
    ~TOnExit() { Step(); }
};
} // namespace qvFolderStorageFile

class TqvFolderStorage::TStagedWriter
{
public:
    TStagedWriter() : FThread([this] { Run(); }) {}
    ~TStagedWriter()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
    }
    TStagedWriter(const TStagedWriter&) = delete;
    TStagedWriter& operator=(const TStagedWriter&) = delete;

    // Hands over a folder to make and, with ARecord, its record. After a
    // failure the rest is passed over.
    void MakeFolder(QString AFolder, std::optional<QByteArray> ARecord)
    {
        std::unique_lock<std::mutex> lock(FMutex);
        // A bounded queue: the records waiting stay few, however large the tree.
        FRoom.wait(lock, [this] { return FTasks.size() < cQueueLimit; });
        FTasks.push_back({std::move(AFolder), std::move(ARecord)});
        FWake.notify_one();
    }
    // Waits until everything handed over is made (or passed over).
    void Finish()
    {
        std::unique_lock<std::mutex> lock(FMutex);
        FIdle.wait(lock, [this] { return FTasks.empty() && !FBusy; });
    }
    // The first failure: its message (empty when none) and error code.
    QString Failure(int& ACode)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        ACode = FFailureCode;
        return FFailure;
    }

private:
    static constexpr size_t cQueueLimit = 512;
    struct TTask
    {
        QString Folder;
        std::optional<QByteArray> Record;
    };
    void Run()
    {
        std::unique_lock<std::mutex> lock(FMutex);
        for (;;) {
            FWake.wait(lock, [this] { return FStop || !FTasks.empty(); });
            if (FTasks.empty())
                return;
            TTask task = std::move(FTasks.front());
            FTasks.pop_front();
            FBusy = true;
            const bool skip = !FFailure.isEmpty();
            lock.unlock();
            FRoom.notify_one();
            QString failure;
            int code = 0;
            if (!skip)
                Perform(task, failure, code);
            lock.lock();
            FBusy = false;
            if (!failure.isEmpty() && FFailure.isEmpty()) {
                FFailure = failure;
                FFailureCode = code;
            }
            if (FTasks.empty())
                FIdle.notify_all();
        }
    }
    static void Perform(const TTask& ATask, QString& AFailure, int& ACode)
    {
        // A folder made meanwhile for the object's own payloads is its folder;
        // its record is still new there (or the write fails).
        if (::mkdir(QFile::encodeName(ATask.Folder).constData(), 0777) != 0 &&
            !(errno == EEXIST && FileKindOf(ATask.Folder) == fkDirectory)) {
            ACode = errno;
            AFailure = QStringLiteral("Unable to create the folder ") + ATask.Folder + QStringLiteral(". ") +
                       qt_error_string(ACode);
            return;
        }
        if (!ATask.Record)
            return;
        try {
            WriteNewFile(JoinPath(ATask.Folder, cDataXML), *ATask.Record);
        } catch (const EInOutError& e) {
            ACode = e.ErrorCode;
            AFailure = e.Message();
        } catch (const std::exception& e) {
            ACode = EIO;
            AFailure = ExceptionText(e);
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FRoom;
    std::condition_variable FIdle;
    std::deque<TTask> FTasks;
    bool FBusy = false;
    bool FStop = false;
    QString FFailure;
    int FFailureCode = 0;
    // Last: started once the rest is ready.
    std::thread FThread;
};

void TqvFolderStorage::WaitForStagedWrites()
{
    if (FWriter)
        FWriter->Finish();
}

void TqvFolderStorage::FinishStagedWrites()
{
    WaitForStagedWrites();
    FFreshFolders.clear();
}

void TqvFolderStorage::DropWriterWhenUnstaged()
{
    if (FStaged.isEmpty())
        FWriter.reset();
}

void TqvFolderStorage::RaiseStagedWriteFailure()
{
    if (!FWriter)
        return;
    int code = 0;
    const QString failure = FWriter->Failure(code);
    if (!failure.isEmpty())
        throw EInOutError(failure, code);
}

void TqvFolderStorage::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("FolderStorage") << QStringLiteral("TqvFolderStorage");
}

void TqvFolderStorage::OnNew()
{
    TqvTreeObject::OnNew();
    SetTypeUnlessSet(QStringLiteral("Folder Storage"));
    AddDefinitionInput(QStringLiteral("Folder"), TqvFolderProperty::StaticClass());
}

void TqvFolderStorage::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvStorage::DoUpdateRapidFireVariables(AProperty);
    if (!AProperty || !AProperty->NameFlatIs(QStringLiteral("FOLDER")))
        return;
    FinishStagedWrites();
    // The root's own folder is the one the others are relative to.
    FFolder = this == Root() ? NormalizedStorageFolder(AProperty->ResultAsString())
                             : ResolvedStorageFolder(AProperty->ResultAsString());
    DropListedFolders();
    if (!AProperty->StorageDefinition())
        AProperty->SetStorageDefinition(true);
    // Asked again: the new folder may hold children.
    FHasChildren = Value();
}

bool TqvFolderStorage::GetFolderPathToObject(TqvTreeObject* AObject, QString& APath, bool Force)
{
    if (!AObject)
        return false;
    if (AObject == this) {
        APath = FFolder;
        return true;
    }
    if (!AObject->HasAsParent(this))
        return false;
    QStringList names;
    bool complete = true;
    for (TqvTreeObject* o = AObject; o && o != this; o = o->Parent()) {
        const QString tag = FolderNameTag(o);
        if (tag.isEmpty()) {
            complete = false;
            break;
        }
        names.prepend(tag);
    }
    if (complete && !FFolder.isEmpty()) {
        const QString candidate = JoinPath(FFolder, names.join(QLatin1Char('/')));
        if (FFreshFolders.contains(candidate) || QFileInfo(candidate).isDir()) {
            APath = candidate;
            return true;
        }
    }
    return Force && ForceFolderPathToObject(AObject, APath);
}

bool TqvFolderStorage::ForceFolderPathToObject(TqvTreeObject* AObject, QString& APath)
{
    DropListedFolders();
    FinishStagedWrites();
    if (!AObject || FFolder.isEmpty())
        return false;
    const QString base = FFolder;
    try {
        ForceDirectories(base);
    } catch (const std::exception&) {
        DebugMessage(QStringLiteral("Error forceing folder: ") + base + QStringLiteral(" in Folder Storage: ") +
                     FullPath());
        return false;
    }
    if (!DirectoryExists(base)) {
        DebugMessage(QStringLiteral("TqvFolderStorage.ForceFolderPathToObject: Directory not found after forceing: ") +
                     base + QStringLiteral(" in Folder Storage: ") + FullPath());
        return false;
    }
    QList<TqvTreeObject*> chain;
    for (TqvTreeObject* o = AObject; o && o != this; o = o->Parent())
        chain.prepend(o);
    if (AObject != this && (chain.isEmpty() || chain.first()->Parent() != this))
        return false;
    QString current = base;
    for (TqvTreeObject* o : chain) {
        QString tag = FolderNameTag(o);
        if (tag.isEmpty()) {
            tag = MakeUniqueFolderName(current, FolderNameForObject(o), QString());
            SetFolderNameTag(o, tag);
        }
        current = JoinPath(current, tag);
        QDir().mkdir(current);
        if (!DirectoryExists(current))
            DebugMessage(
                QStringLiteral("TqvFolderStorage.ForceFolderPathToObject: Directory not found after forceing: ") +
                current + QStringLiteral(" in Folder Storage: ") + FullPath());
    }
    if (!DirectoryExists(current))
        return false;
    APath = current;
    return true;
}

int TqvFolderStorage::DoObjectChildCount(TqvTreeObject* AObject)
{
    QString folder;
    if (!GetFolderPathToObject(AObject, folder, false))
        return 0;
    WaitForStagedWrites();
    if (!DirectoryExists(folder))
        return 0;
    return int(SubFolders(folder).size());
}

void TqvFolderStorage::RenameObjectFolder(TqvTreeObject* AObject, const QString& AFolderName)
{
    DropListedFolders();
    // A staged object keeps its working folder until the commit names it.
    if (AObject == this || IsStaged(AObject))
        return;
    const QString tag = FolderNameTag(AObject);
    if (tag.isEmpty() || tag.compare(AFolderName, Qt::CaseInsensitive) == 0)
        return;
    FinishStagedWrites();
    QString parentFolder;
    if (!GetFolderPathToObject(AObject->Parent(), parentFolder, false))
        return;
    const QString newName = MakeUniqueFolderName(parentFolder, AFolderName, tag);
    if (newName.compare(tag, Qt::CaseInsensitive) == 0)
        return;
    // A failed rename keeps the old folder and tag.
    if (RenameFile(JoinPath(parentFolder, tag), JoinPath(parentFolder, newName)))
        SetFolderNameTag(AObject, newName);
}

void TqvFolderStorage::WriteRecord(TqvTreeObject* AObject, const pugi::xml_document& ADocument, const QString& AFolder)
{
    WaitForStagedWrites();
    const QString file = DataFileInFolder(AFolder);
    const QString key = AObject->GetGUID().toUpper();
    if (!KeepSpecialRecord(file) && UnreadableRecords().contains(key))
        KeepUnreadableRecord(file);
    UnreadableRecords().remove(key);
    WriteWithLog(ADocument, file);
}

void TqvFolderStorage::WriteNewRecord(TqvTreeObject* AObject, const pugi::xml_document* ARecord,
                                      const QString& AShownFile, const QString& AFile)
{
    pugi::xml_document own;
    if (!ARecord) {
        BuildRecord(AObject, own);
        ARecord = &own;
    }
    SaveFileSaveLog(QStringLiteral("Saving: ") + AShownFile);
    WriteNewFile(AFile, XMLBytes(*ARecord));
}

void TqvFolderStorage::BuildRecord(TqvTreeObject* AObject, pugi::xml_document& ADocument)
{
    // A nested storage's record here is its partial record.
    if (AObject != this && IsStorage(AObject))
        AObject->PartialSaveToXML(ADocument.append_child("Item"));
    else
        AObject->SaveToNXML(ADocument.append_child("Item"), AObject == this);
}

QString TqvFolderStorage::IntendedFolder(TqvTreeObject* AObject)
{
    QStringList names;
    for (TqvTreeObject* o = AObject; o && o != this; o = o->Parent()) {
        const QString tag = FolderNameTag(o);
        names.prepend(tag.isEmpty() ? FolderNameForObject(o) : tag);
    }
    return names.isEmpty() ? FFolder : JoinPath(FFolder, names.join(QLatin1Char('/')));
}

QString TqvFolderStorage::EnsureObjectFolder(TqvTreeObject* AObject, const pugi::xml_document* ARecord,
                                             bool* AWritten)
{
    DropListedFolders();
    if (AWritten)
        *AWritten = false;
    if (AObject == this) {
        // QDir, not ForceDirectories: a failure is reported once, by the save.
        if (!QDir().mkpath(FFolder) || FileKindOf(FFolder) != fkDirectory)
            throw EqvException(QStringLiteral("Unable to create the folder ") + FFolder);
        return FFolder;
    }
    QString path;
    if (GetFolderPathToObject(AObject, path, false))
        return path;
    TqvTreeObject* parent = AObject ? AObject->Parent() : nullptr;
    if (!parent || !AObject->HasAsParent(this))
        throw EqvException(QStringLiteral("The object ") + (AObject ? AObject->FullPath() : QString()) +
                           QStringLiteral(" is not inside the storage ") + FullPath());
    const QString parentFolder = EnsureObjectFolder(parent, nullptr, nullptr);
    if (InsideStaged(AObject))
        return MakeFolderInStaged(AObject, parentFolder, ARecord, AWritten);
    QString tag = FolderNameTag(AObject);
    if (tag.isEmpty())
        tag = MakeUniqueFolderName(parentFolder, FolderNameForObject(AObject), QString());
    const QString target = JoinPath(parentFolder, tag);
    // The folder is made complete under a working name, record and all, and
    // renamed into place: a folder never stands without its record, whatever
    // stops the program halfway.
    QString work;
    for (int attempt = 0;; ++attempt) {
        work = JoinPath(parentFolder, NewWorkFolderName());
        if (::mkdir(QFile::encodeName(work).constData(), 0777) == 0)
            break;
        if (errno != EEXIST || attempt > 100)
            throw EInOutError(QStringLiteral("Unable to create the folder ") + target + QStringLiteral(". ") +
                                  qt_error_string(errno),
                              errno);
    }
    const bool temp = TempFolderDecl(AObject);
    try {
        if (!temp) {
            // Written in place: the working folder is new and ours, and its
            // rename below is what puts the record where it is found.
            WriteNewRecord(AObject, ARecord, JoinPath(target, cDataXML), JoinPath(work, cDataXML));
        }
        // An empty folder of that name (made by hand or by an older run)
        // is replaced; anything else stays and the save fails.
        if (::rename(QFile::encodeName(work).constData(), QFile::encodeName(target).constData()) != 0)
            throw EInOutError(QStringLiteral("Unable to create the folder ") + target + QStringLiteral(". ") +
                                  qt_error_string(errno),
                              errno);
    } catch (...) {
        DelTreeW(work);
        throw;
    }
    SetFolderNameTag(AObject, tag);
    // A staged object's new folder holds its record alone: the folders below
    // it are the writer's to make.
    if (IsStaged(AObject))
        FFreshFolders.insert(target, QSet<QString>{cDataXML});
    if (!temp && !FileExists(JoinPath(target, cDataXML)))
        DebugMessage(QStringLiteral("**File not found after save: ") + JoinPath(target, cDataXML));
    if (AWritten)
        *AWritten = ARecord && !temp;
    return target;
}

QString TqvFolderStorage::MakeFolderInStaged(TqvTreeObject* AObject, const QString& AParentFolder,
                                            const pugi::xml_document* ARecord, bool* AWritten)
{
    // The staged ancestor's working folder is out of sight until its commit
    // and a run that stops before it leaves the whole folder to be removed:
    // a folder below it is made in place, without a working name of its own.
    // mkdir finds the first free name as MakeUniqueFolderName would.
    QString tag = FolderNameTag(AObject);
    const bool named = !tag.isEmpty();
    const QString base = named ? tag : FolderNameForObject(AObject);
    const bool temp = TempFolderDecl(AObject);
    if (const auto fresh = FFreshFolders.find(AParentFolder); fresh != FFreshFolders.end()) {
        // A folder the writer makes: the name is the first one free among
        // those it was given, and the folder goes to the writer, record and
        // all. A failure of the writer so far ends the save here.
        RaiseStagedWriteFailure();
        for (int i = 0;; ++i) {
            const QString candidate = i == 0 ? base : base + QString::number(i);
            if (!named && !IsPlainFolderName(candidate))
                continue;
            if (!fresh->contains(candidate)) {
                tag = candidate;
                break;
            }
            if (named)
                throw EInOutError(QStringLiteral("Unable to create the folder ") + JoinPath(AParentFolder, candidate) +
                                      QStringLiteral(". ") + qt_error_string(EEXIST),
                                  EEXIST);
        }
        fresh->insert(tag);
        const QString target = JoinPath(AParentFolder, tag);
        std::optional<QByteArray> record;
        if (!temp) {
            pugi::xml_document own;
            const pugi::xml_document* doc = ARecord;
            if (!doc) {
                BuildRecord(AObject, own);
                doc = &own;
            }
            SaveFileSaveLog(QStringLiteral("Saving: ") + JoinPath(target, cDataXML));
            record = XMLBytes(*doc);
        }
        if (!FWriter)
            FWriter = std::make_shared<TStagedWriter>();
        FWriter->MakeFolder(target, std::move(record));
        FFreshFolders.insert(target, QSet<QString>{cDataXML});
        SetFolderNameTag(AObject, tag);
        if (AWritten)
            *AWritten = ARecord && !temp;
        return target;
    }
    QString target;
    for (int i = 0;; ++i) {
        const QString candidate = i == 0 ? base : base + QString::number(i);
        // "." and ".." (and the empty name) always exist: they are never taken.
        if (!named && !IsPlainFolderName(candidate))
            continue;
        target = JoinPath(AParentFolder, candidate);
        if (::mkdir(QFile::encodeName(target).constData(), 0777) == 0) {
            tag = candidate;
            break;
        }
        // A name given already is the object's: it is not changed here.
        if (errno != EEXIST || named)
            throw EInOutError(QStringLiteral("Unable to create the folder ") + target + QStringLiteral(". ") +
                                  qt_error_string(errno),
                              errno);
    }
    if (!temp) {
        try {
            WriteNewRecord(AObject, ARecord, JoinPath(target, cDataXML), JoinPath(target, cDataXML));
        } catch (...) {
            // No folder stands without its record.
            DelTreeW(target);
            throw;
        }
    }
    SetFolderNameTag(AObject, tag);
    if (AWritten)
        *AWritten = ARecord && !temp;
    return target;
}

bool TqvFolderStorage::InsideStaged(const TqvTreeObject* AObject)
{
    if (FStaged.isEmpty())
        return false;
    for (const auto& r : std::as_const(FStaged))
        if (const TqvTreeObject* staged = r.Object.Get(); staged && staged != AObject && AObject->HasAsParent(staged))
            return true;
    return false;
}

void TqvFolderStorage::DoSaveObject(TqvTreeObject* AObject)
{
    DropListedFolders();
    if (FFolder.isEmpty() || !AObject)
        return;
    RenameObjectFolder(AObject, FolderNameForObject(AObject, false));
    pugi::xml_document doc;
    AObject->SaveToNXML(doc.append_child("Item"), AObject == this);
    // The storage's own folder is made when its first child is stored, not
    // for its record alone.
    if (AObject == this && FileKindOf(FFolder) != fkDirectory)
        return;
    // A folder declared temporary is never written.
    const bool temp = TempFolderDecl(AObject);
    int failures = 0;
    for (;;) {
        try {
            bool written = false;
            const QString folder = EnsureObjectFolder(AObject, &doc, &written);
            if (!written && !temp)
                WriteRecord(AObject, doc, folder);
            return;
        } catch (const std::exception& e) {
            ++failures;
            // Without a user to ask, the caller undoes and reports the change
            // at once: waiting for a file held open elsewhere is the user's
            // call, and a bus client would time out meanwhile.
            const bool ask = WriteFailureMode() == wfAsk;
            if (ask && failures <= FolderStorageSaveRetries) {
                // Another program may hold the file open for a while.
                QThread::msleep(ulong(qMax(0, FolderStorageSaveRetryDelayMs)));
                continue;
            }
            const QString shown = JoinPath(IntendedFolder(AObject), cDataXML);
            const QString message = ExceptionText(e);
            AddToActionLog(QStringLiteral("Error saving file: ") + shown +
                           QStringLiteral(" in TqvFolderStorage.DoSaveObject\r\n") + message);
            if (!ask)
                throw EqvStorageReported(QStringLiteral("Unable to save file: ") + shown + QStringLiteral("\r\n") +
                                         message);
            const int answer = DialogService()->MessageDlg(
                QStringLiteral("Unable to save file: ") + shown + QStringLiteral("\r\n") + message, mtError,
                mbOK | mbRetry);
            if (answer == mrRetry)
                continue;
            // Given up: saved again when the program ends; the object keeps
            // its changes.
            const QString guid = AObject->GetGUID();
            if (!CouldntSaveList().contains(guid, Qt::CaseInsensitive))
                CouldntSaveList().append(guid);
            throw EqvStorageReported(QStringLiteral("Unable to save file: ") + shown + QStringLiteral("\r\n") +
                                     message);
        }
    }
}

void TqvFolderStorage::DoPartialSaveObject(TqvTreeObject* AObject)
{
    DropListedFolders();
    if (FFolder.isEmpty() || !AObject)
        return;
    RenameObjectFolder(AObject, FolderNameForObject(AObject, true));
    pugi::xml_document doc;
    AObject->PartialSaveToXML(doc.append_child("Item"));
    bool written = false;
    const QString folder = EnsureObjectFolder(AObject, &doc, &written);
    if (!written && !TempFolderDecl(AObject))
        WriteRecord(AObject, doc, folder);
}

void TqvFolderStorage::DoLoadObject(TqvTreeObject* AObject)
{
    QString folder;
    if (FFolder.isEmpty() || !AObject || !GetFolderPathToObject(AObject, folder, false))
        return;
    // A record the writer still has is read once it is written.
    WaitForStagedWrites();
    const QString file = DataFileInFolder(folder);
    // A link, pipe or device is kept aside unread: the object has no record.
    if (KeepSpecialRecord(file)) {
        DropListedFolders();
        AObject->Properties()->InvalidateAll();
        return;
    }
    if (FileKindOf(file) != fkRegular) {
        AObject->Properties()->InvalidateAll();
        return;
    }
    pugi::xml_document doc;
    try {
        LoadXML(doc, file);
    } catch (const std::exception& e) {
        // Reported by the storage base; the object stays not loaded, so its
        // record is never written over.
        UnreadableRecords().insert(AObject->GetGUID().toUpper());
        throw EqvException(QStringLiteral("Error loading file: \r\n") + file + QStringLiteral("\r\n\r\n") +
                           ExceptionText(e));
    }
    const QString oldName = StoredNameFormula(AObject);
    pugi::xml_node root = doc.document_element();
    AObject->LoadFromNXML(root);
    // The record names the object otherwise: the tree's name wins and the
    // record is corrected at once (or with the next save when it cannot be
    // written now).
    if (!oldName.isEmpty() && StoredNameFormula(AObject).compare(oldName, Qt::CaseInsensitive) != 0) {
        AObject->SetName(oldName);
        AObject->SaveToNXML(root, AObject == this);
        try {
            WriteWithLog(doc, file);
        } catch (const std::exception& e) {
            AddToActionLog(QStringLiteral("***Error saving file: ") + file + QStringLiteral("\r\n") +
                           ExceptionText(e));
        }
    }
    AObject->Properties()->InvalidateAll();
}

void TqvFolderStorage::DoLoadObjectChildrenList(TqvTreeObject* AObject) { LoadChildren(AObject, false); }

void TqvFolderStorage::DoLoadObjectChildren(TqvTreeObject* AObject)
{
    if (AObject && AObject->AllowSubItems())
        LoadChildren(AObject, true);
}

void TqvFolderStorage::LoadChildren(TqvTreeObject* AObject, bool AFull)
{
    WaitForStagedWrites();
    if (FFolder.isEmpty() || !AObject)
        return;
    TqvTreeObjectList* items = AObject->Items();
    items->BeginLoading();
    struct EndLoading
    {
        TqvTreeObjectList* List;
        ~EndLoading() { List->EndLoading(); }
    } endLoading{items};

    QString folder;
    std::optional<TqvFolderListing> listed;
    if (const auto it = FListedFolders.find(AObject); it != FListedFolders.end()) {
        // Still the folder GetFolderPathToObject gives: the same parent and
        // folder name.
        if (it->second.Parent == AObject->Parent() && FolderNameTag(AObject) == it->second.Name) {
            folder = std::move(it->second.Path);
            listed.emplace(std::move(it->second.Listing));
        }
        FListedFolders.erase(it);
    }
    if (!listed) {
        if (!GetFolderPathToObject(AObject, folder, false)) {
            if (AFull)
                DebugMessage(QStringLiteral("**GetFolderPathToObject returned false in DoLoadObjectChildrenNXML: ") +
                             AObject->FullPath());
            return;
        }
        if (!DirectoryExists(folder))
            return;
        listed.emplace(folder);
    }
    // What a killed run left here goes before the folder is read. The
    // leftovers are no object folders, so the listing stays right for the
    // subfolders.
    if (RemoveLeftovers(*listed))
        listed.emplace(folder);
    const TqvFolderListing& listing = *listed;
    if (AObject == this)
        RemoveStaleSessionTrash(FFolder);
    const QStringList subFolders = SubFolders(listing);
    int handled = 0;
    // The text of the record being read; the documents parse it in place.
    std::vector<char> recordText;
    // The subfolders and their records are looked up from their folders,
    // not along their whole paths.
    struct Descriptor
    {
        int Fd = -1;
        ~Descriptor()
        {
            if (Fd >= 0)
                ::close(Fd);
        }
    } folderFd, subFd;
    if (!subFolders.isEmpty())
        folderFd.Fd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const QString& sub : subFolders) {
        QString subFolder = JoinPath(folder, sub);
        // One listing gives the record, whether there are subfolders and, in
        // a tree load, what the child's own children load needs.
        if (subFd.Fd >= 0)
            ::close(subFd.Fd);
        const TqvFolderListing::EncodedName subName(folderFd.Fd >= 0 ? sub : subFolder);
        TqvFolderListing subListing(subFolder, folderFd.Fd >= 0 ? folderFd.Fd : AT_FDCWD, subName.Data(), &subFd.Fd);
        TqvFileKind kind = fkNone;
        QString file = DataFileInListing(subListing, kind);
        pugi::xml_document doc;
        // A link, pipe or device is kept aside unread; the folder then has
        // no record.
        bool keptAside = false;
        try {
            keptAside = KeepSpecialRecord(file, kind);
            if (keptAside)
                kind = FileKindOf(file);
        } catch (const std::exception& e) {
            DialogService()->MessageDlg(ExceptionText(e), mtError, mbOK);
            continue;
        }
        if (kind == fkRegular) {
            QString failure;
            try {
                LoadListedRecord(doc, file, keptAside ? -1 : subFd.Fd, recordText);
            } catch (const EXMLParseError& e) {
                failure = QStringLiteral("File may be corrupt.");
                if (AFull)
                    DebugMessage(QStringLiteral("**Error loading/parsing XML file: ") + file + QStringLiteral("\r\n") +
                                 e.Message());
            } catch (const std::exception& e) {
                failure = ExceptionText(e);
                if (AFull)
                    DebugMessage(QStringLiteral("**Error loading/parsing XML file: ") + file + QStringLiteral("\r\n") +
                                 ExceptionText(e));
            }
            if (!failure.isEmpty()) {
                // Left out of the tree, so that nothing is written over it
                // and the user can restore the file; reported once.
                if (!ReportedRecordFiles().contains(file)) {
                    ReportedRecordFiles().insert(file);
                    AddToActionLog(QStringLiteral("***Unreadable record left out: ") + file);
                    DialogService()->MessageDlg(QStringLiteral("**Error loading file: ") + file +
                                                    QStringLiteral("\r\n") + failure,
                                                mtError, mbOK);
                }
                continue;
            }
            ReportedRecordFiles().remove(file);
        } else if (AFull) {
            DebugMessage(QStringLiteral("**File not found in DoLoadObjectChildrenNXML: ") + file);
        }
        pugi::xml_node root = doc.document_element();

        // 1. The existing child with the record's GUID, else (light load) the
        // one with its name, whose GUID is then written into the record.
        const QString guid = root ? AttributeText(root, "GUID") : QString();
        const bool byName = !AFull && root && !HasAttribute(root, "GUID");
        TqvTreeObject* child = ChildForRecord(items, guid, byName ? AttributeText(root, "Name") : QString());
        if (child && byName) {
            SetAttributeText(root, "GUID", child->GetGUID());
            try {
                WriteWithLog(doc, file);
            } catch (const std::exception& e) {
                // Written again at the next listing.
                AddToActionLog(QStringLiteral("***Error saving file: ") + file + QStringLiteral("\r\n") +
                               ExceptionText(e));
            }
        }
        // A folder without a record is the child already read from it,
        // when there is one: listing it again makes no second object.
        if (!child && !root)
            for (int i = 0; i < TqvObjectList::Count(items) && !child; ++i)
                if (FolderNameTag(items->GetItem(i)) == sub)
                    child = items->GetItem(i);
        // 2. A new object of the record's class, else a plain folder.
        bool created = false;
        if (!child) {
            if (root && HasAttribute(root, "Class"))
                child = TqvTreeObject::CreateFromNXML(root);
            if (!child) {
                child = TqvTreeObject::New(TqvFolder::StaticClass(), nullptr);
                // Its subfolders are its children, still to be read.
                if (child)
                    child->SetChildListLoaded(false);
            }
            if (!child)
                continue;
            created = true;
        }
        const bool loaded = LoadChildRecord(child, items, created, [&] {
            SetFolderNameTag(child, sub);
            // 4. Properties: the light load reads the partial-load ones only.
            TqvPropertyList* props = child->Properties();
            pugi::xml_node propsNode = root ? ChildNoCase(root, "Properties") : pugi::xml_node();
            auto loadProperty = [&](pugi::xml_node ANode) -> TqvProperty* {
                TqvProperty* p = PropertyOfElement(props, ANode);
                if (p)
                    p->LoadFromNXML(ANode);
                else
                    p = props->NewFromNXML(ANode);
                if (!p)
                    return nullptr;
                const QString& name = p->GetName();
                if (name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
                    child->SetName(p->GetFormula());
                else if (name.compare(QLatin1String("GUID"), Qt::CaseInsensitive) == 0)
                    child->ForceGUID(p->GetFormula());
                else if (name.compare(QLatin1String("OrderIndex"), Qt::CaseInsensitive) == 0)
                    child->SetOrderIndex(ReadOrderIndex(p->GetFormula(), AFull ? double(handled) : 0.0));
                return p;
            };
            auto loadAll = [&](bool AStorageDefinitions) {
                for (pugi::xml_node n = propsNode.first_child(); n; n = n.next_sibling()) {
                    if (n.type() != pugi::node_element)
                        continue;
                    TqvProperty* p = loadProperty(n);
                    if (p && AStorageDefinitions)
                        p->SetStorageDefinition(true);
                }
            };
            if (propsNode) {
                if (AFull) {
                    loadAll(false);
                } else {
                    for (const QString& name : PartialLoadPropertyNames())
                        if (pugi::xml_node n = FindPropertyNode(propsNode, name))
                            loadProperty(n);
                }
            }
            // 5., 6. Name and GUID whatever the record held.
            if (!PropertyOfFlatName(props, QLatin1StringView("NAME")))
                child->SetName(sub);
            if (child->GetGUID().isEmpty())
                child->ForceGUID(NewGUIDText());
            else if (!PropertyOfFlatName(props, QLatin1StringView("GUID")))
                child->SetGUID(child->GetGUID());
            // 7. A nested storage gets everything it stores about itself, so
            // it can open its own place before it loads.
            const bool storage = child->InheritsFrom(TqvStorage::StaticClass()) && child != this;
            if (!AFull && storage && propsNode)
                loadAll(true);
            // 8.
            if (!storage)
                child->SetHasChildren(HasSubFolders(subListing));
            // 9.
            if (child->ParentList() != items)
                items->Add(child);
            // 10.
            if (FOnLoadObject)
                FOnLoadObject(child);
        });
        if (!loaded)
            continue;
        if (AFull)
            child->SetLoaded(true);
        ++handled;
        // The child's own children load follows in this tree load. A nested
        // storage lists its folder itself.
        if (FTreeLoadDepth > 0 && !keptAside && subListing.Opened() && child != this &&
            child->Parent() == AObject && !child->InheritsFrom(TqvStorage::StaticClass()))
            FListedFolders.insert_or_assign(child,
                                            ListedFolder{AObject, sub, std::move(subFolder), std::move(subListing)});
    }
}

void TqvFolderStorage::DoLoadObjectTree(TqvTreeObject* AObject)
{
    if (!AObject || !AObject->AllowSubItems())
        return;
    // The listed folders live as long as the outermost tree load.
    struct Depth
    {
        TqvFolderStorage* Storage;
        ~Depth()
        {
            if (--Storage->FTreeLoadDepth == 0)
                Storage->DropListedFolders();
        }
    } depth{this};
    ++FTreeLoadDepth;
    LoadObject(AObject);
    AObject->LoadChildren();
    LoadChildTrees(AObject);
}

void TqvFolderStorage::DoSaveObjectTree(TqvTreeObject* AObject)
{
    if (AObject)
        SaveObjectAndChildTrees(AObject);
}

void TqvFolderStorage::DoDeleteObjectTree(TqvTreeObject* AObject) { DoDeleteObject(AObject); }

namespace {
void DeleteFolderTree(const QString& AFolder)
{
    if (!QFileInfo::exists(AFolder))
        return;
    if (ShellDelTreeW(AFolder) || DelTreeW(AFolder))
        return;
    const QString text = LocalizedOr(gsUnableToDeleteFilesFolders, QStringLiteral("Unable to delete files or folders."));
    const TqvWriteFailureMode mode = WriteFailureMode();
    if (mode == wfAsk) {
        DialogService()->ShowMessage(text);
        return;
    }
    // A caller that answers for itself hears of it instead.
    const QString failure = text + QStringLiteral("\r\n") + AFolder;
    AddToActionLog(QStringLiteral("***") + failure);
    NoteWriteFailure(failure);
    if (mode == wfRaise)
        throw EqvWriteFailed(failure);
}
}

void TqvFolderStorage::DoDeleteObject(TqvTreeObject* AObject)
{
    DropListedFolders();
    FinishStagedWrites();
    // The object's own folder (its folder names, not its object names, which
    // may differ from them or lead elsewhere).
    QString folder;
    if (FFolder.isEmpty() || !AObject || AObject == this || !GetFolderPathToObject(AObject, folder, false))
        return;
    DeleteFolderTree(folder);
}

void TqvFolderStorage::DoDeleteObject(const QString& AGUIDPath, TqvTagList* AStorageTags)
{
    DropListedFolders();
    FinishStagedWrites();
    if (FFolder.isEmpty() || !AStorageTags)
        return;
    const QString folderName = AStorageTags->GetStrValue(cFolderNameTag).trimmed();
    if (!IsPlainFolderName(folderName))
        return;
    const int cut = AGUIDPath.lastIndexOf(QLatin1Char('\\'));
    if (cut <= 0)
        return;
    TqvTreeObject* parent = FindObject(AGUIDPath.left(cut));
    QString parentFolder;
    if (!parent || !GetFolderPathToObject(parent, parentFolder, false))
        return;
    const QString folder = JoinPath(parentFolder, folderName);
    if (!QFileInfo::exists(folder))
        return;
    // Kept for the session so that an undo brings back the payload files
    // too; deleted at once when the trash cannot take it.
    const QString entry = TrashEntry(FFolder, AGUIDPath);
    if (!entry.isEmpty() && QDir().mkpath(SessionTrashFolder(FFolder))) {
        // A stale entry of the same object (an earlier removal that was not
        // undone) gives way.
        if (QFileInfo::exists(entry))
            DelTreeW(entry);
        if (RenameFile(folder, entry)) {
            if (!SessionTrashEntries().contains(entry))
                SessionTrashEntries().append(entry);
            return;
        }
    }
    DeleteFolderTree(folder);
}

namespace {
// The removal of a child of a deleted object posts after the parent has left
// the tree and finds no folder: the child's folder went to the trash inside
// the parent's and comes back with it. Its recorded folder is then still its
// own when the record there carries its GUID.
bool CameBackWithParent(TqvFolderStorage* AStorage, TqvTreeObject* AObject, TqvTagList* AStorageTags)
{
    const QString name = AStorageTags ? AStorageTags->GetStrValue(cFolderNameTag).trimmed() : QString();
    QString parentFolder;
    if (!IsPlainFolderName(name) || !AStorage->GetFolderPathToObject(AObject->Parent(), parentFolder, false))
        return false;
    const QString record = JoinPath(JoinPath(parentFolder, name), cDataXML);
    if (!QFileInfo(record).isFile())
        return false;
    pugi::xml_document doc;
    try {
        LoadXML(doc, record);
    } catch (const std::exception&) {
        return false;
    }
    if (AttributeText(doc.document_element(), "GUID").compare(AObject->GetGUID(), Qt::CaseInsensitive) != 0)
        return false;
    SetFolderNameTag(AObject, name);
    return true;
}
}

bool TqvFolderStorage::DoRestoreObject(TqvTreeObject* AObject, const QString& AGUIDPath, TqvTagList* AStorageTags)
{
    DropListedFolders();
    FinishStagedWrites();
    if (FFolder.isEmpty() || !AObject || AObject == this || !AObject->Parent())
        return false;
    const QString entry = TrashEntry(FFolder, AGUIDPath);
    if (entry.isEmpty() || !DirectoryExists(entry))
        return CameBackWithParent(this, AObject, AStorageTags);
    QString parentFolder;
    if (!GetFolderPathToObject(AObject->Parent(), parentFolder, true))
        return false;
    // The old folder name when it is still free, else a fresh one.
    QString wanted = AStorageTags ? AStorageTags->GetStrValue(cFolderNameTag).trimmed() : QString();
    if (!IsPlainFolderName(wanted))
        wanted = FolderNameForObject(AObject);
    const QString name = MakeUniqueFolderName(parentFolder, wanted, QString());
    if (!RenameFile(entry, JoinPath(parentFolder, name)))
        return false;
    SessionTrashEntries().removeAll(entry);
    // An empty trash goes at once.
    QDir().rmdir(SessionTrashFolder(FFolder));
    SetFolderNameTag(AObject, name);
    return true;
}

void TqvFolderStorage::DoObjectMoved(const QString& AOriginalGUIDPath, const QString& ANewGUIDPath,
                                     TqvTagList* AStorageTags)
{
    DropListedFolders();
    FinishStagedWrites();
    if (FFolder.isEmpty() || !AStorageTags)
        return;
    const QString oldName = AStorageTags->GetStrValue(cFolderNameTag).trimmed();
    if (!IsPlainFolderName(oldName))
        return;
    const int cut = AOriginalGUIDPath.lastIndexOf(QLatin1Char('\\'));
    TqvTreeObject* oldParent = cut > 0 ? FindObject(AOriginalGUIDPath.left(cut)) : nullptr;
    QString oldParentFolder;
    if (!oldParent || !GetFolderPathToObject(oldParent, oldParentFolder, false))
        return;
    TqvTreeObject* moved = FindObject(ANewGUIDPath);
    if (!moved || moved == this)
        return;
    const QString oldFolder = JoinPath(oldParentFolder, oldName);
    // A move inside the same parent keeps its folder.
    if (moved->Parent() == oldParent && FolderNameTag(moved) == oldName && DirectoryExists(oldFolder))
        return;
    SetFolderNameTag(moved, QString());
    QString newFolder;
    if (!GetFolderPathToObject(moved, newFolder, true))
        return;
    RemoveDir(newFolder);
    if (!RenameFile(oldFolder, newFolder))
        DebugMessage(QStringLiteral("TqvFolderStorage.DoObjectMoved: RenameFile failed.\r\n") + oldFolder +
                     QStringLiteral(" to \r\n") + newFolder);
}

// ---- Large images and files ------------------------------------------------------------------

QString TqvFolderStorage::LargeFileName(TqvLargeFileProperty* AProperty, bool AUseName) const
{
    auto& fileType = LargePropertyHooks().FileType;
    const QString ext = fileType ? fileType(AProperty).trimmed() : QString();
    const QString base = AUseName ? EncodeFileName(AProperty->GetName()) : PayloadFileBaseName(AProperty);
    return base.isEmpty() ? QString() : base + QLatin1Char('.') + ext;
}

namespace {
bool UsesName(TqvLargeFileProperty* AProperty)
{
    auto& hook = LargePropertyHooks().UseNameForFileName;
    return hook && hook(AProperty);
}
}

void TqvFolderStorage::DoLoadLargeImage(TqvLargeImageProperty* AProperty)
{
    WaitForStagedWrites();
    QString folder;
    auto& load = LargePropertyHooks().LoadImageFromFolder;
    if (AProperty && load && GetFolderPathToObject(AProperty->Owner(), folder, false) && DirectoryExists(folder))
        load(AProperty, folder);
}

void TqvFolderStorage::DoSaveLargeImage(TqvLargeImageProperty* AProperty)
{
    DropListedFolders();
    FinishStagedWrites();
    auto& save = LargePropertyHooks().SaveImageToFolder;
    if (AProperty && save)
        save(AProperty, EnsureObjectFolder(AProperty->Owner(), nullptr, nullptr));
}

QString TqvFolderStorage::DoGetLargeImageLocation(TqvLargeImageProperty* AProperty)
{
    WaitForStagedWrites();
    QString folder;
    auto& ext = LargePropertyHooks().GraphicExtension;
    if (!AProperty || !GetFolderPathToObject(AProperty->Owner(), folder, false))
        return QString();
    const QString base = PayloadFileBaseName(AProperty);
    if (base.isEmpty())
        return QString();
    const QString name = JoinPath(folder, base + QLatin1Char('.') + (ext ? ext(AProperty) : QString()));
    return FileExists(name) ? name : QString();
}

void TqvFolderStorage::DoSaveLargeFile(TqvLargeFileProperty* AProperty, QIODevice* AStream)
{
    DropListedFolders();
    FinishStagedWrites();
    if (!AProperty)
        return;
    // An object's folder never stands without its record.
    const QString name = LargeFileName(AProperty, UsesName(AProperty));
    if (name.isEmpty())
        return;
    const QString folder = EnsureObjectFolder(AProperty->Owner(), nullptr, nullptr);
    TqvWholeFileWriter file(JoinPath(folder, name));
    if (AStream) {
        AStream->seek(0);
        file.WriteFrom(AStream);
    }
    file.Commit();
}

QString TqvFolderStorage::DoGetFilePropertyLocation(TqvLargeFileProperty* AProperty)
{
    WaitForStagedWrites();
    QString folder;
    if (!AProperty || !GetFolderPathToObject(AProperty->Owner(), folder, false))
        return QString();
    const QString base = LargeFileName(AProperty, UsesName(AProperty));
    const QString name = JoinPath(folder, base);
    return !base.isEmpty() && FileExists(name) ? name : QString();
}

void TqvFolderStorage::DoLargeFileOptionChanged(TqvLargeFileProperty* AProperty)
{
    DropListedFolders();
    FinishStagedWrites();
    QString folder;
    if (!AProperty || !AProperty->ChangedFlags().Contains(cfUseNameForFileName) ||
        !GetFolderPathToObject(AProperty->Owner(), folder, false))
        return;
    const bool useName = UsesName(AProperty);
    const QString oldBase = LargeFileName(AProperty, !useName);
    const QString newBase = LargeFileName(AProperty, useName);
    if (oldBase.isEmpty() || newBase.isEmpty())
        return;
    const QString oldName = JoinPath(folder, oldBase);
    const QString newName = JoinPath(folder, newBase);
    if (FileExists(oldName))
        RenameFile(oldName, newName);
}

// ---- Extra files in ZIP archives -------------------------------------------------------------

void TqvFolderStorage::DoZipExtraFiles(TqvTreeObject* AObject, zip* AArchive)
{
    WaitForStagedWrites();
    QString folder;
    if (!AObject || !AArchive || !GetFolderPathToObject(AObject, folder, false) || !DirectoryExists(folder))
        return;
    const QDir base(FFolder);
    const QString ownRecord = QFileInfo(DataFileInFolder(folder)).absoluteFilePath();
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (info.isSymLink() || info.absoluteFilePath() == ownRecord ||
            info.absoluteFilePath().contains(QLatin1Char('/') + cSessionTrashFolderName + QLatin1Char('/')))
            continue;
        const QByteArray entry = base.relativeFilePath(info.absoluteFilePath()).toUtf8();
        zip_source_t* source = zip_source_file(AArchive, QFile::encodeName(info.absoluteFilePath()).constData(), 0, -1);
        if (!source)
            throw EqvException(QStringLiteral("Unable to add to the archive: ") + path);
        if (zip_file_add(AArchive, entry.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            throw EqvException(QStringLiteral("Unable to add to the archive: ") + path + QStringLiteral(". ") +
                               QString::fromUtf8(zip_strerror(AArchive)));
        }
    }
}

void TqvFolderStorage::DoUnZipExtraFiles(TqvTreeObject* AObject, zip* AArchive)
{
    DropListedFolders();
    FinishStagedWrites();
    QString folder;
    if (!AObject || !AArchive || !GetFolderPathToObject(AObject, folder, true) || !DirectoryExists(folder))
        return;
    QString prefix = QDir(FFolder).relativeFilePath(folder);
    if (prefix == QLatin1String("."))
        prefix.clear();
    if (!prefix.isEmpty())
        prefix += QLatin1Char('/');
    const zip_int64_t count = zip_get_num_entries(AArchive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(AArchive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            continue;
        const QString name = QString::fromUtf8(raw);
        if (!name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // Entries never leave the storage's folder.
        if (!SafeEntryName(name)) {
            RefuseEntry(name, QStringLiteral("path outside the folder"));
            continue;
        }
        if (IsLinkEntry(AArchive, zip_uint64_t(i))) {
            RefuseEntry(name, QStringLiteral("link"));
            continue;
        }
        const QString target = QDir::cleanPath(JoinPath(FFolder, name));
        if (!InsideFolder(FFolder, target)) {
            RefuseEntry(name, QStringLiteral("path outside the folder"));
            continue;
        }
        if (name.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(target);
            continue;
        }
        const QString parent = QFileInfo(target).path();
        QDir().mkpath(parent);
        if (!InsideFolder(FFolder, parent)) {
            RefuseEntry(name, QStringLiteral("path outside the folder"));
            continue;
        }
        zip_file_t* entry = zip_fopen_index(AArchive, zip_uint64_t(i), 0);
        if (!entry)
            throw EqvException(QStringLiteral("Unable to extract file: ") + name + QStringLiteral(". ") +
                               QString::fromUtf8(zip_strerror(AArchive)));
        try {
            TqvWholeFileWriter out(target);
            char buffer[64 * 1024];
            zip_int64_t n = 0;
            while ((n = zip_fread(entry, buffer, sizeof buffer)) > 0)
                out.Write(buffer, n);
            if (n < 0)
                throw EqvException(QString::fromUtf8(zip_file_strerror(entry)));
            out.Commit();
        } catch (const std::exception& e) {
            zip_fclose(entry);
            throw EqvException(QStringLiteral("Unable to extract file: ") + name + QStringLiteral(". ") +
                               ExceptionText(e));
        }
        zip_fclose(entry);
    }
}

// ---- The new-storage dialog -------------------------------------------------------------------

namespace {
// The "Class" attribute of a folder's record; empty when none is readable.
QString RecordClass(const QString& AFolder)
{
    const QString file = DataFileInFolder(AFolder);
    if (!FileExists(file))
        return QString();
    try {
        pugi::xml_document doc;
        LoadXML(doc, file);
        return AttributeText(doc.document_element(), "Class");
    } catch (const std::exception&) {
        return QString();
    }
}

bool HasFileMatching(const QString& AFolder, const QString& AMask)
{
    const QStringList files = QDir(AFolder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& f : files)
        if (MatchesMask(f, AMask))
            return true;
    return false;
}

// A data folder of the version 8 program.
bool IsOldDataFolder(const QString& AFolder)
{
    QString path = AFolder;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.contains(QLatin1String("/quarvelle8/"), Qt::CaseInsensitive) ||
        path.endsWith(QLatin1String("/quarvelle8"), Qt::CaseInsensitive))
        return true;
    const QStringList subs = QDir(AFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    for (int i = 0; i < subs.size() && i < 3; ++i)
        if (HasFileMatching(JoinPath(AFolder, subs[i]), QStringLiteral("plan.data")))
            return true;
    for (const QString& s : subs)
        if (s.compare(QLatin1String("Estimating"), Qt::CaseInsensitive) == 0 &&
            HasFileMatching(JoinPath(AFolder, s), QStringLiteral("*.est")))
            return true;
    return false;
}
}

void TqvFolderStorage::OnNewWizardFinish(bool& AStop)
{
    FinishStagedWrites();
    if (FFolder.isEmpty()) {
        DialogService()->MessageDlg(gsNoFolderSelected + QLatin1Char('.'), mtWarning, mbOK);
        AStop = true;
        return;
    }
    if (DirectoryExists(FFolder)) {
        if (IsOldDataFolder(FFolder)) {
            DialogService()->MessageDlg(
                LocalizedOr(gs8xFolder,
                          QStringLiteral("This folder appears to be an 8.x data folder.\r\n8.x data is not directly "
                                         "compatible with 9, but it can be imported into 9.\r\nPlease use Import "
                                         "Jobs and Templates from the Application Menu.")),
                mtError, mbOK);
            AStop = true;
        }
    } else {
        const int answer = DialogService()->MessageDlg(
            LocalizedOr(gsFolderNotDetected,
                      QStringLiteral("The folder does not exist.\r\nIf the folder does not exist, items will not "
                                     "save properly.\r\nWould you like to create it?")),
            mtConfirmation, mbYes | mbNo | mbCancel);
        if (answer == mrCancel) {
            AStop = true;
        } else if (answer == mrYes) {
            for (;;) {
                QString question;
                try {
                    ForceDirectories(FFolder);
                    if (DirectoryExists(FFolder))
                        break;
                    question = LocalizedOr(gsUnableToCreateFolder, QStringLiteral("Unable to create the folder.\r\nRetry?"));
                } catch (const std::exception&) {
                    question = LocalizedOr(gsErrorCreatingFolder, QStringLiteral("Error creating the folder.\r\nRetry?"));
                }
                if (DialogService()->MessageDlg(question, mtError, mbYes | mbNo) != mrYes) {
                    AStop = true;
                    return;
                }
            }
        }
    }
    if (!AStop) {
        const QString cls = RecordClass(FFolder);
        if (!cls.isEmpty() && cls.compare(QLatin1String("FolderStorage"), Qt::CaseInsensitive) != 0) {
            AStop = true;
            const QString parent = NormalizedStorageFolder(QFileInfo(FFolder).path());
            if (parent != FFolder &&
                RecordClass(parent).compare(QLatin1String("FolderStorage"), Qt::CaseInsensitive) == 0) {
                Properties()->SetValue(QStringLiteral("Folder"), Value(parent), TqvFolderProperty::StaticClass());
                FFolder = parent;
                AStop = false;
            }
            if (AStop)
                DialogService()->MessageDlg(
                    QStringLiteral("You have selected a folder that appears to be a Quarvelle item, but is not a "
                                   "Quarvelle Storage Folder!\r\n\r\nPlease select a folder that is a Quarvelle "
                                   "Storage Folder or an empty folder that you would like to use as a Quarvelle "
                                   "Storage Folder."),
                    mtError, mbOK);
        }
    }
    if (AStop)
        return;
    if (const QString stored = StoredStorageFolder(FFolder); stored != FFolder)
        Properties()->SetValue(QStringLiteral("Folder"), Value(stored), TqvFolderProperty::StaticClass());
    if (TqvProperty* p = PropertyNoLoad(Properties(), QStringLiteral("Folder")))
        p->SetSystemLocked(true);
}

// ---- Staged objects ------------------------------------------------------------------------------

TqvFolderStorage::TStaged* TqvFolderStorage::FindStaged(const TqvTreeObject* AObject)
{
    FStaged.removeIf([](const TStaged& r) { return !r.Object.Get(); });
    for (TStaged& r : FStaged)
        if (r.Object.Get() == AObject)
            return &r;
    return nullptr;
}

bool TqvFolderStorage::IsStaged(const TqvTreeObject* AObject) { return FindStaged(AObject) != nullptr; }

void TqvFolderStorage::DoBeginStagedObject(TqvTreeObject* AObject)
{
    DropListedFolders();
    FinishStagedWrites();
    if (FFolder.isEmpty() || !AObject || AObject == this || !AObject->HasAsParent(this) || IsStaged(AObject))
        return;
    const QString own = FolderNameTag(AObject);
    const QString work = NewWorkFolderName();
    if (!own.isEmpty()) {
        // A stored object: its folder is copied to the working folder, which
        // takes every write until the commit swaps the two.
        QString parentFolder;
        if (!GetFolderPathToObject(AObject->Parent(), parentFolder, false))
            return;
        const QString folder = JoinPath(parentFolder, own);
        if (FileKindOf(folder) != fkDirectory)
            return;
        LiveStagingFolders().insert(work);
        try {
            CopyStagedTree(folder, JoinPath(parentFolder, work));
        } catch (...) {
            DelTreeW(JoinPath(parentFolder, work));
            LiveStagingFolders().remove(work);
            throw;
        }
    } else
        LiveStagingFolders().insert(work);
    SetFolderNameTag(AObject, work);
    FStaged.append({AObject, own});
}

void TqvFolderStorage::DoCommitStagedObject(TqvTreeObject* AObject)
{
    DropListedFolders();
    FinishStagedWrites();
    TStaged* staged = FindStaged(AObject);
    if (!staged)
        return;
    // A record the writer could not make fails the commit; the object stays
    // staged for its abort.
    RaiseStagedWriteFailure();
    const qvFolderStorageFile::TOnExit dropWriter{[this] { DropWriterWhenUnstaged(); }};
    const QString own = staged->Replaces;
    FStaged.removeIf([AObject](const TStaged& r) { return r.Object.Get() == AObject; });
    const QString work = FolderNameTag(AObject);
    QString parentFolder;
    const bool stored = GetFolderPathToObject(AObject->Parent(), parentFolder, false) &&
                        FileKindOf(JoinPath(parentFolder, work)) == fkDirectory;
    if (!stored) {
        // Nothing written yet: the object is stored in place from now on.
        SetFolderNameTag(AObject, own);
        LiveStagingFolders().remove(work);
        return;
    }
    const QString workPath = JoinPath(parentFolder, work);
    // The records were written without a sync each: one sync puts them all
    // on the disk before the rename can, so that even a power cut leaves the
    // old state or the whole new one.
    if (const int dir = ::open(QFile::encodeName(workPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        const int synced = ::syncfs(dir);
        const int error = errno;
        ::close(dir);
        if (synced != 0) {
            FStaged.append({AObject, own});
            throw EInOutError(QStringLiteral("Unable to write the folder ") + workPath + QStringLiteral(" to the disk. ") +
                                  qt_error_string(error),
                              error);
        }
    }
    if (!own.isEmpty()) {
        const QString ownPath = JoinPath(parentFolder, own);
        const QByteArray workName = QFile::encodeName(workPath);
        const QByteArray ownName = QFile::encodeName(ownPath);
        // The two folders trade names in one step; the old one, now under
        // the working name, goes (or goes at the next start).
        if (::renameat2(AT_FDCWD, workName.constData(), AT_FDCWD, ownName.constData(), RENAME_EXCHANGE) == 0) {
            SetFolderNameTag(AObject, own);
            DelTreeW(workPath);
            LiveStagingFolders().remove(work);
            return;
        }
        // A file system that cannot swap: the old folder steps aside under
        // a name the next start puts back from when the copy never took its
        // place.
        const QString asidePath = JoinPath(parentFolder, cOldFolderPrefix + own);
        if (FileKindOf(ownPath) == fkDirectory && !RenameFile(ownPath, asidePath)) {
            FStaged.append({AObject, own});
            throw EInOutError(QStringLiteral("Unable to rename the folder ") + ownPath, EIO);
        }
        if (::rename(workName.constData(), ownName.constData()) != 0) {
            const int error = errno;
            RenameFile(asidePath, ownPath);
            FStaged.append({AObject, own});
            throw EInOutError(QStringLiteral("Unable to rename the folder ") + workPath + QStringLiteral(" to ") +
                                  own + QStringLiteral(". ") + qt_error_string(error),
                              error);
        }
        SetFolderNameTag(AObject, own);
        DelTreeW(asidePath);
        LiveStagingFolders().remove(work);
        return;
    }
    const QString name = MakeUniqueFolderName(parentFolder, FolderNameForObject(AObject), QString());
    if (::rename(QFile::encodeName(workPath).constData(),
                 QFile::encodeName(JoinPath(parentFolder, name)).constData()) != 0) {
        const int error = errno;
        // The object stays staged: a later commit may still put it in place.
        FStaged.append({AObject, own});
        throw EInOutError(QStringLiteral("Unable to rename the folder ") + workPath + QStringLiteral(" to ") + name +
                              QStringLiteral(". ") + qt_error_string(error),
                          error);
    }
    LiveStagingFolders().remove(work);
    SetFolderNameTag(AObject, name);
}

void TqvFolderStorage::DoAbortStagedObject(TqvTreeObject* AObject)
{
    DropListedFolders();
    FinishStagedWrites();
    const qvFolderStorageFile::TOnExit dropWriter{[this] { DropWriterWhenUnstaged(); }};
    // An object that left the tree keeps its working folder to the next
    // start (its removal may have taken the folder along).
    TStaged* staged = FindStaged(AObject);
    if (!staged || !AObject->HasAsParent(this))
        return;
    const QString own = staged->Replaces;
    FStaged.removeIf([AObject](const TStaged& r) { return r.Object.Get() == AObject; });
    const QString work = FolderNameTag(AObject);
    QString parentFolder;
    if (GetFolderPathToObject(AObject->Parent(), parentFolder, false) &&
        FileKindOf(JoinPath(parentFolder, work)) == fkDirectory)
        DelTreeW(JoinPath(parentFolder, work));
    LiveStagingFolders().remove(work);
    SetFolderNameTag(AObject, own);
}

QString NormalizedStorageFolder(const QString& AFolder)
{
    QString f = AFolder.trimmed();
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return f;
}
