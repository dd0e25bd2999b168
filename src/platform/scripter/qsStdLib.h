#pragma once
// The standard library of the script engine, present in every engine and
// every dialect. qsStdLib.cpp lists every function, class and constant in one
// table-like block each; the comment at its top is the reference.
#include "platform/scripter/qsEngine.h"

void qsInitStandardLibrary(TqsEngine& AEngine);

// A new TStringList of the engine holding AItems, made for the call's run:
// freed at the run's end unless the script frees it.
TqsVariant qsNewStringList(TqsCallContext& AContext, const QStringList& AItems);

// Delphi-style helpers the library uses, for host code that needs the same
// texts.
QString qsFormat(const QString& AFormat, const TqsVariant& AArgs);
QString qsFormatFloat(const QString& AFormat, double AValue);
QString qsFormatDateTime(const QString& AFormat, double ADateTime);
double qsNow();
