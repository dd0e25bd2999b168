/*
 * Runs one upload from the command line to the final deletion. RunUploadProcess cuts the arguments
 * out of the command line and Execute hands them to a form, whose Run checks the file, asks the
 * service through CheckStatus and then repeats Doit for as long as the user picks Retry. Doit
 * waits in a nested event loop, so the window, the tray icon and Cancel stay alive during the
 * transfer; Cancel and FReply are the state it shares with the button. The body of the answer is
 * shown in the Send Status dialog.
 */
#include "online/UploadAppForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvFormatFloat.h"
#include "base/qvSystem.h"
#include "base/qvTransferWatch.h"
#include "model/qvSettings.h"
#include "online/qvHTTP.h"
#include "online/qvThreadedHTTP.h"
#include "shell/qvUpdateCheck.h"
#include "storage/qvRoot.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHttpMultiPart>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTextBrowser>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <climits>

namespace {
// Drops trailing slashes, because the callers append paths that begin with one: "share//" becomes
// "share".
QString fileShareBaseAddress(QString AAddress)
{
    while (AAddress.endsWith(QLatin1Char('/')))
        AAddress.chop(1);
    return AAddress;
}

QString htmlEscaped(const QString& AText) { return AText.toHtmlEscaped(); }

// One text field of the form, sent as UTF-8. AName goes into the quoted header parameter as it is,
// so it must hold no quotes or line breaks; Doit passes fixed names only, and the free text
// travels in the body.
QHttpPart textPart(const QString& AName, const QString& AValue)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"").arg(AName));
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
    part.setBody(AValue.toUtf8());
    return part;
}

// A file name as a quoted form-data parameter: quotes and line breaks would
// end the header field, so they become "_".
QString headerFileName(const QString& AName)
{
    QString r = AName;
    // The backslash goes too, since it starts an escape inside a quoted string: a"b\c.zip becomes
    // a_b_c.zip.
    for (QChar& c : r)
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    return r;
}
}

QString FileShareServiceAddress()
{
    return SettingText(QStringLiteral("FILESHAREADDRESS"), QStringLiteral("https://share.quarvelle.example"));
}

QString SendFolder()
{
    QString temp = SettingText(QStringLiteral("TEMPPATH"), QString());
    if (temp.trimmed().isEmpty())
        temp = QDir::tempPath();
    return QDir(temp).filePath(QStringLiteral("QuarvelleSend"));
}

// Execute deletes a file on the strength of this test, so each doubtful case answers false: a send
// folder that does not exist, a missing file, a link.
bool IsInSendFolder(const QString& AFileName)
{
    const QFileInfo file(AFileName);
    const QString folder = QFileInfo(SendFolder()).canonicalFilePath();
    if (folder.isEmpty() || !file.exists())
        return false;
    // The file itself may not be a link out of the folder either.
    if (file.isSymLink())
        return false;
    // The canonical path has links and ".." resolved, and its folder must equal the send folder
    // exactly. With the send folder /tmp/QuarvelleSend, /tmp/QuarvelleSend/a.zip passes, while
    // /tmp/QuarvelleSend/old/a.zip does not, because its folder is one level deeper.
    return QFileInfo(file.canonicalFilePath()).absolutePath() == folder;
}

// The first matching line wins. The value keeps its blanks, so callers that compare or convert it
// trim it first.
QString StatusReplyValue(const QString& AReply, const QString& AName)
{
    const QStringList lines = AReply.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Only the first "=" splits the line, so "Message=a=b" gives "a=b"; a line that starts
        // with "=" has no name and is passed over.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed().compare(AName, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

// ---- TUploadMessageForm ----------------------------------------------------------------------

TUploadMessageForm::TUploadMessageForm(QWidget* AParent)
    : QDialog(AParent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      Browser(new QTextBrowser(this)), btnOk(new QPushButton(QStringLiteral("Ok"), this)),
      btnRetry(new QPushButton(QStringLiteral("Retry"), this))
{
    setObjectName(QStringLiteral("UploadMessageForm"));
    setWindowTitle(QStringLiteral("Send Status"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    Browser->setObjectName(QStringLiteral("Browser"));
    // The reply is shown, never followed: links open nothing here.
    Browser->setOpenLinks(false);
    Browser->setFrameShape(QFrame::NoFrame);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnRetry->setObjectName(QStringLiteral("btnRetry"));
    btnOk->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Browser, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnRetry);
    buttons->addWidget(btnOk);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnRetry, &QPushButton::clicked, this, [this] { done(mrRetry); });
    setFixedSize(440, 260);
}

void TUploadMessageForm::SetWebText(const QString& AText)
{
    WebText = AText;
    Browser->setHtml(AText);
    // Retry is offered only for a text whose first six characters are "failed" in any case. A text
    // that opens with an html tag therefore gets Ok alone, and rewording a message that starts
    // with "Failed" takes its Retry away.
    btnRetry->setVisible(AText.left(6).toLower() == QLatin1String("failed"));
}

int TUploadMessageForm::Execute(const QString& AText)
{
    TUploadMessageForm form;
    form.SetWebText(AText);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        form.move(area.center() - QPoint(form.width() / 2, form.height() / 2));
    }
    const int result = form.exec();
    // Any result but mrRetry counts as Ok, so closing the box by Esc or its frame repeats nothing.
    return result == mrRetry ? mrRetry : mrOk;
}

// ---- TUploadAppForm ------------------------------------------------------------------------

TUploadAppForm::TUploadAppForm(const QStringList& AArguments)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      lblSending(new QLabel(QStringLiteral("Sending Job..."), this)), lblFileName(new QLabel(this)),
      ProgressBar(new QProgressBar(this)), btnHide(new QPushButton(QStringLiteral("Hide"), this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this)), FArguments(AArguments),
      FManager(new QNetworkAccessManager(this))
{
    setObjectName(QStringLiteral("UploadAppForm"));
    setWindowTitle(QStringLiteral("Sending Job..."));
    lblSending->setObjectName(QStringLiteral("lblSending"));
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    btnHide->setObjectName(QStringLiteral("btnHide"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    QFont bold = lblSending->font();
    bold.setBold(true);
    lblSending->setFont(bold);
    ProgressBar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->addWidget(lblSending);
    top->addWidget(lblFileName, 1);
    layout->addLayout(top);
    layout->addWidget(ProgressBar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnHide);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    setFrameLike();
    connect(btnHide, &QPushButton::clicked, this, &QWidget::hide);
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        AddToActionLog(QStringLiteral("Upload Cancel Button Clicked"));
        Cancel = true;
        // Closing the connection ends the POST with a failure that shows no
        // error box.
        if (FReply)
            FReply->abort();
    });
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        TrayIcon = new QSystemTrayIcon(this);
        TrayIcon->setIcon(QApplication::style()->standardIcon(QStyle::SP_ArrowUp));
        TrayIcon->setToolTip(QStringLiteral("Uploading File"));
        connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason AReason) {
            if (AReason == QSystemTrayIcon::Trigger || AReason == QSystemTrayIcon::Context)
                ShowOnTop();
        });
        TrayIcon->show();
    }
    // The client area is 83 pixels high, in the bottom-right corner of the
    // screen's work area.
    resize(380, 83);
    setFixedHeight(83);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // right() is the last pixel inside the area, hence the + 1: in a work area 1920 wide
        // starting at 0 it is 1919, and 1919 - 380 + 1 puts the window at 1540 to 1919.
        const QRect area = screen->availableGeometry();
        move(area.right() - width() + 1, area.bottom() - height() + 1);
    }
}

TUploadAppForm::~TUploadAppForm()
{
    // Set only while Doit waits. Aborting ends its event loop, and Doit then sees through its
    // QPointer that the form is gone.
    if (FReply)
        FReply->abort();
}

void TUploadAppForm::setFrameLike()
{
    // A borderless window draws its own thin frame.
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("TUploadAppForm { border: 1px solid palette(dark); }"));
}

void TUploadAppForm::ShowOnTop()
{
    show();
    raise();
    activateWindow();
}

bool TUploadAppForm::CheckStatus(qint64 AFileSize)
{
    for (;;) {
        QString reply;
        QString failure;
        try {
            TqvHTTP http;
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("Request"), QStringLiteral("Status"));
            query.addQueryItem(QStringLiteral("Version"), ProgramVersion4());
            query.addQueryItem(QStringLiteral("ComputerID"), InstallGUID());
            reply = http.Get(fileShareBaseAddress(FileShareServiceAddress()) + QStringLiteral("/status/?") +
                             query.toString(QUrl::FullyEncoded));
        } catch (const EqvException& e) {
            failure = e.Message();
        }
        if (!failure.isEmpty()) {
            // The service could not be asked: its error, with Retry.
            AddToActionLog(QStringLiteral("Upload status request failed: ") + failure);
            if (TUploadMessageForm::Execute(QStringLiteral("Failed to reach the file-share service.<br><br>") +
                                            htmlEscaped(failure)) == mrRetry)
                continue;
            return false;
        }
        // Anything but "1" refuses the upload, also a reply without an "Available" line, as the
        // lookup then gives an empty text.
        if (StatusReplyValue(reply, QStringLiteral("Available")).trimmed() != QLatin1String("1")) {
            TUploadMessageForm::Execute(QStringLiteral("<b>System Not Available</b><br><br>") +
                                        StatusReplyValue(reply, QStringLiteral("Message")));
            return false;
        }
        bool isInteger = false;
        // The limit counts thousands of bytes: 5000 allows 5,000,000 bytes, and a file of
        // 5,000,001 is refused. When the line is missing or holds no whole number, isInteger is
        // false and no limit applies.
        const qint64 limit = StatusReplyValue(reply, QStringLiteral("UpLoadLimit")).trimmed().toLongLong(&isInteger);
        if (isInteger && limit * 1000 < AFileSize) {
            TUploadMessageForm::Execute(QStringLiteral("<b>File size too large.</b><br><br>File Size: ") +
                                        FormatFloat(QStringLiteral("#,###"), double(AFileSize)) +
                                        QStringLiteral(" bytes<br>Maximum File Size: ") +
                                        FormatFloat(QStringLiteral("#,###"), double(limit * 1000)) +
                                        QStringLiteral(" bytes"));
            return false;
        }
        return true;
    }
}

// Makes one attempt and returns the service's answer. An empty result stands for a failure that
// was already reported, for a cancelled attempt and for an answer without a body; Run treats all
// three alike. Error boxes are left out when Cancel is set.
QString TUploadAppForm::Doit()
{
    ApplyProxySettings(FManager);
    const QString fileName = Param(2);
    auto* file = new QFile(fileName);
    if (!file->open(QIODevice::ReadOnly)) {
        const QString error = file->errorString();
        // The file has no owner yet, so it is freed by hand here; once attached to the form below
        // it goes with it.
        delete file;
        if (!Cancel)
            TUploadMessageForm::Execute(QStringLiteral("<html>") + htmlEscaped(fileName + QStringLiteral(": ") + error) +
                                        QStringLiteral("</html>"));
        return QString();
    }
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // Ownership runs file, form, reply: the body device must stay open until the transfer ends,
    // and deleting the reply later frees all three.
    file->setParent(form);
    QHttpPart filePart;
    filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"%1\"")
                           .arg(headerFileName(QFileInfo(fileName).fileName())));
    filePart.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("multipart/form-data"));
    filePart.setBodyDevice(file);
    form->append(filePart);
    static const char* const cFields[] = {"Type", "JobNumber", "JobDescription", "From", "FromEmail", "SendTo",
                                          "Message"};
    // Fields and arguments run in step from argument 3: i = 0 sends "Type" with Param(3), i = 6
    // sends "Message" with Param(9). An argument that was not given is sent as an empty text.
    for (int i = 0; i < 7; ++i)
        form->append(textPart(QLatin1String(cFields[i]), Param(i + 3)));
    const QString affiliate = SettingText(QStringLiteral("MYAFFILIATEID"), QString());
    if (!affiliate.isEmpty())
        form->append(textPart(QStringLiteral("MyAID"), affiliate));

    const QUrl url(fileShareBaseAddress(FileShareServiceAddress()) + QStringLiteral("/uploadfile.php"));
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/html, */*");
    // Follows redirects, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The event loop below handles events of all kinds, so the form may be deleted before it
    // returns; after it, members may be used only when self is still set.
    QPointer<TUploadAppForm> self(this);
    QNetworkReply* reply = FManager->post(request, form);
    // The reply is read when it has ended.
    const TqvTransferWatch* watch = TqvTransferWatch::Watch(reply, url.toString(), false);
    form->setParent(reply);
    FReply = reply;
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 ASent, qint64 ATotal) {
        if (ATotal > 0) {
            // The bar's range is an int: large files count in kilobytes.
            const int scale = ATotal > INT_MAX ? 1024 : 1;
            // Example: 3,000,000,000 bytes exceed INT_MAX, so scale is 1024 and the bar runs to
            // 2,929,687. Maximum and value must use the same scale.
            ProgressBar->setMaximum(int(ATotal / scale));
            ProgressBar->setValue(int(ASent / scale));
        }
    });
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would not signal again, and the loop would wait for ever.
    if (!reply->isFinished())
        loop.exec();
    if (!self)
        return QString();
    FReply = nullptr;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        if (!Cancel) {
            QString reason = reply->errorString();
            // An HTTP answer of 400 or above is reported by its status, for example "HTTP 404 Not
            // Found"; without an answer status is 0 and the text comes from the watch or from Qt.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= 400)
                reason = QStringLiteral("HTTP %1 %2").arg(status).arg(
                    reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
            else if (watch->End() != TqvTransferWatch::teRunning)
                reason = watch->Failure();
            AddToActionLog(QStringLiteral("Upload failed: ") + reason);
            TUploadMessageForm::Execute(QStringLiteral("<html>") + htmlEscaped(reason) + QStringLiteral("</html>"));
        }
        return QString();
    }
    return QString::fromUtf8(reply->readAll());
}

void TUploadAppForm::Run()
{
    const QString fileName = Param(2);
    const QFileInfo info(fileName);
    // 2.
    if (!info.isFile()) {
        TUploadMessageForm::Execute(QStringLiteral("<html>File Not Found: <br>") + htmlEscaped(fileName) +
                                    QStringLiteral("</html>"));
        return;
    }
    // 3. to 5.
    lblFileName->setText(info.fileName());
    if (!CheckStatus(info.size()))
        return;
    // 6.
    int answer = mrOk;
    do {
        // Each attempt starts afresh: a Cancel left over from the last one would suppress the
        // error box of this one. The status question is not asked again.
        Cancel = false;
        ProgressBar->setValue(0);
        ShowOnTop();
        const QString reply = Doit();
        hide();
        // The replacement text starts with "Failed", which makes SetWebText offer Retry.
        answer = TUploadMessageForm::Execute(reply.isEmpty() ? QStringLiteral("Failed to send file.") : reply);
    } while (answer == mrRetry);
}

bool TUploadAppForm::Execute(const QStringList& AArguments)
{
    const QString fileName = AArguments.value(1);
    // The switch alone names nothing to send: the run just ends.
    if (fileName.isEmpty()) {
        AddToActionLog(QStringLiteral("Upload: no file given"));
        return false;
    }
    AddToActionLog(QStringLiteral("Upload Started: ") + fileName);
    {
        // The block ends the form before the file is removed: its destruction takes the network
        // manager, the reply and the open file along.
        TUploadAppForm form(AArguments);
        form.Run();
    }
    // 7. Only a file the send wizard made for the purpose is deleted.
    if (IsInSendFolder(fileName)) {
        QFile::remove(fileName);
    } else if (QFileInfo::exists(fileName)) {
        AddToActionLog(QStringLiteral("Upload: the file is kept, it is not in the send folder: ") + fileName);
    }
    AddToActionLog(QStringLiteral("Upload Ended"));
    return true;
}

void RunUploadProcess()
{
    // The switch and what follows it; an argument before the switch is not
    // one of the upload's.
    const QStringList all = QCoreApplication::arguments().mid(1);
    qsizetype at = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString& a = all[i];
        if ((a.startsWith(QLatin1Char('-')) || a.startsWith(QLatin1Char('/'))) &&
            a.mid(1).compare(QLatin1String("upload"), Qt::CaseInsensitive) == 0) {
            // The first match counts, so a later text that happens to read "-upload" stays an
            // argument. Example: the list -x, -Upload, a.zip, Plan gives at = 1, and Execute gets
            // -Upload, a.zip, Plan with the file at index 1.
            at = i;
            break;
        }
    }
    TUploadAppForm::Execute(all.mid(at));
}
