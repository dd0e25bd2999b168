/*
 * Sends a finished crash package by one of two separate routes. UploadCrashPackage turns the web
 * fields and the file into a multipart form and posts it, waiting for the reply. For mail,
 * CrashEmailArguments composes the command line and SendCrashEmail runs xdg-email with it. Both
 * routes report failure by returning false with a text for the user, and neither deletes the
 * package.
 */
#include "online/crash/qvCrashSending.h"

#include "base/qvExceptions.h"
#include "base/qvSystem.h"
#include "model/qvSettings.h"
#include "online/crash/qvCrashPackage.h"
#include "online/qvHTTP.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QProcess>

QString CrashUploadAddress()
{
    return SettingText(QStringLiteral("BUGREPORTADDRESS"), QStringLiteral("https://bugs.quarvelle.example/report"));
}

QString CrashMailbox() { return SettingText(QStringLiteral("BUGREPORTMAILBOX"), QStringLiteral("bugs@quarvelle.example")); }

bool UploadCrashPackage(const QString& APackage, const QStringList& AWebFields, QString& AMessage)
{
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const QString& field : AWebFields) {
        QHttpPart part;
        const QString name = field.section(QLatin1Char('='), 0, 0);
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(name));
        // Takes all that follows the first "=", so a value may hold more of them: "a=b=c" gives
        // the name "a" and the body "b=c". A field without "=" is sent under its whole text with
        // an empty body.
        part.setBody(field.section(QLatin1Char('='), 1).toUtf8());
        form->append(part);
    }
    // The form is the file's parent, so the file lives as long as the form and is deleted with it.
    // setBodyDevice below does not take ownership, and the file must stay open until the post has
    // ended.
    auto* file = new QFile(APackage, form);
    if (!file->open(QIODevice::ReadOnly)) {
        delete form;
        AMessage = QStringLiteral("The error report %1 could not be read: %2").arg(APackage, file->errorString());
        return false;
    }
    QHttpPart filePart;
    filePart.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/zip"));
    filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(QFileInfo(APackage).fileName()));
    filePart.setBodyDevice(file);
    form->append(filePart);
    const QString address = CrashUploadAddress();
    try {
        TqvHTTP http;
        // Post returns or raises only after the transfer has ended, so the form can be deleted
        // right after it. On an exception the client is destroyed first, before the handler
        // deletes the form.
        http.Post(address, form);
        delete form;
    } catch (const EqvException& e) {
        delete form;
        AMessage = QStringLiteral("The error report could not be sent: ") + e.Message();
        return false;
    }
    AMessage = QStringLiteral("The error report was sent. Thank you.");
    return true;
}

QStringList CrashEmailArguments(const TqvCrashMailValues& AValues, const QString& APackage)
{
    auto row = [](const QString& ALabel, const QString& AValue) {
        // Pads the label to 11 characters so the values line up: "User Name:" has 10 and gets one
        // blank, "Unit:" has 5 and gets six.
        return (ALabel + QStringLiteral(":")).leftJustified(11) + AValue;
    };
    const QStringList body{row(QStringLiteral("User Name"), AValues.UserName),
                           row(QStringLiteral("Product"), AValues.Product.trimmed()),
                           row(QStringLiteral("Account"), AValues.Account.trimmed()),
                           row(QStringLiteral("TimeStamp"), AValues.TimeStamp.trimmed()),
                           QString(),
                           row(QStringLiteral("Unit"), AValues.Unit),
                           row(QStringLiteral("Class"), AValues.Class),
                           row(QStringLiteral("Method"), AValues.Method),
                           row(QStringLiteral("Line"), AValues.Line),
                           row(QStringLiteral("Type"), AValues.Type),
                           row(QStringLiteral("Message"), AValues.Message),
                           QString(),
                           QString(),
                           QStringLiteral("Material explaining more details about error are enclosed inside of "
                                          "VorneBug_XXX_XXX_XXX.zip file.")};
    // Each entry reaches xdg-email as one argument without a shell, so blanks, quotes and line
    // breaks need no escaping. The mailbox belongs to no option and stands by itself at the end.
    return {QStringLiteral("--utf8"),
            QStringLiteral("--subject"),
            QStringLiteral("Quarvelle Exception Report - ") + ProgramVersion4() + QLatin1Char(' ') + CrashEditionName(),
            QStringLiteral("--body"),
            body.join(QLatin1Char('\n')),
            QStringLiteral("--attach"),
            APackage,
            CrashMailbox()};
}

bool SendCrashEmail(const QStringList& AArguments, QString& AError)
{
    QProcess mail;
    mail.start(QStringLiteral("xdg-email"), AArguments);
    if (!mail.waitForStarted(10000)) {
        AError = QStringLiteral("The mail program could not be started (xdg-email): ") + mail.errorString();
        return false;
    }
    // xdg-email hands the message to the mail program and returns.
    if (!mail.waitForFinished(60000) || mail.exitStatus() != QProcess::NormalExit || mail.exitCode() != 0) {
        AError = QStringLiteral("The mail program could not take the error report (xdg-email ended with %1).")
                     .arg(mail.exitCode());
        return false;
    }
    return true;
}
