/*
 * Splits command lines into arguments, reads registry values and proxy settings, names clipboard
 * formats, collects dropped files and builds address parameters, checking each result against
 * fixed expectations. The registry tests share a fixture that points TqvRegistry at a file in a
 * temporary folder and clears the proxy variables, so each test there starts from values it wrote
 * itself. Values go in through a TqvRegistry object and are read back by free functions that take
 * key, name and root. The reader for system settings is global, so the test that installs one must
 * take it out again.
 */
#include "base/qvSystem.h"

#include "TempDataDir.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

// Backslashes are special only in front of a quote: each pair shrinks to one, and an odd one left
// over makes the quote literal. Elsewhere they are kept, so ordinary paths survive. Blanks inside
// quotes do not separate, and a quote never closed runs to the end of the line.
TEST(GetNextParam, WindowsRunTimeRules)
{
    const struct { const char* Line; QStringList Args; } cases[] = {
        {R"(prog.exe "C:\My Jobs\a.qvz" /add)", {"prog.exe", R"(C:\My Jobs\a.qvz)", "/add"}},
        {R"(a\\\"b c)", {R"(a\"b)", "c"}},                  // 3 backslashes + quote: \ and literal "
        {R"(a\\"b c" d)", {R"(a\b c)", "d"}},              // 2 backslashes + quote: \ and quoting on
        {R"(C:\dir\file.txt x\\y)", {R"(C:\dir\file.txt)", R"(x\\y)"}}, // literal backslashes
        {R"(a"b"c "" d)", {"abc", "", "d"}},               // quotes vanish; "" is an empty argument
        {"  \t lead  trail \t ", {"lead", "trail"}},
        {R"("open quote to end)", {"open quote to end"}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        const QString line = QString::fromLatin1(c.Line);
        QStringList got;
        int pos = 0;
        QString arg;
        // No argument has length -1, so a first call that fails to set the length is noticed.
        int len = -1;
        // Each call reads from pos and moves it behind the argument. The return value has to end
        // the loop, not an empty arg, because "" is a valid empty argument.
        while (GetNextParam(line, pos, &arg, &len)) {
            EXPECT_EQ(len, arg.size());
            got.append(arg);
        }
        EXPECT_EQ(got, c.Args);
        // Without buffer the position still moves past each argument.
        int count = 0;
        // The first loop left pos at the end of the line; without this reset the count would be 0.
        pos = 0;
        while (GetNextParam(line, pos))
            ++count;
        EXPECT_EQ(count, c.Args.size());
    }
}

// With a line given, index 0 is the program and an index past the end gives an empty text. Without
// a line the process's own arguments are used, where 0 and negative indexes both mean the
// program's path.
TEST(GetParamStr, IndexesOfALineAndOfTheProcess)
{
    const QString line = QStringLiteral(R"("/opt/q/quarvelle" job.qvz "two words")");
    EXPECT_EQ(GetParamStr(line, 0), QStringLiteral("/opt/q/quarvelle"));
    EXPECT_EQ(GetParamStr(line, 2), QStringLiteral("two words"));
    EXPECT_EQ(GetParamStr(line, 3), QString());
    EXPECT_EQ(GetParamStr(0), QCoreApplication::applicationFilePath());
    EXPECT_EQ(GetParamStr(-1), QCoreApplication::applicationFilePath());
    EXPECT_EQ(GetParamStr(1000), QString());
}

namespace {
class SystemRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TqvRegistry::SetRegistryFileName(dir.filePath(QStringLiteral("registry.ini")));
        // Both spellings are cleared because variable names are case-sensitive on Unix. A proxy
        // set in the shell that starts the tests could otherwise be found where a test expects
        // none.
        for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            // The value has to be read before the variable is removed, or TearDown would have
            // nothing to restore.
            saved.append({v, qgetenv(v)});
            qunsetenv(v);
        }
    }
    void TearDown() override
    {
        TqvRegistry::SetRegistryFileName(QString());
        // qgetenv returns an empty array for a variable that was not set, and those are skipped. A
        // test that sets a proxy variable must therefore remove it itself.
        for (const auto& [name, value] : saved)
            if (!value.isEmpty())
                qputenv(name, value);
    }
    // A text pointer writes a string value, a null pointer writes the integer. ProxyEnable is
    // tested in both forms.
    void internetSetting(const QString& AName, const QString* AText, int AInt = 0)
    {
        TqvRegistry reg;
        reg.OpenKey(QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"), true);
        if (AText)
            reg.WriteString(AName, *AText);
        else
            reg.WriteInteger(AName, AInt);
    }
    TempDataDir dir;
    QList<std::pair<const char*, QByteArray>> saved;
};
}

TEST_F(SystemRegistryTest, ReadersFallBackToDefaults)
{
    {
        // The block ends the writer's life before the readers below open the same registry file.
        TqvRegistry reg(HKEY_LOCAL_MACHINE);
        reg.OpenKey(QStringLiteral("\\Software\\Quarvelle"), true);
        reg.WriteString(QStringLiteral("DefaultLanguage"), QStringLiteral("Deutsch"));
        reg.WriteInteger(QStringLiteral("FirstRun"), 0);
    }
    const QString key = QStringLiteral("\\Software\\Quarvelle");
    EXPECT_EQ(GetRegistryString(key, QStringLiteral("DefaultLanguage"), QStringLiteral("English"), HKEY_LOCAL_MACHINE),
              QStringLiteral("Deutsch"));
    // The same key and name under another root do not see the value, so the default comes back.
    EXPECT_EQ(GetRegistryString(key, QStringLiteral("DefaultLanguage"), QStringLiteral("English"), HKEY_CURRENT_USER),
              QStringLiteral("English"));
    // The stored 0 must win over the default true; only a missing value falls back to the default.
    EXPECT_FALSE(GetRegistryBool(key, QStringLiteral("FirstRun"), true, HKEY_LOCAL_MACHINE));
    EXPECT_TRUE(GetRegistryBool(key, QStringLiteral("Missing"), true, HKEY_LOCAL_MACHINE));
    DeleteRegistryValue(key, QStringLiteral("FirstRun"), HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(GetRegistryBool(key, QStringLiteral("FirstRun"), true, HKEY_LOCAL_MACHINE));
    DeleteRegistryValue(QStringLiteral("\\No\\Such"), QStringLiteral("X"), HKEY_LOCAL_MACHINE); // nothing created
    // Asks for the parent key, so a delete that creates even part of the path on its way is
    // caught.
    EXPECT_FALSE(TqvRegistry(HKEY_LOCAL_MACHINE).KeyExists(QStringLiteral("\\No")));
}

TEST_F(SystemRegistryTest, ProxyFromInternetSettings)
{
    QString host;
    int port = 0;
    // Starts as true so that the failed lookup is seen to overwrite it with false.
    bool enabled = true;
    EXPECT_FALSE(GetProxy(host, port, enabled));
    EXPECT_FALSE(enabled);

    const QString server = QStringLiteral("proxy.example:8080");
    internetSetting(QStringLiteral("ProxyServer"), &server);
    EXPECT_TRUE(GetProxy(host, port, enabled));
    EXPECT_EQ(host, QStringLiteral("proxy.example"));
    EXPECT_EQ(port, 8080);
    // With a server but no ProxyEnable value, the proxy counts as enabled.
    EXPECT_TRUE(enabled);

    const QString disabled = QStringLiteral("Disabled");
    internetSetting(QStringLiteral("ProxyEnable"), &disabled);
    // The two answers are independent: the return value says that a server is known, enabled says
    // whether it is to be used.
    EXPECT_TRUE(GetProxy(host, port, enabled));
    EXPECT_FALSE(enabled);
    internetSetting(QStringLiteral("ProxyEnable"), nullptr, 1);
    GetProxy(host, port, enabled);
    EXPECT_TRUE(enabled);
}

TEST_F(SystemRegistryTest, ProxyFromTheEnvironment)
{
    // The variable holds a whole address; scheme and closing slash must not end up in host or
    // port.
    qputenv("http_proxy", "http://cache.local:3128/");
    QString host;
    int port = 0;
    bool enabled = false;
    EXPECT_TRUE(GetProxy(host, port, enabled));
    EXPECT_EQ(host, QStringLiteral("cache.local"));
    EXPECT_EQ(port, 3128);
    EXPECT_TRUE(enabled);
    // TearDown restores only variables that had a value before, so without this line the proxy
    // could stay set for later tests.
    qunsetenv("http_proxy");
}

// The port is 80 unless everything behind the first colon is a number: "a:1:2" leaves "1:2", which
// is none, so host a gets port 80. For the enable text the listed negative words switch the proxy
// off, while unknown or empty text leaves it on.
TEST(ProxyTexts, ServerAndEnableRules)
{
    const struct { const char* Text; const char* Host; int Port; } servers[] = {
        {"proxy:8080", "proxy", 8080}, {"proxy", "proxy", 80}, {"proxy:abc", "proxy", 80}, {"a:1:2", "a", 80},
    };
    for (const auto& c : servers) {
        SCOPED_TRACE(c.Text);
        QString host;
        int port = 0;
        ParseProxyServer(QString::fromLatin1(c.Text), host, port);
        EXPECT_EQ(host, QString::fromLatin1(c.Host));
        EXPECT_EQ(port, c.Port);
    }
    const struct { const char* Text; bool Enabled; } enables[] = {
        {"Disabled", false}, {"no", false}, {"0", false}, {"NONE", false}, {"f", false},
        {"maybe", true}, {"Yes", true}, {"1", true}, {"", true},
    };
    for (const auto& c : enables) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ParseProxyEnableText(QString::fromLatin1(c.Text)), c.Enabled);
    }
}

TEST(ClipboardFormats, StandardAndRegisteredNames)
{
    EXPECT_EQ(CBFormatDesc(1), QStringLiteral("CF_TEXT"));
    EXPECT_EQ(CBFormatDesc(16), QStringLiteral("CF_LOCALE"));
    EXPECT_EQ(CBFormatDesc(131), QStringLiteral("CF_DSPMETAFILEPICT"));
    EXPECT_EQ(CBFormatDesc(17), QString());
    EXPECT_EQ(CBFormatDesc(0xC123), QString());
    const int url = RegisterClipboardFormat(QStringLiteral("UniformResourceLocator"));
    EXPECT_GE(url, 0xC000);
    // Names are matched without case, so the second call returns the existing number. The first
    // spelling is the one kept, as the next check shows.
    EXPECT_EQ(RegisterClipboardFormat(QStringLiteral("uniformresourcelocator")), url);
    EXPECT_EQ(CBFormatDesc(url), QStringLiteral("UniformResourceLocator"));
}

// Web addresses are skipped and the rest keeps the order of the drop, with "b plan.pdf" before
// "a.tif". The stale entry shows that the list is replaced, and a null data object empties it.
TEST(DroppedFiles, LocalFilesInOrder)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/b plan.pdf")), QUrl(QStringLiteral("https://x.test/a")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/a.tif"))});
    QStringList files{QStringLiteral("stale")};
    GetFilesFromDataObj(&data, files);
    EXPECT_EQ(files, (QStringList{QStringLiteral("/tmp/b plan.pdf"), QStringLiteral("/tmp/a.tif")}));
    GetFilesFromDataObj(nullptr, files);
    EXPECT_TRUE(files.isEmpty());
}

TEST(CommonUrlParams, ValuesAreEncoded)
{
    // The customer text holds a blank and the characters &, = and #. Left unencoded, '&' would
    // start a new parameter and '#' would cut off the query.
    SetSystemSettingReader([](const QString& AName, const QString& ADefault) {
        return AName == QStringLiteral("CUSTOMERNUM") ? QStringLiteral("A&B C=1#2") : ADefault;
    });
    // false gives a leading "&" for an address that already has a query, true gives "?" to begin
    // one.
    const QString q = CommonUrlParams(false);
    EXPECT_TRUE(q.startsWith(QStringLiteral("&Version="))) << qPrintable(q);
    EXPECT_TRUE(q.endsWith(QStringLiteral("&Customer=A%26B%20C%3D1%232"))) << qPrintable(q);
    EXPECT_TRUE(CommonUrlParams(true).startsWith(QStringLiteral("?Version=")));

    // Appended to an address, the values read back intact.
    const QUrl url(QStringLiteral("https://help.example/page") + CommonUrlParams(true));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("Customer"), QUrl::FullyDecoded), QStringLiteral("A&B C=1#2"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("Version")), ProgramVersion4());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("ComputerID")), MachineIdentifier());
    EXPECT_EQ(ProgramVersion4().count(QLatin1Char('.')), 3);

    // The reader is shared by the whole process; left in place, it would hand this customer to
    // later tests.
    SetSystemSettingReader(nullptr);
    EXPECT_TRUE(CommonUrlParams(true).endsWith(QStringLiteral("&Customer=")));
}

TEST(SystemNames, UserAndComputer)
{
    const QString user = GetCurrentUserName();
    // Must be an ASSERT: at(0) below is out of range for an empty name, so the test has to stop
    // here.
    ASSERT_FALSE(user.isEmpty());
    EXPECT_EQ(user, user.trimmed());
    EXPECT_EQ(user.at(0), user.at(0).toUpper());
    EXPECT_FALSE(GetComputerName().isEmpty());
    EXPECT_EQ(GetWinVersion(), 0);
}
