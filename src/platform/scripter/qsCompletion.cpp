/*
 * Builds the name list, one-line hints and routine outline that a script editor shows, from the
 * engine's current source and its registrations. Each request parses the source afresh and keeps
 * nothing between calls. For lists and hints, the caret's line picks the chain of enclosing
 * routines, which is searched from the innermost outwards before the engine's own globals. When no
 * syntax tree can be had, the script's own names drop out but the engine's registered names are
 * still offered.
 */
#include "platform/scripter/qsCompletion.h"

#include "platform/scripter/qsAst.h"

#include <algorithm>

namespace {

// Takes the largest line found in the subtree, since a node records just one line of its own. A
// null node gives 0.
int lastLine(const TqsNode* n)
{
    if (!n) return 0;
    int m = n->Line;
    for (const auto& k : n->Kids) m = std::max(m, lastLine(k.get()));
    return m;
}

// The routines whose text spans the line, outermost first (from the
// declaration to the line after the last statement, its "end").
std::vector<const TqsFuncDecl*> scopesAt(const TqsAstProgram& AProgram, int ALine)
{
    // The main block is always the first entry, so callers may use back() without a check. The
    // pointers refer into AProgram, which must outlive the chain.
    std::vector<const TqsFuncDecl*> chain{&AProgram.Main};
    for (bool found = true; found;) {
        found = false;
        for (const auto& f : chain.back()->Funcs)
            if (f->Body && ALine >= f->Line && ALine <= lastLine(f->Body.get()) + 1) {
                chain.push_back(f.get());
                found = true;
                break;
            }
    }
    return chain;
}

QString routineHint(const TqsFuncDecl& f, TqsDialect ADialect)
{
    QStringList params;
    for (const auto& p : f.Params)
        params << (p.ByRef ? (ADialect == qdBasic ? QStringLiteral("ByRef ") : QStringLiteral("var ")) : QString()) + p.Name;
    const QString kind = ADialect == qdBasic ? (f.IsFunction ? QStringLiteral("Function") : QStringLiteral("Sub"))
                                             : (f.IsFunction ? QStringLiteral("function") : QStringLiteral("procedure"));
    return kind + QLatin1Char(' ') + f.Name + QLatin1Char('(') + params.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString varHint(const TqsVarDecl& v, TqsDialect ADialect)
{
    if (ADialect == qdBasic) return QStringLiteral("Dim ") + v.Name + (v.TypeName.isEmpty() ? QString() : QStringLiteral(" As ") + v.TypeName);
    return QStringLiteral("var ") + v.Name + (v.TypeName.isEmpty() ? QString() : QStringLiteral(": ") + v.TypeName);
}

// Optional arguments open a bracket each, and all brackets close at the end. With ArgCount 3 and
// MinArgs() 1 the list reads "Arg1[, Arg2[, Arg3]]"; with no arguments the parentheses are left
// out too.
QString methodHint(const TqsMethod& m)
{
    QString args;
    for (int i = 0; i < m.ArgCount; ++i) {
        const bool optional = i >= m.MinArgs();
        args += (optional ? QStringLiteral("[") : QString()) + (i ? QStringLiteral(", ") : QString()) +
                QStringLiteral("Arg%1").arg(i + 1);
    }
    for (int i = m.MinArgs(); i < m.ArgCount; ++i) args += QLatin1Char(']');
    return (m.ResultKind == tkNone ? QStringLiteral("procedure ") : QStringLiteral("function ")) + m.Name +
           (m.ArgCount ? QLatin1Char('(') + args + QLatin1Char(')') : QString());
}

// The first item added under a name wins, compared without case, so callers must add the names
// that hide others first. Empty names and those beginning with '<' are dropped.
void addItem(QList<TqsCompletionItem>& AItems, QSet<QString>& ASeen, const QString& AName, const QString& AHint)
{
    if (AName.isEmpty() || AName.startsWith(QLatin1Char('<'))) return;
    const QString key = AName.toLower();
    if (ASeen.contains(key)) return;
    ASeen.insert(key);
    AItems.push_back(TqsCompletionItem{AName, AHint});
}

} // namespace

namespace {

// Parses the source; while it is being edited the caret's line may not
// parse, so the source is tried once more without that line.
std::unique_ptr<TqsAstProgram> parseAround(TqsEngine& AEngine, int ALine)
{
    try {
        return AEngine.Parse(AEngine.Source());
    } catch (const EqvException&) {
    }
    if (ALine < 1 || ALine > AEngine.Lines.size()) return nullptr;
    QStringList lines = AEngine.Lines;
    // The line is emptied rather than removed, so the lines below keep their numbers and ALine
    // still fits the tree. The list is a copy; the engine's own lines stay as they are.
    lines[ALine - 1].clear();
    try {
        return AEngine.Parse(lines.join(QLatin1Char('\n')));
    } catch (const EqvException&) {
        return nullptr;
    }
}

} // namespace

QList<TqsCompletionItem> TqsCompletion::Items(int ALine, int ACol) const
{
    QList<TqsCompletionItem> items;
    QSet<QString> seen;
    const std::unique_ptr<TqsAstProgram> ast = parseAround(FEngine, ALine);
    // These are raw pointers into the tree, so ast has to stay alive as long as scopes is used.
    const std::vector<const TqsFuncDecl*> scopes = ast ? scopesAt(*ast, ALine) : std::vector<const TqsFuncDecl*>{};

    // "name." before the caret (and a started member name): the members of
    // the variable's class.
    const QString text = ALine >= 1 && ALine <= FEngine.Lines.size() ? FEngine.Lines[ALine - 1] : QString();
    // ACol counts from 1, so ACol - 1 characters stand before the caret, limited to the text's
    // length. For "foo.ba" with ACol 7, p starts at 6 and moves back to 4; the dot is at index 3
    // and the name before it is "foo".
    int p = std::min<int>(ACol - 1, int(text.size()));
    while (p > 0 && (text[p - 1].isLetterOrNumber() || text[p - 1] == QLatin1Char('_'))) --p;
    if (p > 0 && text[p - 1] == QLatin1Char('.')) {
        int q = p - 1;
        while (q > 0 && (text[q - 1].isLetterOrNumber() || text[q - 1] == QLatin1Char('_'))) --q;
        const QString name = text.mid(q, p - 1 - q);
        TqsClass* cls = FEngine.FindClass(name); // a class itself: its class methods
        // Variables are searched only when no class bears the name itself, from the innermost
        // routine outwards.
        for (auto it = scopes.rbegin(); !cls && it != scopes.rend(); ++it)
            for (const auto& v : (*it)->Vars)
                if (v.Name.compare(name, Qt::CaseInsensitive) == 0) {
                    cls = FEngine.FindClass(v.TypeName);
                    break;
                }
        // Starts at the class itself and climbs to its ancestors, so a redeclared member is listed
        // once, with the derived class's hint. If no class was found the list stays empty; global
        // names are not offered after a dot.
        for (const TqsClass* c = cls; c; c = c->FAncestor) {
            for (const auto& m : c->FMethods) addItem(items, seen, m->Name, methodHint(*m));
            for (const auto& pr : c->FProperties) addItem(items, seen, pr->Name, QStringLiteral("property ") + pr->Name);
        }
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0; });
        return items;
    }

    const TqsDialect dialect = FEngine.Dialect();
    // The script's names, innermost scope first.
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
        const TqsFuncDecl& d = **it;
        for (const auto& par : d.Params) addItem(items, seen, par.Name, QStringLiteral("parameter ") + par.Name);
        for (const auto& v : d.Vars) addItem(items, seen, v.Name, varHint(v, dialect));
        for (const auto& c : d.Consts) addItem(items, seen, c.Name, QStringLiteral("const ") + c.Name);
        for (const auto& f : d.Funcs) addItem(items, seen, f->Name, routineHint(*f, dialect));
    }
    // The engine's global functions, properties, constants and classes (its
    // prototype's too).
    for (const TqsEngine* e = &FEngine; e; e = e->FPrototype.get()) {
        for (const TqsClass* g = e->FGlobals.get(); g; g = g->FAncestor) {
            for (const auto& m : g->FMethods) addItem(items, seen, m->Name, methodHint(*m));
            for (const auto& pr : g->FProperties) addItem(items, seen, pr->Name, QStringLiteral("property ") + pr->Name);
        }
        for (const auto& c : e->FClasses)
            addItem(items, seen, c->Name(),
                    QStringLiteral("class ") + c->Name() + (c->Ancestor() ? QLatin1Char('(') + c->Ancestor()->Name() + QLatin1Char(')') : QString()));
    }
    // The values of both tables index the same FConstClasses, which needs an entry for every slot
    // because the access is unchecked. The engine's own table comes first, so its entry is kept
    // when both hold a name.
    for (const QHash<QString, int>* table : {&FEngine.FOwnConstSlots, &FEngine.FConstSlots})
        for (auto it = table->cbegin(); it != table->cend(); ++it) {
            // Constants are keyed in lower case; a registered object shows
            // its class.
            const TqsClass* cls = FEngine.FConstClasses[size_t(*it)];
            addItem(items, seen, it.key(), QStringLiteral("const ") + it.key() + (cls ? QStringLiteral(": ") + cls->Name() : QString()));
        }
    // Sorting must wait until here, because the order of insertion decided which declaration of a
    // name was kept.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0; });
    return items;
}

QString TqsCompletion::Hint(int ALine, const QString& AName) const
{
    // The innermost declaration wins: Items lists it first per name.
    const std::unique_ptr<TqsAstProgram> ast = parseAround(FEngine, ALine);
    // Within one routine the order is parameters, variables, constants, then nested routines, the
    // same as in Items, so both show the same declaration.
    if (ast) {
        const std::vector<const TqsFuncDecl*> scopes = scopesAt(*ast, ALine);
        for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
            const TqsFuncDecl& d = **it;
            for (const auto& par : d.Params)
                if (par.Name.compare(AName, Qt::CaseInsensitive) == 0) return QStringLiteral("parameter ") + par.Name;
            for (const auto& v : d.Vars)
                if (v.Name.compare(AName, Qt::CaseInsensitive) == 0) return varHint(v, FEngine.Dialect());
            for (const auto& c : d.Consts)
                if (c.Name.compare(AName, Qt::CaseInsensitive) == 0) return QStringLiteral("const ") + c.Name;
            for (const auto& f : d.Funcs)
                if (f->Name.compare(AName, Qt::CaseInsensitive) == 0) return routineHint(*f, FEngine.Dialect());
        }
    }
    // Reached when no script declaration matches or the source could not be parsed. A name the
    // engine does not know either gives an empty string.
    const TqsSymbol s = FEngine.LookupGlobal(AName);
    switch (s.Kind) {
    case skMethod: return methodHint(*s.Method);
    case skProperty: return QStringLiteral("property ") + s.Property->Name;
    // The constant's name is shown as the caller spelled it.
    case skConstant: return QStringLiteral("const ") + AName + (s.Class ? QStringLiteral(": ") + s.Class->Name() : QString());
    case skClass:
        return QStringLiteral("class ") + s.Class->Name() +
               (s.Class->Ancestor() ? QLatin1Char('(') + s.Class->Ancestor()->Name() + QLatin1Char(')') : QString());
    case skNone: break;
    }
    return QString();
}

namespace {

// Nested routines become children of their parent's item, and each level is sorted by line
// separately.
QList<TqsOutlineItem> outlineOf(const TqsFuncDecl& d)
{
    QList<TqsOutlineItem> out;
    for (const auto& f : d.Funcs) {
        if (!f->Body) continue; // a forward declaration
        out.push_back(TqsOutlineItem{f->Name, f->IsFunction, f->Line, outlineOf(*f)});
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.Line < b.Line; });
    return out;
}

} // namespace

QList<TqsOutlineItem> TqsCompletion::Outline() const
{
    // There is no caret line to leave out here, so a source that does not parse gives an empty
    // outline, the same result as a script without routines.
    try {
        const std::unique_ptr<TqsAstProgram> ast = FEngine.Parse(FEngine.Source());
        return outlineOf(ast->Main);
    } catch (const EqvException&) {
        return {};
    }
}
