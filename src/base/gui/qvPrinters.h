#pragma once
// The default printer and the document settings of the current printer.
#include <QString>
#include <functional>

class QPrinter;

// The system's default printer name; empty when there is none.
QString DefaultPrinterName();
// Makes the printer the user's default (CUPS "lpoptions -d"); raises
// EqvException with the reason on failure.
void ChangeDefaultPrinter(const QString& APrinterName);
// Told of every call of ChangeDefaultPrinter before it acts (tests count them).
extern std::function<void(const QString&)> OnChangeDefaultPrinter;
// The program's current printer (the default printer until changed).
QPrinter* CurrentPrinter();
// Whether Qt's PDF output serves as a printer beside the installed ones (a
// desktop often has no printer queue); tests turn it off to see a system
// without any printer.
extern std::function<bool()> PdfFileOutputAvailable;
// Shows the page settings of the current printer; the choices stay with it.
void GetDocumentProperties();
