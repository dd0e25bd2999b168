#include "pages/qvPageImageUndo.h"

#include "model/qvChangeGroupSteps.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvObjectXML.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "pages/qvPage.h"
#include "storage/qvStorage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <pugixml.hpp>

namespace {
// The folder of the kept pictures for this session.
QString KeepFolder()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quarvelle-undo-XXXXXX"));
    return folder.isValid() ? folder.path() : QString();
}

TqvLargeImageProperty* PageImage(TqvPage* APage)
{
    return APage ? dynamic_cast<TqvLargeImageProperty*>(APage->Properties()->ByNameFlat(QStringLiteral("IMAGE")))
                 : nullptr;
}

TqvStorage* PageStorage(TqvPage* APage) { return APage ? dynamic_cast<TqvStorage*>(Storage(APage)) : nullptr; }

TqvPage* PageOfGUID(const QString& AGUID) { return dynamic_cast<TqvPage*>(GUIDIndex()->Get(AGUID)); }

// The page shows the picture written back: buffers and the property's
// picture go, the next drawing reads the stored one.
void ReloadPicture(TqvPage* APage, TqvLargeImageProperty* AImage)
{
    APage->ClearImageBuffers();
    AImage->ClearBuffer();
    APage->LoadImageBuffers();
}
}

bool KeepPageImageForUndo(TqvPage* APage)
{
    TqvLargeImageProperty* image = PageImage(APage);
    TqvStorage* storage = PageStorage(APage);
    if (!image || !storage)
        return true;
    TChangeGroup* group = CurrentChangeGroup();
    const QString pageGUID = APage->GetGUID();
    const QString location = storage->GetLargeImageLocation(image);
    if (!location.isEmpty()) {
        // A picture file: a byte copy, written back as it was.
        const QString folder = KeepFolder();
        if (folder.isEmpty())
            return false;
        QString guid = image->GetGUID();
        guid.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
        static int serial = 0;
        const QString kept = QDir(folder).filePath(QStringLiteral("%1-%2").arg(guid).arg(++serial));
        QFile::remove(kept);
        if (!QFile::copy(location, kept))
            return false;
        AddUndoStep(group,
            [pageGUID, location, kept] {
                TqvPage* page = PageOfGUID(pageGUID);
                TqvLargeImageProperty* img = PageImage(page);
                TqvStorage* s = PageStorage(page);
                if (!img || !s || !QFile::exists(kept))
                    return;
                // A picture written under another name (another kind) goes.
                const QString now = s->GetLargeImageLocation(img);
                if (!now.isEmpty() && now != location)
                    QFile::remove(now);
                QFile::remove(location);
                QFile::copy(kept, location);
                ReloadPicture(page, img);
            },
            [kept] { QFile::remove(kept); });
        return true;
    }
    // A storage that keeps the picture inside its own file: the picture's
    // data in memory, saved back through the storage.
    std::shared_ptr<TqvGraphic> g = image->Image();
    if (!g) {
        storage->LoadLargeImage(image);
        g = image->Image();
    }
    if (!g)
        return true;
    auto doc = std::make_shared<pugi::xml_document>();
    image->ForceSaveImageToXML(doc->append_child("Property"));
    AddUndoStep(group, [pageGUID, doc] {
        TqvPage* page = PageOfGUID(pageGUID);
        TqvLargeImageProperty* img = PageImage(page);
        TqvStorage* s = PageStorage(page);
        if (!img || !s)
            return;
        img->LoadImageFromXML(doc->document_element());
        s->SaveLargeImage(img);
        ReloadPicture(page, img);
    });
    return true;
}
