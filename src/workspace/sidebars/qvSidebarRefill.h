#pragma once
// The refill shared by the side panels that list one folder of the job as a
// tree with a search box (bookmarks, attachments): the objects of the folder
// are flagged by the search text, then the list is rebuilt from the flags.
#include <QString>

#include "shell/qvSearchMarks.h"

class TqvcxTreeList;
class TqvTreeObject;

// Rebuilds the list from AFolder's children (nil: the list is cleared): a
// folder without children loads its subtree first; the panel's marks are
// made afresh by the search text; an object left out is left out with its
// subtree; a matched object's node is shown expanded to; with
// ATakeSelection each node takes its object's selection.
void RefillSidebarTree(TqvcxTreeList* AList, TqvSearchMarks& AMarks, TqvTreeObject* AFolder,
                       const QString& ASearchText, bool ATakeSelection);
