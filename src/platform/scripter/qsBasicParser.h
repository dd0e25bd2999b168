#pragma once
// Front end of the Basic-like dialect: lexer and parser into the common
// syntax tree.
#include "platform/scripter/qsAst.h"

class TqsEngine;

// Parses a program (statements with Sub, Function, Dim and Const at the top
// level) or a bare expression. The run's value is the global "Result"; when
// the host defines a global named "Result" (a property), the script's
// "Result" is that global. Units named in "Uses" are loaded through the
// engine and run before the program. Raises EqsError with the line and
// column.
std::unique_ptr<TqsAstProgram> qsParseBasic(const QString& ASource, TqsEngine& AEngine);

// What Basic engines have beyond the standard library: the object "Err"
// (Number: 1 after an error that "On Error Resume Next" passed over, else 0;
// Description: its message; Clear).
void qsInitBasicLibrary(TqsEngine& AEngine);
