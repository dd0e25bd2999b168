// Key routing through the application's one key filter, driven with QTest:
// undo with Ctrl+Z, typing kept in edit controls, the modal form alone, the
// forms, the pointer tool and the settings hot keys.
#include "TempDataDir.h"
#include "app/qvStartup.h"
#include "model/qvChangeGroups.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvItems.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "platform/qvKeys.h"
#include "shell/forms/qvForm.h"
#include "shell/qvKeyRouting.h"
#include "storage/qvRoot.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvKeyRoutingTestFile {

using namespace qvKeys;

namespace {
// Records the virtual keys it is offered.
class KeyForm : public TqvForm
{
public:
    // The edit is a child of the form and is deleted with it. The tag tells the forms apart in the
    // one log they share.
    explicit KeyForm(QString ATag, QStringList* ALog) : Tag(std::move(ATag)), Log(ALog)
    {
        Edit = new QLineEdit(this);
    }
    // Logs the key before deciding on it, so a key that is handled here still shows up. An earlier
    // true in Handled is kept.
    void ProcessKeyDown(int AKey, TShiftState, bool& Handled) override
    {
        Log->append(Tag + QLatin1Char(':') + QString::number(AKey));
        Handled = Handled || AKey == HandledKey;
    }
    QString Tag;
    QStringList* Log;
    QLineEdit* Edit;
    // No virtual key is -1, so a form handles nothing until a test sets this.
    int HandledKey = -1;
};

class KeyTool : public IqvPointerTools
{
public:
    explicit KeyTool(QStringList* ALog) : Log(ALog) {}
    // Leaves the key and the handled flag alone. Writing into the same log as the forms makes the
    // order of the offers visible.
    void KeyDown(int& AKey, TShiftState, bool&) override { Log->append(QStringLiteral("tool:") + QString::number(AKey)); }
    QStringList* Log;
};

class KeyRoutingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The form list is set up anew before any form is created, so a test does not start with
        // the forms of another one.
        FreeFormList();
        InstallFormList();
        InstallKeyRouting();
        InitializeRoot(Data.path());
        EndProgramStartup();
        SetPointerTools(&Tool);
        Docked = TqvForm::Create<KeyForm>(QStringLiteral("docked"), &Log);
        Docked->show();
        Docked->activateWindow();
        // Activation comes from the window system with a delay, so it is waited for. Without an
        // active window the focus could not be set, and a failure here skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Docked));
        Docked->Edit->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), Docked->Edit);

        // One undoable change: an item named "Before" renamed to "After".
        WithoutUndo([this] { Item = TqvTreeObject::New<TqvItem>(Root(), false, QString(), QStringLiteral("Before")); });
        // The item was created outside undo, so this rename is the newest group and can be
        // recognised by its name.
        NewChangeGroup(QStringLiteral("Rename"));
        Item->SetName(QStringLiteral("After"));
        PostChanges();
    }
    void TearDown() override
    {
        // The form goes while the form list still exists. The tool is unset because it is a member
        // of this fixture and is destroyed with it.
        delete Docked;
        SetPointerTools(nullptr);
        FinalizeRoot();
        FreeFormList();
    }
    // Looks at the group that undo would take next: once "Rename" is no longer the one on offer,
    // it has been undone.
    bool undone() const { return UndoGroupName() != QLatin1String("Rename"); }
    TempDataDir Data;
    QStringList Log;
    KeyTool Tool{&Log};
    KeyForm* Docked = nullptr;
    TqvTreeObject* Item = nullptr;
};
}

TEST_F(KeyRoutingTest, CtrlZInALineEditUndoesTheLastChangeGroupNotTheText)
{
    QTest::keyClicks(Docked->Edit, QStringLiteral("abc"));
    ASSERT_EQ(Docked->Edit->text(), QStringLiteral("abc"));
    EXPECT_TRUE(Log.isEmpty()) << "typing reaches no form or tool: " << Log.join(',').toStdString();
    ASSERT_FALSE(undone());
    QTest::keyClick(Docked->Edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(undone());
    EXPECT_EQ(Docked->Edit->text(), QStringLiteral("abc"));
    // 90 is the virtual key of Z. The log need not be empty, because QTest also sends the press of
    // the Ctrl key itself.
    EXPECT_FALSE(Log.contains(QStringLiteral("docked:90")));
}

TEST_F(KeyRoutingTest, CtrlShiftZDoesNotUndo)
{
    // Undo wants Ctrl alone: with Shift or Alt added, the same letter must leave the change group
    // in place.
    QTest::keyClick(Docked->Edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(undone());
    QTest::keyClick(Docked->Edit, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(undone());
}

TEST_F(KeyRoutingTest, FunctionKeysInAnEditReachTheFormsThenTheTool)
{
    QTest::keyClick(Docked->Edit, Qt::Key_F5);
    EXPECT_EQ(Log, QStringList({"docked:116", "tool:116"}));
    Log.clear();
    // VK_F1 is 112, so this is 116, the F5 seen in the log above.
    Docked->HandledKey = qvKeys::VK_F1 + 4;
    QTest::keyClick(Docked->Edit, Qt::Key_F5);
    EXPECT_EQ(Log, QStringList({"docked:116"})) << "a handled key goes no further";
    Log.clear();
    // Outside an edit control plain keys are routed.
    Docked->Edit->clearFocus();
    // The form takes the focus itself, so the letter no longer belongs to an edit control and
    // arrives as 65, first at the form and then at the tool.
    Docked->setFocus();
    QTest::keyClick(Docked, Qt::Key_A);
    EXPECT_EQ(Log, QStringList({"docked:65", "tool:65"}));
}

TEST_F(KeyRoutingTest, WithAModalFormOpenOnlyItGetsKeys)
{
    auto* dialog = TqvForm::Create<KeyForm>(QStringLiteral("dialog"), &Log);
    bool checked = false;
    // Queued before ShowModal blocks, so it runs inside the dialog's own loop. The modal result is
    // set even when activation failed, or ShowModal would not return.
    QTimer::singleShot(0, dialog, [&] {
        dialog->activateWindow();
        if (QTest::qWaitForWindowActive(dialog)) {
            dialog->Edit->setFocus();
            QTest::keyClick(dialog->Edit, Qt::Key_F2);
            QTest::keyClick(dialog->Edit, Qt::Key_Z, Qt::ControlModifier);
            checked = true;
        }
        dialog->SetModalResult(mrCancel);
    });
    dialog->ShowModal();
    ASSERT_TRUE(checked);
    // F2 is 113, Ctrl 17 and Z 90. The dialog receives Ctrl+Z as plain keys instead of an undo,
    // and neither the docked form nor the tool is offered anything.
    EXPECT_EQ(Log, QStringList({"dialog:113", "dialog:17", "dialog:90"}));
    EXPECT_FALSE(undone());
    delete dialog;
}

TEST_F(KeyRoutingTest, AMessageBoxKeepsItsKeys)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Note"), QStringLiteral("Text"), QMessageBox::Ok);
    bool checked = false;
    // A QMessageBox is not one of the program's forms, so its keys must reach no log entry and no
    // undo.
    QTimer::singleShot(0, &box, [&] {
        if (QTest::qWaitForWindowActive(&box)) {
            QTest::keyClick(&box, Qt::Key_F5);
            QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
            checked = true;
        }
        box.accept();
    });
    box.exec();
    ASSERT_TRUE(checked);
    EXPECT_TRUE(Log.isEmpty()) << Log.join(',').toStdString();
    EXPECT_FALSE(undone());
}

TEST(KeyEvents, VirtualKeysAndShiftStateOfQtEvents)
{
    const QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(KeyEventVirtualKey(&f5), VK_F1 + 4);
    EXPECT_EQ(KeyEventShift(&f5), TShiftState(ssShift | ssCtrl));
    // The keypad flag selects the numpad code instead of the digit's, and it leaves no trace in
    // the shift state, where just Alt remains.
    const QKeyEvent pad(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier | Qt::AltModifier);
    EXPECT_EQ(KeyEventVirtualKey(&pad), int(VK_NUMPAD5));
    EXPECT_EQ(KeyEventShift(&pad), TShiftState(ssAlt));
}

} // namespace qvKeyRoutingTestFile
