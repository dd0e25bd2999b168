#pragma once
// Plan files become pages: a file with one sheet a page holding its own copy
// of the picture; a file with several sheets (PDF pages, DWG layouts, TIFF
// frames) an image item holding the file once, with one page per sheet whose
// "Image" is the formula "..\Image". Pictures are handed to the storage at
// once and released from memory until a page is shown.
#include <QString>
#include <memory>

#include "model/qvTreeObjects.h"
#include "pages/qvGraphic.h"

class TqvPage;

// A page of the graphic's page type placed at ATarget by AMoveAction, holding
// a copy of AGraphic in "Image" (the caller keeps AGraphic).
TqvPage* AddPage(TqvTreeObject* ATarget, TMoveAction AMoveAction, const QString& AName, TqvGraphic* AGraphic);
// The same for an image item of the graphic's image item type ("PDF", ...).
TqvTreeObject* AddImageItem(TqvTreeObject* ATarget, TMoveAction AMoveAction, const QString& AName,
                            TqvGraphic* AGraphic);
// The last child of the item: a page showing sheet APageNumber of the item's
// "Image".
TqvPage* AddPageUnderImageItem(TqvTreeObject* AImageItem, const QString& AName, int APageNumber);
// A plan file read and checked, ready to become pages. Reading touches no
// tree object, so it may run on a worker thread while the window paints;
// the pages are made from it on the main thread.
struct TqvPlanFileRead
{
    QString FileName;
    // Nil when the file does not exist, cannot be read (Error says why) or
    // needs a password that could not be asked for.
    std::unique_ptr<TqvGraphic> Graphic;
    int SheetCount = 1;
    int FirstSheet = 0;
    QString Error;
    bool NeedsPassword = false;
};
// Loads and decodes the file and counts its sheets. Without AMayPrompt a
// protected PDF is not asked for and comes back with NeedsPassword, to be
// read again where a prompt may show.
TqvPlanFileRead ReadPlanFile(const QString& AFileName, bool AMayPrompt);
// ReadPlanFile on a worker thread while this thread's events run (windows
// paint, a progress window's Cancel is seen); a protected PDF is then read
// again here with its prompt. Without an application it reads directly.
TqvPlanFileRead ReadPlanFileInBackground(const QString& AFileName);
// The page or image item made from what was read (see CreatePagesFromFile):
// nil for a file that is missing, or unreadable when AQuiet (else an error
// naming it); a partly read file asks whether to keep its pages. The windows
// refresh once, after the last page.
TqvTreeObject* CreatePagesFromRead(TqvTreeObject* ATarget, TMoveAction AMoveAction, TqvPlanFileRead& ARead,
                                   bool AQuiet);
// The page or image item made from the file; nil when the file does not
// exist, or when it cannot be read and AQuiet (else the reader's error,
// which names the file).
TqvTreeObject* CreatePagesFromFile(TqvTreeObject* ATarget, TMoveAction AMoveAction, const QString& AFileName,
                                   bool AQuiet);
// What CreatePagesFromFile made, as a page to show: the page itself, or the
// first page of the image item; nil for nil.
TqvPage* FirstPageOf(TqvTreeObject* AMade);
// "Image" on AObject holding a copy of AGraphic: written to the storage at
// once and not kept in memory. Without a storage to hold it the property
// keeps the copy, or the picture would be lost.
void AddImageProperty(TqvTreeObject* AObject, TqvGraphic* AGraphic);
