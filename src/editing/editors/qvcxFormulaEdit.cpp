#include "editing/editors/qvcxFormulaEdit.h"

#include "base/qvIgnoreEvent.h"
#include "editing/editors/qvPropertyEditorDelegate.h"
#include "editing/qvFormulaEditForm.h"

#include <QFocusEvent>
#include <QPointer>

bool IsExpressionFormula(const QString& AFormula)
{
    return AFormula.contains(QLatin1String(" := "))
           || (AFormula.contains(QLatin1Char('[')) && AFormula.contains(QLatin1Char(']')));
}

namespace {
// Opens the formula editor on AText; true with the new text on OK.
bool EditInFormulaEditor(QWidget* AEditor, TqvProperty* AProperty, QString& AText)
{
    if (PropertyLocked(AProperty))
        return false;
    // A grid keeps its cell editor open while the dialog has the focus.
    QPointer<QWidget> editor(AEditor);
    if (editor)
        editor->setProperty(cButtonDialogOpen, true);
    const bool ok = TFormulaEditForm::Execute(AText, AProperty, AEditor ? AEditor->window() : nullptr);
    if (editor)
        editor->setProperty(cButtonDialogOpen, QVariant());
    return ok;
}
} // namespace

// ---- TqvcxFormulaEdit --------------------------------------------------------------------

TqvcxFormulaEdit::TqvcxFormulaEdit(QWidget* AParent) : TqvcxCustomEdit(AParent)
{
    AddButton(EllipsisIcon(), QStringLiteral("Formula Editor"));
}

void TqvcxFormulaEdit::Initialize()
{
    OnEnter = &TqvcxFormulaEdit::EditEnter;
    OnExit = &TqvcxFormulaEdit::EditExit;
}

void TqvcxFormulaEdit::EditEnter(QObject* ASender)
{
    auto* edit = qobject_cast<TqvcxFormulaEdit*>(ASender);
    if (!edit)
        return;
    // No event loop runs here: the focus moves inside the handling of a
    // press, and a loop would deliver the queued release before that press.
    if (edit->bHasExpression) {
        TqvIgnoreEvents ignore;
        edit->setText(edit->sActualFormula);
    }
    edit->selectAll();
    // The press and release of the click that brought the focus would move
    // the cursor: they select the whole text again.
    edit->FSelectAllOnClick = edit->FFocusReason == Qt::MouseFocusReason;
}

void TqvcxFormulaEdit::EditExit(QObject* ASender)
{
    auto* edit = qobject_cast<TqvcxFormulaEdit*>(ASender);
    if (!edit)
        return;
    // The typed value was posted by the editing-finished signal before this
    // handler. The switch runs without an event loop: the focus leaves
    // inside the press of the control clicked next, and a loop here would
    // deliver that click's release first, so the click would be lost.
    // Detached while the text is switched, so that the switch cannot start
    // them again.
    edit->OnEnter = nullptr;
    edit->OnExit = nullptr;
    edit->FSelectAllOnClick = false;
    struct TReattach
    {
        TqvcxFormulaEdit* Edit;
        ~TReattach() { Edit->Initialize(); }
    } reattach{edit};
    if (!edit->bHasExpression)
        return;
    TqvIgnoreEvents ignore;
    edit->setText(edit->sParsedFormula);
}

void TqvcxFormulaEdit::focusInEvent(QFocusEvent* AEvent)
{
    FFocusReason = AEvent->reason();
    TqvcxCustomEdit::focusInEvent(AEvent);
    // A copy: the handler may detach itself.
    if (const auto handler = OnEnter)
        handler(this);
}

void TqvcxFormulaEdit::focusOutEvent(QFocusEvent* AEvent)
{
    TqvcxCustomEdit::focusOutEvent(AEvent);
    if (const auto handler = OnExit)
        handler(this);
}

void TqvcxFormulaEdit::mousePressEvent(QMouseEvent* AEvent)
{
    TqvcxCustomEdit::mousePressEvent(AEvent);
    if (FSelectAllOnClick)
        selectAll();
}

void TqvcxFormulaEdit::mouseReleaseEvent(QMouseEvent* AEvent)
{
    TqvcxCustomEdit::mouseReleaseEvent(AEvent);
    if (FSelectAllOnClick)
        selectAll();
    FSelectAllOnClick = false;
}

void TqvcxFormulaEdit::DoButtonClick(int)
{
    QString text = this->text();
    if (EditInFormulaEditor(this, ActiveProperties()->qvProperty(), text))
        SetTypedText(text);
}

// ---- TqvcxMemoFormulaEdit ------------------------------------------------------------------

TqvcxMemoFormulaEdit::TqvcxMemoFormulaEdit(QWidget* AParent) : TqvcxCustomMemo(AParent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    AddButton(EllipsisIcon(), QStringLiteral("Formula Editor"));
    PropertiesChanged();
}

void TqvcxMemoFormulaEdit::DoButtonClick(int)
{
    QString text = toPlainText();
    if (EditInFormulaEditor(this, ActiveProperties()->qvProperty(), text))
        SetTypedText(text);
}
