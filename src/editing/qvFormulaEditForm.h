#pragma once
// "Formula Editor": composes one formula text in a multi-line box, with a
// toolbar that inserts operators, parentheses and property references at the
// caret, a menu that wraps the selection in parentheses or a rounding
// function, and a line under the text with what the formula comes to. It
// hands the text back and never writes the property itself.
#include "model/qvObjectGuard.h"
#include "shell/forms/qvForm.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QToolButton;
class QWidget;
class TqvProperty;

// The caption given to the dialog when it edits a property's formula.
QString lsFormulaEditor();

class TFormulaEditForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TFormulaEditForm(QWidget* AParent = nullptr);
    ~TFormulaEditForm() override;
    void Localize() override;

    // Shows AFormula for editing; tags resolve relative to AProperty (may be
    // nil). True on OK, AFormula then holding the edited text; on Cancel or
    // Escape false and AFormula as it was.
    static bool Execute(QString& AFormula, TqvProperty* AProperty, QWidget* AParent = nullptr);

    TqvProperty* Property() const { return FProperty.Get(); }
    void SetProperty(TqvProperty* AProperty);

    // The result line: nothing without a property; the result when every
    // tag resolves, else the formula with the failed tags' error texts.
    void cxMemo1PropertiesChange();
    // The operator and parenthesis buttons: the caption replaces the selection.
    void tbInsertPlusPropertyClick(QAction* AButton);
    // The special menu: wraps the selection (the whole text when none).
    void N2Click(QAction* AItem);
    // Opens the property reference picker; its reference replaces the selection.
    void tbInsertPropertyFormulaClick();

    QPlainTextEdit* cxMemo1 = nullptr;
    QToolBar* Toolbar = nullptr;
    QAction* tbInsertPropertyFormula = nullptr;
    QAction* tbInsertPlusProperty = nullptr;
    QAction* tbInsertSubtractProperty = nullptr;
    QAction* tbInsertMultiplyProperty = nullptr;
    QAction* tbInsertDivideProperty = nullptr;
    QAction* tbInsertLeftParanProperty = nullptr;
    QAction* tbInsertRightParanProperty = nullptr;
    QToolButton* tbInsertSpecial = nullptr;
    QMenu* pmInsertSpecial = nullptr;
    QAction* N2 = nullptr;
    QAction* RoundUp1 = nullptr;
    QAction* RoundDown1 = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* ttlResult = nullptr;
    QLabel* lblResult = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    TqvGuardedRef<TqvProperty> FProperty;
};
