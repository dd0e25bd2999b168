#pragma once
// What stands behind the digitizer tablet wrapper: a device that opens and
// closes, and reports pen samples, function-block presses and disconnection
// through one event entry. Events may arrive on any thread; the receiver
// decides where it handles them.
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>

// Raised by Open when the tablet is not available.
class ETabletError : public std::runtime_error
{
public:
    explicit ETabletError(const QString& AMessage) : std::runtime_error(AMessage.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

// Event numbers of the tablet events and the order of their parameters.
enum TqvTabletEventID {
    // AppHandle, X, Y, Z, Buttons, Transducer, Pressure, Prox, TimeStamp
    tdiTabletPoint = 1,
    // AppHandle, Block
    tdiTabletFunctionBlock = 2,
    // AppHandle, Reason
    tdiTabletDisconnect = 3,
};

struct TqvTabletSample
{
    int X = 0, Y = 0, Z = 0;
    // Button bits 0 to 15.
    int Buttons = 0;
    int Transducer = 0;
    int Pressure = 0;
    // 1 while the pen is near the tablet, else 0.
    int Prox = 0;
    int TimeStamp = 0;
};

// What a source can tell about its device; what it cannot tell stays empty
// (texts) or absent (numbers).
struct TqvTabletDeviceInfo
{
    QString ControlVersion, Make, Model, Version, IDString, Interface, Address, NetworkName;
    std::optional<int> XSize, YSize, ZSize, Resolution, Units, BatteryLevel;
};

// One transducer (pen or puck) the device supports.
struct TqvTransducerInfo
{
    int Type = 0;
    int Buttons = 0;
    // Above 0 when the transducer reports pressure.
    int Pressure = 0;
};

class IqvTabletSource
{
public:
    // Receives every event with its parameters as integers.
    using TEventSink = std::function<void(int ADispID, const QList<int>& AParams)>;

    virtual ~IqvTabletSource() = default;
    // Raises ETabletError when the tablet cannot be opened.
    virtual void TabletOpen(int AAppHandle, int AMode) = 0;
    virtual void TabletClose() = 0;
    // The device and its transducers; the base knows none.
    virtual TqvTabletDeviceInfo DeviceInfo() const { return {}; }
    virtual QList<int> CursorList() const { return {}; }
    // False for an unknown transducer id.
    virtual bool CursorInfo(int AId, TqvTransducerInfo& AInfo) const { return false; }

    // The sink is called from the thread the event arrives on; set it
    // before opening and clear it (nil) to stop delivery.
    void SetEventSink(TEventSink ASink);

protected:
    // The three event entries of a source.
    void EmitPoint(const TqvTabletSample& ASample);
    void EmitFunctionBlock(int ABlock);
    void EmitDisconnect(int AReason);

private:
    void emitEvent(int ADispID, const QList<int>& AParams);

    std::mutex FSinkLock;
    TEventSink FSink;
};

// The shipped source: the pen as Qt reports it. An application event filter
// takes every tablet event (global position in pixels as tablet units,
// buttons as bits, pressure 0 to 1000, proximity from the enter and leave
// events) and accepts it, so that it never also reaches the windows as a
// synthesized mouse event. Open succeeds once an application exists;
// whether a pen is attached is only known when it reports.
class TqvQtTabletSource : public QObject, public IqvTabletSource
{
public:
    TqvQtTabletSource();
    ~TqvQtTabletSource() override;
    void TabletOpen(int AAppHandle, int AMode) override;
    void TabletClose() override;
    // The pointing devices Qt knows of that are pens, erasers or pucks: the
    // first one's name as make and model and its system id; each one a
    // transducer (id its index in that list, type the Qt pointer type).
    TqvTabletDeviceInfo DeviceInfo() const override;
    QList<int> CursorList() const override;
    bool CursorInfo(int AId, TqvTransducerInfo& AInfo) const override;
    bool IsOpen() const { return FOpen; }
    // Where the pen is read: true for a screen position the program takes
    // the pen's samples at (its plan views). Elsewhere the pen acts as
    // Qt makes it act (a mouse on buttons, lists, other windows). Nil: everywhere.
    std::function<bool(const QPointF& AGlobal)> CaptureAt;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    bool FOpen = false;
    TqvTabletSample FLast;
};
