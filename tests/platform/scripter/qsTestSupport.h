#pragma once
// The script engine tests' shared harness: a host class and globals that
// programs in both dialects use, and running a program to its result text.
#include "platform/scripter/qsEngine.h"

#include <QStringList>

// A host object with an indexed default property "Items", "Count" and
// Find(text, var index[, start]) -> Boolean.
struct TqsTestBag
{
    QStringList Items{QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two")};
};

// Registers class TBag with the object "Bag" (ABag), the globals
// Twice(var x) (doubles x) and Greet(name[, greeting]), and the constant
// ItemPath.
void qsRegisterTestHost(TqsEngine& AEngine, TqsTestBag& ABag);

// "line:column message" of a script error.
QString qsErrorText(const EqsScriptError& AError);

// Runs ASource on a fresh engine with the test host: the run's value as
// text, or the error as qsErrorText gives it.
QString qsRunText(TqsDialect ADialect, const char* ASource);
