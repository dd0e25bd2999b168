#pragma once
// The property definition editor ("Edit Property"): the kind, name, group,
// input options, units, flags, inheritance behaviour, list settings and the
// options of particular kinds of one property. Loading copies every
// attribute into a control, OK copies every control back; a changed kind
// re-creates the property as an object of the new class from the old one's
// stored text, so name, formula, GUID and settings carry over.
#include "model/qvObjectGuard.h"
#include "model/qvProperties.h"
#include "shell/forms/qvForm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class TqvADOList;
class TqvPathPopupEdit;
class TqvRadioGroup;
class TqvTreeObject;

class TEditPropertyForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TEditPropertyForm(QWidget* AParent = nullptr);

    // Defines a new property of AParent; it is added to AParent's properties
    // (replacing one of the same name) and returned, nil when cancelled.
    static TqvProperty* ExecuteNew(TqvTreeObject* AParent, const QString& ADefaultGroup, QWidget* APopupParent = nullptr);
    // Defines an existing property; true on OK. A changed kind re-creates
    // the property and AProperty becomes the new object.
    static bool ExecuteEdit(TqvProperty*& AProperty, QWidget* APopupParent = nullptr);

    void LoadControlsFromProperty();
    void SaveControlsToProperty();
    // Fills "Available columns:" and the result-column box with the field
    // names of the list's query; no row is read.
    void LoadColumnsFromADOConnection(TqvADOList* AList);
    // Shows the option boxes of the kind in the kind box.
    void ApplyKindOptions();
    // OK: refused with NameRefusal's message while the name is empty or, for
    // an existing property, another property's name.
    void btnOKClick();
    // Why AName cannot name AProperty among the properties of AList: the
    // message when its trimmed text is empty or another property of the list
    // has that name (compared as property names are: ignoring case and
    // blanks); empty when it can. Without a list only emptiness counts.
    static QString NameRefusal(const QString& AName, TqvPropertyList* AList, const TqvProperty* AProperty);
    TqvProperty* Property() const { return FProperty.Get(); }
    void Localize() override;

    // ---- Controls -------------------------------------------------------------------------------
    QLineEdit* txtName;
    QComboBox* cmbType;
    QComboBox* cmbGroup;
    QLineEdit* txtToolHint;
    QCheckBox* cbRememberValue;
    QCheckBox* cbExpression;
    TqvRadioGroup* pnlExpressionType;
    QCheckBox* cbParseFormula;
    QGroupBox* gbInput;
    QCheckBox* cbInput;
    QLineEdit* txtInputCondition;
    QRadioButton* rbStoreOnItem;
    QRadioButton* rbStoreOnParent;
    QComboBox* cmbUnits;
    QComboBox* cmbInputUnits;
    QLineEdit* txtDecimalPlaces;
    QCheckBox* cbHidden;
    QCheckBox* cbLocked;
    QLineEdit* txtPullFrom;
    QGroupBox* gbInherit;
    TqvRadioGroup* rgCopyInherit;
    TqvRadioGroup* rgFormulaResult;
    QCheckBox* cbCalcBefore;
    QComboBox* cmbListType;
    QStackedWidget* RzPageControl1;
    QWidget* tsSimpleList;
    QWidget* tsList;
    QWidget* tsTreeList;
    QWidget* tsExecutePlugin;
    QWidget* tsAuto;
    QPlainTextEdit* txtSimpleList;
    QCheckBox* cbParseListFormulas;
    QCheckBox* cbFixedList;
    TqvPathPopupEdit* popupLists;
    QComboBox* txtListResultColumn;
    QPlainTextEdit* txtVisibleColumns2;
    QLabel* lblAvailableColumns;
    QListWidget* lstColumns;
    QCheckBox* rbColumnAutoWidth;
    QCheckBox* rbShowSearch2;
    QPlainTextEdit* txtPropertiesToSet2;
    TqvRadioGroup* rgFromType;
    TqvPathPopupEdit* popupObjectTree;
    QCheckBox* rbShowSearch;
    QPlainTextEdit* txtVisibleColumns;
    QListWidget* lstAvailbleProperties;
    QPlainTextEdit* txtPropertiesToSet;
    QPlainTextEdit* txtShowOnlyTypes;
    QListWidget* lstTypes;
    TqvRadioGroup* rgReturnValueType;
    TqvRadioGroup* rgShowLevels;
    TqvPathPopupEdit* popupPluginToExecute;
    QLineEdit* txtPluginToExecuteButtonCaption;
    QLineEdit* txtPluginToExecuteParams;
    QGroupBox* gbScriptOptions;
    QRadioButton* rbScriptEvent;
    QRadioButton* rbScriptMethod;
    QRadioButton* rbPascal;
    QRadioButton* rbBasic;
    QRadioButton* rbExecute;
    QPlainTextEdit* txtScriptParameters;
    QGroupBox* gbImageOptions;
    QCheckBox* cbImageTransparent;
    QGroupBox* gbSliderOptions;
    QSpinBox* txtSliderMin;
    QSpinBox* txtSliderMax;
    QSpinBox* txtSliderTickFrequency;
    QCheckBox* cbSliderShowTicks;
    QGroupBox* gbDimensionOptions;
    QRadioButton* rdDimenKindEnglish;
    QRadioButton* rdDimenKindFIS;
    QRadioButton* rdDimenKindMetric;
    QGroupBox* gbLargeFileOptions;
    QCheckBox* cbLargeImageUsePropName;
    QPushButton* btnShowMeHow;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
    int ShowAndLog();
    void SetListType(int AIndex);
    void FillGroups(TqvPropertyList* AList);
    void ListPathChanged();
    void TreePathChanged();
    void AppendLine(QPlainTextEdit* AMemo, const QString& ALine);
    void Mirror(QPlainTextEdit* A, QPlainTextEdit* B);

    TqvGuardedRef<TqvProperty> FProperty;
    // The item a new property is defined for: its properties evaluate the
    // List box's text while no property exists yet.
    TqvGuardedRef<TqvTreeObject> FParent;
    bool FShown = false;
};
