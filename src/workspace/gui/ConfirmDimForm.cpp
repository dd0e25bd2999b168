/*
 * Lets the user adjust the colors and text height of a dimension while showing its measured
 * values. Edits are not held back until OK: each control writes straight to the dimension's
 * properties, inside a change group opened when the dialog first shows. Execute then posts the
 * changes on OK or cancels back to that group. The Loading flag separates values the form puts
 * into its controls from edits by the user, and must be set around the former wherever they should
 * not be written back.
 */
#include "workspace/gui/ConfirmDimForm.h"

#include "workspace/gui/qvObjectWatch.h"

#include "base/gui/qvLocalizeControls.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "base/qvMeasurement.h"
#include "base/qvNumberFormat.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvObjectGuard.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "pages/qvColors.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvGeometry.h"
#include "pages/qvPage.h"
#include "pages/qvPoints.h"
#include "shell/qvColorEdit.h"
#include "workspace/gui/qvHeightEdit.h"
#include "workspace/tools/qvActiveView.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace {
// Looks for the type that supplies default values, first as Dimension and then as _Dimension. Null
// when there is no root object or neither is found.
TqvTreeObject* defaultDimension()
{
    TqvTreeObject* root = RootObject();
    if (!root)
        return nullptr;
    TqvTreeObject* d = root->FindObject(QStringLiteral("\\_Types\\!Find(Dimension)"));
    return d ? d : root->FindObject(QStringLiteral("\\_Types\\!Find(_Dimension)"));
}

// The text can be selected with the mouse, so that a measured value can be copied.
QLabel* valueLabel(QWidget* AParent, const char* AName)
{
    auto* l = new QLabel(AParent);
    l->setObjectName(QLatin1String(AName));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QString oneDecimal(double AValue)
{
    return FloatToFixed(AValue, 1);
}
}

TConfirmDimForm::TConfirmDimForm(QWidget* AParent) : TqvForm(AParent, Qt::Dialog)
{
    setObjectName(QStringLiteral("ConfirmDimForm"));
    lblLineColor = new QLabel(this);
    lblTextColor = new QLabel(this);
    lblHeight = new QLabel(this);
    cboLineColor = new TqvColorEdit(this);
    cboLineColor->setObjectName(QStringLiteral("cboLineColor"));
    // Blue, red and a height of 1 are also the last fallbacks in FillControls. They stay on show
    // when the default dimension is not found.
    cboLineColor->SetColorValue(clBlue);
    cboTextColor = new TqvColorEdit(this);
    cboTextColor->setObjectName(QStringLiteral("cboTextColor"));
    cboTextColor->SetColorValue(clRed);
    edtHeight = new TqvHeightEdit(this);
    edtHeight->setObjectName(QStringLiteral("edtHeight"));
    edtHeight->SetText(QStringLiteral("1"));
    auto* edits = new QGridLayout;
    edits->addWidget(lblLineColor, 0, 0);
    edits->addWidget(cboLineColor, 0, 1);
    edits->addWidget(lblTextColor, 1, 0);
    edits->addWidget(cboTextColor, 1, 1);
    edits->addWidget(lblHeight, 2, 0);
    edits->addWidget(edtHeight, 2, 1);

    auto* values = new QGroupBox(this);
    auto* grid = new QGridLayout(values);
    lblDiagonalTitle = new QLabel(values);
    lblHorizontalTitle = new QLabel(values);
    lblVerticalTitle = new QLabel(values);
    lblAngleTitle = new QLabel(values);
    lblPitchTitle = new QLabel(values);
    lblDiagonal = valueLabel(values, "lblDiagonal");
    lblHorizontal = valueLabel(values, "lblHorizontal");
    lblVertical = valueLabel(values, "lblVertical");
    lblAngle = valueLabel(values, "lblAngle");
    lblPitch = valueLabel(values, "lblPitch");
    QLabel* titles[] = {lblDiagonalTitle, lblHorizontalTitle, lblVerticalTitle, lblAngleTitle, lblPitchTitle};
    QLabel* shown[] = {lblDiagonal, lblHorizontal, lblVertical, lblAngle, lblPitch};
    // Titles and values are paired by index, so both arrays must keep the same order and length.
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(titles[i], i, 0);
        grid->addWidget(shown[i], i, 1);
    }

    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnShowMeHow = new QPushButton(QStringLiteral("Show Me How"), this);
    btnShowMeHow->setObjectName(QStringLiteral("btnShowMeHow"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnShowMeHow);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(edits);
    layout->addWidget(values);
    layout->addLayout(buttons);
    ShellServices()->SetShowMeHowButtonVisible(btnShowMeHow, QStringLiteral("ConfirmDim"));

    connect(cboLineColor, &TqvColorEdit::ColorChanged, this, [this](TColor c) {
        // Filling the controls must not write to the dimension, and fDimension may have become
        // empty while the dialog is open.
        if (!Loading && fDimension)
            fDimension->Properties()->SetValue(QStringLiteral("Color"), Value(int32_t(c)));
    });
    connect(cboTextColor, &TqvColorEdit::ColorChanged, this, [this](TColor c) {
        // Written under its spaced name; FillControls reads the same property through the flat
        // getter as TEXTCOLOR.
        if (!Loading && fDimension)
            fDimension->Properties()->SetValue(QStringLiteral("Text Color"), Value(int32_t(c)));
    });
    connect(edtHeight, &TqvHeightEdit::TextChanged, this, &TConfirmDimForm::HeightChanged);
    connect(edtHeight, &TqvHeightEdit::Spin, this, &TConfirmDimForm::HeightSpin);
    connect(btnOk, &QPushButton::clicked, this, [this] {
        AddToActionLog(QStringLiteral("Ok button clicked in Confirm Dimension Form"));
        SetModalResult(mrOk);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        AddToActionLog(QStringLiteral("Cancel button clicked in Confirm Dimension Form"));
        SetModalResult(mrCancel);
    });
}

TConfirmDimForm::~TConfirmDimForm() = default;

void TConfirmDimForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(39800, QStringLiteral("Confirm Dimension Properties")));
    lblLineColor->setText(rs(28, QStringLiteral("Line Color:")));
    lblTextColor->setText(rs(29, QStringLiteral("Text Color:")));
    lblHeight->setText(rs(30, QStringLiteral("Text Height:")));
    lblDiagonalTitle->setText(rs(39801, QStringLiteral("Diagonal:")));
    lblHorizontalTitle->setText(rs(39802, QStringLiteral("Horizontal:")));
    lblVerticalTitle->setText(rs(39803, QStringLiteral("Vertical:")));
    lblAngleTitle->setText(rs(39804, QStringLiteral("Angle:")));
    lblPitchTitle->setText(rs(39805, QStringLiteral("Pitch:")));
    LocalizeShowMeHow(btnShowMeHow);
}

void TConfirmDimForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    // A form can be shown more than once. A second group here would replace the first one's
    // number, and Cancel would then keep the edits made before it.
    if (fUndoToChangeGroup != 0)
        return;
    Loading = true;
    // Opened before the controls can be used, so that every edit made in the dialog falls inside
    // the group.
    fUndoToChangeGroup = NewChangeGroup(QStringLiteral("Confirm Dimension"));
    try {
        FillControls();
    } catch (...) {
        // If Loading stayed set, the handlers would go on ignoring the user's edits.
        Loading = false;
        throw;
    }
    Loading = false;
}

// Fills the edits from the dimension and its default type, then works out the measured values. The
// two parts are independent: a missing default type brings an error message, but the measurements
// are still shown.
void TConfirmDimForm::FillControls()
{
    if (!fDimension)
        return;
    TqvTreeObject* type = defaultDimension();
    if (!type) {
        DialogService()->MessageDlg(QStringLiteral("Default dimension not found.\r\nYou may need to reinstall."),
                                    mtError, mbOK);
    } else {
        TqvPropertyList* own = fDimension->Properties();
        TqvPropertyList* def = type->Properties();
        // Each value is looked up in three steps: the dimension's own property, then that of the
        // default type, then a constant.
        cboLineColor->SetColorValue(own->GetValueIntFlat(QStringLiteral("COLOR"),
                                                         def->GetValueIntFlat(QStringLiteral("COLOR"), clBlue)));
        cboTextColor->SetColorValue(own->GetValueIntFlat(
            QStringLiteral("TEXTCOLOR"), def->GetValueIntFlat(QStringLiteral("TEXTCOLOR"), clRed)));
        edtHeight->SetText(FloatToStr(own->GetValueFloatFlat(
            QStringLiteral("TEXTHEIGHT"), def->GetValueFloatFlat(QStringLiteral("TEXTHEIGHT"), 1))));
    }
    // Distances in scale units; an unscaled axis counts one pixel a unit.
    TqvPage* page = ActivePage();
    // The active page is preferred; the page the dimension lies on is asked only when there is
    // none.
    if (!page)
        page = TqvDrawObject::GetPage(dynamic_cast<TqvDrawObject*>(fDimension.Get()));
    double sx = page ? page->GetScaleX() : 0;
    double sy = page ? page->GetScaleY() : 0;
    // A zero scale, also the result of having no page, would divide by zero below.
    if (sx == 0)
        sx = 1;
    if (sy == 0)
        sy = 1;
    // Decimal unless the job has a linked object, whose measurement type is then used.
    TDisplayMeasurementType type2 = mtDec;
    if (Job() && Job()->LinkedObject())
        type2 = StringToDisplayMeasurementType(VarToStringDef(Job()->GetMeasurementType(), QString()));
    TqvPointList* points = TqvDrawObject::GetPoints(dynamic_cast<TqvDrawObject*>(fDimension.Get()));
    if (!points || points->Count() == 0)
        return;
    // Only the first and the last point count; points between them do not lengthen the result.
    const TFloatPoint f = points->Items(0)->Point();
    const TFloatPoint l = points->Items(points->Count() - 1)->Point();
    // Each axis is divided by its own scale before the diagonal is taken. With both scales 100,
    // points at 100, 100 and 400, 500 give dx -3 and dy -4, shown as horizontal 3, vertical 4 and
    // diagonal 5.
    const double dx = (f.X - l.X) / sx;
    const double dy = (f.Y - l.Y) / sy;
    lblDiagonal->setText(MeasurementToStr(type2, 16, true, std::sqrt(dx * dx + dy * dy)));
    lblHorizontal->setText(MeasurementToStr(type2, 16, true, std::fabs(dx)));
    lblVertical->setText(MeasurementToStr(type2, 16, true, std::fabs(dy)));
    lblAngle->setText(oneDecimal(CalcAngle(f, l)));
    lblPitch->setText(oneDecimal(CalcPitch(f, l)));
}

// Falls back to 1 when the dimension is gone or has no height of its own; unlike FillControls it
// does not ask the default type.
double TConfirmDimForm::DimensionTextHeight() const
{
    return fDimension ? fDimension->Properties()->GetValueFloatFlat(QStringLiteral("TEXTHEIGHT"), 1) : 1;
}

// Runs on every change of the text and stores the height at once. After a refused text the value
// stored is the one the dimension already had.
void TConfirmDimForm::HeightChanged()
{
    if (Loading || !fDimension)
        return;
    double value = 0;
    if (!edtHeight->Number(value)) {
        // Not a height: the dimension's own comes back, selected.
        value = DimensionTextHeight();
        // Keeps the SetText below from entering this handler again. The text is selected so that
        // the next key replaces it.
        Loading = true;
        edtHeight->SetText(FloatToStr(value));
        edtHeight->Edit()->selectAll();
        Loading = false;
    }
    fDimension->Properties()->SetValue(QStringLiteral("Text Height"), Value(value));
}

// Changes only the text; the property follows through HeightChanged. The height stops at zero: 2
// with a step of 1 gives 3, while 0.5 with a step of -1 gives 0. A text that is no number is
// replaced by the dimension's height, without a step.
void TConfirmDimForm::HeightSpin(int AStep)
{
    double value = 0;
    if (!edtHeight->Number(value))
        value = DimensionTextHeight();
    else
        value = std::max(0.0, value + AStep);
    edtHeight->SetText(FloatToStr(value));
}

bool TConfirmDimForm::Execute(TqvTreeObject* ADimension)
{
    if (!ADimension)
        return false;
    std::unique_ptr<TConfirmDimForm> form(TqvForm::Create<TConfirmDimForm>());
    // Must come before CancelWhenGone, whose condition is already true for an empty fDimension,
    // and before ShowModal, because showEvent fills the controls from it.
    form->fDimension = ADimension;
    // Closes the dialog when the dimension disappears while it is open. The condition refers to
    // the local form, which lives until Execute returns.
    CancelWhenGone(form.get(), [&form] { return !form->fDimension; });
    const int result = form->ShowModal();
    AddToActionLog(QStringLiteral("Confirm Dimension Form Closed"));
    // Any result but OK takes back the edits already written. A group of 0 means that showEvent
    // never opened one, so there is nothing to cancel.
    if (result == mrOk)
        PostChanges();
    else if (form->fUndoToChangeGroup != 0)
        CancelChangesTo(form->fUndoToChangeGroup);
    return result == mrOk;
}
