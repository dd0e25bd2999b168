/*
 * Checks message boxes and the input dialog without a user. Some tests build a box with
 * CreateMessageDlg and inspect it directly; the others call a blocking dialog function and answer
 * it from a callback. That callback has to be handed to whenModal before the call, which returns
 * only when the dialog has closed. Answers come back as the return value and through reference
 * arguments. The fixture installs the dialog service for each test and takes it away afterwards,
 * since it is shared by the whole program.
 */
#include "shell/qvDialogs.h"

#include "base/qvWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "WhenModal.h"

namespace {
// Finds a button by its caption without the "&" of the shortcut key, so "&Break" matches "Break".
// The comparison is exact, case included, and the result is null if no button matches.
QAbstractButton* buttonWithText(QMessageBox* ABox, const QString& AText)
{
    for (QAbstractButton* b : ABox->buttons())
        if (b->text().remove(QLatin1Char('&')) == AText)
            return b;
    return nullptr;
}

class DialogsTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallDialogService(); }
    void TearDown() override { SetDialogService(nullptr); }
};
}

TEST_F(DialogsTest, MessageBoxHasButtonsDefaultAndCheckBox)
{
    // The box has no parent, so the unique_ptr is what frees it.
    std::unique_ptr<QMessageBox> box(CreateMessageDlg(QStringLiteral("Save?"), mtWarning,
                                                      mbYes | mbNo | mbCancel | mbNoToAll, mbNo,
                                                      QStringLiteral("Do not ask again"), nullptr));
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->buttons().size(), 4);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::Cancel));
    ASSERT_NE(box->checkBox(), nullptr);
    EXPECT_EQ(box->checkBox()->text(), QStringLiteral("Do not ask again"));
    EXPECT_NE(buttonWithText(box.get(), QStringLiteral("Not to All")), nullptr);
}

// A message of thousands of lines (a save error naming a deep object) gives
// a box that fits the screen, its text scrolling, its buttons reachable; a
// short message is left as it is.
TEST_F(DialogsTest, ALongMessageScrollsInABoxThatFitsTheScreen)
{
    // Many short lines, and fewer lines long enough to wrap (a list of
    // refused files with their reasons).
    QStringList shortLines, wrappedLines;
    for (int i = 0; i < 3000; ++i)
        shortLines << QStringLiteral("\\Level %1").arg(i);
    // These lines are few, so the height has to be judged after wrapping and not from the number
    // of lines.
    for (int i = 0; i < 41; ++i)
        wrappedLines << QStringLiteral("/usr/share/doc/some-package/examples/drawing-%1.tiff: ").arg(i) +
                            QStringLiteral("the TIFF file is cut short and cannot be read as a whole page. ").repeated(2);
    for (const QStringList& lines : {shortLines, wrappedLines}) {
        SCOPED_TRACE(lines.size());
        std::unique_ptr<QMessageBox> box(
            CreateMessageDlg(lines.join('\n'), mtError, mbOK | mbRetry, TMsgDlgBtn(0), QString(), nullptr));
        // Shown without blocking, and the events are processed so that the layout has its final
        // sizes before anything is measured.
        box->show();
        QApplication::processEvents();
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_LE(box->height(), screen.height());
        EXPECT_NE(box->findChild<QScrollArea*>(QStringLiteral("qvMessageScroll")), nullptr);
        // The scroll area changes only how the message is displayed; text() still gives all of it.
        EXPECT_EQ(box->text(), lines.join('\n'));
        // Maps the bottom edge of each button into the box: a button 24 high with its top at 560
        // gives 584, which must not exceed the box's height.
        for (QAbstractButton* b : box->buttons())
            EXPECT_LE(b->mapTo(box.get(), QPoint(0, b->height())).y(), box->height());
    }

    std::unique_ptr<QMessageBox> small(
        CreateMessageDlg(QStringLiteral("Saved."), mtInformation, mbOK, TMsgDlgBtn(0), QString(), nullptr));
    EXPECT_EQ(small->findChild<QScrollArea*>(QStringLiteral("qvMessageScroll")), nullptr);
}

TEST_F(DialogsTest, ModelCallShowsARealBoxAndReturnsTheChoice)
{
    whenModal([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Replace the page?"));
        // Ticked before the click, because the click closes the box and ends the call.
        box->checkBox()->setChecked(true);
        buttonWithText(box, QStringLiteral("Yes To All"))->click();
    });
    bool noAsk = false;
    const int r = MyMessageDlg(QStringLiteral("Replace the page?"), mtConfirmation, mbYes | mbNo | mbYesToAll,
                               mbYes, noAsk);
    EXPECT_EQ(r, mrYesToAll);
    EXPECT_TRUE(noAsk);
}

TEST_F(DialogsTest, EscapeGivesCancel)
{
    // Answers with the Cancel button, which the service reports as mrCancel.
    whenModal([](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::Cancel)->click(); });
    EXPECT_EQ(DialogService()->MessageDlg(QStringLiteral("Go on?"), mtConfirmation, mbOK | mbCancel), mrCancel);
}

TEST_F(DialogsTest, InputQueryReturnsTheTypedText)
{
    whenModal([](QWidget* w) {
        auto* dlg = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->setTextValue(QStringLiteral("Level 2"));
        dlg->accept();
    });
    QString value = QStringLiteral("old");
    EXPECT_TRUE(DialogService()->InputQuery(QStringLiteral("Rename"), QStringLiteral("Name:"), value));
    EXPECT_EQ(value, QStringLiteral("Level 2"));

    // A rejected dialog leaves the variable alone, so it still holds the text accepted above.
    whenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(DialogService()->InputQuery(QStringLiteral("Rename"), QStringLiteral("Name:"), value));
    EXPECT_EQ(value, QStringLiteral("Level 2"));
}

TEST_F(DialogsTest, DebugBoxOffersBreak)
{
    QString text;
    bool hasBreak = false;
    whenModal([&](QWidget* w) {
        auto* box = static_cast<QMessageBox*>(w);
        // Copied out here because the box cannot be read after DebugMessage has returned.
        text = box->text();
        hasBreak = buttonWithText(box, QStringLiteral("Break")) != nullptr;
        box->button(QMessageBox::Ok)->click();
    });
    DialogService()->DebugMessage(QStringLiteral("list was nil"));
    EXPECT_EQ(text, QStringLiteral("***DEBUG MESSAGE***\n\nlist was nil"));
    EXPECT_TRUE(hasBreak);
}
