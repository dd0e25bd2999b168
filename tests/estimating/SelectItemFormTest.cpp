// The "Select Item" picker over a real root in a temporary folder storage:
// what a search lists and opens, the root a path names, the buttons, a
// search held while the form updates, and child lists it must not load.
#include "EstimatingTestSupport.h"
#include "WhenModal.h"
#include "estimating/SelectItemForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

class SelectItemFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetChangeGroups();
        NewChangeGroup(QStringLiteral("Fixture"));
        // Types holds Interior (Drywall with Screws, and Ceiling), Wall (Stud with Nail below it)
        // and Floor; both Drywall and Wall contain "wal", which the search cases rely on.
        Types = Root()->Items()->FindOrNew(QStringLiteral("Types"), TqvFolder::StaticClass());
        Interior = Add(Types, "Interior");
        Drywall = Add(Interior, "Drywall");
        Screws = Add(Drywall, "Screws");
        Ceiling = Add(Interior, "Ceiling");
        Wall = Add(Types, "Wall");
        Stud = Add(Wall, "Stud");
        Nail = Add(Stud, "Nail");
        Floor = Add(Types, "Floor");
        PostChanges();
    }
    void TearDown() override { ResetChangeGroups(); }
    static TqvTreeObject* Add(TqvTreeObject* AParent, const char* AName)
    {
        return TqvTreeObject::New<TqvItem>(AParent, false, QString(), QString::fromLatin1(AName));
    }
    // Every listed object's name in tree order, with "+" after an expanded one.
    static QStringList Listed(TSelectItemForm* AForm)
    {
        QStringList r;
        TqvcxTreeList* t = AForm->cxTreeList1;
        // GetNext() visits the children of closed nodes too, so the list shows what the tree
        // holds, not what is visible. A node without children gets no "+", even if it counts as
        // expanded.
        for (TqvcxTreeListNode* n = t->Root()->GetNext(); n; n = n->GetNext())
            r << n->Values(0).toString() + (n->Count() > 0 && t->isExpanded(t->IndexOfNode(n)) ? "+" : "");
        return r;
    }
    // The root is set before show(), so the form comes up with its tree. The caller owns the form.
    std::unique_ptr<TSelectItemForm> Shown(TqvTreeObject* ARoot)
    {
        std::unique_ptr<TSelectItemForm> f(TqvForm::Create<TSelectItemForm>());
        f->SetRootItem(ARoot);
        f->show();
        QApplication::processEvents();
        return f;
    }

    TqvTreeObject *Types, *Interior, *Drywall, *Screws, *Ceiling, *Wall, *Stud, *Nail, *Floor;
    ShellTestScope Scope;
};

TEST_F(SelectItemFormTest, ASearchListsTheMatchesWithTheirAncestorsOpenAndAllBelowThem)
{
    auto form = Shown(Types);
    // "wal" keeps Interior as the parent of Drywall but drops Ceiling beside it, and Screws, Stud
    // and Nail come along as being below a match. "  NAIL " shows that case and blanks around the
    // text do not count.
    const struct
    {
        const char* Text;
        QStringList Want;
    } cases[] = {
        // Without a search all is listed, closed.
        {"", {"Interior", "Drywall", "Screws", "Ceiling", "Wall", "Stud", "Nail", "Floor"}},
        {"wal", {"Interior+", "Drywall+", "Screws", "Wall+", "Stud+", "Nail"}},
        {"  NAIL ", {"Wall+", "Stud+", "Nail"}},
        {"ceil", {"Interior+", "Ceiling"}},
        {"nothing", {}},
    };
    // One form runs through all the texts, so each search also has to undo the one before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        form->Edit1->setText(QString::fromLatin1(c.Text));
        EXPECT_EQ(Listed(form.get()), c.Want);
        // None of these searches focuses a node by itself, and OK needs one.
        EXPECT_FALSE(form->btnOk->isEnabled());
    }
}

TEST_F(SelectItemFormTest, ASearchDuringAnUpdateWaitsForItsEnd)
{
    auto form = Shown(Types);
    form->BeginUpdate();
    // setText() signals at once, inside the update, so the change is merely noted; EndUpdate()
    // then runs the search.
    form->Edit1->setText(QStringLiteral("floor"));
    EXPECT_TRUE(form->EditChangedWhileUpdating());
    form->EndUpdate();
    EXPECT_FALSE(form->EditChangedWhileUpdating());
    EXPECT_EQ(Listed(form.get()), QStringList{"Floor"});
}

TEST_F(SelectItemFormTest, ExecuteGivesTheFocusedObjectOnOkAndNilOnCancel)
{
    QStringList seen;
    // Armed first: Execute() blocks until the callback has closed the form with a button.
    whenModal([&](QWidget* AWindow) {
        auto* form = qobject_cast<TSelectItemForm*>(AWindow);
        ASSERT_TRUE(form);
        seen << form->windowTitle() << form->lblHeader->text()
             << (form->pnlHeader->isVisible() ? "header" : "no header");
        EXPECT_FALSE(form->btnOk->isEnabled()) << "no node focused yet";
        form->Edit1->setText(QStringLiteral("stud"));
        form->cxTreeList1->SetFocusedNode(form->cxTreeList1->Model()->FindTreeObject(Stud));
        EXPECT_TRUE(form->btnOk->isEnabled());
        form->btnOk->click();
    });
    EXPECT_EQ(TSelectItemForm::Execute(QStringLiteral("Pick a type."), QStringLiteral("New from Type"),
                                       QStringLiteral("\\Types")),
              Stud);
    EXPECT_EQ(seen, (QStringList{"New from Type", "Pick a type.", "header"}));

    // Without texts: "Select Item", no header; an unknown root lists the
    // tree below Root.
    seen.clear();
    whenModal([&](QWidget* AWindow) {
        auto* form = qobject_cast<TSelectItemForm*>(AWindow);
        ASSERT_TRUE(form);
        seen << form->windowTitle() << (form->pnlHeader->isVisible() ? "header" : "no header");
        EXPECT_TRUE(form->cxTreeList1->Model()->FindTreeObject(Types));
        // Types is focused before Cancel, so the nullptr below comes from cancelling and not from
        // a missing selection.
        form->cxTreeList1->SetFocusedNode(form->cxTreeList1->Model()->FindTreeObject(Types));
        form->btnCancel->click();
    });
    EXPECT_EQ(TSelectItemForm::Execute(QString(), QString(), QStringLiteral("\\No Such Folder")), nullptr);
    EXPECT_EQ(seen, (QStringList{"Select Item", "no header"}));
}

TEST_F(SelectItemFormTest, ThePickerWalksOnlyChildListsInMemory)
{
    // Wall's list counts as not loaded: the picker neither walks nor loads it.
    Wall->SetChildListLoaded(false);
    auto form = Shown(Types);
    EXPECT_EQ(Listed(form.get()), (QStringList{"Interior", "Drywall", "Screws", "Ceiling", "Wall", "Floor"}));
    form->Edit1->setText(QStringLiteral("stud"));
    EXPECT_EQ(Listed(form.get()), QStringList());
    EXPECT_FALSE(Wall->GetChildListLoaded());
    // Put back so that the list counts as loaded again when the fixture is taken down.
    Wall->SetChildListLoaded(true);
}

} // namespace
