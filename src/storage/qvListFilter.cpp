/*
 * Turns a filter text into a tree of conditions once, then tests rows against that tree. The
 * parser descends from Or through And and Factor to Comparison, so the call order itself gives AND
 * its precedence, and all of these methods move the one position FPos forward. Evaluate walks the
 * finished tree for each row, and the type of the parsed literal decides whether Compare works on
 * numbers, dates or texts. Syntax errors surface in the constructor, while an unknown column shows
 * only when a row is tested.
 */
#include "storage/qvListFilter.h"

#include <QDate>
#include <QRegularExpression>

#include <functional>
#include <vector>

// The kind decides which members count: And and Or use both branches, Not uses Left alone, Compare
// uses Field, Op and Value, and IsNull uses Field and Negated.
struct TqvListFilter::Node
{
    enum Kind { And, Or, Not, Compare, IsNull } K = Compare;
    std::unique_ptr<Node> Left, Right;
    QString Field;
    QString Op;
    QVariant Value;
    bool Negated = false;
};

namespace {
using Node = TqvListFilter::Node;

class Parser
{
public:
    explicit Parser(const QString& AText) : FText(AText) {}

    std::unique_ptr<Node> Parse()
    {
        auto n = Or();
        SkipBlanks();
        // Or stops at the first text it cannot use, so anything left over is an error: "A=1 B=2"
        // fails at position 5, counted from 1.
        if (FPos < FText.size())
            Fail(QStringLiteral("unexpected text at position ") + QString::number(FPos + 1));
        return n;
    }

private:
    [[noreturn]] void Fail(const QString& AWhy) const
    {
        // A long filter is shortened so the message stays readable.
        const QString text = FText.size() > 200 ? FText.left(200) + QChar(0x2026) : FText;
        throw EqvFilterError(QStringLiteral("The filter \"") + text + QStringLiteral("\" cannot be read: ") + AWhy);
    }
    void SkipBlanks()
    {
        while (FPos < FText.size() && FText[FPos].isSpace())
            ++FPos;
    }
    // A keyword (AND, OR, NOT, LIKE, IS, NULL) followed by no name character.
    bool Keyword(const char* AWord)
    {
        SkipBlanks();
        const QString w = QLatin1String(AWord);
        if (FText.mid(FPos, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        // The next character is checked so that "ORDER" is not taken as OR followed by "DER". FPos
        // moves past the word only on a match; a miss has skipped blanks at most, so callers can
        // try one keyword after another.
        const qsizetype end = FPos + w.size();
        if (end < FText.size() && (FText[end].isLetterOrNumber() || FText[end] == QLatin1Char('_')))
            return false;
        FPos = end;
        return true;
    }
    bool Symbol(QChar C)
    {
        SkipBlanks();
        if (FPos < FText.size() && FText[FPos] == C) {
            ++FPos;
            return true;
        }
        return false;
    }
    // Each "(" or NOT nests the parser (and later the evaluation) one level
    // deeper, and each AND or OR adds a level to the tree: both are bounded,
    // so a hostile filter is refused rather than running out of stack.
    static constexpr int cMaxNesting = 256;
    static constexpr int cMaxOperators = 10000;
    // Counts the current depth, not a total: the destructor gives the level back, so "(A=1) OR
    // (B=2)" never gets deeper than 1.
    class Nest
    {
    public:
        explicit Nest(Parser& AParser) : FParser(AParser)
        {
            if (++FParser.FDepth > cMaxNesting)
                FParser.Fail(QStringLiteral("it nests more than ") + QString::number(cMaxNesting) +
                             QStringLiteral(" levels of \"(\" or NOT"));
        }
        ~Nest() { --FParser.FDepth; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;

    private:
        Parser& FParser;
    };
    // This count never goes down. Evaluate walks a run of one operator in a loop, but destroying
    // the tree still recurses once per Left link, so the length of a chain has to be bounded as
    // well.
    void CountOperator()
    {
        if (++FOperators > cMaxOperators)
            Fail(QStringLiteral("it joins more than ") + QString::number(cMaxOperators) +
                 QStringLiteral(" conditions with AND or OR"));
    }
    std::unique_ptr<Node> Or()
    {
        auto left = And();
        // Each further OR takes the tree built so far as its left branch. "A=1 OR B=2 AND C=3"
        // becomes Or(A=1, And(B=2, C=3)), because And has already consumed the AND before this
        // loop looks again.
        while (Keyword("OR")) {
            CountOperator();
            auto n = std::make_unique<Node>();
            n->K = Node::Or;
            n->Left = std::move(left);
            n->Right = And();
            left = std::move(n);
        }
        return left;
    }
    std::unique_ptr<Node> And()
    {
        auto left = Factor();
        while (Keyword("AND")) {
            CountOperator();
            auto n = std::make_unique<Node>();
            n->K = Node::And;
            n->Left = std::move(left);
            n->Right = Factor();
            left = std::move(n);
        }
        return left;
    }
    std::unique_ptr<Node> Factor()
    {
        // NOT binds tighter than AND, since it takes just one factor: "NOT A=1 AND B=2" negates
        // only the first comparison. A column called NOT has to be written in brackets, because
        // the keyword is tried first.
        if (Keyword("NOT")) {
            const Nest nest(*this);
            auto n = std::make_unique<Node>();
            n->K = Node::Not;
            n->Left = Factor();
            return n;
        }
        if (Symbol(QLatin1Char('('))) {
            const Nest nest(*this);
            auto n = Or();
            if (!Symbol(QLatin1Char(')')))
                Fail(QStringLiteral("a \")\" is missing"));
            return n;
        }
        return Comparison();
    }
    QString FieldName()
    {
        SkipBlanks();
        // Brackets admit names with blanks or signs, such as [Due Date]; the text up to the next
        // "]" is taken unchanged, blanks included.
        if (Symbol(QLatin1Char('['))) {
            const qsizetype end = FText.indexOf(QLatin1Char(']'), FPos);
            if (end < 0)
                Fail(QStringLiteral("a \"]\" is missing"));
            const QString name = FText.mid(FPos, end - FPos);
            FPos = end + 1;
            return name;
        }
        const qsizetype start = FPos;
        while (FPos < FText.size() && (FText[FPos].isLetterOrNumber() || FText[FPos] == QLatin1Char('_')))
            ++FPos;
        if (FPos == start)
            Fail(QStringLiteral("a column name is missing at position ") + QString::number(start + 1));
        return FText.mid(start, FPos - start);
    }
    QString Operator()
    {
        SkipBlanks();
        // Two-character operators come first; otherwise "<=5" would be read as "<" with the value
        // "=5". "!=" is stored as "<>", so the evaluation knows a single spelling.
        for (const char* op : {"<>", "!=", "<=", ">=", "=", "<", ">"}) {
            const QString o = QLatin1String(op);
            if (FText.mid(FPos, o.size()) == o) {
                FPos += o.size();
                return o == QLatin1String("!=") ? QStringLiteral("<>") : o;
            }
        }
        if (Keyword("LIKE"))
            return QStringLiteral("LIKE");
        Fail(QStringLiteral("a comparison is missing at position ") + QString::number(FPos + 1));
    }
    QVariant Literal()
    {
        SkipBlanks();
        if (FPos >= FText.size())
            Fail(QStringLiteral("a value is missing"));
        const QChar c = FText[FPos];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('#')) {
            QString value;
            ++FPos;
            for (;;) {
                if (FPos >= FText.size())
                    Fail(QStringLiteral("a closing ") + c + QStringLiteral(" is missing"));
                // 'O''Brien' gives O'Brien. Between # signs nothing is doubled, and the next #
                // ends the date.
                if (FText[FPos] == c) {
                    // A doubled quote stands for one.
                    if (c != QLatin1Char('#') && FPos + 1 < FText.size() && FText[FPos + 1] == c) {
                        value += c;
                        FPos += 2;
                        continue;
                    }
                    ++FPos;
                    break;
                }
                value += FText[FPos++];
            }
            if (c == QLatin1Char('#')) {
                // The ISO form is tried before month/day/year, so #2024-03-05# and #3/5/2024# both
                // mean 5 March 2024.
                QDate d = QDate::fromString(value.trimmed(), Qt::ISODate);
                if (!d.isValid())
                    d = QDate::fromString(value.trimmed(), QStringLiteral("M/d/yyyy"));
                if (!d.isValid())
                    Fail(QStringLiteral("the date #") + value + QStringLiteral("# is not valid"));
                return d;
            }
            return value;
        }
        const qsizetype start = FPos;
        // A bare value ends at a blank or ")", which leaves the bracket in "(A=5)" for Factor to
        // consume.
        while (FPos < FText.size() && !FText[FPos].isSpace() && FText[FPos] != QLatin1Char(')'))
            ++FPos;
        const QString word = FText.mid(start, FPos - start);
        bool ok = false;
        const double d = word.toDouble(&ok);
        if (!ok)
            Fail(QStringLiteral("the value ") + word + QStringLiteral(" is neither a number nor quoted"));
        return d;
    }
    std::unique_ptr<Node> Comparison()
    {
        auto n = std::make_unique<Node>();
        n->Field = FieldName();
        if (Keyword("IS")) {
            n->K = Node::IsNull;
            n->Negated = Keyword("NOT");
            if (!Keyword("NULL"))
                Fail(QStringLiteral("NULL is missing after IS"));
            return n;
        }
        n->K = Node::Compare;
        n->Op = Operator();
        // "A = NULL" becomes the same node as "A IS NULL", and "A <> NULL" the same as "A IS NOT
        // NULL"; as an ordinary comparison neither could pass a NULL.
        if (Keyword("NULL")) {
            n->K = Node::IsNull;
            n->Negated = n->Op == QLatin1String("<>");
            return n;
        }
        n->Value = Literal();
        return n;
    }

    const QString FText;
    qsizetype FPos = 0;
    int FDepth = 0;
    int FOperators = 0;
};

bool AsNumber(const QVariant& AValue, double& AResult)
{
    if (AValue.isNull())
        return false;
    bool ok = false;
    AResult = AValue.toString().trimmed().toDouble(&ok);
    return ok;
}

int Compare(const QVariant& ARow, const QVariant& AValue)
{
    double a = 0, b = 0;
    // Only an unquoted number in the filter compares by value. A row text "10" is greater than 9,
    // but against the quoted '9' it is compared as text and comes first. A row value that is no
    // number also falls through to the text comparison.
    if (AValue.typeId() == QMetaType::Double && AsNumber(ARow, a) && AsNumber(AValue, b))
        return a < b ? -1 : (a > b ? 1 : 0);
    if (AValue.typeId() == QMetaType::QDate) {
        QDate d = ARow.toDate();
        // For row texts that toDate does not read, the first ten characters are tried, which cuts
        // a time off "2024-03-05 14:30".
        if (!d.isValid())
            d = QDate::fromString(ARow.toString().left(10), Qt::ISODate);
        const QDate v = AValue.toDate();
        return d < v ? -1 : (d > v ? 1 : 0);
    }
    return ARow.toString().compare(AValue.toString(), Qt::CaseInsensitive);
}

bool Like(const QString& AText, const QString& APattern)
{
    QString re;
    for (QChar c : APattern) {
        // "%" and "*" stand for any run of characters; every other
        // character, "_" and "?" included, stands for itself.
        if (c == QLatin1Char('*') || c == QLatin1Char('%'))
            re += QStringLiteral(".*");
        else
            re += QRegularExpression::escape(QString(c));
    }
    // The pattern must cover the whole text: "Smith*" matches "Smithson" but not "Blacksmith". A
    // wildcard also matches nothing at all, and it runs across line breaks.
    const QRegularExpression expr(QRegularExpression::anchoredPattern(re),
                                  QRegularExpression::CaseInsensitiveOption |
                                      QRegularExpression::DotMatchesEverythingOption);
    return expr.match(AText).hasMatch();
}

bool Evaluate(const Node* N, const QStringList& AFields, const QVariantList& ARow)
{
    switch (N->K) {
    case Node::And:
    case Node::Or: {
        // A run of one operator is a left-deep chain (thousands of links in a
        // long list of conditions): walk it in a loop, not one call per link.
        std::vector<const Node*> rights;
        // For "A OR B OR C" this collects C, then B, and ends with n at A. Going through the list
        // backwards therefore tests A, B, C in written order. The walk stops once the result is
        // settled, so a column missing from the row raises nothing if its condition is not
        // reached.
        const Node* n = N;
        for (; n->K == N->K; n = n->Left.get())
            rights.push_back(n->Right.get());
        bool value = Evaluate(n, AFields, ARow);
        for (auto it = rights.rbegin(); it != rights.rend(); ++it) {
            if (N->K == Node::And ? !value : value)
                break;
            value = Evaluate(*it, AFields, ARow);
        }
        return value;
    }
    case Node::Not:
        // A comparison with NULL is plain false, so NOT turns it into true: for a NULL in A, "NOT
        // A=1" passes while "A<>1" does not.
        return !Evaluate(N->Left.get(), AFields, ARow);
    default:
        break;
    }
    qsizetype index = -1;
    // With duplicate field names the first one wins. A name beyond the end of a short row counts
    // as missing, like an unknown one.
    for (qsizetype i = 0; i < AFields.size() && index < 0; ++i)
        if (AFields[i].compare(N->Field, Qt::CaseInsensitive) == 0)
            index = i;
    if (index < 0 || index >= ARow.size())
        throw EqvFilterError(QStringLiteral("The filter names the column ") + N->Field +
                             QStringLiteral(", which the list does not have."));
    const QVariant& v = ARow.at(index);
    if (N->K == Node::IsNull)
        return v.isNull() != N->Negated;
    // NULL passes no comparison.
    if (v.isNull())
        return false;
    if (N->Op == QLatin1String("LIKE"))
        return Like(v.toString(), N->Value.toString());
    const int c = Compare(v, N->Value);
    if (N->Op == QLatin1String("="))
        return c == 0;
    if (N->Op == QLatin1String("<>"))
        return c != 0;
    if (N->Op == QLatin1String("<"))
        return c < 0;
    if (N->Op == QLatin1String(">"))
        return c > 0;
    if (N->Op == QLatin1String("<="))
        return c <= 0;
    return c >= 0;
}
}

TqvListFilter::TqvListFilter(const QString& AFilter) : FRoot(Parser(AFilter).Parse()) {}

// Defined here because destroying FRoot needs the complete Node, which the header only declares.
TqvListFilter::~TqvListFilter() = default;

bool TqvListFilter::Matches(const QStringList& AFields, const QVariantList& ARow) const
{
    return Evaluate(FRoot.get(), AFields, ARow);
}
