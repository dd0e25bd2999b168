/*
 * Deletes the selected objects of a tree list after a question, and picks the one object a command
 * should act on.
 */
#include "estimating/qvTreeListActions.h"

#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "model/qvChangeGroups.h"
#include "model/qvTreeObjects.h"
#include "shell/forms/qvForm.h"
#include "shell/qvcxTreeList.h"

#include <QApplication>

void DeleteSelectedTreeObjects(TqvcxTreeList* AList, const QString& AGroupName)
{
    // The group is opened before the question, so the No branch has to post it as well.
    NewChangeGroup(AGroupName);
    if (DialogService()->MessageDlgEx(QStringLiteral("Are you sure you want to delete all of the selected objects?"),
                                      mtConfirmation, mbYes | mbNo, mbYes)
        != mrYes) {
        PostChanges();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (FormList())
        FormList()->BeginUpdate();
    // The second function also runs when a deletion throws, so the form update, cursor and change
    // group are closed either way.
    withFinally(
        [&] {
            TqvSimpleTreeObjectList list;
            AList->GetSelectedTreeObjects(&list);
            // Without this, an object could be deleted again after its selected ancestor had taken
            // it along.
            list.RemoveChildObjects();
            for (int i = list.Count() - 1; i >= 0; --i)
                list.GetItem(i)->Delete();
        },
        [&] {
            if (FormList())
                FormList()->EndUpdate();
            QApplication::restoreOverrideCursor();
            PostChanges();
        });
}

TqvTreeObject* FocusedOrFirstSelectedObject(TqvcxTreeList* AList)
{
    if (TqvTreeObject* o = AList->GetFocusedTreeObject())
        return o;
    TqvSimpleTreeObjectList list;
    AList->GetSelectedTreeObjects(&list);
    return list.Count() > 0 ? list.GetItem(0) : nullptr;
}
