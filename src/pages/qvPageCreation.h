#pragma once
// Plan files become pages: a file with one sheet a page holding its own copy
// of the picture; a file with several sheets (PDF pages, DWG layouts, TIFF
// frames) an image item holding the file once, with one page per sheet whose
// "Image" is the formula "..\Image". Pictures are handed to the storage at
// once and released from memory until a page is shown.
#include <QString>
#include <functional>
#include <memory>

#include "model/qvTreeObjects.h"
#include "pages/qvGraphic.h"

class TqvPage;

// The most pixels a page picture may have: what the image reader's bound
// lets the program load back and draw at 32 bits a pixel.
int64_t MaxPagePixels();

// The pixel size of a blank page AWidth x AHeight long at ADPI pixels per
// unit (Trunc of each product). Empty text when it can be made; otherwise
// why not: a size or a resolution of 0 or less (or no number), or more
// pixels than MaxPagePixels.
QString BlankPagePixels(double AWidth, double AHeight, double ADPI, int& APixelWidth, int& APixelHeight);

// A page of the graphic's page type placed at ATarget by AMoveAction, holding
// a copy of AGraphic in "Image" (the caller keeps AGraphic). The page's
// record is written before its picture; page and picture stay in one change
// group, which is left open for what the caller adds.
TqvPage* AddPage(TqvTreeObject* ATarget, TMoveAction AMoveAction, const QString& AName, TqvGraphic* AGraphic);
// The same for an image item of the graphic's image item type ("PDF", ...).
TqvTreeObject* AddImageItem(TqvTreeObject* ATarget, TMoveAction AMoveAction, const QString& AName,
                            TqvGraphic* AGraphic);
// The last child of the item: a page showing sheet APageNumber of the item's
// "Image".
TqvPage* AddPageUnderImageItem(TqvTreeObject* AImageItem, const QString& AName, int APageNumber);
// The name of sheet APlace of a file titled ATitle (APlace -1: the file's
// only sheet). With AUseDefault every sheet is named ATitle; otherwise the
// formula's "[Title]" becomes ATitle, "[Pg#]" the number and "[-]" " - ",
// tags in any case, and a sheet alone drops "[Pg#]" and "[-]". A formula
// that leaves nothing gives ATitle.
QString PageFilename(const QString& ATitle, int APlace, bool AUseDefault, const QString& AFormula);

// How a plan file becomes pages: the choices of the add pages and new job
// wizards. The defaults are those of dropped and handed-over files: a file
// of several sheets becomes an image item, nothing is converted or reduced.
struct TqvPageCreationOptions
{
    // Each PDF page becomes a page holding a TIFF rendered at DPI in
    // ImageFormat (0 black and white .. 5 true colour, TImageFormat).
    bool ConvertPDF = false;
    int ImageFormat = 1;
    int DPI = 200;
    // Each frame of a multi-page TIFF becomes a page of its own.
    bool SplitMultiPageTiff = false;
    // Very large TIFF frames and converted pages are reduced
    // (TqvDownsizeTiff) before they are stored.
    bool Downsize = false;
    bool UsePageNameDefault = false;
    QString PageNameFormula = QStringLiteral("[Title][-][Pg#]");
    // Layouts of a CAD drawing with nothing drawn get no page.
    bool SkipEmptyLayouts = true;
    // A page of a CAL file is typed ".TIF Page" (the new job wizard's way).
    bool CALPagesAsTIF = false;
    // Pages converted from a PDF are named by their index from 0 (the
    // online-takeoff import's way), not from 1.
    bool ConvertedPDFPagesFrom0 = false;
};
// What a run shows and how it is stopped. Every event comes on the main
// thread; Cancel is read between sheets and while a converted sheet is
// awaited: the sheets made so far stay.
struct TqvPageCreationSink
{
    // The 1-based page about to be converted (a PDF page, or a frame of a
    // multi-page picture being split or downsized) and the count; APage
    // equal to ACount after the last.
    std::function<void(int APage, int ACount)> PDFConvertProgress;
    std::function<void(int APercent)> DownsizeProgress;
    // Called at least every 50 ms while a PDF's sheets are converted on a
    // worker (a window turns its event loop here, so that progress shows and
    // Cancel acts at once); nil: the run waits without it.
    std::function<void()> Idle;
    const bool* Cancel = nullptr;
    bool Canceled() const { return Cancel && *Cancel; }
};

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
    // The file is whole but not something this program shows (a kind it does
    // not read, nothing in it, content of another kind than its name says):
    // the user is not told to copy it again.
    bool Unsupported = false;
    bool NeedsPassword = false;
};
// Loads and decodes the file and counts its sheets. Without AMayPrompt a
// protected PDF is not asked for and comes back with NeedsPassword, to be
// read again where a prompt may show.
TqvPlanFileRead ReadPlanFile(const QString& AFileName, bool AMayPrompt);
// ReadPlanFile on a worker thread while this thread's events run (windows
// paint, a progress window's Cancel is seen); a protected PDF is then read
// again here with its prompt. Without an application it reads directly.
// AOnProgress, when given, hears here how far the reading has come (0 to
// 100) as the readers of files of many sheets tell it.
TqvPlanFileRead ReadPlanFileInBackground(const QString& AFileName,
                                         const std::function<void(int APercent)>& AOnProgress = {});
// ReadPlanFileInBackground behind a modal progress window captioned
// ACaption, so that nothing is edited while the file is read; its Cancel
// sets ACanceled and drops what was read.
TqvPlanFileRead ReadPlanFileWithProgress(const QString& AFileName, const QString& ACaption, bool& ACanceled);
// The page or image item made from what was read (see CreatePagesFromFile):
// nil for a file that is missing, or unreadable when AQuiet (else an error
// naming it); a partly read file asks whether to keep its pages. The windows
// refresh once, after the last page.
TqvTreeObject* CreatePagesFromRead(TqvTreeObject* ATarget, TMoveAction AMoveAction, TqvPlanFileRead& ARead,
                                   bool AQuiet);
// The pages of what was read made as AOptions say, in ATarget. Never
// raises for the file: nil with AError saying why (naming the file) when it
// gives no page; a partly read file asks whether to keep its pages. The
// first page or image item made comes back; with ATarget's changes in the
// current change group, still open.
TqvTreeObject* CreatePagesFromRead(TqvTreeObject* ATarget, TMoveAction AMoveAction, TqvPlanFileRead& ARead,
                                   const TqvPageCreationOptions& AOptions, const TqvPageCreationSink& ASink,
                                   QString& AError);
// The same for a file read on a worker (ReadPlanFileInBackground).
TqvTreeObject* CreatePagesFromFile(TqvTreeObject* ATarget, TMoveAction AMoveAction, const QString& AFileName,
                                   const TqvPageCreationOptions& AOptions, const TqvPageCreationSink& ASink,
                                   QString& AError);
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
