// The bulk property update over a real branch in the root folder storage:
// names found with case and blanks ignored, the count over the object and
// every descendant line by line, counting only when nothing is ticked, and
// delete, group and input as one posted change group that one undo takes
// back.
#include "../shell/ShellTestScope.h"
#include "ScriptedDialogService.h"
#include "editing/BulkUpdatePropertiesForm.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "storage/qvRoot.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class BulkUpdatePropertiesFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetChangeGroups();
        // Branch (Unit Price, Qty) > A (Unit Price, Qty) > A1 (Qty); Branch > B.
        NewChangeGroup(QStringLiteral("Fixture"));
        Branch = Item(RootObject(), "Branch", {{"Unit Price", 5}, {"Qty", 2}});
        A = Item(Branch, "A", {{"Unit Price", 7}, {"Qty", 3}});
        A1 = Item(A, "A1", {{"Qty", 4}});
        B = Item(Branch, "B", {});
        PostChanges();
        Groups = ChangeGroupList()->Count();
    }
    static TqvTreeObject* Item(TqvTreeObject* AParent, const char* AName, const QList<QPair<const char*, int>>& AProps)
    {
        TqvTreeObject* o = TqvTreeObject::New(TqvItem::StaticClass(), AParent, false, QString(), QLatin1String(AName));
        for (const auto& p : AProps)
            o->Properties()->SetValue(QLatin1String(p.first), Value(p.second));
        return o;
    }
    int Go(const QString& ALines, const std::function<void(TBulkUpdatePropertiesForm&)>& ATick = nullptr)
    {
        TBulkUpdatePropertiesForm form(Branch);
        form.mmoProperties->setPlainText(ALines);
        if (ATick)
            ATick(form);
        Dialogs.Messages.clear();
        form.btnGo->click();
        EXPECT_TRUE(form.btnGo->isEnabled());
        EXPECT_TRUE(form.btnClose->isEnabled());
        EXPECT_EQ(Dialogs.Messages, QStringList{QString::number(form.PropertyCount()) + QStringLiteral(" properties updated.")});
        return form.PropertyCount();
    }
    static bool Has(TqvTreeObject* AObject, const char* AName)
    {
        return AObject->Properties()->ByName(QLatin1String(AName)) != nullptr;
    }

    ScriptedDialogService Dialogs;
    TqvTreeObject *Branch = nullptr, *A = nullptr, *A1 = nullptr, *B = nullptr;
    int Groups = 0;
    ShellTestScope Shell;
};

TEST_F(BulkUpdatePropertiesFormTest, WithNothingTickedGoCountsEveryFindOverTheBranch)
{
    struct Case
    {
        const char* Lines;
        int Count;
    };
    const Case cases[] = {
        {"unit price", 2},        // case and blanks ignored
        {"UNITPRICE", 2},
        {"Qty", 3},               // the object and all descendants
        {"Qty\nQty", 6},          // listed twice, counted twice
        {"\nQty\n   \n", 3},      // empty and blank lines find nothing
        {"", 0},
        {"Qty\r\nUnit Price", 5}, // one count per find, not per name
        {"Missing", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Lines);
        EXPECT_EQ(Go(QLatin1String(c.Lines)), c.Count);
    }
    // Counting changed nothing and left no step to undo.
    EXPECT_EQ(ChangeGroupList()->Count(), Groups);
    EXPECT_TRUE(Has(A1, "Qty"));
    EXPECT_EQ(A->Properties()->ByName(QStringLiteral("Unit Price"))->Group(), QString());
}

TEST_F(BulkUpdatePropertiesFormTest, DeletingAcrossTheBranchIsOnePostedStepThatOneUndoTakesBack)
{
    // The second line finds nothing left to delete.
    EXPECT_EQ(Go(QStringLiteral("Qty\nqty"), [](TBulkUpdatePropertiesForm& f) {
                  f.cbDelete->setChecked(true);
                  // Ignored beside Delete.
                  f.cbGroup->setChecked(true);
                  f.Edit1->setText(QStringLiteral("Never"));
              }),
              3);
    for (TqvTreeObject* o : {Branch, A, A1})
        EXPECT_FALSE(Has(o, "Qty")) << o->GetName().toStdString();
    EXPECT_EQ(Branch->Properties()->ByName(QStringLiteral("Unit Price"))->Group(), QString());
    ASSERT_EQ(ChangeGroupList()->Count(), Groups + 1);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Bulk Update Properties"));
    EXPECT_FALSE(ChangeGroupList()->Last()->Open()) << "posted";

    CancelChanges();
    EXPECT_EQ(ChangeGroupList()->Count(), Groups);
    EXPECT_EQ(Branch->Properties()->GetValueInt(QStringLiteral("Qty"), -1), 2);
    EXPECT_EQ(A->Properties()->GetValueInt(QStringLiteral("Qty"), -1), 3);
    EXPECT_EQ(A1->Properties()->GetValueInt(QStringLiteral("Qty"), -1), 4);
}

TEST_F(BulkUpdatePropertiesFormTest, GroupAndInputAreSetOnEveryFindAndUndoneTogether)
{
    EXPECT_EQ(Go(QStringLiteral("Unit Price"), [](TBulkUpdatePropertiesForm& f) {
                  f.cbGroup->setChecked(true);
                  f.Edit1->setText(QStringLiteral("Pricing"));
                  f.cbInput->setChecked(true);
                  f.cbBlank->setChecked(true);
              }),
              2);
    for (TqvTreeObject* o : {Branch, A}) {
        TqvProperty* p = o->Properties()->ByName(QStringLiteral("Unit Price"));
        EXPECT_EQ(p->Group(), QStringLiteral("Pricing"));
        EXPECT_TRUE(p->IsInput());
    }
    // Input ticked with the box clear clears the flag.
    EXPECT_EQ(Go(QStringLiteral("Unit Price"), [](TBulkUpdatePropertiesForm& f) { f.cbInput->setChecked(true); }), 2);
    EXPECT_FALSE(A->Properties()->ByName(QStringLiteral("Unit Price"))->IsInput());
    EXPECT_EQ(A->Properties()->ByName(QStringLiteral("Unit Price"))->Group(), QStringLiteral("Pricing"));
    CancelChanges();
    CancelChanges();
    for (TqvTreeObject* o : {Branch, A}) {
        TqvProperty* p = o->Properties()->ByName(QStringLiteral("Unit Price"));
        EXPECT_EQ(p->Group(), QString());
        EXPECT_FALSE(p->IsInput());
    }
}

TEST_F(BulkUpdatePropertiesFormTest, TheDialogShowsItsCaptionsAndCloseEndsIt)
{
    TBulkUpdatePropertiesForm form(Branch);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Bulk Update Properties"));
    EXPECT_EQ(form.cbGroup->text(), QStringLiteral("Group:"));
    EXPECT_EQ(form.cbInput->text(), QStringLiteral("Input:"));
    EXPECT_EQ(form.cbDelete->text(), QStringLiteral("Delete"));
    EXPECT_EQ(form.btnGo->text(), QStringLiteral("Go"));
    EXPECT_TRUE(form.btnGo->isDefault());
    EXPECT_TRUE(form.cbBlank->text().isEmpty());
    form.show();
    form.btnClose->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), int(QDialog::Rejected));
}

} // namespace
