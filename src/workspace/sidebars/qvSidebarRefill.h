#pragma once
// The refill shared by the side panels that list one folder of the job as a
// tree with a search box (bookmarks, attachments): the objects of the folder
// are flagged by the search text, then the list is rebuilt from the flags.
#include <QString>

#include "workspace/sidebars/qvSearchFlag.h"

class TqvcxTreeList;
class TqvTreeObject;

// An object's search state, kept in its Tag.
TqvSearchFlag SearchFlag(const TqvTreeObject* AObject);
void SetSearchFlag(TqvTreeObject* AObject, TqvSearchFlag AFlag);

// Flags every object below AFolder. Without a search text every one is
// shown. With one, every object starts left out; an object whose name holds
// the text (ignoring case) is matched, each of its ancestors up to the top of
// the tree and each of its direct children is shown.
void MarkSearchFlags(TqvTreeObject* AFolder, const QString& ASearchText);

// Rebuilds the list from AFolder's children (nil: the list is cleared): a
// folder without children loads its subtree first; objects are flagged by
// MarkSearchFlags; an object left out is left out with its subtree; a
// matched object's node is shown expanded to; with ATakeSelection each node
// takes its object's selection.
void RefillSidebarTree(TqvcxTreeList* AList, TqvTreeObject* AFolder, const QString& ASearchText,
                       bool ATakeSelection);
