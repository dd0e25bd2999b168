/*
 * Offers the quantities of a takeoff item as buttons whose captions are the values, and sends a
 * value to another program. A click sends through SendDataValue; a drag out of the button picks
 * the window under the pointer and sends there. Both read the caption first, then emit Sent, which
 * closes the popup, and only then send. The popup merely borrows the panel and gives it back when
 * it hides.
 */
#include "workspace/gui/SendDataPanel.h"

#include "base/qvBaseServices.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvTreeObjects.h"
#include "pages/qvArea.h"
#include "pages/qvCount.h"
#include "pages/qvLinear.h"
#include "pages/qvSegment.h"
#include "pages/qvTakeoffItems.h"
#include "platform/gui/qvHighlightForm.h"
#include "scripting/qvSendValue.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>

namespace {
QToolButton* makeButton(QWidget* AParent, QHBoxLayout* ALayout, const char* AName, const QString& ACaption,
                        const QString& AHint)
{
    auto* b = new QToolButton(AParent);
    b->setObjectName(QLatin1String(AName));
    b->setText(ACaption);
    // The caption is the value sent; the hint names the quantity.
    b->setToolTip(AHint);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setMinimumWidth(72);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ALayout->addWidget(b);
    return b;
}

// 0 stands for no window.
TqvNativeWindow nativeId(QWidget* AWidget) { return AWidget ? TqvNativeWindow(AWidget->winId()) : 0; }

// The drop-down window that lends the panel its place while open.
class TSendDataPopup : public QFrame
{
public:
    // Remembers the panel's parent before taking the panel over, so that hideEvent can return it.
    TSendDataPopup(TSendDataPanel* APanel, QWidget* ABar)
        : QFrame(ABar, Qt::Popup)
        , FPanel(APanel)
        , FHome(APanel->parentWidget())
    {
        setObjectName(QStringLiteral("SendDataPopup"));
        setAttribute(Qt::WA_DeleteOnClose);
        APanel->setParent(this);
        APanel->move(0, 0);
        APanel->show();
        APanel->adjustSize();
        resize(APanel->size());
        connect(APanel, &TSendDataPanel::Sent, this, &QWidget::close);
    }

protected:
    void hideEvent(QHideEvent* AEvent) override
    {
        QFrame::hideEvent(AEvent);
        // Skipped when the panel is gone or was already moved elsewhere.
        if (FPanel && FPanel->parentWidget() == this) {
            // Otherwise a later Sent could still reach this popup while it waits for deletion.
            disconnect(FPanel, nullptr, this, nullptr);
            FPanel->hide();
            // Has to happen before the popup is deleted, as a child panel would be deleted with
            // it.
            FPanel->setParent(FHome);
        }
        // Covers a popup that is hidden without being closed, where WA_DeleteOnClose does not act.
        deleteLater();
    }

private:
    QPointer<TSendDataPanel> FPanel;
    QPointer<QWidget> FHome;
};
}

QWidget* PopupSendDataPanel(TSendDataPanel* APanel, QWidget* ABar, const QPoint& AAt)
{
    auto* popup = new TSendDataPopup(APanel, ABar);
    popup->move(AAt);
    popup->show();
    return popup;
}

QString SendDataCopiedText() { return QStringLiteral("Copied — paste it into the other program"); }

// Puts the value on the clipboard and tells the user so only when sending fails.
void SendDataValue(const QString& AValue)
{
    if (SendValue(AValue))
        return;
    QGuiApplication::clipboard()->setText(AValue);
    PointerTools()->TakeoffStatusMessage(SendDataCopiedText());
}

TSendDataPanel::TSendDataPanel(QWidget* AParent)
    : QFrame(AParent)
{
    setObjectName(QStringLiteral("Panel1"));
    setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    AreaBtn = makeButton(this, row, "AreaBtn", QString(), QStringLiteral("Area"));
    LinearBtn = makeButton(this, row, "LinearBtn", QString(), QStringLiteral("Linear"));
    CountBtn = makeButton(this, row, "CountBtn", QString(), QStringLiteral("Count"));
    QtyBtn = makeButton(this, row, "QtyBtn", QString(), QStringLiteral("Qty"));
    OtherBtn = makeButton(this, row, "OtherBtn", QStringLiteral("Other"), QStringLiteral("Other"));
    OtherBtn->hide();
    for (QToolButton* b : Buttons()) {
        // The filter sees the mouse before the button does, which lets a drag be told from a
        // click.
        b->installEventFilter(this);
        connect(b, &QToolButton::clicked, this, [this, b] { AreaBtnClick(b); });
    }
}

TSendDataPanel::~TSendDataPanel() { delete FHighlight; }

QList<QToolButton*> TSendDataPanel::Buttons() const { return {AreaBtn, LinearBtn, CountBtn, QtyBtn, OtherBtn}; }

// Fills the captions from the takeoff item of the focused object and presses the button of its
// kind. Without an item the four captions are emptied and the pressed button stays as it was.
void TSendDataPanel::LoadSendDataButtons(TqvTreeObject* AFocused)
{
    if (!AFocused) {
        DialogService()->ShowMessage(QStringLiteral("No item is selected!"));
        return;
    }
    TqvTreeObject* item = TqvTakeoffItem::ItemOf(AFocused);
    const std::pair<QToolButton*, const char*> captions[] = {
        {AreaBtn, "AREA"}, {LinearBtn, "LINEARTOTAL"}, {CountBtn, "POINTCOUNT"}, {QtyBtn, "QTY"}};
    for (const auto& [button, flat] : captions) {
        if (!item) {
            button->setText(QString());
            continue;
        }
        // A property that cannot be read leaves its caption as it was.
        try {
            // A marker handed in as the default, so that a value that is really empty still clears
            // the caption while an unread one leaves it alone.
            const QString unread = QStringLiteral("\x01");
            const QString text = item->Properties()->GetValueStringFlat(QLatin1String(flat), unread);
            if (text != unread)
                button->setText(text);
        } catch (...) {
        }
    }
    if (!item)
        return;
    // Items made without the standard types still press their kind's button.
    QToolButton* kindButton = dynamic_cast<TqvArea*>(item)                                        ? AreaBtn
                              : (dynamic_cast<TqvLinear*>(item) || dynamic_cast<TqvSegment*>(item)) ? LinearBtn
                              : dynamic_cast<TqvCount*>(item)                                       ? CountBtn
                                                                                                    : nullptr;
    const std::pair<const char*, QToolButton*> kinds[] = {{"Area Section", AreaBtn},
                                                          {"Linear Section", LinearBtn},
                                                          {"Segment Section", LinearBtn},
                                                          {"Count", CountBtn}};
    // The first matching row wins and exactly one button ends up pressed. A count without the
    // standard type passes the first three rows and matches the fourth through kindButton. With no
    // match the buttons keep their state.
    for (const auto& [type, button] : kinds) {
        if (AFocused->IsType(QLatin1String(type)) || item->IsType(QLatin1String(type)) || button == kindButton) {
            for (QToolButton* b : Buttons())
                b->setChecked(b == button);
            break;
        }
    }
}

// Serves all the buttons, not just the area one.
void TSendDataPanel::AreaBtnClick(QToolButton* AButton)
{
    const QString value = AButton->text();
    // The popup lets go of the keyboard before another program is typed into.
    emit Sent();
    SendDataValue(value);
}

bool TSendDataPanel::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    auto* button = qobject_cast<QToolButton*>(AWatched);
    if (!button || !Buttons().contains(button))
        return QFrame::eventFilter(AWatched, AEvent);
    switch (AEvent->type()) {
    case QEvent::MouseButtonPress:
        // Made at the press but not shown yet; DragMove shows it once the pointer has left the
        // button.
        if (static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton && !FHighlight)
            FHighlight = new THighlightForm;
        break;
    case QEvent::MouseMove:
        // No highlight means no left press came before, so plain hovering is ignored.
        if (FHighlight)
            DragMove(button, static_cast<QMouseEvent*>(AEvent)->position().toPoint());
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton && FDragging) {
            DragEnd(button);
            return true; // a drag is no click
        }
        // A release without a drag goes on to the button and becomes its click.
        delete FHighlight;
        break;
    default:
        break;
    }
    return QFrame::eventFilter(AWatched, AEvent);
}

void TSendDataPanel::DragMove(QToolButton* AButton, const QPoint& APos)
{
    // Once the pointer has left the button the drag stays on, even if it comes back.
    if (!AButton->rect().contains(APos))
        FDragging = true;
    if (!FDragging)
        return;
    // The highlight lies under the pointer itself, so it is left out of the search; otherwise it
    // would be found as the target.
    const TqvNativeWindow target = TopWindowAt(QCursor::pos(), nativeId(FHighlight->isVisible() ? FHighlight.data() : nullptr));
    if (target)
        FHighlight->ShowAround(NativeWindowRect(target));
    else
        FHighlight->hide();
}

void TSendDataPanel::DragEnd(QToolButton* AButton)
{
    const TqvNativeWindow ignore = FHighlight && FHighlight->isVisible() ? nativeId(FHighlight) : 0;
    // Looked up while the highlight still exists and before Sent closes the popup, since both
    // steps change what is on the screen.
    const TqvNativeWindow target = TopWindowAt(QCursor::pos(), ignore);
    delete FHighlight;
    FDragging = false;
    // The button never sees the release that eventFilter swallows, so it would stay pressed down.
    AButton->setDown(false);
    const QString value = AButton->text();
    emit Sent();
    // Falls back to the clipboard only when sending failed and keys cannot be synthesised either.
    if (!SendValueToWindow(target, value) && !KeySynthAvailable()) {
        QGuiApplication::clipboard()->setText(value);
        PointerTools()->TakeoffStatusMessage(SendDataCopiedText());
    }
}
