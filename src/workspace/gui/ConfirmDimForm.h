#pragma once
// "Confirm Dimension Properties": a freshly drawn dimension's colours and
// text height, edited live inside one change group, with its lengths, angle
// and pitch shown read-only. Cancel undoes every edit made in the dialog.
#include "model/qvObjectGuard.h"
#include "shell/forms/qvForm.h"

#include <cstdint>

class QLabel;
class QPushButton;
class TqvColorEdit;
class TqvHeightEdit;
class TqvTreeObject;

class TConfirmDimForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TConfirmDimForm(QWidget* AParent = nullptr);
    ~TConfirmDimForm() override;
    void Localize() override;

    // Modal; true when closed with OK.
    static bool Execute(TqvTreeObject* ADimension);

    TqvTreeObject* Dimension() const { return fDimension; }

    QLabel* lblLineColor;
    QLabel* lblTextColor;
    QLabel* lblHeight;
    TqvColorEdit* cboLineColor;
    TqvColorEdit* cboTextColor;
    TqvHeightEdit* edtHeight;
    QLabel* lblDiagonalTitle;
    QLabel* lblHorizontalTitle;
    QLabel* lblVerticalTitle;
    QLabel* lblAngleTitle;
    QLabel* lblPitchTitle;
    QLabel* lblDiagonal;
    QLabel* lblHorizontal;
    QLabel* lblVertical;
    QLabel* lblAngle;
    QLabel* lblPitch;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnShowMeHow;

    // Nil once the dimension is destroyed; the dialog then ends with Cancel.
    TqvGuardedRef<TqvTreeObject> fDimension;
    uint32_t fUndoToChangeGroup = 0;
    bool Loading = false;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void FillControls();
    void HeightChanged();
    void HeightSpin(int AStep);
    double DimensionTextHeight() const;
};
