#include "model/qvCheckBoxProperty.h"

#include "model/StExpression/StExpr.h"
#include "base/qvNumberFormat.h"
#include "model/qvNumberProperty.h"

namespace {
void SetCheckBoxIds(QStringList& AList, std::initializer_list<const char*> AIds)
{
    AList.clear();
    for (const char* s : AIds)
        AList << QString::fromLatin1(s);
}

// The run-time's text-to-Boolean conversion: "True" or "False" in any case,
// or a number (non-zero is true).
bool TryTextToBool(const QString& AText, bool& AValue)
{
    if (IsBool(AText)) {
        AValue = AText.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        return true;
    }
    double d = 0;
    if (TryStrToFloat(AText, d)) {
        AValue = d != 0;
        return true;
    }
    return false;
}

bool TryEvaluate(const QString& AText, long double& AValue)
{
    try {
        TStExpression& e = PropertyKindsEvaluator();
        e.SetExpression(AText);
        AValue = e.AnalyzeExpression();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Character codes in order, with a to z taken as A to Z.
int CompareTextAscii(const QString& A, const QString& B)
{
    const qsizetype n = std::min(A.size(), B.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t a = A[i].unicode(), b = B[i].unicode();
        if (a >= u'a' && a <= u'z')
            a -= 32;
        if (b >= u'a' && b <= u'z')
            b -= 32;
        if (a != b)
            return a < b ? -1 : 1;
    }
    return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

QString StripQuotes(const QString& AText)
{
    if (!AText.isEmpty() && AText.startsWith(QLatin1Char('\'')) && AText.endsWith(QLatin1Char('\'')))
        return AText.size() >= 2 ? AText.mid(1, AText.size() - 2) : QString();
    return AText;
}

// The group opening at AOpen is a function's argument list: a name stands
// right before the "(" ("and" and "or" are no names).
bool IsArgumentList(const QString& AText, qsizetype AOpen)
{
    qsizetype b = AOpen;
    while (b > 0 && (AText[b - 1].isLetterOrNumber() || AText[b - 1] == QLatin1Char('_')))
        --b;
    if (b == AOpen || !(AText[b].isLetter() || AText[b] == QLatin1Char('_')))
        return false;
    const QString name = AText.mid(b, AOpen - b);
    return name.compare(QLatin1String("and"), Qt::CaseInsensitive) != 0 &&
           name.compare(QLatin1String("or"), Qt::CaseInsensitive) != 0;
}

enum TCompareOp { coGE, coLE, coNE, coGT, coLT, coEQ };
const char* const cOperators[] = {">=", "<=", "<>", ">", "<", "="};

template <class T>
bool ApplyOperator(TCompareOp AOp, const T& A, const T& B)
{
    switch (AOp) {
    case coGE: return A >= B;
    case coLE: return A <= B;
    case coNE: return A != B;
    case coGT: return A > B;
    case coLT: return A < B;
    case coEQ: return A == B;
    }
    return false;
}
}

bool IsBool(const QString& AText)
{
    return AText.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           AText.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

QV_IMPLEMENT_CLASS(TqvCheckBoxProperty, TqvProperty)
void TqvCheckBoxProperty::GetClassIdentifiers(QStringList& AList) { SetCheckBoxIds(AList, {"CheckBoxProperty", "TqvCheckBoxProperty"}); }
void TqvCheckBoxProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetCheckBoxIds(AList, {"CheckBox", "CheckBoxProperty", "TqvCheckBoxProperty"}); }
bool TqvCheckBoxProperty::UserSelectable() { return true; }

void TqvCheckBoxProperty::OnNew()
{
    TqvProperty::OnNew();
    SetFormula(QStringLiteral("False"));
}

void TqvCheckBoxProperty::Calculate(const QString& AValue, Value& AResult)
{
    AResult = Value(false);
    if (FExpression) {
        CalculateExpressionMode(this, AValue, AResult);
        return;
    }
    bool b = false;
    if (TryTextToBool(AValue, b)) {
        AResult = Value(b);
        return;
    }
    // Groups reduce from the innermost outwards. A group holding arithmetic
    // (as in "(2+3)*2 > 9") or a function's argument list (as in
    // "max(1,2) = 2") stays as it is, so the comparison around it evaluates it
    // as part of its side. A reduced group's word is no arithmetic, though the
    // evaluator knows "true" and "false".
    QString s = QLatin1Char('(') + AValue + QLatin1Char(')');
    qsizetype i = 0;
    while ((i = s.indexOf(QLatin1Char(')'), i)) >= 0) {
        qsizetype j = i - 1;
        for (int depth = 0; j >= 0; --j) {
            if (s[j] == QLatin1Char(')')) {
                ++depth;
            } else if (s[j] == QLatin1Char('(')) {
                if (depth == 0)
                    break;
                --depth;
            }
        }
        if (j < 0) {
            ++i;
            continue;
        }
        if (IsArgumentList(s, j)) {
            ++i;
            continue;
        }
        QString inner = s.mid(j + 1, i - j - 1);
        long double unused = 0;
        const QString trimmed = inner.trimmed();
        if (!trimmed.isEmpty() && !IsBool(trimmed) && TryEvaluate(inner, unused)) {
            ++i;
            continue;
        }
        BoolParse(inner);
        s.replace(j, i - j + 1, inner);
        i = j + inner.size();
    }
    if (TryTextToBool(s.trimmed(), b))
        AResult = Value(b);
}

namespace {
// One comparison, numeric when both sides evaluate, else textual; false
// without an operator.
bool CompareCondition(const QString& AText)
{
    for (int op = coGE; op <= coEQ; ++op) {
        const QLatin1String opText(cOperators[op]);
        const qsizetype at = AText.indexOf(opText);
        if (at < 0)
            continue;
        const QString left = AText.left(at).trimmed();
        const QString right = AText.mid(at + opText.size()).trimmed();
        long double a = 0, b = 0;
        if (TryEvaluate(left, a) && TryEvaluate(right, b))
            return ApplyOperator(TCompareOp(op), a, b);
        return ApplyOperator(TCompareOp(op), CompareTextAscii(StripQuotes(left), StripQuotes(right)), 0);
    }
    return false;
}

// A text with blanks trimmed that is a Boolean word; such a part keeps its
// own value.
bool BoolWord(QStringView AText, bool& AValue)
{
    const QStringView t = AText.trimmed();
    if (t.size() > 5 || !IsBool(t.toString()))
        return false;
    return TryTextToBool(t.toString(), AValue);
}

// The parts of AText[AFrom..] joined by ASeparator, each valued by APart,
// combined with "or" (AAny) or "and". The first separator splits; the rest
// after it is taken up again as a whole (a Boolean word keeps its value),
// one part after the other, so a long chain uses no more stack than a short
// one.
template <class TPart>
bool Chain(const QString& AText, QLatin1String ASeparator, bool AAny, TPart APart)
{
    bool result = !AAny;
    qsizetype from = 0;
    for (;;) {
        const QStringView rest = QStringView(AText).mid(from);
        bool word = false;
        bool value = false;
        if (BoolWord(rest, word)) {
            value = word;
        } else {
            const qsizetype p = AText.indexOf(ASeparator, from, Qt::CaseInsensitive);
            if (p < 0) {
                value = APart(rest.toString());
            } else {
                const QString left = AText.mid(from, p - from).trimmed();
                value = BoolWord(left, word) ? word : APart(left);
                result = AAny ? (result || value) : (result && value);
                from = p + ASeparator.size();
                // The rest trimmed, as a part of its own.
                while (from < AText.size() && AText.at(from).isSpace())
                    ++from;
                continue;
            }
        }
        return AAny ? (result || value) : (result && value);
    }
}
} // namespace

void TqvCheckBoxProperty::BoolParse(QString& AText)
{
    // A Boolean word between blanks (a group reduced before) stays as it is,
    // so redundant parentheses keep their value.
    if (IsBool(AText.trimmed()))
        return;
    const bool answer = Chain(AText, QLatin1String(" or "), true, [](const QString& APart) {
        return Chain(APart, QLatin1String(" and "), false, [](const QString& ACondition) {
            return CompareCondition(ACondition);
        });
    });
    AText = answer ? QStringLiteral(" True ") : QStringLiteral(" False ");
}
