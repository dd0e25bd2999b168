/*
 * Finds version-8 data on disk and names the files that belong together. The registry gives the
 * root folders, Quarvelle8JobFolders lists the jobs below one of them, and the remaining functions
 * look inside a job or data folder. Directory listings go through Entries, so they share one
 * filter and one sort order. An empty folder name is answered with an empty result before Entries
 * is reached. Nothing is cached, so each call shows the disk as it is at that moment.
 */
#include "jobs/import8/qvImport8Locations.h"

#include "platform/qvRegistry.h"

#include <QDir>
#include <QFileInfo>

const char* const cQuarvelle8Key = "Software\\Quarvelle8";

// Each entry carries its dot, because IsValid8Extention compares from the last dot to the end;
// ".tif" therefore does not cover ".tiff".
const std::array<const char*, 13> Valid8Extentions = {".jpg", ".bmp", ".tif", ".tiff", ".dxf", ".dwg", ".plt",
                                                      ".wmf", ".emf", ".pdf", ".pln", ".ose", ".dwf"};

Tqv8Locations ReadQuarvelle8Locations()
{
    Tqv8Locations r;
    TqvRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(QLatin1Char('\\') + QLatin1String(cQuarvelle8Key)))
        return r;
    r.LocalPath = reg.ReadString(QStringLiteral("LocalPath"));
    r.NetworkPath = reg.ReadString(QStringLiteral("NetworkPath"));
    r.ArchivePath = reg.ReadString(QStringLiteral("ArchivePath"));
    r.LocalDataPath = reg.ReadString(QStringLiteral("LocalDataPath"));
    r.NetworkDataPath = reg.ReadString(QStringLiteral("NetworkDataPath"));
    return r;
}

bool IsValid8Extention(const QString& AFileName)
{
    // Only the file name is searched, so a dot in a folder name does not count. "plan.v2.TIF" has
    // its last dot at 7, giving ".TIF", which matches; a name without a dot is refused.
    const QString name = QFileInfo(AFileName).fileName();
    const int dot = int(name.lastIndexOf(u'.'));
    if (dot < 0)
        return false;
    const QStringView ext = QStringView(name).sliced(dot);
    for (const char* e : Valid8Extentions)
        if (ext.compare(QLatin1String(e), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {
// Leaving out "." and ".." and symbolic links keeps the recursion in ListImages from looping or
// leaving the folder. Hidden entries are listed too.
constexpr QDir::Filters cNoLinks = QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden;

// AFolder must not be empty: QDir takes an empty path as the current directory, whose content
// would then be listed.
QFileInfoList Entries(const QString& AFolder, QDir::Filters AKind)
{
    return QDir(AFolder).entryInfoList(AKind | cNoLinks, QDir::Name | QDir::IgnoreCase);
}

void ListImages(const QString& AFolder, bool ATop, QStringList& AFiles)
{
    for (const QFileInfo& f : Entries(AFolder, QDir::Files))
        if (IsValid8Extention(f.fileName()))
            AFiles << f.absoluteFilePath();
    for (const QFileInfo& d : Entries(AFolder, QDir::Dirs)) {
        const QString name = d.fileName();
        if (name.compare(QLatin1String("recycle"), Qt::CaseInsensitive) == 0)
            continue;
        // The recursion passes ATop as false, so a folder "attachments" deeper down is searched
        // like any other, while "recycle" is skipped at every depth.
        if (ATop && (name.compare(QLatin1String("attachments"), Qt::CaseInsensitive) == 0 ||
                     name.compare(QLatin1String("estimating"), Qt::CaseInsensitive) == 0))
            continue;
        ListImages(d.absoluteFilePath(), false, AFiles);
    }
}

// Cuts at the last dot of the file name only: "a.b/plan.tif" gives "a.b/plan", and a name without
// a dot stays whole.
QString WithoutExtension(const QString& AFile)
{
    const QFileInfo info(AFile);
    const QString name = info.fileName();
    const int dot = int(name.lastIndexOf(u'.'));
    const QString base = dot < 0 ? name : name.left(dot);
    return info.dir().filePath(base);
}
} // namespace

QStringList Quarvelle8JobFolders(const QString& ALocation)
{
    QStringList r;
    if (ALocation.isEmpty())
        return r;
    for (const QFileInfo& d : Entries(ALocation, QDir::Dirs))
        r << d.absoluteFilePath();
    return r;
}

QStringList Quarvelle8PlanImages(const QString& AJobFolder)
{
    QStringList r;
    if (!AJobFolder.isEmpty())
        ListImages(AJobFolder, true, r);
    return r;
}

QString PageDataFileName8(const QString& AImageFile)
{
    const QString base = WithoutExtension(AImageFile);
    const QString single = base + QStringLiteral(".pagedata");
    if (QFileInfo::exists(single))
        return single;
    // This name is returned without a check that the file exists, so the caller must expect it to
    // be missing.
    return base + QStringLiteral(" - Page 1.pagedata");
}

QString PageDataFileName8(const QString& AImageFile, int APage)
{
    return WithoutExtension(AImageFile) + QStringLiteral(" - Page ") + QString::number(APage) +
           QStringLiteral(".pagedata");
}

QString Find8SubFolder(const QString& AFolder, const QString& AName)
{
    if (AFolder.isEmpty())
        return QString();
    // Where the file system holds names that differ only in case, the first in the sorted listing
    // is taken.
    for (const QFileInfo& d : Entries(AFolder, QDir::Dirs))
        if (d.fileName().compare(AName, Qt::CaseInsensitive) == 0)
            return d.absoluteFilePath();
    return QString();
}

QString Find8JobDataFile(const QString& AJobFolder)
{
    if (AJobFolder.isEmpty())
        return QString();
    for (const QFileInfo& f : Entries(AJobFolder, QDir::Files))
        if (f.fileName().compare(QLatin1String("plan.data"), Qt::CaseInsensitive) == 0)
            return f.absoluteFilePath();
    return QString();
}

QStringList Quarvelle8Files(const QString& AFolder, const QString& AExtension)
{
    QStringList r;
    if (AFolder.isEmpty())
        return r;
    // AExtension is compared as a plain ending, so it needs its dot: "est" would also match a file
    // named "latest".
    for (const QFileInfo& f : Entries(AFolder, QDir::Files))
        if (AExtension.isEmpty() || f.fileName().endsWith(AExtension, Qt::CaseInsensitive))
            r << f.absoluteFilePath();
    return r;
}

QStringList Quarvelle8EstimatingFiles(const QString& AFolder)
{
    const QString estimating = Find8SubFolder(AFolder, QStringLiteral("Estimating"));
    return estimating.isEmpty() ? QStringList() : Quarvelle8Files(estimating, QStringLiteral(".est"));
}
