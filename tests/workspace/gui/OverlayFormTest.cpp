// The overlay wizard driven through its pages on real pages of an open job:
// the fitted box, the balloons that keep it open, the comparative kind, the
// search tree, the name rules and the alignment that Yes starts.
#include "BatchDialogsTestSupport.h"
#include "pages/qvOverlay.h"
#include "shell/qvColorEdit.h"
#include "workspace/gui/OverlayForm.h"
#include "workspace/tools/qvAlignOverlayTool.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <QWizard>

namespace {

// Drives the overlay wizard as a user would and checks the overlay it leaves on the shown page. A
// test that expects the wizard registers a callback with WhenModalShown and queues answers to
// later questions before it calls ExecuteNew or clicks the button, because that call does not
// return until the callback has closed the wizard. Base, 800 by 800, is the page in the view and
// receives the overlay; Upper, 1000 by 500, is the page laid over it.
class OverlayFormTest : public DialogsFixture
{
protected:
    void SetUp() override
    {
        DialogsFixture::SetUp();
        Base = NewPage(QStringLiteral("Level 1"), 800, 800);
        Upper = NewPage(QStringLiteral("Level 2"), 1000, 500);
        Show(Base);
    }
    void TearDown() override
    {
        // The picker hook is static, so a test's replacement would otherwise stay in place for the
        // tests that run after it.
        TqvColorEdit::PickColor = nullptr;
        DialogsFixture::TearDown();
    }
    // Looks through all levels for an exact name and takes the first of several matches; without
    // one it returns null, and setCurrentItem would then leave no item chosen.
    static QTreeWidgetItem* NodeNamed(QTreeWidget* ATree, const QString& AName)
    {
        const auto found = ATree->findItems(AName, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    static void Next(TOverlayForm* F) { F->Wizard->button(QWizard::NextButton)->click(); }
    // Finish; a wizard that stays open is cancelled so that the test goes on.
    static void Finish(TOverlayForm* F, bool AMayStay = false)
    {
        // A click that the wizard accepts hides it. If it is still visible, its checks refused,
        // and without the cancel the modal ExecuteNew would not come back.
        F->Wizard->button(QWizard::FinishButton)->click();
        if (F->isVisible() && !AMayStay) {
            // ADD_FAILURE records the failure without returning, so the cancel below still runs.
            ADD_FAILURE() << "the wizard stayed open: " << F->BalloonText().toStdString() << " nodes "
                          << F->cxTreeList1->topLevelItemCount();
            F->Wizard->button(QWizard::CancelButton)->click();
        }
    }
    QList<TqvOverlay*> Overlays() const
    {
        QList<TqvOverlay*> r;
        for (TqvDrawObject* o : Base->GetDrawList()->List())
            if (auto* overlay = dynamic_cast<TqvOverlay*>(o))
                r << overlay;
        return r;
    }

    TqvPage* Base = nullptr;
    TqvPage* Upper = nullptr;
};

TEST_F(OverlayFormTest, StandardOverlayFitsTheWiderPageCentredAndStoresTheColour)
{
    // Stands in for the colour dialog: returning true means that the user accepted the colour
    // written to AColor.
    TqvColorEdit::PickColor = [](QWidget*, TColor& AColor) {
        AColor = RGBToColor(0, 128, 0);
        return true;
    };
    QString name;
    WhenModalShown<TOverlayForm>([&name](TOverlayForm* f) {
        Next(f);
        EXPECT_TRUE(f->FColorEdit->isVisibleTo(f));
        f->FColorEdit->click();
        f->cxTreeList1->setCurrentItem(NodeNamed(f->cxTreeList1, QStringLiteral("Level 2")));
        // Nothing was typed, so the text read here is what choosing the page put into the box.
        name = f->OverlayName->text();
        Finish(f);
    });
    Dialogs.answer(mrNo);
    ASSERT_TRUE(TOverlayForm::ExecuteNew());
    EXPECT_EQ(name, QStringLiteral("Level 2 overlay"));
    ASSERT_EQ(Overlays().size(), 1);
    TqvOverlay* overlay = Overlays().first();
    EXPECT_EQ(overlay->GetName(), QStringLiteral("Level 2 overlay"));
    EXPECT_EQ(overlay->OverlayPage(), Upper);
    EXPECT_FALSE(overlay->GetCompare());
    EXPECT_TRUE(overlay->GetSelected());
    // The 1000 wide page is scaled by 800 / 1000 = 0.8 to the width of Base, which makes its
    // height 500 * 0.8 = 400. Centred, that leaves (800 - 400) / 2 = 200 above and below.
    const TFloatRect box = overlay->GetPosition();
    EXPECT_DOUBLE_EQ(box.Left, 0);
    EXPECT_DOUBLE_EQ(box.Top, 200);
    EXPECT_DOUBLE_EQ(box.Right, 800);
    EXPECT_DOUBLE_EQ(box.Bottom, 600);
    EXPECT_EQ(overlay->Properties()->GetValueInt(QStringLiteral("Color"), -1), RGBToColor(0, 128, 0));
    EXPECT_EQ(Settings()->GetSettingAsInteger(QStringLiteral("SELECTEDOVERLAYCOLOR"), -1), RGBToColor(0, 128, 0));
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls.first().Msg, QStringLiteral("Would you like to align this overlay now?"));
    EXPECT_FALSE(dynamic_cast<TmaAlignOverlayTool*>(CurrentMouseAction()));
    // Stored: the overlay is in the job's files.
    EXPECT_FALSE(StoredFileOf(overlay).isEmpty());
}

TEST_F(OverlayFormTest, YesToTheQuestionStartsTheAlignmentOfTheNewOverlay)
{
    WhenModalShown<TOverlayForm>([](TOverlayForm* f) {
        Next(f);
        f->cxTreeList1->setCurrentItem(NodeNamed(f->cxTreeList1, QStringLiteral("Level 2")));
        Finish(f);
    });
    Dialogs.answer(mrYes);
    ASSERT_TRUE(TOverlayForm::ExecuteNew());
    auto* tool = dynamic_cast<TmaAlignOverlayTool*>(CurrentMouseAction());
    ASSERT_TRUE(tool);
    ASSERT_EQ(Overlays().size(), 1);
    EXPECT_EQ(tool->Overlay(), Overlays().first());
}

TEST_F(OverlayFormTest, FinishWithoutAPageOrANameShowsItsBalloonAndStays)
{
    QStringList balloons;
    int pageAfterFinish = -1;
    WhenModalShown<TOverlayForm>([&](TOverlayForm* f) {
        Next(f);
        // Neither a page nor a name has been given yet; the message about the page is the one
        // expected first.
        Finish(f, true);
        balloons << (f->BalloonVisible() ? f->BalloonText() : QString());
        pageAfterFinish = f->Wizard->currentId();
        f->cxTreeList1->setCurrentItem(NodeNamed(f->cxTreeList1, QStringLiteral("Level 2")));
        EXPECT_FALSE(f->BalloonVisible());
        // Choosing the page filled in a name, so it is emptied again to reach the second check.
        f->OverlayName->selectAll();
        QTest::keyClick(f->OverlayName, Qt::Key_Backspace);
        Finish(f, true);
        balloons << (f->BalloonVisible() ? f->BalloonText() : QString());
        f->Wizard->button(QWizard::CancelButton)->click();
    });
    EXPECT_FALSE(TOverlayForm::ExecuteNew());
    EXPECT_EQ(balloons, (QStringList{QStringLiteral("Please select an overlay page!"),
                                     QStringLiteral("Please enter a valid name!")}));
    EXPECT_EQ(pageAfterFinish, 1);
    EXPECT_TRUE(Overlays().isEmpty());
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
}

TEST_F(OverlayFormTest, ComparativeOverlayHidesThePickerYetTakesItsColour)
{
    Settings()->SetSetting(QStringLiteral("SelectedOverlayColor"), Value(int32_t(RGBToColor(0, 0, 200))));
    // Starts as true so that the check below fails if the callback never runs.
    bool pickerShown = true;
    WhenModalShown<TOverlayForm>([&pickerShown](TOverlayForm* f) {
        f->rbComparative->click();
        Next(f);
        pickerShown = f->FColorEdit->isVisibleTo(f) || f->lblColor->isVisibleTo(f);
        f->cxTreeList1->setCurrentItem(NodeNamed(f->cxTreeList1, QStringLiteral("Level 2")));
        Finish(f);
    });
    Dialogs.answer(mrNo);
    ASSERT_TRUE(TOverlayForm::ExecuteNew());
    EXPECT_FALSE(pickerShown);
    ASSERT_EQ(Overlays().size(), 1);
    EXPECT_TRUE(Overlays().first()->GetCompare());
    EXPECT_EQ(Overlays().first()->Properties()->GetValueInt(QStringLiteral("Color"), -1), RGBToColor(0, 0, 200));
    // Written as SelectedOverlayColor and read with spaces: both spellings must reach the same
    // setting.
    EXPECT_EQ(Settings()->GetSettingAsInteger(QStringLiteral("Selected Overlay Color"), -1), RGBToColor(0, 0, 200));
}

TEST_F(OverlayFormTest, SearchShowsTheFolderDownToTheMatchAndATypedNameStays)
{
    TqvTreeObject* floors = TqvTreeObject::New<TqvFolder>(Pages, false, QString(), QStringLiteral("Floors"));
    NewPage(QStringLiteral("Roof"), 400, 400, floors);
    NewPage(QStringLiteral("Basement"), 400, 400, floors);
    QStringList shown;
    bool expanded = false;
    QString name;
    WhenModalShown<TOverlayForm>([&](TOverlayForm* f) {
        Next(f);
        // Typed before a page is chosen: the later choice of Roof must not replace it with a name
        // made from the page.
        QTest::keyClicks(f->OverlayName, QStringLiteral("Top"));
        f->txtSearch->setText(QStringLiteral("ROO"));
        // The iterator also visits hidden items, so the nodes that do not match have to be gone
        // from the tree, not merely hidden. A parent comes before its children, hence Floors, then
        // Roof.
        QTreeWidgetItemIterator it(f->cxTreeList1);
        for (; *it; ++it)
            shown << (*it)->text(0);
        QTreeWidgetItem* roof = NodeNamed(f->cxTreeList1, QStringLiteral("Roof"));
        expanded = roof && roof->parent() && roof->parent()->isExpanded();
        f->cxTreeList1->setCurrentItem(roof);
        name = f->OverlayName->text();
        f->Wizard->button(QWizard::CancelButton)->click();
    });
    EXPECT_FALSE(TOverlayForm::ExecuteNew());
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Floors"), QStringLiteral("Roof")}));
    EXPECT_TRUE(expanded);
    EXPECT_EQ(name, QStringLiteral("Top"));
}

TEST_F(OverlayFormTest, WithoutAnActivePageNothingShows)
{
    // The page is taken from the view as well, and the active page is cleared once more after
    // that, so that none is set when ExecuteNew runs. No callback is registered, as no wizard may
    // open.
    SetFActivePage(nullptr);
    View->SetPage(nullptr);
    SetFActivePage(nullptr);
    EXPECT_FALSE(TOverlayForm::ExecuteNew());
}

TEST_F(OverlayFormTest, TheTakeoffTabsOverlayButtonOpensTheInstalledWizard)
{
    InstallOverlayWizard();
    Form->EvaluateEnabled();
    EXPECT_TRUE(Form->btnNewOverlay->isEnabled());
    bool shown = false;
    WhenModalShown<TOverlayForm>([&shown](TOverlayForm* f) {
        shown = true;
        f->Wizard->button(QWizard::CancelButton)->click();
    });
    ClickButton(Form->btnNewOverlay);
    // Takes the installed wizard out again so that it does not reach the tests that follow.
    SetOverlayWizard(nullptr);
    EXPECT_TRUE(shown);
}

} // namespace
