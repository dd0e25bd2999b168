#pragma once
// The crash package: a ZIP under traditional PKWARE encryption holding
// "Header.xml", "ExceptionBlock.txt", "QVLogBlock.txt", "CursorShot.bmp" and,
// when the user allowed it, "Page.AC$" (the page archive, enciphered).
#include "base/qvZipFiles.h"
#include "shell/qvCrashHooks.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// The package's password (setting "BUGREPORTPASSWORD").
QString CrashPackagePassword();
// The page archive's pass phrase (setting "BUGREPORTPAGEKEY").
QString CrashPagePassPhrase();
// The product's full name and edition in Header.xml and the e-mail.
QString CrashProductName();
QString CrashEditionName();

// What goes into one package.
struct TqvCrashPackageParts
{
    // The record as sent (anonymised already when the user chose so).
    TqvExceptionRec Rec;
    QString ProjectName;
    // Header.xml lists "Page.zip" and reads "major".
    bool AdvancedValid = false;
    // "user_supplied": the description or "< unsupplied >".
    QString Description;
    QStringList ExceptionBlock;
    QString ActionLog;
    QImage CursorShot;
    // The enciphered page archive; empty: no "Page.AC$".
    QByteArray PageData;
};

// Header.xml (UTF-8, indented by two blanks, every attribute written). The
// PIN attribute is always written empty: the PIN never travels.
QByteArray CreateHeaderXML(const TqvCrashPackageParts& AParts);

// The part's bytes; empty when the part is empty.
QByteArray GetExceptionBlock(const TqvCrashPackageParts& AParts);
QByteArray GetQVLogBlock(const TqvCrashPackageParts& AParts);
QByteArray GetCursorPicture(const TqvCrashPackageParts& AParts);

// Writes the package AFileName. False with AError naming the part when a
// part is empty or the file cannot be written (nothing is left behind).
bool GenerateVorneBug(const QString& AFileName, const TqvCrashPackageParts& AParts, QString& AError);


