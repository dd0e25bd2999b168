#include "pages/qvPageCreation.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "model/qvChangeGroups.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvProgress.h"
#include "model/qvServices.h"
#include "pages/qvCADGraphic.h"
#include "pages/qvDownsizeTiff.h"
#include "pages/qvFileContentKind.h"
#include "pages/qvGraphic.h"
#include "pages/qvPDFGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvRasterGraphic.h"
#include "storage/qvStorage.h"

#include <QBuffer>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {
const QString cImage = QStringLiteral("Image");

// A PDF's sheets converted on a worker one ahead of the pages the main
// thread makes of them: rendering, the image format and the reduction take
// seconds a sheet, during which the main thread keeps its window answering
// and can stop at once. The worker opens its own document on a copy of the
// bytes (a document stays on the thread that opened it) and never prompts.
// A stopped run leaves the worker to end after its sheet in hand, alone
// with this state.
struct TSheetPipe
{
    struct TSheet
    {
        int Page = 0;
        std::unique_ptr<TqvGraphic> Image;
        QString Error;              // the conversion's message
        std::exception_ptr Failure; // any other failure
    };
    QByteArray Data;
    QString Password;
    TqvPDFRotate Rotate = pdfRotate0;
    int Count = 0;
    int Dpi = 200;
    int Format = 5;
    bool Downsize = false;
    std::atomic<bool> Stop{false};
    std::atomic<int> DownsizePercent{-1};
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<TSheet> Ready; // at most one waiting
    bool Finished = false;

    void Run()
    {
        TqvPDFGraphic pdf;
        pdf.AutoPromptForPassword = false;
        pdf.Password = Password;
        for (int p = 0; p < Count && !Stop; ++p) {
            TSheet sheet;
            sheet.Page = p;
            try {
                if (p == 0) {
                    QBuffer source(&Data);
                    source.open(QIODevice::ReadOnly);
                    pdf.LoadFromStream(source);
                    pdf.SetRotate(Rotate);
                }
                pdf.SetPage(p);
                sheet.Image = pdf.ConvertToTiff(Dpi, Format);
                auto* raster = dynamic_cast<TqvRasterGraphic*>(sheet.Image.get());
                if (Downsize && raster && !Stop)
                    TqvDownsizeTiff::ExecuteOn(raster, [this](int APercent) { DownsizePercent = APercent; });
            } catch (const EqvException& e) {
                sheet.Image.reset();
                sheet.Error = e.Message();
            } catch (...) {
                sheet.Image.reset();
                sheet.Failure = std::current_exception();
            }
            std::unique_lock<std::mutex> lock(Lock);
            Changed.wait(lock, [this] { return Ready.empty() || Stop; });
            if (Stop)
                break;
            Ready.push_back(std::move(sheet));
            Changed.notify_all();
        }
        std::lock_guard<std::mutex> lock(Lock);
        Finished = true;
        Changed.notify_all();
    }

    // The next sheet, waited for in steps of 50 ms with the sink's Idle
    // between them;
    // false when the run was cancelled or the worker ended without it.
    bool Next(TSheet& ASheet, const TqvPageCreationSink& ASink)
    {
        int shown = -1;
        // Once a sheet at least, as the worker may keep ahead of the pages.
        if (ASink.Idle)
            ASink.Idle();
        for (;;) {
            if (ASink.Canceled())
                return false;
            {
                std::unique_lock<std::mutex> lock(Lock);
                Changed.wait_for(lock, std::chrono::milliseconds(50), [this] { return !Ready.empty() || Finished; });
                if (!Ready.empty()) {
                    ASheet = std::move(Ready.front());
                    Ready.pop_front();
                    Changed.notify_all();
                    return true;
                }
                if (Finished)
                    return false;
            }
            const int percent = DownsizePercent;
            if (percent >= 0 && percent != shown && ASink.DownsizeProgress)
                ASink.DownsizeProgress(shown = percent);
            if (ASink.Idle)
                ASink.Idle();
        }
    }

    void End()
    {
        std::lock_guard<std::mutex> lock(Lock);
        Stop = true;
        Changed.notify_all();
    }
};

// Writes what the current group holds (a storage keeps a picture beside its
// object's record, so the record goes first) and keeps the group open: the
// picture and what the caller adds after it are undone with the object.
void PostKeepingGroupOpen()
{
    TChangeGroup* g = ChangeGroupList()->Last();
    const bool open = g && g->Open();
    PostChanges();
    if (open && g->Posted && ChangeGroupList()->Last() == g)
        g->Reopen();
}
} // namespace

QString PageFilename(const QString& ATitle, int APlace, bool AUseDefault, const QString& AFormula)
{
    if (AUseDefault)
        return ATitle;
    QString name = AFormula;
    name.replace(QStringLiteral("[Title]"), ATitle, Qt::CaseInsensitive);
    if (APlace == -1) {
        name.remove(QStringLiteral("[Pg#]"), Qt::CaseInsensitive);
        name.remove(QStringLiteral("[-]"), Qt::CaseInsensitive);
    } else {
        name.replace(QStringLiteral("[Pg#]"), QString::number(APlace), Qt::CaseInsensitive);
        name.replace(QStringLiteral("[-]"), QStringLiteral(" - "), Qt::CaseInsensitive);
    }
    return name.isEmpty() ? ATitle : name;
}


void AddImageProperty(TqvTreeObject* AObject, TqvGraphic* AGraphic)
{
    if (!AGraphic)
        return;
    if (TqvStorage::NearestStorage(AObject, false)) {
        // Lent for the save only: the caller keeps the graphic.
        std::shared_ptr<TqvGraphic> lent(AGraphic, [](TqvGraphic*) {});
        TqvLargeImageProperty::NewCleared(AObject->Properties(), cImage, lent);
    } else {
        auto* p = static_cast<TqvLargeImageProperty*>(
            AObject->Properties()->New(TqvLargeImageProperty::StaticClass(), cImage, QString()));
        p->SetImage(AGraphic);
    }
}

namespace {

// The sheets of a plan file and the number of the first.
struct TSheets
{
    int Count = 1;
    int First = 0;
};

TSheets SheetsOf(TqvGraphic& AGraphic)
{
    const TqvGraphicClass* c = AGraphic.GraphicClass();
    if (c->InheritsFrom(TqvPDFGraphicClass()))
        return {static_cast<TqvPDFGraphic&>(AGraphic).PageCount(), 0};
    if (c->InheritsFrom(TsgDWGImageClass()))
        return {static_cast<TqvCADGraphic&>(AGraphic).LayoutCount(), 0};
    if (c->InheritsFrom(TTiffGraphicClass()))
        return {AGraphic.FrameCount(), 1};
    return {};
}
} // namespace

TqvPage* AddPage(TqvTreeObject* ATarget, TMoveAction AMoveAction, const QString& AName, TqvGraphic* AGraphic)
{
    auto* page = static_cast<TqvPage*>(
        TqvTreeObject::NewAt(TqvPage::StaticClass(), ATarget, DefaultPageType(AGraphic), AName, AMoveAction));
    if (!page)
        return nullptr;
    PostKeepingGroupOpen();
    AddImageProperty(page, AGraphic);
    // The page learns its size now, so that the size it records belongs to
    // this group and not to a nameless step when it is first shown. A CAD
    // sheet's reported size is the page's own rule: read it, then let the
    // picture go again.
    if (AGraphic && !AGraphic->GraphicClass()->InheritsFrom(TsgCADImageClass())) {
        page->ImageSizeChanged(AGraphic->Width(), AGraphic->Height());
    } else if (AGraphic) {
        page->ImageWidth();
        // Without a storage the property's copy is the only one.
        auto* p = dynamic_cast<TqvLargeImageProperty*>(page->Properties()->ByName(cImage));
        if (p && TqvStorage::NearestStorage(page, false))
            p->ClearBuffer();
    }
    return page;
}

TqvTreeObject* AddImageItem(TqvTreeObject* ATarget, TMoveAction AMoveAction, const QString& AName,
                            TqvGraphic* AGraphic)
{
    TqvTreeObject* item =
        TqvTreeObject::NewAt(TqvItem::StaticClass(), ATarget, DefaultImageItemType(AGraphic), AName, AMoveAction);
    if (!item)
        return nullptr;
    PostKeepingGroupOpen();
    AddImageProperty(item, AGraphic);
    return item;
}

TqvPage* AddPageUnderImageItem(TqvTreeObject* AImageItem, const QString& AName, int APageNumber)
{
    if (!AImageItem)
        return nullptr;
    // The page type follows the kind of the item's picture, read from the
    // property without loading the picture itself.
    QString type;
    if (auto* image = dynamic_cast<TqvImageProperty*>(AImageItem->Properties()->ByName(cImage))) {
        QString kind = image->ImageClassName();
        if (kind.isEmpty())
            if (std::shared_ptr<TqvGraphic> g = image->Image())
                kind = g->ClassName();
        const QString ext = QvGraphicExtension(kind);
        if (!ext.isEmpty())
            type = QStringLiteral(".%1 Page").arg(ext.toUpper());
    }
    auto* page = static_cast<TqvPage*>(
        TqvTreeObject::NewAt(TqvPage::StaticClass(), AImageItem, type, AName, maIntoBottom));
    if (!page)
        return nullptr;
    page->Properties()->New(TqvLargeImageProperty::StaticClass(), cImage, QStringLiteral("..\\Image"));
    page->Properties()->SetValue(QStringLiteral("Page #"), Value(int32_t(APageNumber)),
                                 TqvNumberProperty::StaticClass());
    return page;
}

TqvPage* FirstPageOf(TqvTreeObject* AMade)
{
    if (!AMade)
        return nullptr;
    if (TqvPage* page = AsPage(AMade))
        return page;
    for (int i = 0; i < AMade->Items()->Count(); ++i)
        if (TqvPage* page = AsPage(AMade->Items()->GetItem(i)))
            return page;
    return nullptr;
}

TqvPlanFileRead ReadPlanFile(const QString& AFileName, bool AMayPrompt)
{
    TqvPlanFileRead read;
    read.FileName = AFileName;
    if (!QFileInfo(AFileName).isFile())
        return read;
    try {
        read.Graphic = LoadQvGraphicFromFile(AFileName);
        auto* pdf = read.Graphic->GraphicClass()->InheritsFrom(TqvPDFGraphicClass())
            ? static_cast<TqvPDFGraphic*>(read.Graphic.get())
            : nullptr;
        if (pdf)
            pdf->AutoPromptForPassword = AMayPrompt;
        // A picture is decoded in full now, so that a damaged file is refused
        // here and not when its page is first shown.
        read.Graphic->DecodeAll();
        // Counting opens the document: a file that opens no further counts
        // as unreadable too.
        const TSheets sheets = SheetsOf(*read.Graphic);
        read.SheetCount = sheets.Count;
        read.FirstSheet = sheets.First;
        // A drawing without entities would be a page of no size.
        if (sheets.Count == 1 && (read.Graphic->Width() <= 0 || read.Graphic->Height() <= 0))
            throw EUnsupportedGraphic(QStringLiteral("The drawing shows nothing: it holds no lines, shapes or text "
                                                     "that this program draws"));
        if (pdf) {
            // The document is closed on the thread that opened it.
            pdf->CloseDoc();
            pdf->AutoPromptForPassword = true;
        }
    } catch (const EPDFError& e) {
        if (e.ErrorCode() == 4 && !AMayPrompt) {
            read.Graphic.reset();
            read.NeedsPassword = true;
            return read;
        }
        read.Graphic.reset();
        read.Error = e.Message();
    } catch (const EUnsupportedGraphic& e) {
        read.Graphic.reset();
        read.Error = e.Message();
        read.Unsupported = true;
    } catch (const EqvException& e) {
        read.Graphic.reset();
        read.Error = e.Message();
    }
    // A file of another kind than its name says is refused for that, not
    // for the damage its reader took it for.
    if (!read.Graphic && !read.Error.isEmpty() && !read.NeedsPassword) {
        const QString mismatch = FileContentKindMismatch(AFileName);
        if (!mismatch.isEmpty()) {
            read.Error = mismatch;
            read.Unsupported = true;
        }
    }
    return read;
}

namespace {

// What the user is told of a file that gives no page: what is wrong, with
// the file's name.
QString ReadFailure(const TqvPlanFileRead& ARead)
{
    const QString& fileName = ARead.FileName;
    if (ARead.Error.isEmpty())
        return QStringLiteral("\"%1\" does not exist or cannot be opened.").arg(fileName);
    QString message = ARead.Error;
    if (message.contains(fileName))
        return message;
    // The reader's "name.ext: " goes: the whole path is said once.
    const QString shortName = QFileInfo(fileName).fileName() + QStringLiteral(": ");
    if (message.startsWith(shortName))
        message = message.mid(shortName.size());
    if (message.contains(QStringLiteral("\"%1\"").arg(QFileInfo(fileName).fileName())))
        return message;
    return ARead.Unsupported ? QStringLiteral("\"%1\" cannot be added: %2").arg(fileName, message)
                             : QStringLiteral("Cannot read \"%1\": %2").arg(fileName, message);
}

// False when the file was read in part and the user keeps none of it.
bool KeepPartialRead(const TqvPlanFileRead& ARead)
{
    const TqvPartialRead& partial = ARead.Graphic->PartialRead();
    if (!partial.Partial())
        return true;
    const QString read = partial.Total > 0 ? QStringLiteral("%1 of %2").arg(partial.Read).arg(partial.Total)
                                           : QString::number(partial.Read);
    const QString question = QStringLiteral("Only %1 pages of \"%2\" could be read; the rest of the file is damaged "
                                            "(%3).\n\nAdd the %4 pages that were read?")
                                 .arg(read, ARead.FileName, partial.Reason)
                                 .arg(partial.Read);
    return DialogService()->MessageDlg(question, mtConfirmation, mbYes | mbNo) == mrYes;
}

// The windows hold their refills until every page is made: a panel that
// placed each page as it came would walk its whole list per page.
struct TPageCreationFormsUpdate
{
    IqvFormBroadcaster* Forms = qvFormList();
    TPageCreationFormsUpdate()
    {
        if (Forms)
            Forms->BeginUpdate();
    }
    ~TPageCreationFormsUpdate()
    {
        try {
            if (Forms)
                Forms->EndUpdate();
        } catch (const std::exception& e) {
            AddToActionLog(QStringLiteral("**Error refreshing the windows after adding pages: ") +
                           QString::fromUtf8(e.what()));
        }
    }
};

// The pages of a read file, by its kind: TIFF frames split or under an
// image item, PDF pages converted or under an image item, CAD layouts under
// an image item (empty ones left out), any other picture a single page.
TqvTreeObject* MakePages(TqvTreeObject* ATarget, TMoveAction AMoveAction, TqvPlanFileRead& ARead,
                         const TqvPageCreationOptions& AOptions, const TqvPageCreationSink& ASink, QString& AError)
{
    TPageCreationFormsUpdate formsUpdate;
    TqvGraphic* graphic = ARead.Graphic.get();
    const TqvGraphicClass* kind = graphic->GraphicClass();
    const QString title = QFileInfo(ARead.FileName).completeBaseName();
    auto name = [&](int APlace) {
        return PageFilename(title, APlace, AOptions.UsePageNameDefault, AOptions.PageNameFormula);
    };
    // Pages under an image item are named without surrounding blanks.
    auto itemPageName = [&](int APlace) { return name(APlace).trimmed(); };
    TqvTreeObject* first = nullptr;
    auto keep = [&first](TqvTreeObject* AMade) {
        if (!first)
            first = AMade;
        return AMade;
    };
    // Reduced in place when asked for; a failure keeps the picture whole.
    auto reduce = [&](TqvGraphic* APicture) {
        auto* raster = dynamic_cast<TqvRasterGraphic*>(APicture);
        if (AOptions.Downsize && raster)
            TqvDownsizeTiff::ExecuteOn(raster, ASink.DownsizeProgress);
    };

    if (kind->InheritsFrom(TTiffGraphicClass())) {
        auto* tiff = static_cast<TqvRasterGraphic*>(graphic);
        const int frames = tiff->FrameCount();
        if (frames <= 1) {
            reduce(tiff);
            if (!ASink.Canceled())
                keep(AddPage(ATarget, AMoveAction, name(-1), tiff));
        } else if (AOptions.SplitMultiPageTiff) {
            // Each frame is decoded here (a DjVu set's pages too): the page
            // bar follows, and Cancel acts between pages.
            for (int n = 0; n < frames && !ASink.Canceled(); ++n) {
                if (ASink.PDFConvertProgress)
                    ASink.PDFConvertProgress(n + 1, frames);
                if (ASink.Canceled())
                    break;
                tiff->SetActiveFrame(n);
                TqvRasterGraphic frame(TTiffGraphicClass(), tiff->Image());
                frame.SetDpi(tiff->DpiX(), tiff->DpiY());
                reduce(&frame);
                if (ASink.Canceled())
                    break;
                keep(AddPage(ATarget, AMoveAction, name(n + 1), &frame));
            }
            if (ASink.PDFConvertProgress)
                ASink.PDFConvertProgress(frames, frames);
        } else {
            // The frames are reduced before the file is stored once for all
            // its pages.
            if (AOptions.Downsize) {
                for (int n = 0; n < frames && !ASink.Canceled(); ++n) {
                    if (ASink.PDFConvertProgress)
                        ASink.PDFConvertProgress(n + 1, frames);
                    if (ASink.Canceled())
                        break;
                    tiff->SetActiveFrame(n);
                    reduce(tiff);
                }
                if (ASink.PDFConvertProgress)
                    ASink.PDFConvertProgress(frames, frames);
            }
            tiff->SetActiveFrame(0);
            if (ASink.Canceled())
                return first;
            TqvTreeObject* item = keep(AddImageItem(ATarget, AMoveAction, title, tiff));
            for (int n = 0; item && n < frames && !ASink.Canceled(); ++n)
                AddPageUnderImageItem(item, itemPageName(n + 1), n + 1);
        }
        return first;
    }

    if (kind->InheritsFrom(TqvPDFGraphicClass())) {
        auto* pdf = static_cast<TqvPDFGraphic*>(graphic);
        const int count = ARead.SheetCount;
        if (AOptions.ConvertPDF) {
            QStringList failed;
            auto pipe = std::make_shared<TSheetPipe>();
            {
                QBuffer copy(&pipe->Data);
                copy.open(QIODevice::WriteOnly);
                pdf->SaveToStream(copy);
            }
            pipe->Password = pdf->OpenPassword();
            pipe->Rotate = pdf->Rotate();
            pipe->Count = count;
            pipe->Dpi = AOptions.DPI;
            pipe->Format = AOptions.ImageFormat;
            pipe->Downsize = AOptions.Downsize;
            QThreadPool::globalInstance()->start([pipe] { pipe->Run(); });
            struct TEnd
            {
                TSheetPipe& Pipe;
                ~TEnd() { Pipe.End(); }
            } end{*pipe};
            for (int p = 0; p < count && !ASink.Canceled(); ++p) {
                if (ASink.PDFConvertProgress)
                    ASink.PDFConvertProgress(p + 1, count);
                TSheetPipe::TSheet sheet;
                if (!pipe->Next(sheet, ASink))
                    break;
                if (sheet.Failure)
                    std::rethrow_exception(sheet.Failure);
                if (!sheet.Error.isEmpty()) {
                    failed << QStringLiteral("page %1: %2").arg(p + 1).arg(sheet.Error);
                    continue;
                }
                if (ASink.Canceled())
                    break;
                keep(AddPage(ATarget, AMoveAction, name(AOptions.ConvertedPDFPagesFrom0 ? p : p + 1),
                             sheet.Image.get()));
            }
            if (ASink.PDFConvertProgress)
                ASink.PDFConvertProgress(count, count);
            if (!failed.isEmpty())
                AError = QStringLiteral("Error converting PDF \"%1\" (%2). Image may be too large. Try converting "
                                        "with a lower DPI setting.")
                             .arg(ARead.FileName, failed.join(QStringLiteral("; ")));
        } else if (count == 1) {
            keep(AddPage(ATarget, AMoveAction, name(-1), pdf));
        } else {
            TqvTreeObject* item = keep(AddImageItem(ATarget, AMoveAction, title, pdf));
            for (int p = 0; item && p < count && !ASink.Canceled(); ++p)
                AddPageUnderImageItem(item, itemPageName(p + 1), p);
        }
        return first;
    }

    if (kind->InheritsFrom(TsgDWGImageClass()) && ARead.SheetCount > 1) {
        auto* cad = static_cast<TqvCADGraphic*>(graphic);
        const int shown = cad->CurrentLayout();
        QList<int> layouts;
        for (int l = 0; l < ARead.SheetCount; ++l) {
            cad->SetCurrentLayout(l);
            if (!AOptions.SkipEmptyLayouts || !cad->Empty())
                layouts << l;
        }
        cad->SetCurrentLayout(shown);
        TqvTreeObject* item = keep(AddImageItem(ATarget, AMoveAction, title, cad));
        for (qsizetype k = 0; item && k < layouts.size() && !ASink.Canceled(); ++k)
            AddPageUnderImageItem(item, itemPageName(layouts[k]), layouts[k]);
        return first;
    }

    TqvPage* page = AddPage(ATarget, AMoveAction, name(-1), graphic);
    if (page && AOptions.CALPagesAsTIF && DefaultPageType(graphic) == QStringLiteral(".CAL Page"))
        page->Properties()->SetValue(QStringLiteral("Type"), Value(QStringLiteral(".TIF Page")));
    return keep(page);
}
} // namespace

TqvTreeObject* CreatePagesFromRead(TqvTreeObject* ATarget, TMoveAction AMoveAction, TqvPlanFileRead& ARead,
                                   const TqvPageCreationOptions& AOptions, const TqvPageCreationSink& ASink,
                                   QString& AError)
{
    AError.clear();
    if (!ARead.Graphic) {
        AError = ReadFailure(ARead);
        return nullptr;
    }
    if (!KeepPartialRead(ARead))
        return nullptr;
    try {
        return MakePages(ATarget, AMoveAction, ARead, AOptions, ASink, AError);
    } catch (const std::exception& e) {
        AError = QString::fromUtf8(e.what());
        if (!AError.contains(ARead.FileName))
            AError = QStringLiteral("Cannot add \"%1\": %2").arg(ARead.FileName, AError);
        return nullptr;
    }
}

TqvTreeObject* CreatePagesFromFile(TqvTreeObject* ATarget, TMoveAction AMoveAction, const QString& AFileName,
                                   const TqvPageCreationOptions& AOptions, const TqvPageCreationSink& ASink,
                                   QString& AError)
{
    TqvPlanFileRead read = ReadPlanFileInBackground(AFileName);
    return CreatePagesFromRead(ATarget, AMoveAction, read, AOptions, ASink, AError);
}

TqvTreeObject* CreatePagesFromRead(TqvTreeObject* ATarget, TMoveAction AMoveAction, TqvPlanFileRead& ARead,
                                   bool AQuiet)
{
    if (!ARead.Graphic) {
        if (AQuiet || ARead.Error.isEmpty())
            return nullptr;
        // The advice only where damage is the likely cause.
        if (ARead.Unsupported)
            throw EUnsupportedGraphic(ReadFailure(ARead));
        throw EInvalidGraphic(QStringLiteral("%1\n\nThe file may be damaged or incomplete: copy or download it "
                                             "again, or save it again from the program that made it.")
                                  .arg(ReadFailure(ARead)));
    }
    if (!AQuiet && !KeepPartialRead(ARead))
        return nullptr;
    QString error;
    return MakePages(ATarget, AMoveAction, ARead, TqvPageCreationOptions(), TqvPageCreationSink(), error);
}

TqvTreeObject* CreatePagesFromFile(TqvTreeObject* ATarget, TMoveAction AMoveAction, const QString& AFileName,
                                   bool AQuiet)
{
    TqvPlanFileRead read = ReadPlanFile(AFileName, true);
    return CreatePagesFromRead(ATarget, AMoveAction, read, AQuiet);
}

TqvPlanFileRead ReadPlanFileInBackground(const QString& AFileName,
                                         const std::function<void(int APercent)>& AOnProgress)
{
    if (!QCoreApplication::instance())
        return ReadPlanFile(AFileName, true);
    auto read = std::make_shared<TqvPlanFileRead>();
    QEventLoop loop;
    // Each new percent reaches this thread's loop as an event, before the
    // worker's finish; a reader tells every sheet, which may be thousands.
    TqvReadProgress progress;
    if (AOnProgress)
        progress = [&loop, &AOnProgress, told = -1](int ADone, int ATotal) mutable {
            if (ATotal <= 0)
                return;
            const int percent = int(qint64(std::clamp(ADone, 0, ATotal)) * 100 / ATotal);
            if (percent == told)
                return;
            told = percent;
            QMetaObject::invokeMethod(&loop, [&AOnProgress, percent] { AOnProgress(percent); }, Qt::QueuedConnection);
        };
    std::unique_ptr<QThread> worker(QThread::create([read, progress, AFileName] {
        SetReadProgress(progress);
        try {
            *read = ReadPlanFile(AFileName, false);
        } catch (const std::exception& e) {
            read->Graphic.reset();
            read->FileName = AFileName;
            read->Error = QString::fromUtf8(e.what());
        }
        SetReadProgress({});
    }));
    // The finish reaches this thread's loop as an event, so it is seen even
    // when the worker ends before the loop starts.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec();
    worker->wait();
    // A password is asked for here, on the thread that shows windows.
    if (read->NeedsPassword)
        return ReadPlanFile(AFileName, true);
    return std::move(*read);
}

TqvPlanFileRead ReadPlanFileWithProgress(const QString& AFileName, const QString& ACaption, bool& ACanceled)
{
    ACanceled = false;
    std::unique_ptr<IqvProgressWindow> progress = ProgressService()->Start(nullptr, &ACanceled, 100);
    progress->SetCaption(ACaption);
    progress->SetModal(true);
    const QString status = QStringLiteral("Reading %1").arg(QFileInfo(AFileName).fileName());
    progress->UpdateStatus(status, QString(), 0);
    TqvPlanFileRead read = ReadPlanFileInBackground(
        AFileName, [&](int APercent) { progress->UpdateStatus(status, QString(), APercent); });
    progress.reset();
    if (ACanceled)
        read.Graphic.reset();
    return read;
}

int64_t MaxPagePixels() { return int64_t(qvImageReaderAllocationLimitMB) * 1024 * 1024 / 4; }

QString BlankPagePixels(double AWidth, double AHeight, double ADPI, int& APixelWidth, int& APixelHeight)
{
    APixelWidth = APixelHeight = 0;
    // NaN fails every comparison: it is refused with the rest.
    if (!(AWidth > 0) || !(AHeight > 0))
        return QStringLiteral("The width and the height of a blank page must be greater than 0.");
    if (!(ADPI > 0))
        return QStringLiteral("The resolution of a blank page must be greater than 0.");
    const double w = std::trunc(AWidth * ADPI), h = std::trunc(AHeight * ADPI);
    if (!(w >= 1) || !(h >= 1))
        return QStringLiteral("The page would have no pixels.");
    if (!std::isfinite(w * h) || w * h > double(MaxPagePixels()))
        return QStringLiteral("A blank page of %1 x %2 pixels is larger than the %3 pixels a page may have.")
            .arg(QString::number(w, 'f', 0), QString::number(h, 'f', 0), QString::number(MaxPagePixels()));
    APixelWidth = int(w);
    APixelHeight = int(h);
    return QString();
}
