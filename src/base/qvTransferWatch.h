#pragma once
// The one watch every HTTP transfer of the program runs under. A transfer
// that moves fewer than StallMinBytes in a window of StallWindowMs counts as
// silent and ends: a peer that drips a byte now and then, or a redirect to
// a peer that sends nothing, ends like one that sends nothing at all (the
// watch follows the reply through its redirect steps). The reply's read
// buffer is bounded, so a body reaches its consumer (a file) as it arrives
// instead of piling up in memory when the consumer is slower than the
// network. Once the program closes, every running transfer ends at once
// and a new one ends as soon as it starts.
#include <QObject>
#include <QString>

class QNetworkReply;
class QTimer;

class TqvTransferWatch : public QObject
{
    Q_OBJECT
public:
    // Less than 1 KB in 20 s counts as silence.
    static constexpr qint64 cStallMinBytes = 1024;
    static constexpr int cStallWindowMs = 20000;
    // What a reply may hold that its consumer has not read yet.
    static constexpr qint64 cReadBufferBytes = qint64(1) * 1024 * 1024;
    // The window and the minimum in force (tests shorten the window).
    static int StallWindowMs;
    static qint64 StallMinBytes;

    enum TEnd
    {
        teRunning,
        // Too little arrived in a window: the transfer was aborted.
        teStalled,
        // The program closed while the transfer ran.
        teClosing,
    };

    // Watches AReply (of the address AURL) from now until it finishes; the
    // watch belongs to the reply. AReadsAsItArrives: the caller reads the
    // body on every readyRead, so the reply's buffer is bounded (a caller
    // that reads only at the end must not bound it: the reply would stop).
    static TqvTransferWatch* Watch(QNetworkReply* AReply, const QString& AURL, bool AReadsAsItArrives);
    // The watch of a reply, nil when it has none.
    static TqvTransferWatch* Of(const QNetworkReply* AReply);

    TEnd End() const { return FEnd; }
    // Why the watch ended the transfer, naming the address; empty while it
    // runs or when it ended by itself.
    QString Failure() const;

    // Called when the program closes (true): ends every running transfer
    // and every later one. False allows transfers again (a new start-up).
    static void SetProgramClosing(bool AClosing);
    static bool ProgramClosing();

    ~TqvTransferWatch() override;

private:
    TqvTransferWatch(QNetworkReply* AReply, const QString& AURL, bool AReadsAsItArrives);
    void Count(qint64 AValue, qint64& ALast);
    void WindowEnded();
    void Abort(TEnd AEnd);

    QNetworkReply* FReply;
    QString FURL;
    QTimer* FWindow;
    TEnd FEnd = teRunning;
    qint64 FMoved = 0;
    qint64 FMovedAtWindowStart = 0;
    qint64 FLastDownload = 0;
    qint64 FLastUpload = 0;
    int FWindowMs = 0;
    qint64 FWindowMinBytes = 0;
};
