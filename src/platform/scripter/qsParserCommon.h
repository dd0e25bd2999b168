#pragma once
// What the dialect front ends share: tokens, the scanning of names, numbers,
// quoted strings and symbols, and the parser's token cursor with the
// builders of syntax-tree nodes.
#include "platform/scripter/qsAst.h"
#include "platform/scripter/qsEngine.h"
#include "platform/scripter/qsErrors.h"
#include "platform/scripter/qsStack.h"

#include <QStringView>
#include <initializer_list>
#include <vector>

namespace qsParse {

// tkNL: a line end, for dialects where it ends a statement.
enum TokKind { tkEOF, tkIdent, tkInt, tkFloat, tkString, tkSym, tkNL };

struct Token
{
    TokKind Kind = tkEOF;
    QString Text;  // identifier as written, symbol text, or string value
    QString Lower; // identifiers and symbols in lower case
    TqsVariant Value;
    int Line = 0, Col = 0;
};

[[noreturn]] void fail(const QString& AMsg, int ALine, int ACol);

// How deep the parsers recurse: nested statements, routines, types and
// parenthesised, unary or argument expressions together.
constexpr int kMaxNesting = 1000;

inline bool isHex(QChar c) { return c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')); }

// The lexers' common state and scanners. Columns count from LineStart, the
// offset where the current line begins.
class ScannerBase
{
protected:
    explicit ScannerBase(const QString& ASrc) : S(ASrc) {}

    // A token placed at the cursor.
    Token startToken() const
    {
        Token t;
        t.Line = Line;
        t.Col = P - LineStart + 1;
        return t;
    }
    // Called with the cursor just past a line end.
    void newline()
    {
        ++Line;
        LineStart = P;
    }
    // A name: letters, digits and "_".
    void identifier(Token& t);
    // Hexadecimal digits at the cursor as an integer.
    void hexDigits(Token& t);
    // Digits with an optional fraction and exponent; an integer when it
    // has neither and fits, else a float.
    void decimal(Token& t);
    // One quoted run starting at the cursor's quote; a doubled quote stands
    // for itself. Appends the text to AValue.
    void quoted(QString& AValue, QChar AQuote, const Token& t);
    static void setString(Token& t, const QString& AValue);
    // A symbol: one of the two-character ones in ATwo (null-terminated) or
    // one character of ASingle.
    void symbol(Token& t, const char* const* ATwo, QStringView ASingle);

    const QString& S;
    int P = 0;
    int Line = 1;
    int LineStart = 0;
};

// One binary operator: a keyword or a symbol and the node operator it
// makes.
struct OpWord
{
    const char* Text;
    uint8_t Op;
    bool Keyword;
};

// The parser's cursor over the tokens and the node builders. D is the
// dialect's parser; it gives static isReserved(lower), the string quote
// QuoteChar, and expression().
template <class D>
class ParserBase
{
protected:
    explicit ParserBase(std::vector<Token> AToks) : Toks(std::move(AToks)) {}

    D& self() { return static_cast<D&>(*this); }

    // Held by each recursive step of the parser: a source nested deeper than
    // kMaxNesting, or deeper than the stack allows, fails at the token where
    // it goes too deep instead of overflowing the stack.
    class Nest
    {
    public:
        explicit Nest(ParserBase& AParser) : FParser(AParser)
        {
            if (FParser.Depth >= kMaxNesting || qsStackLow()) {
                FParser.TooDeep = true;
                fail(QStringLiteral("Nesting too deep"), FParser.cur().Line, FParser.cur().Col);
            }
            ++FParser.Depth;
        }
        ~Nest() { --FParser.Depth; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;

    private:
        ParserBase& FParser;
    };

    // ---- Tokens ------------------------------------------------------------
    const Token& cur() const { return Toks[Pos]; }
    const Token& peek(int n = 1) const { return Toks[std::min(Pos + size_t(n), Toks.size() - 1)]; }
    bool isKw(const char* k) const { return cur().Kind == tkIdent && cur().Lower == QLatin1String(k); }
    bool isKwAt(size_t at, const char* k) const
    {
        return at < Toks.size() && Toks[at].Kind == tkIdent && Toks[at].Lower == QLatin1String(k);
    }
    bool isSym(const char* s) const { return cur().Kind == tkSym && cur().Text == QLatin1String(s); }
    bool atAny(std::initializer_list<const char*> kws) const
    {
        for (const char* k : kws)
            if (isKw(k)) return true;
        return false;
    }
    // The operator of AOps at the cursor (not consumed), or -1.
    template <size_t N>
    int opAt(const OpWord (&AOps)[N]) const
    {
        for (const OpWord& o : AOps)
            if (o.Keyword ? isKw(o.Text) : isSym(o.Text)) return o.Op;
        return -1;
    }
    static QString tokText(const Token& t)
    {
        if (t.Kind == tkEOF) return QStringLiteral("end of file");
        if (t.Kind == tkNL) return QStringLiteral("end of line");
        if (t.Kind == tkString) return QChar(D::QuoteChar) + t.Text + QChar(D::QuoteChar);
        if (t.Kind == tkInt || t.Kind == tkFloat) return t.Value.ToString();
        return t.Text;
    }
    [[noreturn]] void expected(const QString& what) const
    {
        fail(QStringLiteral("%1 expected but %2 found").arg(what, tokText(cur())), cur().Line, cur().Col);
    }
    void expectSym(const char* s)
    {
        if (!isSym(s)) expected(QStringLiteral("'%1'").arg(QLatin1String(s)));
        ++Pos;
    }
    // Keyword k, shown as AShown in the error.
    void expectWord(const char* k, const QString& AShown)
    {
        if (!isKw(k)) expected(QStringLiteral("'%1'").arg(AShown));
        ++Pos;
    }
    QString identifier()
    {
        if (cur().Kind != tkIdent || D::isReserved(cur().Lower)) expected(QStringLiteral("Identifier"));
        return Toks[Pos++].Text;
    }
    // Arguments after "(" up to and with the ")"; each goes to AAdd.
    template <class AddFn>
    void argumentList(AddFn AAdd)
    {
        if (!isSym(")")) {
            AAdd(self().expression());
            while (isSym(",")) {
                ++Pos;
                AAdd(self().expression());
            }
        }
        expectSym(")");
    }

    // ---- Nodes -------------------------------------------------------------
    TqsNodeP node(TqsNodeKind k, const Token& t) { return std::make_unique<TqsNode>(k, t.Line, t.Col); }
    TqsNodeP node(TqsNodeKind k, const TqsNode& n) { return std::make_unique<TqsNode>(k, n.Line, n.Col); }
    TqsNodeP nameNode(const QString& AName, const Token& t)
    {
        auto n = node(nkName, t);
        n->Name = AName;
        return n;
    }
    TqsNodeP binary(uint8_t op, TqsNodeP a, TqsNodeP b, const Token& at)
    {
        auto n = node(nkBinary, at);
        n->Op = op;
        n->Add(std::move(a));
        n->Add(std::move(b));
        return n;
    }
    TqsNodeP unary(uint8_t op, TqsNodeP a, const Token& at)
    {
        auto n = node(nkUnary, at);
        n->Op = op;
        n->Add(std::move(a));
        return n;
    }
    // A deep copy, where one parsed tree serves in two places; without
    // recursion, since chains such as a.b.c... are as deep as they are long.
    static TqsNodeP clone(const TqsNode& n)
    {
        auto copyOne = [](const TqsNode& a) {
            auto c = std::make_unique<TqsNode>(a.Kind, a.Line, a.Col);
            c->Op = a.Op;
            c->Flag = a.Flag;
            c->Name = a.Name;
            c->Name2 = a.Name2;
            c->Value = a.Value;
            return c;
        };
        TqsNodeP root = copyOne(n);
        std::vector<std::pair<const TqsNode*, TqsNode*>> work{{&n, root.get()}};
        while (!work.empty()) {
            const auto [from, to] = work.back();
            work.pop_back();
            for (const auto& k : from->Kids) work.emplace_back(k.get(), to->Add(copyOne(*k)));
        }
        return root;
    }
    // Left-associative operators of one level: operands from ANext,
    // operators picked by AOp from the cursor (-1: none).
    template <class NextFn, class OpFn>
    TqsNodeP leftAssoc(NextFn ANext, OpFn AOp)
    {
        TqsNodeP l = ANext();
        for (;;) {
            const Token& t = cur();
            const int op = AOp();
            if (op < 0) return l;
            ++Pos;
            l = binary(uint8_t(op), std::move(l), ANext(), t);
        }
    }

    // ---- The program -------------------------------------------------------
    // A source that is one expression: its value goes to AResult.
    static void setBareExpression(TqsAstProgram& AProg, TqsNodeP e, const QString& AResult)
    {
        AProg.BareExpression = true;
        auto body = std::make_unique<TqsNode>(nkBlock, e->Line, e->Col);
        auto asg = std::make_unique<TqsNode>(nkAssign, e->Line, e->Col);
        auto res = std::make_unique<TqsNode>(nkName, e->Line, e->Col);
        res->Name = AResult;
        asg->Add(std::move(res));
        asg->Add(std::move(e));
        body->Add(std::move(asg));
        AProg.Main.Body = std::move(body);
    }
    // Runs AParse over the unit AName; errors from it name the unit.
    template <class ParseFn>
    static void inUnit(const QString& AName, ParseFn AParse)
    {
        try {
            AParse();
        } catch (EqsError& e) {
            if (e.UnitName.isEmpty()) e.UnitName = AName;
            throw;
        }
    }

    std::vector<Token> Toks;
    size_t Pos = 0;
    int Depth = 0;        // recursive steps in progress (Nest)
    bool TooDeep = false; // a Nest failed: a second way of parsing fails as well
};

} // namespace qsParse
