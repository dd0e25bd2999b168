// The crash report dialog and the package it builds: the dialog is driven
// through its modal showing with a real exception text, the package is read
// back with libzip, uploads go to a local fake server and e-mail to a stub
// xdg-email on PATH.
#include "CrashReportTestSupport.h"
#include "FakeHttpServer.h"
#include "ScriptedDialogService.h"
#include "StorageTestFixture.h"

#include "base/qvActionLog.h"
#include "base/qvSystem.h"
#include "model/qvChangeGroups.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "model/qvUserPIN.h"
#include "online/crash/qvCrashPackage.h"
#include "online/crash/qvRC4.h"
#include "pages/qvPage.h"
#include "model/qvItems.h"
#include "storage/qvFolderStorage.h"
#include "workspace/tools/qvActiveView.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <pugixml.hpp>
#include <gtest/gtest.h>

namespace {

// Letters no GUID, number or hex dump holds: the PIN is found only where it leaked.
const QString cPIN = QStringLiteral("qzPINxwk");

// Drives the crash dialog against a temporary store. RunCrashDialog runs a test's callback while
// the dialog is showing and returns its modal result, after which the test inspects the package at
// sVorneBugFS. Settings, PIN file, package folder, package name and cancel flag are global, so
// Build sets them and TearDown must put them back for the next test.
class CrashDialogTest : public FolderStoreTestFixture
{
protected:
    // The order matters. The settings exist before anything reads them, the PIN file is named
    // before the PIN is stored so that it lands in the test's folder, and PrepareException comes
    // last because it fills the dialog.
    void Build() override
    {
        RegisterSettingsClass();
        WithoutUndo([&] { Config.reset(TqvTreeObject::New<TqvSettings>(nullptr)); });
        SetSettings(Config.get());
        WithoutUndo([&] { Config->SetSetting(QStringLiteral("CustomerNum"), QStringLiteral("C-77"), false); });
        SetUserPINFileName(Data.filePath(QStringLiteral("pin")));
        ASSERT_TRUE(SetUserPIN(cPIN));
        SetCrashPackageFolder(Data.filePath(QStringLiteral("crash")));
        QDir().mkpath(Data.filePath(QStringLiteral("crash")));
        // Tests look for this line in QVLogBlock.txt to see that the action log travels with the
        // report.
        AddToActionLog(QStringLiteral("Opened the job"));
        Dialog = TqvForm::Create<TForm_EurekaException>(nullptr);
        SetCrashDialogService(Dialog);
        PrepareException(RealExceptionText());
    }
    void TearDown() override
    {
        delete Dialog;
        SetCrashDialogService(nullptr);
        SetFActivePage(nullptr);
        // The global pointer is cleared before Config frees the settings, so it never points to a
        // destroyed object.
        SetSettings(nullptr);
        WithoutUndo([&] { Config.reset(); });
        SetUserPINFileName(QString());
        SetCrashPackageFolder(QString());
        sVorneBugFS.clear();
        bUserCanceled = false;
        // The base fixture goes last, after everything Build put on top of it is gone.
        FolderStoreTestFixture::TearDown();
    }
    // What the hook does before showing the dialog.
    void PrepareException(const QStringList& AText)
    {
        // Closing the dialog clears its exception text, so a test that shows it again calls this
        // first. It also names a package for the new report and takes a cursor shot, without which
        // no report can be built.
        sVorneBugFS = NewCrashPackageName();
        bUserCanceled = false;
        Dialog->oExceptionBlock = AText;
        Dialog->Image_MouseShot = CaptureScreenBelowMouse();
    }
    void Click(QWidget* AWidget) { QTest::mouseClick(AWidget, Qt::LeftButton); }
    // The memo starts out with a prompt, yet the tests expect exactly the typed words in the
    // report. So the text goes in through focus and key events, as from a user, and not by setting
    // it directly.
    void TypeDescription(const QString& AText)
    {
        Dialog->memoDescr->setFocus();
        QApplication::processEvents();
        Dialog->memoDescr->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(Dialog->memoDescr, AText);
    }
    // Opens the package with the password that applies while BUGREPORTPASSWORD is not set. Tests
    // that set their own must call ReadZipFile themselves. If reading fails, the test is marked
    // failed but goes on with what was read.
    QList<std::pair<QString, QByteArray>> Package()
    {
        QList<std::pair<QString, QByteArray>> entries;
        EXPECT_TRUE(ReadZipFile(sVorneBugFS, QStringLiteral("tolbranex4%8"), entries)) << sVorneBugFS.toStdString();
        return entries;
    }
    // The names stay in archive order, so comparing with a list checks the order of the entries as
    // well.
    static QStringList Names(const QList<std::pair<QString, QByteArray>>& AEntries)
    {
        QStringList r;
        for (const auto& e : AEntries)
            r << e.first;
        return r;
    }
    // Header.xml must be the first entry. An empty package gives an empty document and a failed
    // check instead of an access beyond the list.
    static pugi::xml_document Header(const QList<std::pair<QString, QByteArray>>& AEntries)
    {
        pugi::xml_document doc;
        EXPECT_FALSE(AEntries.isEmpty());
        if (!AEntries.isEmpty()) {
            EXPECT_TRUE(doc.load_buffer(AEntries[0].second.constData(), size_t(AEntries[0].second.size())));
        }
        return doc;
    }
    static QString At(const pugi::xml_document& ADoc, const char* APath, const char* AAttribute)
    {
        // pugixml returns null nodes and attributes for a path that doesn't exist, and their value
        // is an empty string. An empty result therefore doesn't tell whether the attribute is
        // missing, and tests that care check the attribute itself.
        return QString::fromUtf8(ADoc.first_element_by_path(APath).attribute(AAttribute).value());
    }
    // No entry of the package holds the PIN.
    void ExpectNoPIN(const QList<std::pair<QString, QByteArray>>& AEntries)
    {
        // The entries are searched after unpacking, where a leak would be readable. Page data is
        // enciphered inside its entry, so the page test unpacks it and calls this again on the
        // contents.
        for (const auto& e : AEntries)
            EXPECT_FALSE(e.second.contains(cPIN.toUtf8())) << e.first.toStdString();
    }

    // Owns the settings. SetSettings only hands out a plain pointer to them.
    std::unique_ptr<TqvSettings> Config;
    TForm_EurekaException* Dialog = nullptr;
    // Records the message boxes in Calls in the order they come up. The list grows over the whole
    // test, so a second box is found at index 1.
    ScriptedDialogService Messages;
};

TEST_F(CrashDialogTest, ShowsTheSimpleViewThenReadsTheExceptionIntoTheRecord)
{
    QSize shown;
    QString pin, name, account;
    const int result = RunCrashDialog(Dialog, [&] {
        // Read while the dialog is open, because closing it resets fields such as edUnit.
        shown = Dialog->size();
        pin = Dialog->edPin->text();
        name = Dialog->edName->text();
        account = Dialog->edAccount->text();
        QTest::keyClick(Dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(shown, TForm_EurekaException::cSimpleSize);
    EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("  Quarvelle Exception"));
    // The field only shows that a PIN is set. It holds asterisks and not the PIN.
    EXPECT_EQ(pin, QStringLiteral("***"));
    EXPECT_EQ(name, TForm_EurekaException::CurrentUserName());
    EXPECT_EQ(account, QStringLiteral("C-77"));
    const TqvExceptionRec& r = Dialog->oExceptionRec;
    // These values are parsed from the text of an exception that was really thrown in the support
    // file, so moving or renaming the throwing function changes what is expected here.
    EXPECT_EQ(r.sType, QStringLiteral("EqvException"));
    EXPECT_EQ(r.sMessage, QStringLiteral("crash test error"));
    EXPECT_EQ(r.sUnit, QStringLiteral("CrashReportTestSupport.cpp"));
    EXPECT_EQ(r.sMethod, QStringLiteral("ThrowForCrashTest"));
    // Only digits are required, since the line number shifts whenever the support file is edited.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+$")).match(r.sLine).hasMatch()) << r.sLine.toStdString();
    // A PIN is stored, yet it must not get into the record.
    EXPECT_TRUE(r.sCustPIN.isEmpty());
    EXPECT_EQ(r.sSeverity, QStringLiteral("Minor"));
    // These depend on the machine that runs the test, so they are only required to be filled.
    for (const QString* field : {&r.sComputerName, &r.sTotalMemory, &r.sFreeMemory, &r.sTotalDisk, &r.sFreeDisk,
                                 &r.sSystemUpTime, &r.sProcessor, &r.sWindowsType, &r.sBuild, &r.sUpdate,
                                 &r.sLanguage, &r.sCharset})
        EXPECT_FALSE(field->isEmpty());
    // Esc sends nothing.
    EXPECT_FALSE(QFile::exists(sVorneBugFS));
}

TEST_F(CrashDialogTest, EscInEitherViewClosesAsCancelledAndSendsNothing)
{
    for (bool full : {false, true}) {
        // Each round needs the exception again, because the first closing cleared it.
        PrepareException(RealExceptionText());
        const int result = RunCrashDialog(Dialog, [&] {
            if (full) {
                Click(Dialog->btnAddDetails);
                EXPECT_EQ(Dialog->size(), TForm_EurekaException::cFullSize);
                TypeDescription(QStringLiteral("steps"));
                // The key goes to the memo, which has the focus, and must still close the dialog.
                // The typed description doesn't turn Esc into a send.
                QTest::keyClick(Dialog->memoDescr, Qt::Key_Escape);
            } else {
                QTest::keyClick(Dialog, Qt::Key_Escape);
            }
        });
        EXPECT_EQ(result, mrCancel) << full;
        EXPECT_FALSE(QFile::exists(sVorneBugFS)) << full;
    }
}

TEST_F(CrashDialogTest, AddDetailsLessExitSendsTheSimpleReport)
{
    const int result = RunCrashDialog(Dialog, [&] {
        Click(Dialog->btnAddDetails);
        Click(Dialog->btnLess);
        EXPECT_EQ(Dialog->size(), TForm_EurekaException::cSimpleSize);
        // In the simple view Exit also sends, unless the box against sending is ticked. The visit
        // to the details must leave no trace: the report has to be the same as without it.
        Click(Dialog->btnExit);
    });
    EXPECT_EQ(result, mrOk);
    const auto entries = Package();
    EXPECT_EQ(Names(entries), (QStringList{"Header.xml", "ExceptionBlock.txt", "QVLogBlock.txt", "CursorShot.bmp"}));
    const pugi::xml_document header = Header(entries);
    // The count is an attribute of its own, so the file elements are counted as well to see that
    // the two agree.
    EXPECT_EQ(At(header, "root/attachments", "count"), QStringLiteral("4"));
    int files = 0;
    for (pugi::xml_node f : header.first_element_by_path("root/attachments").children("file"))
        files += f ? 1 : 0;
    EXPECT_EQ(files, 4);
    // One severity appears in three forms: "Minor" in the record, "minor" in the header and 50 in
    // the web fields.
    EXPECT_EQ(At(header, "root/development/bug_report_details", "severity"), QStringLiteral("minor"));
    EXPECT_EQ(At(header, "root/development/description", "user_supplied"), QStringLiteral("< unsupplied >"));
    EXPECT_EQ(At(header, "root/development/code", "method"), QStringLiteral("ThrowForCrashTest"));
    // The attributes must be present even when they are empty, which At can't show.
    EXPECT_TRUE(header.first_element_by_path("root/info/user").attribute("contact_email"));
    EXPECT_TRUE(header.first_element_by_path("root/info/user").attribute("pin"));
    EXPECT_TRUE(entries[0].second.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // Checked on the raw bytes, because the parsed document no longer shows the indentation.
    EXPECT_TRUE(entries[0].second.contains("\n  <info>"));
    EXPECT_TRUE(entries[1].second.contains("Call Stack Information:\r\n"));
    EXPECT_TRUE(entries[2].second.contains("Opened the job"));
    QImage shot;
    ASSERT_TRUE(shot.loadFromData(entries[3].second, "BMP"));
    // The shot is 400 by 400 with a red cross through its middle: (200, 200) is the centre and (0,
    // 200) the left end of the horizontal arm.
    EXPECT_EQ(shot.size(), QSize(400, 400));
    EXPECT_EQ(shot.pixelColor(200, 200), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(0, 200), QColor(Qt::red));
    ExpectNoPIN(entries);
    // The record and the web fields of a simple report.
    EXPECT_EQ(Dialog->oExceptionRec.sSeverity, QStringLiteral("Minor"));
    const QStringList fields = CrashWebFields();
    // value() gives an empty string for an index beyond the list, so a short list fails the
    // comparison and doesn't stop the program. The positions matter, as the fields are posted in
    // this order.
    EXPECT_EQ(fields.value(9), QStringLiteral("severity=50"));
    // A simple report names no handler, while an advanced one carries 40.
    EXPECT_EQ(fields.value(10), QStringLiteral("handler_id="));
    EXPECT_EQ(fields.value(3), QStringLiteral("custom_field_4=ThrowForCrashTest"));
}

TEST_F(CrashDialogTest, AnAdvancedReportWithADescriptionButNoPageListsFiveFilesAndIsMajor)
{
    const int result = RunCrashDialog(Dialog, [&] {
        Click(Dialog->btnAddDetails);
        TypeDescription(QStringLiteral("Open the job and click"));
        Click(Dialog->btnSend);
    });
    EXPECT_EQ(result, mrOk);
    const auto entries = Package();
    // The package has four entries because the page was not allowed, yet an advanced report's
    // header still counts five and lists Page.zip last. Both sides are pinned here.
    EXPECT_EQ(Names(entries), (QStringList{"Header.xml", "ExceptionBlock.txt", "QVLogBlock.txt", "CursorShot.bmp"}));
    const pugi::xml_document header = Header(entries);
    EXPECT_EQ(At(header, "root/attachments", "count"), QStringLiteral("5"));
    EXPECT_EQ(QString::fromUtf8(header.first_element_by_path("root/attachments").last_child().attribute("filename").value()),
              QStringLiteral("Page.zip"));
    EXPECT_EQ(At(header, "root/development/bug_report_details", "severity"), QStringLiteral("major"));
    EXPECT_EQ(At(header, "root/development/description", "user_supplied"), QStringLiteral("Open the job and click"));
    EXPECT_EQ(At(header, "root/info/user", "customer_acct"), QStringLiteral("C-77"));
    EXPECT_EQ(At(header, "root/info/user", "pin"), QString());
    ExpectNoPIN(entries);
    const QStringList fields = CrashWebFields();
    EXPECT_EQ(fields.value(5), QStringLiteral("custom_field_6=C-77"));
    // The advanced report is "major" in the header and 60 here, against "minor" and 50 for a
    // simple one.
    EXPECT_EQ(fields.value(9), QStringLiteral("severity=60"));
    EXPECT_EQ(fields.value(10), QStringLiteral("handler_id=40"));
    EXPECT_EQ(fields.value(11), QStringLiteral("steps_to_reproduce=Open the job and click"));
}

TEST_F(CrashDialogTest, AnUntouchedAdvancedReportWithoutThePageIsNotSent)
{
    // Send with neither a description nor the page has nothing to add, so the dialog closes as
    // cancelled and builds no package.
    const int result = RunCrashDialog(Dialog, [&] {
        Click(Dialog->btnAddDetails);
        Click(Dialog->btnSend);
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_FALSE(QFile::exists(sVorneBugFS));
}

TEST_F(CrashDialogTest, DoNotSendInEitherViewSendsNothing)
{
    // The simple view goes first and its box stays ticked through the second round. The full view
    // uses its own radio button, whose choice also turns the caption of the Send button into
    // "Exit".
    for (bool full : {false, true}) {
        PrepareException(RealExceptionText());
        const int result = RunCrashDialog(Dialog, [&] {
            if (full) {
                Click(Dialog->btnAddDetails);
                Dialog->rbDoNotSend->click();
                EXPECT_EQ(Dialog->btnSend->text(), QStringLiteral("Exit"));
                Click(Dialog->btnSend);
            } else {
                Dialog->cbDoNotSendSimple->setChecked(true);
                Click(Dialog->btnExit);
            }
        });
        EXPECT_EQ(result, mrCancel) << full;
        EXPECT_FALSE(QFile::exists(sVorneBugFS)) << full;
    }
    // "DO NOT SEND" is cleared at closing, the simple view's box stays.
    EXPECT_TRUE(Dialog->rbWebUpload->isChecked());
    EXPECT_EQ(Dialog->btnSend->text(), QStringLiteral("Send"));
    EXPECT_TRUE(Dialog->cbDoNotSendSimple->isChecked());
}

TEST_F(CrashDialogTest, AnonymousReportsCarryNoNameAccountOrPin)
{
    QString name, account, pin;
    const int result = RunCrashDialog(Dialog, [&] {
        Click(Dialog->btnAddDetails);
        Dialog->cbAnonymous->click();
        // Ticking the box must change the visible fields at once, so they are read before the
        // dialog closes.
        name = Dialog->edName->text();
        account = Dialog->edAccount->text();
        pin = Dialog->edPin->text();
        TypeDescription(QStringLiteral("steps"));
        Click(Dialog->btnSend);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(name, QStringLiteral("< anonymous >"));
    EXPECT_EQ(account, QStringLiteral("XXXX"));
    EXPECT_EQ(pin, QStringLiteral("XXX"));
    const auto entries = Package();
    const pugi::xml_document header = Header(entries);
    // The report has its own text for an anonymous user, which differs from the one on the form,
    // so this literal must match it letter by letter.
    EXPECT_EQ(At(header, "root/info/user", "user_name"), QStringLiteral("anomymous"));
    // The account is left out, not replaced by the "XXXX" that the form shows.
    EXPECT_EQ(At(header, "root/info/user", "customer_acct"), QString());
    EXPECT_EQ(At(header, "root/info/user", "pin"), QString());
    ExpectNoPIN(entries);
    const QStringList fields = CrashWebFields();
    // The web fields are filled separately from the header, so the account at index 5 and the user
    // name at index 7 are checked here too.
    EXPECT_EQ(fields.value(5), QStringLiteral("custom_field_6="));
    EXPECT_EQ(fields.value(7), QStringLiteral("custom_field_8=anomymous"));

    // Anonymous stays for the next report; unchecking it gives the name back.
    EXPECT_TRUE(Dialog->cbAnonymous->isChecked());
    PrepareException(RealExceptionText());
    RunCrashDialog(Dialog, [&] {
        EXPECT_EQ(Dialog->edName->text(), QStringLiteral("< anonymous >"));
        Dialog->cbAnonymous->click();
        name = Dialog->edName->text();
        account = Dialog->edAccount->text();
        pin = Dialog->edPin->text();
        QTest::keyClick(Dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(name, TForm_EurekaException::CurrentUserName());
    EXPECT_EQ(account, QStringLiteral("C-77"));
    EXPECT_EQ(pin, QStringLiteral("***"));
}

TEST_F(CrashDialogTest, ATextWithoutACallStackLeavesTheCodeEmptyAndSendExplains)
{
    // Only type and message are given. Unit, method and line come from the call stack, so they
    // stay empty.
    PrepareException({QStringLiteral("  2.5 Type          : EqvException"), QStringLiteral("  2.6 Message       : lost")});
    QString unit;
    const int result = RunCrashDialog(Dialog, [&] {
        unit = Dialog->edUnit->text();
        // Exit would normally send from this view. Here no report can be built, so the result is a
        // cancel, no package and one error box with the reason.
        Click(Dialog->btnExit);
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_TRUE(unit.isEmpty());
    EXPECT_TRUE(Dialog->oExceptionRec.sUnit.isEmpty());
    EXPECT_TRUE(Dialog->oExceptionRec.sMethod.isEmpty());
    EXPECT_FALSE(QFile::exists(sVorneBugFS));
    ASSERT_EQ(Messages.Calls.size(), 1);
    EXPECT_EQ(Messages.Calls[0].Type, mtError);
    EXPECT_TRUE(Messages.Calls[0].Msg.contains(QStringLiteral("the exception text is empty")))
        << Messages.Calls[0].Msg.toStdString();
}

TEST_F(CrashDialogTest, AnEmptyLatestVersionEnablesUpdate)
{
    bool enabled = false;
    QString caption;
    RunCrashDialog(Dialog, [&] {
        // Build stores only the customer number, so no latest version is known, and the button
        // must be usable even so.
        enabled = Dialog->btnUpdate->isEnabled();
        caption = Dialog->btnUpdate->text();
        QTest::keyClick(Dialog, Qt::Key_Escape);
    });
    EXPECT_TRUE(enabled);
    EXPECT_EQ(caption, QStringLiteral("Update >"));
}

TEST_F(CrashDialogTest, F12TakesANewCursorShotWithItsCross)
{
    // No shot from the exception: a report could not be built.
    Dialog->Image_MouseShot = QImage();
    QImage shot;
    RunCrashDialog(Dialog, [&] {
        EXPECT_TRUE(Dialog->CursorShot().isNull());
        // The dialog acts when the key is released, so a release alone is enough to take the shot.
        QTest::keyRelease(Dialog, Qt::Key_F12);
        shot = Dialog->CursorShot();
        Click(Dialog->btnExit);
    });
    ASSERT_EQ(shot.size(), QSize(400, 400));
    // The points are the centre, the top of the vertical arm and the right end of the horizontal
    // one. The last column of a 400 pixel image is 399.
    EXPECT_EQ(shot.pixelColor(200, 200), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(200, 0), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(399, 200), QColor(Qt::red));
    // The new shot travels.
    EXPECT_EQ(Names(Package()).value(3), QStringLiteral("CursorShot.bmp"));
}

TEST_F(CrashDialogTest, ClosingResetsTheDialogForTheNextException)
{
    RunCrashDialog(Dialog, [&] {
        Click(Dialog->btnAddDetails);
        // The order of the two clicks matters: the email choice is made first, and the dialog must
        // remember it when "DO NOT SEND" is cleared at closing.
        Dialog->rbEmail->click();
        Dialog->rbDoNotSend->click();
        Dialog->cbAllowPage->setChecked(true);
        TypeDescription(QStringLiteral("typed"));
        Click(Dialog->btnPreviewData);
        EXPECT_TRUE(Dialog->Panel_Data->isVisible());
        // The full view is disabled while a preview is open, so nothing beneath it can be changed
        // until the preview is closed.
        EXPECT_FALSE(Dialog->Panel_Full->isEnabled());
        EXPECT_EQ(Dialog->edDataPin->text(), QStringLiteral("***"));
        // The preview takes over what has been typed so far, not the text from when the dialog
        // opened.
        EXPECT_EQ(Dialog->memoDataDescr->toPlainText(), QStringLiteral("typed"));
        Click(Dialog->btnCloseData);
        EXPECT_TRUE(Dialog->Panel_Full->isEnabled());
        // With "DO NOT SEND" chosen this button only closes the dialog, which is all the checks
        // below need.
        Click(Dialog->btnSend);
    });
    EXPECT_EQ(Dialog->memoDescr->toPlainText(), TForm_EurekaException::DescriptionPrompt().join(QLatin1Char('\n')));
    EXPECT_FALSE(Dialog->cbAllowPage->isChecked());
    EXPECT_FALSE(Dialog->rbDoNotSend->isChecked());
    // The way out chosen before "DO NOT SEND" stays.
    EXPECT_TRUE(Dialog->rbEmail->isChecked());
    EXPECT_TRUE(Dialog->edUnit->text().isEmpty());
    EXPECT_TRUE(Dialog->memoExceptionBlock->toPlainText().isEmpty());
    EXPECT_TRUE(Dialog->oExceptionBlock.isEmpty());
}

// ---- Page data --------------------------------------------------------------------------

class CrashPageTest : public CrashDialogTest
{
protected:
    // Builds the job "House" with a page under "Pages" and an item under "Takeoff". PostChanges
    // comes last, because the page data is gathered from the folders and files of these objects in
    // the store.
    void Build() override
    {
        CrashDialogTest::Build();
        NewChangeGroup(QStringLiteral("Build"));
        Job = TqvTreeObject::New<TqvFolder>(Store, false, QString(), QStringLiteral("House"));
        TqvTreeObject* pages = TqvTreeObject::New<TqvFolder>(Job, false, QString(), QStringLiteral("Pages"));
        Page = TqvTreeObject::New<TqvPage>(pages, false, QString(), QStringLiteral("Ground floor"));
        Takeoff = TqvTreeObject::New<TqvFolder>(Job, false, QString(), QStringLiteral("Takeoff"));
        Item(Takeoff, QStringLiteral("Wall"));
        PostChanges();
    }
    TqvTreeObject* Job = nullptr;
    TqvTreeObject* Takeoff = nullptr;
    TqvPage* Page = nullptr;
};

TEST_F(CrashPageTest, AnAllowedPageTravelsEncipheredUnderThePassPhraseAndThePassword)
{
    struct Case
    {
        QString Password, PassPhrase;
    };
    // Empty strings stand for settings that are not set, where the built-in values apply. That
    // case must come first, since the settings made for the second case stay in Config.
    for (const Case& c : {Case{QString(), QString()}, Case{QStringLiteral("pw-7"), QStringLiteral("phrase-9")}}) {
        const QString password = c.Password.isEmpty() ? QStringLiteral("tolbranex4%8") : c.Password;
        const QString phrase = c.PassPhrase.isEmpty() ? QStringLiteral("KWM%&*?72?&528?&") : c.PassPhrase;
        if (!c.Password.isEmpty())
            WithoutUndo([&] {
                Config->SetSetting(QStringLiteral("BUGREPORTPASSWORD"), c.Password, false);
                Config->SetSetting(QStringLiteral("BUGREPORTPAGEKEY"), c.PassPhrase, false);
            });
        // The page to send is the active one, so it is set before the dialog runs. TearDown clears
        // it again.
        SetFActivePage(Page);
        PrepareException(RealExceptionText());
        const int result = RunCrashDialog(Dialog, [&] {
            Click(Dialog->btnAddDetails);
            Dialog->cbAllowPage->setChecked(true);
            Click(Dialog->btnSend);
        });
        ASSERT_EQ(result, mrOk);
        QList<std::pair<QString, QByteArray>> entries;
        // Package() can't be used here, because the password differs between the two cases.
        ASSERT_TRUE(ReadZipFile(sVorneBugFS, password, entries));
        ASSERT_EQ(Names(entries),
                  (QStringList{"Header.xml", "ExceptionBlock.txt", "QVLogBlock.txt", "CursorShot.bmp", "Page.AC$"}));
        EXPECT_EQ(At(Header(entries), "root/attachments", "count"), QStringLiteral("5"));
        // RC4 under the SHA-1 digest of the pass phrase gives a ZIP under the
        // package's password.
        const QByteArray page = RC4(QCryptographicHash::hash(phrase.toUtf8(), QCryptographicHash::Sha1), entries[4].second);
        // A ZIP file starts with these four bytes. RC4 enciphers and deciphers with the same
        // operation, so a wrong key shows here as garbage before the archive is opened.
        EXPECT_TRUE(page.startsWith("PK\x03\x04"));
        QList<std::pair<QString, QByteArray>> pageEntries;
        ASSERT_TRUE(ReadZip(page, password, pageEntries));
        QString pageFolder, jobFolder;
        ASSERT_TRUE(Store->GetFolderPathToObject(Page, pageFolder, false));
        ASSERT_TRUE(Store->GetFolderPathToObject(Job, jobFolder, false));
        // Entries are named by their path relative to the job's folder, so the expected name is
        // worked out from where the store keeps the page.
        const QString pageData = QDir(jobFolder).relativeFilePath(QDir(pageFolder).filePath(QStringLiteral("Data.xml")));
        const QStringList names = Names(pageEntries);
        // Must stop the test on failure, because the next line uses the found index and would
        // otherwise index with -1.
        ASSERT_TRUE(names.contains(pageData)) << names.join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(pageEntries[int(names.indexOf(pageData))].second.contains("Ground floor"));
        // The takeoff folder's files come first, then the page's folder.
        QString takeoffFolder;
        ASSERT_TRUE(Store->GetFolderPathToObject(Takeoff, takeoffFolder, false));
        const QString takeoff = QDir(jobFolder).relativeFilePath(takeoffFolder) + QLatin1Char('/');
        ASSERT_TRUE(names.first().startsWith(takeoff)) << names.join(QLatin1Char(',')).toStdString();
        // The last name under the takeoff folder must stand before the page's data. The check
        // above ensures that there is such a name, since a result of -1 would pass too. The path
        // is escaped because it may hold characters with a meaning in a pattern.
        EXPECT_LT(names.lastIndexOf(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(takeoff))),
                  names.indexOf(pageData));
        ExpectNoPIN(pageEntries);
        // No work file was left beside the package.
        EXPECT_FALSE(QFile::exists(QDir(CrashPackageFolder()).filePath(QStringLiteral("0.ac$"))));
    }
}

TEST_F(CrashPageTest, PageDataThatCannotBeGatheredIsLeftOutSayingSo)
{
    // With no active page there is nothing to gather, although the box allows it. The report still
    // goes out without the page, and a warning tells the user.
    SetFActivePage(nullptr);
    const int result = RunCrashDialog(Dialog, [&] {
        Click(Dialog->btnAddDetails);
        Dialog->cbAllowPage->setChecked(true);
        Click(Dialog->btnSend);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(Names(Package()),
              (QStringList{"Header.xml", "ExceptionBlock.txt", "QVLogBlock.txt", "CursorShot.bmp"}));
    ASSERT_EQ(Messages.Calls.size(), 1);
    EXPECT_EQ(Messages.Calls[0].Type, mtWarning);
    EXPECT_TRUE(Messages.Calls[0].Msg.contains(QStringLiteral("could not be gathered")));
}

// ---- Sending ----------------------------------------------------------------------------

TEST_F(CrashDialogTest, WebUploadPostsTheTwelveFieldsInOrderAndThePackage)
{
    FakeHttpServer server;
    WithoutUndo([&] {
        Config->SetSetting(QStringLiteral("BUGREPORTADDRESS"), server.Address() + QStringLiteral("/report"), false);
    });
    const int result = RunCrashDialog(Dialog, [&] { Click(Dialog->btnExit); });
    // Closing the dialog only builds the package. The upload is a separate step through
    // SendPackage, which is why exactly one request is expected after it.
    ASSERT_EQ(result, mrOk);
    Dialog->SendPackage();
    ASSERT_EQ(server.Received.size(), 1);
    const FakeHttpServer::Request& r = server.Received[0];
    EXPECT_EQ(r.Method, QByteArray("POST"));
    EXPECT_EQ(r.Target, QStringLiteral("/report"));
    EXPECT_TRUE(r.Headers.value("content-type").startsWith("multipart/form-data"));
    QStringList names;
    // The body holds the binary package, and Latin-1 maps each byte to one character, so the
    // search for names can't stumble over invalid text.
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("form-data; name=\"([^\"]+)\"")).globalMatch(QString::fromLatin1(r.Body));
    while (it.hasNext())
        names << it.next().captured(1);
    // The twelve fields come first and the package follows as the part named "file".
    EXPECT_EQ(names, (QStringList{"version", "custom_field_2", "custom_field_3", "custom_field_4", "custom_field_5",
                                  "custom_field_6", "custom_field_7", "custom_field_8", "view_state", "severity",
                                  "handler_id", "steps_to_reproduce", "file"}));
    QFile package(sVorneBugFS);
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    // The whole file must appear in the body byte for byte, so the package is sent as it lies on
    // disk.
    EXPECT_TRUE(r.Body.contains(package.readAll()));
    ASSERT_EQ(Messages.Calls.size(), 1);
    EXPECT_EQ(Messages.Calls[0].Type, mtInformation);

    // A refused upload says so.
    server.Status = 500;
    // The same package is sent again without showing the dialog, so a failed upload leaves it in
    // place for another attempt.
    Dialog->SendPackage();
    ASSERT_EQ(Messages.Calls.size(), 2);
    EXPECT_EQ(Messages.Calls[1].Type, mtError);
    EXPECT_TRUE(Messages.Calls[1].Msg.contains(QStringLiteral("could not be sent")));
}

TEST_F(CrashDialogTest, EmailHandsThePackageToXdgEmailAndUploadsNothing)
{
    TempDataDir bin;
    const QString record = bin.filePath(QStringLiteral("args"));
    QFile stub(bin.filePath(QStringLiteral("xdg-email")));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    // The script stands in for the mail command and writes down its arguments, each followed by
    // the character with octal code 036. A line feed wouldn't do as a separator, because the
    // mail's body has several lines.
    stub.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\036' \"$a\"; done > '%1'\n").arg(record).toUtf8());
    stub.close();
    // Without the execute permission the script couldn't be started.
    stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // The test's folder goes to the front, so the script is found before a real xdg-email. The old
    // path is put back right after the dialog, ahead of any ASSERT that could leave the test
    // early.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);
    const int result = RunCrashDialog(Dialog, [&] {
        Click(Dialog->btnAddDetails);
        Dialog->rbEmail->click();
        TypeDescription(QStringLiteral("steps"));
        Click(Dialog->btnSend);
    });
    qputenv("PATH", oldPath);
    // The hand-over happens while the dialog closes, and the result is then a cancel, so the
    // caller doesn't upload the same report as well.
    EXPECT_EQ(result, mrCancel);
    EXPECT_TRUE(bUserCanceled);
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList args = QString::fromUtf8(f.readAll()).split(QChar(0x1e));
    // Each argument ends with the separator, so splitting leaves one empty string at the end.
    args.removeLast();
    ASSERT_EQ(args.size(), 8) << args.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(args[1], QStringLiteral("--subject"));
    EXPECT_EQ(args[2], QStringLiteral("Quarvelle Exception Report - ") + ProgramVersion4() + QLatin1Char(' ') +
                           CrashEditionName());
    EXPECT_EQ(args[3], QStringLiteral("--body"));
    // The body repeats the main facts in readable form, so they can be read without opening the
    // package.
    EXPECT_TRUE(args[4].contains(QStringLiteral("Method:    ThrowForCrashTest"))) << args[4].toStdString();
    EXPECT_TRUE(args[4].contains(QStringLiteral("Account:   C-77")));
    EXPECT_FALSE(args[4].contains(cPIN));
    EXPECT_TRUE(args[4].endsWith(QStringLiteral("enclosed inside of VorneBug_XXX_XXX_XXX.zip file.")));
    EXPECT_EQ(args[5], QStringLiteral("--attach"));
    EXPECT_EQ(args[6], sVorneBugFS);
    EXPECT_EQ(args[7], QStringLiteral("bugs@quarvelle.example"));
    // The mail program attaches the file by its path, so it must still be there after the dialog
    // has closed.
    EXPECT_TRUE(QFile::exists(sVorneBugFS));
}

// The views as pictures (QV_SCREENSHOT_DIR names where they go, to look at).
TEST_F(CrashDialogTest, TheViewsAndPreviewsCanBeGrabbed)
{
    // Without the variable the pictures go to the test's data folder.
    const QString folder = qEnvironmentVariable("QV_SCREENSHOT_DIR", Data.path());
    QStringList saved;
    auto grab = [&](const QString& AName) {
        const QString file = QDir(folder).filePath(QStringLiteral("crash-") + AName + QStringLiteral(".png"));
        // A picture that can't be saved isn't listed, so the count at the end reveals it.
        if (Dialog->grab().save(file))
            saved << file;
    };
    RunCrashDialog(Dialog, [&] {
        grab(QStringLiteral("simple"));
        Click(Dialog->btnAddDetails);
        grab(QStringLiteral("full"));
        Click(Dialog->btnPreviewData);
        grab(QStringLiteral("data"));
        // Each preview is closed before the next step, because the full view and its buttons are
        // disabled while one is open.
        Click(Dialog->btnCloseData);
        Click(Dialog->btnPreviewShot);
        grab(QStringLiteral("shot"));
        Click(Dialog->btnCloseShot);
        QTest::keyClick(Dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(saved.size(), 4);
}

} // namespace
