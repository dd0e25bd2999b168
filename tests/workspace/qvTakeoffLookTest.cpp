// How the Takeoff tab looks: every ribbon command and side-panel button
// shows a picture, a disabled one greyed; the ribbon fits 1600 pixels or
// scrolls with arrows; the side panels open wide enough for their names and
// their trees name their columns; the help screen and the status line agree
// on being online.
#include "qvTakeoffTestSupport.h"
#include "shell/forms/HelpForm.h"
#include "shell/forms/qvNavBar.h"
#include "shell/forms/qvRibbon.h"
#include "shell/qvImageLists.h"
#include "workspace/sidebars/AttachmentsForm.h"
#include "workspace/sidebars/BookmarksForm.h"
#include "workspace/sidebars/InputsForm.h"
#include "workspace/sidebars/JobNotesForm.h"
#include "workspace/sidebars/PagesSidebarForm.h"
#include "workspace/sidebars/PartsSidebarForm.h"
#include "workspace/sidebars/SummaryForm.h"
#include "workspace/sidebars/TemplatesSidebarForm.h"
#include "workspace/sidebars/qvPagesTreeList.h"
#include "workspace/sidebars/qvTakeoffSidebars.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>
#include <QScrollBar>
#include <QToolBar>
#include <QWidgetAction>

namespace {

// The highest HSV saturation among the painted pixels of the rectangle.
int maxSaturation(const QImage& AImage, const QRect& ARect)
{
    int best = 0;
    const QRect r = ARect.intersected(AImage.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = std::max(best, QColor::fromRgba(AImage.pixel(x, y)).hsvSaturation());
    return best;
}

QToolButton* headerButton(TqvNavBarGroup* AGroup)
{
    return AGroup->findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
}

// The help screen's browser: a page that "loads" or "fails" as the test says.
THelpForm::TBrowser scriptedBrowser(THelpForm* AForm, const bool* AFail)
{
    auto* view = new QTextBrowser(AForm);
    THelpForm::TBrowser browser;
    browser.Widget = view;
    browser.Navigate = [AForm, view, AFail](const QUrl&) {
        QTimer::singleShot(0, AForm, [AForm, view, AFail] {
            if (*AFail) {
                AForm->WebBrowser1NavigateError(0);
            } else {
                view->setHtml(QStringLiteral("<p>start page</p>"));
                AForm->WebBrowser1NavigateComplete();
            }
        });
    };
    browser.SetHtml = [view](const QString& AHtml) { view->setHtml(AHtml); };
    return browser;
}

class TakeoffLookTest : public TakeoffFixture
{
protected:
    void TearDown() override
    {
        THelpForm::CreateBrowser = SavedBrowser;
        TakeoffFixture::TearDown();
    }
    QList<QToolButton*> RibbonButtons(TqvRibbon* ARibbon) const
    {
        QList<QToolButton*> r;
        for (int t = 0; t < ARibbon->TabCount(); ++t)
            for (TqvRibbonGroup* g : ARibbon->Tab(t)->Groups())
                r += g->findChildren<QToolButton*>();
        return r;
    }
    THelpForm* NewHelpForm()
    {
        THelpForm::CreateBrowser = [this](THelpForm* AForm) { return scriptedBrowser(AForm, &HelpFails); };
        return TqvDockForm::Create<THelpForm>(Main);
    }
    // The panels of the Takeoff tab's side bars (the web ones, whose tool
    // bars name their buttons the same way, aside), laid out as the program
    // does.
    QList<TqvSidebarDockForm*> CreatePanels()
    {
        TqvNavBar* bar = Form->Sidebars->NavBarLeft();
        QList<TqvSidebarDockForm*> r = {
            TqvDockForm::Create<TPagesSidebarForm>(bar),       TqvDockForm::Create<TBookmarksSidebarForm>(bar),
            TqvDockForm::Create<TTemplatesSidebarForm>(bar),   TqvDockForm::Create<TPartsSidebarForm>(bar),
            TqvDockForm::Create<TAttachmentsSidebarForm>(bar), TqvDockForm::Create<TSummaryForm>(bar),
            TqvDockForm::Create<TJobNotesForm>(bar),           TqvDockForm::Create<TInputsSidebarForm>(bar)};
        // Where the program's registry puts them.
        for (TqvSidebarDockForm* panel : r)
            panel->SetDockLocation(dlHomeSidebar);
        Form->Sidebars->ApplyCurrentLayout();
        QApplication::processEvents();
        return r;
    }

    bool HelpFails = true;
    std::function<THelpForm::TBrowser(THelpForm*)> SavedBrowser = THelpForm::CreateBrowser;
};

TEST_F(TakeoffLookTest, EveryRibbonCommandShowsAPicture)
{
    THelpForm* help = NewHelpForm();
    for (TqvRibbon* ribbon : {Form->dxRibbon1, help->dxRibbon1}) {
        const QList<QToolButton*> buttons = RibbonButtons(ribbon);
        ASSERT_GT(buttons.size(), 20);
        QStringList bare;
        for (QToolButton* b : buttons)
            if (b->icon().isNull() || b->icon().pixmap(QSize(32, 32)).isNull())
                bare << b->defaultAction()->objectName();
        EXPECT_EQ(bare, QStringList()) << ribbon->parentWidget()->objectName().toStdString();
    }
    // The record button shows its own picture while pressed.
    QToolButton* record = Form->ButtonOf(Form->btnRecord);
    const QImage released = record->icon().pixmap(QSize(32, 32), QIcon::Normal, QIcon::Off).toImage();
    EXPECT_NE(released, record->icon().pixmap(QSize(32, 32), QIcon::Normal, QIcon::On).toImage());
    // The type menus' first entries carry the small images.
    Form->pmNewArea->popup(QPoint(0, 0));
    ASSERT_FALSE(Form->pmNewArea->actions().isEmpty());
    EXPECT_FALSE(Form->pmNewArea->actions().first()->icon().isNull());
    Form->pmNewArea->hide();
}

TEST_F(TakeoffLookTest, ADisabledCommandIsDrawnGreyed)
{
    // Without a job the measuring commands stay clickable (they say a job must be opened); a
    // page command is disabled until a page shows.
    QToolButton* area = Form->ButtonOf(Form->btnTriangulate);
    const QRect picture(0, 0, area->width(), TqvRibbonGroup::cIconSize + 6);
    ASSERT_FALSE(Form->btnTriangulate->isEnabled());
    const int greyed = maxSaturation(area->grab().toImage(), picture);
    OpenJob();
    ShowPage(400, 300, 10);
    ASSERT_TRUE(Form->btnTriangulate->isEnabled());
    const int coloured = maxSaturation(area->grab().toImage(), picture);
    EXPECT_GT(coloured, 150);
    EXPECT_LT(greyed, 70);
}

TEST_F(TakeoffLookTest, TheRibbonFits1600PixelsAndScrollsWithArrowsWhenNarrower)
{
    TqvRibbon* ribbon = Form->dxRibbon1;
    Main->resize(1600, 900);
    QApplication::processEvents();
    for (int i = 0; i < ribbon->TabCount(); ++i) {
        if (!ribbon->TabVisible(i))
            continue;
        ribbon->SetActiveTab(i);
        QApplication::processEvents();
        SCOPED_TRACE(ribbon->TabCaption(i).toStdString());
        EXPECT_FALSE(ribbon->Page(i)->ScrollRightButton()->isVisible());
        EXPECT_FALSE(ribbon->Page(i)->ScrollLeftButton()->isVisible());
    }
    Main->resize(700, 700);
    ribbon->SetActiveTab(0);
    QApplication::processEvents();
    TqvRibbonPage* page = ribbon->Page(0);
    QToolButton* right = page->ScrollRightButton();
    QToolButton* left = page->ScrollLeftButton();
    ASSERT_TRUE(right->isVisible());
    EXPECT_FALSE(left->isVisible());
    EXPECT_GE(right->geometry().right(), page->width() - 1);
    QToolButton* last = Form->ButtonOf(Form->btnNewImage);
    const auto shown = [&] {
        return page->viewport()->rect().contains(QRect(last->mapTo(page->viewport(), QPoint(0, 0)), last->size()));
    };
    EXPECT_FALSE(shown());
    for (int i = 0; i < 100 && right->isVisible(); ++i)
        QTest::mouseClick(right, Qt::LeftButton);
    EXPECT_FALSE(right->isVisible());
    EXPECT_TRUE(left->isVisible());
    EXPECT_TRUE(shown());
    for (int i = 0; i < 100 && left->isVisible(); ++i)
        QTest::mouseClick(left, Qt::LeftButton);
    EXPECT_EQ(page->horizontalScrollBar()->value(), 0);
}

TEST_F(TakeoffLookTest, SidePanelButtonsShowPicturesAndThePanelsOpenReadable)
{
    const QList<TqvSidebarDockForm*> panels = CreatePanels();
    TqvNavBar* bar = Form->Sidebars->NavBarLeft();
    EXPECT_GE(bar->width(), TqvNavBar::cDefaultWidth);
    for (TqvSidebarDockForm* panel : panels) {
        SCOPED_TRACE(panel->objectName().toStdString());
        EXPECT_GE(panel->ImageListIndex, 0);
        ASSERT_NE(panel->NavBarGroup(), nullptr);
        QToolButton* header = headerButton(panel->NavBarGroup());
        EXPECT_TRUE(header->isVisible());
        EXPECT_FALSE(header->icon().isNull());
        EXPECT_GE(header->width(), header->sizeHint().width()) << "the panel's name is cut";
        for (QToolBar* toolbar : panel->findChildren<QToolBar*>()) {
            EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
            for (QAction* a : toolbar->actions())
                if (!a->isSeparator() && !qobject_cast<QWidgetAction*>(a)) {
                    EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
                }
        }
    }
    // Dragged as narrow as it goes, the bar still shows every name whole.
    Form->Sidebars->Splitter()->setSizes({10, 2000, 0});
    QApplication::processEvents();
    for (TqvSidebarDockForm* panel : panels) {
        QToolButton* header = headerButton(panel->NavBarGroup());
        EXPECT_GE(header->width(), header->sizeHint().width()) << panel->objectName().toStdString();
    }
}

TEST_F(TakeoffLookTest, ThePanelsTreesNameTheirColumns)
{
    const QList<TqvSidebarDockForm*> panels = CreatePanels();
    const auto panel = [&panels]<class T>(T*) {
        for (TqvSidebarDockForm* p : panels)
            if (auto* t = qobject_cast<T*>(p)) {
                p->NavBar()->SetActiveGroup(p->NavBarGroup());
                QApplication::processEvents();
                return t;
            }
        return static_cast<T*>(nullptr);
    };
    const auto caption = [](TqvcxTreeList* AList, int AColumn) {
        return AList->model()->headerData(AColumn, Qt::Horizontal).toString();
    };
    TSummaryForm* summaryForm = panel(static_cast<TSummaryForm*>(nullptr));
    ASSERT_NE(summaryForm, nullptr);
    TqvcxTreeList* summary = summaryForm->cxTreeList1;
    ASSERT_TRUE(summary->header()->isVisible());
    EXPECT_EQ(caption(summary, TSummaryTreeList::colName), QStringLiteral("Name"));
    EXPECT_EQ(caption(summary, TSummaryTreeList::col1), QStringLiteral("Qty"));
    // The quantity's caption follows the column chosen, shown whole.
    summaryForm->ColumnSelected(QStringLiteral("Price Total"));
    EXPECT_EQ(caption(summary, TSummaryTreeList::col1), QStringLiteral("Price Total"));
    EXPECT_GE(summary->header()->sectionSize(TSummaryTreeList::col1),
              summary->header()->fontMetrics().horizontalAdvance(QStringLiteral("Price Total")));
    // The narrow columns show their pictures: the light bulb over the
    // visibility column.
    const QImage header = summary->header()->grab().toImage();
    const QRect bulb(summary->header()->sectionViewportPosition(TSummaryTreeList::col3), 0,
                     summary->header()->sectionSize(TSummaryTreeList::col3), header.height());
    EXPECT_GT(maxSaturation(header, bulb), 150);

    TPagesSidebarForm* pagesForm = panel(static_cast<TPagesSidebarForm*>(nullptr));
    ASSERT_NE(pagesForm, nullptr);
    TqvcxTreeList* pages = pagesForm->tlPages;
    EXPECT_TRUE(pages->header()->isVisible());
    EXPECT_EQ(pages->model()->columnCount(), 4);
    EXPECT_EQ(caption(pages, TqvPagesTreeList::colName), QStringLiteral("Name"));
    EXPECT_TRUE(panel(static_cast<TBookmarksSidebarForm*>(nullptr))->TreeList()->header()->isVisible());
    EXPECT_TRUE(panel(static_cast<TTemplatesSidebarForm*>(nullptr))->cxTreeList1->header()->isVisible());
}

TEST_F(TakeoffLookTest, TheHelpScreenAndTheStatusLineAgreeOnBeingOnline)
{
    QLabel* line = Form->StatusBar->Panel(TTakeoffForm::spConnection);
    const QString connected = QStringLiteral("  Internet Connected...");
    const QString disconnected = QStringLiteral("  > Internet Disconnected <");
    // The help start page (loaded once the help screen shows) does not load:
    // both say disconnected, also after the deferred start work wrote the line.
    THelpForm* help = NewHelpForm();
    help->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return help->ShowsNoConnectionPage(); }));
    EXPECT_TRUE(Main->InternetDisconnected());
    EXPECT_EQ(line->text(), disconnected);
    QTest::qWait(1300);
    EXPECT_EQ(line->text(), disconnected);
    // Online again: the help start page loads and the line says connected.
    HelpFails = false;
    Main->SetInternetDisconnected(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !help->ShowsNoConnectionPage(); }));
    EXPECT_EQ(line->text(), connected);
    EXPECT_FALSE(Main->InternetDisconnected());
    // A failed online request elsewhere: the help screen shows the local page.
    Main->SetInternetDisconnected(true);
    EXPECT_TRUE(help->ShowsNoConnectionPage());
    EXPECT_EQ(line->text(), disconnected);
}

} // namespace
