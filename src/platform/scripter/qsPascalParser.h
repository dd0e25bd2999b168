#pragma once
// Front end of the Pascal-like dialect: lexer and parser into the common
// syntax tree.
#include "platform/scripter/qsAst.h"

class TqsEngine;

// Parses a program, a list of statements or a bare expression. Units named
// in "uses" are loaded through the engine and merged in front of the
// program's own declarations. Raises EqsError with the line and column.
std::unique_ptr<TqsAstProgram> qsParsePascal(const QString& ASource, TqsEngine& AEngine);
