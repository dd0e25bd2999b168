/*
 * Ends an HTTP transfer that moves too few bytes within a repeating time window, or that still
 * runs when the program closes. The reply's progress signals feed Count, the window timer has
 * WindowEnded compare the total with the mark set at the window's start, and both reasons to end
 * go through Abort. A shared set of running watches lets SetProgramClosing reach them. The set and
 * the closing flag have no lock, so watches must stay in one thread.
 */
#include "base/qvTransferWatch.h"

#include <QNetworkReply>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <algorithm>

int TqvTransferWatch::StallWindowMs = TqvTransferWatch::cStallWindowMs;
qint64 TqvTransferWatch::StallMinBytes = TqvTransferWatch::cStallMinBytes;

namespace qvTransferWatch {
QSet<TqvTransferWatch*>& running()
{
    static QSet<TqvTransferWatch*> watches;
    return watches;
}
bool gClosing = false;
const char cWatchProperty[] = "qvTransferWatch";
} // namespace qvTransferWatch

TqvTransferWatch* TqvTransferWatch::Watch(QNetworkReply* AReply, const QString& AURL, bool AReadsAsItArrives)
{
    return AReply ? new TqvTransferWatch(AReply, AURL, AReadsAsItArrives) : nullptr;
}

TqvTransferWatch* TqvTransferWatch::Of(const QNetworkReply* AReply)
{
    // A reply without the property yields a null object, which qobject_cast passes on as null.
    return AReply ? qobject_cast<TqvTransferWatch*>(AReply->property(qvTransferWatch::cWatchProperty).value<QObject*>()) : nullptr;
}

TqvTransferWatch::TqvTransferWatch(QNetworkReply* AReply, const QString& AURL, bool AReadsAsItArrives)
    : QObject(AReply), FReply(AReply), FURL(AURL), FWindow(new QTimer(this)), FWindowMs(std::max(1, StallWindowMs)),
      FWindowMinBytes(StallMinBytes)
{
    AReply->setProperty(qvTransferWatch::cWatchProperty, QVariant::fromValue<QObject*>(this));
    if (AReadsAsItArrives) {
        // Set again once the headers are in: the network layer may set up
        // its download anew for a response (and for each redirect step).
        AReply->setReadBufferSize(cReadBufferBytes);
        connect(AReply, &QNetworkReply::metaDataChanged, this,
                [AReply] { AReply->setReadBufferSize(cReadBufferBytes); });
    }
    // From here until the finish, an abort or the destructor, SetProgramClosing can reach this
    // watch.
    qvTransferWatch::running().insert(this);
    // Every byte either way counts; a redirect step starts its counts anew.
    connect(AReply, &QNetworkReply::downloadProgress, this,
            [this](qint64 AReceived, qint64) { Count(AReceived, FLastDownload); });
    connect(AReply, &QNetworkReply::uploadProgress, this, [this](qint64 ASent, qint64) { Count(ASent, FLastUpload); });
    connect(AReply, &QNetworkReply::redirected, this, [this] {
        FLastDownload = 0;
        FLastUpload = 0;
    });
    connect(AReply, &QNetworkReply::finished, this, [this] {
        FWindow->stop();
        qvTransferWatch::running().remove(this);
    });
    FWindow->setSingleShot(false);
    FWindow->setInterval(FWindowMs);
    connect(FWindow, &QTimer::timeout, this, &TqvTransferWatch::WindowEnded);
    FWindow->start();
    if (qvTransferWatch::gClosing) {
        // Ended from the event loop, so that the caller's finished handler
        // is already connected.
        QTimer::singleShot(0, this, [this] { Abort(teClosing); });
    }
}

// Covers a reply deleted before it finished; otherwise the set would keep a dangling pointer.
TqvTransferWatch::~TqvTransferWatch() { qvTransferWatch::running().remove(this); }

// AValue is a running count, so only its growth is added. Counts of 5000 and then 8000 add 3000
// the second time; a drop to 200 means a new start and adds 200.
void TqvTransferWatch::Count(qint64 AValue, qint64& ALast)
{
    FMoved += AValue >= ALast ? AValue - ALast : AValue;
    ALast = AValue;
}

void TqvTransferWatch::WindowEnded()
{
    // On a stall the mark stays where it was, so that Failure can still work out how much this
    // last window moved.
    if (FMoved - FMovedAtWindowStart < FWindowMinBytes) {
        Abort(teStalled);
        return;
    }
    FMovedAtWindowStart = FMoved;
}

// The first reason wins. FEnd is set before abort(), because abort() emits finished at once and a
// handler may ask End or Failure there.
void TqvTransferWatch::Abort(TEnd AEnd)
{
    if (FEnd != teRunning || FReply->isFinished())
        return;
    FEnd = AEnd;
    FWindow->stop();
    qvTransferWatch::running().remove(this);
    FReply->abort();
}

QString TqvTransferWatch::Failure() const
{
    const QString host = QUrl(FURL).host();
    const QString where = host.isEmpty() ? FURL : QStringLiteral("%1 (%2)").arg(FURL, host);
    switch (FEnd) {
    case teStalled: {
        // 20000 ms is shown as "20", 1500 ms as "1.5".
        const QString seconds = QString::number(double(FWindowMs) / 1000.0);
        const qint64 inWindow = FMoved - FMovedAtWindowStart;
        if (inWindow == 0)
            return QStringLiteral("%1: nothing was received for %2 s").arg(where, seconds);
        return QStringLiteral("%1: less than %2 was received in %3 s, the transfer stalled")
            .arg(where,
                 FWindowMinBytes % 1024 == 0 ? QStringLiteral("%1 KB").arg(FWindowMinBytes / 1024)
                                             : QStringLiteral("%1 bytes").arg(FWindowMinBytes),
                 seconds);
    }
    case teClosing:
        return QStringLiteral("%1: the transfer was ended as the program closed").arg(where);
    case teRunning:
        break;
    }
    return QString();
}

void TqvTransferWatch::SetProgramClosing(bool AClosing)
{
    // Set before the aborts, so that a transfer started by a finished handler meanwhile ends
    // itself from the constructor.
    qvTransferWatch::gClosing = AClosing;
    if (!AClosing)
        return;
    // A copy: each abort leaves the set.
    const QSet<TqvTransferWatch*> watches = qvTransferWatch::running();
    // One abort may run handlers that delete other replies and their watches, so each pointer is
    // looked up in the live set before it is used.
    for (TqvTransferWatch* w : watches)
        if (qvTransferWatch::running().contains(w))
            w->Abort(teClosing);
}

bool TqvTransferWatch::ProgramClosing() { return qvTransferWatch::gClosing; }
