// The property reference picker on its real widgets over a real job and a
// storage's templates: the tree and its search, the references it makes, the
// show modes, and what OK and Cancel hand back.
#include "FormulaDialogsTestSupport.h"
#include "editing/qvInsertIntoFormulaForm.h"
#include "shell/qvcxTreeList.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Fixture for the picker. The base class supplies the job, the storage's templates and the items
// Wall, Sib and Door; this class adds the form and helpers that read its tree and list as text.
// Tests of the form's own state use Open, and those of the returned text call Execute, which
// blocks until a handler prepared beforehand closes the form.
class InsertIntoFormulaFormTest : public FormulaDialogsFixture
{
protected:
    // The form is destroyed before the base class tears down, because it still points at the job's
    // and the templates' objects.
    void TearDown() override
    {
        Form.reset();
        FormulaDialogsFixture::TearDown();
    }
    // Shows the picker for AProperty (not modally) as Execute does.
    void Open(TqvProperty* AProperty)
    {
        // Replacing the pointer frees a picker left from an earlier call.
        Form.reset(TqvForm::Create<TInsertIntoFormulaForm>());
        // The property is set before the form is shown, so the tree already has its item focused
        // when a test looks.
        Form->SetProperty(AProperty);
        Form->show();
        QApplication::processEvents();
    }
    // The shown rows, indented by level, "+" marking an expanded node.
    QStringList Rows() const
    {
        // GetNext walks into collapsed nodes too: on opening, "Framing" is listed although "Wall"
        // carries no plus. The root itself is left out and its children have level 0, hence no
        // indent.
        QStringList r;
        TqvcxTreeList* t = Form->cxTreeList1;
        for (TqvcxTreeListNode* n = t->Root()->GetNext(); n; n = n->GetNext())
            r << QString(2 * n->Level(), QLatin1Char(' ')) + n->Values(0).toString()
                    + (t->isExpanded(t->IndexOfNode(n)) ? QStringLiteral("+") : QString());
        return r;
    }
    // The property names in the list box in their shown order, which depends on the focused item
    // and the show mode.
    QStringList Listed() const
    {
        QStringList r;
        for (int i = 0; i < Form->cxListBox1->count(); ++i)
            r << Form->cxListBox1->item(i)->text();
        return r;
    }
    // Focuses the item first, because the list box holds the properties of the focused item. The
    // name must occur exactly once; otherwise the helper ends here with a failure and nothing is
    // picked.
    void Pick(TqvTreeObject* AObject, const QString& AProperty)
    {
        Form->cxTreeList1->SetFocusedTreeObject(AObject);
        const QList<QListWidgetItem*> found = Form->cxListBox1->findItems(AProperty, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << AProperty.toStdString();
        Form->cxListBox1->setCurrentItem(found.first());
    }
    std::unique_ptr<TInsertIntoFormulaForm> Form;
};

// Checks both spellings of a reference for a property of the same item, of a sibling and of a
// template in a storage.
TEST_F(InsertIntoFormulaFormTest, OwnSiblingAndFullReferences)
{
    Open(Area);
    EXPECT_EQ(Form->cxTreeList1->GetFocusedTreeObject(), Wall) << "the edited property's item is focused";
    // With an item focused but no property picked there is no reference to show.
    EXPECT_EQ(Form->lblRelativePath->text(), QString());
    struct TCase
    {
        // The item and property to pick, then the reference seen from Wall and the one from the
        // root.
        TqvTreeObject* Item;
        const char* Property;
        QString Relative;
        QString Full;
    };
    const std::vector<TCase> cases = {
        {Wall, "Width", QStringLiteral("[Width]"), QStringLiteral("[\\Jobs\\House\\Wall\\Width]")},
        {Sib, "Width", QStringLiteral("[..\\Sib\\Width]"), QStringLiteral("[\\Jobs\\House\\Sib\\Width]")},
        {Door, "Width", QStringLiteral("[..\\..\\..\\Storages\\Local\\Templates\\Door\\Width]"),
         QStringLiteral("[\\Storages\\Local\\Templates\\Door\\Width]")},
    };
    // A relative path starts at the edited item: from Wall one ".." is House, two are Jobs and
    // three are the root. Door therefore needs three before going down through Storages, and Sib
    // needs one.
    for (const TCase& c : cases) {
        Pick(c.Item, QString::fromLatin1(c.Property));
        EXPECT_EQ(Form->lblRelativePath->text(), c.Relative);
        EXPECT_EQ(Form->lblFullPath->text(), c.Full);
        // The two radio buttons choose which of the texts ResultString returns, and checking one
        // unchecks the other.
        Form->rbRelativePath->setChecked(true);
        EXPECT_EQ(Form->ResultString(), c.Relative);
        Form->rbFullPath->setChecked(true);
        EXPECT_EQ(Form->ResultString(), c.Full);
        EXPECT_FALSE(Form->rbRelativePath->isChecked());
    }
}

// The search keeps the matches, their ancestors and their direct children. The top nodes stay even
// when nothing below them matches.
TEST_F(InsertIntoFormulaFormTest, TheTreeListsTheJobAndEachStoragesTemplatesAndADeepMatchShowsItsFamily)
{
    Open(Area);
    QStringList rows = Rows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.first(), QStringLiteral("House+"));
    EXPECT_TRUE(rows.contains(QStringLiteral("Local Templates")));
    EXPECT_TRUE(rows.contains(QStringLiteral("  Door")));
    EXPECT_TRUE(rows.contains(QStringLiteral("  Sib")));
    EXPECT_TRUE(rows.contains(QStringLiteral("  Wall"))) << "the path to the edited item is open, nothing more";
    EXPECT_TRUE(rows.contains(QStringLiteral("    Framing")));

    // The search ignores case and matches part of a name: "BLOCK" finds "Blocking". That node is
    // not expanded, yet its children stay in the tree.
    Form->cxTextEdit1->setText(QStringLiteral("BLOCK"));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("House+"), QStringLiteral("  Wall+"), QStringLiteral("    Framing+"),
                                   QStringLiteral("      Joist+"), QStringLiteral("        Blocking"),
                                   QStringLiteral("          Nail"), QStringLiteral("          Nail Plate"),
                                   QStringLiteral("          Strap"), QStringLiteral("Local Templates")}))
        << "ancestors expanded to the match, its direct children only, the rest gone";
    // The new text filters the whole tree again and not just what the last search left: Door was
    // gone a moment ago and is back.
    Form->cxTextEdit1->setText(QStringLiteral("door"));
    EXPECT_EQ(Rows(),
              (QStringList{QStringLiteral("House"), QStringLiteral("Local Templates+"), QStringLiteral("  Door")}));
}

// The modes widen step by step, each listing what the one before did and more. Area is missing
// from the first because that mode lists inputs only.
TEST_F(InsertIntoFormulaFormTest, ShowModesListTheirPropertiesAndKeepTheFocusedItem)
{
    Open(Area);
    struct TCase
    {
        // A pointer to the form's action member, so that the table can be written before it is
        // applied to the open form.
        QAction* TInsertIntoFormulaForm::*Item;
        QStringList Expected;
    };
    const std::vector<TCase> cases = {
        {&TInsertIntoFormulaForm::miInputMode, {"Width", "Length"}},
        {&TInsertIntoFormulaForm::miNormalMode, {"Width", "Area", "Length"}},
        {&TInsertIntoFormulaForm::miShowHiddenMode, {"Width", "Area", "Length", "Secret"}},
        {&TInsertIntoFormulaForm::miShowAllMode, {"Width", "Area", "Length", "Secret", "Internal"}},
    };
    for (const TCase& c : cases) {
        (Form.get()->*c.Item)->trigger();
        EXPECT_TRUE((Form.get()->*c.Item)->isChecked());
        // Changing the mode fills the list again but must not move the tree's focus, or the user
        // would lose the chosen item.
        EXPECT_EQ(Form->cxTreeList1->GetFocusedTreeObject(), Wall);
        // Properties the item has of its own (the name and the like) may come
        // first; the ones made here come in list order.
        QStringList own;
        for (const QString& n : Listed())
            if (QStringList{"Width", "Area", "Length", "Secret", "Internal"}.contains(n))
                own << n;
        EXPECT_EQ(own, c.Expected);
    }
    // The loop above looked only at the names it knows. Here each listed name is checked, so the
    // item's own properties obey the input mode too.
    Form->miInputMode->trigger();
    for (const QString& n : Listed())
        EXPECT_TRUE(Wall->Properties()->ByName(n)->IsInput()) << n.toStdString();
}

// The caller's text is replaced only when Execute returns true. OK without a pick counts as an
// answer, the empty one.
TEST_F(InsertIntoFormulaFormTest, OkWithoutAPickGivesAnEmptyTextAndCancelKeepsTheCallers)
{
    QString result = QStringLiteral("kept");
    // The handler is set up before Execute, which does not return while the form is open.
    WhenModalForm<TInsertIntoFormulaForm>(
        [](TInsertIntoFormulaForm* P) { QTest::mouseClick(P->btnOk, Qt::LeftButton); });
    EXPECT_TRUE(TInsertIntoFormulaForm::Execute(Area, result));
    EXPECT_EQ(result, QString());

    result = QStringLiteral("kept");
    WhenModalForm<TInsertIntoFormulaForm>([this](TInsertIntoFormulaForm* P) {
        P->cxTreeList1->SetFocusedTreeObject(Wall);
        // Picks a property first, so there would be a reference to return; Escape still leaves the
        // caller's text as it was.
        P->cxListBox1->setCurrentRow(0);
        QTest::keyClick(P->cxTextEdit1, Qt::Key_Escape);
    });
    EXPECT_FALSE(TInsertIntoFormulaForm::Execute(Area, result));
    EXPECT_EQ(result, QStringLiteral("kept"));
}

// With the job closed the tree starts without its node, while the storage's templates can still be
// edited and listed.
TEST_F(InsertIntoFormulaFormTest, WithoutAnOpenJobTheJobIsLeftOutAndOkGivesNothing)
{
    // Closing the job may unload its items: a template's property is edited.
    TqvProperty* doorWidth = Door->Properties()->ByName(QStringLiteral("Width"));
    Job()->Close();
    // Posts the closing before the picker opens, so the tree is built from the settled state.
    PostChanges();
    Open(doorWidth);
    for (const QString& r : Rows())
        EXPECT_FALSE(r.startsWith(QStringLiteral("House"))) << r.toStdString();
    EXPECT_EQ(Form->ResultString(), QString());
}

} // namespace
