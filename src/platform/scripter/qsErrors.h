#pragma once
// Errors of the script engine.
#include "base/qvExceptions.h"

// An error raised while a script runs (or compiles): its text, the script
// class of the error ("Exception", "EConvertError", ...) and, once known, the
// place in the source. Scripts catch it with try/except. Host handlers may
// throw it, or any EqvException, to fail a call.
class EqsError : public EqvException
{
public:
    EqsError(const QString& AText, const QString& AClassName = QStringLiteral("Exception"), int ALine = 0, int ACol = 0)
        : EqvException(AText), ClassName(AClassName), Line(ALine), Col(ACol) {}
    QString ClassName;
    int Line = 0;
    int Col = 0;
    QString UnitName; // empty for the main source
};

// What Execute raises: the engine's message with the line and column, e.g.
// "Undeclared identifier: 'x' (line 3, column 5)". ErrorText() is the
// message alone.
class EqsScriptError : public EqvException
{
public:
    EqsScriptError(const QString& AText, int ALine, int ACol, bool ACompileError, const QString& AUnitName = QString())
        : EqvException(Format(AText, ALine, ACol, AUnitName)), FText(AText), FLine(ALine), FCol(ACol),
          FCompileError(ACompileError), FUnitName(AUnitName) {}
    const QString& ErrorText() const { return FText; }
    int Line() const { return FLine; }
    int Column() const { return FCol; }
    bool IsCompileError() const { return FCompileError; }
    const QString& UnitName() const { return FUnitName; }

    static QString Format(const QString& AText, int ALine, int ACol, const QString& AUnitName)
    {
        if (ALine <= 0) return AText;
        if (!AUnitName.isEmpty())
            return QStringLiteral("%1 (unit %2, line %3, column %4)").arg(AText, AUnitName).arg(ALine).arg(ACol);
        return QStringLiteral("%1 (line %2, column %3)").arg(AText).arg(ALine).arg(ACol);
    }

private:
    QString FText;
    int FLine, FCol;
    bool FCompileError;
    QString FUnitName;
};

// The message for a call with too many or too few arguments, the same from the
// compiler and at run time.
inline QString qsArityMessage(bool ATooMany, const QString& AName, int AMin, int AMax)
{
    return QStringLiteral("%1 actual parameters for method '%2'. Expected %3 to %4 parameters")
        .arg(ATooMany ? QStringLiteral("Too many") : QStringLiteral("Not enough"), AName)
        .arg(AMin)
        .arg(AMax);
}
