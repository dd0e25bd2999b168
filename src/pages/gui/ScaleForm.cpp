/*
 * Asks for the length or the drawing scale by which the active page is to be scaled, and returns
 * the answer through Execute without applying it. TDimenFrame does the typing and parsing; its
 * signals lead to DimenChange and TabChange, which copy the frame's value into FMeasurement. OK
 * passes through CheckOk, and only then does Execute read the form. Clear Scale is the exception:
 * it changes the page itself and ends the dialog as cancelled, so the caller has nothing left to
 * apply.
 */
#include "pages/gui/ScaleForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/gui/qvLocalizeControls.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvValue.h"
#include "pages/gui/DimenFrame.h"
#include "pages/qvAutoScaleDisclaimer.h"
#include "pages/qvPage.h"
#include "pages/qvPageTools.h"
#include "pages/qvScaleText.h"

namespace {

// Looked up anew on each call, and null when there are no pointer tools or no active page.
TqvPage* pageToScale() { return PointerTools() ? AsPage(PointerTools()->ActivePage()) : nullptr; }

} // namespace

TScaleForm::TScaleForm(QWidget* AParent) : TqvForm(AParent, Qt::Dialog)
{
    setObjectName(QStringLiteral("ScaleForm"));
    setWindowTitle(QStringLiteral("Scale"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    DimenFrame1 = new TDimenFrame(this);
    DimenFrame1->setObjectName(QStringLiteral("DimenFrame1"));
    cbApplyToAll = new QCheckBox(QStringLiteral("Apply Scale to all pages."), this);
    cbApplyToAll->setObjectName(QStringLiteral("cbApplyToAll"));
    cbAutoCreateDimen = new QCheckBox(QStringLiteral("Automatically create dimension line"), this);
    cbAutoCreateDimen->setObjectName(QStringLiteral("cbAutoCreateDimen"));
    btnClearScale = new QPushButton(QStringLiteral("Clear Scale"), this);
    btnClearScale->setObjectName(QStringLiteral("btnClearScale"));
    // Hidden on an unscaled page, its place stays so the buttons keep theirs.
    QSizePolicy keep = btnClearScale->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    btnClearScale->setSizePolicy(keep);
    btnShowMeHow = new QPushButton(QStringLiteral("Show Me How"), this);
    btnShowMeHow->setObjectName(QStringLiteral("btnShowMeHow"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnClearScale);
    buttons->addWidget(btnShowMeHow);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DimenFrame1, 1);
    layout->addWidget(cbApplyToAll);
    layout->addWidget(cbAutoCreateDimen);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &TScaleForm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(btnClearScale, &QPushButton::clicked, this, &TScaleForm::btnClearScaleClick);
    // The frame handles its controls first; the dialog then takes the length.
    connect(DimenFrame1, &TDimenFrame::StandardChanged, this, &TScaleForm::DimenChange);
    connect(DimenFrame1, &TDimenFrame::FISChanged, this, &TScaleForm::DimenChange);
    connect(DimenFrame1, &TDimenFrame::DecimalChanged, this, &TScaleForm::DimenChange);
    connect(DimenFrame1, &TDimenFrame::TabChanged, this, &TScaleForm::TabChange);

    if (ShellServices())
        ShellServices()->SetShowMeHowButtonVisible(btnShowMeHow, QStringLiteral("Scale"));
}

void TScaleForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(38008, QStringLiteral("Scale")));
    cbApplyToAll->setText(rs(38006, QStringLiteral("Apply Scale to all pages.")));
    cbAutoCreateDimen->setText(rs(38007, QStringLiteral("Automatically create dimension line")));
    btnClearScale->setText(rs(38009, QStringLiteral("Clear Scale")));
    LocalizeShowMeHow(btnShowMeHow);
    DimenFrame1->Localize();
}

bool TScaleForm::Execute(double& Measurement, QString& AutoScale, bool& ApplyToAll, bool& CreateDimenLine,
                         QString& DecimalUnits, QString& MeasurementType)
{
    // The form outlives ShowModal, so its controls can still be read below. On any result but OK
    // the caller's variables stay as they were.
    std::unique_ptr<TScaleForm> form(TqvForm::Create<TScaleForm>());
    if (form->ShowModal() != mrOk)
        return false;
    // The number means little without the units set below: 5 feet 6 inches on Standard gives 5.5
    // with "FT", while 5.5 on Metric counts the unit chosen there.
    Measurement = double(form->FMeasurement);
    AutoScale = form->AutoScaleText();
    ApplyToAll = form->cbApplyToAll->isChecked();
    CreateDimenLine = form->cbAutoCreateDimen->isChecked();
    form->GetUnits(DecimalUnits, MeasurementType);
    return true;
}

bool TScaleForm::AutoTabActive() const { return DimenFrame1->PageControl->currentWidget() == DimenFrame1->tsAuto; }

// An empty result tells the caller that a length was entered and no drawing scale chosen.
QString TScaleForm::AutoScaleText() const { return AutoTabActive() ? DimenFrame1->AutoText() : QString(); }

void TScaleForm::GetUnits(QString& ADecimalUnits, QString& AMeasurementType) const
{
    QWidget* tab = DimenFrame1->PageControl->currentWidget();
    if (tab == DimenFrame1->tsMetric) {
        ADecimalUnits = DimenFrame1->cmbUnits->currentText();
        AMeasurementType = QStringLiteral("Metric");
    } else if (tab == DimenFrame1->tsAuto) {
        // A drawing scale's units depend on the scale text and on the job's measurement type, so
        // neither is fixed here.
        AutoScaleUnits(DimenFrame1->AutoText(), TDimenFrame::JobMeasurementType(), ADecimalUnits, AMeasurementType);
    } else {
        // Standard and F-I-S differ only in how the length is typed; both deliver feet.
        ADecimalUnits = QStringLiteral("FT");
        AMeasurementType = QStringLiteral("English");
    }
}

void TScaleForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    // The set-up below runs once until hideEvent lowers the flag, so a repeated show event does
    // not wipe what the user has typed.
    if (FShown)
        return;
    FShown = true;
    AddToActionLog(QStringLiteral("Scale Form Shown"));
    TqvSettings* settings = Settings();
    cbAutoCreateDimen->setChecked(
        settings ? settings->GetSettingAsBoolean(QStringLiteral("AUTODIMENONSCALE"), true) : true);
    // Starts unticked each time, unlike the dimension line choice, which is remembered in the
    // settings.
    cbApplyToAll->setChecked(false);
    // Metric jobs start on Metric, English jobs shown in feet-inches-
    // sixteenths on F-I-S, others on Standard.
    QWidget* first = DimenFrame1->tsStandard;
    // Any type other than "English" counts as metric. Without a job both functions return
    // "English", which leaves Standard.
    if (TDimenFrame::JobMeasurementType() != QLatin1String("English"))
        first = DimenFrame1->tsMetric;
    else if (TDimenFrame::JobEnglishDisplayType() != QLatin1String("English"))
        first = DimenFrame1->tsFIS;
    {
        // Keeps the tab change from being announced while the boxes still hold the previous text.
        const QSignalBlocker block(DimenFrame1->PageControl);
        DimenFrame1->PageControl->setCurrentWidget(first);
    }
    for (QLineEdit* box : {DimenFrame1->txtFeet, DimenFrame1->txtInches, DimenFrame1->txtFractionTop,
                           DimenFrame1->txtFractionBottom, DimenFrame1->FISDimen, DimenFrame1->DecDimen})
        box->clear();
    // Called directly because the switch above was silent, and because no signal would come anyway
    // if the right tab was already in front. It has to follow the clearing, so that the frame
    // starts from empty boxes.
    DimenFrame1->PageControlChange();
    btnClearScale->setVisible(TqvPage::IsScaled(pageToScale()));
}

void TScaleForm::hideEvent(QHideEvent* AEvent)
{
    // Pairs each "Closed" entry with a "Shown" one; a hide without a set-up before it logs
    // nothing.
    if (FShown) {
        FShown = false;
        AddToActionLog(QStringLiteral("Scale Form Closed"));
    }
    TqvForm::hideEvent(AEvent);
}

void TScaleForm::DimenChange() { FMeasurement = DimenFrame1->Measurement; }

void TScaleForm::TabChange()
{
    // The frame recomputed the length for the new tab: the dialog takes it,
    // so that OK returns what the message line shows.
    FMeasurement = DimenFrame1->Measurement;
    const bool autoTab = AutoTabActive();
    // On the Auto tab OK depends on whether the frame's scale list is enabled; on the other tabs
    // it is always available, and CheckOk judges the length.
    btnOk->setEnabled(!autoTab || DimenFrame1->cbAuto->isEnabled());
    // Only disables the box. Its tick stays, so the choice is still there on return to a length
    // tab.
    cbAutoCreateDimen->setEnabled(!autoTab);
}

// Each refusal returns false, which keeps the dialog open with its entries. The setting is saved
// last, so an OK that is turned down leaves it unchanged.
bool TScaleForm::CheckOk()
{
    if (AutoTabActive()) {
        // The disclaimer comes before the text is examined, and declining it ends the check.
        if (!AutoScaleDisclaimer()->Execute())
            return false;
        // A text that is no drawing scale keeps the dialog open: nothing
        // after this check applies to it.
        if (!IsValidScaleText(DimenFrame1->AutoText())) {
            DialogService()->ShowMessage(QStringLiteral("Invalid entry"));
            return false;
        }
    } else if (const QString refusal = KnownLengthRefusal(double(FMeasurement)); !refusal.isEmpty()) {
        DialogService()->MessageDlg(refusal, mtError, mbOK);
        return false;
    }
    if (cbApplyToAll->isChecked()) {
        const QString warning =
            QStringLiteral("WARNING: Applying this scale to all pages may cause errors in measurements and "
                           "calculations if all pages are not truly at the same scale.  If a page doesn't support "
                           "DPI, it will not be auto scaled.") +
            QStringLiteral("\r\n\r\n") + QStringLiteral("Do you want to continue?");
        // Cancel returns to the dialog, where the box can be unticked.
        if (DialogService()->MessageDlg(warning, mtWarning, mbOK | mbCancel) != mrOk)
            return false;
    }
    if (TqvSettings* settings = Settings())
        settings->SetSetting(QStringLiteral("AutoDimenOnScale"), Value(cbAutoCreateDimen->isChecked()));
    return true;
}

void TScaleForm::btnOkClick()
{
    if (CheckOk())
        SetModalResult(mrOk);
}

void TScaleForm::btnClearScaleClick()
{
    if (DialogService()->MessageDlg(QStringLiteral("Are you sure you want to clear the scale on the current page?"),
                                    mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    // Fetched after the question is answered, so it is the page that is active at that moment.
    TqvPage* page = pageToScale();
    if (!page)
        return;
    // Opened before the two setters so that both changes belong to one group named "Clear Scale";
    // PostChanges follows once both are made.
    NewChangeGroup(QStringLiteral("Clear Scale"));
    page->SetScaleX(0);
    page->SetScaleY(0);
    // Execute returns false for this, so a length typed earlier is not applied to the page just
    // cleared.
    SetModalResult(mrCancel);
    PostChanges();
    // CurrentJob can be null, and then there is no tree to refresh.
    if (TqvTreeObject* job = TDimenFrame::CurrentJob())
        job->InvalidateTree();
}
