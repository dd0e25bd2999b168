#pragma once
// Drives the properties dialog the way a user does: a value typed into a
// property's cell on the Advanced page, and the row of a property.
#include "editing/PropertiesForm.h"
#include "editing/qvPropertyGrid.h"
#include "shell/qvTreeListModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The row of the property named AName in the dialog's property grid, or nil.
inline TqvcxTreeListNode* PropertyRow(TqvPropertyGrid* AGrid, const QString& AName)
{
    for (TqvcxTreeListNode* n = AGrid->Root()->GetNodeItem(0); n; n = n->GetNext())
        if (n->GetDataAsProperty() && n->GetDataAsProperty()->GetName().compare(AName, Qt::CaseInsensitive) == 0)
            return n;
    return nullptr;
}

// The line edit of the grid's open cell editor, or nil.
inline QLineEdit* OpenCellEditor(QAbstractItemView* AView)
{
    for (QLineEdit* e : AView->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            return e;
    return nullptr;
}

// Shows the Advanced page, opens the cell of the property in AColumn, types
// the text over what it holds (an empty text clears it) and presses Enter. False when no editor opened.
inline bool TypeIntoPropertyCell(TPropertiesForm* AForm, const QString& AProperty, const QString& AText,
                                 int AColumn = TqvPropertyGrid::ciFormula)
{
    if (AForm->ActivePage() != AForm->tsAdvanced)
        QTest::mouseClick(AForm->btnAdvanced, Qt::LeftButton);
    TqvPropertyGrid* grid = AForm->cxTreeList1;
    TqvcxTreeListNode* row = PropertyRow(grid, AProperty);
    if (!row)
        return false;
    grid->setCurrentIndex(grid->IndexOfNode(row, AColumn));
    grid->edit(grid->currentIndex());
    QLineEdit* editor = OpenCellEditor(grid);
    if (!editor)
        return false;
    editor->setFocus();
    editor->selectAll();
    if (AText.isEmpty())
        QTest::keyClick(editor, Qt::Key_Backspace);
    else
        QTest::keyClicks(editor, AText);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    return true;
}
