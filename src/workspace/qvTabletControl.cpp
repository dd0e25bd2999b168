/*
 * Turns the reports of a tablet source into form messages. The source calls InvokeEvent, possibly
 * from a thread of its own; TabletPoint stores the sample next to the previous one and queues a
 * call for what changed, and the queued call posts the message to the form list in the receiver's
 * thread. FLock guards the sample values and the connected state, FReceiverLock the receiver that
 * the queued calls depend on. One control serves the program: Tablet() creates it without a source
 * when needed, and InstallTablet replaces it with one that has a source.
 */
#include "workspace/qvTabletControl.h"

#include "base/qvActionLog.h"
#include "model/qvSettings.h"
#include "shell/forms/qvForm.h"
#include "workspace/qvPlanView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>

// These constructors unpack what post() packed: a single value travels in WParam, while a move has
// X in WParam and Y in LParam. Both sides must be changed together.
TQVFMDigitizerTabletConnected::TQVFMDigitizerTabletConnected(const TqvFormMessageEvent& M) : Connected(int(M.WParam)) {}
TQVFMDigitizerTabletMoved::TQVFMDigitizerTabletMoved(const TqvFormMessageEvent& M)
    : XPos(int(M.WParam)), YPos(int(M.LParam))
{
}
TQVFMDigitizerTabletProxChanged::TQVFMDigitizerTabletProxChanged(const TqvFormMessageEvent& M) : Prox(int(M.WParam)) {}
TQVFMDigitizerTabletPressureChanged::TQVFMDigitizerTabletPressureChanged(const TqvFormMessageEvent& M)
    : Pressure(int(M.WParam))
{
}
TQVFMDigitizerTabletButton::TQVFMDigitizerTabletButton(const TqvFormMessageEvent& M) : Button(int(M.WParam)) {}
TQVFMDigitizerTabletFunctionBlock::TQVFMDigitizerTabletFunctionBlock(const TqvFormMessageEvent& M)
    : FunctionBlock(int(M.WParam))
{
}

TqvTabletControl::TqvTabletControl(std::unique_ptr<IqvTabletSource> ASource) : FSource(std::move(ASource))
{
    // Queued calls run in the thread that creates this object, so the control has to be
    // constructed in the main thread.
    FReceiver = new QObject();
    // Set before any Connect, so the first event already has a taker. The sink holds a bare
    // pointer to this control, which is why the destructor clears it.
    if (FSource)
        FSource->SetEventSink([this](int ADispID, const QList<int>& AParams) { InvokeEvent(ADispID, AParams); });
}

TqvTabletControl::~TqvTabletControl()
{
    // Set first, so that events arriving while the source shuts down queue and post nothing more.
    FDestroying = true;
    // The source's own disconnection from us comes first, so that no event
    // starts after this; one in flight finishes before SetEventSink returns.
    Disconnect();
    if (FSource)
        FSource->SetEventSink(nullptr);
    QObject* receiver = nullptr;
    {
        // Under the lock no inMainThread call can be halfway through using the receiver. The
        // object is deleted after the lock is released, when the field is already null.
        std::lock_guard<std::mutex> lock(FReceiverLock);
        receiver = FReceiver;
        FReceiver = nullptr;
    }
    // Its queued calls go with it.
    delete receiver;
}

// Queues AProc even when called from the receiver's own thread, so it never runs inside the
// source's callback and calls from one thread keep their order. Once destruction has begun the
// call is dropped. AProc runs later, so it must carry its values by copy.
template <class F>
void TqvTabletControl::inMainThread(F AProc)
{
    std::lock_guard<std::mutex> lock(FReceiverLock);
    if (FDestroying || !FReceiver)
        return;
    QMetaObject::invokeMethod(FReceiver.data(), std::move(AProc), Qt::QueuedConnection);
}

// Without a form list the message is dropped.
void TqvTabletControl::post(int AMsg, qintptr AWParam, qintptr ALParam)
{
    if (FDestroying)
        return;
    if (TqvFormList* forms = FormList())
        forms->PostMessage(AMsg, AWParam, ALParam);
}

// ---- Connecting -------------------------------------------------------------------------

void TqvTabletControl::Connect()
{
    if (Connected())
        return;
    try {
        // A missing source is thrown into the same handler as a failed open, so both end as a log
        // line, with no message box and the state unchanged.
        if (!FSource)
            throw ETabletError(QStringLiteral("No tablet source"));
        FSource->TabletOpen(0, 0);
    } catch (const std::exception& E) {
        AddToActionLog(QStringLiteral("Digitizer tablet not available: ") + QString::fromStdString(E.what()));
        return;
    }
    {
        // The lock must be released before DoConnected, which calls Connected(); that takes the
        // same mutex, and a std::mutex can't be locked twice by one thread.
        std::lock_guard<std::mutex> lock(FLock);
        FConnected = true;
    }
    DoConnected();
}

void TqvTabletControl::Disconnect()
{
    if (!Connected())
        return;
    // Called without holding FLock, since a source may report the disconnection from inside
    // TabletClose and TabletDisconnect takes that lock.
    if (FSource)
        FSource->TabletClose();
    // A source that reports no disconnection on close is disconnected all
    // the same.
    std::lock_guard<std::mutex> lock(FLock);
    FConnected = false;
}

void TqvTabletControl::DoConnected()
{
    // The state is read now and travels with the call, so the message tells what was true at this
    // moment: -1 for connected, 0 for not.
    const bool connected = Connected();
    inMainThread([this, connected] { post(QVFM_DIGITIZERTABLETCONNECTED, connected ? -1 : 0); });
}

// ---- Events -----------------------------------------------------------------------------

void TqvTabletControl::InvokeEvent(int ADispID, const QList<int>& P)
{
    // Parameters missing from a short list read as 0 instead of running past its end.
    auto at = [&P](int AIndex) { return AIndex < P.size() ? P[AIndex] : 0; };
    switch (ADispID) {
    case tdiTabletPoint:
        TabletPoint(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8));
        break;
    case tdiTabletFunctionBlock: TabletFunctionBlock(at(0), at(1)); break;
    case tdiTabletDisconnect: TabletDisconnect(at(0), at(1)); break;
    default: break;
    }
}

void TqvTabletControl::TabletPoint(int AppHandle, int AX, int AY, int AZ, int AButtons, int ATransducer,
                                   int APressure, int AProx, int ATimeStamp)
{
    Q_UNUSED(AppHandle);
    TqvTabletSample prev, cur;
    {
        // The old values move to the Prev fields and the new ones come in under a single lock, so
        // a reader never sees half a sample. The local copies let the comparisons below run
        // without the lock.
        std::lock_guard<std::mutex> lock(FLock);
        PrevX = FX;
        PrevY = FY;
        PrevZ = FZ;
        PrevButtons = FButtons;
        PrevTransducer = FTransducer;
        PrevPressure = FPressure;
        PrevProx = FProx;
        PrevTimeStamp = FTimeStamp;
        FX = AX;
        FY = AY;
        FZ = AZ;
        FButtons = AButtons;
        FTransducer = ATransducer;
        FPressure = APressure;
        FProx = AProx;
        FTimeStamp = ATimeStamp;
        prev = {PrevX, PrevY, PrevZ, PrevButtons, PrevTransducer, PrevPressure, PrevProx, PrevTimeStamp};
        cur = {FX, FY, FZ, FButtons, FTransducer, FPressure, FProx, FTimeStamp};
    }
    if (FDestroying)
        return;
    // The values of this sample travel with the calls: later samples may
    // have replaced the fields by the time they run.
    if (cur.Buttons != prev.Buttons)
        inMainThread([this, p = prev.Buttons, c = cur.Buttons] { DoButtons(p, c); });
    // Only buttons, position, proximity and pressure cause messages; a change of Z, transducer or
    // time stamp is just stored. Messages without a position, such as the button ones, leave the
    // reader to ask the control for it.
    if (cur.X != prev.X || cur.Y != prev.Y)
        inMainThread([this, x = cur.X, y = cur.Y] { post(QVFM_DIGITIZERTABLETMOVED, x, y); });
    if (cur.Prox != prev.Prox)
        inMainThread([this, v = cur.Prox] { post(QVFM_DIGITIZERTABLETPROXCHANGED, v); });
    if (cur.Pressure != prev.Pressure)
        inMainThread([this, v = cur.Pressure] { post(QVFM_DIGITIZERTABLETPRESSURECHANGED, v); });
}

// Compares bits 0 to 15 and posts all releases before the presses. From 5 (binary 101) to 6
// (binary 110), bit 0 posts an up, then bit 1 a down; bit 2 is held and posts nothing.
void TqvTabletControl::DoButtons(int APrevious, int ACurrent)
{
    for (int bit = 0; bit < 16; ++bit)
        if ((APrevious & (1 << bit)) && !(ACurrent & (1 << bit)))
            post(QVFM_DIGITIZERTABLETBUTTONUP, bit);
    for (int bit = 0; bit < 16; ++bit)
        if (!(APrevious & (1 << bit)) && (ACurrent & (1 << bit)))
            post(QVFM_DIGITIZERTABLETBUTTONDOWN, bit);
}

void TqvTabletControl::TabletFunctionBlock(int AppHandle, int Block)
{
    Q_UNUSED(AppHandle);
    {
        std::lock_guard<std::mutex> lock(FLock);
        FFunctionBlock = Block;
    }
    // Not compared with the last value: the same block reported twice posts two messages.
    inMainThread([this, Block] { post(QVFM_DIGITIZERTABLETFUNCTIONBLOCK, Block); });
}

// Runs when the source reports the loss itself. Disconnect() posts no message of its own, so
// listeners learn of a disconnection from here.
void TqvTabletControl::TabletDisconnect(int AppHandle, int Reason)
{
    Q_UNUSED(AppHandle);
    Q_UNUSED(Reason);
    {
        std::lock_guard<std::mutex> lock(FLock);
        FConnected = false;
    }
    inMainThread([this] { post(QVFM_DIGITIZERTABLETCONNECTED, 0); });
}

// ---- Properties -------------------------------------------------------------------------

#define QV_TABLET_GETTER(Name, Field)                                                                                \
    int TqvTabletControl::Name() const                                                                               \
    {                                                                                                                \
        std::lock_guard<std::mutex> lock(FLock);                                                                     \
        return Field;                                                                                                \
    }
// Each getter locks for its own field only, so two calls in a row may return values of different
// samples.
QV_TABLET_GETTER(X, FX)
QV_TABLET_GETTER(Y, FY)
QV_TABLET_GETTER(Z, FZ)
QV_TABLET_GETTER(Prox, FProx)
QV_TABLET_GETTER(Buttons, FButtons)
QV_TABLET_GETTER(Transducer, FTransducer)
QV_TABLET_GETTER(TimeStamp, FTimeStamp)
QV_TABLET_GETTER(Pressure, FPressure)
QV_TABLET_GETTER(FunctionBlock, FFunctionBlock)
#undef QV_TABLET_GETTER

bool TqvTabletControl::Connected() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FConnected;
}

// The whole sample under one lock, for callers that need values belonging together.
TqvTabletSample TqvTabletControl::Current() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return {FX, FY, FZ, FButtons, FTransducer, FPressure, FProx, FTimeStamp};
}

TqvTabletSample TqvTabletControl::Previous() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return {PrevX, PrevY, PrevZ, PrevButtons, PrevTransducer, PrevPressure, PrevProx, PrevTimeStamp};
}

// ---- The program's tablet ---------------------------------------------------------------

namespace {
std::unique_ptr<TqvTabletControl> gTablet;
bool gPostRoutineAdded = false;
}

// The pointer stays owned here and is valid until the next InstallTablet or FreeTablet, so it
// should be fetched anew rather than kept. A control made here has no source, and its Connect just
// logs.
TqvTabletControl* Tablet()
{
    if (!gTablet)
        gTablet = std::make_unique<TqvTabletControl>();
    return gTablet.get();
}

void InstallTablet(std::unique_ptr<IqvTabletSource> ASource)
{
    // The pen is read over plan views only; elsewhere it stays a pointer.
    if (auto* qt = dynamic_cast<TqvQtTabletSource*>(ASource.get()))
        qt->CaptureAt = [](const QPointF& AGlobal) {
            // Walks up the parents, so a child widget inside a plan view counts as the view. With
            // no widget under the point the result is false.
            for (QWidget* w = QApplication::widgetAt(AGlobal.toPoint()); w; w = w->parentWidget())
                if (qobject_cast<TqvPlanView*>(w))
                    return true;
            return false;
        };
    // The new control is complete before the assignment destroys the old one, whose destructor
    // closes its source.
    gTablet = std::make_unique<TqvTabletControl>(std::move(ASource));
    // Registered once, however often a tablet is installed, and only when an application object
    // exists. Qt runs the routine while that object is being destroyed, so the control goes before
    // the program's static objects.
    if (!gPostRoutineAdded && QCoreApplication::instance()) {
        gPostRoutineAdded = true;
        qAddPostRoutine(&FreeTablet);
    }
}

void FreeTablet() { gTablet.reset(); }

// Connecting is opt-in: with no settings or no stored value nothing happens.
void ConnectTabletOnStartup()
{
    if (Settings() && Settings()->GetSettingAsBoolean(QStringLiteral("CONNECTTABLETONSTARTUP"), false))
        Tablet()->Connect();
}

// ---- Device ------------------------------------------------------------------------------

TqvTabletDeviceInfo TqvTabletControl::DeviceInfo() const { return FSource ? FSource->DeviceInfo() : TqvTabletDeviceInfo(); }

QList<int> TqvTabletControl::TabletGetCursorList() const { return FSource ? FSource->CursorList() : QList<int>(); }

// Returns the transducer's type, or -1 when there is no source or it doesn't know the id. Both
// output values are set either way, to 0 in the failed case.
int TqvTabletControl::TabletGetCursorInfo(int AId, int& APressure, int& AButtons) const
{
    TqvTransducerInfo info;
    if (!FSource || !FSource->CursorInfo(AId, info)) {
        APressure = 0;
        AButtons = 0;
        return -1;
    }
    APressure = info.Pressure;
    AButtons = info.Buttons;
    return info.Type;
}
