#include "pages/qvPageCreation.h"

#include <QFileInfo>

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
    PostChanges();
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
    PostChanges();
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

TqvTreeObject* CreatePagesFromFile(TqvTreeObject* ATarget, TMoveAction AMoveAction, const QString& AFileName,
                                   bool AQuiet)
{
    const QFileInfo info(AFileName);
    if (!info.isFile())
        return nullptr;
    std::unique_ptr<TqvGraphic> graphic;
    TSheets sheets;
    try {
        graphic = LoadQvGraphicFromFile(AFileName);
        // A picture is decoded in full now, so that a damaged file is refused
        // here and not when its page is first shown.
        graphic->DecodeAll();
        // Counting opens the document: a file that opens no further counts
        // as unreadable too.
        sheets = SheetsOf(*graphic);
        // A drawing without entities would be a page of no size.
        if (sheets.Count == 1 && (graphic->Width() <= 0 || graphic->Height() <= 0))
            throw EInvalidGraphic(QStringLiteral("The file has nothing drawn in it"));
    } catch (const EqvException& e) {
        if (AQuiet)
            return nullptr;
        QString message = e.Message();
        if (!message.contains(AFileName))
            message = QStringLiteral("Cannot read \"%1\": %2").arg(AFileName, message);
        throw EInvalidGraphic(QStringLiteral("%1\n\nThe file may be damaged or incomplete: copy or download it "
                                             "again, or save it again from the program that made it.")
                                  .arg(message));
    }
    const TqvPartialRead& partial = graphic->PartialRead();
    if (partial.Partial() && !AQuiet) {
        const QString read = partial.Total > 0 ? QStringLiteral("%1 of %2").arg(partial.Read).arg(partial.Total)
                                               : QString::number(partial.Read);
        const QString question =
            QStringLiteral("Only %1 pages of \"%2\" could be read; the rest of the file is damaged (%3).\n\n"
                           "Add the %4 pages that were read?")
                .arg(read, AFileName, partial.Reason)
                .arg(partial.Read);
        if (DialogService()->MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes)
            return nullptr;
    }
    const QString name = info.completeBaseName();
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
    if (sheets.Count > 1) {
        TqvTreeObject* item = AddImageItem(ATarget, AMoveAction, name, graphic.get());
        if (!item)
            return nullptr;
        for (int i = 0; i < sheets.Count; ++i)
            AddPageUnderImageItem(item, QStringLiteral("%1 - %2").arg(name).arg(i + 1), sheets.First + i);
        PostChanges();
        return item;
    }
    return AddPage(ATarget, AMoveAction, name, graphic.get());
}
