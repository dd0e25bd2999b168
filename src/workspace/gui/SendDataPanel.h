#pragma once
// The Takeoff tab's "Send Data" panel: the quantities of the focused takeoff
// item on buttons whose captions are the values they send. A click types the
// value into the program that was active before this one; dragging a button
// out of the panel marks the window under the pointer with the pulsing frame
// and types the value there on release. Where keys cannot be typed into other
// programs the value goes to the clipboard instead.
#include "platform/gui/qvHighlightForm.h"

#include <QFrame>
#include <QPointer>

class QToolButton;
class TqvTreeObject;

class TSendDataPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TSendDataPanel(QWidget* AParent = nullptr);
    ~TSendDataPanel() override;

    // Fills the captions from the takeoff item of AFocused (the object
    // itself or its nearest parent of type "Takeoff Item") and presses the
    // button of its kind. Without an object: "No item is selected!" and the
    // captions stay; without a takeoff item the captions are emptied.
    void LoadSendDataButtons(TqvTreeObject* AFocused);

    QToolButton* AreaBtn = nullptr;
    QToolButton* LinearBtn = nullptr;
    QToolButton* CountBtn = nullptr;
    QToolButton* QtyBtn = nullptr;
    QToolButton* OtherBtn = nullptr;

    // The frame shown while a button is dragged; nil otherwise.
    THighlightForm* HighlightForm() const { return FHighlight; }

signals:
    // A value was sent (or copied): the popup that holds the panel closes.
    void Sent();

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void AreaBtnClick(QToolButton* AButton);
    void DragMove(QToolButton* AButton, const QPoint& APos);
    void DragEnd(QToolButton* AButton);
    QList<QToolButton*> Buttons() const;

    QPointer<THighlightForm> FHighlight;
    bool FDragging = false;
};

// Shows the panel in a drop-down popup owned by ABar at AAt (global), sized
// to the panel; when the popup closes the panel returns to its former parent
// and the popup is freed. Returns the popup.
QWidget* PopupSendDataPanel(TSendDataPanel* APanel, QWidget* ABar, const QPoint& AAt);

// Types AValue into the previously active program; where that cannot be
// done, puts it on the clipboard and says so in the status bar.
void SendDataValue(const QString& AValue);
// The status text shown when the value went to the clipboard.
QString SendDataCopiedText();
