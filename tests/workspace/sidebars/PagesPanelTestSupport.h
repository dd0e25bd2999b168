#pragma once
// A job in a temporary folder storage laid out for the pages panel: under
// "Pages" the pages "Level 1" and "Level 2" and the folder "Annex" holding
// "Roof"; under "Takeoff" the items "Wall 2" (three sections on Level 1, one
// on Level 2), "Slab" (one on each of Level 1 and Level 2) and "Footing" (one
// on Level 1).
#include "SidePanelTestSupport.h"
#include "model/qvChangeGroupSteps.h"
#include "pages/qvPageKeys.h"
#include "pages/qvSections.h"
#include "workspace/sidebars/qvPagesVirtualTree.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMap>

class PagesPanelFixture : public SidePanelFixture
{
protected:
    void SetUp() override
    {
        SidePanelFixture::SetUp();
        QImage picture(200, 150, QImage::Format_RGB32);
        picture.fill(Qt::white);
        TqvRasterGraphic graphic(TdxPNGImageClass(), picture);
        // The set-up is no user's command: it stays outside the undo history.
        WithoutUndo([&] {
            PagesFolder = TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"), QStringLiteral("Pages"));
            Level1 = AddPage(PagesFolder, maIntoBottom, QStringLiteral("Level 1"), &graphic);
            Level2 = AddPage(PagesFolder, maIntoBottom, QStringLiteral("Level 2"), &graphic);
            Annex = TqvTreeObject::New<TqvFolder>(PagesFolder, false, QStringLiteral("Folder"), QStringLiteral("Annex"));
            Roof = AddPage(Annex, maIntoBottom, QStringLiteral("Roof"), &graphic);
            Wall = NewArea(Takeoff, QStringLiteral("Wall 2"));
            for (int i = 0; i < 3; ++i)
                Wall->NewSection(Level1, QStringLiteral("Wall part %1").arg(i), false);
            Wall->NewSection(Level2, QStringLiteral("Wall upper"), false);
            Slab = NewArea(Takeoff, QStringLiteral("Slab"));
            Slab->NewSection(Level1, QStringLiteral("Slab lower"), false);
            Slab->NewSection(Level2, QStringLiteral("Slab upper"), false);
            Footing = NewArea(Takeoff, QStringLiteral("Footing"));
            Footing->NewSection(Level1, QStringLiteral("Footing A"), false);
        });
    }
    void TearDown() override
    {
        FreeVirtualTree();
        SidePanelFixture::TearDown();
    }

    // The virtual tree as indented names ("." per level).
    static QStringList VirtualNames()
    {
        QStringList r;
        std::function<void(TqvVirtualTreeNode*, int)> walk = [&](TqvVirtualTreeNode* ANode, int ALevel) {
            for (int i = 0; i < ANode->Items()->Count(); ++i) {
                TqvVirtualTreeNode* n = ANode->Items()->Items(i);
                r << QString(ALevel, QLatin1Char('.')) + n->TreeObject()->GetName();
                walk(n, ALevel + 1);
            }
        };
        if (VirtualTreeRoot())
            walk(VirtualTreeRoot(), 0);
        return r;
    }
    static double Key(TqvTreeObject* AItem, TqvPage* APage) { return PageKeyOf(AItem, APage->GetGUID()); }
    static int SectionsOn(TqvTakeoffItem* AItem, TqvPage* APage)
    {
        std::unique_ptr<TqvSimpleObjectList> s(AItem->GetSectionsOnPage(APage));
        return s->Count();
    }
    // Every Data.xml below the data folder with its time and text.
    QMap<QString, QPair<QDateTime, QByteArray>> StoredFiles() const
    {
        QMap<QString, QPair<QDateTime, QByteArray>> r;
        QDirIterator it(Data.path(), {QStringLiteral("Data.xml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = it.next();
            QFile f(name);
            f.open(QIODevice::ReadOnly);
            r.insert(name, qMakePair(QFileInfo(name).lastModified(), f.readAll()));
        }
        return r;
    }

    TqvTreeObject* PagesFolder = nullptr;
    TqvPage* Level1 = nullptr;
    TqvPage* Level2 = nullptr;
    TqvTreeObject* Annex = nullptr;
    TqvPage* Roof = nullptr;
    TqvArea* Wall = nullptr;
    TqvArea* Slab = nullptr;
    TqvArea* Footing = nullptr;
};
