/*
 * Builds and runs the modal dialog that edits the definition of one property. ExecuteNew and
 * ExecuteEdit are the ways in: each makes a form, sets its references to parent and property,
 * fills the controls, runs the dialog and, only after OK, has SaveControlsToProperty copy the
 * controls back. Saving can replace the property by a new object when the type was changed, so the
 * result is taken from FProperty and not from an earlier pointer. Signal handlers keep the option
 * boxes, list pages and mirrored memos in step, and they also run while the controls are being
 * loaded.
 */
#include "editing/EditPropertyForm.h"

#include "base/qvActionLog.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "editing/editors/qvPathPopupEdit.h"
#include "editing/qvInputPanel.h"
#include "editing/qvRadioGroup.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvNumberKinds.h"
#include "model/qvNumberProperty.h"
#include "model/qvScriptProperty.h"
#include "model/qvServices.h"
#include "model/qvTextProperty.h"
#include "model/qvTreeObjects.h"
#include "shell/qvHelpVideos.h"
#include "storage/qvADOList.h"
#include "model/qvObjectPaths.h"
#include "base/gui/qvFormWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <functional>
#include <limits>
#include <memory>

namespace {

// Which radio of the two inheritance groups stands for which action.
enum { ciNormal, ciInherit, ciIgnore };
// These values, like those above, are item indexes of the radio groups, so their order must match
// the captions given in the constructor and in Localize.
enum { frFormula, frResult };

// Splits an inherit action into the indexes of the two radio groups; iaFlatten, for example, gives
// ciNormal and frResult, that is 0 and 1. Ignore has no formula or result side, so AFormulaResult
// stays -1. An action outside the five cases leaves ACopy untouched, so the caller must give it a
// value first.
void InheritActionToRadios(TInheritAction AAction, int& ACopy, int& AFormulaResult)
{
    AFormulaResult = -1;
    switch (AAction) {
    case iaNormal: ACopy = ciNormal; AFormulaResult = frFormula; break;
    case iaFlatten: ACopy = ciNormal; AFormulaResult = frResult; break;
    case iaInheritFormula: ACopy = ciInherit; AFormulaResult = frFormula; break;
    case iaInheritResult: ACopy = ciInherit; AFormulaResult = frResult; break;
    case iaIgnore: ACopy = ciIgnore; break;
    }
}

// The inverse of InheritActionToRadios. Ignore is tested first and makes the second index
// irrelevant. Every second index but frResult counts as Formula, -1 included, and every first
// index but the two tested counts as Normal. Example: 1 and 1 give iaInheritResult, 0 and 1 give
// iaFlatten.
TInheritAction InheritActionFromRadios(int ACopy, int AFormulaResult)
{
    if (ACopy == ciIgnore)
        return iaIgnore;
    const bool result = AFormulaResult == frResult;
    if (ACopy == ciInherit)
        return result ? iaInheritResult : iaInheritFormula;
    return result ? iaFlatten : iaNormal;
}

// Reaches the property's list of inheriting properties, which the model
// keeps to itself: the definition editor sets it aside while it announces
// its changes.
struct TInheritorsAccess : TqvProperty
{
    // Naming the member through the derived struct satisfies the access check, while the resulting
    // member pointer belongs to TqvProperty and so works on any property without a cast. It
    // returns a reference to the list pointer itself, so that the caller can exchange it and put
    // it back.
    static TqvSimplePropertyList*& Of(TqvProperty* AProperty) { return AProperty->*(&TInheritorsAccess::FInheritedList); }
};

QPlainTextEdit* Memo(QWidget* AParent, const char* AName)
{
    auto* m = new QPlainTextEdit(AParent);
    m->setObjectName(QString::fromLatin1(AName));
    // Tab moves on to the next control instead of putting a tab character into the text.
    m->setTabChangesFocus(true);
    m->setMinimumHeight(48);
    return m;
}

QListWidget* SortedList(QWidget* AParent, const char* AName)
{
    auto* l = new QListWidget(AParent);
    l->setObjectName(QString::fromLatin1(AName));
    // Items are shown sorted, so the order in which columns or properties are added is not the
    // order seen.
    l->setSortingEnabled(true);
    return l;
}

} // namespace

// ---- Creation ---------------------------------------------------------------------------------

TEditPropertyForm::TEditPropertyForm(QWidget* AParent)
    : TqvForm(AParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("EditPropertyForm"));
    setWindowTitle(QStringLiteral("Edit Property"));

    // ---- Left column: general boxes.
    auto* general = new QWidget(this);
    auto* form = new QFormLayout(general);
    form->setContentsMargins(0, 0, 0, 0);
    txtName = Named(new QLineEdit(general), "txtName");
    cmbType = Named(new QComboBox(general), "cmbType");
    QStringList kinds;
    // The names offered here are keys for the rest of the form: ApplyKindOptions compares them
    // with fixed texts, and SaveControlsToProperty turns the chosen one back into a class.
    GetQvPropertyClasses(kinds, true);
    cmbType->addItems(kinds);
    cmbGroup = Named(new QComboBox(general), "cmbGroup");
    cmbGroup->setEditable(true);
    // A group typed by hand stays as the box's text but does not become an item; FillGroups alone
    // decides the items.
    cmbGroup->setInsertPolicy(QComboBox::NoInsert);
    txtToolHint = Named(new QLineEdit(general), "txtToolHint");
    form->addRow(QStringLiteral("Name:"), txtName);
    form->addRow(QStringLiteral("Type:"), cmbType);
    form->addRow(QStringLiteral("Group:"), cmbGroup);
    form->addRow(QStringLiteral("Tool Hint:"), txtToolHint);

    auto* flags = new QWidget(this);
    auto* flagsLayout = new QGridLayout(flags);
    flagsLayout->setContentsMargins(0, 0, 0, 0);
    cbRememberValue = Named(new QCheckBox(QStringLiteral("Remember Value"), flags), "cbRememberValue");
    cbExpression = Named(new QCheckBox(QStringLiteral("Expression"), flags), "cbExpression");
    // The item index is cast to and from TExpressionType when loading and saving, so the captions
    // must keep the order of that enumeration.
    pnlExpressionType = Named(new TqvRadioGroup(QString(), {QStringLiteral("Pascal"), QStringLiteral("Basic")}, 2, flags),
                              "pnlExpressionType");
    pnlExpressionType->SetItemIndex(etPascal);
    pnlExpressionType->hide();
    cbParseFormula = Named(new QCheckBox(QStringLiteral("Parse Formula"), flags), "cbParseFormula");
    cbParseFormula->setChecked(true);
    flagsLayout->addWidget(cbRememberValue, 0, 0);
    flagsLayout->addWidget(cbParseFormula, 0, 1);
    flagsLayout->addWidget(cbExpression, 1, 0);
    flagsLayout->addWidget(pnlExpressionType, 1, 1);
    // toggled is sent only on a change, so the group's hidden start must agree with the unticked
    // box.
    connect(cbExpression, &QCheckBox::toggled, pnlExpressionType, &QWidget::setVisible);

    // Script options.
    gbScriptOptions = Named(new QGroupBox(QStringLiteral("Script Options"), this), "gbScriptOptions");
    {
        auto* l = new QGridLayout(gbScriptOptions);
        // Radio buttons with the same parent exclude each other. Separate parents for the script
        // type and the language keep these two choices independent; in one parent, picking Basic
        // would clear Method.
        auto* typeBox = new QWidget(gbScriptOptions);
        auto* t = new QHBoxLayout(typeBox);
        t->setContentsMargins(0, 0, 0, 0);
        rbScriptEvent = Named(new QRadioButton(QStringLiteral("Event"), typeBox), "rbScriptEvent");
        rbScriptMethod = Named(new QRadioButton(QStringLiteral("Method"), typeBox), "rbScriptMethod");
        rbScriptEvent->setChecked(true);
        t->addWidget(rbScriptEvent);
        t->addWidget(rbScriptMethod);
        auto* languageBox = new QWidget(gbScriptOptions);
        auto* g = new QHBoxLayout(languageBox);
        g->setContentsMargins(0, 0, 0, 0);
        rbPascal = Named(new QRadioButton(QStringLiteral("Pascal"), languageBox), "rbPascal");
        rbBasic = Named(new QRadioButton(QStringLiteral("Basic"), languageBox), "rbBasic");
        rbExecute = Named(new QRadioButton(QStringLiteral("ShellExecute"), languageBox), "rbExecute");
        rbPascal->setChecked(true);
        g->addWidget(rbPascal);
        g->addWidget(rbBasic);
        g->addWidget(rbExecute);
        txtScriptParameters = Memo(gbScriptOptions, "txtScriptParameters");
        l->addWidget(typeBox, 0, 0, 1, 2);
        l->addWidget(languageBox, 1, 0, 1, 2);
        l->addWidget(new QLabel(QStringLiteral("Parameters:"), gbScriptOptions), 2, 0);
        l->addWidget(txtScriptParameters, 2, 1);
    }
    gbImageOptions = Named(new QGroupBox(QStringLiteral("Image Options"), this), "gbImageOptions");
    {
        auto* l = new QHBoxLayout(gbImageOptions);
        cbImageTransparent = Named(new QCheckBox(QStringLiteral("Transparent"), gbImageOptions), "cbImageTransparent");
        l->addWidget(cbImageTransparent);
    }
    gbSliderOptions = Named(new QGroupBox(QStringLiteral(" Slider Options "), this), "gbSliderOptions");
    {
        auto* l = new QFormLayout(gbSliderOptions);
        auto spin = [this](const char* AName) {
            auto* s = Named(new QSpinBox(gbSliderOptions), AName);
            // A QSpinBox starts with the range 0 to 99 and forces values into it. The full int
            // range lets a loaded -50 or 250 come back unchanged on saving.
            s->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
            return s;
        };
        txtSliderMin = spin("txtSliderMin");
        txtSliderMax = spin("txtSliderMax");
        txtSliderTickFrequency = spin("txtSliderTickFrequency");
        cbSliderShowTicks = Named(new QCheckBox(QStringLiteral("Show Ticks"), gbSliderOptions), "cbSliderShowTicks");
        l->addRow(QStringLiteral("Min:"), txtSliderMin);
        l->addRow(QStringLiteral("Max:"), txtSliderMax);
        l->addRow(QStringLiteral("Tick Frequency:"), txtSliderTickFrequency);
        l->addRow(cbSliderShowTicks);
    }
    gbDimensionOptions = Named(new QGroupBox(QStringLiteral("Dimension Options"), this), "gbDimensionOptions");
    {
        auto* l = new QHBoxLayout(gbDimensionOptions);
        rdDimenKindEnglish = Named(new QRadioButton(QStringLiteral("English"), gbDimensionOptions), "rdDimenKindEnglish");
        rdDimenKindFIS = Named(new QRadioButton(QStringLiteral("FIS"), gbDimensionOptions), "rdDimenKindFIS");
        rdDimenKindMetric = Named(new QRadioButton(QStringLiteral("Metric"), gbDimensionOptions), "rdDimenKindMetric");
        rdDimenKindEnglish->setChecked(true);
        l->addWidget(rdDimenKindEnglish);
        l->addWidget(rdDimenKindFIS);
        l->addWidget(rdDimenKindMetric);
    }
    gbLargeFileOptions = Named(new QGroupBox(QStringLiteral("Large File Options"), this), "gbLargeFileOptions");
    {
        auto* l = new QHBoxLayout(gbLargeFileOptions);
        cbLargeImageUsePropName = Named(new QCheckBox(QStringLiteral("Use Property Name for File Name"), gbLargeFileOptions),
                                        "cbLargeImageUsePropName");
        l->addWidget(cbLargeImageUsePropName);
    }

    // Input box.
    gbInput = Named(new QGroupBox(QStringLiteral("Input"), this), "gbInput");
    {
        auto* l = new QGridLayout(gbInput);
        cbInput = Named(new QCheckBox(QStringLiteral("Input"), gbInput), "cbInput");
        rbStoreOnParent = Named(new QRadioButton(QStringLiteral("Store On Parent"), gbInput), "rbStoreOnParent");
        rbStoreOnItem = Named(new QRadioButton(QStringLiteral("Store On Item"), gbInput), "rbStoreOnItem");
        rbStoreOnItem->setChecked(true);
        txtInputCondition = Named(new QLineEdit(gbInput), "txtInputCondition");
        // Matches the unticked Input box at the start; the connection below keeps the two in step
        // from then on.
        txtInputCondition->setEnabled(false);
        l->addWidget(cbInput, 0, 0);
        l->addWidget(rbStoreOnItem, 0, 1);
        l->addWidget(rbStoreOnParent, 0, 2);
        l->addWidget(new QLabel(QStringLiteral("Input Condition:"), gbInput), 1, 0);
        l->addWidget(txtInputCondition, 1, 1, 1, 2);
        connect(cbInput, &QCheckBox::toggled, txtInputCondition, &QWidget::setEnabled);
    }

    auto* units = new QWidget(this);
    auto* unitsLayout = new QGridLayout(units);
    unitsLayout->setContentsMargins(0, 0, 0, 0);
    cmbInputUnits = Named(new QComboBox(units), "cmbInputUnits");
    // Editable, so that a unit missing from the list can still be loaded, shown and saved as plain
    // text.
    cmbInputUnits->setEditable(true);
    cmbUnits = Named(new QComboBox(units), "cmbUnits");
    cmbUnits->setEditable(true);
    const QStringList unitNames = InputUnitsList();
    cmbInputUnits->addItems(unitNames);
    cmbUnits->addItems(unitNames);
    // The validator below limits typing only: text set by loading is not checked, and an empty box
    // is accepted. The content is saved as a string, not converted to a number.
    txtDecimalPlaces = Named(new QLineEdit(QStringLiteral("2"), units), "txtDecimalPlaces");
    // Only the digits can be typed.
    txtDecimalPlaces->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), txtDecimalPlaces));
    cbHidden = Named(new QCheckBox(QStringLiteral("Hidden"), units), "cbHidden");
    cbLocked = Named(new QCheckBox(QStringLiteral("Locked"), units), "cbLocked");
    txtPullFrom = Named(new QLineEdit(units), "txtPullFrom");
    unitsLayout->addWidget(new QLabel(QStringLiteral("Input Units:"), units), 0, 0);
    unitsLayout->addWidget(cmbInputUnits, 0, 1);
    unitsLayout->addWidget(new QLabel(QStringLiteral("Units:"), units), 1, 0);
    unitsLayout->addWidget(cmbUnits, 1, 1);
    unitsLayout->addWidget(new QLabel(QStringLiteral("Decimal Places:"), units), 2, 0);
    unitsLayout->addWidget(txtDecimalPlaces, 2, 1);
    unitsLayout->addWidget(cbHidden, 0, 2);
    unitsLayout->addWidget(cbLocked, 1, 2);
    unitsLayout->addWidget(new QLabel(QStringLiteral("Pull From:"), units), 3, 0);
    unitsLayout->addWidget(txtPullFrom, 3, 1, 1, 2);

    // Inheritance box.
    gbInherit = Named(new QGroupBox(QStringLiteral("When creating new items of this type:"), this), "gbInherit");
    {
        auto* l = new QVBoxLayout(gbInherit);
        rgCopyInherit = Named(new TqvRadioGroup(QString(), {QStringLiteral("Normal"), QStringLiteral("Inherit"),
                                                            QStringLiteral("Ignore")},
                                                3, gbInherit),
                              "rgCopyInherit");
        rgFormulaResult = Named(
            new TqvRadioGroup(QString(), {QStringLiteral("Formula"), QStringLiteral("Result")}, 2, gbInherit),
            "rgFormulaResult");
        cbCalcBefore = Named(new QCheckBox(QStringLiteral("Calculate before inherit"), gbInherit), "cbCalcBefore");
        cbCalcBefore->setEnabled(false);
        rgCopyInherit->SetItemIndex(ciNormal);
        rgFormulaResult->SetItemIndex(frFormula);
        l->addWidget(rgCopyInherit);
        l->addWidget(rgFormulaResult);
        l->addWidget(cbCalcBefore);
        // Ignore needs no Formula/Result choice, so that group is greyed out. Its index is kept,
        // and InheritActionFromRadios does not look at it for Ignore.
        connect(rgCopyInherit, &TqvRadioGroup::Clicked, this,
                [this](int AIndex) { rgFormulaResult->setEnabled(AIndex != ciIgnore); });
        // Calculating first is offered with Result only. Greying the box does not untick it, and
        // its tick is saved in either state.
        connect(rgFormulaResult, &TqvRadioGroup::Clicked, this,
                [this](int AIndex) { cbCalcBefore->setEnabled(AIndex == frResult); });
    }

    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("pnlLeft"));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(general);
    leftLayout->addWidget(flags);
    leftLayout->addWidget(gbScriptOptions);
    leftLayout->addWidget(gbImageOptions);
    leftLayout->addWidget(gbSliderOptions);
    leftLayout->addWidget(gbDimensionOptions);
    leftLayout->addWidget(gbLargeFileOptions);
    leftLayout->addWidget(gbInput);
    leftLayout->addWidget(units);
    leftLayout->addWidget(gbInherit);
    leftLayout->addStretch();

    // ---- Right column: the list definition.
    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("pnlRight"));
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* listTypeRow = new QHBoxLayout;
    // The position in this box is also the page number in RzPageControl1 and the value cast to and
    // from TListType. The captions here, the pages added further down and the enumeration must
    // therefore keep one common order; a new list type needs its place in all three.
    cmbListType = Named(new QComboBox(right), "cmbListType");
    for (const char* t : {"Simple List", "List", "Tree List", "Execute Plugin", "Auto List"})
        cmbListType->addItem(QString::fromLatin1(t));
    listTypeRow->addWidget(new QLabel(QStringLiteral("List Type:"), right));
    listTypeRow->addWidget(cmbListType, 1);
    rightLayout->addLayout(listTypeRow);
    RzPageControl1 = Named(new QStackedWidget(right), "RzPageControl1");
    rightLayout->addWidget(RzPageControl1, 1);

    // Simple page.
    tsSimpleList = Named(new QWidget(RzPageControl1), "tsSimpleList");
    {
        auto* l = new QVBoxLayout(tsSimpleList);
        l->setContentsMargins(0, 0, 0, 0);
        txtSimpleList = Memo(tsSimpleList, "txtSimpleList");
        cbParseListFormulas = Named(new QCheckBox(QStringLiteral("Parse formulas"), tsSimpleList), "cbParseListFormulas");
        cbFixedList = Named(new QCheckBox(QStringLiteral("Only allow choosing from the list"), tsSimpleList), "cbFixedList");
        l->addWidget(txtSimpleList, 1);
        l->addWidget(cbParseListFormulas);
        l->addWidget(cbFixedList);
    }
    // List page.
    tsList = Named(new QWidget(RzPageControl1), "tsList");
    {
        auto* l = new QGridLayout(tsList);
        l->setContentsMargins(0, 0, 0, 0);
        popupLists = Named(new TqvPathPopupEdit(tsList), "popupLists");
        popupLists->RootPath = QStringLiteral("\\Lists");
        // Editable because the items come only from a list whose fields could be read; without
        // them the column name is typed or comes from the property.
        txtListResultColumn = Named(new QComboBox(tsList), "txtListResultColumn");
        txtListResultColumn->setEditable(true);
        txtVisibleColumns2 = Memo(tsList, "txtVisibleColumns2");
        lblAvailableColumns = Named(new QLabel(QStringLiteral("Available columns:"), tsList), "lblAvailableColumns");
        lstColumns = SortedList(tsList, "lstColumns");
        lstColumns->setToolTip(QStringLiteral("Double click to add to columns"));
        // The column list stays hidden until ListPathChanged finds a database list whose fields
        // can be offered.
        lblAvailableColumns->hide();
        lstColumns->hide();
        rbColumnAutoWidth = Named(new QCheckBox(QStringLiteral("Column Auto Width"), tsList), "rbColumnAutoWidth");
        rbShowSearch2 = Named(new QCheckBox(QStringLiteral("Show Search"), tsList), "rbShowSearch2");
        txtPropertiesToSet2 = Memo(tsList, "txtPropertiesToSet2");
        l->addWidget(new QLabel(QStringLiteral("List:"), tsList), 0, 0);
        l->addWidget(popupLists, 0, 1);
        l->addWidget(new QLabel(QStringLiteral("Result column:"), tsList), 1, 0);
        l->addWidget(txtListResultColumn, 1, 1);
        l->addWidget(new QLabel(QStringLiteral("Visible columns:"), tsList), 2, 0);
        l->addWidget(txtVisibleColumns2, 2, 1);
        l->addWidget(lblAvailableColumns, 3, 0);
        l->addWidget(lstColumns, 3, 1);
        l->addWidget(rbColumnAutoWidth, 4, 1);
        l->addWidget(rbShowSearch2, 5, 1);
        l->addWidget(new QLabel(QStringLiteral("Additional properties to set:"), tsList), 6, 0);
        l->addWidget(txtPropertiesToSet2, 6, 1);
    }
    // Tree page.
    tsTreeList = Named(new QWidget(RzPageControl1), "tsTreeList");
    {
        auto* l = new QGridLayout(tsTreeList);
        l->setContentsMargins(0, 0, 0, 0);
        rgFromType = Named(new TqvRadioGroup(QString(), {QStringLiteral("From Path"), QStringLiteral("From Property")}, 2,
                                             tsTreeList),
                           "rgFromType");
        rgFromType->SetItemIndex(0);
        popupObjectTree = Named(new TqvPathPopupEdit(tsTreeList), "popupObjectTree");
        rbShowSearch = Named(new QCheckBox(QStringLiteral("Show Search"), tsTreeList), "rbShowSearch");
        txtVisibleColumns = Memo(tsTreeList, "txtVisibleColumns");
        lstAvailbleProperties = SortedList(tsTreeList, "lstAvailbleProperties");
        txtPropertiesToSet = Memo(tsTreeList, "txtPropertiesToSet");
        txtShowOnlyTypes = Memo(tsTreeList, "txtShowOnlyTypes");
        lstTypes = SortedList(tsTreeList, "lstTypes");
        // As with rgFromType above, index 1 is the choice that loading and saving treat as true.
        rgReturnValueType = Named(new TqvRadioGroup(QStringLiteral(" Return Value: "),
                                                    {QStringLiteral("Relative Path"), QStringLiteral("Full Path")}, 2,
                                                    tsTreeList),
                                  "rgReturnValueType");
        rgReturnValueType->SetItemIndex(0);
        // Here index 0 is the choice saved as true, the reverse of the other two-way groups on
        // this page.
        rgShowLevels = Named(
            new TqvRadioGroup(QString(), {QStringLiteral("1 Level"), QStringLiteral("All Items")}, 2, tsTreeList),
            "rgShowLevels");
        rgShowLevels->SetItemIndex(1);
        l->addWidget(rgFromType, 0, 0, 1, 2);
        l->addWidget(popupObjectTree, 1, 0, 1, 2);
        l->addWidget(rbShowSearch, 2, 0, 1, 2);
        l->addWidget(new QLabel(QStringLiteral("Visible columns:"), tsTreeList), 3, 0);
        l->addWidget(new QLabel(QStringLiteral("Availble properties:"), tsTreeList), 3, 1);
        l->addWidget(txtVisibleColumns, 4, 0);
        l->addWidget(lstAvailbleProperties, 4, 1);
        l->addWidget(new QLabel(QStringLiteral("Properties to set:"), tsTreeList), 5, 0, 1, 2);
        l->addWidget(txtPropertiesToSet, 6, 0, 1, 2);
        l->addWidget(new QLabel(QStringLiteral("Only show items of type:"), tsTreeList), 7, 0);
        l->addWidget(new QLabel(QStringLiteral("Available types:"), tsTreeList), 7, 1);
        l->addWidget(txtShowOnlyTypes, 8, 0);
        l->addWidget(lstTypes, 8, 1);
        l->addWidget(rgReturnValueType, 9, 0);
        l->addWidget(rgShowLevels, 9, 1);
    }
    // Plugin page.
    tsExecutePlugin = Named(new QWidget(RzPageControl1), "tsExecutePlugin");
    {
        auto* l = new QFormLayout(tsExecutePlugin);
        l->setContentsMargins(0, 0, 0, 0);
        popupPluginToExecute = Named(new TqvPathPopupEdit(tsExecutePlugin), "popupPluginToExecute");
        popupPluginToExecute->RootPath = QStringLiteral("\\Plugins");
        txtPluginToExecuteButtonCaption = Named(new QLineEdit(tsExecutePlugin), "txtPluginToExecuteButtonCaption");
        txtPluginToExecuteParams = Named(new QLineEdit(tsExecutePlugin), "txtPluginToExecuteParams");
        // This box is hidden and has no row in the layout, yet it is loaded and saved like the
        // others. It carries the parameters through an edit so that they are not lost.
        txtPluginToExecuteParams->hide();
        l->addRow(QStringLiteral("Plugin to Execute:"), popupPluginToExecute);
        l->addRow(QStringLiteral("Button Caption:"), txtPluginToExecuteButtonCaption);
    }
    // An empty page: the automatic list has no settings, but its index needs a page like the
    // others.
    tsAuto = Named(new QWidget(RzPageControl1), "tsAuto");
    for (QWidget* page : {tsSimpleList, tsList, tsTreeList, tsExecutePlugin, tsAuto})
        RzPageControl1->addWidget(page);
    // Connected after the pages are added, because SetListType ignores an index that has no page
    // yet.
    connect(cmbListType, &QComboBox::currentIndexChanged, this, [this](int AIndex) { SetListType(AIndex); });
    cmbListType->setCurrentIndex(ltSimpleList);

    // Mirrored List and Tree settings; double clicks append columns.
    Mirror(txtVisibleColumns, txtVisibleColumns2);
    Mirror(txtPropertiesToSet, txtPropertiesToSet2);
    // The two boxes set each other without an endless loop, because setChecked sends no signal
    // when the state stays the same.
    connect(rbShowSearch, &QCheckBox::toggled, rbShowSearch2, &QCheckBox::setChecked);
    connect(rbShowSearch2, &QCheckBox::toggled, rbShowSearch, &QCheckBox::setChecked);
    connect(lstColumns, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* AItem) { AppendLine(txtVisibleColumns2, AItem->text()); });
    connect(lstAvailbleProperties, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* AItem) { AppendLine(txtVisibleColumns, AItem->text()); });
    // Sent on every change of the text, so the handler meets half-typed paths, and it also runs
    // when loading fills the box.
    connect(popupLists, &QLineEdit::textChanged, this, [this] { ListPathChanged(); });
    connect(popupObjectTree, &QLineEdit::textChanged, this, [this] { TreePathChanged(); });
    connect(cmbType, &QComboBox::currentTextChanged, this, [this] { ApplyKindOptions(); });

    // ---- Buttons.
    btnShowMeHow = Named(new QPushButton(QStringLiteral("Video"), this), "btnShowMeHow");
    // Push buttons in a dialog are auto-default, which lets a focused one take over the Enter key.
    // With this off here and on Cancel, Enter keeps going to OK.
    btnShowMeHow->setAutoDefault(false);
    SetShowMeHowButtonVisible(btnShowMeHow, QStringLiteral("Edit Property"));
    btnOK = Named(new QPushButton(QStringLiteral("OK"), this), "btnOK");
    btnOK->setDefault(true);
    btnCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");
    btnCancel->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    // Nothing needs undoing here: the two Execute methods copy the controls to the property only
    // after mrOk.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        AddToActionLog(QStringLiteral("Edit Property Window: Cancel button clicked"));
        SetModalResult(mrCancel);
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnShowMeHow);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* columns = new QHBoxLayout;
    columns->addWidget(left);
    columns->addWidget(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    // A fixed border sized to the content.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // With the fixed size constraint the form takes the size its layout asks for, so this minimum
    // gives the right column its room.
    right->setMinimumWidth(380);
    // Gives the option boxes their first state, for the type the box starts with.
    ApplyKindOptions();
}

// Translates captions through a table from design text to string number. The first run stores each
// control's design text on the control itself, and later runs look up that stored text instead of
// the caption shown. The method can so be repeated after a change of language: a label first made
// as "Name:" still finds number 50 when it already shows a translation.
void TEditPropertyForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(41000, QStringLiteral("Edit Property")));
    // The captions by their string numbers; each control keeps its design
    // text as the key.
    static const QHash<QString, int> ids = {
        {QStringLiteral("Name:"), 50}, {QStringLiteral("Type:"), 41001}, {QStringLiteral("Group:"), 41002},
        {QStringLiteral("Tool Hint:"), 41003}, {QStringLiteral("Expression"), 41004},
        {QStringLiteral("Remember Value"), 41005}, {QStringLiteral(" Slider Options "), 41006},
        {QStringLiteral("Min:"), 41007}, {QStringLiteral("Max:"), 41008}, {QStringLiteral("Tick Frequency:"), 41009},
        {QStringLiteral("Show Ticks"), 41010}, {QStringLiteral("Dimension Options"), 41011},
        {QStringLiteral("Image Options"), 41012}, {QStringLiteral("Transparent"), 41013},
        {QStringLiteral("Script Options"), 41014}, {QStringLiteral("Event"), 41015}, {QStringLiteral("Method"), 41016},
        {QStringLiteral("ShellExecute"), 41017}, {QStringLiteral("Parameters:"), 41018},
        {QStringLiteral("Store On Parent"), 41021}, {QStringLiteral("Store On Item"), 41022},
        {QStringLiteral("Input Condition:"), 41023}, {QStringLiteral("Input Units:"), 41028},
        {QStringLiteral("Units:"), 41029}, {QStringLiteral("Decimal Places:"), 41030}, {QStringLiteral("Hidden"), 41031},
        {QStringLiteral("Locked"), 41032}, {QStringLiteral("When creating new items of this type:"), 41033},
        {QStringLiteral("Calculate before inherit"), 41036}, {QStringLiteral("Pull From:"), 41037},
        {QStringLiteral("List Type:"), 41038}, {QStringLiteral("Only allow choosing from the list"), 41039},
        {QStringLiteral("Show Search"), 41046}, {QStringLiteral("Result column:"), 41047},
        {QStringLiteral("Visible columns:"), 41048}, {QStringLiteral("Column Auto Width"), 41049},
        {QStringLiteral("Additional properties to set:"), 41050}, {QStringLiteral("Properties to set:"), 41050},
        {QStringLiteral("Only show items of type:"), 41052}, {QStringLiteral(" Return Value: "), 41055},
        {QStringLiteral("Plugin to Execute:"), 41056}, {QStringLiteral("Button Caption:"), 41057}};
    const char* key = "qvDesignText";
    // A control whose design text is not in the table keeps its caption. The design text is also
    // the fallback handed to rs, so it must not be replaced by a translated one.
    auto localize = [&](QObject* AControl, const QString& AText, const std::function<void(const QString&)>& ASet) {
        QVariant design = AControl->property(key);
        if (!design.isValid()) {
            design = AText;
            AControl->setProperty(key, design);
        }
        const auto it = ids.constFind(design.toString());
        if (it != ids.constEnd())
            ASet(rs(it.value(), design.toString()));
    };
    for (QLabel* l : findChildren<QLabel*>())
        localize(l, l->text(), [l](const QString& T) { l->setText(T); });
    // Check boxes and radio buttons are QAbstractButtons too, so this loop reaches them along with
    // the push buttons.
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        if (b != btnOK && b != btnCancel)
            localize(b, b->text(), [b](const QString& T) { b->setText(T); });
    for (QGroupBox* g : findChildren<QGroupBox*>())
        localize(g, g->title(), [g](const QString& T) { g->setTitle(T); });
    // The group box and the check box share the design text "Input" but have different string
    // numbers. A table keyed by text cannot tell them apart, so they are set by hand.
    gbInput->setTitle(rs(41019, QStringLiteral("Input")));
    cbInput->setText(rs(41020, QStringLiteral("Input")));
    // All items of a group come in one string, split at its line breaks. A translation must keep
    // their number and order, because the index, not the caption, stands for the choice.
    rgCopyInherit->SetItems(rs(41034, QStringLiteral("Normal\nInherit\nIgnore")).split(QLatin1Char('\n')));
    rgFormulaResult->SetItems(rs(41035, QStringLiteral("Formula\nResult")).split(QLatin1Char('\n')));
    rgFromType->SetItems(rs(41051, QStringLiteral("From Path\nFrom Property")).split(QLatin1Char('\n')));
    rgShowLevels->SetItems({rs(41053, QStringLiteral("1 Level")), rs(41054, QStringLiteral("All Items"))});
}

// ---- Opening ----------------------------------------------------------------------------------

void TEditPropertyForm::FillGroups(TqvPropertyList* AList)
{
    // Collects each group name once, ignoring case, with the first spelling kept: "Size", "size",
    // "Cost" give Size and Cost. Properties without a group add nothing, and a null list leaves
    // the box without items.
    QStringList groups;
    for (int i = 0; AList && i < AList->Count(); ++i) {
        const QString g = AList->GetProperty(i)->Group();
        if (!g.isEmpty() && !groups.contains(g, Qt::CaseInsensitive))
            groups << g;
    }
    // Clearing an editable box empties its text, and filling it selects the first item. The text
    // is saved before and put back after; otherwise the property would silently move to the first
    // group or lose its own.
    const QString text = cmbGroup->currentText();
    cmbGroup->clear();
    cmbGroup->addItems(groups);
    cmbGroup->setCurrentText(text);
}

// Returns the new property, or null when there is no parent or the dialog was not ended with OK.
// FProperty stays empty while the dialog is open, which is how SaveControlsToProperty knows that
// it has to create a property and btnOKClick that there is no list to check the name against.
TqvProperty* TEditPropertyForm::ExecuteNew(TqvTreeObject* AParent, const QString& ADefaultGroup, QWidget* APopupParent)
{
    if (!AParent)
        return nullptr;
    std::unique_ptr<TEditPropertyForm> form(TqvForm::Create<TEditPropertyForm>(APopupParent));
    form->FParent = AParent;
    form->cmbGroup->setCurrentText(ADefaultGroup);
    form->cmbType->setCurrentText(QStringLiteral("Number"));
    form->FillGroups(AParent->Properties());
    if (form->ShowAndLog() != mrOk)
        return nullptr;
    form->SaveControlsToProperty();
    // SaveControlsToProperty puts a property into a list only when it replaces an older one, so a
    // new one comes back without a list and is added here. The index test keeps it from being
    // added twice.
    TqvProperty* p = form->FProperty.Get();
    if (p && AParent->Properties()->IndexOf(p) < 0)
        AParent->Properties()->Add(p);
    return p;
}

// AProperty is both input and output. A change of type deletes the object passed in and makes
// another, so after OK the pointer is set to what FProperty then holds. When there is no property
// or the dialog is cancelled, the result is false and the pointer stays as it was.
bool TEditPropertyForm::ExecuteEdit(TqvProperty*& AProperty, QWidget* APopupParent)
{
    if (!AProperty)
        return false;
    std::unique_ptr<TEditPropertyForm> form(TqvForm::Create<TEditPropertyForm>(APopupParent));
    // Both references are set before loading, because loading changes the list path and
    // ListPathChanged evaluates formulas through them.
    form->FProperty = AProperty;
    form->FParent = AProperty->Owner();
    form->LoadControlsFromProperty();
    form->FillGroups(AProperty->List());
    if (form->ShowAndLog() != mrOk)
        return false;
    form->SaveControlsToProperty();
    AProperty = form->FProperty.Get();
    // An edited definition counts as the property's own from now on. The pointer can be null here
    // while the method still returns true, so a caller has to test it as well as the result.
    if (AProperty)
        AProperty->SetIsInherited(false);
    return true;
}

// A window can get more than one show event. Logging, placing and focusing belong to the first, so
// a form that was moved is not centred again.
void TEditPropertyForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    if (FShown)
        return;
    FShown = true;
    AddToActionLog(QStringLiteral("Edit Property Window: shown"));
    // Comes before the placing, because the visible option boxes decide the height that is centred
    // below.
    ApplyKindOptions();
    if (QScreen* s = screen()) {
        // Centred on the screen, its top never above it.
        const QRect area = s->availableGeometry();
        // The frame rectangle includes the title bar, which must stay reachable. With a screen
        // area 700 high from 0 and a form 800 high, centring puts the top at -50, and the test
        // below brings it back to 0.
        QRect r = frameGeometry();
        r.moveCenter(area.center());
        if (r.top() < area.top())
            r.moveTop(area.top());
        move(r.topLeft());
    }
    txtName->setFocus();
}

void TEditPropertyForm::closeEvent(QCloseEvent* AEvent) { TqvForm::closeEvent(AEvent); }

int TEditPropertyForm::ShowAndLog()
{
    // However the form ends (OK, Cancel, the close box), it is logged once.
    const int result = ShowModal();
    AddToActionLog(QStringLiteral("Edit Property Window: closed"));
    return result;
}

// Gives the message that refuses a name, or an empty string when the name may be used. The name is
// compared trimmed, just as it is saved. AProperty itself is skipped, so that a property can keep
// its own name, and with a null list only an empty name is refused. The message quotes the other
// property's own spelling.
QString TEditPropertyForm::NameRefusal(const QString& AName, TqvPropertyList* AList, const TqvProperty* AProperty)
{
    const QString name = AName.trimmed();
    if (name.isEmpty())
        return QStringLiteral("A \"Name\" value must be aasigned to continue.  ");
    if (AList) {
        for (int i = 0; i < AList->Count(); ++i) {
            const TqvProperty* other = AList->GetProperty(i);
            if (other != AProperty && SameName(other->GetName(), name))
                return QStringLiteral("There is already a property named \"%1\".  Please choose another name.  ")
                    .arg(other->GetName());
        }
    }
    return QString();
}

// Ending with mrOk is what makes the callers save. A refused name returns before that, so the
// dialog stays open with everything that was entered.
void TEditPropertyForm::btnOKClick()
{
    // A new property of an existing name replaces that property (see
    // ExecuteNew); an existing one is not renamed onto another.
    TqvProperty* p = FProperty.Get();
    // For a new property p is null and so is the list, which leaves only the test for an empty
    // name.
    const QString refusal = NameRefusal(txtName->text(), p ? p->List() : nullptr, p);
    if (!refusal.isEmpty()) {
        DialogService()->MessageDlg(refusal, mtError, mbOK);
        txtName->setFocus();
        return;
    }
    AddToActionLog(QStringLiteral("Edit Property Window: Ok button clicked"));
    SetModalResult(mrOk);
}

// ---- Kind options and list pages ------------------------------------------------------------

void TEditPropertyForm::ApplyKindOptions()
{
    // At most one of the five boxes is shown, chosen by the exact type name. A type such as
    // "Number", or an empty type box, hides them all. Hidden boxes keep their contents, so
    // switching the type there and back loses nothing that was entered.
    const QString kind = cmbType->currentText();
    gbScriptOptions->setVisible(kind == QLatin1String("Script"));
    gbImageOptions->setVisible(kind == QLatin1String("Image"));
    gbLargeFileOptions->setVisible(kind == QLatin1String("Large File"));
    gbSliderOptions->setVisible(kind == QLatin1String("Slider"));
    gbDimensionOptions->setVisible(kind == QLatin1String("Dimension"));
    // The layout settles before the form takes its new size.
    QApplication::sendPostedEvents(this, QEvent::LayoutRequest);
    // Carries out the layout now instead of at the next event, and the fixed size constraint then
    // gives the form the size of the boxes left visible. The first showEvent needs that size for
    // centring.
    if (layout())
        layout()->activate();
}

// Keeps the type box and the page the same, whether the user picks in the box or loading sets the
// type. An index without a page, such as -1 from a box with no selection, changes neither.
void TEditPropertyForm::SetListType(int AIndex)
{
    if (AIndex < 0 || AIndex >= RzPageControl1->count())
        return;
    // Setting the box sends the signal that calls this method again. On that inner call the two
    // indexes are already equal, so the recursion ends one level down.
    if (cmbListType->currentIndex() != AIndex)
        cmbListType->setCurrentIndex(AIndex);
    RzPageControl1->setCurrentIndex(AIndex);
}

// Ties two memos together in both directions, so that an edit in either one appears in the other.
void TEditPropertyForm::Mirror(QPlainTextEdit* A, QPlainTextEdit* B)
{
    // setPlainText sends textChanged, which would copy the text straight back. The comparison ends
    // this after one round: A changes, B is set, and B's signal finds both texts equal. It also
    // spares the memo being typed in, since setPlainText resets the cursor and the undo history.
    auto copy = [](QPlainTextEdit* AFrom, QPlainTextEdit* ATo) {
        if (ATo->toPlainText() != AFrom->toPlainText())
            ATo->setPlainText(AFrom->toPlainText());
    };
    connect(A, &QPlainTextEdit::textChanged, this, [A, B, copy] { copy(A, B); });
    connect(B, &QPlainTextEdit::textChanged, this, [A, B, copy] { copy(B, A); });
}

// Puts the text on a line of its own at the end: "Name" plus "Cost" gives two lines, "Name"
// already ended by a line break gives the same two, and an empty memo gets "Cost" alone. A name
// that is already listed is added again. The change reaches the mirrored memo through its signal.
void TEditPropertyForm::AppendLine(QPlainTextEdit* AMemo, const QString& ALine)
{
    QString text = AMemo->toPlainText();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    AMemo->setPlainText(text + ALine);
}

// Finds the list that the path names and offers its columns. This runs while the path is being
// typed, so finding nothing is normal: it then returns quietly, and the columns of the last list
// found stay in place.
void TEditPropertyForm::ListPathChanged()
{
    const QString text = popupLists->text();
    TqvTreeObject* root = RootObject();
    if (!root || text.isEmpty())
        return;
    TqvTreeObject* found = root->FindObject(text);
    if (!found) {
        // The text may be a formula giving the path.
        Value v;
        // An existing property evaluates the formula itself; for a new one the parent's properties
        // evaluate it as a text property would. An unfinished formula may raise an error, which is
        // dropped because the user may still be typing.
        try {
            if (TqvProperty* p = FProperty.Get())
                p->CalculateValue(text, v, true);
            else if (TqvTreeObject* parent = FParent.Get())
                v = parent->Properties()->CalculateAs(TqvTextProperty::StaticClass(), text);
        } catch (const std::exception&) {
            return;
        }
        // A result equal to the text has just been searched for without success, so only a
        // different path is looked up.
        const QString path = VarToStringDef(v, QString());
        if (!path.isEmpty() && path != text)
            found = root->FindObject(path);
    }
    if (!found)
        return;
    // Hidden first and shown again only for a database list, so an object of another kind does not
    // leave the former list's columns on view.
    lblAvailableColumns->hide();
    lstColumns->hide();
    if (auto* list = dynamic_cast<TqvADOList*>(found)) {
        lblAvailableColumns->show();
        lstColumns->show();
        // A wrong connection or statement is reported; the lists stay.
        try {
            LoadColumnsFromADOConnection(list);
        } catch (const EqvException& e) {
            DialogService()->MessageDlg(e.Message(), mtError, mbOK);
        } catch (const std::exception& e) {
            DialogService()->MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
        }
    }
}

// Fills the column list and the result column box with the field names of the list's query. A null
// list, or one whose data set is not a query, leaves both as they are.
void TEditPropertyForm::LoadColumnsFromADOConnection(TqvADOList* AList)
{
    if (!AList)
        return;
    // The data set is owned here and freed at the end; list below points into it and is valid only
    // as long as ds is.
    std::unique_ptr<TqvDataSet> ds(AList->MakeDataSet());
    auto* list = dynamic_cast<TqvQueryDataSet*>(ds.get());
    if (!list)
        return;
    // The list's own connection and statement, its field names only.
    TqvQueryFieldsDataSet query;
    query.ConnectionString = list->ConnectionString;
    query.SQL = list->SQL;
    // A wrong connection or statement raises before the lists change.
    query.Open();
    // Copied out before Close, so that the boxes are filled from a copy that no longer depends on
    // the query.
    const QStringList fields = query.Fields;
    query.Close();
    lstColumns->clear();
    lstColumns->addItems(fields);
    // Clearing and refilling would replace the chosen column by the first field. The text is put
    // back even when the fields do not contain it.
    const QString result = txtListResultColumn->currentText();
    txtListResultColumn->clear();
    txtListResultColumn->addItems(fields);
    txtListResultColumn->setCurrentText(result);
}

// Offers the properties and the type of the object that the path names. Unlike ListPathChanged it
// does not try the text as a formula, so a path given by a formula leaves both lists as they were.
void TEditPropertyForm::TreePathChanged()
{
    TqvTreeObject* root = RootObject();
    const QString text = popupObjectTree->text();
    TqvTreeObject* found = root && !text.isEmpty() ? root->FindObject(text) : nullptr;
    if (!found)
        return;
    lstAvailbleProperties->clear();
    TqvPropertyList* props = found->Properties();
    for (int i = 0; i < props->Count(); ++i)
        lstAvailbleProperties->addItem(props->GetProperty(i)->GetName());
    lstTypes->clear();
    // Only the found object's own type is offered, not the types of the objects below it; others
    // have to be typed into the memo.
    if (TqvProperty* type = props->ByName(QStringLiteral("Type"))) {
        const QString t = type->GetResultText();
        if (!t.isEmpty())
            lstTypes->addItem(t);
    }
}

// ---- Loading and saving ---------------------------------------------------------------------

void TEditPropertyForm::LoadControlsFromProperty()
{
    // Setting the controls sets off their handlers as a user's edits would: the type shows its
    // option box, the paths fill the lists of columns and properties, and the tree page's memos
    // fill those on the list page. With no property the form stays as it was built.
    TqvProperty* p = FProperty.Get();
    if (!p)
        return;
    txtName->setText(p->GetName().trimmed());
    // A kind the list does not offer leaves the box empty (-1).
    cmbType->setCurrentIndex(cmbType->findText(p->DefaultPropertyClassIdentifier()));
    cmbGroup->setCurrentText(p->Group());
    txtToolHint->setText(p->ToolHint());
    cbRememberValue->setChecked(p->RememberValue());
    cbExpression->setChecked(p->Expression());
    // Set directly as well, because toggled is not sent when the box already has the loaded state.
    // The input condition below is treated the same way.
    pnlExpressionType->setVisible(p->Expression());
    pnlExpressionType->SetItemIndex(int(p->ExpressionType()));
    cbParseFormula->setChecked(p->ParseFormula());
    cbInput->setChecked(p->IsInput());
    txtInputCondition->setText(p->InputCondition());
    txtInputCondition->setEnabled(cbInput->isChecked());
    // Of such a pair only the call with true has an effect: Qt refuses to uncheck the checked
    // button of an exclusive set, and checking the other one clears it. The order of the calls
    // therefore does not matter, and the same goes for the script and dimension radios below.
    rbStoreOnItem->setChecked(p->InputType() == inpStoreLocal);
    rbStoreOnParent->setChecked(p->InputType() == inpStoreParent);
    cmbUnits->setCurrentText(p->Units());
    cmbInputUnits->setCurrentText(p->InputUnits());
    txtDecimalPlaces->setText(p->DecimalPlaces());
    cbHidden->setChecked(p->UserHidden());
    cbLocked->setChecked(p->UserLocked());
    txtPullFrom->setText(p->PullFrom());
    // Normal is preset because InheritActionToRadios leaves copy alone for an action it does not
    // know.
    int copy = ciNormal, formulaResult = -1;
    InheritActionToRadios(p->InheritAction(), copy, formulaResult);
    rgCopyInherit->SetItemIndex(copy);
    // Ignore gives -1, and the group then keeps its start choice, Formula.
    if (formulaResult >= 0)
        rgFormulaResult->SetItemIndex(formulaResult);
    cbCalcBefore->setChecked(p->CalculateBefore());
    SetListType(int(p->ListType()));
    txtSimpleList->setPlainText(p->SimpleList());
    cbParseListFormulas->setChecked(p->ParseFormulaInList());
    cbFixedList->setChecked(p->FixedSimpleList());
    // A changed text runs ListPathChanged at once, which may evaluate a formula or open the list's
    // query before the form is shown. The result column is set after it, so the property's own
    // value is what remains in the box.
    popupLists->setText(p->GetListText());
    txtListResultColumn->setCurrentText(p->ListResultColumn());
    rbColumnAutoWidth->setChecked(p->ListColumnAutoWidth());
    rgFromType->SetItemIndex(p->ListFromProperty() ? 1 : 0);
    popupObjectTree->setText(p->TreeList());
    rbShowSearch->setChecked(p->ListShowSearch());
    txtVisibleColumns->setPlainText(p->ListVisibleColumnsInDropdown());
    txtPropertiesToSet->setPlainText(p->ListPropertiesToSet());
    txtShowOnlyTypes->setPlainText(p->ListShowOnlyTypes());
    rgReturnValueType->SetItemIndex(p->ListReturnFullPath() ? 1 : 0);
    // Turned round on purpose: true is index 0, the "1 Level" item, and saving reads it back the
    // same way.
    rgShowLevels->SetItemIndex(p->ListShow1Level() ? 0 : 1);
    popupPluginToExecute->setText(p->PluginToExecute());
    txtPluginToExecuteButtonCaption->setText(p->PluginToExecuteButtonCaption());
    txtPluginToExecuteParams->setText(p->PluginToExecuteParams());
    // The options of one kind are loaded only from a property of that kind. For other properties
    // these controls keep their start values, which are what gets saved if the user switches to
    // that kind.
    if (auto* s = dynamic_cast<TqvScriptProperty*>(p)) {
        rbScriptEvent->setChecked(s->ScriptType() == sptEvent);
        rbScriptMethod->setChecked(s->ScriptType() == sptMethod);
        rbPascal->setChecked(s->ScriptLanguage() == qvlPascal);
        rbBasic->setChecked(s->ScriptLanguage() == qvlBasic);
        rbExecute->setChecked(s->ScriptLanguage() == qvlExecute);
        txtScriptParameters->setPlainText(s->Parameters());
    }
    if (auto* f = dynamic_cast<TqvLargeFileProperty*>(p))
        cbLargeImageUsePropName->setChecked(f->UseNameForFileName());
    if (auto* i = dynamic_cast<TqvImageProperty*>(p))
        cbImageTransparent->setChecked(i->Transparent());
    if (auto* s = dynamic_cast<TqvSliderProperty*>(p)) {
        txtSliderMin->setValue(s->Min());
        txtSliderMax->setValue(s->Max());
        txtSliderTickFrequency->setValue(s->TickFrequency());
        cbSliderShowTicks->setChecked(s->ShowTicks());
    }
    if (auto* d = dynamic_cast<TqvDimensionProperty*>(p)) {
        rdDimenKindEnglish->setChecked(d->DimensionKind() == dpkEnglish);
        rdDimenKindFIS->setChecked(d->DimensionKind() == dpkFIS);
        rdDimenKindMetric->setChecked(d->DimensionKind() == dpkMetric);
    }
    // The type box sends no signal when its index stays the same, for example for a property of
    // the first type offered, so the option boxes are set here in any case.
    ApplyKindOptions();
}

// Works in three steps: find the class for the chosen type, replace the property when its class
// differs or create one when there is none, then write every control inside one update block.
// Afterwards FProperty may hold a different object, so a pointer taken before the call must not be
// used. A replacement joins the list of the old property here, while an entirely new property is
// left without a list for ExecuteNew to add.
void TEditPropertyForm::SaveControlsToProperty()
{
    // A kind the list does not offer (an empty box) keeps the property's
    // own class: no class found must never lose the property.
    TqvClass cls = nullptr;
    if (!cmbType->currentText().isEmpty())
        cls = FindQvPropertyClass(cmbType->currentText());
    TqvProperty* old = FProperty.Get();
    // Without a class from the box an existing property keeps its own, and a new one becomes a
    // Number.
    if (!cls)
        cls = old ? old->ClassType() : TqvNumberProperty::StaticClass();
    TqvPropertyList* list = nullptr;
    // A property of unchanged class is edited in place and keeps its identity. Changing Number to
    // Text, for example, reads the old property's XML, deletes it, and gives that XML to a new
    // Text property.
    if (!old || old->ClassType() != cls) {
        QString xml;
        if (old) {
            AddToActionLog(QStringLiteral("Property of type ") + QString::fromLatin1(old->ClassType()->ClassName) +
                           QStringLiteral(" being recreated as type ") + QString::fromLatin1(cls->ClassName));
            // The list and the XML have to be read before Delete, and FProperty is cleared so that
            // it no longer refers to the deleted object.
            list = old->List();
            xml = old->GetAsXML();
            old->Delete();
            FProperty.Clear();
        }
        TqvProperty* p = TqvProperty::NewOf(cls);
        // The XML goes in first and the controls are written over it. What it holds beyond the
        // form's controls carries over to the new class, while everything shown in the form has
        // the last word.
        if (!xml.isEmpty())
            p->SetAsXML(xml);
        FProperty = p;
    }
    TqvProperty* p = FProperty.Get();
    // From here on endUpdate has to run exactly once on every way out, which is why both the
    // normal end and the catch below call it.
    p->BeginUpdate();
    auto endUpdate = [p] {
        // The inheriting properties are not told now: the properties dialog
        // applies the type to them when it closes.
        TqvSimplePropertyList*& inheritors = TInheritorsAccess::Of(p);
        // The property's own pointer is exchanged for a list on this stack frame, so it must be
        // put back before the lambda ends, on the normal path and on an exception alike. Otherwise
        // the property would be left pointing at a list that no longer exists.
        TqvSimplePropertyList* aside = inheritors;
        TqvSimplePropertyList empty;
        inheritors = &empty;
        try {
            p->EndUpdate();
        } catch (...) {
            inheritors = aside;
            throw;
        }
        inheritors = aside;
    };
    try {
        p->SetName(txtName->text().trimmed());
        p->SetGroup(cmbGroup->currentText());
        p->SetToolHint(txtToolHint->text());
        p->SetIsInput(cbInput->isChecked());
        p->SetInputCondition(txtInputCondition->text());
        p->SetInputUnits(cmbInputUnits->currentText());
        p->SetUnits(cmbUnits->currentText());
        p->SetDecimalPlaces(txtDecimalPlaces->text());
        // Everything but "Store On Parent" is saved as stored locally, so no state of the two
        // buttons leaves the setting undefined.
        p->SetInputType(rbStoreOnParent->isChecked() ? inpStoreParent : inpStoreLocal);
        // The casts test the property as it is now, after a possible change of class, so only the
        // options of the chosen type are written and entries left in hidden boxes are ignored.
        if (auto* s = dynamic_cast<TqvScriptProperty*>(p)) {
            s->SetScriptType(rbScriptMethod->isChecked() ? sptMethod : sptEvent);
            // Pascal is the fallback when neither of the other two languages is checked.
            s->SetScriptLanguage(rbBasic->isChecked() ? qvlBasic : rbExecute->isChecked() ? qvlExecute : qvlPascal);
            s->SetParameters(txtScriptParameters->toPlainText());
        }
        if (auto* f = dynamic_cast<TqvLargeFileProperty*>(p))
            f->SetUseNameForFileName(cbLargeImageUsePropName->isChecked());
        // The picture's formula stays: a page's image names its file there.
        if (auto* i = dynamic_cast<TqvImageProperty*>(p))
            i->SetTransparent(cbImageTransparent->isChecked());
        if (auto* s = dynamic_cast<TqvSliderProperty*>(p)) {
            s->SetMin(txtSliderMin->value());
            s->SetMax(txtSliderMax->value());
            s->SetTickFrequency(txtSliderTickFrequency->value());
            s->SetShowTicks(cbSliderShowTicks->isChecked());
        }
        if (auto* d = dynamic_cast<TqvDimensionProperty*>(p))
            d->SetDimensionKind(rdDimenKindMetric->isChecked() ? dpkMetric
                                : rdDimenKindFIS->isChecked()  ? dpkFIS
                                                               : dpkEnglish);
        // Ignore keeps Ignore whatever the Formula/Result choice.
        p->SetInheritAction(InheritActionFromRadios(rgCopyInherit->ItemIndex(), rgFormulaResult->ItemIndex()));
        p->SetCalculateBefore(cbCalcBefore->isChecked());
        p->SetPullFrom(txtPullFrom->text());
        // A box with no selection gives -1; the maximum turns it into 0, the first list type, so
        // no negative number is cast to the enumeration. The expression type below is handled
        // alike.
        p->SetListType(TListType(std::max(0, cmbListType->currentIndex())));
        p->SetSimpleList(txtSimpleList->toPlainText());
        p->SetFixedSimpleList(cbFixedList->isChecked());
        p->SetParseFormulaInList(cbParseListFormulas->isChecked());
        p->SetList(popupLists->text());
        p->SetListResultColumn(txtListResultColumn->currentText());
        p->SetTreeList(popupObjectTree->text());
        p->SetListFromProperty(rgFromType->ItemIndex() == 1);
        p->SetListShowSearch(rbShowSearch->isChecked());
        p->SetListColumnAutoWidth(rbColumnAutoWidth->isChecked());
        p->SetListVisibleColumnsInDropdown(txtVisibleColumns->toPlainText());
        p->SetListPropertiesToSet(txtPropertiesToSet->toPlainText());
        p->SetListShowOnlyTypes(txtShowOnlyTypes->toPlainText());
        p->SetListReturnFullPath(rgReturnValueType->ItemIndex() == 1);
        // Index 0 is "1 Level", the counterpart of the turned-round test in
        // LoadControlsFromProperty.
        p->SetListShow1Level(rgShowLevels->ItemIndex() == 0);
        p->SetPluginToExecute(popupPluginToExecute->text());
        p->SetPluginToExecuteButtonCaption(txtPluginToExecuteButtonCaption->text());
        // Comes from the hidden box, which hands back the parameters it was loaded with.
        p->SetPluginToExecuteParams(txtPluginToExecuteParams->text());
        p->SetExpression(cbExpression->isChecked());
        p->SetExpressionType(TExpressionType(std::max(0, pnlExpressionType->ItemIndex())));
        p->SetRememberValue(cbRememberValue->isChecked());
        p->SetParseFormula(cbParseFormula->isChecked());
        p->SetUserLocked(cbLocked->isChecked());
        p->SetUserHidden(cbHidden->isChecked());
        // Set only when a property was replaced. The new one joins the list after its name and
        // settings are in place, and still inside the update block.
        if (list)
            list->Add(p);
    } catch (...) {
        // Closes the update block before the error is passed on, so the property is not left in an
        // open update. Settings written before the error stay; nothing is rolled back here.
        endUpdate();
        throw;
    }
    endUpdate();
}
