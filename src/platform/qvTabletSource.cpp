/*
 * Turns Qt tablet events into numbered events with integer parameters and hands them to one sink.
 * While open, the Qt source filters the application's events, merges each tablet event it takes
 * into FLast and emits that sample, so a proximity event carries the last known position. Events
 * without a sink are dropped, so it is set before TabletOpen; TabletClose removes the filter and
 * then reports the disconnect. The device queries work whether or not the source is open.
 */
#include "platform/qvTabletSource.h"

#include <QCoreApplication>
#include <QInputDevice>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QWindow>
#include <cmath>

void IqvTabletSource::SetEventSink(TEventSink ASink)
{
    std::lock_guard<std::mutex> lock(FSinkLock);
    FSink = std::move(ASink);
}

void IqvTabletSource::emitEvent(int ADispID, const QList<int>& AParams)
{
    // Held while the sink runs, so that clearing the sink waits for an
    // event in flight on another thread.
    std::lock_guard<std::mutex> lock(FSinkLock);
    // The mutex is not recursive, so the sink must not set a new sink or cause another event of
    // this source on the same thread.
    if (FSink)
        FSink(ADispID, AParams);
}

void IqvTabletSource::EmitPoint(const TqvTabletSample& S)
{
    // The leading 0 fills the AppHandle position; the handle given to TabletOpen is not kept.
    emitEvent(tdiTabletPoint, {0, S.X, S.Y, S.Z, S.Buttons, S.Transducer, S.Pressure, S.Prox, S.TimeStamp});
}

void IqvTabletSource::EmitFunctionBlock(int ABlock) { emitEvent(tdiTabletFunctionBlock, {0, ABlock}); }

void IqvTabletSource::EmitDisconnect(int AReason) { emitEvent(tdiTabletDisconnect, {0, AReason}); }

// ---- The Qt source ------------------------------------------------------------------------

TqvQtTabletSource::TqvQtTabletSource() = default;

TqvQtTabletSource::~TqvQtTabletSource() { TabletClose(); }

void TqvQtTabletSource::TabletOpen(int AAppHandle, int AMode)
{
    Q_UNUSED(AAppHandle);
    Q_UNUSED(AMode);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        throw ETabletError(QStringLiteral("No application to read the tablet from"));
    if (FOpen)
        return;
    app->installEventFilter(this);
    FOpen = true;
    // Starts afresh, so that nothing of an earlier session shows in the first proximity event.
    FLast = TqvTabletSample();
}

void TqvQtTabletSource::TabletClose()
{
    if (!FOpen)
        return;
    // Cleared here so that a second close, such as the destructor's, reports no second disconnect.
    FOpen = false;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    EmitDisconnect(0);
}

bool TqvQtTabletSource::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    switch (AEvent->type()) {
    case QEvent::TabletEnterProximity:
    case QEvent::TabletLeaveProximity: {
        // Delivered to the application once.
        auto* e = static_cast<QTabletEvent*>(AEvent);
        FLast.Prox = AEvent->type() == QEvent::TabletEnterProximity ? 1 : 0;
        FLast.Transducer = int(e->pointerType());
        // Without this a button held as the pen leaves would still be reported as down.
        if (FLast.Prox == 0)
            FLast.Buttons = 0;
        EmitPoint(FLast);
        e->accept();
        return true;
    }
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease: {
        auto* e = static_cast<QTabletEvent*>(AEvent);
        // The base filter returns false, so Qt delivers the event as usual. Proximity events are
        // taken without asking CaptureAt.
        if (CaptureAt && !CaptureAt(e->globalPosition()))
            return QObject::eventFilter(AWatched, AEvent);
        // The event passes the window first, then its widgets: one sample
        // per event, taken at the window. Accepted and filtered, it reaches
        // no widget and no mouse event is made of it.
        if (qobject_cast<QWindow*>(AWatched)) {
            const QPointF g = e->globalPosition();
            // Rounding goes to the nearest pixel on both sides of zero: -0.6 becomes -1, where a
            // plain cast would give 0.
            FLast.X = int(std::lround(g.x()));
            FLast.Y = int(std::lround(g.y()));
            FLast.Z = int(std::lround(e->z()));
            FLast.Buttons = int(e->buttons().toInt()) & 0xFFFF;
            FLast.Transducer = int(e->pointerType());
            // Qt gives 0.0 to 1.0, so half pressure becomes 500.
            FLast.Pressure = int(std::lround(e->pressure() * 1000));
            // Covers a source opened with the pen already near, when no enter event came.
            FLast.Prox = 1;
            FLast.TimeStamp = int(e->timestamp());
            EmitPoint(FLast);
        }
        e->accept();
        return true;
    }
    default:
        return QObject::eventFilter(AWatched, AEvent);
    }
}

// ---- Device information ------------------------------------------------------------

namespace {
// The list is built anew on each call, so an index serves as a transducer id only while the set of
// devices stays the same.
QList<const QPointingDevice*> tabletDevices()
{
    QList<const QPointingDevice*> result;
    for (const QInputDevice* d : QInputDevice::devices()) {
        const auto* p = qobject_cast<const QPointingDevice*>(d);
        if (!p)
            continue;
        const QPointingDevice::PointerType t = p->pointerType();
        if (d->type() == QInputDevice::DeviceType::Stylus || d->type() == QInputDevice::DeviceType::Airbrush ||
            d->type() == QInputDevice::DeviceType::Puck || t == QPointingDevice::PointerType::Pen ||
            t == QPointingDevice::PointerType::Eraser || t == QPointingDevice::PointerType::Cursor)
            result << p;
    }
    return result;
}
}

TqvTabletDeviceInfo TqvQtTabletSource::DeviceInfo() const
{
    TqvTabletDeviceInfo info;
    info.ControlVersion = QString::fromLatin1(qVersion());
    const QList<const QPointingDevice*> devices = tabletDevices();
    if (devices.isEmpty())
        return info;
    const QPointingDevice* d = devices.first();
    info.Make = d->name();
    info.Model = d->name();
    info.IDString = QString::number(d->systemId());
    info.Interface = d->seatName();
    return info;
}

QList<int> TqvQtTabletSource::CursorList() const
{
    QList<int> ids;
    for (int i = 0; i < tabletDevices().size(); ++i)
        ids << i;
    return ids;
}

bool TqvQtTabletSource::CursorInfo(int AId, TqvTransducerInfo& AInfo) const
{
    const QList<const QPointingDevice*> devices = tabletDevices();
    // AInfo stays untouched for an unknown id.
    if (AId < 0 || AId >= devices.size())
        return false;
    const QPointingDevice* d = devices.at(AId);
    AInfo.Type = int(d->pointerType());
    AInfo.Buttons = d->buttonCount();
    // A yes or no flag, not a pressure range.
    AInfo.Pressure = d->capabilities().testFlag(QInputDevice::Capability::Pressure) ? 1 : 0;
    return true;
}
