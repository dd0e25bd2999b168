/*
 * Drives the password prompt through its real widgets: its layout, what it returns for OK, Cancel
 * and Escape, and its use when a protected PDF is opened. Execute runs modally, so each test first
 * hands whenModal a function that types and clicks once the form is up, and only then makes the
 * blocking call. The form object outlives its calls and keeps the typed text and the check box,
 * which is where callers read the answer after Execute returns.
 */
#include "editing/qvPasswordForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "PdfFixtures.h"
#include "TempDataDir.h"
#include "WhenModal.h"
#include "pages/qvPDFGraphic.h"
#include "shell/qvDialogs.h"

namespace {
// Types the text into the password edit and presses Return (OK is the
// default button).
void typeAndAccept(const QString& AText)
{
    // Takes the text by value, because the function runs later, inside the modal loop.
    whenModal([AText](QWidget* w) {
        auto* form = dynamic_cast<TPasswordForm*>(w);
        // Fails the test if some other window came up, before its members are touched.
        ASSERT_NE(form, nullptr);
        QTest::keyClicks(form->Edit1, AText);
        QTest::keyClick(form->Edit1, Qt::Key_Return);
    });
}
} // namespace

// Return accepts the prompt only because OK is the default button, which typeAndAccept depends on.
TEST(PasswordForm, LayoutAtCreation)
{
    TPasswordForm form;
    EXPECT_EQ(form.lblPassword->text(), QStringLiteral("Password:"));
    EXPECT_TRUE(form.lblPassword->wordWrap());
    EXPECT_EQ(form.Edit1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.cbSavePassword->text(), QStringLiteral("Save Password"));
    EXPECT_TRUE(form.cbSavePassword->isChecked());
    EXPECT_TRUE(form.btnOK->isDefault());
    EXPECT_EQ(form.btnCancel->text(), QStringLiteral("Cancel"));
}

// Runs the same form twice. The first call's text is still in the edit when the second opens, and
// the check box keeps the state it was given.
TEST(PasswordForm, TypedPasswordWithOkAndTheTextStaysForTheNextCall)
{
    TPasswordForm form;
    typeAndAccept(QStringLiteral("pa55"));
    EXPECT_TRUE(form.Execute(QStringLiteral("Password Required"), QStringLiteral("A password is required.")));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Password Required"));
    EXPECT_EQ(form.lblPassword->text(), QStringLiteral("A password is required."));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("pa55"));

    whenModal([](QWidget* w) {
        auto* f = static_cast<TPasswordForm*>(w);
        EXPECT_EQ(f->Edit1->text(), QStringLiteral("pa55"));
        QTest::mouseClick(f->cbSavePassword, Qt::LeftButton);
        QTest::mouseClick(f->btnOK, Qt::LeftButton);
    });
    EXPECT_TRUE(form.Execute(QStringLiteral("T"), QStringLiteral("P")));
    EXPECT_FALSE(form.cbSavePassword->isChecked());
}

// An empty password with OK still returns true, so a caller has to use the return value, not an
// empty text, to recognise a cancelled prompt.
TEST(PasswordForm, CancelAndEscapeReturnFalseEmptyOkReturnsTrue)
{
    TPasswordForm form;
    whenModal([](QWidget* w) { QTest::mouseClick(static_cast<TPasswordForm*>(w)->btnCancel, Qt::LeftButton); });
    EXPECT_FALSE(form.Execute(QStringLiteral("T"), QStringLiteral("P")));
    whenModal([](QWidget* w) { QTest::keyClick(static_cast<TPasswordForm*>(w)->Edit1, Qt::Key_Escape); });
    EXPECT_FALSE(form.Execute(QStringLiteral("T"), QStringLiteral("P")));
    typeAndAccept(QString());
    EXPECT_TRUE(form.Execute(QStringLiteral("T"), QStringLiteral("P")));
    EXPECT_TRUE(form.Edit1->text().isEmpty());
}

// Goes through the whole chain: graphic, dialog service, real form. The fixture is written plain
// and then encrypted, so the test needs no stored file.
TEST(PasswordForm, ProtectedPdfOpensWithThePasswordTypedInTheRealPrompt)
{
    TempDataDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    ASSERT_TRUE(MakePdfFixture(plain, {PdfFixturePage{}}));
    const QString error = EncryptPdfFixture(plain, locked, QStringLiteral("open sesame"));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    // The graphic asks through the installed dialog service. It is removed again at the end so
    // that later tests do not meet a real prompt.
    InstallDialogService();
    TqvPDFGraphic g;
    g.LoadFromFile(locked);
    // Prepared after LoadFromFile, because loading does not ask yet; the prompt comes when the
    // width is needed.
    typeAndAccept(QStringLiteral("open sesame"));
    EXPECT_EQ(g.Width(), 612);
    // The accepted password stays with the graphic.
    EXPECT_EQ(g.Password, QStringLiteral("open sesame"));
    SetDialogService(nullptr);
}
