/*
 * Asks for agreement before automatic scaling and remembers the wish not to be asked again.
 * Execute looks at the stored setting first and builds the form only when it is off; Agree is the
 * one path that writes the setting and gives mrOk.
 */
#include "workspace/gui/ScaleDisclaimerForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "model/qvSettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

TScaleDisclaimerForm::TScaleDisclaimerForm(QWidget* AParent) : TqvForm(AParent, Qt::Dialog)
{
    setObjectName(QStringLiteral("ScaleDisclaimerForm"));
    lblText = new QLabel(this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setWordWrap(true);
    chkDoNotShow = new QCheckBox(this);
    chkDoNotShow->setObjectName(QStringLiteral("chkDoNotShow"));
    btnAgree = new QPushButton(this);
    btnAgree->setObjectName(QStringLiteral("btnAgree"));
    btnAgree->setDefault(true);
    btnDisagree = new QPushButton(this);
    btnDisagree->setObjectName(QStringLiteral("btnDisagree"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkDoNotShow);
    buttons->addStretch(1);
    buttons->addWidget(btnAgree);
    buttons->addWidget(btnDisagree);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblText, 1);
    layout->addLayout(buttons);
    resize(480, 240);
    connect(btnAgree, &QPushButton::clicked, this, [this] {
        // The box is stored on Agree alone, ticked or not. Without settings the agreement still
        // counts, just for this once.
        if (TqvSettings* s = Settings())
            s->SetSetting(QStringLiteral("SuppressAutoScaleDisclaimer"), Value(chkDoNotShow->isChecked()));
        SetModalResult(mrOk);
    });
    // Ignores the box, so a refusal cannot switch the question off.
    connect(btnDisagree, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

TScaleDisclaimerForm::~TScaleDisclaimerForm() = default;

void TScaleDisclaimerForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(42600, QStringLiteral("Auto Scale Disclaimer")));
    lblText->setText(AutoScaleDisclaimerText());
    chkDoNotShow->setText(rs(42601, QStringLiteral("Do not show this again.")));
    btnAgree->setText(rs(42602, QStringLiteral("&Agree")));
    btnDisagree->setText(rs(42603, QStringLiteral("&Disagree")));
}

void TScaleDisclaimerForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    AddToActionLog(QStringLiteral("Scale Disclaimer Form Shown"));
}

bool TScaleDisclaimerForm::Execute()
{
    TqvSettings* settings = Settings();
    // Without settings there is nothing to suppress the form, so it is shown each time.
    if (settings && settings->GetSettingAsBoolean(QStringLiteral("SUPPRESSAUTOSCALEDISCLAIMER"), false))
        return true;
    std::unique_ptr<TScaleDisclaimerForm> form(TqvForm::Create<TScaleDisclaimerForm>());
    // Any result other than mrOk is a refusal.
    return form->ShowModal() == mrOk;
}

void InstallScaleDisclaimerForm()
{
    // Static, as the address handed over is used long after this function returns.
    static TqvScaleDisclaimerWindow window;
    SetAutoScaleDisclaimer(&window);
}
