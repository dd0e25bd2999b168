#pragma once
// The floating panel of a plan view holding one button per script method of
// the focused draw object (its takeoff item's methods first): white, sized
// to its buttons, which flow from top to bottom and from right to left; it
// sits at the top-left corner of the view's drawing area.
#include <QFrame>

class QToolButton;

class TMethodsPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TMethodsPanel(QWidget* AOwner);
    // Adds a button (named by the caller), sized by the caption.
    void AddButton(QToolButton* AButton);
    // Lays the buttons out and sizes the panel to them.
    void Arrange();
    QList<QToolButton*> Buttons() const { return FButtons; }

private:
    QList<QToolButton*> FButtons;
};
