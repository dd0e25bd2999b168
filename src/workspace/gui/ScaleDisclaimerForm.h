#pragma once
// "Auto Scale Disclaimer": the text the user must agree to before a scale is
// set automatically, with "Do not show this again.".
#include "pages/qvAutoScaleDisclaimer.h"
#include "shell/forms/qvForm.h"

class QCheckBox;
class QLabel;
class QPushButton;

class TScaleDisclaimerForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TScaleDisclaimerForm(QWidget* AParent = nullptr);
    ~TScaleDisclaimerForm() override;
    void Localize() override;

    // True at once with SUPPRESSAUTOSCALEDISCLAIMER on; else true exactly
    // after "&Agree".
    static bool Execute();

    QLabel* lblText;
    QCheckBox* chkDoNotShow;
    QPushButton* btnAgree;
    QPushButton* btnDisagree;

protected:
    void showEvent(QShowEvent* AEvent) override;
};

// The disclaimer as the pages' seam reaches it.
class TqvScaleDisclaimerWindow : public IqvAutoScaleDisclaimer
{
public:
    bool Execute() override { return TScaleDisclaimerForm::Execute(); }
};

// Installs the window behind AutoScaleDisclaimer() (program start-up).
void InstallScaleDisclaimerForm();
