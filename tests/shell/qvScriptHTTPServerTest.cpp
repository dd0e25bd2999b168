// The local script endpoint with the real script engine, asked by a real
// HTTP client (QNetworkAccessManager) on 127.0.0.1: answers, the token and
// Origin checks, the "params_" prefix in both dialects, the error line, the
// encrypted mode, a request while a script waits in a dialog, a modal
// window or a nested event loop is open, the time limit and the wait
// window's Cancel of an endless script, the token file, the log window and
// a port in use.
#include "platform/scripter/qsDebugger.h"
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "scripting/qvPC1.h"
#include "shell/forms/HTTPServerLogUnit.h"
#include "scripting/gui/qvScriptWaitWindow.h"
#include "shell/qvScriptHTTPServer.h"
#include "model/qvSettings.h"
#include "storage/qvRoot.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDialog>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <functional>
#include <sys/stat.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvScriptHTTPServerTestFile {

namespace {

using TParams = QList<QPair<QString, QString>>;

struct TReply
{
    int Status = 0;
    QByteArray Body;
    QString ContentType;
};

class ScriptEndpointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetActionLogFolder(Log.path());
        ASSERT_TRUE(Server.Start(0, Runtime.path()));
        ASSERT_NE(Server.Port(), 0);
        Token = Server.Token();
        ASSERT_FALSE(Token.isEmpty());
    }
    void TearDown() override
    {
        Server.Stop();
        SetActionLogFolder(QString());
    }

    QNetworkReply* Send(const TParams& AParams, bool AOrigin = false)
    {
        QString query;
        for (const auto& [name, value] : AParams) {
            if (!query.isEmpty())
                query += QLatin1Char('&');
            query += QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
        }
        QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(Server.Port()));
        url.setQuery(query, QUrl::StrictMode);
        QNetworkRequest request(url);
        if (AOrigin)
            request.setRawHeader("Origin", "https://example.org");
        return Client.get(request);
    }
    static TReply Wait(QNetworkReply* AReply)
    {
        QEventLoop loop;
        QObject::connect(AReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (!AReply->isFinished())
            loop.exec();
        TReply r;
        EXPECT_TRUE(AReply->isFinished()) << "no answer within 10 s";
        r.Status = AReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.Body = AReply->readAll();
        r.ContentType = AReply->header(QNetworkRequest::ContentTypeHeader).toString();
        AReply->deleteLater();
        return r;
    }
    TReply Get(TParams AParams, bool AWithToken = true, bool AOrigin = false)
    {
        if (AWithToken)
            AParams.prepend({QStringLiteral("token"), Token});
        return Wait(Send(AParams, AOrigin));
    }
    static TParams Script(const QString& AData, bool ARespond = true)
    {
        TParams p{{QStringLiteral("action"), QStringLiteral("script")}, {QStringLiteral("data"), AData}};
        if (ARespond)
            p.append({QStringLiteral("respond"), QStringLiteral("true")});
        return p;
    }
    QString ActionLog() const
    {
        QFile f(ActionLogFileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TempDataDir Runtime;
    TempDataDir Log;
    ScriptedDialogService Dialogs;
    TqvScriptHTTPServer Server;
    QNetworkAccessManager Client;
    QString Token;
};

TEST_F(ScriptEndpointTest, AnswersTheResultOrNothing)
{
    const TReply with = Get(Script(QStringLiteral("Result := 42")));
    EXPECT_EQ(with.Status, 200);
    EXPECT_EQ(with.Body, "42");
    EXPECT_EQ(with.ContentType, QStringLiteral("text/html"));

    const TReply without = Get(Script(QStringLiteral("ShowMessage('ran'); Result := 42"), false));
    EXPECT_EQ(without.Status, 204);
    EXPECT_TRUE(without.Body.isEmpty());
    EXPECT_EQ(Dialogs.Messages, QStringList{QStringLiteral("ran")}) << "the script runs without respond too";

    // Parameter names in any case; an action other than "script" does nothing.
    const TReply upper = Get({{QStringLiteral("ACTION"), QStringLiteral("Script")},
                              {QStringLiteral("Data"), QStringLiteral("Result := 'up'")},
                              {QStringLiteral("RESPOND"), QStringLiteral("TRUE")}});
    EXPECT_EQ(upper.Status, 200);
    EXPECT_EQ(upper.Body, "up");
    const TReply other = Get({{QStringLiteral("action"), QStringLiteral("ping")}, {QStringLiteral("respond"), QStringLiteral("true")}});
    EXPECT_EQ(other.Status, 200);
    EXPECT_TRUE(other.Body.isEmpty());
    EXPECT_EQ(Get({{QStringLiteral("data"), QStringLiteral("ShowMessage('no action')")}}).Status, 204);
    EXPECT_EQ(Dialogs.Messages.size(), 1);
}

// Requests a web page could make, or a process without the session's token:
// refused before anything runs.
struct RefusedCase
{
    const char* Name;
    bool WithToken;
    const char* Token;
    bool Origin;
};

class RefusedRequests : public ScriptEndpointTest, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(RefusedRequests, AreForbiddenAndRunNothing)
{
    TParams p = Script(QStringLiteral("ShowMessage('ran'); Result := 1"));
    if (GetParam().Token)
        p.prepend({QStringLiteral("token"), QString::fromLatin1(GetParam().Token)});
    const TReply r = Get(p, GetParam().WithToken, GetParam().Origin);
    EXPECT_EQ(r.Status, 403);
    EXPECT_TRUE(r.Body.isEmpty());
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(ScriptEndpoint, RefusedRequests,
                         ::testing::Values(RefusedCase{"NoToken", false, nullptr, false},
                                           RefusedCase{"WrongToken", false, "0123456789abcdef", false},
                                           RefusedCase{"EmptyToken", false, "", false},
                                           RefusedCase{"OriginWithToken", true, nullptr, true}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(ScriptEndpointTest, ParamsArePutInFrontLastFirst)
{
    const TParams params{{QStringLiteral("params_Width"), QStringLiteral("12")},
                         {QStringLiteral("PARAMS_Name"), QStringLiteral("'Wall'")}};
    EXPECT_EQ(TqvScriptHTTPServer::BuildScriptSource(QStringLiteral("Result := Name;\nShowMessage(Name);"), params, false),
              QStringLiteral("var Name: Variant = 'Wall';\r\nvar Width: Variant = 12;\r\nResult := Name;\r\nShowMessage(Name);"));
    EXPECT_EQ(TqvScriptHTTPServer::BuildScriptSource(QStringLiteral("x"), params, true),
              QStringLiteral("Name = 'Wall'\r\nWidth = 12\r\nx"));

    TParams request = Script(QStringLiteral("Result := Name + IntToStr(Width + 1);"));
    request << params;
    const TReply r = Get(request);
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Body, "Wall13");
    // The prefix stands before a script with its own declarations and block.
    request = Script(QStringLiteral("var Extra: Integer;\nbegin\n  Extra := Width * 2;\n  Result := Name + IntToStr(Extra);\nend."));
    request << params;
    EXPECT_EQ(Get(request).Body, "Wall24");
}

TEST_F(ScriptEndpointTest, LanguageBasicSelectsTheBasicDialect)
{
    TParams p = Script(QStringLiteral("ShowMessage(\"basic \" & Name & IntToStr(Width + 1))"), false);
    p << QPair<QString, QString>{QStringLiteral("language"), QStringLiteral("BASIC")}
      << QPair<QString, QString>{QStringLiteral("params_Width"), QStringLiteral("12")}
      << QPair<QString, QString>{QStringLiteral("params_Name"), QStringLiteral("\"Wall\"")};
    EXPECT_EQ(Get(p).Status, 204);
    EXPECT_EQ(Dialogs.Messages, QStringList{QStringLiteral("basic Wall13")});
    // The same source is no Pascal: without the parameter it fails.
    p.removeAt(2);
    Get(p);
    EXPECT_EQ(Dialogs.Messages.size(), 1);
}

TEST_F(ScriptEndpointTest, AnErrorIsOneJavaScriptLine)
{
    const TReply r = Get(Script(QStringLiteral("raise Exception.Create('first' + #13#10 + 'say \"hi\"' + #10 + 'end');")));
    EXPECT_EQ(r.Status, 200);
    const QString body = QString::fromUtf8(r.Body);
    EXPECT_TRUE(body.startsWith(QStringLiteral("var errorvar = \""))) << body.toStdString();
    EXPECT_TRUE(body.endsWith(QLatin1Char('"'))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("first\\nsay \\\"hi\\\"\\nend"))) << body.toStdString();
    EXPECT_FALSE(body.contains(QLatin1Char('\n')) || body.contains(QLatin1Char('\r')));
    EXPECT_TRUE(Dialogs.Messages.isEmpty()) << "the error is not shown";
    EXPECT_EQ(TqvScriptHTTPServer::ErrorAnswer(QStringLiteral("a\r\nb \"c\"")), QStringLiteral("var errorvar = \"a\\nb \\\"c\\\"\""));
    // Without respond the error is swallowed.
    EXPECT_EQ(Get(Script(QStringLiteral("raise Exception.Create('x');"), false)).Status, 204);
}

TEST_F(ScriptEndpointTest, EncryptedDataIsDecipheredWithTheKey)
{
    TParams p = Script(qvPC1::Encrypt(QStringLiteral("Result := 6 * 7;"), QStringLiteral("Q")));
    p << QPair<QString, QString>{QStringLiteral("encrypted"), QStringLiteral("True")};
    const TReply r = Get(p);
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Body, "42");
}

// Answers the first script's message box only after a second request has
// had its answer: that one arrives while the first script runs.
class NestedRequestDialogs : public ScriptedDialogService
{
public:
    std::function<void()> OnFirst;
    void ShowMessage(const QString& AMsg) override
    {
        ScriptedDialogService::ShowMessage(AMsg);
        if (AMsg == QStringLiteral("first") && OnFirst)
            OnFirst();
    }
};

TEST_F(ScriptEndpointTest, ARequestWhileAScriptRunsIsRefusedWith503)
{
    NestedRequestDialogs dialogs;
    TReply second;
    dialogs.OnFirst = [&] {
        EXPECT_TRUE(Server.Processing());
        second = Get(Script(QStringLiteral("ShowMessage('second'); Result := 2")));
    };
    const TReply first = Get(Script(QStringLiteral("ShowMessage('first'); Result := 1")));
    EXPECT_EQ(second.Status, 503);
    EXPECT_EQ(second.Body, "busy");
    EXPECT_EQ(first.Status, 200);
    EXPECT_EQ(first.Body, "1");
    EXPECT_EQ(dialogs.Messages, QStringList{QStringLiteral("first")}) << "the second script never ran";
    EXPECT_FALSE(Server.Processing());
    // Once the first is done, requests run again.
    EXPECT_EQ(Get(Script(QStringLiteral("Result := 3"))).Body, "3");
}

// What holds the program while a request comes: each is open when the
// request arrives, and the request runs once it has closed.
struct HoldCase
{
    const char* Name;
    // Opens the hold, runs ARequest inside it, closes it.
    std::function<void(const std::function<void()>& ARequest)> Hold;
};

class HeldRequests : public ScriptEndpointTest, public ::testing::WithParamInterface<HoldCase>
{
};

TEST_P(HeldRequests, AreAnsweredBusyAndRunNothing)
{
    TReply held;
    GetParam().Hold([&] { held = Get(Script(QStringLiteral("ShowMessage('held'); Result := 1"))); });
    EXPECT_EQ(held.Status, 503);
    EXPECT_EQ(held.Body, "busy");
    EXPECT_TRUE(Dialogs.Messages.isEmpty()) << "nothing ran";
    const TReply after = Get(Script(QStringLiteral("ShowMessage('after'); Result := 2")));
    EXPECT_EQ(after.Status, 200);
    EXPECT_EQ(after.Body, "2");
    EXPECT_EQ(Dialogs.Messages, QStringList{QStringLiteral("after")});
}

INSTANTIATE_TEST_SUITE_P(
    ScriptEndpoint, HeldRequests,
    ::testing::Values(
        HoldCase{"ModalDialog",
                 [](const std::function<void()>& ARequest) {
                     // A page-properties dialog or a message box: shown modal
                     // with its own loop; the request comes while it is up.
                     QDialog dialog;
                     dialog.setWindowModality(Qt::ApplicationModal);
                     QTimer::singleShot(0, &dialog, [&] {
                         ARequest();
                         dialog.reject();
                     });
                     dialog.exec();
                 }},
        HoldCase{"ModalWithoutItsOwnLoop",
                 [](const std::function<void()>& ARequest) {
                     QDialog dialog;
                     dialog.setWindowModality(Qt::ApplicationModal);
                     dialog.show();
                     ARequest();
                     dialog.close();
                 }},
        HoldCase{"PausedDebugRun",
                 [](const std::function<void()>& ARequest) {
                     // The script editor stopped at a breakpoint: its wait
                     // handles events without a loop of its own.
                     TqsEngine engine(qdPascal);
                     engine.SetSource(QStringLiteral("var i: Integer;\nbegin\n  i := 1;\nend.\n"));
                     TqsDebugger debugger(engine);
                     ASSERT_TRUE(debugger.Compile());
                     ASSERT_TRUE(debugger.SetBreakpoint(3));
                     debugger.Wait = [&] {
                         ARequest();
                         debugger.Halt();
                     };
                     debugger.Run();
                 }},
        HoldCase{"NestedEventLoop",
                 [](const std::function<void()>& ARequest) {
                     // A command that waits in a loop of its own (a progress
                     // window, a drag).
                     QEventLoop outer;
                     QTimer::singleShot(0, &outer, [&] {
                         ARequest();
                         outer.quit();
                     });
                     outer.exec();
                 }}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The request head as written, answered on a plain socket.
TReply RawRequest(quint16 APort, const QByteArray& AHead)
{
    QTcpSocket socket;
    QByteArray answer;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(AHead); });
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] { answer += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, APort);
    loop.exec();
    answer += socket.readAll();
    TReply r;
    const QList<QByteArray> status = answer.left(answer.indexOf("\r\n")).split(' ');
    r.Status = status.value(1).toInt();
    r.Body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
    return r;
}

TEST_F(ScriptEndpointTest, AnOriginHeaderHoweverWrittenIsABrowser)
{
    const QByteArray target = "GET /?token=" + Token.toLatin1()
                              + "&action=script&respond=true&data=ShowMessage(%27ran%27) HTTP/1.1\r\nHost: x\r\n";
    for (const char* header : {"Origin: http://a", "Origin : http://a", "ORIGIN:http://a", "  origin\t :  null",
                               "oRiGiN:"}) {
        const TReply r = RawRequest(Server.Port(), target + header + "\r\n\r\n");
        EXPECT_EQ(r.Status, 403) << header;
    }
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
    // Headers that only resemble it are not a browser's.
    for (const char* header : {"X-Origin: http://a", "Originator: me"})
        EXPECT_EQ(RawRequest(Server.Port(), target + header + "\r\n\r\n").Status, 200) << header;
}

// Scripts that change the tree: what they change is stored when they are
// answered; a change whose record cannot be written (its place taken by a
// folder: the tests run as root, whom permissions do not stop) is answered
// 500 naming the file, and undone.
class ScriptEndpointWritesTest : public ScriptEndpointTest
{
protected:
    void SetUp() override
    {
        InitializeRoot(Data.path());
        NewChangeGroup(QStringLiteral("Fixture"));
        TqvTreeObject* jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
        Wall = TqvTreeObject::New<TqvItem>(jobs, false, QString(), QStringLiteral("Wall"));
        Wall->Properties()->SetValue(QStringLiteral("Note"), Value(QStringLiteral("before")));
        PostChanges();
        ScriptEndpointTest::SetUp();
    }
    void TearDown() override
    {
        ScriptEndpointTest::TearDown();
        FinalizeRoot();
    }
    QString Record() const
    {
        QString folder;
        Root()->GetFolderPathToObject(Wall, folder, false);
        return QDir(folder).filePath(QStringLiteral("Data.xml"));
    }
    QString Note() const { return Wall->Properties()->GetFormula(QStringLiteral("Note")); }
    TempDataDir Data;
    TqvTreeObject* Wall = nullptr;
};

TEST_F(ScriptEndpointWritesTest, AChangeIsStoredWhenAnsweredAndAFailedWriteIsAnErrorAndUndone)
{
    const QString set = QStringLiteral("SetPropertyFormula('\\Jobs\\Wall', 'Note', '%1'); Result := 1");
    EXPECT_EQ(Get(Script(set.arg(QStringLiteral("after")))).Status, 200);
    {
        QFile f(Record());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains("after"));
    }
    QFile::remove(Record());
    ASSERT_TRUE(QDir().mkpath(Record() + QStringLiteral("/held")));
    Dialogs.Calls.clear();
    const TReply failed = Get(Script(set.arg(QStringLiteral("lost"))));
    EXPECT_EQ(failed.Status, 500);
    EXPECT_TRUE(QString::fromUtf8(failed.Body).contains(Record())) << failed.Body.constData();
    EXPECT_EQ(Note(), QStringLiteral("after"));
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
}

// An endless script sent to the endpoint: stopped at the time limit of the
// settings (answered 504 with where it stopped), or by the wait window's
// Cancel; the program answers meanwhile and runs requests again after.
class EndlessScriptTest : public ScriptEndpointTest
{
protected:
    void SetUp() override
    {
        InitializeRoot(Data.path());
        ScriptEndpointTest::SetUp();
    }
    void TearDown() override
    {
        SetScriptWaitWindow(nullptr);
        ScriptEndpointTest::TearDown();
        FinalizeRoot();
    }
    TempDataDir Data;
};

TEST_F(EndlessScriptTest, StopsAtTheTimeLimitWith504AndItsPosition)
{
    Settings()->SetSetting(QString::fromLatin1(TqvScriptHTTPServer::cTimeLimitSetting), Value(int32_t(1)), false);
    QElapsedTimer t;
    t.start();
    const TReply r = Get(Script(QStringLiteral("var i: Integer;\ni := 0;\nwhile True do\n  i := i + 1;")));
    EXPECT_EQ(r.Status, 504);
    EXPECT_TRUE(r.Body.contains("time limit of 1 s")) << r.Body.constData();
    // Stopped inside the loop: its head or its body.
    EXPECT_TRUE(QString::fromUtf8(r.Body).contains(QRegularExpression(QStringLiteral("at line [34], column \\d+$"))))
        << r.Body.constData();
    EXPECT_LT(t.elapsed(), 8000);
    EXPECT_EQ(Get(Script(QStringLiteral("Result := 5"))).Body, "5");
}

// Scripts that run past the time a connection has to send its request: the
// running request is never cut (its answer or its 504 comes), and a peer
// that leaves meanwhile harms nothing.
TEST_F(EndlessScriptTest, ARunningRequestIsNeverCutAndAPeerThatLeavesHarmsNothing)
{
    struct RestoreTimeout
    {
        int Saved = TqvScriptHTTPServer::RequestTimeoutMs;
        ~RestoreTimeout() { TqvScriptHTTPServer::RequestTimeoutMs = Saved; }
    } restore;
    TqvScriptHTTPServer::RequestTimeoutMs = 200;
    // The wait window handles events while a script runs, as in the program:
    // the connection's timers fire meanwhile.
    TqvScriptWaitWindow window;
    SetScriptWaitWindow(&window);
    const QString busy = QStringLiteral("var t: Double;\nt := Now;\nwhile Now - t < %1 / 86400 do\nbegin\nend;\n"
                                        "Result := 7");
    const QString setting = QString::fromLatin1(TqvScriptHTTPServer::cTimeLimitSetting);

    Settings()->SetSetting(setting, Value(int32_t(60)), false);
    TReply r = Get(Script(busy.arg(2)));
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Body, "7");

    Settings()->SetSetting(setting, Value(int32_t(1)), false);
    r = Get(Script(busy.arg(30)));
    EXPECT_EQ(r.Status, 504);
    EXPECT_TRUE(r.Body.contains("time limit of 1 s")) << r.Body.constData();

    // The peer sends its request and leaves while the script runs.
    Settings()->SetSetting(setting, Value(int32_t(60)), false);
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, Server.Port());
        ASSERT_TRUE(socket.waitForConnected(5000));
        const QByteArray query = "token=" + Token.toLatin1() + "&action=script&respond=true&data=" +
                                 QUrl::toPercentEncoding(busy.arg(2));
        socket.write("GET /?" + query + " HTTP/1.1\r\nHost: x\r\n\r\n");
        ASSERT_TRUE(socket.waitForBytesWritten(5000));
        QEventLoop wait;
        QTimer::singleShot(300, &wait, &QEventLoop::quit);
        wait.exec();
        socket.abort();
    }
    QEventLoop settle;
    QTimer::singleShot(2500, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_EQ(Get(Script(QStringLiteral("Result := 5"))).Body, "5");
}

TEST_F(EndlessScriptTest, TheWaitWindowShowsAfterASecondAndItsCancelOrEscStopsTheScript)
{
    Settings()->SetSetting(QString::fromLatin1(TqvScriptHTTPServer::cTimeLimitSetting), Value(int32_t(0)), false);
    TqvScriptWaitWindow window;
    SetScriptWaitWindow(&window);
    for (const bool escape : {false, true}) {
        QElapsedTimer t;
        t.start();
        qint64 shownAfter = -1;
        TReply during;
        // The test acts from a timer, as the user would click while the
        // script runs.
        QTimer probe;
        probe.setInterval(20);
        QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
            TqvScriptWaitDialog* dialog = window.Dialog();
            if (!dialog || !dialog->isVisible() || shownAfter >= 0)
                return;
            shownAfter = t.elapsed();
            // The program still answers: another request is told it is busy.
            probe.stop();
            during = Get(Script(QStringLiteral("Result := 9")));
            if (escape)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
        });
        probe.start();
        const TReply r = Get(Script(QStringLiteral("var i: Integer;\ni := 0;\nwhile True do\n  i := i + 1;")));
        EXPECT_GE(shownAfter, cScriptWaitDelayMs) << "escape " << escape;
        EXPECT_EQ(during.Status, 503);
        EXPECT_EQ(r.Status, 200);
        EXPECT_TRUE(r.Body.contains("Script aborted")) << r.Body.constData();
        EXPECT_EQ(window.Dialog(), nullptr) << "the window goes with the run";
        EXPECT_EQ(Get(Script(QStringLiteral("Result := 5"))).Body, "5");
    }
}

TEST_F(ScriptEndpointTest, TheTokenFileIsTheUsersAloneAndGoesAtStop)
{
    const QString file = Server.TokenFile();
    EXPECT_EQ(file, TqvScriptHTTPServer::TokenFileName(Runtime.path()));
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(f.readAll()), Token);
    f.close();
    EXPECT_GE(Token.size(), 32);

    // A new start makes a new token.
    const QString oldToken = Token;
    const quint16 port = Server.Port();
    Server.Stop();
    EXPECT_FALSE(QFile::exists(file));
    ASSERT_TRUE(Server.Start(port, Runtime.path()));
    EXPECT_NE(Server.Token(), oldToken);
    EXPECT_EQ(Get(Script(QStringLiteral("Result := 1"))).Status, 403) << "the old token no longer works";
}

TEST_F(ScriptEndpointTest, TheLogWindowAndTheActionLogNeverShowTheToken)
{
    THTTPServerLogForm* form = THTTPServerLogForm::Execute();
    ASSERT_EQ(form, HTTPServerLogForm);
    EXPECT_EQ(THTTPServerLogForm::Execute(), form) << "one window at most";
    EXPECT_EQ(form->windowTitle(), QStringLiteral("HTTPServerLogForm"));
    TParams p = Script(QStringLiteral("Result := 42"));
    p << QPair<QString, QString>{QStringLiteral("showcode"), QStringLiteral("true")};
    Get(p);
    const QString memo = form->Memo1->toPlainText();
    EXPECT_TRUE(memo.startsWith(QStringLiteral("RECIEVED:\nGET /?token=***&action=script"))) << memo.toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("REPLY:\n42"))) << memo.toStdString();
    EXPECT_FALSE(memo.contains(Token));
    const QString log = ActionLog();
    EXPECT_TRUE(log.contains(QStringLiteral("GET /?token=***&action=script"))) << log.toStdString();
    EXPECT_FALSE(log.contains(Token));

    form->ClearButton->click();
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(HTTPServerLogForm, nullptr);
    THTTPServerLogForm::AddText(QStringLiteral("nowhere")); // no window: nothing happens
    EXPECT_EQ(TqvScriptHTTPServer::MaskToken(QStringLiteral("GET /?a=1&TOKEN=abc&b=2 HTTP/1.1")),
              QStringLiteral("GET /?a=1&TOKEN=***&b=2 HTTP/1.1"));
}

TEST_F(ScriptEndpointTest, APortInUseLeavesTheProgramWithoutTheEndpoint)
{
    TempDataDir otherRuntime;
    TqvScriptHTTPServer second;
    EXPECT_FALSE(second.Start(Server.Port(), otherRuntime.path()));
    EXPECT_FALSE(second.IsListening());
    EXPECT_TRUE(ActionLog().contains(QStringLiteral("***Error connecting to socket for HTTP Server.")));
    EXPECT_FALSE(QFile::exists(TqvScriptHTTPServer::TokenFileName(otherRuntime.path())));
    EXPECT_EQ(Get(Script(QStringLiteral("Result := 5"))).Body, "5") << "the first server goes on";
}

} // namespace

} // namespace qvScriptHTTPServerTestFile
