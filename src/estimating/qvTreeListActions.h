#pragma once
// Actions the estimating and reports tabs share on their view trees.
#include <QString>

class TqvcxTreeList;
class TqvTreeObject;

// Asks "Are you sure you want to delete all of the selected objects?" and
// deletes the list's selected objects (an object below another selected one
// goes with it, once), last to first inside a form update, in the change
// group AGroupName, which is posted also when the answer is No.
void DeleteSelectedTreeObjects(TqvcxTreeList* AList, const QString& AGroupName);

// The list's focused object, else its first selected one; nil when none.
TqvTreeObject* FocusedOrFirstSelectedObject(TqvcxTreeList* AList);
