/*
 * Turns Basic-like source text into the syntax tree of a script program. A lexer first cuts the
 * whole text into tokens; a recursive-descent parser then walks them by position and adds
 * statements, routines, variables and constants to one shared program. Units that the source names
 * are parsed by nested parsers into that same program, with their statements ahead of those that
 * use them. Constructs without a node of their own are rewritten into simpler ones, such as Select
 * Case into a chain of If. Names assigned but not declared are added last. A second entry point
 * gives an engine the Err object.
 */
#include "platform/scripter/qsBasicParser.h"

#include "platform/scripter/qsParserCommon.h"

#include <QSet>

// The Basic-like dialect, case-insensitive and line-oriented: statements end
// at a line end or ':'; "_" at the end of a line continues it; ' and Rem
// start comments; strings use "" for a quote; &H starts a hexadecimal number.
//
// Forms: Dim [As [New] T] [= v] and Dim a(n); ReDim [Preserve]; Const; Set
// and Let; Sub and Function with ByVal, ByRef (the default is ByVal) and
// Optional; Call; If/ElseIf/Else/End If and the single-line If; For ... To
// ... Step ... Next; For Each ... In ... Next; Do [While|Until] ... Loop
// [While|Until]; While ... Wend; Select Case with lists, "a To b" and
// "Is > x"; Exit Sub/Function/For/Do/While; Try/Catch [e [As T]]/Finally/
// End Try; Throw; On Error Resume Next (with the Err object) and On Error
// GoTo 0; Option Explicit.
// Operators: ^ (Power), * / \ Mod + - & = <> < > <= >= Is IsNot, Not, And
// AndAlso, Or OrElse, Xor; TypeOf x Is T; New T(args) calls T.Create.
// Without Option Explicit a variable that a routine assigns is declared in
// it (in the main block: a global).

// A namespace of its own, so that the lexer, the parser and their use of
// qsParse stay out of the units compiled together with this one.
namespace qsBasicParse {
namespace {

using namespace qsParse;
// Token kinds before the engine's value kinds of the same names.
using qsParse::tkFloat;
using qsParse::tkString;

// Loop kinds for "Exit For", "Exit Do" and "Exit While".
enum : uint8_t { lkFor = 1, lkDo = 2, lkWhile = 3 };

// Produces the full token list in one pass, closed by an end-of-file token. Line ends are tokens
// here, since the grammar depends on them, while blanks and comments leave none.
class Lexer : ScannerBase
{
public:
    explicit Lexer(const QString& ASrc) : ScannerBase(ASrc) {}

    std::vector<Token> Run()
    {
        std::vector<Token> out;
        for (;;) {
            skipSpace();
            Token t = startToken();
            if (P >= S.size()) {
                out.push_back(t);
                return out;
            }
            const QChar c = S[P];
            if (c == QLatin1Char('\n')) {
                t.Kind = tkNL;
                ++P;
                newline();
                // A run of line ends collapses into one token, as blank and comment-only lines put
                // nothing between them; the parser can then step over a single tkNL, as
                // ifStatement does.
                if (out.empty() || out.back().Kind != tkNL) out.push_back(t);
                continue;
            }
            if (c.isLetter() || c == QLatin1Char('_')) {
                identifier(t);
                if (t.Lower == QLatin1String("rem")) { // a comment to the line end
                    while (P < S.size() && S[P] != QLatin1Char('\n')) ++P;
                    continue;
                }
            } else if (c.isDigit()) {
                decimal(t);
            } else if (c == QLatin1Char('&') && P + 2 < S.size() && (S[P + 1] == QLatin1Char('h') || S[P + 1] == QLatin1Char('H')) &&
                       isHex(S[P + 2])) {
                // Skips &H; the condition has already made sure of a hexadecimal digit after it,
                // and without one the & is taken as concatenation.
                P += 2;
                hexDigits(t);
                // &HFF& is one number, 255: the closing & would otherwise be read as an operator
                // that wants a second operand.
                if (P < S.size() && S[P] == QLatin1Char('&')) ++P; // long suffix
            } else if (c == QLatin1Char('"')) {
                QString v;
                quoted(v, QLatin1Char('"'), t);
                setString(t, v);
            } else {
                static const char* const two[] = {"<>", "<=", ">=", nullptr};
                symbol(t, two, u"+-*/\\^&=<>(),.:");
            }
            out.push_back(std::move(t));
        }
    }

private:
    // Blanks, comments and line continuations; stops at a line end.
    void skipSpace()
    {
        while (P < S.size()) {
            const QChar c = S[P];
            if (c == QLatin1Char('\n')) return;
            if (c.isSpace()) { ++P; continue; }
            if (c == QLatin1Char('\'')) {
                while (P < S.size() && S[P] != QLatin1Char('\n')) ++P;
                return;
            }
            if (c == QLatin1Char('_')) {
                // "_" followed by blanks and the line end joins the next line.
                int q = P + 1;
                while (q < S.size() && S[q] != QLatin1Char('\n') && S[q].isSpace()) ++q;
                // The character before _ must not belong to a word or number: "1 _" at a line end
                // continues the line, "1_" does not.
                if (q < S.size() && S[q] == QLatin1Char('\n') &&
                    (P == 0 || !(S[P - 1].isLetterOrNumber() || S[P - 1] == QLatin1Char('_')))) {
                    // The line end is swallowed without a token, so the parser sees one statement;
                    // newline() is still called, so that the line is counted for later positions.
                    P = q + 1;
                    newline();
                    continue;
                }
            }
            return;
        }
    }
};

// Recursive-descent parser over the finished token list. Methods start at Pos and leave it after
// what they took. Nodes are owned by their parents through unique pointers, and declarations go
// straight into Prog or the routine that Cur points to.
class Parser : public ParserBase<Parser>
{
    friend ParserBase<Parser>;
    static constexpr char16_t QuoteChar = u'"';
    // Takes a lower-cased word, because the set holds lower case only. The words true, false,
    // nothing and empty are not in it; primary() recognises them by itself.
    static bool isReserved(const QString& l)
    {
        static const QSet<QString> r = {
            QStringLiteral("and"), QStringLiteral("andalso"), QStringLiteral("as"), QStringLiteral("byref"), QStringLiteral("byval"),
            QStringLiteral("call"), QStringLiteral("case"), QStringLiteral("catch"), QStringLiteral("const"), QStringLiteral("dim"),
            QStringLiteral("do"), QStringLiteral("each"), QStringLiteral("else"), QStringLiteral("elseif"), QStringLiteral("end"),
            QStringLiteral("exit"), QStringLiteral("finally"), QStringLiteral("for"), QStringLiteral("function"), QStringLiteral("if"),
            QStringLiteral("in"), QStringLiteral("is"), QStringLiteral("isnot"), QStringLiteral("let"), QStringLiteral("loop"),
            QStringLiteral("mod"), QStringLiteral("new"), QStringLiteral("next"), QStringLiteral("not"), QStringLiteral("on"),
            QStringLiteral("optional"), QStringLiteral("or"), QStringLiteral("orelse"), QStringLiteral("preserve"), QStringLiteral("private"),
            QStringLiteral("public"), QStringLiteral("redim"), QStringLiteral("select"), QStringLiteral("set"), QStringLiteral("step"),
            QStringLiteral("sub"), QStringLiteral("then"), QStringLiteral("throw"), QStringLiteral("to"), QStringLiteral("try"),
            QStringLiteral("typeof"), QStringLiteral("until"), QStringLiteral("wend"), QStringLiteral("while"), QStringLiteral("xor"),
            QStringLiteral("uses"), QStringLiteral("imports"), QStringLiteral("option")};
        return r.contains(l);
    }

public:
    // The lexer runs to its end before parsing starts, so a bad token is reported even when an
    // earlier statement is wrong too. AEngine, AProg and ALoaded are kept by reference and must
    // outlive the parser; nested parsers share them.
    Parser(const QString& ASource, TqsEngine& AEngine, TqsAstProgram& AProg, QSet<QString>& ALoaded)
        : ParserBase(Lexer(ASource).Run()), Engine(AEngine), Prog(AProg), Loaded(ALoaded), Cur(&AProg.Main) {}

    // Tries the whole source as one formula first, then as a program. Implicit declarations come
    // last, since only then are the assignments and routines of all units known.
    void ParseMain()
    {
        skipSeparators();
        if (tryBareExpression()) return;
        auto body = node(nkBlock, cur());
        topLevel(*body);
        // Main.Body exists already when a unit was parsed during topLevel, and holds the units'
        // blocks; appending keeps their statements ahead of the script's own.
        if (Prog.Main.Body) Prog.Main.Body->Kids.push_back(std::move(body)); // after the units' blocks
        else Prog.Main.Body = std::move(body);
        if (!Explicit) declareAssigned();
    }

    // A unit: its declarations join the program's; its statements run
    // before the program's.
    void ParseUnit()
    {
        auto init = node(nkBlock, cur());
        topLevel(*init);
        if (!Prog.Main.Body) Prog.Main.Body = node(nkBlock, cur());
        Prog.Main.Body->Kids.push_back(std::move(init));
    }

private:
    // ---- Tokens ------------------------------------------------------------
    void expectKw(const char* k, const char* shown) { expectWord(k, QLatin1String(shown)); }
    // End If and its like are two tokens. Both are checked before Pos moves, so the wrong kind of
    // End is reported where it stands.
    void expectEnd(const char* k, const char* shown)
    {
        if (!isKw("end") || !isKwAt(Pos + 1, k)) expected(QStringLiteral("'%1'").arg(QLatin1String(shown)));
        Pos += 2;
    }
    QString typeName()
    {
        QString n = identifier();
        while (isSym(".")) {
            ++Pos;
            n += QLatin1Char('.') + identifier();
        }
        return n;
    }
    bool atSeparator() const { return cur().Kind == tkNL || isSym(":"); }
    // Else counts as an end because a single-line If puts it straight after a statement, as in If
    // a Then Foo Else Bar; without this, Foo would try to take Else as its first argument.
    bool atStatementEnd() const { return cur().Kind == tkEOF || atSeparator() || isKw("else"); }
    void skipSeparators()
    {
        while (atSeparator()) ++Pos;
    }
    void endStatement()
    {
        if (cur().Kind == tkEOF) return;
        if (!atSeparator()) fail(QStringLiteral("End of statement expected but %1 found").arg(tokText(cur())), cur().Line, cur().Col);
        ++Pos;
    }
    // A block that starts on the next line.
    void expectLineEnd()
    {
        // A colon serves as well as a line end, so a whole block may stand on one line: Do : x = x
        // + 1 : Loop.
        if (cur().Kind == tkEOF) return;
        if (cur().Kind != tkNL && !isSym(":")) expected(QStringLiteral("End of line"));
        ++Pos;
    }

    // ---- The program -------------------------------------------------------
    // A source that is one expression (a formula) assigns its value to Result.
    bool tryBareExpression()
    {
        if (cur().Kind == tkEOF) return false;
        const size_t save = Pos;
        try {
            // A source that begins with an assignment also reads as a comparison, so x = 1 is
            // looked for first: a target followed by = is left to topLevel. Pos is put back in
            // either case.
            if (cur().Kind == tkIdent && !isReserved(cur().Lower)) {
                postfix(primary());
                if (isSym("=")) { // an assignment
                    Pos = save;
                    return false;
                }
                Pos = save;
            }
            TqsNodeP e = expression();
            skipSeparators();
            // Only an expression that reaches the end of the source counts as a formula, as a + b
            // does; one followed by more statements falls through to the rewind.
            if (cur().Kind == tkEOF) {
                setBareExpression(Prog, std::move(e), QStringLiteral("Result"));
                if (!Explicit) declareAssigned();
                return true;
            }
        } catch (const EqsError&) {
            // Nesting that is too deep is passed on, as parsing again as statements would run into
            // it once more. Other errors just mean that the source is no formula, and topLevel
            // gets its turn.
            if (TooDeep) throw;
        }
        Pos = save;
        return false;
    }

    void topLevel(TqsNode& body)
    {
        for (;;) {
            skipSeparators();
            if (cur().Kind == tkEOF) return;
            size_t at = Pos;
            if (isKw("private") || isKw("public")) ++at;
            if (isKwAt(at, "sub") || isKwAt(at, "function")) {
                Pos = at;
                Prog.Main.Funcs.push_back(routine());
            } else if (isKw("option")) {
                ++Pos;
                // Noted for the end of the parse, so its place in the source does not matter;
                // other options are skipped up to the end of the statement.
                if (cur().Kind == tkIdent && cur().Lower == QLatin1String("explicit")) Explicit = true;
                while (!atSeparator() && cur().Kind != tkEOF) ++Pos;
            } else if (isKw("uses") || isKw("imports")) {
                ++Pos;
                for (;;) {
                    const Token t = cur();
                    QString name = t.Kind == tkString ? (++Pos, t.Text) : typeName();
                    useUnit(name, t);
                    if (!isSym(",")) break;
                    ++Pos;
                }
            } else if (isKw("private") || isKw("public")) {
                ++Pos;
                dim(body);
            } else {
                statement(body);
            }
            endStatement();
        }
    }

    void useUnit(const QString& AName, const Token& t)
    {
        const QString lower = AName.toLower();
        if (Loaded.contains(lower)) return;
        // Entered before the unit is parsed: two units that use each other would otherwise load
        // one another without end. Names are compared in lower case.
        Loaded.insert(lower);
        QString src, file;
        if (Engine.LoadUnitSource(AName, src, file)) {
            // The nested parser has its own tokens and Pos but shares the program and the set of
            // loaded names, so a unit named twice is parsed once.
            Parser unit(src, Engine, Prog, Loaded);
            inUnit(AName, [&] { unit.ParseUnit(); });
            // Option Explicit in a unit turns off implicit declarations for the whole program, as
            // only the main parser makes them.
            Explicit = Explicit || unit.Explicit;
            return;
        }
        if (Engine.HasLibrary(AName)) return;
        fail(QStringLiteral("Unit not found: '%1'").arg(AName), t.Line, t.Col);
    }

    std::unique_ptr<TqsFuncDecl> routine()
    {
        auto f = std::make_unique<TqsFuncDecl>();
        f->IsFunction = isKw("function");
        const char* kind = f->IsFunction ? "function" : "sub";
        f->Line = cur().Line;
        f->Col = cur().Col;
        ++Pos;
        f->Name = identifier();
        if (isSym("(")) {
            ++Pos;
            if (!isSym(")")) {
                for (;;) {
                    TqsParamDecl p;
                    const bool optional = isKw("optional");
                    if (optional) ++Pos;
                    if (isKw("byref")) { p.ByRef = true; ++Pos; }
                    else if (isKw("byval")) ++Pos;
                    p.Line = cur().Line;
                    p.Col = cur().Col;
                    p.Name = identifier();
                    // Brackets after the name, the array form, and a type after As are checked for
                    // their form and dropped; the declaration keeps neither.
                    if (isSym("(")) { ++Pos; expectSym(")"); }
                    if (isKw("as")) { ++Pos; typeName(); }
                    // A default may be given without the word Optional. An Optional parameter
                    // without one gets a constant node whose value is not set, so that the
                    // parameter still counts as having a default.
                    if (isSym("=")) { ++Pos; p.Default = expression(); }
                    else if (optional) p.Default = node(nkConst, cur()); // Empty
                    f->Params.push_back(std::move(p));
                    if (!isSym(",")) break;
                    ++Pos;
                }
            }
            expectSym(")");
        }
        if (isKw("as")) {
            ++Pos;
            typeName();
        }
        expectLineEnd();
        // While the body is parsed, Cur makes Dim, Const and the hidden Select Case variables land
        // in this routine, and afterwards the outer one is put back. f owns the declaration; Cur
        // only borrows it.
        TqsFuncDecl* outer = Cur;
        Cur = f.get();
        f->Body = node(nkBlock, cur());
        block(*f->Body, {"end"});
        Cur = outer;
        expectEnd(kind, f->IsFunction ? "End Function" : "End Sub");
        return f;
    }

    // ---- Statements --------------------------------------------------------
    void block(TqsNode& out, std::initializer_list<const char*> enders)
    {
        // Enders are looked for only where a statement would start, and are left for the caller to
        // take. A missing one lets the block run to the end of the source, where the caller's own
        // check fails.
        for (;;) {
            skipSeparators();
            if (cur().Kind == tkEOF || atAny(enders)) return;
            statement(out);
            endStatement();
        }
    }

    // Statements up to the end of the line (the single-line If).
    void lineStatements(TqsNode& out)
    {
        for (;;) {
            while (isSym(":")) ++Pos;
            if (cur().Kind == tkEOF || cur().Kind == tkNL || isKw("else")) return;
            statement(out);
            if (!isSym(":")) return;
        }
    }

    // Adds what it parses to out instead of returning a node, since one statement can give several
    // nodes or none: Dim a = 1, b = 2 adds two assignments, Const adds nothing.
    void statement(TqsNode& out)
    {
        const Nest nest(*this);
        const Token& t = cur();
        if (isKw("sub") || isKw("function"))
            fail(QStringLiteral("A routine cannot be declared inside a block"), t.Line, t.Col);
        if (isKw("dim") || isKw("static")) { ++Pos; dim(out); return; }
        if (isKw("redim")) { redim(out); return; }
        if (isKw("const")) { constDecl(); return; }
        if (isKw("if")) { out.Add(ifStatement()); return; }
        if (isKw("for")) { out.Add(forStatement()); return; }
        if (isKw("do")) { out.Add(doLoop()); return; }
        if (isKw("while")) {
            ++Pos;
            auto n = node(nkWhile, t);
            // Op marks the kind of loop. Exit While puts the same mark on its break node, so a
            // break can name the loop it leaves even from an inner loop of another kind.
            n->Op = lkWhile;
            n->Add(expression());
            expectLineEnd();
            auto body = node(nkBlock, cur());
            block(*body, {"wend", "end"});
            if (isKw("wend")) ++Pos;
            else expectEnd("while", "Wend");
            n->Add(std::move(body));
            out.Add(std::move(n));
            return;
        }
        if (isKw("select")) { out.Add(selectCase()); return; }
        if (isKw("try")) { out.Add(tryStatement()); return; }
        if (isKw("exit")) {
            ++Pos;
            TqsNodeP n;
            if (isKw("sub") || isKw("function")) n = node(nkExit, t);
            else if (isKw("for")) { n = node(nkBreak, t); n->Op = lkFor; }
            else if (isKw("do")) { n = node(nkBreak, t); n->Op = lkDo; }
            else if (isKw("while")) { n = node(nkBreak, t); n->Op = lkWhile; }
            else expected(QStringLiteral("'Sub', 'Function', 'For', 'Do' or 'While'"));
            ++Pos;
            out.Add(std::move(n));
            return;
        }
        if (isKw("throw")) {
            ++Pos;
            auto n = node(nkRaise, t);
            if (!atStatementEnd()) n->Add(expression());
            out.Add(std::move(n));
            return;
        }
        if (isKw("on")) {
            ++Pos;
            if (!(cur().Kind == tkIdent && cur().Lower == QLatin1String("error"))) expected(QStringLiteral("'Error'"));
            ++Pos;
            // Flag is set for Resume Next and left alone for GoTo 0, which is how one node kind
            // turns the mode on and off.
            auto n = node(nkOnError, t);
            if (cur().Kind == tkIdent && cur().Lower == QLatin1String("resume")) {
                ++Pos;
                if (!isKw("next")) expected(QStringLiteral("'Next'"));
                ++Pos;
                n->Flag = true;
            } else if (cur().Kind == tkIdent && cur().Lower == QLatin1String("goto")) {
                ++Pos;
                if (cur().Kind != tkInt || cur().Value.ToInt() != 0)
                    fail(QStringLiteral("On Error GoTo a label is not supported; use Try ... Catch"), cur().Line, cur().Col);
                ++Pos;
            } else
                expected(QStringLiteral("'Resume Next' or 'GoTo 0'"));
            out.Add(std::move(n));
            return;
        }
        const bool isCall = isKw("call");
        // Set, Let and Call add no node of their own: Set x = y is a plain assignment, while after
        // Call an = is not taken as one.
        if (isCall || isKw("set") || isKw("let")) ++Pos;
        if (cur().Kind != tkIdent || isReserved(cur().Lower))
            fail(QStringLiteral("Statement expected but %1 found").arg(tokText(cur())), cur().Line, cur().Col);
        TqsNodeP d = postfix(primary());
        if (!isCall && isSym("=")) {
            ++Pos;
            auto n = node(nkAssign, *d);
            n->Add(assignTarget(std::move(d)));
            n->Add(expression());
            out.Add(std::move(n));
            return;
        }
        if (!atStatementEnd()) {
            // A call without parentheses: "Name a, b" (also "Name (a), b").
            auto call = node(nkCall, *d);
            TqsNodeP callee = std::move(d);
            // postfix() has read the (a) of Name (a), b as a full argument list, and the comma
            // shows that it was just the first argument. Foo (1), 2 arrives as a call with the
            // children Foo and 1 and leaves as one with Foo, 1 and 2.
            if (callee->Kind == nkCall && callee->Flag && callee->Kids.size() == 2 && isSym(",")) {
                // Taken out before callee is replaced, as that destroys the old call node with its
                // remaining children.
                TqsNodeP first = std::move(callee->Kids[1]);
                callee = std::move(callee->Kids[0]);
                call->Add(std::move(callee));
                call->Add(std::move(first));
                ++Pos;
            } else
                call->Add(std::move(callee));
            call->Add(expression());
            while (isSym(",")) {
                ++Pos;
                call->Add(expression());
            }
            d = std::move(call);
        }
        auto n = node(nkExprStmt, *d);
        n->Add(std::move(d));
        out.Add(std::move(n));
    }

    // a(i) = v writes an element (or an indexed property).
    TqsNodeP assignTarget(TqsNodeP d)
    {
        // Brackets look the same for calls and elements, so a(i) has been parsed as a call. Only a
        // plain name with at least one argument is changed; obj.Items(i) keeps its call node, with
        // the member as callee.
        if (d->Kind == nkCall && d->Kids[0]->Kind == nkName && d->Kids.size() > 1) d->Kind = nkIndex;
        return d;
    }

    TqsNodeP assignment(const QString& AName, const Token& at, TqsNodeP AValue)
    {
        auto n = node(nkAssign, at);
        n->Add(nameNode(AName, at));
        n->Add(std::move(AValue));
        return n;
    }

    // VarArrayCreate([0, high], varVariant).
    TqsNodeP newArray(TqsNodeP AHigh, const Token& at)
    {
        // The bounds go in as a set node of two children, and high is the last index, not the
        // count: Dim a(3) gives 0 to 3, four elements.
        auto call = node(nkCall, at);
        call->Flag = true;
        call->Add(nameNode(QStringLiteral("VarArrayCreate"), at));
        auto bounds = node(nkSet, at);
        auto zero = node(nkConst, at);
        zero->Value = TqsVariant(int64_t(0));
        bounds->Add(std::move(zero));
        bounds->Add(std::move(AHigh));
        call->Add(std::move(bounds));
        auto kind = node(nkConst, at);
        kind->Value = TqsVariant(int64_t(12));
        call->Add(std::move(kind));
        return call;
    }

    void dim(TqsNode& out)
    {
        for (;;) {
            const Token t = cur();
            TqsVarDecl v;
            v.Line = t.Line;
            v.Col = t.Col;
            v.Name = identifier();
            TqsNodeP high;
            bool isArray = false;
            if (isSym("(")) {
                ++Pos;
                isArray = true;
                if (!isSym(")")) {
                    high = expression();
                    if (isSym(",")) fail(QStringLiteral("Arrays of more than one dimension are not supported"), cur().Line, cur().Col);
                }
                expectSym(")");
            }
            TqsNodeP init;
            if (isKw("as")) {
                ++Pos;
                if (isKw("new")) {
                    const Token nt = cur();
                    ++Pos;
                    v.TypeName = typeName();
                    init = construct(v.TypeName, nt, {});
                } else
                    v.TypeName = typeName();
            }
            if (isSym("=")) {
                ++Pos;
                init = expression();
            }
            if (isArray && !high) { // "Dim a()": an empty array
                high = node(nkConst, t);
                high->Value = TqsVariant(int64_t(-1));
            }
            if (high) init = newArray(std::move(high), t);
            const QString name = v.Name;
            // Declared for the whole routine even when the Dim stands in an inner block, while the
            // starting value becomes an assignment at this place and runs whenever control passes
            // here.
            Cur->Vars.push_back(std::move(v));
            if (init) out.Add(assignment(name, t, std::move(init)));
            if (!isSym(",")) return;
            ++Pos;
        }
    }

    void redim(TqsNode& out)
    {
        const Token t = cur();
        ++Pos;
        const bool preserve = isKw("preserve");
        if (preserve) ++Pos;
        const Token nt = cur();
        const QString name = identifier();
        expectSym("(");
        TqsNodeP high = expression();
        if (isSym(",")) fail(QStringLiteral("Arrays of more than one dimension are not supported"), cur().Line, cur().Col);
        expectSym(")");
        if (!preserve) {
            // A plain ReDim is an assignment of a new array, so the old elements are gone, and
            // declareAssigned can declare the name if nothing else does.
            out.Add(assignment(name, nt, newArray(std::move(high), nt)));
            return;
        }
        // SetLength(a, high + 1) keeps the elements.
        auto call = node(nkCall, t);
        call->Flag = true;
        call->Add(nameNode(QStringLiteral("SetLength"), t));
        call->Add(nameNode(name, nt));
        auto one = node(nkConst, t);
        one->Value = TqsVariant(int64_t(1));
        // The bound is the last index and SetLength takes a count: ReDim Preserve a(5) becomes
        // SetLength(a, 5 + 1).
        call->Add(binary(boAdd, std::move(high), std::move(one), t));
        auto n = node(nkExprStmt, t);
        n->Add(std::move(call));
        out.Add(std::move(n));
    }

    void constDecl()
    {
        ++Pos;
        for (;;) {
            TqsConstDecl c;
            c.Line = cur().Line;
            c.Col = cur().Col;
            c.Name = identifier();
            if (isKw("as")) { ++Pos; typeName(); }
            expectSym("=");
            c.Value = expression();
            Cur->Consts.push_back(std::move(c));
            if (!isSym(",")) return;
            ++Pos;
        }
    }

    TqsNodeP ifStatement()
    {
        const Token& t = cur();
        ++Pos;
        auto n = node(nkIf, t);
        n->Add(expression());
        expectKw("then", "Then");
        if (cur().Kind != tkNL && cur().Kind != tkEOF) {
            // Single-line If.
            auto thenB = node(nkBlock, cur());
            lineStatements(*thenB);
            n->Add(std::move(thenB));
            if (isKw("else")) {
                ++Pos;
                auto elseB = node(nkBlock, cur());
                lineStatements(*elseB);
                n->Add(std::move(elseB));
            }
            return n;
        }
        if (cur().Kind == tkNL) ++Pos;
        auto thenB = node(nkBlock, cur());
        block(*thenB, {"elseif", "else", "end"});
        n->Add(std::move(thenB));
        // last is the If that takes the next branch. An ElseIf becomes a new If in the else place
        // of the one before, so If a, ElseIf b, Else c ends as If a, else (If b, else c).
        TqsNode* last = n.get();
        while (isKw("elseif")) {
            const Token& et = cur();
            ++Pos;
            auto e = node(nkIf, et);
            e->Add(expression());
            expectKw("then", "Then");
            auto b = node(nkBlock, cur());
            block(*b, {"elseif", "else", "end"});
            e->Add(std::move(b));
            last = last->Add(std::move(e));
        }
        if (isKw("else")) {
            ++Pos;
            auto b = node(nkBlock, cur());
            block(*b, {"end"});
            last->Add(std::move(b));
        }
        if (cur().Kind == tkIdent && cur().Lower == QLatin1String("endif")) ++Pos;
        else expectEnd("if", "End If");
        return n;
    }

    TqsNodeP forStatement()
    {
        const Token& t = cur();
        ++Pos;
        if (isKw("each")) {
            ++Pos;
            auto n = node(nkForEach, t);
            n->Op = lkFor;
            const Token& vt = cur();
            n->Add(nameNode(identifier(), vt));
            if (isKw("as")) { ++Pos; typeName(); }
            expectKw("in", "In");
            n->Add(expression());
            expectLineEnd();
            auto body = node(nkBlock, cur());
            block(*body, {"next"});
            n->Add(std::move(body));
            nextClause();
            return n;
        }
        auto n = node(nkFor, t);
        n->Op = lkFor;
        const Token& vt = cur();
        n->Add(nameNode(identifier(), vt));
        if (isKw("as")) { ++Pos; typeName(); }
        expectSym("=");
        n->Add(expression());
        expectKw("to", "To");
        n->Add(expression());
        TqsNodeP step;
        if (isKw("step")) {
            ++Pos;
            step = expression();
        }
        expectLineEnd();
        auto body = node(nkBlock, cur());
        block(*body, {"next"});
        n->Add(std::move(body));
        // The step is read ahead of the body but added after it, so the children stay variable,
        // from, to, body, and the step is there as a fifth only when written.
        if (step) n->Add(std::move(step));
        nextClause();
        return n;
    }

    void nextClause()
    {
        expectKw("next", "Next");
        // The name after Next may be left out and is not compared with the loop's variable; a
        // reserved word is not swallowed.
        if (cur().Kind == tkIdent && !isReserved(cur().Lower)) ++Pos;
    }

    TqsNodeP doLoop()
    {
        const Token& t = cur();
        ++Pos;
        TqsNodeP pre;
        bool preUntil = false;
        if (isKw("while") || isKw("until")) {
            preUntil = isKw("until");
            ++Pos;
            pre = expression();
        }
        expectLineEnd();
        auto body = node(nkBlock, cur());
        block(*body, {"loop"});
        expectKw("loop", "Loop");
        if (isKw("while") || isKw("until")) {
            if (pre) fail(QStringLiteral("A loop cannot have two conditions"), cur().Line, cur().Col);
            auto n = node(nkRepeat, t);
            n->Op = lkDo;
            // Flag tells While from Until for a loop tested at its end: when set, the loop repeats
            // as long as the condition holds. It is read before Pos leaves the keyword. The
            // condition becomes the first child although it is parsed after the body.
            n->Flag = isKw("while");
            ++Pos;
            n->Add(expression());
            n->Add(std::move(body));
            return n;
        }
        auto n = node(nkWhile, t);
        n->Op = lkDo;
        if (!pre) {
            pre = node(nkConst, t);
            pre->Value = TqsVariant(true);
        } else if (preUntil) {
            // Do Until c is turned into While Not c, so one node kind serves both forms tested at
            // the start.
            auto neg = node(nkUnary, *pre);
            neg->Op = uoNot;
            neg->Add(std::move(pre));
            pre = std::move(neg);
        }
        n->Add(std::move(pre));
        n->Add(std::move(body));
        return n;
    }

    // Select Case becomes a hidden variable and a chain of If.
    TqsNodeP selectCase()
    {
        const Token& t = cur();
        ++Pos;
        expectKw("case", "Case");
        // The leading blank makes a name that no script can write, and the number keeps nested
        // Select Case statements of one source apart.
        const QString sel = QStringLiteral(" select%1").arg(++TempCount);
        TqsVarDecl v;
        v.Name = sel;
        v.Line = t.Line;
        v.Col = t.Col;
        Cur->Vars.push_back(std::move(v));
        auto out = node(nkBlock, t);
        // The selector is evaluated once, into the hidden variable; the tests below read just
        // that, so a call in the selector does not run again for a further Case.
        out->Add(assignment(sel, t, expression()));
        expectLineEnd();
        skipSeparators();
        TqsNode* chain = out.get(); // where the next If goes
        bool first = true;
        while (isKw("case")) {
            const Token& ct = cur();
            ++Pos;
            if (isKw("else")) {
                ++Pos;
                auto b = node(nkBlock, cur());
                block(*b, {"end", "case"});
                if (first) out->Add(std::move(b));
                else chain->Add(std::move(b));
                // Case Else ends the list: a further Case after it fails at expectEnd.
                break;
            }
            TqsNodeP cond;
            for (;;) {
                const Token& lt = cur();
                TqsNodeP test;
                if (isKw("is")) {
                    ++Pos;
                    const uint8_t op = comparison();
                    if (op == 0xFF) expected(QStringLiteral("Comparison"));
                    test = binary(op, nameNode(sel, lt), concatExpr(), lt);
                } else {
                    TqsNodeP a = expression();
                    if (isKw("to")) {
                        ++Pos;
                        TqsNodeP b = expression();
                        test = binary(boAndThen, binary(boGe, nameNode(sel, lt), std::move(a), lt),
                                      binary(boLe, nameNode(sel, lt), std::move(b), lt), lt);
                    } else
                        test = binary(boEq, nameNode(sel, lt), std::move(a), lt);
                }
                // Tests of one Case are joined from left to right, and a range includes both ends:
                // Case 1, 3 To 5 becomes sel = 1 OrElse (sel >= 3 AndThen sel <= 5).
                cond = cond ? binary(boOrElse, std::move(cond), std::move(test), lt) : std::move(test);
                if (!isSym(",")) break;
                ++Pos;
            }
            auto n = node(nkIf, ct);
            n->Add(std::move(cond));
            auto b = node(nkBlock, cur());
            block(*b, {"end", "case"});
            n->Add(std::move(b));
            // The first If goes into the block, and a later one into the If before it as its else
            // branch, so the first Case that matches wins.
            chain = chain->Add(std::move(n));
            first = false;
        }
        expectEnd("select", "End Select");
        return out;
    }

    TqsNodeP tryStatement()
    {
        const Token& t = cur();
        ++Pos;
        expectLineEnd();
        auto body = node(nkBlock, cur());
        block(*body, {"catch", "finally", "end"});
        // inner is what has been built so far: the bare body, then the body with its handlers,
        // then all of it inside a Finally. Catch and Finally together thus nest as try-finally
        // around try-except, so the final part also covers the handlers.
        TqsNodeP inner = std::move(body);
        if (isKw("catch")) {
            auto n = node(nkTryExcept, t);
            n->Add(std::move(inner));
            while (isKw("catch")) {
                auto h = node(nkOnHandler, cur());
                ++Pos;
                h->Name2 = QStringLiteral("Exception");
                if (cur().Kind == tkIdent && !isReserved(cur().Lower)) {
                    h->Name = identifier();
                    if (isKw("as")) {
                        ++Pos;
                        h->Name2 = typeName();
                    }
                }
                auto b = node(nkBlock, cur());
                block(*b, {"catch", "finally", "end"});
                h->Add(std::move(b));
                n->Add(std::move(h));
            }
            inner = std::move(n);
        }
        if (isKw("finally")) {
            ++Pos;
            auto n = node(nkTryFinally, t);
            auto fin = node(nkBlock, cur());
            block(*fin, {"end"});
            n->Add(std::move(inner));
            n->Add(std::move(fin));
            inner = std::move(n);
        } else if (inner->Kind != nkTryExcept)
            expected(QStringLiteral("'Catch' or 'Finally'"));
        expectEnd("try", "End Try");
        return inner;
    }

    // ---- Implicit declarations ---------------------------------------------
    // Names that a routine assigns and nothing declares become its variables.
    void declareAssigned()
    {
        QSet<QString> globals;
        TqsFuncDecl& m = Prog.Main;
        for (const auto& v : m.Vars) globals.insert(v.Name.toLower());
        for (const auto& c : m.Consts) globals.insert(c.Name.toLower());
        for (const auto& f : m.Funcs) globals.insert(f->Name.toLower());
        // known and outer are the same set here, so a name that the main block assigns counts as a
        // global from then on: with n = 1 in the main block, n = 2 in a Sub gets no local n.
        if (m.Body) collectAssigned(*m.Body, m, globals, globals);
        // Added after the main block is walked and before the routines, so that Result assigned in
        // a Sub is not made a local there.
        globals.insert(QStringLiteral("result")); // the script's value, global in every routine
        for (const auto& f : m.Funcs) {
            if (!f->Body) continue;
            QSet<QString> locals;
            for (const auto& p : f->Params) locals.insert(p.Name.toLower());
            for (const auto& v : f->Vars) locals.insert(v.Name.toLower());
            for (const auto& c : f->Consts) locals.insert(c.Name.toLower());
            // The routine's own name counts as known, so assigning to it, as a Basic function does
            // to give its value, adds no variable that would hide it.
            locals.insert(f->Name.toLower());
            collectAssigned(*f->Body, *f, locals, globals);
        }
    }

    // In source order; without recursion, since operator chains make deep
    // trees.
    void collectAssigned(const TqsNode& ARoot, TqsFuncDecl& f, QSet<QString>& known, const QSet<QString>& outer)
    {
        std::vector<const TqsNode*> work{&ARoot};
        while (!work.empty()) {
            const TqsNode& n = *work.back();
            work.pop_back();
            const TqsNode* target = nullptr;
            // Only a bare name as target can be declared: a(1) = 2 or o.x = 3 needs something that
            // exists already. In both For nodes the loop variable is the first child as well.
            if ((n.Kind == nkAssign || n.Kind == nkFor || n.Kind == nkForEach) && n.Kids[0]->Kind == nkName) target = n.Kids[0].get();
            if (target) {
                const QString l = target->Name.toLower();
                // The engine's own globals count too, so assigning to one of them does not create
                // a script variable with its name.
                if (!known.contains(l) && !outer.contains(l) && Engine.LookupGlobal(target->Name).Kind == skNone) {
                    TqsVarDecl v;
                    v.Name = target->Name;
                    v.Line = target->Line;
                    v.Col = target->Col;
                    f.Vars.push_back(std::move(v));
                    known.insert(l);
                }
            }
            // Pushed in reverse because the last one pushed is taken first; this keeps source
            // order and gives a variable the line and column of its first assignment.
            for (auto it = n.Kids.rbegin(); it != n.Kids.rend(); ++it) work.push_back(it->get());
        }
    }

    // ---- Expressions -------------------------------------------------------
    TqsNodeP expression() { return xorExpr(); }

    // Operator tables for the levels below, loosest first; the last field is true for words and
    // false for symbols. And shares its operator with AndAlso, and Or with OrElse, so the tree
    // does not tell the two spellings apart.
    static constexpr OpWord XorOps[] = {{"xor", boXor, true}};
    static constexpr OpWord OrOps[] = {{"or", boOrElse, true}, {"orelse", boOrElse, true}};
    static constexpr OpWord AndOps[] = {{"and", boAndThen, true}, {"andalso", boAndThen, true}};
    static constexpr OpWord ConcatOps[] = {{"&", boConcat, false}};
    static constexpr OpWord AddOps[] = {{"+", boAdd, false}, {"-", boSub, false}};
    static constexpr OpWord ModOps[] = {{"mod", boMod, true}};
    static constexpr OpWord IntDivOps[] = {{"\\", boIntDiv, false}};
    static constexpr OpWord MulOps[] = {{"*", boMul, false}, {"/", boDivide, false}};

    // A level asks the next tighter one for its operands, and that order is the precedence: Xor,
    // Or, And, Not, comparison, &, + and -, Mod, \, * and /, sign, ^.
    TqsNodeP xorExpr() { return leftAssoc([this] { return orExpr(); }, [this] { return opAt(XorOps); }); }
    TqsNodeP orExpr() { return leftAssoc([this] { return andExpr(); }, [this] { return opAt(OrOps); }); }
    TqsNodeP andExpr() { return leftAssoc([this] { return notExpr(); }, [this] { return opAt(AndOps); }); }

    TqsNodeP notExpr()
    {
        // Not sits above the comparisons in the tree, so Not a = b means Not (a = b), while Not a
        // And b means (Not a) And b.
        if (isKw("not")) {
            const Nest nest(*this);
            const Token& t = cur();
            ++Pos;
            return unary(uoNot, notExpr(), t);
        }
        return compareExpr();
    }

    // The comparison operator at the cursor (consumed), or 0xFF.
    uint8_t comparison()
    {
        if (cur().Kind != tkSym) return 0xFF;
        static const struct { const char* Text; uint8_t Op; } ops[] = {
            {"=", boEq}, {"<>", boNe}, {"<", boLt}, {"<=", boLe}, {">", boGt}, {">=", boGe}};
        for (const auto& o : ops)
            if (cur().Text == QLatin1String(o.Text)) {
                ++Pos;
                return o.Op;
            }
        return 0xFF;
    }

    TqsNodeP compareExpr()
    {
        TqsNodeP l = concatExpr();
        for (;;) {
            const Token& t = cur();
            uint8_t op = comparison();
            if (op == 0xFF) {
                if (isKw("is")) op = boEq; // object identity
                else if (isKw("isnot")) op = boNe;
                else return l;
                ++Pos;
            }
            l = binary(op, std::move(l), concatExpr(), t);
        }
    }

    TqsNodeP concatExpr() { return leftAssoc([this] { return additive(); }, [this] { return opAt(ConcatOps); }); }
    TqsNodeP additive() { return leftAssoc([this] { return modExpr(); }, [this] { return opAt(AddOps); }); }
    TqsNodeP modExpr() { return leftAssoc([this] { return intDivExpr(); }, [this] { return opAt(ModOps); }); }
    TqsNodeP intDivExpr() { return leftAssoc([this] { return mulExpr(); }, [this] { return opAt(IntDivOps); }); }
    TqsNodeP mulExpr() { return leftAssoc([this] { return signExpr(); }, [this] { return opAt(MulOps); }); }

    TqsNodeP signExpr()
    {
        if (isSym("-")) {
            const Nest nest(*this);
            const Token& t = cur();
            ++Pos;
            // The operand is a whole power, as power() is reached through here: -2 ^ 2 is -(2 ^ 2)
            // = -4.
            return unary(uoNeg, signExpr(), t);
        }
        if (isSym("+")) {
            const Nest nest(*this);
            ++Pos;
            return signExpr();
        }
        return power();
    }

    // a ^ b: Power(a, b), binding tighter than the sign of a.
    TqsNodeP power()
    {
        TqsNodeP l = postfix(primary());
        // Powers chain to the left: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2 = 64.
        while (isSym("^")) {
            const Token& t = cur();
            ++Pos;
            TqsNodeP r;
            if (isSym("-") || isSym("+")) {
                const bool neg = isSym("-");
                const Token& st = cur();
                ++Pos;
                r = postfix(primary());
                if (neg) r = unary(uoNeg, std::move(r), st);
            } else
                r = postfix(primary());
            auto call = node(nkCall, t);
            call->Flag = true;
            call->Add(nameNode(QStringLiteral("Power"), t));
            call->Add(std::move(l));
            call->Add(std::move(r));
            l = std::move(call);
        }
        return l;
    }

    // ClassName.Create(args).
    TqsNodeP construct(const QString& AClass, const Token& at, std::vector<TqsNodeP> AArgs)
    {
        auto m = node(nkMember, at);
        m->Name = QStringLiteral("Create");
        m->Add(nameNode(AClass, at));
        auto call = node(nkCall, at);
        call->Flag = true;
        call->Add(std::move(m));
        for (auto& a : AArgs) call->Add(std::move(a));
        return call;
    }

    TqsNodeP primary()
    {
        const Nest nest(*this);
        const Token& t = cur();
        switch (t.Kind) {
        case tkInt:
        case tkFloat:
        case tkString: {
            auto n = node(nkConst, t);
            n->Value = t.Value;
            ++Pos;
            return n;
        }
        case tkIdent: {
            // These words are not reserved, so they have to be caught before the last step, which
            // makes a name of an identifier; new and typeof are reserved and must come before the
            // isReserved test.
            if (t.Lower == QLatin1String("true") || t.Lower == QLatin1String("false")) {
                auto n = node(nkConst, t);
                n->Value = TqsVariant(t.Lower == QLatin1String("true"));
                ++Pos;
                return n;
            }
            if (t.Lower == QLatin1String("nothing")) {
                ++Pos;
                return node(nkNil, t);
            }
            if (t.Lower == QLatin1String("empty")) {
                ++Pos;
                return node(nkConst, t);
            }
            if (t.Lower == QLatin1String("new")) {
                ++Pos;
                const QString cls = typeName();
                std::vector<TqsNodeP> args;
                if (isSym("(")) {
                    ++Pos;
                    argumentList([&](TqsNodeP a) { args.push_back(std::move(a)); });
                }
                return construct(cls, t, std::move(args));
            }
            if (t.Lower == QLatin1String("typeof")) {
                ++Pos;
                auto n = node(nkIs, t);
                // Reads just the operand: a full expression would take the Is as an object
                // comparison and leave nothing for expectKw.
                n->Add(concatExpr());
                expectKw("is", "Is");
                n->Name = typeName();
                return n;
            }
            if (isReserved(t.Lower)) expected(QStringLiteral("Expression"));
            ++Pos;
            return nameNode(t.Text, t);
        }
        case tkSym:
            if (t.Text == QLatin1String("(")) {
                ++Pos;
                TqsNodeP e = expression();
                expectSym(")");
                return e;
            }
            break;
        default: break;
        }
        expected(QStringLiteral("Expression"));
    }

    TqsNodeP postfix(TqsNodeP e)
    {
        // Wraps the value so far from the inside out: a.b(1).c becomes member c of the call of
        // member b of a. The object or callee is the first child, and the arguments follow it.
        for (;;) {
            const Token& t = cur();
            if (isSym(".")) {
                ++Pos;
                if (cur().Kind != tkIdent) expected(QStringLiteral("Identifier"));
                auto n = node(nkMember, t);
                n->Name = cur().Text; // keywords are fine as member names
                ++Pos;
                n->Add(std::move(e));
                e = std::move(n);
            } else if (isSym("(")) {
                ++Pos;
                auto n = node(nkCall, t);
                n->Flag = true;
                n->Add(std::move(e));
                argumentList([&](TqsNodeP a) { n->Add(std::move(a)); });
                e = std::move(n);
            } else
                return e;
        }
    }

    TqsEngine& Engine;
    TqsAstProgram& Prog;
    QSet<QString>& Loaded;
    // The routine whose declarations are being collected, or Main outside of routines; not owned.
    TqsFuncDecl* Cur;
    bool Explicit = false;
    int TempCount = 0;
};

} // namespace
} // namespace qsBasicParse

std::unique_ptr<TqsAstProgram> qsParseBasic(const QString& ASource, TqsEngine& AEngine)
{
    auto prog = std::make_unique<TqsAstProgram>();
    // A host global "Result" (the script object's value) is what scripts
    // write; the run's own value then lives under a name no script can use.
    if (AEngine.LookupGlobal(QStringLiteral("Result")).Kind != skNone) prog->ResultName = QStringLiteral(" result");
    QSet<QString> loaded;
    qsBasicParse::Parser p(ASource, AEngine, *prog, loaded);
    p.ParseMain();
    return prog;
}

void qsInitBasicLibrary(TqsEngine& AEngine)
{
    TqsClass* c = AEngine.DefineClass(QStringLiteral("TErrObject"));
    // All that is kept is the text of the skipped error, so Number is 0 or 1 and not an error
    // code.
    c->DefineProperty(QStringLiteral("Number"), TqsKind::tkInteger, [](TqsCallContext& ctx) {
        ctx.SetResult(TqsVariant(int64_t(ctx.Engine().SkippedError.isEmpty() ? 0 : 1)));
    }, {});
    c->DefineProperty(QStringLiteral("Description"), TqsKind::tkString,
                      [](TqsCallContext& ctx) { ctx.SetResult(TqsVariant(ctx.Engine().SkippedError)); }, {});
    // Clearing the text resets Number as well, since both properties read SkippedError.
    c->DefineMethod(QStringLiteral("Clear"), 0, TqsKind::tkNone, nullptr, [](TqsCallContext& ctx) { ctx.Engine().SkippedError.clear(); });
    // The object has no state of its own: the engine holds the error.
    static int instance = 0;
    // AddObject takes an address, and static storage keeps this one valid until the process ends.
    AEngine.AddObject(QStringLiteral("Err"), &instance, c);
}
