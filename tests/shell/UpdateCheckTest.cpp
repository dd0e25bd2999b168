// The start-up calls to the online services against a fake server on
// 127.0.0.1: the update reply's rules, a failed check, and the usage
// report's identifier, quoting and enciphered form.
#include "FakeHttpServer.h"
#include "ShellTestScope.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "base/qvSystem.h"
#include "model/qvSettings.h"
#include "online/qvThreadedHTTP.h"
#include "scripting/qvPC1.h"
#include "shell/MainUnit.h"
#include "shell/qvProgramServices.h"
#include "shell/qvShellServices.h"
#include "shell/qvUpdateCheck.h"
#include "storage/qvRoot.h"

#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// Counts the update question the window's WM_SHOWAUTOUPDATE asks.
class CountingServices : public TqvProgramServices
{
public:
    void ShowAutoUpdate() override { ++Questions; }
    // Counts the checks that a shown window asks for. Tests of the reply call CheckForUpdate
    // directly and look at Questions instead.
    void CheckForUpdates() override { ++Checks; }
    int Questions = 0;
    int Checks = 0;
};

// Connects the main window to a local server and counting services. SetUp points both online
// addresses at Server, so requests stay on this machine. Shell is the last member and is undone
// first, while Server and Services still exist; the window is already gone by then, since TearDown
// deletes it.
class UpdateCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before the window is created, so that whatever the window asks for reaches the
        // counters.
        SetProgramServices(&Services);
        InstallInternetDisconnectedReport();
        setAddresses(Server.Address());
        Main = TMainForm::CreateMainForm();
    }
    void TearDown() override
    {
        // Main may be null here, after a test that has already deleted the window; deleting null
        // does nothing.
        delete Main;
        // Cleared by hand so that the global does not keep pointing at a deleted window.
        MainForm = nullptr;
        SetProgramServices(nullptr);
        TThreadedHTTP::SetInternetDisconnectedHandler(nullptr);
    }
    void setAddresses(const QString& AAddress)
    {
        // One server takes both kinds of request; the tests tell them apart by path, /autoupdate/
        // or /status/.
        Settings()->SetSetting(QStringLiteral("UPDATEADDRESS"), Value(AAddress), false);
        Settings()->SetSetting(QStringLiteral("STATUSADDRESS"), Value(AAddress), false);
    }
    void setBool(const char* AName, bool AValue)
    {
        Settings()->SetSetting(QString::fromLatin1(AName), Value(AValue), false);
    }
    // The fields a sent report carries, deciphered.
    QStringList sentFields(const QString& ARequest)
    {
        const QString prefix = QStringLiteral("/status/?data=");
        // An EXPECT, because the fatal ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(ARequest.startsWith(prefix)) << ARequest.toStdString();
        const QString data = ARequest.mid(prefix.size());
        // Letters alone need no escaping in a URL, so the data can be used just as it arrives.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-p]+$")).match(data).hasMatch());
        const QString plain = qvPC1::Decrypt(data, UsageReportKey());
        // Splits at every comma and knows nothing of quoting, so a quoted field with a comma in it
        // comes apart. Callers therefore accept more than eight parts and read the last field from
        // the end.
        return plain.split(QLatin1Char(','));
    }

    FakeHttpServer Server;
    CountingServices Services;
    TMainForm* Main = nullptr;
    ShellTestScope Shell;
};

TEST_F(UpdateCheckTest, ReplyRulesDecideWhetherTheUpdateIsAnnounced)
{
    const struct
    {
        const char* Name;
        const char* Reply;
        bool AutoUpdate;
        bool AutoUpdateAll;
        int Questions;
    } cases[] = {
        {"newer AutoVersion", "Version=9.1.0.60\r\nAutoVersion=9.1.0.60\r\n", true, false, 1},
        {"AutoVersion ignored when AUTOUPDATE is off", "Version=9.1.0.60\r\nAutoVersion=9.1.0.60\r\nCHANGE9.1.0.50=x",
         false, true, 0},
        {"a higher CHANGE line, any case", "Version=9.1.0.60\r\nCHANGE9.1.0.50=x\r\nchange9.1.0.60=y", false, true, 1},
        {"CHANGE lines need AUTOUPDATEALL", "Version=9.1.0.60\r\nCHANGE9.1.0.60=y", false, false, 0},
        {"an equal AutoVersion alone decides", "Version=9.1.0.60\r\nAutoVersion=9.1.0.55\r\nCHANGE9.1.0.60=y", true,
         true, 0},
        {"an empty AutoVersion leaves it to the CHANGE lines", "Version=9.1.0.60\nAutoVersion=\nCHANGE9.1.0.61", true,
         true, 1},
        {"an uncomparable CHANGE line is passed over", "Version=9.1.0.60\nCHANGEnew=1\nCHANGE9.1.0.56", false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Services.Questions = 0;
        // Every reply names the same version, so without clearing it the wait below would end at
        // once on the previous case's value.
        Main->sCurrentVersionAvailable.clear();
        setBool("AUTOUPDATE", c.AutoUpdate);
        setBool("AUTOUPDATEALL", c.AutoUpdateAll);
        Server.Body = c.Reply;
        // Requests keeps growing over the cases, so each one waits for one more than it found.
        const qsizetype before = Server.Requests.size();
        CheckForUpdate(Main, QStringLiteral("9.1.0.55"));
        ASSERT_TRUE(Server.WaitForRequests(int(before) + 1));
        EXPECT_EQ(Server.Requests.last(), QStringLiteral("/autoupdate/") + CommonUrlParams(true));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Main->sCurrentVersionAvailable.isEmpty(); }, 5000));
        // Gives the question time to arrive after the version is set, and an unwanted one time to
        // show up in the cases that expect 0.
        QTest::qWait(20);
        // The available version is recorded even when no question is asked.
        EXPECT_EQ(Main->sCurrentVersionAvailable, QStringLiteral("9.1.0.60"));
        EXPECT_EQ(Services.Questions, c.Questions);
        EXPECT_FALSE(Main->InternetDisconnected());
    }
}

// The settings window's "none" choice is neither AUTOUPDATE nor
// AUTOUPDATEALL; AUTOUPDATEALL is off when never set.
TEST_F(UpdateCheckTest, TheCheckAfterShowingFollowsTheTwoSettings)
{
    // The order of the cases matters, because settings stay from one to the next and -1 cannot
    // unset one. The first case shows that AUTOUPDATE counts as on until it is set.
    const struct
    {
        const char* Name;
        int AutoUpdate; // -1: never set (the cases only ever set more)
        int AutoUpdateAll;
        int Checks;
    } cases[] = {
        {"neither set", -1, -1, 1},
        {"AUTOUPDATE off, AUTOUPDATEALL never set", 0, -1, 0},
        {"both off", 0, 0, 0},
        {"AUTOUPDATE off, AUTOUPDATEALL on", 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const auto& [name, value] : {std::pair{"AUTOUPDATE", c.AutoUpdate}, std::pair{"AUTOUPDATEALL", c.AutoUpdateAll}}) {
            if (value >= 0)
                setBool(name, value == 1);
        }
        Services.Checks = 0;
        // The check runs once, after a window's first showing.
        delete Main;
        MainForm = nullptr;
        Main = TMainForm::CreateMainForm();
        Main->show();
        // The check starts some time after the window is shown. The wait has to outlast that
        // delay, or the cases expecting 0 would pass too early.
        QTest::qWait(1400);
        Main->hide();
        EXPECT_EQ(Services.Checks, c.Checks);
    }
}

TEST_F(UpdateCheckTest, AClosedPortMarksTheInternetDisconnected)
{
    // Nothing listens on this port, so the connection fails without leaving the machine.
    setAddresses(QStringLiteral("http://127.0.0.1:%1").arg(FakeHttpServer::ClosedPort()));
    CheckForUpdate(Main, QStringLiteral("9.1.0.55"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Main->InternetDisconnected(); }, 5000));
    EXPECT_TRUE(Main->sCurrentVersionAvailable.isEmpty());
    EXPECT_EQ(Services.Questions, 0);
    // The usage report fails without a word.
    SendStatsLog();
    // Lets the failed report come back while the window and the handlers still exist.
    QTest::qWait(50);
}

TEST_F(UpdateCheckTest, UsageReportSendsTheEightFieldsEncipheredInLetters)
{
    Settings()->SetSetting(QStringLiteral("CustomerNum"), Value(QStringLiteral("C1042")), false);
    Settings()->SetSetting(QStringLiteral("AID"), Value(QStringLiteral("A7")), false);
    SendStatsLog();
    ASSERT_TRUE(Server.WaitForRequests(1));
    const QStringList fields = sentFields(Server.Requests[0]);
    ASSERT_GE(fields.size(), 8);
    // Read after sending, because the test never sets it: the identifier is made by the program
    // itself.
    const QString guid = Settings()->GetSettingAsString(QStringLiteral("InstallGUID"), QString());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F-]{36}\\}$")).match(guid).hasMatch()) << guid.toStdString();
    EXPECT_EQ(fields[0], guid);
    EXPECT_EQ(fields[1], MachineIdentifier());
    EXPECT_EQ(fields[3], ProgramVersion4());
    EXPECT_EQ(fields[5], QStringLiteral("C1042"));
    EXPECT_EQ(fields.last(), QStringLiteral("A7"));
    EXPECT_EQ(UsageReportKey().size(), 13);
}

TEST_F(UpdateCheckTest, TwoStartsSendTheSameInstallGUID)
{
    SendStatsLog();
    ASSERT_TRUE(Server.WaitForRequests(1));
    delete Main;
    // Set to null so that TearDown does not delete the window a second time.
    Main = nullptr;
    MainForm = nullptr;
    FinalizeRoot();
    // Opens the same folder again, as a second start would, so the identifier has to come from
    // storage and not from memory. The scope closes this reopened root at the end.
    InitializeRoot(Shell.Data.path());
    // Set again so that the second report also goes to the fake server, whatever the reopened root
    // holds.
    setAddresses(Server.Address());
    SendStatsLog();
    ASSERT_TRUE(Server.WaitForRequests(2));
    const QString first = sentFields(Server.Requests[0]).value(0);
    // Two empty identifiers would also be equal, so this check must come first.
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(sentFields(Server.Requests[1]).value(0), first);
}

TEST(UsageReportFields, QuoteBlanksCommasQuotesAndControlCharacters)
{
    // A field that needs quoting is wrapped in quotes and its inner quotes are doubled. An empty
    // field stays bare, so after the leading x the result is just "x,".
    const struct
    {
        const char* Field;
        const char* Joined;
    } cases[] = {{"plain", "plain"},
                 {"two words", "\"two words\""},
                 {"a,b", "\"a,b\""},
                 {"say \"hi\"", "\"say \"\"hi\"\"\""},
                 {"tab\there", "\"tab\there\""},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(JoinReportFields({QStringLiteral("x"), QString::fromLatin1(c.Field)}),
                  QStringLiteral("x,") + QString::fromLatin1(c.Joined))
            << c.Field;
}

} // namespace
