/*
 * Edits how an arc point is divided, by a number of segments or by degrees per point, writing to
 * the point while the dialog is still open. Execute remembers the point's three arc values, loads
 * the controls and runs the dialog modally. In between, each control change goes through Apply to
 * the point. OK only reports the change, since the values are already there; other endings write
 * the remembered values back if the point still exists.
 */
#include "workspace/gui/ArcPropertiesForm.h"

#include "workspace/gui/qvObjectWatch.h"

#include "base/qvActionLog.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

TArcPropertiesForm::TArcPropertiesForm(QWidget* AParent) : TqvForm(AParent, Qt::Dialog)
{
    setObjectName(QStringLiteral("ArcPropertiesForm"));
    rbSegments = new QRadioButton(this);
    rbSegments->setObjectName(QStringLiteral("rbSegments"));
    rbDegrees = new QRadioButton(this);
    rbDegrees->setObjectName(QStringLiteral("rbDegrees"));
    seSegments = new QSpinBox(this);
    seSegments->setObjectName(QStringLiteral("seSegments"));
    // A typed count above the maximum is replaced by the maximum.
    seSegments->setRange(2, 100);
    seSegments->setValue(2);
    seSegments->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    seDegrees = new QSpinBox(this);
    seDegrees->setObjectName(QStringLiteral("seDegrees"));
    seDegrees->setRange(1, 100);
    seDegrees->setValue(1);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* grid = new QGridLayout;
    grid->addWidget(rbSegments, 0, 0);
    grid->addWidget(seSegments, 0, 1);
    grid->addWidget(rbDegrees, 1, 0);
    grid->addWidget(seDegrees, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // Choosing one button releases the other, which also emits toggled; the test on "on" lets just
    // the newly chosen mode write to the point.
    connect(rbSegments, &QRadioButton::toggled, this, [this](bool on) { if (on) Apply(true); });
    connect(rbDegrees, &QRadioButton::toggled, this, [this](bool on) { if (on) Apply(false); });
    // Changing a number also chooses its mode. When the button was not yet checked, setChecked
    // already applies through toggled; the explicit Apply covers the case where it was checked and
    // emits nothing.
    connect(seSegments, &QSpinBox::valueChanged, this, [this] {
        if (FLoading) return;
        rbSegments->setChecked(true);
        Apply(true);
    });
    connect(seDegrees, &QSpinBox::valueChanged, this, [this] {
        if (FLoading) return;
        rbDegrees->setChecked(true);
        Apply(false);
    });
    connect(btnOk, &QPushButton::clicked, this, [this] {
        AddToActionLog(QStringLiteral("Ok button clicked in Arc Properties Form"));
        SetModalResult(mrOk);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

TArcPropertiesForm::~TArcPropertiesForm() = default;

void TArcPropertiesForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(39000, QStringLiteral("Arc Properties")));
    rbSegments->setText(rs(39001, QStringLiteral("Number of segments:")));
    rbDegrees->setText(rs(39002, QStringLiteral("Degrees per point:")));
}

void TArcPropertiesForm::Apply(bool ASegments)
{
    // The visibility test keeps values set before the dialog shows from reaching the point, and
    // FPoint is nil once the point has been destroyed.
    if (FLoading || !FPoint || !isVisible())
        return;
    if (ASegments) {
        FPoint->SetArcPointType(apSegments);
        FPoint->SetArcSegmentCount(seSegments->value());
    } else {
        FPoint->SetArcPointType(apDegrees);
        FPoint->SetArcDegreesPerPoint(seDegrees->value());
    }
}

bool TArcPropertiesForm::Execute(TqvPoint* APoint)
{
    if (!APoint || APoint->PointType() != ptArc)
        return false;
    std::unique_ptr<TArcPropertiesForm> form(TqvForm::Create<TArcPropertiesForm>());
    form->FPoint = APoint;
    // Taken from the point rather than from the spin boxes, which clamp: a count of 250 shows as
    // 100, yet Cancel still restores 250.
    form->OriginalType = APoint->ArcPointType();
    form->OriginalSegmentCount = APoint->ArcSegmentCount();
    form->OriginalDegrees = APoint->ArcDegreesPerNode();
    // Filling the controls emits the same signals as a user's edit. Without this flag the first
    // setValue would check rbSegments through its handler, whatever the point's type.
    form->FLoading = true;
    form->seSegments->setValue(form->OriginalSegmentCount);
    form->seDegrees->setValue(form->OriginalDegrees);
    if (form->OriginalType == apDegrees)
        form->rbDegrees->setChecked(true);
    else
        form->rbSegments->setChecked(true);
    form->FLoading = false;
    AddToActionLog(QStringLiteral("Arc Properties Form Shown"));
    CancelWhenGone(form.get(), [&form] { return !form->FPoint; });
    const int result = form->ShowModal();
    AddToActionLog(QStringLiteral("Arc Properties Form Closed"));
    // The point may have gone while the dialog was open.
    TqvPoint* point = form->FPoint;
    if (!point)
        return false;
    if (result == mrOk) {
        // The setters have run during the dialog; the change is announced here once, and just for
        // OK.
        point->Changed({});
        return true;
    }
    // All three values go back, because the user may have tried both modes before cancelling.
    point->SetArcPointType(form->OriginalType);
    point->SetArcSegmentCount(form->OriginalSegmentCount);
    point->SetArcDegreesPerPoint(form->OriginalDegrees);
    return false;
}
