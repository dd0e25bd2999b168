#pragma once
// The scale dialog: asks for the real length of a known dimension on the
// page, or for a drawing scale (1/4" = 1' 0", 1 : 100) on the Auto tab, when
// a page's scale is set; it also clears the active page's scale. The scale
// tool applies what it returns.
#include "shell/forms/qvForm.h"

class QCheckBox;
class QPushButton;
class TDimenFrame;
class TqvPage;

class TScaleForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TScaleForm(QWidget* AParent = nullptr);

    // Shows the dialog modally; true when confirmed with OK, and then the
    // results: the length (Measurement), the Auto tab's scale text (empty
    // on the other tabs), the two check boxes and the units and measurement
    // type of the entry.
    static bool Execute(double& Measurement, QString& AutoScale, bool& ApplyToAll, bool& CreateDimenLine,
                        QString& DecimalUnits, QString& MeasurementType);

    void Localize() override;

    // The results as Execute gives them, from the dialog's present state.
    QString AutoScaleText() const;
    void GetUnits(QString& ADecimalUnits, QString& AMeasurementType) const;

    // ---- Controls and fields, in declaration order ----------------------------------
    QPushButton* btnCancel;
    QPushButton* btnOk;
    TDimenFrame* DimenFrame1;
    QCheckBox* cbApplyToAll;
    QCheckBox* cbAutoCreateDimen;
    QPushButton* btnClearScale;
    QPushButton* btnShowMeHow;
    long double FMeasurement = 0;

public slots:
    void btnOkClick();
    void btnClearScaleClick();

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;

private:
    void DimenChange();
    void TabChange();
    bool AutoTabActive() const;
    // True when OK may close the dialog; shows what keeps it open.
    bool CheckOk();

    bool FShown = false;
};
