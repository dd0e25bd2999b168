/*
 * Renders pages to JPEG and delivers them to a mounted folder or a WebDAV server. The constructor
 * picks the route from the path and works out the job's folder or collection. Callers run
 * CheckDestination(), then PrepareDestination(), then SyncPage() for each page, since no method
 * calls the earlier ones itself. SyncPage() renders into a temporary file, which Deliver() uploads
 * or copies. The first two report failure through return values, while SyncPage() throws
 * EqvException.
 */
#include "workspace/qvImageSync.h"

#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "base/qvStrings.h"
#include "base/qvTransferWatch.h"
#include "pages/qvGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvPageBuffer.h"
#include "platform/qvJpegWriter.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <algorithm>

const QString cMobilePathSetting = QStringLiteral("IpodSyncPath");

namespace {
QString noPathText() { return QStringLiteral("Mobile device path not set up in the settings."); }
QString connectText()
{
    return rs(41305, QStringLiteral("Unable to connect to mobile device. Please check your settings."));
}

bool isSuccess(int AStatus) { return AStatus >= 200 && AStatus < 300; }

int statusOf(const QNetworkReply& AReply)
{
    // Gives 0 when no HTTP response arrived, since the attribute is then unset; isSuccess() treats
    // that as failure.
    return AReply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Prefers the server's answer, such as "HTTP 404 Not Found", and falls back to Qt's network error
// when there was no answer.
QString replyError(const QNetworkReply& AReply)
{
    const int status = statusOf(AReply);
    if (status > 0) {
        const QString reason = AReply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return reason.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : QStringLiteral("HTTP %1 %2").arg(status).arg(reason);
    }
    return AReply.errorString();
}

// The address of a name inside a collection (which ends with "/").
QUrl childUrl(const QUrl& ACollection, const QString& AName, bool ACollectionChild)
{
    QUrl url = ACollection;
    QString path = ACollection.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // Encoding the name keeps it a single path segment: "A & B" becomes "A%20%26%20B", and a "/"
    // would become "%2F". The path is read and set in encoded form so that these escapes are not
    // encoded twice.
    path += QString::fromLatin1(QUrl::toPercentEncoding(AName));
    if (ACollectionChild)
        path += QLatin1Char('/');
    url.setPath(path, QUrl::TolerantMode);
    return url;
}
} // namespace

bool IsWebDAVAddress(const QString& ADestination)
{
    const QString d = ADestination.trimmed();
    return d.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           d.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString DeviceFileName(const QString& AName)
{
    QString r = MakeValidFilename(AName);
    r.removeIf([](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
    // all_of is true for an empty range, so an empty name becomes "_"; ".." becomes "_..", which
    // no longer means the parent folder.
    const bool onlyDots = std::all_of(r.cbegin(), r.cend(), [](QChar c) { return c == QLatin1Char('.') || c.isSpace(); });
    if (onlyDots)
        r.prepend(QLatin1Char('_'));
    return r;
}

void RenderPageToJpeg(TqvPage* APage, bool AWithObjects, QIODevice& ADevice, qint64 ABandBytes)
{
    if (!APage)
        throw EqvException(QStringLiteral("No page to render."));
    std::shared_ptr<TqvGraphic> graphic = APage->GetImage();
    if (!graphic)
        throw EqvException(QStringLiteral("The page \"%1\" has no image.").arg(APage->GetName()));
    // PDF and CAD pages keep no buffer: this only sets what the page shows
    // on them (rotation, layers, colours).
    if (!UsesPageBuffer(*graphic))
        APage->LoadImageBuffers();
    const int width = APage->ImageWidth();
    const int height = APage->ImageHeight();
    if (width <= 0 || height <= 0)
        throw EqvException(QStringLiteral("The page \"%1\" has an empty image.").arg(APage->GetName()));
    TqvJpegWriter writer(ADevice, width, height);
    // RGB32 takes 4 bytes a pixel. With the default 16777216 bytes and a width of 10000, a band is
    // 16777216 / 40000 = 419 rows. The clamp gives at least one row, however wide the page, and no
    // more than the page has.
    const int rows = int(std::clamp<qint64>(ABandBytes / (qint64(width) * 4), 1, height));
    QImage band(width, rows, QImage::Format_RGB32);
    if (band.isNull())
        throw EqvException(QStringLiteral("Image may be too large."));
    for (int top = 0; top < height; top += rows) {
        // The bitmap is reused, so the previous band has to be wiped before drawing.
        band.fill(Qt::white);
        // The page drawn at its own size, moved up so that this band's
        // rows fall on the bitmap; the objects see the band's page rows.
        APage->Draw(band, QRect(0, -top, width, height));
        if (AWithObjects)
            APage->DrawObjects(band, TFloatRect{0, double(top), double(width), double(top + rows)}, dpHideSelection);
        // The last band may be short: at height 1000 and 419 rows, the bands write 419, 419 and
        // 162 rows.
        writer.WriteRows(band, std::min(rows, height - top));
    }
    writer.Finish();
}

// ---- TqvImageSync ----------------------------------------------------------------------------

TqvImageSync::TqvImageSync(const QString& AMobilePath, const QString& AJobName)
    : FMobilePath(AMobilePath.trimmed()), FJobFolder(DeviceFileName(AJobName)), FWebDAV(IsWebDAVAddress(AMobilePath))
{
    // With no path set, the destination stays empty and CheckDestination() reports it.
    if (FMobilePath.isEmpty())
        return;
    if (FWebDAV) {
        FBaseUrl = QUrl(FMobilePath, QUrl::TolerantMode);
        QString path = FBaseUrl.path(QUrl::FullyEncoded);
        if (!path.endsWith(QLatin1Char('/')))
            FBaseUrl.setPath(path + QLatin1Char('/'), QUrl::TolerantMode);
        FDestUrl = childUrl(FBaseUrl, FJobFolder, true);
        return;
    }
    // For example, "/mnt/tab//" and the job "Barn" give "/mnt/tab/Barn/". The slash is added
    // conditionally because cleanPath keeps the one of a root folder.
    FMobilePath = QDir::cleanPath(FMobilePath);
    if (!FMobilePath.endsWith(QLatin1Char('/')))
        FMobilePath += QLatin1Char('/');
    FDestPath = FMobilePath + FJobFolder + QLatin1Char('/');
}

TqvImageSync::~TqvImageSync() = default;

QString TqvImageSync::CheckDestination() const
{
    if (FMobilePath.isEmpty())
        return noPathText();
    if (FWebDAV) {
        const QString scheme = FBaseUrl.scheme().toLower();
        if (!FBaseUrl.isValid() || FBaseUrl.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return connectText();
        return QString();
    }
    // The device is mounted as a folder: it must be there and readable.
    const QFileInfo folder(FMobilePath);
    // This has to come before PrepareDestination(), whose mkpath would create a missing device
    // folder as an ordinary local one.
    if (!folder.isDir())
        return connectText();
    const QStorageInfo drive(FMobilePath);
    if (!drive.isValid() || !drive.isReady())
        return connectText();
    return QString();
}

std::unique_ptr<QNetworkReply> TqvImageSync::Send(const QNetworkRequest& ARequest, const QByteArray& AVerb,
                                                  QIODevice* ABody)
{
    // Made on the first request, so syncing to a folder never creates a network manager.
    if (!FNetwork)
        FNetwork = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(ARequest);
    request.setTransferTimeout(TimeoutMs);
    std::unique_ptr<QNetworkReply> reply(ABody ? FNetwork->sendCustomRequest(request, AVerb, ABody)
                                               : FNetwork->sendCustomRequest(request, AVerb));
    // Read when it has ended; a stalled transfer or the program's close ends it.
    TqvTransferWatch::Watch(reply.get(), request.url().toString(), false);
    // A reply that has already finished will not emit finished again, and the loop would then
    // never quit. While the loop runs, other events of the program are handled too. Since Send()
    // returns only after the end, ABody need only live through the call.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return reply;
}

bool TqvImageSync::MakeCollection(const QUrl& AUrl, QString* AReason)
{
    std::unique_ptr<QNetworkReply> reply = Send(QNetworkRequest(AUrl), "MKCOL", nullptr);
    const int status = statusOf(*reply);
    // 405: the collection is there already.
    if (isSuccess(status) || status == 405)
        return true;
    if (AReason)
        *AReason = QStringLiteral("MKCOL %1: %2").arg(AUrl.toDisplayString(), replyError(*reply));
    return false;
}

bool TqvImageSync::PrepareDestination(QString* AReason)
{
    // The base comes first because MKCOL does not create missing parents; if it fails, the job's
    // collection is not tried.
    if (FWebDAV)
        return MakeCollection(FBaseUrl, AReason) && MakeCollection(FDestUrl, AReason);
    if (QDir().mkpath(FDestPath) && QFileInfo(FDestPath).isDir())
        return true;
    if (AReason)
        *AReason = QStringLiteral("Unable to create the folder \"%1\".").arg(FDestPath);
    return false;
}

QString TqvImageSync::Deliver(QIODevice& AFile, const QString& AFileName)
{
    if (FWebDAV) {
        const QUrl url = childUrl(FDestUrl, AFileName, false);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/jpeg"));
        request.setHeader(QNetworkRequest::ContentLengthHeader, AFile.size());
        std::unique_ptr<QNetworkReply> reply = Send(request, "PUT", &AFile);
        if (!isSuccess(statusOf(*reply)))
            throw EqvException(QStringLiteral("Unable to send \"%1\" to the mobile device: %2")
                                   .arg(AFileName, replyError(*reply)));
        return url.toString();
    }
    // A picture sent earlier for the page is replaced; one that cannot be
    // removed stays and the new picture takes the first free name beside it.
    const QString wanted = FDestPath + AFileName;
    if (QFileInfo::exists(wanted))
        QFile::remove(wanted);
    // QFile::copy refuses to overwrite, so the target must be a free name.
    const QString target = QFileInfo::exists(wanted) ? MakeUniqueFileName(wanted) : wanted;
    // The copy works by file name, not from the open device, so this route needs a QFile;
    // SyncPage() passes a QTemporaryFile, which is one.
    auto* file = qobject_cast<QFile*>(&AFile);
    if (!file || !QFile::copy(file->fileName(), target))
        throw EqvException(rs(41306, QStringLiteral("Unable to write to the device. Please check your settings.")) +
                           QStringLiteral("\n") + target);
    return target;
}

QString TqvImageSync::SyncPage(bool AWithObjects, TqvPage* APage)
{
    if (!APage)
        throw EqvException(QStringLiteral("No page to send."));
    const QString fileName = DeviceFileName(APage->GetName()) + QStringLiteral(".jpg");
    // Qt replaces XXXXXX with unique characters and deletes the file when temp goes out of scope,
    // also after an exception.
    QTemporaryFile temp(QDir(QDir::tempPath()).filePath(QStringLiteral("qvsync-XXXXXX.jpg")));
    if (!temp.open())
        throw EqvException(QStringLiteral("Unable to create a temporary file: %1").arg(temp.errorString()));
    RenderPageToJpeg(APage, AWithObjects, temp, BandBytes);
    // The folder route reopens the file by name and would miss data still in this object's buffer.
    if (!temp.flush())
        throw EqvException(QStringLiteral("Unable to write a temporary file: %1").arg(temp.errorString()));
    // Rendering leaves the position at the end; the upload reads from the current position, so it
    // must go back to the start.
    temp.seek(0);
    return Deliver(temp, fileName);
}
