// The upload run against the fake file-share service: the status request
// and its refusals, the multipart form's fields in order, the reply shown
// with Retry for a failure, Cancel, and which file is deleted at the end.
// The run's dialogs are answered from a script as they come up.
#include "FakeHttpServer.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "model/qvSettings.h"
#include "online/UploadAppForm.h"
#include "storage/qvRoot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <deque>

namespace {

// Answers each "Send Status" dialog as it comes up: Retry while the script
// says so, else Ok; records the texts and whether Retry was offered.
class DialogAnswerer
{
public:
    // TUploadAppForm::Execute returns only when the run is over, so a test can't answer its
    // dialogs after the call. This object must exist before Execute: its timer fires inside the
    // event loop of each modal dialog and presses a button from there.
    DialogAnswerer()
    {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<TUploadMessageForm*>(QApplication::activeModalWidget());
            // A dialog that is still up at the next tick is left alone, so each one is recorded
            // and answered once. FLast is a QPointer and turns null when its dialog is destroyed,
            // so a later dialog at the same address still counts as new.
            if (!dialog || dialog == FLast)
                return;
            FLast = dialog;
            // Text and button state are read before the click, because the click may close the
            // dialog.
            Texts << dialog->WebText;
            // isVisibleTo asks whether the button would show inside the dialog, whatever the state
            // of the dialog's own window.
            RetryOffered << dialog->btnRetry->isVisibleTo(dialog);
            // Each dialog uses up one entry, and an empty script means Ok. With {true, false} the
            // first dialog gets Retry and the second Ok, which ends the run.
            const bool retry = !Retries.empty() && Retries.front();
            if (!Retries.empty())
                Retries.pop_front();
            QTest::mouseClick(retry ? dialog->btnRetry : dialog->btnOk, Qt::LeftButton);
        });
        FTimer.start();
    }
    std::deque<bool> Retries;
    // Texts and RetryOffered grow together, so the same index in both speaks of the same dialog.
    QStringList Texts;
    QList<bool> RetryOffered;
    // Runs while the window of the upload is shown.
    std::function<void(TUploadAppForm*)> WhileSending;

private:
    QTimer FTimer;
    QPointer<TUploadMessageForm> FLast;
};

// The form's part names in order, and each text part's value.
struct FormParts
{
    // Names keeps the order and any repeats, while Values would hold only the last value of a
    // repeated name.
    QStringList Names;
    QMap<QString, QByteArray> Values;
};

// Cuts the body at its boundary lines and returns the parts in the order they were sent. A body
// without the boundary gives an empty result.
FormParts parseForm(const FakeHttpServer::Request& ARequest)
{
    FormParts parts;
    const QByteArray type = ARequest.Headers.value("content-type");
    // "boundary=" is 9 characters long. The header may put the boundary in quotes, which the body
    // doesn't have, and in the body each boundary is preceded by two dashes.
    const QByteArray boundary = "--" + type.mid(type.indexOf("boundary=") + 9).replace("\"", "");
    QByteArray body = ARequest.Body;
    qsizetype at = body.indexOf(boundary);
    while (at >= 0) {
        // A part lies between two boundaries. The closing one starts with the same bytes, so it
        // ends the last part, and the search after it finds nothing and leaves the loop.
        const qsizetype next = body.indexOf(boundary, at + boundary.size());
        if (next < 0)
            break;
        // The boundary is followed by a line end of 2 bytes, and another 2 bytes stand before the
        // next boundary. For a part of L bytes, next - at is the boundary's size + L + 4, so
        // exactly L bytes are taken.
        const QByteArray part = body.mid(at + boundary.size() + 2, next - at - boundary.size() - 4);
        // The first blank line ends the part's headers. Later blank lines belong to the value.
        const qsizetype headEnd = part.indexOf("\r\n\r\n");
        const QByteArray head = part.left(headEnd);
        const QRegularExpression nameRe(QStringLiteral("name=\"([^\"]*)\""));
        // The first match counts. A file part also has a filename attribute, whose ending matches
        // the pattern too, so this relies on the name coming before it.
        const QString name = nameRe.match(QString::fromUtf8(head)).captured(1);
        parts.Names << name;
        parts.Values.insert(name, part.mid(headEnd + 4));
        at = next;
    }
    return parts;
}

class UploadAppFormTest : public ::testing::Test
{
protected:
    // The root must be initialized before Settings() is used, and TEMPPATH must be set before
    // SendFolder() is called, since the send folder follows from the settings.
    void SetUp() override
    {
        SetActionLogFolder(Dir.path());
        InitializeRoot(Dir.filePath(QStringLiteral("data")));
        Settings()->SetSetting(QStringLiteral("FILESHAREADDRESS"), Value(Server.Address()), false);
        Settings()->SetSetting(QStringLiteral("TEMPPATH"), Value(Dir.filePath(QStringLiteral("tmp"))), false);
        QDir().mkpath(SendFolder());
        // The default service accepts files of up to 5000 thousand bytes, which is 5,000,000.
        // Tests that need another answer call Status again.
        Status("Available=1\r\nUpLoadLimit=5000\r\n");
        Server.SetReply("POST", QStringLiteral("/uploadfile.php"), {200, "<html><b>Sent</b> to 2 people</html>"});
    }
    // Undoes SetUp in reverse, so the action log still points to the temporary folder while the
    // root is closed.
    void TearDown() override
    {
        FinalizeRoot();
        SetActionLogFolder(QString());
    }
    void Status(const QByteArray& AReply) { Server.SetReply("GET", QStringLiteral("/status/"), {200, AReply}); }
    // A file of ASize bytes in the send folder.
    QString sendFile(qint64 ASize, const QString& AName = QStringLiteral("House.VorneJob"))
    {
        const QString path = QDir(SendFolder()).filePath(AName);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // resize sets the length without writing data, which keeps the files of 5 MB cheap. The
        // checks here are EXPECT because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(f.resize(ASize));
        return path;
    }
    // The run takes its arguments by position. The empty one becomes the JobNumber field, and the
    // quotes, backslashes and line break are there to show that texts arrive unchanged.
    static QStringList args(const QString& AFile)
    {
        return {QStringLiteral("-Upload"),
                AFile,
                QStringLiteral("Plan"),
                QString(),
                QStringLiteral("House"),
                QStringLiteral("Ann \"The Estimator\" O'Neil"),
                QStringLiteral("ann@example.com"),
                QStringLiteral("a@b;c@d;"),
                QStringLiteral("Line \\one\\\nline \"two\"")};
    }
    // Leaves out the status requests, so a test can count uploads however often the status was
    // asked.
    QList<FakeHttpServer::Request> posts() const
    {
        QList<FakeHttpServer::Request> r;
        for (const auto& q : Server.Received)
            if (q.Method == "POST")
                r << q;
        return r;
    }

    TempDataDir Dir;
    // Each test gets a new fixture object, so replies and received requests don't carry over
    // between tests. Within one test they add up unless cleared.
    FakeHttpServer Server;
};

} // namespace

TEST_F(UploadAppFormTest, TheFieldsArriveInOrderWithTheAffiliateOnlyWhenSet)
{
    for (const QString& affiliate : {QString(), QStringLiteral("R-42")}) {
        // Without clearing, the second pass would also count the two requests of the first.
        Server.Received.clear();
        Server.Requests.clear();
        Settings()->SetSetting(QStringLiteral("MyAffiliateID"), Value(affiliate), false);
        // The file is made anew for each pass, because the run before it has deleted its file.
        const QString file = sendFile(1234);
        DialogAnswerer answers;
        TUploadAppForm::Execute(args(file));
        // One status request and one upload, in that order. It is an ASSERT because the lines
        // below index into the list.
        ASSERT_EQ(Server.Received.size(), 2);
        const auto& status = Server.Received.first();
        EXPECT_EQ(status.Method, "GET");
        EXPECT_TRUE(status.Target.startsWith(QStringLiteral("/status/?Request=Status&Version="))) << qPrintable(status.Target);
        // %7B is an opening brace in percent encoding, so the ID is sent with its braces encoded.
        EXPECT_TRUE(status.Target.contains(QStringLiteral("&ComputerID=%7B"))) << qPrintable(status.Target);
        ASSERT_EQ(posts().size(), 1);
        EXPECT_TRUE(posts()[0].Target == QStringLiteral("/uploadfile.php"));
        const FormParts form = parseForm(posts()[0]);
        QStringList expected{QStringLiteral("file"),     QStringLiteral("Type"),      QStringLiteral("JobNumber"),
                             QStringLiteral("JobDescription"), QStringLiteral("From"), QStringLiteral("FromEmail"),
                             QStringLiteral("SendTo"),   QStringLiteral("Message")};
        if (!affiliate.isEmpty())
            expected << QStringLiteral("MyAID");
        // This comparison also proves that the empty JobNumber is sent as a part. The value check
        // below couldn't, since a missing name gives an empty value too.
        EXPECT_EQ(form.Names, expected);
        EXPECT_EQ(form.Values.value(QStringLiteral("file")).size(), 1234);
        EXPECT_EQ(form.Values.value(QStringLiteral("Type")), QByteArray("Plan"));
        EXPECT_EQ(form.Values.value(QStringLiteral("JobNumber")), QByteArray());
        EXPECT_EQ(form.Values.value(QStringLiteral("From")), QByteArray("Ann \"The Estimator\" O'Neil"));
        EXPECT_EQ(form.Values.value(QStringLiteral("SendTo")), QByteArray("a@b;c@d;"));
        EXPECT_EQ(form.Values.value(QStringLiteral("Message")), QByteArray("Line \\one\\\nline \"two\""));
        if (!affiliate.isEmpty()) {
            EXPECT_EQ(form.Values.value(QStringLiteral("MyAID")), QByteArray("R-42"));
        }
        EXPECT_EQ(answers.Texts, QStringList{QStringLiteral("<html><b>Sent</b> to 2 people</html>")});
        EXPECT_EQ(answers.RetryOffered, QList<bool>{false}) << "a reply beginning with <html> offers no Retry";
        EXPECT_FALSE(QFile::exists(file)) << "the file made for the purpose is deleted at the end";
    }
}

TEST_F(UploadAppFormTest, TheLimitRefusesOneByteMoreThanItsThousands)
{
    const struct
    {
        // The limit of 5000 from SetUp means 5,000,000 bytes: that size still passes, and one byte
        // more is refused before any POST.
        qint64 Size;
        bool Posted;
    } cases[] = {{5000001, false}, {5000000, true}};
    for (const auto& c : cases) {
        Server.Received.clear();
        const QString file = sendFile(c.Size);
        DialogAnswerer answers;
        TUploadAppForm::Execute(args(file));
        EXPECT_EQ(posts().size(), c.Posted ? 1 : 0) << c.Size;
        // Both cases end in one dialog, with either the refusal or the service's reply.
        ASSERT_EQ(answers.Texts.size(), 1);
        if (!c.Posted) {
            EXPECT_EQ(answers.Texts[0], QStringLiteral("<b>File size too large.</b><br><br>File Size: 5,000,001 bytes<br>"
                                                       "Maximum File Size: 5,000,000 bytes"));
        }
        // A refused file is deleted just like a sent one.
        EXPECT_FALSE(QFile::exists(file));
    }
}

TEST_F(UploadAppFormTest, AServiceThatRefusesShowsItsMessage)
{
    const struct
    {
        // The first reply uses lower-case names and plain line feeds, and its markup must reach
        // the dialog unescaped. The second has no "Available" line at all, which counts as not
        // available.
        QByteArray Reply;
        QString Shown;
    } cases[] = {
        {"available=0\nmessage=Down for <i>maintenance</i>\n",
         QStringLiteral("<b>System Not Available</b><br><br>Down for <i>maintenance</i>")},
        {"Message=Later\n", QStringLiteral("<b>System Not Available</b><br><br>Later")},
    };
    for (const auto& c : cases) {
        Server.Received.clear();
        Status(c.Reply);
        const QString file = sendFile(10);
        DialogAnswerer answers;
        TUploadAppForm::Execute(args(file));
        EXPECT_EQ(answers.Texts, QStringList{c.Shown});
        EXPECT_TRUE(posts().isEmpty());
    }
    // A limit that is not a number applies none.
    Status("Available=1\nUpLoadLimit=none\n");
    DialogAnswerer answers;
    TUploadAppForm::Execute(args(sendFile(10)));
    EXPECT_EQ(posts().size(), 1);
}

TEST_F(UploadAppFormTest, AFailedReplyOffersRetryWhichSendsTheSameFileAgain)
{
    Server.SetReply("POST", QStringLiteral("/uploadfile.php"), {200, "FAILED: busy"});
    const QString file = sendFile(300);
    DialogAnswerer answers;
    // The service gives the same failure each time, so the second answer must be Ok or the run
    // would go on asking.
    answers.Retries = {true, false};
    TUploadAppForm::Execute(args(file));
    EXPECT_EQ(answers.Texts, (QStringList{QStringLiteral("FAILED: busy"), QStringLiteral("FAILED: busy")}));
    EXPECT_EQ(answers.RetryOffered, (QList<bool>{true, true}));
    ASSERT_EQ(posts().size(), 2);
    // A full 300 bytes in the second upload shows that the file is deleted only when the run ends,
    // not after each attempt.
    EXPECT_EQ(parseForm(posts()[1]).Values.value(QStringLiteral("file")).size(), 300) << "the file was still there";
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(UploadAppFormTest, OnlyAFileInTheSendFolderIsDeleted)
{
    const QString elsewhere = Dir.writeFile(QStringLiteral("mine/plans.pdf"), "keep me");
    // A link in the send folder to a file elsewhere is not the wizard's
    // either.
    const QString link = QDir(SendFolder()).filePath(QStringLiteral("link.pdf"));
    ASSERT_TRUE(QFile::link(elsewhere, link));
    for (const QString& file : {elsewhere, link}) {
        DialogAnswerer answers;
        TUploadAppForm::Execute(args(file));
        EXPECT_EQ(answers.Texts.size(), 1);
        // For a link, exists looks at the target, so the second pass fails if either the link or
        // the file behind it is gone.
        EXPECT_TRUE(QFile::exists(file)) << qPrintable(file);
    }
    // Both files are uploaded. Only the deletion at the end depends on where a file really lies.
    EXPECT_EQ(posts().size(), 2);
    QFile kept(elsewhere);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
}

TEST_F(UploadAppFormTest, AMissingFileIsNamedAndNothingIsAsked)
{
    const QString missing = QDir(SendFolder()).filePath(QStringLiteral("gone.zip"));
    DialogAnswerer answers;
    TUploadAppForm::Execute(args(missing));
    EXPECT_EQ(answers.Texts, QStringList{QStringLiteral("<html>File Not Found: <br>") + missing + QStringLiteral("</html>")});
    // The file is checked before the service is asked, so not even a status request goes out.
    EXPECT_TRUE(Server.Received.isEmpty());
}

TEST_F(UploadAppFormTest, AStatusRequestThatFailsShowsItsErrorWithRetry)
{
    // Nothing listens on this port, so the connection fails at once and no reply comes.
    Settings()->SetSetting(QStringLiteral("FILESHAREADDRESS"),
                           Value(QStringLiteral("http://127.0.0.1:%1").arg(FakeHttpServer::ClosedPort())), false);
    const QString file = sendFile(10);
    DialogAnswerer answers;
    answers.Retries = {true, false};
    TUploadAppForm::Execute(args(file));
    ASSERT_EQ(answers.Texts.size(), 2) << "Retry asks again";
    EXPECT_TRUE(answers.Texts[0].startsWith(QStringLiteral("Failed"))) << qPrintable(answers.Texts[0]);
    EXPECT_TRUE(answers.Texts[0].contains(QStringLiteral("127.0.0.1"))) << qPrintable(answers.Texts[0]);
    EXPECT_EQ(answers.RetryOffered, (QList<bool>{true, true}));
    // The file goes even though it was never uploaded, because the user ended the run with Ok.
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(UploadAppFormTest, CancelEndsThePostWithoutAnErrorBox)
{
    // The reply trickles in for seconds: time to press Cancel.
    FakeHttpServer::Reply slow{200, QByteArray(2000, 'x')};
    // 2000 bytes in chunks of 10 make 200 chunks, and at 50 ms each the reply takes about 10
    // seconds.
    slow.ChunkSize = 10;
    slow.ChunkDelayMs = 50;
    Server.SetReply("POST", QStringLiteral("/uploadfile.php"), slow);
    const QString file = sendFile(100);
    DialogAnswerer answers;
    QTimer press;
    press.setInterval(20);
    bool pressed = false;
    QObject::connect(&press, &QTimer::timeout, [&] {
        // Cancel is pressed once, and only after the server has received the POST, so that it is
        // the upload and not the status request that gets cancelled.
        if (pressed || posts().isEmpty())
            return;
        // Execute makes the form itself and returns only at the end, so the form has to be found
        // among the application's windows.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TUploadAppForm*>(w); form && form->isVisible()) {
                EXPECT_EQ(form->height(), 83);
                EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
                EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
                // Set before the click, so a tick handled during the click can't press again.
                pressed = true;
                QTest::mouseClick(form->btnCancel, Qt::LeftButton);
            }
    });
    press.start();
    TUploadAppForm::Execute(args(file));
    EXPECT_TRUE(pressed);
    // Cancelling leads to this one dialog and no other, and it offers Retry as a failure does.
    EXPECT_EQ(answers.Texts, QStringList{QStringLiteral("Failed to send file.")});
    EXPECT_EQ(answers.RetryOffered, QList<bool>{true});
}

TEST(UploadStatusReply, NamesAreFoundWithoutRegardToCase)
{
    // Covers both kinds of line end. A value starts after the first "=", so "a=b" stays whole, and
    // the space before 12 is kept.
    const QString reply = QStringLiteral("AVAILABLE=1\r\nmessage=a=b\r\nUpLoadLimit= 12\n");
    EXPECT_EQ(StatusReplyValue(reply, QStringLiteral("Available")), QStringLiteral("1"));
    EXPECT_EQ(StatusReplyValue(reply, QStringLiteral("Message")), QStringLiteral("a=b"));
    EXPECT_EQ(StatusReplyValue(reply, QStringLiteral("uploadlimit")), QStringLiteral(" 12"));
    // A missing name gives an empty string. This comparison treats null and empty alike, so
    // callers can't count on telling them apart.
    EXPECT_EQ(StatusReplyValue(reply, QStringLiteral("Missing")), QString());
}
