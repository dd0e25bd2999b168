/*
 * Links a job to a plan room: it reads link files, downloads the plan room's XML document and
 * marks which of its files are new. ConnectToPlanroom and GetMorePages both run SyncPlanRoomFile,
 * which compares the download with the text stored in the job, writes a SyncCount on each file it
 * visits and stores the result for the wizard. Ampersands are escaped in the stored text, so it
 * passes through PlanRoomDataToStore and PlanRoomDataFromStore. The download waits in an event
 * loop, so a shared flag keeps a second connection out.
 */
#include "online/qvPlanRoom.h"

#include "model/qvObjectGuard.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "base/qvStrings.h"
#include "base/qvTransferWatch.h"
#include "base/qvWindows.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvServices.h"
#include "model/qvTextProperty.h"
#include "model/qvValue.h"
#include "online/NewFromPlanroomUnit.h"
#include "online/qvHTTP.h"
#include "shell/forms/qvForm.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cstring>
#include <sstream>

namespace {
const QString cLinkPrefix = QStringLiteral("<!-- OSTXML ");
// 1,048,576 bytes, the most that ExtractLinkFromOSX reads of a file.
constexpr qint64 cMaxLinkLine = 1 << 20;

void postStatus(TPlanRoomStatus AStatus)
{
    if (TqvFormList* forms = FormList())
        forms->PostMessage(QVFM_PLANROOMSTATUS, AStatus, 0);
}

QString xmlName(const pugi::xml_node& ANode) { return QString::fromUtf8(ANode.attribute("Name").value()); }

// Visits files and subfolders in document order and passes over other elements. The visitor gets a
// node handle, so what it writes, such as a SyncCount, changes the document itself.
void visitFolder(const pugi::xml_node& AFolder, const std::function<void(pugi::xml_node)>& AVisit)
{
    for (pugi::xml_node child : AFolder.children()) {
        if (std::strcmp(child.name(), "File") == 0)
            AVisit(child);
        else if (std::strcmp(child.name(), "Folder") == 0)
            visitFolder(child, AVisit);
    }
}
} // namespace

bool IsPlanRoomLinkFile(const QString& AFileName)
{
    // The suffix is the part after the last dot, so "plan.v2.OSX" counts as osx.
    const QString ext = QFileInfo(AFileName).suffix();
    for (const char* e : {"qvx", "VorneLink", "VornePass", "osx"})
        if (ext.compare(QLatin1String(e), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString ExtractLinkFromOSX(const QString& AFileName)
{
    QFile file(AFileName);
    if (!QFileInfo(AFileName).isFile() || !file.open(QIODevice::ReadOnly))
        return QString();
    // A link is one short line; a file that is not one is not read whole.
    QString line = QString::fromUtf8(file.readLine(cMaxLinkLine));
    // A loop, because a line may end in both a carriage return and a line feed.
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    if (line.isEmpty())
        return QString();
    if (line.startsWith(cLinkPrefix))
        line.remove(0, cLinkPrefix.size());
    // Cuts four characters, as many as a space and the closing mark of the XML comment that the
    // prefix opens; a shorter line becomes empty.
    line.chop(4);
    try {
        return UrlDecode(line);
    } catch (const std::exception& e) {
        // A damaged escape names no address: the wizard then says it cannot
        // download.
        AddToActionLog(QStringLiteral("***Plan room link not readable: ") + AFileName + QStringLiteral(" - ")
                       + QString::fromUtf8(e.what()));
        return QString();
    }
}

// Ampersands of entities already in the XML are escaped once more as well, so that
// PlanRoomDataFromStore, which undoes one level, gives back the same text.
QString PlanRoomDataToStore(const QString& AXml) { return QString(AXml).replace(QLatin1Char('&'), QStringLiteral("&amp;")); }

QString PlanRoomDataFromStore(const QString& AStored)
{
    return QString(AStored).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

QString PlanRoomLinkOf(TqvTreeObject* AJob)
{
    return AJob ? AJob->Properties()->GetValueStringFlat(QStringLiteral("PLANROOMLINK"), QString()) : QString();
}

QString PlanRoomDataOf(TqvTreeObject* AJob)
{
    return AJob ? PlanRoomDataFromStore(AJob->Properties()->GetValueStringFlat(QStringLiteral("PLANROOMLINKDATA"), QString()))
                : QString();
}

bool ParsePlanRoomDocument(const QString& AText, pugi::xml_document& ADocument, QString& AError)
{
    const QByteArray utf8 = AText.toUtf8();
    // load_buffer makes its own copy of the bytes, so the document stays valid after utf8 is gone.
    const pugi::xml_parse_result result = ADocument.load_buffer(utf8.constData(), size_t(utf8.size()),
                                                                pugi::parse_default, pugi::encoding_utf8);
    if (result)
        return true;
    AError = QStringLiteral("%1 (at character %2)").arg(QString::fromUtf8(result.description())).arg(result.offset);
    return false;
}

QString PlanRoomDocumentText(const pugi::xml_document& ADocument)
{
    std::ostringstream out;
    ADocument.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}

// Builds a path of Name values from the file up to the document root, the key by which a sync
// recognises a file. A node without a Name adds a bare backslash. Case folding keeps a file known
// when nothing but the case of a name changes.
QString PlanRoomFileKey(const pugi::xml_node& AFile)
{
    QString key;
    for (pugi::xml_node n = AFile; n; n = n.parent())
        key.prepend(QLatin1Char('\\') + xmlName(n));
    return key.toCaseFolded();
}

void ForEachPlanRoomFile(const pugi::xml_document& ADocument, const std::function<void(pugi::xml_node)>& AVisit)
{
    // The walk starts at the Folder elements, so a file placed directly under Documents is not
    // visited.
    for (pugi::xml_node project : ADocument.children("Project"))
        for (pugi::xml_node documents : project.children("Documents"))
            for (pugi::xml_node folder : documents.children("Folder"))
                visitFolder(folder, AVisit);
}

// A file without the attribute reads as 0, the same count a new file gets.
int PlanRoomSyncCount(const pugi::xml_node& AFile) { return AFile.attribute("SyncCount").as_int(0); }

namespace {
// True while a connection (or a fetch of more pages) waits for the plan room.
bool gPlanRoomConnecting = false;
} // namespace

// True means new files were found. False covers the other outcomes, so a caller that must tell a
// failed sync from one without news passes ADownloadFailed, which is also set when the downloaded
// text does not parse.
bool SyncPlanRoomFile(bool* ADownloadFailed)
{
    if (ADownloadFailed)
        *ADownloadFailed = false;
    // The download waits in an event loop, where the job may close: it is
    // held by a guarded reference and must still be the open job after.
    TqvGuardedRef<TqvTreeObject> job = TqvAlias::GetLinkedObject(Job());
    const QString stored = PlanRoomDataOf(job);
    const QString link = PlanRoomLinkOf(job);
    if (!job || stored.isEmpty() || link.isEmpty())
        return false;

    // A failed download or a document that is not one changes nothing.
    auto fail = [&](const QString& AMessage) {
        AddToActionLog(QStringLiteral("***Plan room sync failed: ") + AMessage);
        // A download ended by the program's close asks nothing.
        if (!TqvTransferWatch::ProgramClosing())
            DialogService()->MessageDlg(PlanRoomConnectError() + QLatin1Char('\n') + AMessage, mtError, mbOK);
        if (ADownloadFailed)
            *ADownloadFailed = true;
        return false;
    };
    QString text;
    QString downloadError;
    bool downloaded = false;
    {
        // Ends with this block, so the hourglass scope is over before fail shows its message.
        TqvCursorScope cursor(crHourGlass);
        try {
            TqvHTTP http;
            text = http.Get(link);
            downloaded = true;
        } catch (const EqvException& e) {
            downloadError = e.Message();
        } catch (const std::exception& e) {
            downloadError = QString::fromUtf8(e.what());
        }
    }
    if (!downloaded)
        return fail(downloadError);
    // Also catches another job opened meanwhile, since the download belongs to the earlier one.
    // ADownloadFailed stays false here.
    if (!job || job.Get() != TqvAlias::GetLinkedObject(Job())) {
        AddToActionLog(QStringLiteral("Plan room sync dropped: the job was closed while it ran"));
        return false;
    }
    pugi::xml_document current;
    QString error;
    if (!ParsePlanRoomDocument(text, current, error))
        return fail(error);

    // What the job knew: a stored text that does not parse knows nothing.
    QHash<QString, int> known;
    pugi::xml_document old;
    // If the stored text does not parse, known stays empty and the files of the download count as
    // new.
    if (ParsePlanRoomDocument(stored, old, error))
        ForEachPlanRoomFile(old, [&](pugi::xml_node AFile) { known.insert(PlanRoomFileKey(AFile), PlanRoomSyncCount(AFile)); });

    bool anyNew = false;
    ForEachPlanRoomFile(current, [&](pugi::xml_node AFile) {
        const auto k = known.constFind(PlanRoomFileKey(AFile));
        // An unknown file starts at 0 and a known one goes up by one: a stored 2 becomes 3. Files
        // missing from the download drop out of the record, as the new document replaces the old.
        const int count = k == known.cend() ? 0 : k.value() + 1;
        anyNew = anyNew || count == 0;
        pugi::xml_attribute a = AFile.attribute("SyncCount");
        if (!a)
            a = AFile.append_attribute("SyncCount");
        a.set_value(count);
    });
    // The marks are the plan room's state, not an edit to take back.
    const QString data = PlanRoomDataToStore(PlanRoomDocumentText(current));
    WithoutUndo([&] {
        job->Properties()->SetValue(QString::fromLatin1(cPlanRoomLinkData), Value(data), TqvMemoProperty::StaticClass());
    });
    AddToActionLog(anyNew ? QStringLiteral("Plan room synced: new files") : QStringLiteral("Plan room synced"));
    return anyNew;
}

bool PlanRoomConnecting() { return gPlanRoomConnecting; }

void ConnectToPlanroom()
{
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    if (!job || PlanRoomDataOf(job).isEmpty())
        return;
    // One connection at a time: a second Connect while the first waits for
    // its answer would sync inside the first.
    if (gPlanRoomConnecting) {
        AddToActionLog(QStringLiteral("Plan room connect refused: a connection is running"));
        return;
    }
    gPlanRoomConnecting = true;
    // Clears the flag on each way out, a throw included. It lives to the end of the function, so
    // the flag also covers the question and the wizard.
    struct TDone
    {
        ~TDone() { gPlanRoomConnecting = false; }
    } done;
    postStatus(qvConnecting);
    bool failed = false;
    bool anyNew = false;
    try {
        anyNew = SyncPlanRoomFile(&failed);
    } catch (const std::exception& e) {
        AddToActionLog(QStringLiteral("***Plan room sync failed: ") + QString::fromUtf8(e.what()));
        // Kept as a result rather than passed on, so that the connecting status is still followed
        // by an outcome.
        failed = true;
    }
    postStatus(failed ? qvUnableToConnect : qvConnected);
    if (failed || !anyNew)
        return;
    const QString question = rs(128, QStringLiteral("There are new pages!")) + QLatin1Char('\n')
                             + rs(129, QStringLiteral("Do you want to add them?"));
    // The job is looked up afresh, since it may have changed while the question was open; without
    // one the wizard gets an empty text.
    if (DialogService()->MessageDlg(question, mtInformation, mbYes | mbNo) == mrYes)
        TNewFromPlanroomForm::Execute(PlanRoomDataOf(TqvAlias::GetLinkedObject(Job())), true, true);
}

void GetMorePages()
{
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    // Unlike ConnectToPlanroom, a call during a running connection returns without a log entry.
    if (!job || PlanRoomDataOf(job).isEmpty() || gPlanRoomConnecting)
        return;
    gPlanRoomConnecting = true;
    {
        // This scope ends before the wizard opens, so here the flag covers the sync alone.
        struct TDone
        {
            ~TDone() { gPlanRoomConnecting = false; }
        } done;
        SyncPlanRoomFile();
    }
    // Opened whatever the sync found; after a failed download the job still holds the earlier
    // document, which is then passed on.
    TNewFromPlanroomForm::Execute(PlanRoomDataOf(TqvAlias::GetLinkedObject(Job())), true, false);
}

QString PlanRoomConnectError() { return rs(42019, QStringLiteral("Error connecting to Plan Room.")); }

void OpenPlanroomLinkFile(const QString& AFileName)
{
    AddToActionLog(QStringLiteral("Plan room link opened: ") + AFileName);
    // Passes the decoded link, where the other two calls pass the document text; the second
    // argument is false here and true there.
    TNewFromPlanroomForm::Execute(ExtractLinkFromOSX(AFileName), false, false);
}
