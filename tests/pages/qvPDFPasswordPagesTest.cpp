// A password-protected PDF added as pages asks for its password once in a
// session: adding it, drawing each of its pages and drawing them again from
// a reopened job ask nothing more, with or without "Save Password".
#include "qvGraphicRender.h"
#include <gtest/gtest.h>

#include <QPainter>

#include "PdfFixtures.h"
#include "ScriptedDialogService.h"
#include "PageStoreFixture.h"
#include "app/qvStartup.h"
#include "model/qvItems.h"
#include "pages/qvGraphic.h"
#include "pages/qvPDFGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvPageBuffer.h"
#include "pages/qvPageCreation.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvStorage.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvPDFPasswordPagesTestFile {

namespace {

// Sheet i has a black box at its own place: (50 + 100 i, 100), 40 wide.
PdfFixturePage Sheet(int AIndex)
{
    PdfFixturePage p;
    p.Size = QSizeF(600, 300);
    p.Boxes = {QRectF(30 + 100 * AIndex, 80, 40, 40)};
    return p;
}

bool ShowsSheet(TqvGraphic& AGraphic, int AIndex)
{
    const QImage image = RenderGraphic(AGraphic);
    for (int i = 0; i < 5; ++i) {
        const bool black = (image.pixel(50 + 100 * i, 100) & 0xFFFFFF) == 0;
        if (black != (i == AIndex))
            return false;
    }
    return true;
}

class PdfPasswordPages : public PageStoreFixture
{
};

TEST_F(PdfPasswordPages, AddingAndDrawingEveryPageAsksOnce)
{
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save);
        const QString name = save ? QStringLiteral("Saved") : QStringLiteral("Unsaved");
        const QString plain = Data.filePath(name + QStringLiteral(" plain.pdf"));
        ASSERT_TRUE(MakePdfFixture(plain, {Sheet(0), Sheet(1), Sheet(2), Sheet(3), Sheet(4)}));
        const QString file = Data.filePath(name + QStringLiteral(".pdf"));
        const QString error = EncryptPdfFixture(plain, file, QStringLiteral("open sesame"));
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();

        ScriptedDialogService dialogs;
        dialogs.answerPassword(QStringLiteral("open sesame"), save);
        TqvTreeObject* item = CreatePagesFromFile(Store, maIntoBottom, file, false);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->Items()->Count(), 5);
        EXPECT_EQ(dialogs.PasswordPrompts.size(), 1);

        // Every page drawn, in any order.
        for (int i : {4, 0, 2, 1, 3}) {
            SCOPED_TRACE(i);
            TqvPage* page = PageAt(item, i);
            ASSERT_NE(page, nullptr);
            page->LoadImageBuffers();
            std::shared_ptr<TqvGraphic> g = page->GetImage();
            ASSERT_TRUE(g);
            SelectPageSheet(*g, page->GetPageNumber());
            EXPECT_TRUE(ShowsSheet(*g, i));
        }
        EXPECT_EQ(dialogs.PasswordPrompts.size(), 1);

        // The job read again from its folder: still no question.
        Store->SaveTree();
        delete Store;
        Store = NewFolderStorage(Root);
        ReadChildListOnly(Store);
        TqvTreeObject* back = Store->Items()->ByName(name);
        ASSERT_NE(back, nullptr);
        back->LoadTree();
        for (int i : {3, 1}) {
            TqvPage* page = PageAt(back, i);
            ASSERT_NE(page, nullptr);
            std::shared_ptr<TqvGraphic> g = page->GetImage();
            ASSERT_TRUE(g);
            SelectPageSheet(*g, page->GetPageNumber());
            EXPECT_TRUE(ShowsSheet(*g, i)) << i;
        }
        EXPECT_EQ(dialogs.PasswordPrompts.size(), 1);
    }
}

} // namespace

} // namespace qvPDFPasswordPagesTestFile
