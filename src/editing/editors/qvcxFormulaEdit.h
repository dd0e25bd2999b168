#pragma once
// The formula editors: a one-line edit for Number, Text and Dimension
// properties and every property edited as a formula, and a memo for Memo
// properties. Their ellipsis opens the formula editor dialog. On a form, a
// one-line editor whose formula is an expression shows the result while it
// is idle and the formula while it has the focus.
#include "editing/editors/qvcxCustomEdit.h"

#include <functional>

// An expression: contains " := ", or both "[" and "]" in any order.
bool IsExpressionFormula(const QString& AFormula);

class TqvcxFormulaEdit : public TqvcxCustomEdit
{
    Q_OBJECT
public:
    explicit TqvcxFormulaEdit(QWidget* AParent = nullptr);

    // The property's formula as last loaded or typed, its result as text,
    // and whether the editor switches between the two.
    QString sActualFormula;
    QString sParsedFormula;
    bool bHasExpression = false;

    // Called by a form host after it has filled the three fields: entering
    // shows the formula all selected, leaving shows the result again.
    // Grids never call it.
    void Initialize();

    // The enter and exit handlers Initialize installs; nothing for a sender
    // that is no formula editor.
    static void EditEnter(QObject* ASender);
    static void EditExit(QObject* ASender);
    std::function<void(QObject*)> OnEnter;
    std::function<void(QObject*)> OnExit;

protected:
    void DoButtonClick(int AIndex) override;
    void focusInEvent(QFocusEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
    // A click that focused the editor: its press and release keep the text
    // selected.
    bool FSelectAllOnClick = false;
    Qt::FocusReason FFocusReason = Qt::OtherFocusReason;
};

class TqvcxMemoFormulaEdit : public TqvcxCustomMemo
{
    Q_OBJECT
public:
    explicit TqvcxMemoFormulaEdit(QWidget* AParent = nullptr);

protected:
    void DoButtonClick(int AIndex) override;
};
