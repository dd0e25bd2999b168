#pragma once
// Page images sent to a mobile device: each page rendered as a JPEG picture,
// with or without its visible objects, into a folder named after the job on
// the device: a folder (the device mounted as a drive) or a WebDAV address
// (MKCOL and PUT). Names from the job and its pages become valid single
// file names, so every file stays inside the job's folder; an existing file
// on the device is never deleted: the new picture takes a free name beside it.
#include <QString>
#include <QUrl>
#include <memory>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class TqvPage;

// The setting that names the device's folder or WebDAV address.
extern const QString cMobilePathSetting;

// Whether the destination is a WebDAV address ("http://" or "https://",
// any case).
bool IsWebDAVAddress(const QString& ADestination);
// AName as one file or folder name inside another folder: path separators,
// characters no file system takes and control characters are dropped; a
// name that is empty or only dots and blanks gets "_" in front.
QString DeviceFileName(const QString& AName);

// Renders the page a band of rows at a time into a JPEG picture of the page
// image's size on ADevice: the page image, and with AWithObjects its
// visible objects with the selection hidden. No bitmap larger than
// ABandBytes is made. Raises EqvException when the page has no image or the
// picture cannot be written.
void RenderPageToJpeg(TqvPage* APage, bool AWithObjects, QIODevice& ADevice, qint64 ABandBytes = 16 << 20);

class TqvImageSync
{
public:
    // AMobilePath: the setting's value; AJobName: the open job's name.
    TqvImageSync(const QString& AMobilePath, const QString& AJobName);
    ~TqvImageSync();
    TqvImageSync(const TqvImageSync&) = delete;
    TqvImageSync& operator=(const TqvImageSync&) = delete;

    // The error text when the device cannot be used: no path set up, an
    // address that is not a valid http(s) URL, or a folder that does not
    // exist or whose drive is not ready. Empty when it can be used.
    QString CheckDestination() const;
    bool IsWebDAV() const { return FWebDAV; }
    // The device folder (with a trailing "/"), or the base address.
    QString MobilePath() const { return FMobilePath; }
    // The job's folder on a drive (with a trailing "/"); empty for WebDAV.
    QString DestPath() const { return FDestPath; }
    // The job's collection on the WebDAV server (with a trailing "/").
    QUrl DestUrl() const { return FDestUrl; }

    // Makes the job's folder: the base and job collections on the server,
    // or the folder with its missing parents. False when it failed (the
    // reason, for the log, in AReason).
    bool PrepareDestination(QString* AReason = nullptr);
    // Renders the page and delivers it as "<page name>.jpg"; returns the
    // file name or address it was delivered to. Raises EqvException when
    // rendering, writing or the upload fails.
    QString SyncPage(bool AWithObjects, TqvPage* APage);

    // Band size for rendering (tests make it small).
    qint64 BandBytes = 16 << 20;
    // How long one request may stall before it fails.
    int TimeoutMs = 60000;

private:
    // Runs the request to its end; the finished reply (owned by the caller).
    std::unique_ptr<QNetworkReply> Send(const QNetworkRequest& ARequest, const QByteArray& AVerb,
                                        QIODevice* ABody);
    bool MakeCollection(const QUrl& AUrl, QString* AReason);
    QString Deliver(QIODevice& AFile, const QString& AFileName);

    QString FMobilePath;
    QString FJobFolder;
    QString FDestPath;
    QUrl FBaseUrl;
    QUrl FDestUrl;
    bool FWebDAV = false;
    std::unique_ptr<QNetworkAccessManager> FNetwork;
};
