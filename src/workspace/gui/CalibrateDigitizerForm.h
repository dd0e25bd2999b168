#pragma once
// The calibration dialog of the digitizer tablet: waits for two pen presses
// on the paper drawing, its top left and bottom right corners, and returns
// them in tablet units.
#include "pages/qvGeometry.h"
#include "shell/forms/qvForm.h"

class QGridLayout;
class QLabel;
class QPushButton;

class TCalibrateDigitizerForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TCalibrateDigitizerForm(QWidget* AParent = nullptr);

    // Shows the dialog modally; true after the second pen press, with the
    // two corners in ARect; false when cancelled (ARect untouched).
    static bool Execute(TRect& ARect);

    void Localize() override;

    QLabel* lblTopLeft;
    QLabel* lblBottomRight;
    QLabel* Label3;
    QPushButton* btnCancel;
    bool GotFirstPoint = false;
    TRect FRect;

protected:
    bool event(QEvent* AEvent) override;

private:
    // The current instruction in blue at 15 pt with the arrow beside it.
    void Emphasize(QLabel* ACurrent, QLabel* AOther, int ARow);
    QGridLayout* FGrid;
};

