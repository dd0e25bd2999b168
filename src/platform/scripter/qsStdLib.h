#pragma once
// The standard library of the script engine, present in every engine and
// every dialect. qsStdLib.cpp lists every function, class and constant in one
// table-like block each; the comment at its top is the reference.
#include "platform/scripter/qsEngine.h"

void qsInitStandardLibrary(TqsEngine& AEngine);

// A new TStringList of the engine holding AItems, made for the call's run:
// freed at the run's end unless the script frees it.
TqsVariant qsNewStringList(TqsCallContext& AContext, const QStringList& AItems);

// A string list as scripts see it (class TStringList). The host may make one,
// fill it, hand it to scripts (qsAddStringList, qsStringListValue) and read
// it after the run: the engine never frees a list it did not make, and Free
// in a script leaves it alone. Deleting it makes every script value that
// still holds it a freed object.
struct TqsStringList
{
    TqsStringList() = default;
    explicit TqsStringList(const QStringList& AItems) : Items(AItems) {}
    ~TqsStringList();
    TqsStringList(const TqsStringList&) = delete;
    TqsStringList& operator=(const TqsStringList&) = delete;

    QStringList Items;
    bool Sorted = false;
    // DelimitedText: items split at Delimiter and, unless StrictDelimiter,
    // at blanks; QuoteChar quotes items that hold those.
    QChar Delimiter = QLatin1Char(',');
    QChar QuoteChar = QLatin1Char('"');
    bool StrictDelimiter = false;
};
// Makes the host's list the engine's global object AName.
void qsAddStringList(TqsEngine& AEngine, const QString& AName, TqsStringList* AList);
// The host's list as a script value (an argument, a result, a constant).
TqsVariant qsStringListValue(const TqsEngine& AEngine, TqsStringList* AList);

// Delphi-style helpers the library uses, for host code that needs the same
// texts.
QString qsFormat(const QString& AFormat, const TqsVariant& AArgs);
QString qsFormatDateTime(const QString& AFormat, double ADateTime);
double qsNow();
