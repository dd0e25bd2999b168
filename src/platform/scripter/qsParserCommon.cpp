/*
 * Turns the characters at the shared cursor P into token contents for the dialects' lexers. Each
 * scanner fills in kind and value and leaves P just past what it read, while the token's line and
 * column must be set beforehand, because errors are reported there through fail, which throws.
 */
#include "platform/scripter/qsParserCommon.h"

namespace qsParse {

void fail(const QString& AMsg, int ALine, int ACol)
{
    throw EqsError(AMsg, QStringLiteral("ECompileError"), ALine, ACol);
}

// Accepts a leading digit and yields an empty name if no name character is at P, so the caller
// must check the first character.
void ScannerBase::identifier(Token& t)
{
    const int b = P;
    while (P < S.size() && (S[P].isLetterOrNumber() || S[P] == QLatin1Char('_'))) ++P;
    t.Kind = tkIdent;
    t.Text = S.mid(b, P - b);
    t.Lower = t.Text.toLower();
}

void ScannerBase::hexDigits(Token& t)
{
    const int b = P;
    while (P < S.size() && isHex(S[P])) ++P;
    bool ok = false;
    const qulonglong v = S.mid(b, P - b).toULongLong(&ok, 16);
    // Fails on no digits as well as on more than 64 bits; FFFFFFFFFFFFFFFF still fits and becomes
    // -1 in the signed value.
    if (!ok) fail(QStringLiteral("Invalid number"), t.Line, t.Col);
    t.Kind = tkInt;
    t.Value = TqsVariant(int64_t(v));
}

void ScannerBase::decimal(Token& t)
{
    const int b = P;
    while (P < S.size() && S[P].isDigit()) ++P;
    bool isFloat = false;
    // The point needs a digit after it, so "1..5" gives 1 and leaves both points unread.
    if (P + 1 < S.size() && S[P] == QLatin1Char('.') && S[P + 1].isDigit()) {
        isFloat = true;
        ++P;
        while (P < S.size() && S[P].isDigit()) ++P;
    }
    if (P < S.size() && (S[P] == QLatin1Char('e') || S[P] == QLatin1Char('E'))) {
        // Looks ahead with q so that P stays on the "e" when no exponent digits follow: "2e+"
        // gives the integer 2.
        int q = P + 1;
        if (q < S.size() && (S[q] == QLatin1Char('+') || S[q] == QLatin1Char('-'))) ++q;
        if (q < S.size() && S[q].isDigit()) {
            isFloat = true;
            P = q;
            while (P < S.size() && S[P].isDigit()) ++P;
        }
    }
    const QString text = S.mid(b, P - b);
    bool ok = false;
    if (!isFloat) {
        const qlonglong v = text.toLongLong(&ok);
        if (ok) {
            t.Kind = tkInt;
            t.Value = TqsVariant(int64_t(v));
            return;
        }
    }
    // Integers too large for 64 bits also arrive here and become floats.
    const double d = text.toDouble(&ok); // always "." in source
    if (!ok) fail(QStringLiteral("Invalid number"), t.Line, t.Col);
    t.Kind = tkFloat;
    t.Value = TqsVariant(d);
}

void ScannerBase::quoted(QString& AValue, QChar AQuote, const Token& t)
{
    ++P;
    for (;;) {
        if (P >= S.size() || S[P] == QLatin1Char('\n')) fail(QStringLiteral("Unterminated string"), t.Line, t.Col);
        if (S[P] == AQuote) {
            if (P + 1 < S.size() && S[P + 1] == AQuote) {
                AValue += AQuote;
                P += 2;
                continue;
            }
            ++P;
            return;
        }
        AValue += S[P++];
    }
}

void ScannerBase::setString(Token& t, const QString& AValue)
{
    t.Kind = tkString;
    t.Value = TqsVariant(AValue);
    t.Text = AValue;
}

void ScannerBase::symbol(Token& t, const char* const* ATwo, QStringView ASingle)
{
    t.Kind = tkSym;
    // Pairs are tried first, otherwise a listed "<=" would split into "<" and "=".
    for (int i = 0; ATwo[i]; ++i)
        if (S.mid(P, 2) == QLatin1String(ATwo[i])) {
            t.Text = QLatin1String(ATwo[i]);
            break;
        }
    if (t.Text.isEmpty()) {
        const QChar c = S[P];
        if (!ASingle.contains(c)) fail(QStringLiteral("Illegal character in input file: '%1'").arg(c), t.Line, t.Col);
        t.Text = QString(c);
    }
    P += int(t.Text.size());
    t.Lower = t.Text;
}

} // namespace qsParse
