// The batch rename tool window over the Takeoff tab's plan view: Enter
// through the pages, the question when closing with a changed name, and the
// corner the view shows.
#include "BatchDialogsTestSupport.h"
#include "ScreenGrab.h"
#include "workspace/gui/BatchRenameForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

// Drives the modeless batch rename window with real key presses while the plan view shows one of
// two raster pages. Open starts the window and returns its single instance, Type replaces the
// proposed name, and Enter commits it and moves on. A page must be shown before the window opens,
// since the window works on the active page. The tests then look at the page names, the scripted
// questions, the state of the tab's button and the visible corner of the page.
class BatchRenameFormTest : public DialogsFixture
{
protected:
    void SetUp() override
    {
        DialogsFixture::SetUp();
        // The order of creation is the order Enter follows: each page is added at the bottom, so
        // A-102 comes after A-101 and is the last.
        First = NewPage(QStringLiteral("A-101"), 400, 200);
        Last = NewPage(QStringLiteral("A-102"), 400, 200);
    }
    void TearDown() override
    {
        // The window is a single shared instance, so one left open by a failed test would carry
        // over into the next. It has to go before the base fixture takes down the view and the
        // job.
        TBatchRenameForm::ForceClose();
        QApplication::processEvents();
        DialogsFixture::TearDown();
    }
    static TBatchRenameForm* Open()
    {
        TBatchRenameForm::Execute();
        QApplication::processEvents();
        return TBatchRenameForm::Instance();
    }
    static void Type(TBatchRenameForm* AForm, const QString& AText)
    {
        // The edit already holds the page's name; without selecting it, the typed text would be
        // added to that name.
        AForm->txtNewName->selectAll();
        QTest::keyClicks(AForm->txtNewName, AText);
    }
    static void Enter(TBatchRenameForm* AForm)
    {
        QTest::keyClick(AForm->txtNewName, Qt::Key_Return);
        QApplication::processEvents();
    }
    TqvPage* First = nullptr;
    TqvPage* Last = nullptr;
};

TEST_F(BatchRenameFormTest, EnterRenamesAndMovesOnThenSavesAndClosesOnTheLastPage)
{
    Show(First);
    TBatchRenameForm* form = Open();
    ASSERT_TRUE(form);
    EXPECT_TRUE(Form->btnBatchRename->isChecked());
    EXPECT_EQ(form->lblOldName->text(), QStringLiteral("A-101"));
    Type(form, QStringLiteral("Ground Floor"));
    Enter(form);
    EXPECT_EQ(First->GetName(), QStringLiteral("Ground Floor"));
    EXPECT_EQ(ActivePage(), Last);
    // The window must stay the same object when it moves to the next page, since the test goes on
    // using this pointer.
    ASSERT_EQ(TBatchRenameForm::Instance(), form);
    EXPECT_EQ(form->lblOldName->text(), QStringLiteral("A-102"));
    EXPECT_EQ(form->txtNewName->text(), QStringLiteral("A-102"));
    Type(form, QStringLiteral("Roof"));
    Enter(form);
    EXPECT_EQ(Last->GetName(), QStringLiteral("Roof"));
    EXPECT_FALSE(TBatchRenameForm::Instance());
    EXPECT_FALSE(Form->btnBatchRename->isChecked());
    // Enter has already saved the name, so closing on the last page has nothing to ask about.
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Page Rename"));
    // Stored: the new name is in the page's file.
    QFile data(StoredFileOf(Last));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(data.readAll()).contains(QStringLiteral("Roof")));
}

TEST_F(BatchRenameFormTest, ClosingAsksOnlyWhenTheNameChanged)
{
    // The first case types the same name again and must not ask, so the text is what counts, not
    // the fact that keys were pressed. With "Level 2", No keeps "A-102" and Yes stores the new
    // name, each after one question.
    struct Case
    {
        const char* Typed;
        int Answer;
        const char* Name;
        int Questions;
    } const cases[] = {{"A-102", mrNone, "A-102", 0}, {"Level 2", mrNo, "A-102", 1}, {"Level 2", mrYes, "Level 2", 1}};
    Show(Last);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        // Name and recorded calls are reset so that each case starts from "A-102" and counts only
        // its own questions.
        Last->SetName(QStringLiteral("A-102"));
        Dialogs.Calls.clear();
        // mrNone marks the case without a question, for which no answer is queued.
        if (c.Answer != mrNone)
            Dialogs.answer(c.Answer);
        TBatchRenameForm* form = Open();
        ASSERT_TRUE(form);
        Type(form, QString::fromLatin1(c.Typed));
        form->close();
        QApplication::processEvents();
        EXPECT_FALSE(TBatchRenameForm::Instance());
        EXPECT_EQ(Last->GetName(), QString::fromLatin1(c.Name));
        EXPECT_EQ(Dialogs.Calls.size(), c.Questions);
    }
}

// A tool window closes on Esc as by its close button, with the same
// question when the name was changed.
TEST_F(BatchRenameFormTest, EscClosesTheToolWindow)
{
    Show(Last);
    TBatchRenameForm* form = Open();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowCloseButtonHint);
    // Queued before Esc is pressed, because the question comes up while the window is closing.
    Dialogs.answer(mrNo);
    Type(form, QStringLiteral("Level 2"));
    GrabScreenForReview(QStringLiteral("batch-rename"), form);
    QTest::keyClick(form->txtNewName, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(TBatchRenameForm::Instance()) << "Esc left the window open";
    EXPECT_EQ(Last->GetName(), QStringLiteral("A-102"));
    EXPECT_EQ(Dialogs.Calls.size(), 1);
}

TEST_F(BatchRenameFormTest, TheViewShowsThePressedCornerAndTheButtonToggles)
{
    Show(First);
    TBatchRenameForm* form = Open();
    ASSERT_TRUE(form);
    TqvPlanView* image = View->Image();
    const QSize viewport = image->viewport()->size();
    // Bottom-right at first: the page's bottom-right corner sits in the
    // view's bottom-right corner, inside what the scroll bars leave.
    const QPointF corner = View->PageToView(TFloatPoint{400, 200});
    // Checks x against the viewport's width and y against its height. The corner may lie half a
    // pixel outside for rounding, and up to 20 pixels inside to leave room for scroll bars.
    for (const auto& [at, edge] : {std::pair{corner.x(), viewport.width()}, std::pair{corner.y(), viewport.height()}}) {
        EXPECT_LE(at, edge + 0.5);
        EXPECT_GE(at, edge - 20);
    }
    form->BatchUpLeft->click();
    // The corner buttons exclude each other: pressing the upper left one releases the lower right.
    EXPECT_FALSE(form->BatchDownRight->isChecked());
    const QPointF origin = View->PageToView(TFloatPoint{0, 0});
    EXPECT_NEAR(origin.x(), 0, 1.5);
    EXPECT_NEAR(origin.y(), 0, 1.5);
    // The Takeoff tab's button closes the window again.
    Form->btnBatchRename->trigger();
    // Pending events have to run before the instance is checked, so that the closing is complete.
    QApplication::processEvents();
    EXPECT_FALSE(TBatchRenameForm::Instance());
    EXPECT_FALSE(Form->btnBatchRename->isChecked());
}

} // namespace
