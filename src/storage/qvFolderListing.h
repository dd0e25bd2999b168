#pragma once
// One reading of a folder: its entries' names with the kinds the directory
// reports, so that the steps of a folder's load (its record, its subfolders,
// what a killed save left) share one listing instead of a listing or a stat
// each.
#include "base/qvWholeFile.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <vector>

class TqvFolderListing
{
public:
    struct Entry
    {
        QString Name;
        unsigned char Type; // the directory's entry type (DT_*)
    };
    // Lists every entry but "." and "..", in the file system's order; no
    // entries when the folder cannot be read.
    explicit TqvFolderListing(const QString& AFolder);
    // The same for AFolder found as AName inside the folder open as ABase
    // (a descriptor, or AT_FDCWD with AName the whole path): a short lookup
    // for each of a folder's subfolders. With AKeep the folder stays open
    // and the caller closes *AKeep (-1 when it could not be opened).
    TqvFolderListing(const QString& AFolder, int ABase, const char* AName, int* AKeep);

    const QString& Folder() const { return FFolder; }
    // Whether the folder could be opened for reading (it is a folder, or a
    // link to one).
    bool Opened() const { return FOpened; }
    const std::vector<Entry>& Entries() const { return FEntries; }
    // The entry's path inside the folder.
    QString PathOf(const Entry& AEntry) const;
    // A folder, or a link to one (as a directory listing of folders counts
    // it).
    bool IsFolder(const Entry& AEntry) const;
    // A regular file, or a link to one (as QFileInfo::isFile tells).
    bool IsFile(const Entry& AEntry) const;
    // The entry itself, links not followed (as FileKindOf tells).
    TqvFileKind KindOf(const Entry& AEntry) const;
    // The entry of that exact name, or null.
    const Entry* Find(const QString& AName) const;

    // A name as the system takes it (QFile::encodeName), made on the stack
    // when it is short plain ASCII, as the names of object folders and
    // records are.
    class EncodedName
    {
    public:
        explicit EncodedName(QStringView AName);
        const char* Data() const { return FHeap.isNull() ? FShort : FHeap.constData(); }

    private:
        char FShort[128];
        QByteArray FHeap;
    };

private:
    void Read(int AFd);

    QString FFolder;
    std::vector<Entry> FEntries;
    bool FOpened = false;
};
