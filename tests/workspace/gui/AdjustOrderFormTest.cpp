// The adjust-order dialog on the job's "Pages" in a temporary folder
// storage: the moves of its buttons on objects and rows alike, the hidden
// object types, and the broadcaster held until it closes.
#include "../sidebars/PagesPanelTestSupport.h"
#include "model/qvChangeGroupSteps.h"
#include "base/qvLocalize.h"
#include "pages/qvOverlay.h"
#include "workspace/gui/AdjustOrderForm.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

namespace {

// A window that counts what the broadcaster tells it.
class SpyForm : public TqvForm
{
public:
    // The counters stand in for real window updates. The test connects nothing: being a TqvForm is
    // enough to receive these calls.
    void RefreshForm() override { ++Refreshes; }
    void ObjectOrderChanged(TqvObject*) override { ++OrderChanges; }
    void ObjectAdded(TqvObject*) override { ++Additions; }
    int Refreshes = 0;
    int OrderChanges = 0;
    int Additions = 0;
};

// Adds a fourth page to the tree of the pages fixture, so the tests start from Level 1, Level 2,
// Annex with Roof inside it, and Garage. Run drives the modal dialog, Rows reads what the tree
// shows and Children reads the order in the model, so a move can be checked on both sides.
class AdjustOrderTest : public PagesPanelFixture
{
protected:
    void SetUp() override
    {
        PagesPanelFixture::SetUp();
        QImage picture(50, 50, QImage::Format_RGB32);
        picture.fill(Qt::white);
        TqvRasterGraphic graphic(TdxPNGImageClass(), picture);
        // Garage goes in last and outside the undo history, so the group name a test reads after a
        // move comes from the dialog.
        WithoutUndo([&] { Garage = AddPage(PagesFolder, maIntoBottom, QStringLiteral("Garage"), &graphic); });
    }
    // Shows the dialog on "Pages", runs AAct on it, then closes it.
    void Run(std::function<void(TAdjustOrderForm*)> AAct, TqvTreeObject* ARoot = nullptr)
    {
        // Set only once the dialog was found. Without the check at the end, a dialog that never
        // appeared would skip every expectation in AAct and the test would still pass.
        bool ran = false;
        auto* timer = new QTimer;
        timer->setInterval(10);
        // Execute blocks in the dialog's own event loop, so the work is done from a timer that
        // fires inside that loop. Until the dialog is the active modal widget, each tick returns
        // and the next one tries again.
        QObject::connect(timer, &QTimer::timeout, [timer, AAct, &ran] {
            auto* form = qobject_cast<TAdjustOrderForm*>(QApplication::activeModalWidget());
            if (!form)
                return;
            // The timer stops before AAct runs, so events processed in there cannot start the
            // action a second time. It is deleted later because this code is running from its own
            // signal.
            timer->stop();
            timer->deleteLater();
            ran = true;
            AAct(form);
            form->btnClose->click();
        });
        timer->start();
        // A null ARoot means the "Pages" folder here, so Run cannot show the dialog without a
        // root.
        TAdjustOrderForm::Execute(QStringLiteral("Pages"), ARoot ? ARoot : PagesFolder);
        EXPECT_TRUE(ran);
    }
    static QStringList Rows(TAdjustOrderForm* AForm)
    {
        // Lists the nodes in tree order without the root itself. Each name gets one dot per level,
        // so Roof inside Annex reads ".Roof" and at the top level "Roof".
        QStringList r;
        for (TqvcxTreeListNode* n = AForm->cxTreeList1->Root()->GetNext(); n; n = n->GetNext())
            r << QString(n->Level(), QLatin1Char('.')) + n->GetTreeObject()->GetName();
        return r;
    }
    static void Select(TAdjustOrderForm* AForm, const QList<TqvTreeObject*>& AObjects)
    {
        // SetNodeSelected adds to the selection, so the previous one has to be cleared or the next
        // button would move those rows too.
        AForm->cxTreeList1->selectionModel()->clearSelection();
        for (TqvTreeObject* o : AObjects)
            AForm->cxTreeList1->SetNodeSelected(AForm->cxTreeList1->Model()->FindTreeObject(o), true);
    }
    QStringList Children(TqvTreeObject* AFolder) const
    {
        QStringList r;
        // The caller owns the list that GetChildrenOrdered returns, so the unique_ptr frees it.
        std::unique_ptr<TqvSimpleTreeObjectList> ordered(AFolder->GetChildrenOrdered());
        for (int i = 0; i < ordered->Count(); ++i)
            r << ordered->GetItem(i)->GetName();
        return r;
    }

    TqvPage* Garage = nullptr;
};

// Level 2 and Annex move as one block: up past Level 1, then not at all because Level 2 is already
// first, then down past Level 1 again. In the blocked step Annex must not move either, or it would
// swap places with Level 2.
TEST_F(AdjustOrderTest, TwoAdjacentPagesMoveUpTogetherAndNeitherWhenTheUpperIsFirst)
{
    Run([this](TAdjustOrderForm* F) {
        EXPECT_EQ(F->windowTitle(), QStringLiteral("Adjust Pages Order"));
        Select(F, {Level2, Annex});
        F->tbMoveUp->trigger();
        EXPECT_EQ(Children(PagesFolder), QStringList({QStringLiteral("Level 2"), QStringLiteral("Annex"),
                                                      QStringLiteral("Level 1"), QStringLiteral("Garage")}));
        EXPECT_EQ(UndoGroupName(), cgsMoveItemsUp);
        // Roof's row must travel with Annex, which a look at the top-level children alone would
        // not show.
        EXPECT_EQ(Rows(F).mid(0, 4), QStringList({QStringLiteral("Level 2"), QStringLiteral("Annex"),
                                                  QStringLiteral(".Roof"), QStringLiteral("Level 1")}));
        F->tbMoveUp->trigger();
        EXPECT_EQ(Children(PagesFolder), QStringList({QStringLiteral("Level 2"), QStringLiteral("Annex"),
                                                      QStringLiteral("Level 1"), QStringLiteral("Garage")}));
        // And down again, keeping their order.
        F->tbMoveDown->trigger();
        EXPECT_EQ(Children(PagesFolder), QStringList({QStringLiteral("Level 1"), QStringLiteral("Level 2"),
                                                      QStringLiteral("Annex"), QStringLiteral("Garage")}));
    });
    // Read after Run has returned, because the line about closing is written only when the dialog
    // ends.
    const QString log = GetActionLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("Adjust Pages Order dialog shown.")));
    EXPECT_TRUE(log.contains(QStringLiteral("Move Up button clicked in Adjust Pages Window")));
    EXPECT_TRUE(log.contains(QStringLiteral("Adjust Pages Window: Move Down button clicked")));
    EXPECT_TRUE(log.contains(QStringLiteral("Adjust Pages Order dialog closed.")));
}

// One dialog session in which every step builds on the tree the step before left, so the order of
// the blocks matters. Moving right makes a page the last child of the folder just above it, and
// moving left puts it directly after its former parent.
TEST_F(AdjustOrderTest, MoveRightPutsAPageLastInTheFolderAboveAndMoveLeftTakesItOutAgain)
{
    Run([this](TAdjustOrderForm* F) {
        Select(F, {Garage});
        F->tbMoveRight->trigger();
        EXPECT_EQ(Garage->Parent(), Annex);
        EXPECT_EQ(Children(Annex), QStringList({QStringLiteral("Roof"), QStringLiteral("Garage")}));
        EXPECT_EQ(UndoGroupName(), cgsMoveItemsRight);
        TqvcxTreeListNode* annex = F->cxTreeList1->Model()->FindTreeObject(Annex);
        // The folder must be open after the move, or the page just moved into it would be hidden
        // from the user.
        EXPECT_TRUE(F->cxTreeList1->isExpanded(F->cxTreeList1->IndexOfNode(annex)));
        EXPECT_EQ(Rows(F).mid(2), QStringList({QStringLiteral("Annex"), QStringLiteral(".Roof"),
                                               QStringLiteral(".Garage")}));
        // Nothing above Level 1 is a folder; top-level pages have nowhere left to go.
        Select(F, {Level1});
        // Level 1 is the first page and already at the top level, so neither button may change
        // anything.
        F->tbMoveRight->trigger();
        F->tbMoveLeft->trigger();
        EXPECT_EQ(Level1->Parent(), PagesFolder);
        EXPECT_EQ(Children(PagesFolder).first(), QStringLiteral("Level 1"));
        // Roof out: just after its folder.
        Select(F, {Roof});
        F->tbMoveLeft->trigger();
        EXPECT_EQ(Children(PagesFolder), QStringList({QStringLiteral("Level 1"), QStringLiteral("Level 2"),
                                                      QStringLiteral("Annex"), QStringLiteral("Roof")}));
        EXPECT_EQ(Rows(F).last(), QStringLiteral("Roof"));
        EXPECT_TRUE(F->cxTreeList1->NodeSelected(F->cxTreeList1->Model()->FindTreeObject(Roof)));
        // To the top and the bottom of their own parents.
        Select(F, {Garage});
        // Garage is still inside Annex, and alone there since Roof moved out. "To top" works
        // within the own parent, so Garage must not appear among the top-level pages checked
        // below.
        F->tbMoveToTop->trigger();
        Select(F, {Level1});
        F->tbMoveToBottom->trigger();
        EXPECT_EQ(Children(PagesFolder), QStringList({QStringLiteral("Level 2"), QStringLiteral("Annex"),
                                                      QStringLiteral("Roof"), QStringLiteral("Level 1")}));
        EXPECT_EQ(Rows(F).last(), QStringLiteral("Level 1"));
    });
}

// The dialog holds back broadcasts while it is open. Two moves therefore reach the other window as
// a single refresh at closing, and the separate order messages are dropped, not delivered late.
TEST_F(AdjustOrderTest, OtherWindowsHearNothingUntilTheDialogClosesThenRefreshOnce)
{
    auto* spy = new SpyForm;
    Run([this, spy](TAdjustOrderForm* F) {
        Select(F, {Garage});
        F->tbMoveUp->trigger();
        F->tbMoveToTop->trigger();
        EXPECT_EQ(spy->OrderChanges, 0);
        EXPECT_EQ(spy->Refreshes, 0);
    });
    EXPECT_EQ(spy->OrderChanges, 0);
    EXPECT_EQ(spy->Refreshes, 1);
    // A lock left behind would keep every window silent after the dialog has gone.
    EXPECT_FALSE(FormList()->MessagesLocked());
    // Shows that the moves did happen, so the silence above is not simply the result of nothing
    // having changed.
    EXPECT_EQ(Children(PagesFolder).first(), QStringLiteral("Garage"));
    delete spy;
}

TEST_F(AdjustOrderTest, NotesOverlaysAndTheOtherPageObjectsAreNotListed)
{
    WithoutUndo([this] {
        TqvTreeObject::New<TqvOverlay>(Level1, false, QStringLiteral("Overlay"), QStringLiteral("Revision"));
        TqvTreeObject::New<TqvItem>(Level2, false, QStringLiteral("Note"), QStringLiteral("Remark"));
        TqvTreeObject::New<TqvItem>(Level2, false, QStringLiteral("Highlighter"), QStringLiteral("Marker"));
        TqvTreeObject::New<TqvItem>(Level2, false, QStringLiteral("Bookmark"), QStringLiteral("Kept"));
    });
    Run([](TAdjustOrderForm* F) {
        // The expected names carry one dot because these objects lie directly under a page. The
        // bookmark is the control: it proves that children of pages are listed at all, so the
        // three absences mean something.
        const QStringList rows = Rows(F);
        EXPECT_FALSE(rows.contains(QStringLiteral(".Revision")));
        EXPECT_FALSE(rows.contains(QStringLiteral(".Remark")));
        EXPECT_FALSE(rows.contains(QStringLiteral(".Marker")));
        EXPECT_TRUE(rows.contains(QStringLiteral(".Kept"))) << rows.join(QLatin1Char(',')).toStdString();
    });
}

TEST_F(AdjustOrderTest, WithoutARootTheTreeIsEmptyAndTheButtonsDoNothing)
{
    // The polling is written out here because Run would replace the null root with the "Pages"
    // folder.
    bool ran = false;
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, &ran] {
        auto* form = qobject_cast<TAdjustOrderForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        timer->stop();
        timer->deleteLater();
        ran = true;
        EXPECT_EQ(form->cxTreeList1->Root()->Count(), 0);
        // Every toolbar action is triggered with no rows and no selection, so each handler has to
        // cope with an empty tree.
        for (QAction* a : form->Toolbar->actions())
            a->trigger();
        form->btnClose->click();
    });
    timer->start();
    TAdjustOrderForm::Execute(QStringLiteral("Bookmarks"), nullptr);
    EXPECT_TRUE(ran);
    // The four top-level pages are still there, so no button acted on the job behind the empty
    // dialog.
    EXPECT_EQ(Children(PagesFolder).size(), 4);
}

} // namespace
