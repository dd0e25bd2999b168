#pragma once
// Files written and read whole, safely in a folder that others can reach:
// a write goes to a new temporary file beside the target and replaces the
// target by a rename only once every byte was accepted, so a full disk, a
// crash or a kill leaves the old file in place; the target itself is never
// opened, so a link there is replaced, never followed. A read opens regular
// files only: a link, a pipe or a device is refused without being opened.
#include "base/qvFiles.h"

#include <QByteArray>
#include <QString>

class QIODevice;

// What a path names, without following a link.
enum TqvFileKind { fkNone, fkRegular, fkDirectory, fkSpecial };
// fkSpecial: a symbolic link (whatever it points at), a pipe, a device or a
// socket.
TqvFileKind FileKindOf(const QString& APath);

// A file that is not a regular file where one was expected.
class ENotRegularFile : public EFOpenError
{
public:
    using EFOpenError::EFOpenError;
};

// Writes a file whole. Raises EInOutError with the system's reason when any
// step fails; the target is then unchanged and the temporary file is gone.
class TqvWholeFileWriter
{
public:
    // Creates the temporary file "<target>.XXXXXX" (six letters or digits).
    explicit TqvWholeFileWriter(const QString& AFileName);
    ~TqvWholeFileWriter();
    TqvWholeFileWriter(const TqvWholeFileWriter&) = delete;
    TqvWholeFileWriter& operator=(const TqvWholeFileWriter&) = delete;

    void Write(const char* AData, qint64 ASize);
    void Write(const QByteArray& AData) { Write(AData.constData(), AData.size()); }
    // Copies the device from its present position to its end.
    void WriteFrom(QIODevice* ASource);
    // Closes the temporary file and renames it onto the target (a regular
    // target's permissions are kept).
    void Commit();
    // Drops the temporary file; the target stays as it was.
    void Cancel();
    const QString& FileName() const { return FFileName; }

private:
    [[noreturn]] void Fail(const QString& AWhat, int AError);
    QString FFileName;
    QString FTempName;
    int FHandle = -1;
};

void WriteFileWhole(const QString& AFileName, const QByteArray& AData);

// Reads a regular file whole, denying others write access meanwhile (as
// fmShareDenyWrite). Raises ENotRegularFile for anything else (never
// opening a pipe or following a link), EFOpenError when it cannot be read.
QByteArray ReadRegularFile(const QString& AFileName);

// Whether a file name is one a whole-file write leaves behind when it is
// killed: ABaseName followed by "." and six letters or digits (case of the
// base name ignored).
bool IsWholeFileTempName(const QString& AName, const QString& ABaseName);
