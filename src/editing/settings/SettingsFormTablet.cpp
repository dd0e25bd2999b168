// The settings work area's "Digitizer Tablet" page: connect and disconnect
// the tablet, and show what it tells of its device, its transducers and the
// pen's live data. The fields change only when the tablet's form messages
// arrive.
#include "editing/settings/SettingsForm.h"

#include "workspace/qvTabletControl.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace {
// Shows the tablet's state in the page's fields, driven by form messages and by clicks in the
// transducer list. event picks the tablet messages out of the form's events and hands them to
// TabletMessage, which updates single fields or calls TabletConnected to load or clear the page.
// The transducer list holds ids as text, which TransducerListClick turns back into numbers to ask
// for details. Values the tablet does not give are shown as empty text, not as 0.
QString number(const std::optional<int>& AValue) { return AValue ? QString::number(*AValue) : QString(); }
}

void TSettingsForm::btnConnectClick() { Tablet()->Connect(); }

void TSettingsForm::btnDisconnectClick() { Tablet()->Disconnect(); }

void TSettingsForm::TabletConnected()
{
    TqvTabletControl* tablet = Tablet();
    // These arrays serve the clearing branch alone. A new device or live-data field must be added
    // here, or it keeps its old text after a disconnect. ControlVersion is in neither array and so
    // stays visible.
    QLineEdit* device[] = {Make, Model, Version, ProductID, XSize, YSize, ZSize, Resolution, Units, InterfaceType,
                           Address, NetworkName, BatteryLevel};
    QLineEdit* data[] = {XCoord, YCoord, ZCoord, ButtonBox, PressureBox, ProxBox, AppPoint, FunctionBlockBox,
                         TransducerBox};
    // The same message serves both directions: the control's present state, not the message,
    // decides between filling and clearing.
    if (tablet->Connected()) {
        const TqvTabletDeviceInfo info = tablet->DeviceInfo();
        ControlVersion->setText(info.ControlVersion);
        Make->setText(info.Make);
        Model->setText(info.Model);
        Version->setText(info.Version);
        ProductID->setText(info.IDString);
        InterfaceType->setText(info.Interface);
        Address->setText(info.Address);
        NetworkName->setText(info.NetworkName);
        XSize->setText(number(info.XSize));
        YSize->setText(number(info.YSize));
        ZSize->setText(number(info.ZSize));
        Resolution->setText(number(info.Resolution));
        Units->setText(number(info.Units));
        BatteryLevel->setText(number(info.BatteryLevel));
        TransducerList->clear();
        for (int id : tablet->TabletGetCursorList())
            TransducerList->addItem(QString::number(id));
    } else {
        for (QLineEdit* e : device)
            e->clear();
        for (QLineEdit* e : data)
            e->clear();
        TransducerList->clear();
    }
    // The list has been emptied or rebuilt in either case, so details of an earlier choice no
    // longer belong to a selected line.
    TransducerType->clear();
    NumButtons->clear();
    HasPressure->clear();
}

void TSettingsForm::TransducerListClick()
{
    QListWidgetItem* line = TransducerList->currentItem();
    if (!line)
        return;
    bool ok = false;
    const int id = line->text().toInt(&ok);
    if (!ok)
        return;
    int pressure = 0, buttons = 0;
    // The return value is the type; pressure and buttons are filled by reference. Pressure is
    // shown as a yes or no: 0 gives "False", 1024 gives "True".
    const int type = Tablet()->TabletGetCursorInfo(id, pressure, buttons);
    TransducerType->setText(QString::number(type));
    NumButtons->setText(QString::number(buttons));
    HasPressure->setText(pressure > 0 ? QStringLiteral("True") : QStringLiteral("False"));
}

void TSettingsForm::TabletMessage(int AMsg, qintptr AWParam, qintptr ALParam)
{
    auto logLine = [this](const QString& AText) {
        // Newest line first.
        QTextCursor c(mmoDigitizer->document());
        c.movePosition(QTextCursor::Start);
        // The line break follows the new text, except in an empty memo, so no blank line is left
        // at the end. Pressing and releasing button 1 gives "1 Up" above "1 Down".
        c.insertText(mmoDigitizer->document()->isEmpty() ? AText : AText + QLatin1Char('\n'));
    };
    switch (AMsg) {
    case QVFM_DIGITIZERTABLETCONNECTED: TabletConnected(); break;
    case QVFM_DIGITIZERTABLETMOVED:
        XCoord->setText(QString::number(AWParam));
        YCoord->setText(QString::number(ALParam));
        break;
    case QVFM_DIGITIZERTABLETPRESSURECHANGED: PressureBox->setText(QString::number(AWParam)); break;
    case QVFM_DIGITIZERTABLETPROXCHANGED: ProxBox->setText(QString::number(AWParam)); break;
    case QVFM_DIGITIZERTABLETFUNCTIONBLOCK: FunctionBlockBox->setText(QString::number(AWParam)); break;
    case QVFM_DIGITIZERTABLETBUTTONDOWN:
        // The box shows the button state asked from the control, while the log line shows the
        // number carried by the message.
        ButtonBox->setText(QString::number(Tablet()->Buttons()));
        logLine(QString::number(AWParam) + QStringLiteral(" Down"));
        break;
    case QVFM_DIGITIZERTABLETBUTTONUP:
        ButtonBox->setText(QString::number(Tablet()->Buttons()));
        logLine(QString::number(AWParam) + QStringLiteral(" Up"));
        break;
    default: break;
    }
}

bool TSettingsForm::event(QEvent* AEvent)
{
    if (AEvent->type() == TqvFormMessageEvent::EventType()) {
        auto* m = static_cast<TqvFormMessageEvent*>(AEvent);
        // The base value itself is excluded and the function block message is the upper end, so a
        // message numbered above it needs this bound raised. The cast above relies on the event
        // type having been tested.
        if (m->Msg > QVFM_DIGITIZERTABLETBASE && m->Msg <= QVFM_DIGITIZERTABLETFUNCTIONBLOCK) {
            TabletMessage(m->Msg, m->WParam, m->LParam);
            return true;
        }
    }
    return TqvFormDockForm::event(AEvent);
}
