#pragma once
// The two ways a crash package leaves the machine, both only on the user's
// "Send": a multipart upload to the setting "BUGREPORTADDRESS" through the
// HTTP helpers, or a mail handed to the desktop's mail program by xdg-email.
#include <QString>
#include <QStringList>

// The address the upload goes to (setting "BUGREPORTADDRESS").
QString CrashUploadAddress();
// The mailbox the e-mail goes to (setting "BUGREPORTMAILBOX").
QString CrashMailbox();

// Posts the web fields ("name=value", in order) and the package file as a
// multipart form. False with AMessage telling why; AMessage tells the
// outcome either way.
bool UploadCrashPackage(const QString& APackage, const QStringList& AWebFields, QString& AMessage);

// The values the e-mail's body lists.
struct TqvCrashMailValues
{
    QString UserName, Product, Account, TimeStamp;
    QString Unit, Class, Method, Line, Type, Message;
};
// The arguments of xdg-email: subject, a plain-text body (xdg-email takes no
// HTML body), the package attached, the mailbox. The PIN is never mailed.
QStringList CrashEmailArguments(const TqvCrashMailValues& AValues, const QString& APackage);
// Runs xdg-email with the arguments; false with AError when it could not
// run or failed.
bool SendCrashEmail(const QStringList& AArguments, QString& AError);
