/*
 * Turns the source text of a Pascal script into a syntax tree by recursive descent. The lexer
 * first splits the whole text into a token vector, which the parser then walks by moving Pos,
 * building nodes that own their children. A "uses" clause starts a nested parser on the unit's
 * source. It shares the program tree and the set of loaded names with its parent, so declarations
 * from script and units all end up in Prog.Main. Units add their initialization blocks to the main
 * body as they are finished, and the script's own block is appended last. Syntax errors leave as
 * exceptions.
 */
#include "platform/scripter/qsPascalParser.h"

#include "platform/scripter/qsParserCommon.h"

#include <QSet>

// A namespace of its own, so that the lexer, the parser and their use of
// qsParse stay out of the units compiled together with this one.
namespace qsPascalParse {
namespace {

using namespace qsParse;
// Token kinds before the engine's value kinds of the same names.
using qsParse::tkFloat;
using qsParse::tkString;

// Runs once over the text. Apart from whitespace and comments, which are dropped, everything
// becomes a token with its position; the last token is one left just as startToken() made it,
// which the parser reads as the end of the text.
class Lexer : ScannerBase
{
public:
    explicit Lexer(const QString& ASrc) : ScannerBase(ASrc) {}

    std::vector<Token> Run()
    {
        std::vector<Token> out;
        for (;;) {
            // Blanks go first, so that the token started next takes the line and column of its own
            // first character, not those of the space before it.
            skipSpace();
            Token t = startToken();
            if (P >= S.size()) { out.push_back(t); return out; }
            const QChar c = S[P];
            if (c.isLetter() || c == QLatin1Char('_')) {
                identifier(t);
            } else if (c.isDigit()) {
                decimal(t);
            } else if (c == QLatin1Char('$') && P + 1 < S.size() && isHex(S[P + 1])) {
                // Step over the '$' so that hexDigits starts on the first digit. A '$' with no hex
                // digit after it does not come here but goes on to symbol().
                ++P;
                hexDigits(t);
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
                stringLit(t);
            } else {
                // The two-character symbols have to come out as single tokens: the parser tests
                // for ":=" and ".." as a whole, and it tells a declaration "a:" from an assignment
                // "a :=" by that token alone.
                static const char* const two[] = {":=", "<=", ">=", "<>", "..", "+=", "-=", nullptr};
                symbol(t, two, u"+-*/=<>()[],;:.^@");
            }
            out.push_back(std::move(t));
        }
    }

private:
    void skipSpace()
    {
        while (P < S.size()) {
            const QChar c = S[P];
            // P moves past the line break before newline() is called, here and in both block
            // comment loops. Skipping that call inside a comment would shift the line and column
            // of every later token.
            if (c == QLatin1Char('\n')) { ++P; newline(); }
            else if (c.isSpace()) ++P;
            else if (c == QLatin1Char('/') && P + 1 < S.size() && S[P + 1] == QLatin1Char('/')) {
                while (P < S.size() && S[P] != QLatin1Char('\n')) ++P;
            } else if (c == QLatin1Char('{')) {
                // The place of the opening brace is kept, so that an unterminated comment is
                // reported where it starts and not at the end of the text. Comments do not nest:
                // the first '}' closes, whatever was opened in between. Text such as {$...} is
                // skipped in the same way.
                const int l = Line, col = P - LineStart + 1;
                while (P < S.size() && S[P] != QLatin1Char('}')) { if (S[P++] == QLatin1Char('\n')) newline(); }
                if (P >= S.size()) fail(QStringLiteral("Unterminated comment"), l, col);
                ++P;
            } else if (c == QLatin1Char('(') && P + 1 < S.size() && S[P + 1] == QLatin1Char('*')) {
                const int l = Line, col = P - LineStart + 1;
                // Both opening characters are skipped before the search starts, so the star of
                // "(*" cannot also serve as the star of "*)": the text "(*)" is an unterminated
                // comment.
                P += 2;
                while (P + 1 < S.size() && !(S[P] == QLatin1Char('*') && S[P + 1] == QLatin1Char(')'))) {
                    if (S[P++] == QLatin1Char('\n')) newline();
                }
                if (P + 1 >= S.size()) fail(QStringLiteral("Unterminated comment"), l, col);
                P += 2;
            } else break;
        }
    }

    // Quoted runs and #n / #$hh character codes, joined: 'a'#13#10'b'.
    void stringLit(Token& t)
    {
        // Collects pieces until the next character is neither a quote nor '#'. 'a'#13#10'b' takes
        // four turns and gives one string of four characters. A blank between two pieces ends the
        // literal.
        QString v;
        for (;;) {
            if (P < S.size() && S[P] == QLatin1Char('\'')) {
                quoted(v, QLatin1Char('\''), t);
            } else if (P < S.size() && S[P] == QLatin1Char('#')) {
                ++P;
                // b marks the first character after '#'. For #$0D that is the '$', so the digits
                // are taken from b + 1 with length P - b - 1 = 2, and "0D" gives 13.
                const int b = P;
                bool ok = false;
                uint code = 0;
                if (P < S.size() && S[P] == QLatin1Char('$')) {
                    ++P;
                    while (P < S.size() && isHex(S[P])) ++P;
                    code = S.mid(b + 1, P - b - 1).toUInt(&ok, 16);
                } else {
                    while (P < S.size() && S[P].isDigit()) ++P;
                    code = S.mid(b, P - b).toUInt(&ok);
                }
                // A '#' without digits fails too, because converting an empty string clears ok.
                // Codes above 0xFFFF are refused since a QChar holds a single UTF-16 unit; a
                // character beyond that range has to be written as its two surrogate codes.
                if (!ok || code > 0xFFFF) fail(QStringLiteral("Invalid character code"), t.Line, t.Col);
                v += QChar(char16_t(code));
            } else break;
        }
        setString(t, v);
    }
};

// Units that name the engine's built-in libraries: "uses" accepts them
// without a file.
bool isBuiltinUnit(const QString& ALower)
{
    // All names are in lower case and the lookup is exact, so the caller has to pass a lowered
    // name.
    static const QSet<QString> names = {
        QStringLiteral("system"), QStringLiteral("sysutils"), QStringLiteral("classes"), QStringLiteral("dialogs"),
        QStringLiteral("forms"), QStringLiteral("controls"), QStringLiteral("stdctrls"), QStringLiteral("extctrls"),
        QStringLiteral("graphics"), QStringLiteral("math"), QStringLiteral("strutils"), QStringLiteral("variants"),
        QStringLiteral("windows"), QStringLiteral("messages"), QStringLiteral("dateutils"), QStringLiteral("comctrls"),
        QStringLiteral("buttons"), QStringLiteral("clipbrd"), QStringLiteral("mask"), QStringLiteral("grids"),
        QStringLiteral("widestrings"), QStringLiteral("contnrs"), QStringLiteral("db")};
    return names.contains(ALower);
}

// One parser handles one source text. Nested parsers for used units have tokens and a position of
// their own, but write to the same program and the same set of loaded names.
class Parser : public ParserBase<Parser>
{
    // Lets the base template reach private members of this class, such as QuoteChar.
    friend ParserBase<Parser>;
    static constexpr char16_t QuoteChar = u'\'';

public:
    // The lexer runs to its end right here, so a lexical error is thrown from the constructor,
    // before any parsing. Engine, program and set are held by reference and must outlive the
    // parser.
    Parser(const QString& ASource, TqsEngine& AEngine, TqsAstProgram& AProg, QSet<QString>& ALoaded)
        : ParserBase(Lexer(ASource).Run()), Engine(AEngine), Prog(AProg), Loaded(ALoaded) {}

    // Tries the text as a single formula first, then as a script: an optional program header,
    // declarations, and statements with or without an enclosing "begin ... end".
    void ParseMain()
    {
        // A bare expression (a formula) first.
        if (!startsDeclaration()) {
            // The trial can be undone by restoring Pos alone, since expression() only builds nodes
            // that it returns. "a + b" reaches the end and becomes the bare expression. "x := 5"
            // stops at ":=", is not at the end, and is parsed again as a statement.
            const size_t save = Pos;
            try {
                TqsNodeP e = expression();
                if (isSym(";") || isSym(".")) ++Pos;
                if (cur().Kind == tkEOF) {
                    setBareExpression(Prog, std::move(e), Prog.ResultName);
                    return;
                }
            } catch (const EqsError&) {
                // Errors of the trial are dropped, as the second pass reports its own for text
                // that is wrong either way. Too deep a nesting is final and is passed on at once.
                if (TooDeep) throw;
            }
            Pos = save;
        }
        if (isKw("program")) {
            ++Pos;
            identifier();
            expectSym(";");
        }
        if (isKw("unit"))
            fail(QStringLiteral("A unit cannot be run"), cur().Line, cur().Col);
        // Units named in "uses" are parsed completely inside this call, so Prog.Main.Body may
        // already exist when the script's own block is built.
        declarations(Prog.Main, true);
        auto body = node(nkBlock, cur());
        if (isKw("begin")) {
            ++Pos;
            statementList(*body, {"end"});
            expectKw("end");
            if (isSym(".") || isSym(";")) ++Pos;
        } else {
            // Without "begin" there is no closing word, so the statements run to the end of the
            // text. The check below therefore matters for text that follows a closing "end".
            statementList(*body, {});
        }
        if (cur().Kind != tkEOF)
            fail(QStringLiteral("Unexpected '%1' after the end of the script").arg(tokText(cur())), cur().Line, cur().Col);
        if (Prog.Main.Body) {
            // Initialization sections of units run first.
            Prog.Main.Body->Kids.push_back(std::move(body));
        } else
            Prog.Main.Body = std::move(body);
    }

    // A unit file: its declarations join the program's; its initialization
    // block (or main block) runs before the program's main block.
    void ParseUnit(const QString& AName)
    {
        // Accepts two shapes: a real unit with its header and sections, or a plain file of
        // declarations with an optional "begin ... end" block. Either way the declarations go
        // straight into Prog.Main, not into a scope of the unit's own.
        TqsFuncDecl& m = Prog.Main;
        auto init = node(nkBlock, cur());
        if (isKw("unit")) {
            ++Pos;
            identifier();
            expectSym(";");
            if (isKw("interface")) {
                ++Pos;
                declarations(m, true);
            }
            if (isKw("implementation")) {
                ++Pos;
                declarations(m, false);
            }
            if (isKw("initialization") || isKw("begin")) {
                ++Pos;
                // statementList stops in front of either word without consuming it, so the test
                // for "finalization" and the closing "end" below still find it.
                statementList(*init, {"end", "finalization"});
            }
            if (isKw("finalization")) {
                ++Pos;
                auto fin = node(nkBlock, cur());
                statementList(*fin, {"end"}); // finalization is parsed and not run
            }
            expectKw("end");
            if (isSym(".")) ++Pos;
        } else {
            declarations(m, false);
            if (isKw("begin")) {
                ++Pos;
                statementList(*init, {"end"});
                expectKw("end");
                if (isSym(".") || isSym(";")) ++Pos;
            }
        }
        if (cur().Kind != tkEOF)
            fail(QStringLiteral("Unexpected '%1' after the end of unit %2").arg(tokText(cur()), AName), cur().Line, cur().Col);
        // The first unit to finish creates the main body; later ones, and the script itself,
        // append to it.
        if (!m.Body) m.Body = node(nkBlock, cur());
        // This comes last on purpose. If A uses B, B was parsed during A's declarations and has
        // already added its block, so B's initialization runs before A's.
        m.Body->Kids.push_back(std::move(init));
    }

private:
    void expectKw(const char* k) { expectWord(k, QLatin1String(k).toString().toUpper()); }
    // Expects a word in lower case. Words such as "exit", "break", "out" and "forward" are not in
    // the set; the places that give them a meaning test for them directly.
    static bool isReserved(const QString& l)
    {
        static const QSet<QString> r = {
            QStringLiteral("begin"), QStringLiteral("end"), QStringLiteral("if"), QStringLiteral("then"), QStringLiteral("else"),
            QStringLiteral("while"), QStringLiteral("do"), QStringLiteral("for"), QStringLiteral("to"), QStringLiteral("downto"),
            QStringLiteral("repeat"), QStringLiteral("until"), QStringLiteral("case"), QStringLiteral("of"), QStringLiteral("var"),
            QStringLiteral("const"), QStringLiteral("procedure"), QStringLiteral("function"), QStringLiteral("try"),
            QStringLiteral("except"), QStringLiteral("finally"), QStringLiteral("raise"), QStringLiteral("with"),
            QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("xor"), QStringLiteral("not"), QStringLiteral("div"),
            QStringLiteral("mod"), QStringLiteral("shl"), QStringLiteral("shr"), QStringLiteral("in"), QStringLiteral("is"),
            QStringLiteral("nil"), QStringLiteral("program"), QStringLiteral("uses"), QStringLiteral("unit"), QStringLiteral("array"),
            QStringLiteral("type"), QStringLiteral("interface"), QStringLiteral("implementation"), QStringLiteral("on")};
        return r.contains(l);
    }

    // Tells whether the first word rules out a formula. "exit", "break" and "continue" must be
    // listed here because they are not reserved: the trial in ParseMain would otherwise read
    // "exit;" as a formula made of one name.
    bool startsDeclaration() const
    {
        static const char* const kws[] = {"program", "uses", "var", "const", "procedure", "function", "begin", "unit", "type",
                                          "if", "for", "while", "repeat", "case", "try", "raise", "with", "exit", "break", "continue", nullptr};
        for (int i = 0; kws[i]; ++i)
            if (isKw(kws[i])) return true;
        return false;
    }

    // ---- Declarations ------------------------------------------------------
    void declarations(TqsFuncDecl& f, bool allowUses)
    {
        // Sections may come in any order and may repeat. The loop leaves at the first token that
        // opens none of them, and the caller decides whether that token is valid there. It serves
        // the main program, units and routine bodies alike.
        for (;;) {
            if (isKw("uses")) {
                // Only routines are refused a "uses" clause here. The implementation section of a
                // unit passes allowUses as false, but its target is Prog.Main, so it gets through.
                if (!allowUses && &f != &Prog.Main) expected(QStringLiteral("'BEGIN'"));
                ++Pos;
                for (;;) {
                    // Keeps the first token of a dotted name, so that a unit that is not found is
                    // reported at the start of its name.
                    const Token t = cur();
                    QString name = identifier();
                    while (isSym(".")) { ++Pos; name += QLatin1Char('.') + identifier(); }
                    useUnit(name, t);
                    if (isSym(",")) { ++Pos; continue; }
                    break;
                }
                expectSym(";");
            } else if (isKw("var")) {
                ++Pos;
                // Statements may follow without "begin": a declaration is
                // a name followed by ":" or ",".
                while (cur().Kind == tkIdent && !isReserved(cur().Lower) &&
                       peek().Kind == tkSym && (peek().Text == QLatin1String(":") || peek().Text == QLatin1String(",")))
                    varGroup(f.Vars);
            } else if (isKw("const")) {
                ++Pos;
                // The section goes on as long as a name that is not reserved follows; a word such
                // as "begin" or "var" ends it.
                while (cur().Kind == tkIdent && !isReserved(cur().Lower)) {
                    TqsConstDecl c;
                    c.Line = cur().Line;
                    c.Col = cur().Col;
                    c.Name = identifier();
                    // The declared type is checked for syntax and dropped; only the value is
                    // stored.
                    if (isSym(":")) { ++Pos; typeName(nullptr); }
                    expectSym("=");
                    c.Value = expression();
                    expectSym(";");
                    f.Consts.push_back(std::move(c));
                }
            } else if (isKw("procedure") || isKw("function")) {
                // Headers without a body are stored as well, so a routine declared "forward" and
                // defined later has two entries here, the first with no Body.
                f.Funcs.push_back(routine());
            } else if (isKw("type")) {
                fail(QStringLiteral("Type declarations are not supported"), cur().Line, cur().Col);
            } else
                return;
        }
    }

    void varGroup(std::vector<TqsVarDecl>& out)
    {
        // Names are gathered first, because their type and bounds come only after the last one.
        // "a, b: Integer;" becomes two declarations, each with its own position.
        std::vector<TqsVarDecl> group;
        do {
            // The loop condition only looks at the comma; it is consumed here on the next turn.
            if (!group.empty()) expectSym(",");
            TqsVarDecl v;
            v.Line = cur().Line;
            v.Col = cur().Col;
            v.Name = identifier();
            group.push_back(std::move(v));
        } while (isSym(","));
        QString type;
        TqsNodeP low, high;
        if (isSym(":")) {
            ++Pos;
            type = typeName(&low, &high);
        }
        TqsNodeP init;
        if (isSym("=")) { ++Pos; init = expression(); }
        expectSym(";");
        for (size_t i = 0; i < group.size(); ++i) {
            group[i].TypeName = type;
            // Each declaration owns its bounds, so the trees are cloned, not shared.
            if (low) { // constant bounds, the same for every variable of the group
                group[i].ArrayLow = clone(*low);
                group[i].ArrayHigh = clone(*high);
            }
            // The initial value is moved, so it can go to one variable only: in "a, b: Integer =
            // 5;" a gets the 5 and b gets no Init.
            if (init && i == 0) group[i].Init = std::move(init);
            out.push_back(std::move(group[i]));
        }
    }

    // A type: a name (possibly dotted), "string[n]" or "array [lo..hi] of T".
    QString typeName(TqsNodeP* low, TqsNodeP* high = nullptr)
    {
        // Element types recurse, as in "array of array of ...", so the nesting guard is needed
        // here too.
        const Nest nest(*this);
        if (isKw("array")) {
            ++Pos;
            if (isSym("[")) {
                ++Pos;
                TqsNodeP l = expression();
                expectSym("..");
                TqsNodeP h = expression();
                while (isSym(",")) { // further dimensions are accepted as arrays of variants
                    ++Pos;
                    expression();
                    expectSym("..");
                    expression();
                }
                expectSym("]");
                // Bounds are handed out only when the caller asked for both. Of "array[1..3,
                // 1..4]" the pair 1 and 3 is kept, the second pair is parsed and discarded.
                if (low && high) { *low = std::move(l); *high = std::move(h); }
            }
            expectKw("of");
            if (isKw("const")) ++Pos;
            else typeName(nullptr);
            // An array is always reported under this one name; its element type was parsed above
            // but is not passed on.
            return QStringLiteral("array");
        }
        QString n = identifier();
        while (isSym(".")) { ++Pos; n += QLatin1Char('.') + identifier(); }
        // The length is parsed and dropped, so "string[20]" is the same type as "string".
        if (isSym("[")) { // string[20]
            ++Pos;
            expression();
            expectSym("]");
        }
        return n;
    }

    // Parses a header, its directives and, unless the routine is a header only, its local
    // declarations and body. Called with the current token on "procedure" or "function", which is
    // read for IsFunction before it is skipped.
    std::unique_ptr<TqsFuncDecl> routine()
    {
        // A routine's declarations may hold further routines, so this recursion is counted as
        // well.
        const Nest nest(*this);
        auto f = std::make_unique<TqsFuncDecl>();
        f->IsFunction = isKw("function");
        f->Line = cur().Line;
        f->Col = cur().Col;
        ++Pos;
        f->Name = identifier();
        if (isSym("(")) {
            ++Pos;
            if (!isSym(")")) {
                for (;;) {
                    bool byRef = false;
                    // "var" and "out" both pass by reference. "const" is accepted and leaves ByRef
                    // false, like a plain parameter.
                    if (isKw("var") || cur().Lower == QLatin1String("out")) { byRef = true; ++Pos; }
                    else if (isKw("const")) ++Pos;
                    std::vector<TqsParamDecl> group;
                    do {
                        if (!group.empty()) expectSym(",");
                        TqsParamDecl p;
                        p.Line = cur().Line;
                        p.Col = cur().Col;
                        p.Name = identifier();
                        p.ByRef = byRef;
                        group.push_back(std::move(p));
                    } while (isSym(","));
                    if (isSym(":")) { ++Pos; typeName(nullptr); }
                    if (isSym("=")) {
                        ++Pos;
                        TqsNodeP d = expression();
                        // One default is written for the whole group, and each parameter needs a
                        // tree of its own.
                        for (auto& p : group) p.Default = clone(*d);
                    }
                    for (auto& p : group) f->Params.push_back(std::move(p));
                    if (isSym(";")) { ++Pos; continue; }
                    break;
                }
            }
            expectSym(")");
        }
        // The result type is parsed and dropped, as are the parameter types above.
        if (isSym(":")) { ++Pos; typeName(nullptr); }
        expectSym(";");
        // Directives.
        for (;;) {
            // These words are not reserved, so they are matched by their text. Each takes its own
            // ";". "forward" ends the declaration at once, while the others have no effect on the
            // tree.
            if (cur().Kind == tkIdent && (cur().Lower == QLatin1String("forward") || cur().Lower == QLatin1String("overload") ||
                                          cur().Lower == QLatin1String("stdcall") || cur().Lower == QLatin1String("register"))) {
                const bool fwd = cur().Lower == QLatin1String("forward");
                ++Pos;
                expectSym(";");
                if (fwd) return f;
            } else break;
        }
        // This test comes after the directives, so that a header such as "procedure A; overload;"
        // is consumed whole before returning.
        if (InInterface()) return f;
        declarations(*f, false);
        expectKw("begin");
        // The token just passed is "begin", which gives the block its position.
        f->Body = node(nkBlock, Toks[Pos - 1]);
        statementList(*f->Body, {"end"});
        expectKw("end");
        expectSym(";");
        return f;
    }

    // In a unit's interface section routines are headers only.
    bool InInterface() const
    {
        // Looks backwards from the current token for the nearest section word. With Pos = 5 the
        // loop visits 4 down to 0; the test comes before the decrement, so the unsigned index
        // never goes below zero inside the body. Only identifier tokens count, so a string
        // containing 'interface' does not. Without either word, as in a plain script, routines
        // need bodies.
        for (size_t i = Pos; i-- > 0;) {
            if (Toks[i].Kind != tkIdent) continue;
            if (Toks[i].Lower == QLatin1String("implementation")) return false;
            if (Toks[i].Lower == QLatin1String("interface")) return true;
        }
        return false;
    }

    void useUnit(const QString& AName, const Token& t)
    {
        const QString lower = AName.toLower();
        if (Loaded.contains(lower)) return;
        // The name is recorded before the unit is parsed. If A uses B and B uses A, the inner
        // mention of A returns above instead of recursing without end.
        Loaded.insert(lower);
        QString src, file;
        // Source found by the engine is preferred to the built-in names, so a unit file called
        // "math" is parsed and not taken as built in.
        if (Engine.LoadUnitSource(AName, src, file)) {
            Parser unit(src, Engine, Prog, Loaded);
            inUnit(AName, [&] { unit.ParseUnit(AName); });
            return;
        }
        if (isBuiltinUnit(lower) || Engine.HasLibrary(AName)) return;
        fail(QStringLiteral("Unit not found: '%1'").arg(AName), t.Line, t.Col);
    }

    // ---- Statements --------------------------------------------------------
    void statementList(TqsNode& block, std::initializer_list<const char*> enders)
    {
        // Returns in front of the closing word without consuming it; the caller then asks for it
        // with expectKw. The end of the text also returns quietly, so a missing "end" is reported
        // by that same call. Empty statements leave no node, and two statements without ";"
        // between them are an error.
        for (;;) {
            if (cur().Kind == tkEOF || atAny(enders)) return;
            if (isSym(";")) { ++Pos; continue; }
            TqsNodeP s = statement();
            if (s) block.Add(std::move(s));
            if (isSym(";")) { ++Pos; continue; }
            if (cur().Kind == tkEOF || atAny(enders)) return;
            expected(QStringLiteral("';'"));
        }
    }

    TqsNodeP statement()
    {
        const Nest nest(*this);
        // Holds the first token of the statement, so that nodes made after Pos has moved on still
        // carry the position of the keyword.
        const Token& t = cur();
        if (isKw("begin")) {
            ++Pos;
            auto b = node(nkBlock, t);
            statementList(*b, {"end"});
            expectKw("end");
            return b;
        }
        if (isKw("if")) {
            ++Pos;
            auto n = node(nkIf, t);
            n->Add(expression());
            expectKw("then");
            n->Add(optionalStatement());
            // The innermost "if" sees the "else" first: in "if a then if b then x else y" the
            // "else" belongs to "if b". Without an "else" the node has just two children.
            if (isKw("else")) {
                ++Pos;
                n->Add(optionalStatement());
            }
            return n;
        }
        if (isKw("while")) {
            ++Pos;
            auto n = node(nkWhile, t);
            n->Add(expression());
            expectKw("do");
            n->Add(optionalStatement());
            return n;
        }
        if (isKw("repeat")) {
            ++Pos;
            auto n = node(nkRepeat, t);
            auto body = node(nkBlock, t);
            statementList(*body, {"until"});
            expectKw("until");
            // The condition is added before the body although it comes later in the source, which
            // gives the same child order as "while".
            n->Add(expression());
            n->Add(std::move(body));
            return n;
        }
        if (isKw("for")) {
            ++Pos;
            const Token& vt = cur();
            auto var = node(nkName, vt);
            var->Name = identifier();
            if (isKw("in")) {
                ++Pos;
                // Children are the loop variable, the collection and the body; the counting form
                // below has the variable, start, end and body, with Flag set for "downto".
                auto n = node(nkForEach, t);
                n->Add(std::move(var));
                n->Add(expression());
                expectKw("do");
                n->Add(optionalStatement());
                return n;
            }
            auto n = node(nkFor, t);
            n->Add(std::move(var));
            expectSym(":=");
            n->Add(expression());
            if (isKw("downto")) n->Flag = true;
            else if (!isKw("to")) expected(QStringLiteral("'TO'"));
            ++Pos;
            n->Add(expression());
            expectKw("do");
            n->Add(optionalStatement());
            return n;
        }
        if (isKw("case")) {
            ++Pos;
            auto n = node(nkCase, t);
            n->Add(expression());
            expectKw("of");
            while (!isKw("end") && !isKw("else")) {
                if (cur().Kind == tkEOF) expected(QStringLiteral("'END'"));
                // An arm holds its labels first and its statement as the last child: "1, 3..5: x"
                // gives 1, the range 3..5, and x.
                auto arm = node(nkCaseArm, cur());
                for (;;) {
                    arm->Add(optionalRange(expression()));
                    if (isSym(",")) { ++Pos; continue; }
                    break;
                }
                expectSym(":");
                arm->Add(optionalStatement());
                n->Add(std::move(arm));
                // The ";" may be left out only after the last arm, in front of "end" or "else".
                if (isSym(";")) ++Pos;
                else if (!isKw("end") && !isKw("else")) expected(QStringLiteral("';'"));
            }
            if (isKw("else")) {
                ++Pos;
                elsePart(*n);
            }
            expectKw("end");
            return n;
        }
        if (isKw("try")) {
            ++Pos;
            auto body = node(nkBlock, t);
            statementList(*body, {"except", "finally"});
            if (isKw("finally")) {
                ++Pos;
                auto n = node(nkTryFinally, t);
                auto fin = node(nkBlock, cur());
                statementList(*fin, {"end"});
                expectKw("end");
                n->Add(std::move(body));
                n->Add(std::move(fin));
                return n;
            }
            expectKw("except");
            auto n = node(nkTryExcept, t);
            n->Add(std::move(body));
            // An except block is either a list of "on" handlers with an optional "else", or plain
            // statements. The plain form is stored just like an "else", so a block with no
            // handlers is a body followed by one block, with Flag set.
            if (isKw("on")) {
                while (isKw("on")) {
                    auto h = node(nkOnHandler, cur());
                    ++Pos;
                    QString first = identifier();
                    if (isSym(":")) {
                        ++Pos;
                        // "on E: EFoo do" stores E in Name and EFoo in Name2. "on EFoo do" leaves
                        // Name unset, so the class is found in Name2 either way.
                        h->Name = first;
                        h->Name2 = identifier();
                    } else
                        h->Name2 = first;
                    expectKw("do");
                    h->Add(optionalStatement());
                    n->Add(std::move(h));
                    if (isSym(";")) ++Pos;
                }
                if (isKw("else")) {
                    ++Pos;
                    elsePart(*n);
                }
            } else
                elsePart(*n);
            expectKw("end");
            return n;
        }
        if (isKw("raise")) {
            ++Pos;
            auto n = node(nkRaise, t);
            // A bare "raise" gets no child, which tells it apart from one that raises a value. The
            // words tested here are those that can follow a statement with no ";" between.
            if (!isSym(";") && !isKw("end") && !isKw("else") && cur().Kind != tkEOF && !isKw("until"))
                n->Add(expression());
            return n;
        }
        if (isKw("with")) {
            ++Pos;
            auto n = node(nkWith, t);
            // "with a, b do x" is kept as one node: the objects in source order, then the body as
            // the last child.
            n->Add(expression());
            while (isSym(",")) { ++Pos; n->Add(expression()); }
            expectKw("do");
            n->Add(optionalStatement());
            return n;
        }
        if (isKw("break")) { ++Pos; return node(nkBreak, t); }
        if (isKw("continue")) { ++Pos; return node(nkContinue, t); }
        if (isKw("exit")) {
            ++Pos;
            auto n = node(nkExit, t);
            if (isSym("(")) {
                ++Pos;
                if (!isSym(")")) n->Add(expression());
                expectSym(")");
            }
            return n;
        }
        // Only these tokens may open an expression statement, so "5;" or "-x;" stops here.
        // Reserved words are identifiers to the lexer; a stray "then" passes this test and is
        // refused in primary().
        if (cur().Kind != tkIdent && !isSym("(") && !isSym("[") && !isSym("@"))
            fail(QStringLiteral("Statement expected but %1 found").arg(tokText(cur())), t.Line, t.Col);
        // ":=", "+=" and "-=" are in none of the operator tables, so expression() stops in front
        // of them and returns just the target. "x = 5" on its own is a comparison, not an
        // assignment.
        TqsNodeP lhs = expression();
        if (isSym(":=") || isSym("+=") || isSym("-=")) {
            const QString op = cur().Text;
            const Token& at = cur();
            ++Pos;
            auto n = node(nkAssign, *lhs);
            TqsNodeP rhs = expression();
            // "x += y" is stored as "x := x + y". The target is needed twice, as target and as
            // operand, so it is cloned, and this has to happen before lhs is moved into the node.
            if (op != QLatin1String(":=")) // x += y
                rhs = binary(op == QLatin1String("+=") ? boAdd : boSub, clone(*lhs), std::move(rhs), at);
            n->Add(std::move(lhs));
            n->Add(std::move(rhs));
            return n;
        }
        auto n = node(nkExprStmt, *lhs);
        n->Add(std::move(lhs));
        return n;
    }

    // The statements up to "end" of a case's or an except block's "else";
    // Flag tells n that it has one.
    void elsePart(TqsNode& n)
    {
        auto e = node(nkBlock, cur());
        statementList(*e, {"end"});
        n.Add(std::move(e));
        n.Flag = true;
    }

    // A statement that may be empty ("if x then else ...", "do ;").
    TqsNodeP optionalStatement()
    {
        // Returns an empty block, never a null node, so that child positions stay fixed: "if x
        // then else y" has x, an empty block and y. The token that was found is left for the
        // caller.
        if (isSym(";") || isKw("else") || isKw("end") || isKw("until") || cur().Kind == tkEOF)
            return node(nkBlock, cur());
        return statement();
    }

    // ---- Expressions -------------------------------------------------------
    static constexpr OpWord RelOps[] = {{"=", boEq, false}, {"<>", boNe, false}, {"<", boLt, false}, {"<=", boLe, false},
                                        {">", boGt, false}, {">=", boGe, false}, {"in", boIn, true}};
    // Pascal has only three binary levels: "or" ranks with "+", "and" with "*", and comparisons
    // come last. "a = 1 or b = 2" therefore reads as "(a = (1 or b)) = 2" and needs parentheses
    // around the comparisons.
    static constexpr OpWord AddOps[] = {{"+", boAdd, false}, {"-", boSub, false}, {"or", boOrElse, true}, {"xor", boXor, true}};
    static constexpr OpWord MulOps[] = {{"*", boMul, false}, {"/", boDivide, false}, {"div", boIntDiv, true}, {"mod", boMod, true},
                                        {"and", boAndThen, true}, {"shl", boShl, true}, {"shr", boShr, true}};

    TqsNodeP expression()
    {
        TqsNodeP l = simpleExpression();
        for (;;) {
            const Token& t = cur();
            // "is" has the rank of a comparison but is handled apart, since its right side is a
            // single type name and not an expression.
            if (isKw("is")) {
                ++Pos;
                auto n = node(nkIs, t);
                n->Add(std::move(l));
                n->Name = identifier();
                l = std::move(n);
                continue;
            }
            const int op = opAt(RelOps);
            if (op < 0) return l;
            ++Pos;
            l = binary(uint8_t(op), std::move(l), simpleExpression(), t);
        }
    }

    TqsNodeP simpleExpression()
    {
        // Operators of one level group from the left: "10 - 4 - 3" is (10 - 4) - 3 = 3. Since each
        // operand is a whole term(), "2 + 3 * 4" multiplies first.
        return leftAssoc([this] { return term(); }, [this] { return opAt(AddOps); });
    }

    TqsNodeP term()
    {
        return leftAssoc([this] { return factor(); }, [this] { return opAt(MulOps); });
    }

    TqsNodeP factor()
    {
        // Every parenthesis, index or argument comes back through here, as do chains of "not" or
        // "-", so this one guard bounds the depth of all expressions.
        const Nest nest(*this);
        const Token& t = cur();
        // Unary operators take a single factor, so they bind tighter than any binary one: "not a =
        // b" is "(not a) = b". Suffixes bind tighter still, so "-a.b" negates the member. A unary
        // "+" leaves no node.
        if (isKw("not")) {
            ++Pos;
            return unary(uoNot, factor(), t);
        }
        if (isSym("-")) {
            ++Pos;
            return unary(uoNeg, factor(), t);
        }
        if (isSym("+")) { ++Pos; return factor(); }
        if (isSym("@")) {
            ++Pos;
            return unary(uoAddr, factor(), t);
        }
        return postfix(primary());
    }

    // "a .. b" after an already parsed a, else a itself.
    TqsNodeP optionalRange(TqsNodeP l)
    {
        if (!isSym("..")) return l;
        // The position is read from l before l is moved into the node. Case labels and set
        // elements are the two users.
        auto r = node(nkRange, *l);
        ++Pos;
        r->Add(std::move(l));
        r->Add(expression());
        return r;
    }

    TqsNodeP primary()
    {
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
            // Has to come before the test for reserved words, as "nil" is one of them. "true" and
            // "false" are not reserved, but must be caught before they turn into plain names.
            if (t.Lower == QLatin1String("nil")) { ++Pos; return node(nkNil, t); }
            if (t.Lower == QLatin1String("true") || t.Lower == QLatin1String("false")) {
                auto n = node(nkConst, t);
                n->Value = TqsVariant(t.Lower == QLatin1String("true"));
                ++Pos;
                return n;
            }
            if (isReserved(t.Lower)) expected(QStringLiteral("Expression"));
            auto n = node(nkName, t);
            n->Name = t.Text;
            ++Pos;
            return n;
        }
        case tkSym:
            if (t.Text == QLatin1String("(")) {
                ++Pos;
                TqsNodeP e = expression();
                expectSym(")");
                // Parentheses leave no node; the shape of the tree already records the grouping.
                return e;
            }
            if (t.Text == QLatin1String("[")) {
                ++Pos;
                auto n = node(nkSet, t);
                if (!isSym("]")) {
                    for (;;) {
                        n->Add(optionalRange(expression()));
                        if (isSym(",")) { ++Pos; continue; }
                        break;
                    }
                }
                expectSym("]");
                return n;
            }
            break;
        default: break;
        }
        // Has to throw, as nothing is returned after it.
        expected(QStringLiteral("Expression"));
    }

    TqsNodeP postfix(TqsNodeP e)
    {
        // Each suffix wraps what was built so far, so "a.b[1](2)" becomes a call on an index on a
        // member of a. In each wrapper the first child is the inner expression.
        for (;;) {
            const Token& t = cur();
            if (isSym(".")) {
                // The dot is left unread, so ParseMain can still accept it as the end of a formula
                // such as "x.".
                if (peek().Kind != tkIdent) return e; // "end." and the like
                ++Pos;
                auto n = node(nkMember, t);
                n->Name = cur().Text; // reserved words are fine as member names
                ++Pos;
                n->Add(std::move(e));
                e = std::move(n);
            } else if (isSym("[")) {
                ++Pos;
                auto n = node(nkIndex, t);
                n->Add(std::move(e));
                n->Add(expression());
                // "a[i, j]" is one index node with three children, while "a[i][j]" is two nested
                // nodes.
                while (isSym(",")) { ++Pos; n->Add(expression()); }
                expectSym("]");
                e = std::move(n);
            } else if (isSym("(")) {
                ++Pos;
                auto n = node(nkCall, t);
                n->Flag = true;
                n->Add(std::move(e));
                argumentList([&](TqsNodeP a) { n->Add(std::move(a)); });
                e = std::move(n);
            } else if (isSym("^")) {
                ++Pos; // dereference: values are references already
            } else
                return e;
        }
    }

    TqsEngine& Engine;
    TqsAstProgram& Prog;
    // Lower-case names of all units asked for so far, built-in ones included. It is shared by the
    // parsers of one run, so a unit used in several places is parsed once.
    QSet<QString>& Loaded;
};

} // namespace
} // namespace qsPascalParse

// Each call starts with an empty set of loaded units, so units are loaded afresh for every script.
// On a syntax error the exception passes through, and the partly built program is freed with its
// unique_ptr.
std::unique_ptr<TqsAstProgram> qsParsePascal(const QString& ASource, TqsEngine& AEngine)
{
    auto prog = std::make_unique<TqsAstProgram>();
    QSet<QString> loaded;
    qsPascalParse::Parser p(ASource, AEngine, *prog, loaded);
    p.ParseMain();
    return prog;
}
