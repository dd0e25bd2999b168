/*
 * Gives scripts of the Basic-like dialect their string, conversion, array and dialog functions,
 * and the vb constants that go with them. One pass registers everything through two small lambdas
 * that forward to the engine; later a call runs its handler, which reads the arguments from the
 * call context, checks them and sets a result. The helpers ahead of the registration hold the
 * shared checks and report bad input by throwing EqsError. Handlers keep no state between calls.
 * Positions are 1-based for scripts and turn 0-based just before they reach QString.
 */
#include "platform/scripter/qsBasicLib.h"

#include "base/qvBaseServices.h"

#include <cmath>

namespace {

using Ctx = TqsCallContext;

[[noreturn]] void invalidCall() { throw EqsError(QStringLiteral("Invalid procedure call or argument")); }
[[noreturn]] void typeMismatch() { throw EqsError(QStringLiteral("Type mismatch"), QStringLiteral("EVariantError")); }

// A count or position argument: negative ones are invalid.
int64_t nonNegative(const Ctx& c, int AIndex)
{
    const int64_t n = c.ArgInt(AIndex);
    if (n < 0)
        invalidCall();
    return n;
}

// Caps at the top end only, so the value must already be zero or more; a huge count such as
// 5000000000 becomes 2147483647, which QString takes as up to the end of the text.
int clampToInt(int64_t AValue) { return int(std::min<int64_t>(AValue, INT32_MAX)); }

// Basic's CInt and CLng: halves to even, 32 bits.
int64_t toInt32(const TqsVariant& AValue)
{
    // With the default rounding mode nearbyint sends halves to the even neighbour, so 2.5 gives 2
    // and 3.5 gives 4. The range is tested after rounding, so 2147483647.4 still fits while
    // 2147483647.5 overflows.
    const double d = std::nearbyint(AValue.ToDouble());
    if (!std::isfinite(d) || d < INT32_MIN || d > INT32_MAX)
        throw EqsError(QStringLiteral("Overflow"), QStringLiteral("ERangeError"));
    return int64_t(d);
}

const TqsArray& arrayArg(const Ctx& c, int AIndex)
{
    const TqsVariant& v = c.Arg(AIndex);
    if (v.Type != vtArray)
        typeMismatch();
    return *v.Arr();
}

QString blanksTrimmed(const QString& S, bool ALeft, bool ARight)
{
    // Only U+0020 counts as a blank, so tabs and line ends stay. The b < e and e > b tests stop a
    // text of blanks alone at an empty range instead of running past its ends.
    int b = 0, e = int(S.size());
    while (ALeft && b < e && S[b] == QLatin1Char(' '))
        ++b;
    while (ARight && e > b && S[e - 1] == QLatin1Char(' '))
        --e;
    return S.mid(b, e - b);
}

Qt::CaseSensitivity compareMode(const Ctx& c, int AIndex)
{
    return c.ArgCount() > AIndex && c.ArgInt(AIndex) == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

// The dialog type and buttons of a MsgBox style value.
void msgBoxStyle(int64_t AStyle, TMsgDlgType& AType, TMsgDlgButtons& AButtons)
{
    // The low three bits pick the buttons and bits 4 to 6 the icon, so a script adds one value of
    // each kind. For vbYesNo + vbQuestion, 4 + 32 = 36: 36 & 7 is 4, Yes and No, and 36 & 0x70 is
    // 32, a confirmation. Values without a case fall back to OK and the custom type.
    switch (AStyle & 7) {
    case 1: AButtons = mbOK | mbCancel; break;
    case 2: AButtons = mbAbort | mbRetry | mbIgnore; break;
    case 3: AButtons = mbYes | mbNo | mbCancel; break;
    case 4: AButtons = mbYes | mbNo; break;
    case 5: AButtons = mbRetry | mbCancel; break;
    default: AButtons = mbOK; break;
    }
    switch (AStyle & 0x70) {
    case 16: AType = mtError; break;
    case 32: AType = mtConfirmation; break;
    case 48: AType = mtWarning; break;
    case 64: AType = mtInformation; break;
    default: AType = mtCustom; break;
    }
}

} // namespace

void qsInitBasicBuiltins(TqsEngine& E)
{
    // args is the largest number of arguments and optional how many of the last ones may be left
    // out, so InStr with 4 and 2 takes two to four. Handlers ask ArgCount before they read an
    // optional one.
    auto fn = [&E](const char* name, int args, TqsHandler h, int optional = 0) {
        return E.DefineMethod(QLatin1String(name), args, tkVariant, nullptr, std::move(h), optional);
    };
    auto k = [&E](const char* name, TqsVariant v) { E.AddConstant(QLatin1String(name), v); };

    // ---- Strings
    fn("Len", 1, [](Ctx& c) {
        const TqsVariant& v = c.Arg(0);
        if (v.Type == vtArray)
            c.SetResult(TqsVariant(int64_t(v.Arr()->Items.size())));
        else
            c.SetResult(TqsVariant(int64_t(v.ToString().size())));
    });
    fn("Mid", 3, [](Ctx& c) {
        const QString s = c.ArgString(0);
        const int64_t start = c.ArgInt(1);
        if (start < 1)
            invalidCall();
        const int64_t n = c.ArgCount() > 2 ? nonNegative(c, 2) : INT32_MAX;
        // Mid("abcdef", 3, 2) reads from index 2 and gives "cd". A start past the end gives an
        // empty text, and testing it as int64_t first keeps the narrowing to int in range.
        c.SetResult(TqsVariant(start > s.size() ? QString() : s.mid(int(start - 1), clampToInt(n))));
    }, 1);
    fn("Left", 2, [](Ctx& c) { c.SetResult(TqsVariant(c.ArgString(0).left(clampToInt(nonNegative(c, 1))))); });
    fn("Right", 2, [](Ctx& c) { c.SetResult(TqsVariant(c.ArgString(0).right(clampToInt(nonNegative(c, 1))))); });
    fn("InStr", 4, [](Ctx& c) {
        // InStr(s, find) or InStr(start, s, find[, compare]).
        int64_t start = 1;
        int first = 0;
        if (c.ArgCount() > 2) {
            start = c.ArgInt(0);
            if (start < 1)
                invalidCall();
            first = 1;
        }
        const QString s = c.ArgString(first), find = c.ArgString(first + 1);
        if (start > s.size()) {
            c.SetResult(TqsVariant(int64_t(0)));
            return;
        }
        if (find.isEmpty()) {
            c.SetResult(TqsVariant(start));
            return;
        }
        // The search begins at start - 1 and the result goes back to 1-based: InStr(3, "abcabc",
        // "a") finds index 3 and gives 4. A miss is -1, so adding 1 makes it 0.
        c.SetResult(TqsVariant(int64_t(s.indexOf(find, int(start - 1), compareMode(c, 3)) + 1)));
    }, 2);
    fn("UCase", 1, [](Ctx& c) { c.SetResult(TqsVariant(c.ArgString(0).toUpper())); });
    fn("LCase", 1, [](Ctx& c) { c.SetResult(TqsVariant(c.ArgString(0).toLower())); });
    fn("Trim", 1, [](Ctx& c) { c.SetResult(TqsVariant(blanksTrimmed(c.ArgString(0), true, true))); });
    fn("LTrim", 1, [](Ctx& c) { c.SetResult(TqsVariant(blanksTrimmed(c.ArgString(0), true, false))); });
    fn("RTrim", 1, [](Ctx& c) { c.SetResult(TqsVariant(blanksTrimmed(c.ArgString(0), false, true))); });
    fn("Replace", 6, [](Ctx& c) {
        const QString s = c.ArgString(0), find = c.ArgString(1), with = c.ArgString(2);
        const int64_t start = c.ArgCount() > 3 ? c.ArgInt(3) : 1;
        const int64_t count = c.ArgCount() > 4 ? c.ArgInt(4) : -1;
        if (start < 1 || count < -1)
            invalidCall();
        QString rest = start > s.size() ? QString() : s.mid(int(start - 1));
        if (find.isEmpty() || count == 0) {
            c.SetResult(TqsVariant(rest));
            return;
        }
        const Qt::CaseSensitivity cs = compareMode(c, 5);
        QString out;
        int from = 0;
        int64_t done = 0;
        while (count < 0 || done < count) {
            const int at = int(rest.indexOf(find, from, cs));
            if (at < 0)
                break;
            out += rest.mid(from, at - from) + with;
            // Going on after the match in rest, not in out, keeps inserted text from being
            // searched again: Replace("aa", "a", "aa") gives "aaaa" and ends.
            from = at + int(find.size());
            ++done;
        }
        out += rest.mid(from);
        c.SetResult(TqsVariant(out));
    }, 3);
    fn("Asc", 1, [](Ctx& c) {
        const QString s = c.ArgString(0);
        if (s.isEmpty())
            invalidCall();
        c.SetResult(TqsVariant(int64_t(s[0].unicode())));
    });
    fn("Space", 1, [](Ctx& c) {
        c.SetResult(TqsVariant(QString(int(std::min<int64_t>(nonNegative(c, 0), 100000000)), QLatin1Char(' '))));
    });
    fn("StrReverse", 1, [](Ctx& c) {
        QString s = c.ArgString(0);
        std::reverse(s.begin(), s.end());
        c.SetResult(TqsVariant(s));
    });

    // ---- Conversions
    fn("CStr", 1, [](Ctx& c) { c.SetResult(TqsVariant(c.ArgString(0))); });
    for (const char* name : {"CInt", "CLng"})
        fn(name, 1, [](Ctx& c) { c.SetResult(TqsVariant(toInt32(c.Arg(0)))); });
    fn("CDbl", 1, [](Ctx& c) { c.SetResult(TqsVariant(c.ArgFloat(0))); });
    fn("CBool", 1, [](Ctx& c) { c.SetResult(TqsVariant(c.ArgBool(0))); });
    fn("IsNumeric", 1, [](Ctx& c) {
        const TqsVariant& v = c.Arg(0);
        // Text counts when it parses as a number after trimming; n just receives the parsed value
        // and is dropped.
        TqsVariant n;
        c.SetResult(TqsVariant(v.IsNumeric() || v.Type == vtBoolean
                               || (v.Type == vtString && qsTextToNumber(v.Str().trimmed(), n))));
    });

    // ---- Arrays
    fn("Split", 3, [](Ctx& c) {
        const QString s = c.ArgString(0);
        const QString delimiter = c.ArgCount() > 1 ? c.ArgString(1) : QStringLiteral(" ");
        const int64_t limit = c.ArgCount() > 2 ? c.ArgInt(2) : -1;
        if (limit < -1)
            invalidCall();
        QStringList parts;
        if (!s.isEmpty() && limit != 0) {
            // An empty delimiter would match at from without moving it, and the loop below would
            // not end, so the whole text is the one part.
            if (delimiter.isEmpty())
                parts << s;
            else {
                int from = 0;
                for (;;) {
                    const int at = int(s.indexOf(delimiter, from));
                    // With a limit the last part keeps the rest uncut: for "a,b,c" and limit 2 the
                    // loop stops once parts holds "a", and "b,c" follows.
                    if (at < 0 || (limit > 0 && parts.size() == limit - 1))
                        break;
                    parts << s.mid(from, at - from);
                    from = at + int(delimiter.size());
                }
                parts << s.mid(from);
            }
        }
        TqsVariant a = TqsVariant::NewArray(0, int64_t(parts.size()) - 1);
        TqsArray& items = a.MutableArr();
        for (int i = 0; i < parts.size(); ++i)
            items.Items[size_t(i)] = TqsVariant(parts[i]);
        c.SetResult(a);
    }, 2);
    fn("Join", 2, [](Ctx& c) {
        const TqsArray& a = arrayArg(c, 0);
        const QString delimiter = c.ArgCount() > 1 ? c.ArgString(1) : QStringLiteral(" ");
        QStringList parts;
        for (const TqsVariant& v : a.Items)
            parts << v.ToString();
        c.SetResult(TqsVariant(parts.join(delimiter)));
    }, 1);
    // Array(a, b, ...): up to 64 values.
    fn("Array", 64, [](Ctx& c) {
        TqsVariant a = TqsVariant::NewArray(0, int64_t(c.ArgCount()) - 1);
        TqsArray& items = a.MutableArr();
        for (int i = 0; i < c.ArgCount(); ++i)
            items.Items[size_t(i)] = c.Arg(i);
        c.SetResult(a);
    }, 64);
    fn("UBound", 1, [](Ctx& c) {
        const TqsArray& a = arrayArg(c, 0);
        // An empty 0-based array gives 0 + 0 - 1 = -1, so For i = 0 To UBound(a) has nothing to
        // visit.
        c.SetResult(TqsVariant(int64_t(a.Low + int64_t(a.Items.size()) - 1)));
    });
    fn("LBound", 1, [](Ctx& c) { c.SetResult(TqsVariant(arrayArg(c, 0).Low)); });

    // ---- Dialogs
    fn("MsgBox", 3, [](Ctx& c) {
        TMsgDlgType type = mtCustom;
        TMsgDlgButtons buttons = mbOK;
        msgBoxStyle(c.ArgCount() > 1 ? c.ArgInt(1) : 0, type, buttons);
        // The modal results are Basic's vbOK .. vbNo.
        c.SetResult(TqsVariant(int64_t(DialogService()->MessageDlg(c.ArgString(0), type, buttons))));
    }, 2);
    fn("InputBox", 3, [](Ctx& c) {
        QString value = c.ArgCount() > 2 ? c.ArgString(2) : QString();
        const QString title = c.ArgCount() > 1 ? c.ArgString(1) : QString();
        // value goes in as the preset text and comes back edited; cancelling clears it, so a
        // script cannot tell it from an empty answer.
        if (!DialogService()->InputQuery(title, c.ArgString(0), value))
            value.clear();
        c.SetResult(TqsVariant(value));
    }, 2);
    // These numbers must stay equal to the cases in msgBoxStyle, which decodes them.
    k("vbOKOnly", TqsVariant(int64_t(0)));
    k("vbOKCancel", TqsVariant(int64_t(1)));
    k("vbAbortRetryIgnore", TqsVariant(int64_t(2)));
    k("vbYesNoCancel", TqsVariant(int64_t(3)));
    k("vbYesNo", TqsVariant(int64_t(4)));
    k("vbRetryCancel", TqsVariant(int64_t(5)));
    k("vbCritical", TqsVariant(int64_t(16)));
    k("vbQuestion", TqsVariant(int64_t(32)));
    k("vbExclamation", TqsVariant(int64_t(48)));
    k("vbInformation", TqsVariant(int64_t(64)));
    k("vbOK", TqsVariant(int64_t(mrOk)));
    k("vbCancel", TqsVariant(int64_t(mrCancel)));
    k("vbAbort", TqsVariant(int64_t(mrAbort)));
    k("vbRetry", TqsVariant(int64_t(mrRetry)));
    k("vbIgnore", TqsVariant(int64_t(mrIgnore)));
    k("vbYes", TqsVariant(int64_t(mrYes)));
    k("vbNo", TqsVariant(int64_t(mrNo)));

    // ---- Constants
    k("vbCrLf", TqsVariant(QStringLiteral("\r\n")));
    k("vbNewLine", TqsVariant(QStringLiteral("\r\n")));
    k("vbCr", TqsVariant(QStringLiteral("\r")));
    k("vbLf", TqsVariant(QStringLiteral("\n")));
    k("vbTab", TqsVariant(QStringLiteral("\t")));
    k("vbNullString", TqsVariant(QString()));
}
