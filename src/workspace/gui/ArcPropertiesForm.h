#pragma once
// "Arc Properties": the segment count or degrees per point of an arc point,
// applied live while the dialog is open; Cancel puts the old values back.
#include "model/qvObjectGuard.h"
#include "pages/qvPoints.h"
#include "shell/forms/qvForm.h"

class QPushButton;
class QRadioButton;
class QSpinBox;

class TArcPropertiesForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TArcPropertiesForm(QWidget* AParent = nullptr);
    ~TArcPropertiesForm() override;
    void Localize() override;

    // False at once for a point that is not an arc point; else true on OK.
    static bool Execute(TqvPoint* APoint);

    QRadioButton* rbSegments;
    QRadioButton* rbDegrees;
    QSpinBox* seSegments;
    QSpinBox* seDegrees;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    // Nil once the point is destroyed; the dialog then ends with Cancel.
    TqvGuardedRef<TqvPoint> FPoint;
    TArcPointType OriginalType = apSegments;
    int OriginalSegmentCount = 0;
    int OriginalDegrees = 0;

private:
    // Writes a control change to the point (only while the dialog shows).
    void Apply(bool ASegments);
    bool FLoading = false;
};
