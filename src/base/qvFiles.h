#pragma once
// Files and folders: the file routines every storage uses, a file stream with
// open and share modes, folder listings with masks, extension lists and the
// job's excluded folders, recursive deletion, the folder-tree scanner,
// temporary files and the plan-file extension check.
//
// Paths are file-system paths with "/" (a "\" inside a name is an ordinary
// character here). Name masks follow the Windows rules the stored jobs were
// made with: "*" and "?" are the only wildcards, "*.*" matches every name and
// letter case is ignored.
#include "base/qvExceptions.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// ---- Errors ----

// An input-output failure with the system's error code.
class EInOutError : public EqvException
{
public:
    EInOutError(QString AMessage, int AErrorCode) : EqvException(std::move(AMessage)), ErrorCode(AErrorCode) {}
    int ErrorCode;
};
class EStreamError : public EqvException
{
public:
    using EqvException::EqvException;
};
class EFCreateError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

// ---- Open modes and handles ----

// The low two bits choose the access, bits 4 to 6 the sharing; fmCreate
// creates (or empties) the file.
enum : uint32_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFFFF,
};

// An operating-system file descriptor.
using THandle = int;
inline constexpr THandle INVALID_HANDLE_VALUE = -1;

// ---- File and folder routines ----

// Creates one folder; on failure the system's error text is shown in an
// error box (DialogService) and the result is false.
bool CreateDir(const QString& ADir);
bool DirectoryExists(const QString& ADir);
// True when the path exists and is not a folder.
bool FileExists(const QString& AFileName);
// Removes an empty folder.
bool RemoveDir(const QString& ADir);
// Moves or renames a file or folder. An existing destination is never
// replaced (the rename fails instead); a rename that changes only the letter
// case works.
bool RenameFile(const QString& AOldName, const QString& ANewName);
// Deletes a file (a link itself, never its target).
bool DeleteFile(const QString& AFileName);
// Creates a folder with all missing parents; true when it exists in the end.
// Raises EInOutError (code 3, "Unable to create directory") for an empty path.
bool ForceDirectories(const QString& ADir);

// Creates or empties a file for reading and writing with the sharing of the
// mode's share part; INVALID_HANDLE_VALUE on failure (errno tells why).
// ARights is not used. Sharing is advisory (flock): other openers through
// these routines honour it, other programs need not.
THandle FileCreate(const QString& AFileName, uint32_t AMode, uint32_t ARights = 0);
// Opens an existing file with the access and sharing of the mode.
THandle FileOpen(const QString& AFileName, uint32_t AMode);
void FileClose(THandle AHandle);

// A file stream over one of those handles; it owns the handle. Raises
// EFCreateError or EFOpenError ("Cannot open file "<name>". <reason>").
class TqvFileStream : public QFile
{
public:
    TqvFileStream(const QString& AFileName, uint32_t AMode);
    TqvFileStream(const QString& AFileName, uint32_t AMode, uint32_t ARights);
    ~TqvFileStream() override;
    const QString& FileName() const { return FFileName; }

private:
    QString FFileName;
};

// ---- Listings ----

// True when AName matches the mask ("*" and "?" wildcards, case ignored,
// "*.*" matching every name).
bool MatchesMask(const QString& AName, const QString& AMask);

// The names of the entries of AFolder matching AMask (hidden ones included;
// "." and ".." are folders like any other), each followed by ASeparator.
QString GetFileList(const QString& AFolder, const QString& AMask, bool AIncludeDirectories,
                    const QString& ASeparator, bool AIncludeFiles = true);
// Appends the full paths of the files whose extension (from the last ".",
// case ignored, with or without the ".") is one of AExtensions. With ARecurse
// the sub-folders are searched too, except those whose full path or name
// equals an entry of AExcludeFolders (case ignored). Returns the number of
// files added.
int GetFileList(const QString& AFolder, const QStringList& AExtensions, QStringList& AList, bool ARecurse,
                const QStringList& AExcludeFolders);
// Appends the full paths of the files matching AMask (hidden ones included).
// With ARecurse the sub-folders are searched too, except AExcludeFolder (full
// path, case ignored) and, with AIgnoreRecycle, folders named "recycle".
// Returns the number of files added.
int GetFileList(const QString& AFolder, const QString& AMask, QStringList& AList, bool ARecurse,
                const QString& AExcludeFolder = QString(), bool AIgnoreRecycle = false);
// The names of the visible sub-folders, each followed by ASeparator.
QString GetFolderList(const QString& AFolder, const QString& ASeparator);
QStringList GetFoldersAsArrayW(const QString& AFolder);
// True when the folder has a visible sub-folder.
bool GetFolderHasFolders(const QString& AFolder);
// True when the folder has a sub-folder or a file whose extension, upper-cased
// and without the ".", is in AExtensions.
bool GetFolderHasSubItems(const QString& AFolder, const QStringList& AExtensions);
// The folders a job's file listings leave out: its "attachments" and
// "estimating" folders and any folder named "recycle".
QStringList ExcludeFoldersList(const QString& AJobFolder);

// ---- Deletion ----

// Deletes the folder tree (sub-folders, then files, then the folder);
// failures are ignored. Links are removed, never followed.
void DelTree(const QString& ADir);
// The same, stopping at the first entry that cannot be deleted: then nothing
// further is deleted and the result is false.
bool DelTreeW(const QString& ADir);
// Deletes the folder tree in one go, going on past failures; true when the
// whole tree is gone. False for a folder that does not exist.
bool ShellDelTreeW(const QString& ADir);

// ---- Single files ----

// The size of a file, 0 when absent or a folder.
int64_t FileSize(const QString& AFileName);
bool IsFolder(const QString& APath);
// A new, empty file in the temporary folder named "TMP..." with the given
// extension (".pdf" or "pdf"; none for an empty text). The file is created
// here, so no other caller can be handed the same name.
QString GetTempFile(const QString& AExtension);
// The plan-file extensions (".pdf", ...): the extensions the page readers
// read, set by their registry at start-up (empty before).
const QStringList& ValidExtentions();
// Replaces them ("pdf" and ".PDF" both become ".pdf").
void SetValidExtentions(const QStringList& AExtensions);
// True when the file's extension is a plan-file extension (case ignored).
bool HasValidExt(const QString& AFileName);

// ---- Folder-tree scanner ----

// Walks a folder tree and reports folders and files through its events. The
// message loop runs between folders; an event handler stops the scan by
// clearing Continue. Folders reached through links are reported, not entered.
class TTreeScanner
{
public:
    using TNotifyEvent = std::function<void(TTreeScanner* Sender)>;

    TTreeScanner();

    void ScanTree();

    const QString& FileFound() const { return FFoundObject; }
    int64_t FileSize() const { return FFoundObjectSize; }
    const QString& InitialDirectory() const { return FInitialDirectory; }
    void SetInitialDirectory(const QString& AValue) { FInitialDirectory = AValue; }
    // The first mask; setting it replaces the masks with this one.
    QString FileMask() const;
    void SetFileMask(const QString& AValue);
    QString FileMaskCommaText() const;
    void SetFileMaskCommaText(const QString& AValue);
    const QStringList& FileMaskList() const { return FFileMaskList; }
    bool SearchInProgress() const { return FSearchInProgress; }
    bool Recursive() const { return FRecursive; }
    void SetRecursive(bool AValue) { FRecursive = AValue; }
    bool FindHiddenFiles() const { return FFindHiddenFiles; }
    void SetFindHiddenFiles(bool AValue) { FFindHiddenFiles = AValue; }
    bool FindHiddenFolders() const { return FFindHiddenFolders; }
    void SetFindHiddenFolders(bool AValue) { FFindHiddenFolders = AValue; }

    TNotifyEvent OnFileFound;
    TNotifyEvent OnDirectoryFound;
    TNotifyEvent OnDirectoryDone;
    TNotifyEvent OnSearchDone;
    bool Continue = true;

private:
    void ScanFolder(const QString& AFolder);
    void SetMasks(const QStringList& AMasks);
    void Fire(const TNotifyEvent& AEvent);

    QString FFoundObject;
    int64_t FFoundObjectSize = 0;
    QString FInitialDirectory;
    QStringList FFileMaskList;
    bool FSearchInProgress = false;
    bool FRecursive = true;
    bool FFindHiddenFiles = false;
    bool FFindHiddenFolders = false;
};
