/*
 * Edits a few properties of many page objects at once, straight on the objects, with a change
 * group as the way back. Showing the form opens the group, collects the objects and fills the
 * controls; from then on a control's signal goes through SetAll to each collected object. FLoading
 * separates the two phases: while it is set, signals raised by filling the controls are ignored.
 * Run frames it all, posting the changes on OK and otherwise cancelling back to the group.
 */
#include "workspace/gui/AdjustObjectsForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "base/qvNumberFormat.h"
#include "model/qvChangeGroups.h"
#include "model/qvObjectPaths.h"
#include "model/qvObjects.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "model/qvValue.h"
#include "pages/qvDrawList.h"
#include "pages/qvPage.h"
#include "shell/qvColorEdit.h"
#include "workspace/gui/qvHeightEdit.h"
#include "workspace/tools/qvActiveView.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Stands for "no common height". Load shows any negative height as an empty box.
constexpr double cNoHeight = -10000;
// Where the slider rests when the objects differ, since a slider has no blank state.
constexpr int cMixedTransparency = 105;

QLabel* emptyLabel(QWidget* AParent) { return new QLabel(AParent); }

TqvColorEdit* colorEdit(QWidget* AParent, const char* AName)
{
    auto* e = new TqvColorEdit(AParent);
    e->setObjectName(QLatin1String(AName));
    return e;
}
}

TAdjustObjectsForm::TAdjustObjectsForm(const TAdjustKind& AKind, QWidget* AParent)
    : TqvForm(AParent, Qt::Dialog), FKind(AKind)
{
    setObjectName(QLatin1String(FKind.FormName));
    lblFont = emptyLabel(this);
    cboFont = new QComboBox(this);
    cboFont->setObjectName(QStringLiteral("cboFont"));
    cboFont->setEditable(true);
    cboFont->addItems(QFontDatabase::families());
    // Adding items to an empty combo box selects the first one; this clears it again so that no
    // font is shown before Load.
    cboFont->setCurrentIndex(-1);
    lblHeight = emptyLabel(this);
    edtHeight = new TqvHeightEdit(this);
    edtHeight->setObjectName(QStringLiteral("edtHeight"));
    lblTextColor = emptyLabel(this);
    cboTextColor = colorEdit(this, "cboTextColor");
    lblColor = emptyLabel(this);
    cboColor = colorEdit(this, "cboColor");
    lblBorderColor = emptyLabel(this);
    cboBorderColor = colorEdit(this, "cboBorderColor");
    lblTransparency = emptyLabel(this);
    tbTransparency = new QSlider(Qt::Horizontal, this);
    tbTransparency->setObjectName(QStringLiteral("tbTransparency"));
    tbTransparency->setRange(0, 255);
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* grid = new QGridLayout;
    int row = 0;
    auto add = [&](QLabel* ALabel, QWidget* AEdit) {
        grid->addWidget(ALabel, row, 0);
        grid->addWidget(AEdit, row, 1);
        ++row;
    };
    add(lblFont, cboFont);
    add(lblHeight, edtHeight);
    add(lblTextColor, cboTextColor);
    add(lblColor, cboColor);
    add(lblBorderColor, cboBorderColor);
    add(lblTransparency, tbTransparency);
    // The rows are hidden rather than left out, so Localize can set their labels for every kind
    // without null tests.
    for (QWidget* w : {static_cast<QWidget*>(lblBorderColor), static_cast<QWidget*>(cboBorderColor),
                       static_cast<QWidget*>(lblTransparency), static_cast<QWidget*>(tbTransparency)})
        w->setVisible(FKind.Note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // An editable combo box signals on each edit, so each text typed on the way to a font name is
    // written at once. An empty text writes nothing and the objects keep the last name set.
    connect(cboFont, &QComboBox::currentTextChanged, this, [this](const QString& AText) {
        if (!FLoading && !AText.isEmpty())
            SetAll(QStringLiteral("Font Name"), Value(AText));
    });
    connect(edtHeight, &TqvHeightEdit::TextChanged, this, &TAdjustObjectsForm::HeightChanged);
    connect(edtHeight, &TqvHeightEdit::Spin, this, &TAdjustObjectsForm::HeightSpin);
    // The handler keeps AProperty as a bare pointer, so callers must pass text that outlives the
    // form, such as a string literal.
    auto colour = [this](TqvColorEdit* AEdit, const char* AProperty) {
        connect(AEdit, &TqvColorEdit::ColorChanged, this, [this, AProperty](TColor c) {
            if (!FLoading)
                SetAll(QLatin1String(AProperty), Value(int32_t(c)));
        });
    };
    colour(cboTextColor, "Text Color");
    colour(cboColor, "Color");
    colour(cboBorderColor, "Border Color");
    connect(tbTransparency, &QSlider::valueChanged, this, [this](int AValue) {
        if (!FLoading)
            SetAll(QStringLiteral("Transparency"), Value(int32_t(AValue)));
    });
    connect(btnOk, &QPushButton::clicked, this, [this] {
        AddToActionLog(QLatin1String(FKind.OkLine));
        SetModalResult(mrOk);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

TAdjustObjectsForm::~TAdjustObjectsForm() = default;

void TAdjustObjectsForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(FKind.CaptionID, QLatin1String(FKind.Caption)));
    lblFont->setText(rs(33001, QStringLiteral("Font:")));
    lblHeight->setText(rs(33002, QStringLiteral("Text Height:")));
    lblTextColor->setText(rs(33004, QStringLiteral("Font Color:")));
    lblColor->setText(FKind.Note ? rs(33007, QStringLiteral("Background Color:"))
                                 : rs(33003, QStringLiteral("Line Color:")));
    lblBorderColor->setText(rs(33005, QStringLiteral("Border Color:")));
    lblTransparency->setText(rs(33006, QStringLiteral("Transparency:")));
}

void TAdjustObjectsForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    // A window can be shown more than once, for instance after being hidden. Loading again would
    // open a second change group, and a cancel would then go back to that one and keep the earlier
    // edits.
    if (FShown)
        return;
    FShown = true;
    AddToActionLog(QLatin1String(FKind.ShownLine));
    FChangeGroup = NewChangeGroup(QLatin1String(FKind.ChangeGroup));
    // Without this flag the setters in Load would write back to the objects: for two notes with
    // transparencies 0 and 200 the slider goes to 105, and its signal would give both notes 105.
    FLoading = true;
    try {
        Load();
    } catch (...) {
        FLoading = false;
        throw;
    }
    FLoading = false;
}

void TAdjustObjectsForm::Load()
{
    // Without an active page or draw list the list stays empty, and the controls then start from
    // the default object.
    FObjects = std::make_unique<TqvSimpleTreeObjectList>();
    TqvPage* page = ActivePage();
    if (TqvDrawObjectList* list = page ? page->GetDrawList() : nullptr) {
        std::unique_ptr<TqvSimpleTreeObjectList> all(list->GetAllOfType(QLatin1String(FKind.ObjectType)));
        for (int i = 0; i < all->Count(); ++i) {
            TqvTreeObject* o = all->GetItem(i);
            if (!FKind.ExcludeType || !o->IsType(QLatin1String(FKind.ExcludeType)))
                FObjects->Add(o);
        }
    }
    TqvTreeObject* root = RootObject();
    FDefaultObject = nullptr;
    for (const char* path : FKind.DefaultPaths)
        if (!FDefaultObject && root && path)
            FDefaultObject = root->FindObject(QLatin1String(path));
    // The message does not stop the loading; objects on the page still supply their own values.
    if (!FDefaultObject)
        DialogService()->MessageDlg(QLatin1String(FKind.MissingDefault), mtError, mbOK);

    const QString font = VarToStringDef(Common(QStringLiteral("Font Name"), Value(QString())), QString());
    cboFont->setCurrentIndex(-1);
    cboFont->setEditText(font);
    // Heights 12 and 12 show as 12; heights 12 and 14 share nothing, so -10000 comes back and the
    // box is left empty.
    const double height = VarToFloatDef(Common(QStringLiteral("Text Height"), Value(cNoHeight)), cNoHeight);
    edtHeight->SetText(height < 0 ? QString() : FloatToStr(height));
    cboTextColor->SetColorValue(VarToIntDef(Common(QStringLiteral("Text Color"), Value(int32_t(clNone))), clNone));
    cboColor->SetColorValue(VarToIntDef(Common(QStringLiteral("Color"), Value(int32_t(clNone))), clNone));
    if (FKind.Note) {
        cboBorderColor->SetColorValue(
            VarToIntDef(Common(QStringLiteral("Border Color"), Value(int32_t(clNone))), clNone));
        tbTransparency->setValue(
            VarToIntDef(Common(QStringLiteral("Transparency"), Value(int32_t(cMixedTransparency))), cMixedTransparency));
    }
}

// An object without the property counts as having ADefault, so it matches another that holds that
// value explicitly. One differing object ends the search.
Value TAdjustObjectsForm::Common(const QString& AName, const Value& ADefault) const
{
    try {
        if (FObjects && FObjects->Count() > 0) {
            const Value first = FObjects->GetItem(0)->Properties()->GetValueDef(AName, ADefault);
            for (int i = 1; i < FObjects->Count(); ++i)
                if (!(FObjects->GetItem(i)->Properties()->GetValueDef(AName, ADefault) == first))
                    return ADefault;
            return first;
        }
        return FDefaultObject ? FDefaultObject->Properties()->GetValueDef(AName, ADefault) : ADefault;
    } catch (...) {
        // A value that cannot be read is treated like a mixed one, so a single bad property does
        // not stop the dialog from opening.
        return ADefault;
    }
}

void TAdjustObjectsForm::SetAll(const QString& AName, const Value& AValue)
{
    // There is no list before the first show or after Run has released it; a control signal at
    // such a time changes nothing.
    if (!FObjects)
        return;
    for (int i = 0; i < FObjects->Count(); ++i) {
        TqvTreeObject* o = FObjects->GetItem(i);
        if (FKind.ExcludeType && o->IsType(QLatin1String(FKind.ExcludeType)))
            continue;
        o->Properties()->SetValue(AName, AValue);
    }
}

void TAdjustObjectsForm::HeightChanged()
{
    if (FLoading)
        return;
    // An empty or unreadable height is no height: nothing changes.
    double value = 0;
    if (!edtHeight->Number(value))
        return;
    SetAll(QStringLiteral("Text Height"), Value(value));
}

// Works on the text in the box and writes nothing to the objects itself. The result stops at zero:
// 0.5 with a step of -1 gives 0. With no readable number the step is ignored and the default
// object's height is filled in, or 1 if that cannot be read either.
void TAdjustObjectsForm::HeightSpin(int AStep)
{
    double value = 0;
    if (edtHeight->Number(value)) {
        edtHeight->SetText(FloatToStr(std::max(0.0, value + AStep)));
        return;
    }
    if (FDefaultObject)
        edtHeight->SetText(FloatToStr(StrToFloatDef(
            FDefaultObject->Properties()->GetValueStringFlat(QStringLiteral("TEXTHEIGHT"), QStringLiteral("1")), 1)));
}

// Meant for one call per form: the list is released at the end, and FShown keeps a second showing
// from loading it again. FChangeGroup is still 0 if the form was never shown, and then there is
// nothing to cancel.
bool TAdjustObjectsForm::Run()
{
    const int result = ShowModal();
    AddToActionLog(QLatin1String(FKind.ClosedLine));
    if (result == mrOk)
        PostChanges();
    else if (FChangeGroup != 0)
        CancelChangesTo(FChangeGroup);
    FObjects.reset();
    return result == mrOk;
}
