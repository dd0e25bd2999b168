#pragma once
// What the script editor shows beside the code: the names visible at a
// position (completion), a name's declaration (hint), and the script's
// routines with their lines (code explorer). Works on the engine's source
// and registrations; nothing runs.
#include "platform/scripter/qsEngine.h"

#include <QList>

struct TqsCompletionItem
{
    QString Name;
    QString Hint; // its declaration
};

struct TqsOutlineItem
{
    QString Name;
    bool IsFunction = false;
    int Line = 0;
    QList<TqsOutlineItem> Routines; // nested routines
};

class TqsCompletion
{
public:
    explicit TqsCompletion(TqsEngine& AEngine) : FEngine(AEngine) {}

    // The names visible at a position of the source (1-based line and
    // column, the caret after what was typed): after "name." the members
    // of the variable's class, else the script's variables, constants and
    // routines in scope and the engine's functions, properties, constants
    // and classes; sorted by name.
    QList<TqsCompletionItem> Items(int ALine, int ACol) const;
    // The declaration of a name as seen from a line; empty when unknown.
    QString Hint(int ALine, const QString& AName) const;
    // The script's routines in source order; empty when it does not parse.
    QList<TqsOutlineItem> Outline() const;

private:
    TqsEngine& FEngine;
};
