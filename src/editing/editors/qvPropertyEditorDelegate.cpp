/*
 * Connects a grid's cells to the property editors. createEditor asks the host for settings and has
 * the factory build the editor, setEditorData fills it, and setModelData carries its text back
 * through the host's handler or the model. An immediate post takes that same way back, because it
 * emits commitData. The event filter keeps an editor alive while a dialog has the focus.
 */
#include "editing/editors/qvPropertyEditorDelegate.h"

#include "editing/editors/qvPropertyEditors.h"

#include <QApplication>
#include <QEvent>

TqvPropertyEditorDelegate::TqvPropertyEditorDelegate(QObject* AParent) : QStyledItemDelegate(AParent) {}

QWidget* TqvPropertyEditorDelegate::createEditor(QWidget* AParent, const QStyleOptionViewItem&,
                                                 const QModelIndex& AIndex) const
{
    TqvEditProperties* settings = GetPropertiesForEdit ? GetPropertiesForEdit(AIndex) : nullptr;
    // The factory returns null for missing settings and for the plain kind, and the cell then gets
    // no in-place editor.
    QWidget* editor = CreatePropertyEditor(settings, AParent, true);
    if (!editor)
        return nullptr;
    editor->setAutoFillBackground(true);
    // A value picked or returned by a button is posted at once.
    auto* self = const_cast<TqvPropertyEditorDelegate*>(this);
    // createEditor is const but the signal is not, hence the cast. The view answers commitData by
    // calling setModelData, so the value is written while the editor stays open.
    ConnectImmediatePost(editor, self, [self, editor] { emit self->commitData(editor); });
    if (OnEditorCreated)
        OnEditorCreated(AIndex, editor);
    return editor;
}

void TqvPropertyEditorDelegate::setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const
{
    QString text;
    if (GetEditValue) {
        text = GetEditValue(AIndex);
    } else if (TqvcxCustomEditProperties* s = EditorProperties(AEditor); s && s->qvProperty()) {
        text = s->qvProperty()->GetFormula();
    } else {
        text = AIndex.data(Qt::EditRole).toString();
    }
    SetEditorValue(AEditor, text);
}

void TqvPropertyEditorDelegate::setModelData(QWidget* AEditor, QAbstractItemModel* AModel,
                                             const QModelIndex& AIndex) const
{
    const QString text = EditorValue(AEditor);
    if (SetEditValue)
        SetEditValue(AIndex, text);
    else
        AModel->setData(AIndex, text, Qt::EditRole);
}

void TqvPropertyEditorDelegate::updateEditorGeometry(QWidget* AEditor, const QStyleOptionViewItem& AOption,
                                                     const QModelIndex& AIndex) const
{
    QStyledItemDelegate::updateEditorGeometry(AEditor, AOption, AIndex);
    const QWidget* viewport = AEditor->parentWidget();
    if (!viewport)
        return;
    QRect r = AEditor->geometry();
    const int right = viewport->rect().right();
    // With the viewport's right edge at 299, a cell from 100 to 500 is cut to end at 299. One
    // starting at 270 is left alone, since 270 is not below 299 - 40 = 259 and the cut editor
    // would be too narrow.
    if (r.right() > right && r.left() < right - 40) {
        r.setRight(right);
        AEditor->setGeometry(r);
    }
}

bool TqvPropertyEditorDelegate::eventFilter(QObject* AObject, QEvent* AEvent)
{
    // A dialog opened by the editor's button takes the focus: the editor
    // stays open for the text the dialog returns.
    if (AEvent->type() == QEvent::FocusOut) {
        auto* editor = qobject_cast<QWidget*>(AObject);
        QWidget* modal = QApplication::activeModalWidget();
        // Returning false lets the editor handle the event itself but skips the base class, which
        // would commit and close the editor on losing the focus.
        if (editor && ((modal && modal != editor->window()) || editor->property(cButtonDialogOpen).toBool()))
            return false;
    }
    return QStyledItemDelegate::eventFilter(AObject, AEvent);
}
