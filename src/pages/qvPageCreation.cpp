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
#include "model/qvServices.h"
#include "pages/qvCADGraphic.h"
#include "pages/qvGraphic.h"
#include "pages/qvPDFGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvRasterGraphic.h"
#include "storage/qvStorage.h"

namespace {
const QString cImage = QStringLiteral("Image");
}

namespace {
// Writes the new object so that its picture can be stored beside it; the
// picture then joins the group that made the object, so that one undo takes
// back both.
void PostBeforePicture()
{
    TChangeGroup* g = ChangeGroupList()->Last();
    const bool open = g && g->Open();
    PostChanges();
    if (open)
        g->Reopen();
}
} // namespace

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
    PostBeforePicture();
    AddImageProperty(page, AGraphic);
    return page;
}

TqvTreeObject* AddImageItem(TqvTreeObject* ATarget, TMoveAction AMoveAction, const QString& AName,
                            TqvGraphic* AGraphic)
{
    TqvTreeObject* item =
        TqvTreeObject::NewAt(TqvItem::StaticClass(), ATarget, DefaultImageItemType(AGraphic), AName, AMoveAction);
    if (!item)
        return nullptr;
    PostBeforePicture();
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
            throw EInvalidGraphic(QStringLiteral("The file has nothing drawn in it"));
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
    } catch (const EqvException& e) {
        read.Graphic.reset();
        read.Error = e.Message();
    }
    return read;
}

TqvTreeObject* CreatePagesFromRead(TqvTreeObject* ATarget, TMoveAction AMoveAction, TqvPlanFileRead& ARead,
                                   bool AQuiet)
{
    const QString& fileName = ARead.FileName;
    if (!ARead.Graphic) {
        if (AQuiet || ARead.Error.isEmpty())
            return nullptr;
        QString message = ARead.Error;
        if (!message.contains(fileName))
            message = QStringLiteral("Cannot read \"%1\": %2").arg(fileName, message);
        throw EInvalidGraphic(QStringLiteral("%1\n\nThe file may be damaged or incomplete: copy or download it "
                                             "again, or save it again from the program that made it.")
                                  .arg(message));
    }
    const TqvPartialRead& partial = ARead.Graphic->PartialRead();
    if (partial.Partial() && !AQuiet) {
        const QString read = partial.Total > 0 ? QStringLiteral("%1 of %2").arg(partial.Read).arg(partial.Total)
                                               : QString::number(partial.Read);
        const QString question =
            QStringLiteral("Only %1 pages of \"%2\" could be read; the rest of the file is damaged (%3).\n\n"
                           "Add the %4 pages that were read?")
                .arg(read, fileName, partial.Reason)
                .arg(partial.Read);
        if (DialogService()->MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes)
            return nullptr;
    }
    const QString name = QFileInfo(fileName).completeBaseName();
    // The windows hold their refills until every page is made: a panel that
    // placed each page as it came would walk its whole list per page.
    struct TFormsUpdate
    {
        IqvFormBroadcaster* Forms = qvFormList();
        TFormsUpdate()
        {
            if (Forms)
                Forms->BeginUpdate();
        }
        ~TFormsUpdate()
        {
            try {
                if (Forms)
                    Forms->EndUpdate();
            } catch (const std::exception& e) {
                AddToActionLog(QStringLiteral("**Error refreshing the windows after adding pages: ") +
                               QString::fromUtf8(e.what()));
            }
        }
    } formsUpdate;
    if (ARead.SheetCount > 1) {
        TqvTreeObject* item = AddImageItem(ATarget, AMoveAction, name, ARead.Graphic.get());
        if (!item)
            return nullptr;
        for (int i = 0; i < ARead.SheetCount; ++i)
            AddPageUnderImageItem(item, QStringLiteral("%1 - %2").arg(name).arg(i + 1), ARead.FirstSheet + i);
        PostChanges();
        return item;
    }
    return AddPage(ATarget, AMoveAction, name, ARead.Graphic.get());
}

TqvTreeObject* CreatePagesFromFile(TqvTreeObject* ATarget, TMoveAction AMoveAction, const QString& AFileName,
                                   bool AQuiet)
{
    TqvPlanFileRead read = ReadPlanFile(AFileName, true);
    return CreatePagesFromRead(ATarget, AMoveAction, read, AQuiet);
}

TqvPlanFileRead ReadPlanFileInBackground(const QString& AFileName)
{
    if (!QCoreApplication::instance())
        return ReadPlanFile(AFileName, true);
    auto read = std::make_shared<TqvPlanFileRead>();
    std::unique_ptr<QThread> worker(QThread::create([read, AFileName] {
        try {
            *read = ReadPlanFile(AFileName, false);
        } catch (const std::exception& e) {
            read->Graphic.reset();
            read->FileName = AFileName;
            read->Error = QString::fromUtf8(e.what());
        }
    }));
    // The finish reaches this thread's loop as an event, so it is seen even
    // when the worker ends before the loop starts.
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec();
    worker->wait();
    // A password is asked for here, on the thread that shows windows.
    if (read->NeedsPassword)
        return ReadPlanFile(AFileName, true);
    return std::move(*read);
}
