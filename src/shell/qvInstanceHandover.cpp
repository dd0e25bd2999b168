/*
 * Passes a file name from a newly started process to one already running, and acts on it there.
 * HandoverText builds the text and SendToRunningInstance offers it to the sockets in number order
 * until one answers 1. At the other end TqvHandoverServer takes a connection through probe, header
 * and data, keeping the step reached as a property of the socket, and gives the text to OnReceive.
 * ReceiveHandedOverText answers at once and queues the file; ProcessHandedOverFile later picks the
 * import by extension. Folders and services sit in file-level variables, so a setter affects only
 * the calls made after it.
 */
#include "shell/qvInstanceHandover.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvFiles.h"
#include "base/qvLocalize.h"
#include "base/qvStrings.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvJobDialogService.h"
#include "model/qvObjects.h"
#include "jobs/qvArchiveImports.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "pages/qvGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "shell/MainUnit.h"
#include "shell/qvIdleEvents.h"
#include "shell/qvInstances.h"
#include "shell/qvModalState.h"
#include "shell/qvProgramServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {
QString gHandoverFolder;
QString gScriptFolder;
// Not owned: nothing here deletes it, so the object must outlive its use or be reset with null
// first.
IqvHandoverServices* gHandoverServices = nullptr;

// The newline belongs to both constants, because they are compared with whole lines and readLine
// keeps the line end. The numbers travel in decimal, so the reply reads "QVHANDOVER 1364609073".
const QByteArray cProbe = QByteArrayLiteral("QVHANDOVER ") + QByteArray::number(WM_HEYISTHATYOU) + '\n';
const QByteArray cProbeReply = QByteArrayLiteral("QVHANDOVER ") + QByteArray::number(cHeyIsThatYouReply) + '\n';
// A connection that has not finished its exchange in this time is dropped.
constexpr int cHandoverReceiveTimeoutMs = 10000;

// Reads one line within the time left; empty when none came.
QByteArray readLine(QLocalSocket& ASocket, const QElapsedTimer& ATimer, int ATimeoutMs)
{
    // A wake-up may bring only part of a line, so the wait repeats with what is left of the limit:
    // with 5000 ms allowed and 1200 ms gone, the next wait is at most 3800 ms. A line that is
    // already buffered is returned without looking at the clock.
    while (!ASocket.canReadLine()) {
        const qint64 left = ATimeoutMs - ATimer.elapsed();
        if (left <= 0 || !ASocket.waitForReadyRead(int(left)))
            return QByteArray();
    }
    return ASocket.readLine(64);
}

int socketNumber(const QString& AFileName)
{
    // The anchors matter, since the sender's wildcard also lets through names with no number:
    // "quarvelle-handover-12.sock" gives 12, "quarvelle-handover-x.sock" gives -1 and is skipped.
    static const QRegularExpression re(QStringLiteral("^quarvelle-handover-(\\d+)\\.sock$"));
    const QRegularExpressionMatch m = re.match(AFileName);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The receiver's error boxes: an OK button only.
void showHandoverError(const QString& AText) { DialogService()->MessageDlg(AText, mtError, mbOK); }

int SettingInteger(const QString& AName, int ADefault)
{
    // Without a settings object the default holds, so the archive limits exist in that case too.
    TqvSettings* settings = Settings();
    return settings ? settings->GetSettingAsInteger(AName, ADefault) : ADefault;
}

void bringToFront()
{
    if (MainForm)
        MainForm->RestoreAndBringToFront();
}

// ---- Archive extraction ---------------------------------------------------------

// A stored name becomes a relative path inside the target folder, or empty
// when it would leave it (absolute, a drive, "..").
QString safeEntryPath(const QString& AStored)
{
    QString name = AStored;
    // Backslashes are turned first, so that the checks below see one kind of separator: "a\..\b"
    // becomes "a/../b" and is refused for its ".." part.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        return QString();
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QString();
    for (const QString& part : parts)
        if (part == QStringLiteral(".."))
            return QString();
    // The name is returned with any trailing slash still on it, because extractArchive tells a
    // folder entry from a file by that slash.
    return name;
}

bool entryIsLink(zip_t* AZip, zip_uint64_t AIndex)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(AZip, AIndex, 0, &opsys, &attributes) != 0)
        return false;
    // The upper 16 bits hold a Unix file mode only when the entry was stored by a Unix system,
    // hence the test of opsys first. For example 0xA1FF0000 shifted by 16 is 0xA1FF, octal 120777,
    // which is a symbolic link.
    return opsys == ZIP_OPSYS_UNIX && S_ISLNK(mode_t(attributes >> 16));
}

// The entry into ATarget; false when it cannot be read or written, or when
// it holds more than ABudget bytes (what the archive may still extract),
// which then shrinks by what was written.
bool extractEntry(zip_t* AZip, zip_uint64_t AIndex, const QString& ATarget, qint64& ABudget)
{
    zip_file_t* in = zip_fopen_index(AZip, AIndex, 0);
    if (!in)
        return false;
    // QSaveFile writes to a temporary file and puts it under the target name at commit. A read
    // error, a short write or a spent budget skips the commit, so no partial file appears under
    // that name.
    QSaveFile out(ATarget);
    bool ok = out.open(QIODevice::WriteOnly);
    char buffer[65536];
    while (ok) {
        const zip_int64_t n = zip_fread(in, buffer, sizeof(buffer));
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        // The sizes an archive declares may lie: what is written counts.
        ABudget -= n;
        // The budget is tested before the write, so the block that would pass the limit is not
        // written. It is left negative then, which is how extractArchive tells "too large" from
        // "corrupt".
        ok = ABudget >= 0 && out.write(buffer, n) == n;
    }
    zip_fclose(in);
    return ok && out.commit();
}

// Every entry of the archive into AFolder, keeping the stored relative
// paths; the message for the user when it is refused or fails, else empty.
// Every name, the entry count and the declared sizes are checked before
// anything is written, so an archive with one bad entry writes nothing.
QString extractArchive(const QString& AFileName, const QString& AFolder)
{
    const QString corrupt = QStringLiteral("Error extracting file:\n") + AFileName + QStringLiteral("\nFile may be corrupt.");
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(AFileName).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return corrupt;
    // Closes the archive on every return below. zip_discard drops the handle without writing
    // anything back, which suits an archive that is only read.
    struct Closer
    {
        zip_t* Zip;
        ~Closer() { zip_discard(Zip); }
    } closer{zip};
    // A setting of zero or less counts as 1, so neither limit can be switched off by it. Both are
    // held in 64 bits because the default 4096 MB is 4294967296 bytes, more than an int can hold.
    const qint64 maxEntries = std::max(1, SettingInteger(QStringLiteral("ImageBundleMaxEntries"), 10000));
    const qint64 maxMegabytes = std::max(1, SettingInteger(QStringLiteral("ImageBundleMaxMegabytes"), 4096));
    const QString tooLarge = QStringLiteral("The image bundle ") + AFileName +
                             QStringLiteral(" is not extracted: it holds more than %1 MB.").arg(maxMegabytes);
    // The closing slash makes the prefix test below compare whole folder names: with root
    // "/tmp/ab/" the path "/tmp/abc/x" does not pass, though it starts with "/tmp/ab".
    const QString root = QDir::cleanPath(QFileInfo(AFolder).absoluteFilePath()) + QLatin1Char('/');
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0)
        return corrupt;
    if (count > maxEntries)
        return QStringLiteral("The image bundle ") + AFileName +
               QStringLiteral(" is not extracted: it holds more than %1 files.").arg(maxEntries);
    qint64 budget = maxMegabytes * 1024 * 1024;
    qint64 declared = 0;
    QList<QString> targets;
    // First pass: it only checks and collects targets. The second pass relies on targets having
    // one element per entry, in the same order.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* stored = zip_get_name(zip, zip_uint64_t(i), 0);
        const QString relative = stored ? safeEntryPath(QString::fromUtf8(stored)) : QString();
        if (relative.isEmpty() || entryIsLink(zip, zip_uint64_t(i)))
            return corrupt;
        // cleanPath also resolves "." parts, which safeEntryPath lets through. An entry named just
        // "." becomes the root without its slash, fails the prefix test and refuses the archive.
        const QString target = QDir::cleanPath(root + relative);
        if (!target.startsWith(root))
            return corrupt;
        zip_stat_t stat;
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
            // Each size is capped at budget + 1 before it is added. That is still enough to pass
            // the limit, while a huge declared size can neither overflow the sum nor turn negative
            // in the cast.
            declared += qint64(std::min<zip_uint64_t>(stat.size, zip_uint64_t(budget) + 1));
            if (declared > budget)
                return tooLarge;
        }
        // cleanPath has taken the trailing slash off, so it is put back to mark the target as a
        // folder for the second pass.
        targets << (relative.endsWith(QLatin1Char('/')) ? target + QLatin1Char('/') : target);
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString& target = targets.at(i);
        if (target.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(target))
                return corrupt;
            continue;
        }
        // An archive may list "a/b.png" with no entry for "a/", so the parent folder is made for
        // each file.
        if (!QDir().mkpath(QFileInfo(target).path()))
            return corrupt;
        // The one budget is passed by reference through all entries, so the limit applies to the
        // whole archive and not to a single file.
        if (!extractEntry(zip, zip_uint64_t(i), target, budget))
            return budget < 0 ? tooLarge : corrupt;
    }
    return QString();
}

} // namespace

// ---- Folders ------------------------------------------------------------------------

void SetHandoverFolder(const QString& AFolder) { gHandoverFolder = AFolder; }

QString HandoverFolder()
{
    if (!gHandoverFolder.isEmpty())
        return gHandoverFolder;
    return UserRuntimeFolder();
}

QString HandoverSocketName(const QString& AFolder, int ANumber)
{
    return QDir(AFolder).filePath(QStringLiteral("quarvelle-handover-%1.sock").arg(ANumber));
}

// ---- Sending ----------------------------------------------------------------------------

QString HandoverText(const QStringList& AArguments)
{
    // The running instance has its own working folder: a relative name is
    // made full here, where it was given.
    const auto full = [](const QString& AName) {
        // An empty name stays empty. QDir::isRelativePath counts it as relative, and it would
        // otherwise be turned into the path of the working folder.
        return AName.isEmpty() || !QDir::isRelativePath(AName) ? AName : QFileInfo(AName).absoluteFilePath();
    };
    const QString first = AArguments.value(0);
    // The switch is tested before the path because "/add" itself looks like an absolute one. The
    // rest must equal "add" exactly, so "/add.pdf" is a file. Started in /home/u, "-ADD plan.pdf"
    // gives "/add /home/u/plan.pdf".
    if ((first.startsWith(QLatin1Char('/')) || first.startsWith(QLatin1Char('-')))
        && first.mid(1).compare(QStringLiteral("add"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("/add ") + full(AArguments.value(1));
    return full(first);
}

bool SendToRunningInstance(const QString& AFolder, const QString& AText, int ATimeoutMs)
{
    if (AFolder.isEmpty())
        return false;
    QDir dir(AFolder);
    QList<QPair<int, QString>> sockets;
    // QDir::System is needed because a socket is not a regular file and would be missing from a
    // listing of QDir::Files alone.
    const QStringList names = dir.entryList({QStringLiteral("quarvelle-handover-*.sock")},
                                            QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& name : names)
        if (const int n = socketNumber(name); n >= 0)
            sockets.append({n, dir.filePath(name)});
    // The pairs sort by number first, so 2 comes before 10, which the order of the file names
    // would reverse.
    std::sort(sockets.begin(), sockets.end());
    const QByteArray data = AText.toUtf8();
    // Measured in UTF-8 bytes, as the receiver does. It drops a connection that announces more
    // than 1048576 bytes, so a longer text is not offered at all.
    if (data.size() > cHandoverMaxBytes)
        return false;
    for (const auto& [number, path] : sockets) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(1000)) {
            // No one listens: left by an instance that died.
            const auto error = socket.error();
            // Only these two errors show that nobody listens. After a timeout the file stays,
            // since its owner may just be busy.
            if (error == QLocalSocket::ConnectionRefusedError || error == QLocalSocket::ServerNotFoundError)
                QFile::remove(path);
            continue;
        }
        // Checked before the first write, so a process of another user learns neither the probe
        // nor the file name.
        if (!PeerIsSameUser(socket.socketDescriptor()))
            continue;
        // One timer covers both replies of an instance, so a slow answer to the probe leaves less
        // time for the result. The next socket starts afresh.
        QElapsedTimer timer;
        timer.start();
        socket.write(cProbe);
        if (readLine(socket, timer, ATimeoutMs) != cProbeReply)
            continue;
        socket.write(QByteArray::number(cHandoverDataKind) + ' ' + QByteArray::number(data.size()) + '\n' + data);
        // Any other result, or none in time, moves on to the next instance.
        if (readLine(socket, timer, ATimeoutMs).trimmed() == "1")
            return true;
    }
    return false;
}

// ---- Receiving --------------------------------------------------------------------------

TqvHandoverServer::TqvHandoverServer(const QString& AFolder, int ANumber, QObject* AParent)
    : QObject(AParent), FName(HandoverSocketName(AFolder, ANumber))
{
    QDir().mkpath(AFolder);
    if (QFileInfo::exists(FName)) {
        // A file of that name is taken over only when no one answers on it.
        QLocalSocket probe;
        probe.connectToServer(FName);
        if (probe.waitForConnected(500)) {
            AddToActionLog(QStringLiteral("***Hand-over socket in use: ") + FName);
            // FServer stays null here, so IsListening reports false and the destructor has nothing
            // to close. The other instance keeps its socket file.
            return;
        }
        QLocalServer::removeServer(FName);
    }
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(FName)) {
        AddToActionLog(QStringLiteral("***Hand-over socket not opened: ") + FServer->errorString());
        return;
    }
    connect(FServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = FServer->nextPendingConnection())
            Accept(socket);
    });
}

TqvHandoverServer::~TqvHandoverServer()
{
    if (FServer)
        FServer->close();
}

bool TqvHandoverServer::IsListening() const { return FServer && FServer->isListening(); }

void TqvHandoverServer::Accept(QLocalSocket* ASocket)
{
    connect(ASocket, &QLocalSocket::disconnected, ASocket, &QObject::deleteLater);
    const qint64 uid = PeerUserId(ASocket->socketDescriptor());
    if (uid != qint64(::geteuid())) {
        AddToActionLog(QStringLiteral("***Hand-over refused: the caller runs as another user (%1)").arg(uid));
        ASocket->abort();
        ASocket->deleteLater();
        return;
    }
    // The socket is the timer's context object, so the call is dropped when the socket is deleted
    // first and the lambda never sees a dangling pointer.
    QTimer::singleShot(cHandoverReceiveTimeoutMs, ASocket, [ASocket] { ASocket->abort(); });
    connect(ASocket, &QLocalSocket::readyRead, this, [this, ASocket] { Read(ASocket); });
    // Bytes that came in before readyRead was connected raise no new signal, so they are read
    // here; without this a quick sender could wait for a reply in vain.
    if (ASocket->bytesAvailable() > 0)
        Read(ASocket);
}

// Runs on each readyRead and goes as far as the buffered bytes allow. The step is stored on the
// socket after each pass of the loop, so an early return for lack of data resumes at the right
// step next time.
void TqvHandoverServer::Read(QLocalSocket* ASocket)
{
    // States: 0 the probe, 1 the data header, 2 the data; then done.
    int state = ASocket->property("qvState").toInt();
    while (state < 3) {
        if (state == 0 || state == 1) {
            if (!ASocket->canReadLine()) {
                // The lines of the exchange are short, so more than 64 bytes without a line end
                // cannot be one of them and the connection is dropped instead of buffering on.
                if (ASocket->bytesAvailable() > 64)
                    ASocket->abort();
                return;
            }
            const QByteArray line = ASocket->readLine(64);
            if (state == 0) {
                if (line != cProbe) {
                    ASocket->abort();
                    return;
                }
                ASocket->write(cProbeReply);
                state = 1;
            } else {
                const QList<QByteArray> fields = line.trimmed().split(' ');
                // The header "54325 17" gives two fields and the size 17. A missing field, another
                // kind, a size that is no number or a negative one ends the connection. Zero is
                // accepted and hands on an empty text.
                bool ok = fields.size() == 2 && fields.at(0).toInt() == cHandoverDataKind;
                const int size = ok ? fields.at(1).toInt(&ok) : -1;
                if (!ok || size < 0 || size > cHandoverMaxBytes) {
                    ASocket->abort();
                    return;
                }
                ASocket->setProperty("qvSize", size);
                state = 2;
            }
        } else {
            const int size = ASocket->property("qvSize").toInt();
            if (ASocket->bytesAvailable() < size)
                break;
            const QString text = QString::fromUtf8(ASocket->read(size));
            const int result = OnReceive ? OnReceive(text) : 1;
            ASocket->write(QByteArray::number(result) + '\n');
            ASocket->flush();
            // State 3 ends the loop for good: one connection hands over one text, and bytes that
            // follow are ignored.
            state = 3;
        }
        ASocket->setProperty("qvState", state);
    }
    ASocket->setProperty("qvState", state);
}

int ReceiveHandedOverText(const QString& AText)
{
    // The text is taken whole: a path is never cut.
    QString fileName = AText;
    // Text from the first zero character on is dropped, before the prefix is looked at.
    const int nul = int(fileName.indexOf(QChar(0)));
    if (nul >= 0)
        fileName.truncate(nul);
    if (fileName.left(5).compare(QStringLiteral("/add "), Qt::CaseInsensitive) == 0)
        fileName.remove(0, 5);
    AddToActionLog(QStringLiteral("File handed over: ") + fileName);
    // The answer goes first; the import runs from the event loop once no
    // modal window or script holds the program.
    if (!fileName.isEmpty() && QDir::isRelativePath(fileName)) {
        // Resolved here it would name a file in this instance's folder.
        AddToActionLog(QStringLiteral("***Hand-over refused: not a full path: ") + fileName);
        RunWhenNotModal([fileName] { showHandoverError(HandoverRelativePathMessage(fileName)); });
        // The answer is 1 although the file is refused, so the sender stops here and does not
        // offer the same name to the next instance.
        return 1;
    }
    RunWhenNotModal([fileName] { ProcessHandedOverFile(fileName); });
    return 1;
}

QString HandoverRelativePathMessage(const QString& AFileName)
{
    return QStringLiteral("The file was not opened: its name is not a full path.\n") + AFileName;
}

void ProcessHandedOverFile(const QString& AFileName)
{
    // Only the part after the last dot counts, in lower case: "Site.v2.VORNEJOB" gives
    // ".vornejob". A name without a suffix gives an empty ext and ends in the plan file branch.
    const QString suffix = QFileInfo(AFileName).suffix().toLower();
    const QString ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    IqvProgramServices* program = ProgramServices();
    if (ext == QStringLiteral(".osx") || ext == QStringLiteral(".vornelink") || ext == QStringLiteral(".vornepass")
        || ext == QStringLiteral(".qvx")) {
        program->OpenPlanroomLinkFile(AFileName);
    } else if (ext == QStringLiteral(".vornejob")) {
        bringToFront();
        program->ImportJobArchive(AFileName);
    } else if (ext == QStringLiteral(".vorneolt")) {
        bringToFront();
        program->ImportOnlineTakeoffJob(AFileName);
        if (MainForm)
            MainForm->repaint();
    } else if (ext == QStringLiteral(".vornetemplates")) {
        bringToFront();
        HandoverServices()->ImportTemplateArchive(AFileName);
    } else if (ext == QStringLiteral(".vornescript")) {
        bringToFront();
        ImportScriptFile(AFileName);
    } else if (ext == QStringLiteral(".vorneitems")) {
        bringToFront();
    } else if (ext == QStringLiteral(".vorneplugin") || ext == QStringLiteral(".vorneplugins")) {
        // Plugin packages are taken by the package manager, not here.
    } else if (ext == QStringLiteral(".vorneimages")) {
        bringToFront();
        ImportVorneImages(AFileName);
    } else {
        AddPlanFileToOpenJob(AFileName);
    }
}

// ---- Plan files ---------------------------------------------------------------------------

void AddPlanFileToOpenJob(const QString& AFileName)
{
    TqvJobAlias* alias = Job();
    if (!alias || !alias->LinkedObject() || !IsReadablePlanFile(AFileName))
        return;
    // Read on a worker behind a progress window, so that the windows paint.
    bool canceled = false;
    TqvPlanFileRead read = ReadPlanFileWithProgress(AFileName, QStringLiteral("Add Pages"), canceled);
    // The job is fetched only after the read, so one that went away meanwhile shows as null here
    // instead of leaving a stale pointer.
    TqvTreeObject* job = alias->LinkedObject();
    if (canceled || !job)
        return;
    // The group opens before "Pages" may be made, so one undo takes back the
    // folder with its pages.
    NewChangeGroup(cgsAddPage);
    // FindOrNew has to search the full list of children; with the list not yet loaded, an existing
    // "Pages" could be missed and a second one made.
    if (!job->GetChildListLoaded())
        job->LoadChildren();
    TqvTreeObject* pages = job->Items()->FindOrNew(QStringLiteral("Pages"), TqvFolder::StaticClass());
    TqvTreeObject* made = CreatePagesFromRead(pages, maIntoBottom, read, true);
    // Posted before the result is tested, so the group opened above does not stay open when no
    // page was made.
    PostChanges();
    if (!made)
        return;
    SelectedObjects()->SetSelectedObject(made);
    // The user sees what came in.
    PointerTools()->ShowPageInActivePlanView(FirstPageOf(made));
}

// ---- Imports ------------------------------------------------------------------------------

void ImportVorneImages(const QString& AFileName)
{
    // A folder of our own with a name no one can guess; it goes, with what
    // was extracted into it, on every way out.
    const QString pattern = QDir(QDir::tempPath()).filePath(QStringLiteral("VorneImageImport-XXXXXX"));
    QTemporaryDir folder(pattern);
    if (!folder.isValid()) {
        showHandoverError(QStringLiteral("Error creating temporary folder: \n") + QDir(QDir::tempPath()).path()
                 + QStringLiteral("\nYou may not have sufficient rights."));
        return;
    }
    const QString refused = extractArchive(AFileName, folder.path());
    if (!refused.isEmpty()) {
        AddToActionLog(QStringLiteral("***Image bundle not extracted: ") + AFileName);
        // Removed before the message, so the extracted files do not lie on disk while the box
        // waits for the user.
        folder.remove();
        showHandoverError(refused);
        return;
    }
    // The folder is deleted when this function returns, so an implementation of NewJobWizard must
    // be done with its files by then. The default name loses only the last suffix:
    // "Site.A.vorneimages" gives "Site.A".
    HandoverServices()->NewJobWizard(QFileInfo(AFileName).completeBaseName(), folder.path());
}

void SetUserScriptFolder(const QString& AFolder) { gScriptFolder = AFolder; }

QString UserScriptFolder()
{
    if (!gScriptFolder.isEmpty())
        return gScriptFolder;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("Scripts"));
}

void ImportScriptFile(const QString& AFileName)
{
    const QString folder = UserScriptFolder();
    const QString name = QFileInfo(AFileName).fileName();
    const QString target = QDir(folder).filePath(name);
    // A script that already lies in the folder needs no copy; without this test the user would be
    // asked to overwrite the file with itself.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(AFileName).absoluteFilePath())
        return;
    if (QFileInfo::exists(target)
        && DialogService()->MessageDlg(QStringLiteral("File already exists.\n") + name + QStringLiteral("\nOverwrite?"),
                                       mtConfirmation, mbYes | mbNo)
               != mrYes)
        return;
    QFile in(AFileName);
    QSaveFile out(target);
    // The order counts: QSaveFile makes its temporary file in the target folder, so that folder
    // must exist before the open. An existing script stays as it was until commit, and so survives
    // a failed read or write.
    const bool ok = QDir().mkpath(folder) && in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)
                    && out.write(in.readAll()) == in.size() && out.commit();
    if (ok) {
        AddToActionLog(QStringLiteral("Script file imported: ") + target);
        return;
    }
    AddToActionLog(QStringLiteral("***Script file not imported: ") + AFileName);
    showHandoverError(QStringLiteral("Error copying file:\n") + AFileName);
}

// ---- Services ------------------------------------------------------------------------------

void IqvHandoverServices::ImportTemplateArchive(const QString& AFileName)
{
    // The archive imports the start-up installed take it.
    if (auto* imports = dynamic_cast<TqvArchiveImports*>(JobArchiveImport())) {
        imports->ImportTemplateArchive(AFileName);
        return;
    }
    AddToActionLog(QStringLiteral("***Template archive not opened (not available in this version): ") + AFileName);
    DialogService()->MessageDlg(QStringLiteral("The template import is not available in this version."),
                                mtInformation, mbOK);
}

void IqvHandoverServices::NewJobWizard(const QString& ADefaultName, const QString& ABrowseFolder)
{
    JobDialogs()->NewJobFromFolder(ADefaultName, ABrowseFolder);
}

IqvHandoverServices* HandoverServices()
{
    // Made at the first call and kept until the program ends, so callers get a usable object even
    // when none was set.
    static IqvHandoverServices defaults;
    return gHandoverServices ? gHandoverServices : &defaults;
}

void SetHandoverServices(IqvHandoverServices* AServices) { gHandoverServices = AServices; }
