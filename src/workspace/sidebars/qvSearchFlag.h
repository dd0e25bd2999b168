#pragma once
// The search state of a node in the side panels' trees: a match raises its
// ancestors to sfAdd.
enum TqvSearchFlag { sfSkip = 0, sfAdd = 1, sfMatched = 2 };
