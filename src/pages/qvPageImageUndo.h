#pragma once
// Undo of the commands that rewrite a page's picture (turn, flip, invert,
// contrast): the snapshots of a change group hold the page's record but not
// its stored picture, so the picture as it was is kept with the group.
class TqvPage;

// Keeps the page's stored picture in the group that records now; undoing
// that group writes it back, drops the page's buffers and lets the picture
// load again. The kept copy goes when the group leaves the history. False
// when the picture could not be kept (the caller then leaves the picture
// alone); true also when the page has no stored picture.
bool KeepPageImageForUndo(TqvPage* APage);

// What a command tells when the picture could not be kept.
inline const char* const cPictureNotKept =
    "The page's picture could not be kept for Undo, so it was left as it is.";
