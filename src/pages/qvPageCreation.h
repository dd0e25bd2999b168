#pragma once
// Plan files become pages: a file with one sheet a page holding its own copy
// of the picture; a file with several sheets (PDF pages, DWG layouts, TIFF
// frames) an image item holding the file once, with one page per sheet whose
// "Image" is the formula "..\Image". Pictures are handed to the storage at
// once and released from memory until a page is shown.
#include <QString>

#include "model/qvTreeObjects.h"

class TqvGraphic;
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
