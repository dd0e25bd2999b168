#pragma once
// The digitizer tablet: the program's wrapper around the tablet source. It
// keeps the last two pen samples and turns the source's events, which may
// arrive on any thread, into form messages posted to every form through the
// broadcaster from the main thread, in the order the samples came.
#include "platform/qvTabletSource.h"

#include <QList>
#include <QPointer>
#include <atomic>
#include <memory>
#include <mutex>

class TqvFormMessageEvent;

constexpr int QVFM_DIGITIZERTABLETBASE = 1224;
constexpr int QVFM_DIGITIZERTABLETCONNECTED = QVFM_DIGITIZERTABLETBASE + 1;
constexpr int QVFM_DIGITIZERTABLETMOVED = QVFM_DIGITIZERTABLETBASE + 2;
constexpr int QVFM_DIGITIZERTABLETPROXCHANGED = QVFM_DIGITIZERTABLETBASE + 3;
constexpr int QVFM_DIGITIZERTABLETPRESSURECHANGED = QVFM_DIGITIZERTABLETBASE + 4;
constexpr int QVFM_DIGITIZERTABLETBUTTONDOWN = QVFM_DIGITIZERTABLETBASE + 5;
constexpr int QVFM_DIGITIZERTABLETBUTTONUP = QVFM_DIGITIZERTABLETBASE + 6;
constexpr int QVFM_DIGITIZERTABLETFUNCTIONBLOCK = QVFM_DIGITIZERTABLETBASE + 7;

// The messages' parameters by name.
struct TQVFMDigitizerTabletConnected
{
    explicit TQVFMDigitizerTabletConnected(const TqvFormMessageEvent& AMessage);
    // -1 connected, 0 not.
    int Connected;
};
struct TQVFMDigitizerTabletMoved
{
    explicit TQVFMDigitizerTabletMoved(const TqvFormMessageEvent& AMessage);
    int XPos, YPos;
};
struct TQVFMDigitizerTabletProxChanged
{
    explicit TQVFMDigitizerTabletProxChanged(const TqvFormMessageEvent& AMessage);
    int Prox;
};
struct TQVFMDigitizerTabletPressureChanged
{
    explicit TQVFMDigitizerTabletPressureChanged(const TqvFormMessageEvent& AMessage);
    int Pressure;
};
struct TQVFMDigitizerTabletButton
{
    explicit TQVFMDigitizerTabletButton(const TqvFormMessageEvent& AMessage);
    int Button;
};
struct TQVFMDigitizerTabletFunctionBlock
{
    explicit TQVFMDigitizerTabletFunctionBlock(const TqvFormMessageEvent& AMessage);
    int FunctionBlock;
};

class TqvTabletControl
{
public:
    // Created on the main thread; without a source every open fails.
    explicit TqvTabletControl(std::unique_ptr<IqvTabletSource> ASource = nullptr);
    ~TqvTabletControl();
    TqvTabletControl(const TqvTabletControl&) = delete;
    TqvTabletControl& operator=(const TqvTabletControl&) = delete;

    // Opens the tablet unless connected; a failure leaves it disconnected
    // and writes one action-log line.
    void Connect();
    // Closes the tablet when connected.
    void Disconnect();
    // The source's event entry (any thread).
    void InvokeEvent(int ADispID, const QList<int>& AParams);

    bool Connected() const;
    int X() const;
    int Y() const;
    int Z() const;
    int Prox() const;
    int Buttons() const;
    int Transducer() const;
    int TimeStamp() const;
    int Pressure() const;
    int FunctionBlock() const;
    TqvTabletSample Current() const;
    TqvTabletSample Previous() const;

    // What the source tells of the device (empty without a source).
    TqvTabletDeviceInfo DeviceInfo() const;
    // The ids of the transducers the device supports.
    QList<int> TabletGetCursorList() const;
    // The transducer's type; its pressure capability (above 0: has pressure)
    // and number of buttons. -1 for an unknown id.
    int TabletGetCursorInfo(int AId, int& APressure, int& AButtons) const;

protected:
    void TabletPoint(int AppHandle, int AX, int AY, int AZ, int AButtons, int ATransducer, int APressure, int AProx,
                     int ATimeStamp);
    void TabletFunctionBlock(int AppHandle, int Block);
    void TabletDisconnect(int AppHandle, int Reason);

private:
    // Runs AProc on the main thread by a queued call to the receiver;
    // nothing once destruction has begun.
    template <class F>
    void inMainThread(F AProc);
    // Posts through the broadcaster unless destruction has begun (main
    // thread).
    void post(int AMsg, qintptr AWParam, qintptr ALParam = 0);
    void DoButtons(int APrevious, int ACurrent);
    void DoConnected();

    std::unique_ptr<IqvTabletSource> FSource;
    // Guards the queued calls: freed first on destruction, which drops
    // those still waiting.
    QPointer<QObject> FReceiver;
    std::mutex FReceiverLock;
    std::atomic<bool> FDestroying{false};

    mutable std::mutex FLock;
    bool FConnected = false;
    int FX = 0, FY = 0, FZ = 0;
    int FProx = 0;
    int FButtons = 0;
    int FTransducer = 0;
    int FTimeStamp = 0;
    int FPressure = 0;
    int PrevX = 0, PrevY = 0, PrevZ = 0, PrevButtons = 0, PrevTransducer = 0, PrevPressure = 0, PrevProx = 0,
        PrevTimeStamp = 0;
    int FFunctionBlock = 0;
};

// The program's tablet; one without a source until InstallTablet.
TqvTabletControl* Tablet();
// Replaces the tablet with one reading ASource (freed when the application
// ends).
void InstallTablet(std::unique_ptr<IqvTabletSource> ASource);
// Frees the tablet (a later Tablet() makes a new one without a source).
void FreeTablet();
// Connects the tablet when the setting "ConnectTabletOnStartup" is on.
void ConnectTabletOnStartup();
