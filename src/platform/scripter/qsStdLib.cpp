// The standard library of the script engine.
//
// Strings (1-based positions):
//   Length(s|array) Copy(s, index[, count]) Pos(sub, s) PosEx(sub, s[, from])
//   UpperCase LowerCase AnsiUpperCase AnsiLowerCase Trim TrimLeft TrimRight
//   IntToStr IntToHex(v, digits) StrToInt StrToIntDef(s, def) FloatToStr
//   StrToFloat StrToFloatDef(s, def) BoolToStr(b[, useBoolStrs]) StrToBool
//   Format(fmt, [args]) (%d %u %s %f %e %g %n %m %x with index, width,
//   precision and "-") FormatFloat(picture, x) StringReplace(s, old, new,
//   flags) with rfReplaceAll and rfIgnoreCase, QuotedStr, Chr, Ord,
//   Delete(var s, index, count) Insert(sub, var s, index)
//   SetLength(var s|array, n) StringOfChar(c, n) CompareText CompareStr
//   SameText LeftStr RightStr MidStr ReverseString FloatToStrF(x, format,
//   precision, digits) with ffGeneral ffExponent ffFixed ffNumber ffCurrency
// File names and files ("/" and "\" both end a folder): ExtractFileName
//   ExtractFilePath (with its last separator) ExtractFileExt (with the dot)
//   FileExists DirectoryExists
// Arrays: High Low VarArrayCreate([low, high], type) VarArrayOf([...])
//   VarArrayLowBound VarArrayHighBound VarIsArray
// Maths: Abs Sqrt Sqr Round (halves to even) Trunc Int Frac Power Exp Ln
//   Log10 Sin Cos Tan ArcTan Pi Min Max Ceil Floor Odd Random([n]) Randomize
// Dates (TDateTime: days since 1899-12-30; texts are "yyyy-mm-dd" and
//   "hh:nn:ss", independent of the system locale): Now Date Time EncodeDate
//   EncodeTime DecodeDate(d, var y, var m, var d) DecodeTime(t, var h, var n,
//   var s, var ms) DateToStr TimeToStr DateTimeToStr StrToDate StrToDateTime
//   FormatDateTime(fmt, d) YearOf MonthOf DayOf DayOfWeek (1 = Sunday) IncDay
//   DaysBetween
// Variants: Null Unassigned VarIsNull VarIsEmpty VarToStr VarType Assigned
// Dialogs (through the dialog service): ShowMessage(s) InputBox(caption,
//   prompt, default) InputQuery(caption, prompt, var value)
//   MessageDlg(msg, type, buttons, helpContext) with mtWarning..mtCustom (0-4),
//   mbYes..mbHelp (0-10, button numbers) and mrNone..mrYesToAll (0-10)
// Classes: TObject; Exception (Create(msg), CreateFmt(fmt, args), Message)
//   and EConvertError EDivByZero ERangeError EVariantError EListError
//   EStackOverflow EOutOfMemory EFOpenError EFCreateError; TStrings/TStringList (Create, Add, Insert,
//   Delete, Clear, Count, Strings[] (default), Text, CommaText, IndexOf,
//   Sort, Sorted, Names[], Values[], Delimiter, QuoteChar, StrictDelimiter,
//   DelimitedText, LoadFromFile, SaveToFile (UTF-8, CR LF, written whole),
//   Free; the host makes its own lists with qsAddStringList)
// Constants: True False are literals; CrLf is the binding's; rfReplaceAll
//   rfIgnoreCase varEmpty varNull varInteger varDouble varDate varString
//   varBoolean varVariant varArray
// Every object that a script makes with Create is freed at the end of the
// run when the script did not free it.
#include "platform/scripter/qsStdLib.h"

#include "platform/scripter/qsVM.h"
#include "base/qvFormatFloat.h"
#include "base/qvNumberFormat.h"
#include "base/qvBaseServices.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QRandomGenerator>

#include <cmath>

namespace {

using Ctx = TqsCallContext;

// Raises a script error that carries an exception class name as text. It does not return, so
// callers can test a precondition, call it and go on without an else branch or a dummy result.
[[noreturn]] void fail(const QString& AText, const char* AClass = "Exception")
{
    throw EqsError(AText, QLatin1String(AClass));
}

// Day zero of script dates. It is held in UTC because a UTC day has exactly 86400000 ms, so adding
// a fraction of a day cannot be shifted by daylight saving time.
const QDateTime& baseDateTime()
{
    static const QDateTime base(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return base;
}

QDateTime toDateTime(double D) { return baseDateTime().addMSecs(static_cast<qint64>(std::llround(D * 86400000.0))); }
double fromDateTime(const QDateTime& DT)
{
    // Relabels the date and clock reading as UTC without converting them. The number therefore
    // stands for the wall-clock time shown, whatever zone DT is in, and toDateTime gives the same
    // reading back.
    QDateTime u(DT.date(), DT.time(), Qt::UTC);
    return double(baseDateTime().msecsTo(u)) / 86400000.0;
}
double encodeDate(int y, int m, int d)
{
    // QDate marks impossible dates such as 30 February as invalid, and these raise instead of
    // rolling over. The result is a whole number of days: 1900-01-01 gives 2.
    const QDate dt(y, m, d);
    if (!dt.isValid()) fail(QStringLiteral("Invalid argument to date encode"), "EConvertError");
    return double(QDate(1899, 12, 30).daysTo(dt));
}

QString strOf(const Ctx& c, int i) { return c.ArgString(i); }

// Length of a string or an array.
int64_t lengthOf(const TqsVariant& v)
{
    // An array counts its elements whatever its low bound. Empty and Null count as 0; other values
    // are measured by their text, so the number 123 has length 3.
    if (v.Type == vtArray) return int64_t(v.Arr()->Items.size());
    if (v.Type == vtEmpty || v.Type == vtNull) return 0;
    return v.ToString().size();
}

} // namespace

// ---- Format, FormatFloat, FormatDateTime --------------------------------------

QString qsFormat(const QString& AFormat, const TqsVariant& AArgs)
{
    // Copies plain text and expands each item of the form %[index:][-][width][.precision]type. The
    // arguments are copied here so that a single value and an array can be walked alike.
    std::vector<TqsVariant> args;
    // A value that is not an array serves as the only argument. An Empty value means no arguments,
    // so any item that wants one then raises.
    if (AArgs.Type == vtArray) args = AArgs.Arr()->Items;
    else if (AArgs.Type != vtEmpty) args.push_back(AArgs);
    QString out;
    // Position of the argument the next item takes. An explicit index moves it and later items go
    // on from there: '%1:s %0:s %s' with ['a', 'b'] gives 'b a b'.
    size_t next = 0;
    const int n = int(AFormat.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = AFormat[i];
        if (c != QLatin1Char('%')) { out += c; continue; }
        // A doubled percent sign prints one and uses up no argument. The extra step skips the
        // second sign, which would otherwise open an item.
        if (i + 1 < n && AFormat[i + 1] == QLatin1Char('%')) { out += QLatin1Char('%'); ++i; continue; }
        // j reads ahead through the item while i stays on the percent sign; i catches up only when
        // the item is done.
        int j = i + 1;
        // Reads a run of digits at j. Without digits it returns false and leaves both j and v
        // alone, so callers keep their "not given" value.
        auto number = [&](int& v) {
            const int b = j;
            while (j < n && AFormat[j].isDigit()) ++j;
            if (j == b) return false;
            v = AFormat.mid(b, j - b).toInt();
            return true;
        };
        // -1 stands for "not given", which keeps an explicit precision of 0 apart from a missing
        // one: '%.0f' asks for no decimals, '%f' gets the default.
        int idx = -1, width = -1, prec = -1;
        bool left = false;
        int num = 0;
        // Leading digits are ambiguous until the next character is seen: in '%2:d' they are an
        // argument index, in '%2d' a width.
        if (number(num)) {
            if (j < n && AFormat[j] == QLatin1Char(':')) { idx = num; ++j; }
            else width = num;
        }
        // Reached with no width yet, either right after the percent sign or after an index. The
        // minus sign has to be read before the width, as in '%-8s' or '%0:-8s'.
        if (width < 0) {
            if (j < n && AFormat[j] == QLatin1Char('-')) { left = true; ++j; }
            // A star takes the width from the argument list and moves on, so '%*d' with [5, 42]
            // pads 42 to five places. When the arguments have run out the width is 0, meaning no
            // padding.
            if (j < n && AFormat[j] == QLatin1Char('*')) { width = int(next < args.size() ? args[next++].ToInt() : 0); ++j; }
            else number(width);
        }
        // A dot with no digits after it counts as precision 0, not as a missing precision.
        if (j < n && AFormat[j] == QLatin1Char('.')) {
            ++j;
            if (j < n && AFormat[j] == QLatin1Char('*')) { prec = int(next < args.size() ? args[next++].ToInt() : 0); ++j; }
            else if (!number(prec)) prec = 0;
        }
        // The text ended inside an item, for example '100%' or '%5', so there is no type letter to
        // read.
        if (j >= n) fail(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(AFormat), "EConvertError");
        const QChar t = AFormat[j].toLower();
        // The index is applied only now, after any star has taken its argument, so it decides
        // which value is printed regardless of what the stars used.
        if (idx >= 0) next = size_t(idx);
        if (next >= args.size()) fail(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(AFormat), "EConvertError");
        // Stays valid through the switch because args is not changed after this point; next
        // already points to the following argument.
        const TqsVariant& a = args[next++];
        QString piece;
        // fail throws, so a case that calls this does not go on with a value of the wrong type.
        auto badArg = [&]() { fail(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(AFormat), "EConvertError"); };
        switch (t.unicode()) {
        case 'd':
        case 'u': {
            if (a.Type != vtInteger && a.Type != vtBoolean) badArg();
            int64_t v = a.ToInt();
            // The sign is taken off first and put back last, so that the zeros from the precision
            // land between sign and digits: '%.4d' with -7 gives -0007.
            piece = QString::number(v < 0 ? -v : v);
            if (prec > 0 && piece.size() < prec) piece = QString(prec - piece.size(), QLatin1Char('0')) + piece;
            if (v < 0) piece.prepend(QLatin1Char('-'));
            break;
        }
        case 'x': {
            if (a.Type != vtInteger) badArg();
            piece = QString::number(qulonglong(a.I), 16).toUpper();
            if (prec > 0 && piece.size() < prec) piece = QString(prec - piece.size(), QLatin1Char('0')) + piece;
            break;
        }
        // For text the precision is a maximum length: '%.3s' with 'abcdef' gives 'abc'.
        case 's': piece = a.ToString(); if (prec >= 0) piece = piece.left(prec); break;
        case 'f':
        case 'n':
        case 'm': {
            if (!a.IsNumeric()) badArg();
            // Two decimals unless a precision is given, held within 0 to 18. The last argument
            // sets the n and m styles apart from plain f.
            piece = FloatToFixed(a.ToDouble(), std::clamp(prec < 0 ? 2 : prec, 0, 18), t != QLatin1Char('f'));
            break;
        }
        case 'e': {
            if (!a.IsNumeric()) badArg();
            // The precision counts significant digits, one of which stands before the point, hence
            // the minus 1: '%.3e' with 1234.5 has two decimals. Without a precision there are 15
            // significant digits.
            piece = QString::number(a.ToDouble(), 'E', prec < 0 ? 14 : std::max(0, prec - 1));
            // QString::number writes a dot whatever the settings are, so the configured decimal
            // separator is put in afterwards.
            piece.replace(QLatin1Char('.'), NumberFormat().DecimalSeparator);
            break;
        }
        case 'g': {
            if (!a.IsNumeric()) badArg();
            piece = qsFloatToStr(a.ToDouble());
            break;
        }
        default: badArg();
        }
        // The width is a minimum: shorter pieces are filled with blanks, on the right when the
        // minus sign was given, and longer ones are kept whole.
        if (width > 0 && piece.size() < width)
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        out += piece;
        // Leaves i on the type letter; the loop's own increment then steps past it.
        i = j;
    }
    return out;
}

// Walks the picture in runs of the same letter, ignoring case, and lets the run length choose the
// form. For 2024-03-05 14:07, 'dd.mm.yyyy hh:mm' gives '05.03.2024 14:07': the first mm is the
// month, the second follows an hour and is the minutes.
QString qsFormatDateTime(const QString& AFormat, double ADateTime)
{
    const QDateTime dt = toDateTime(ADateTime);
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    const QString f = AFormat;
    const int n = int(f.size());
    // Decides whether a run of m means minutes or the month.
    bool lastWasHour = false;
    for (int i = 0; i < n;) {
        const QChar c = f[i].toLower();
        int run = 1;
        while (i + run < n && f[i + run].toLower() == c) ++run;
        // Text in single or double quotes is copied without being read as a picture. It ends at
        // the same kind of quote; if that is missing, the rest of the picture is taken and the
        // loop ends.
        if (f[i] == QLatin1Char('"') || f[i] == QLatin1Char('\'')) {
            int j = int(f.indexOf(f[i], i + 1));
            if (j < 0) j = n;
            out += f.mid(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        // Has to be tested before the single letters, since the m in it would otherwise be read as
        // a month or minute.
        if (f.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
            continue;
        }
        switch (c.unicode()) {
        // One or two letters give the last two digits of the year, so 2007 becomes 07; longer runs
        // give the full year.
        case 'y': out += run <= 2 ? QString::number(d.year() % 100).rightJustified(2, QLatin1Char('0')) : QString::number(d.year()); break;
        case 'm':
            // After an hour m is the minutes. Otherwise the run length picks the month's form: for
            // March m gives 3, mm 03, mmm the short name and mmmm the full one. Names come from
            // the C locale and so stay English.
            if (lastWasHour) out += QString::number(t.minute()).rightJustified(run >= 2 ? 2 : 1, QLatin1Char('0'));
            else if (run >= 4) out += QLocale::c().monthName(d.month());
            else if (run == 3) out += QLocale::c().monthName(d.month(), QLocale::ShortFormat);
            else out += QString::number(d.month()).rightJustified(run, QLatin1Char('0'));
            break;
        // Follows the month's scheme: d and dd give the day number, ddd the short weekday name and
        // four or more the full name.
        case 'd':
            if (run >= 4) out += QLocale::c().dayName(d.dayOfWeek());
            else if (run == 3) out += QLocale::c().dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else out += QString::number(d.day()).rightJustified(run, QLatin1Char('0'));
            break;
        // Padding stops at two places, so a longer run does not add zeros. The same holds for n
        // and s below.
        case 'h': out += QString::number(t.hour()).rightJustified(std::min(run, 2), QLatin1Char('0')); break;
        case 'n': out += QString::number(t.minute()).rightJustified(std::min(run, 2), QLatin1Char('0')); break;
        case 's': out += QString::number(t.second()).rightJustified(std::min(run, 2), QLatin1Char('0')); break;
        // Three letters pad to a fixed width, so 7 ms is 007 with zzz; shorter runs give a bare 7.
        case 'z': out += QString::number(t.msec()).rightJustified(run >= 3 ? 3 : 1, QLatin1Char('0')); break;
        default: out += f.mid(i, run); break;
        }
        // Only letters clear the flag. Separators leave it set, which is why the colon in 'hh:mm'
        // does not turn the minutes into a month.
        if (c == QLatin1Char('h')) lastWasHour = true;
        else if (c.isLetter()) lastWasHour = false;
        i += run;
    }
    return out;
}

// The local clock reading as a day number; fromDateTime keeps the reading as it is and does not
// convert it to UTC.
double qsNow() { return fromDateTime(QDateTime::currentDateTime()); }

// ---- The library --------------------------------------------------------------

namespace {

// An unchecked cast: it may be used only in members registered on the string list classes, whose
// instances are TqsStringList objects.
TqsStringList* listOf(Ctx& c) { return static_cast<TqsStringList*>(c.Instance()); }

// Accepts 0 to size - 1. Callers must run it on the 64-bit index before narrowing that to int,
// since a huge index could otherwise wrap round to a valid one.
void checkListIndex(const TqsStringList* l, int64_t i)
{
    if (i < 0 || i >= l->Items.size()) fail(QStringLiteral("List index out of bounds (%1)").arg(i), "EListError");
}

// Binary search for the first item that is not less than s. The list must already be ordered by
// this same case-insensitive comparison. 'fig' goes to position 1 in apple, pear; a text equal to
// existing items goes before them.
int sortedInsertPos(const QStringList& l, const QString& s)
{
    return int(std::lower_bound(l.begin(), l.end(), s, [](const QString& a, const QString& b) {
                   return a.compare(b, Qt::CaseInsensitive) < 0;
               }) - l.begin());
}

// The items joined by the delimiter; items that hold the delimiter, the
// quote character or (unless strict) a blank or control character are
// quoted, quotes doubled.
QString delimitedText(const QStringList& AItems, QChar ADelimiter, QChar AQuote, bool AStrict)
{
    QStringList parts;
    for (const QString& s : AItems) {
        // Outside strict mode an empty item is written as a pair of quotes, so it stays visible
        // between blanks; in strict mode it is written as nothing.
        bool quote = s.isEmpty() && !AStrict;
        for (QChar ch : s)
            if (ch == ADelimiter || ch == AQuote || (!AStrict && ch <= QLatin1Char(' '))) {
                quote = true;
                break;
            }
        if (quote) {
            QString q = s;
            // Doubling goes before wrapping, so the outer quotes are not doubled themselves. With
            // the quote character ", the item a"b becomes "a""b".
            q.replace(AQuote, QString(2, AQuote));
            parts << AQuote + q + AQuote;
        } else
            parts << s;
    }
    return parts.join(ADelimiter);
}

// The reverse: quoted items keep blanks and delimiters ("" for a quote);
// unless strict, blanks separate items too.
QStringList splitDelimited(const QString& AText, QChar ADelimiter, QChar AQuote, bool AStrict)
{
    // Each pass of the outer loop reads one item and the delimiter after it. With a comma, 'a,,b'
    // gives three items, the middle one empty; outside strict mode 'a b,c' also gives three, as
    // the blank separates too.
    QStringList out;
    const QString& t = AText;
    int i = 0;
    const int n = int(t.size());
    // False at the end of the text and in strict mode, so the scanning loops can call it without a
    // bounds check of their own.
    auto blank = [&](int at) { return !AStrict && at < n && t[at] <= QLatin1Char(' '); };
    while (i < n) {
        while (blank(i)) ++i;
        // Blanks at the end of the text do not produce another item.
        if (i >= n) break;
        QString item;
        // A quote opens a quoted item only as the item's first character; further in it is
        // ordinary text. Anything between the closing quote and the next separator is dropped.
        if (t[i] == AQuote) {
            ++i;
            while (i < n) {
                if (t[i] == AQuote) {
                    // Two quotes in a row stand for one inside the item and do not close it. This
                    // has to be tested before the closing case.
                    if (i + 1 < n && t[i + 1] == AQuote) { item += AQuote; i += 2; continue; }
                    ++i;
                    break;
                }
                item += t[i++];
            }
            while (i < n && t[i] != ADelimiter && !blank(i)) ++i;
        } else {
            while (i < n && t[i] != ADelimiter && !blank(i)) item += t[i++];
        }
        while (blank(i)) ++i;
        out << item;
        // Steps over one delimiter only, so a second one right behind it yields an empty item.
        if (i < n && t[i] == ADelimiter) ++i;
    }
    return out;
}

// Uses the same comparison as sortedInsertPos, which relies on this order. Change one and the
// other must follow. Being stable, it keeps texts that differ only in case in their earlier order.
void sortItems(QStringList& AItems)
{
    std::stable_sort(AItems.begin(), AItems.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

// A one-character property (Delimiter, QuoteChar): its first character.
QChar charValue(const Ctx& c)
{
    const QString v = c.Value().ToString();
    // Refusing empty text makes sure there is a first character to return; characters after the
    // first are ignored.
    if (v.isEmpty()) fail(QStringLiteral("A character is required"), "EConvertError");
    return v[0];
}

// Adds the delimiter settings, DelimitedText and the file methods. They go on the TStrings class
// that defineStringList passes in, next to the other list members.
void defineStringListFiles(TqsClass* strings)
{
    strings->DefineProperty(QStringLiteral("Delimiter"), tkString,
        [](Ctx& c) { c.SetResult(TqsVariant(QString(listOf(c)->Delimiter))); },
        [](Ctx& c) { listOf(c)->Delimiter = charValue(c); });
    strings->DefineProperty(QStringLiteral("QuoteChar"), tkString,
        [](Ctx& c) { c.SetResult(TqsVariant(QString(listOf(c)->QuoteChar))); },
        [](Ctx& c) { listOf(c)->QuoteChar = charValue(c); });
    strings->DefineProperty(QStringLiteral("StrictDelimiter"), tkBoolean,
        [](Ctx& c) { c.SetResult(TqsVariant(listOf(c)->StrictDelimiter)); },
        [](Ctx& c) { listOf(c)->StrictDelimiter = c.Value().ToBool(); });
    // Text is built on each read from the settings as they are then; nothing is cached, so
    // changing Delimiter between two reads changes the result.
    strings->DefineProperty(QStringLiteral("DelimitedText"), tkString,
        [](Ctx& c) {
            const auto* l = listOf(c);
            c.SetResult(TqsVariant(delimitedText(l->Items, l->Delimiter, l->QuoteChar, l->StrictDelimiter)));
        },
        [](Ctx& c) {
            // Replaces all items, splitting with the settings in force now. A script must set
            // Delimiter, QuoteChar and StrictDelimiter before it assigns the text.
            auto* l = listOf(c);
            l->Items = splitDelimited(c.Value().ToString(), l->Delimiter, l->QuoteChar, l->StrictDelimiter);
            // A sorted list has to be put back in order after its items are replaced, or the
            // binary search in Add would go wrong.
            if (l->Sorted) sortItems(l->Items);
        });
    strings->DefineMethod(QStringLiteral("LoadFromFile"), 1, tkNone, nullptr, [](Ctx& c) {
        const QString name = c.ArgString(0);
        QFile f(name);
        // The list is not touched until the file has been opened, so a failed open leaves its
        // items as they were.
        if (!f.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Cannot open file \"%1\". %2").arg(name, f.errorString()), "EFOpenError");
        QString t = QString::fromUtf8(f.readAll());
        // Drops a byte order mark, which would otherwise become an unseen part of the first line.
        if (t.startsWith(QChar(0xFEFF))) t.remove(0, 1);
        // CR LF is reduced first. If single CRs were replaced first, every Windows line end would
        // turn into two line breaks.
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QStringList lines = t.split(QLatin1Char('\n'));
        // A final line break ends the last line and does not start another: 'a', 'b' with a break
        // after each loads as two items. An empty file splits into one empty text, which is
        // removed here, leaving no items.
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        auto* l = listOf(c);
        l->Items = lines;
        if (l->Sorted) sortItems(l->Items);
    });
    strings->DefineMethod(QStringLiteral("SaveToFile"), 1, tkNone, nullptr, [](Ctx& c) {
        // Written whole: a failure leaves the old file as it was.
        const QString name = c.ArgString(0);
        // QSaveFile writes to a temporary file and puts it in place of the target only in commit.
        QSaveFile f(name);
        QByteArray data;
        // Every item gets a line end, the last included. An item that itself holds line breaks
        // comes back as several items when loaded.
        for (const QString& s : listOf(c)->Items) data += s.toUtf8() + "\r\n";
        // The order matters: open, write, then commit, each only if the step before it succeeded.
        // A short write counts as a failure, so an incomplete file is not committed.
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
            fail(QStringLiteral("Cannot create file \"%1\". %2").arg(name, f.errorString()), "EFCreateError");
    });
}

// Puts the members on TStrings, while TStringList adds the constructor. TObject must be defined
// before this is called.
void defineStringList(TqsEngine& E, TqsClass* TObject)
{
    TqsClass* strings = E.DefineClass(QStringLiteral("TStrings"), TObject);
    TqsClass* sl = E.DefineClass(QStringLiteral("TStringList"), strings);
    // Deletes with the type that Create allocates, so the TqsStringList destructor runs and
    // reports the object as gone.
    strings->Destructor = [](void* p) { delete static_cast<TqsStringList*>(p); };
    sl->DefineMethod(QStringLiteral("Create"), 0, tkObject, sl, [](Ctx& c) {
        // The class comes from the call and is not fixed to TStringList.
        c.SetResult(c.MakeObject(new TqsStringList, c.ConstructClass()));
    }, true);
    // Appends, or on a sorted list inserts where the order demands. The result is the index the
    // item really got, so it need not be the last one.
    strings->DefineMethod(QStringLiteral("Add"), 1, tkInteger, nullptr, [](Ctx& c) {
        auto* l = listOf(c);
        const QString s = c.ArgString(0);
        int i = int(l->Items.size());
        if (l->Sorted) i = sortedInsertPos(l->Items, s);
        l->Items.insert(i, s);
        c.SetResult(TqsVariant(int64_t(i)));
    });
    strings->DefineMethod(QStringLiteral("Insert"), 2, tkNone, nullptr, [](Ctx& c) {
        auto* l = listOf(c);
        const int64_t i = c.ArgInt(0);
        // Unlike the other index checks this one allows an index equal to the count, which
        // appends.
        if (i < 0 || i > l->Items.size()) fail(QStringLiteral("List index out of bounds (%1)").arg(i), "EListError");
        l->Items.insert(int(i), c.ArgString(1));
    });
    strings->DefineMethod(QStringLiteral("Delete"), 1, tkNone, nullptr, [](Ctx& c) {
        auto* l = listOf(c);
        // The check comes before the cast to int, so an index beyond the int range raises and does
        // not remove some other item.
        checkListIndex(l, c.ArgInt(0));
        l->Items.removeAt(int(c.ArgInt(0)));
    });
    strings->DefineMethod(QStringLiteral("Clear"), 0, tkNone, nullptr, [](Ctx& c) { listOf(c)->Items.clear(); });
    // A linear scan that ignores case and does not depend on the list being sorted. It gives the
    // first match, or -1 when there is none.
    strings->DefineMethod(QStringLiteral("IndexOf"), 1, tkInteger, nullptr, [](Ctx& c) {
        const QString s = c.ArgString(0);
        const auto& items = listOf(c)->Items;
        int64_t r = -1;
        for (int i = 0; i < items.size(); ++i)
            if (items[i].compare(s, Qt::CaseInsensitive) == 0) { r = i; break; }
        c.SetResult(TqsVariant(r));
    });
    // Orders the items once and leaves the Sorted flag alone, so later additions still go to the
    // end unless the flag is set.
    strings->DefineMethod(QStringLiteral("Sort"), 0, tkNone, nullptr, [](Ctx& c) {
        auto& items = listOf(c)->Items;
        std::stable_sort(items.begin(), items.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    });
    // The empty setter leaves Count without a handler for writing.
    strings->DefineProperty(QStringLiteral("Count"), tkInteger, [](Ctx& c) { c.SetResult(TqsVariant(int64_t(listOf(c)->Items.size()))); }, {});
    // The final 1 is the number of indexes. Writing replaces an existing item; an index equal to
    // the count raises and does not append.
    strings->DefineProperty(QStringLiteral("Strings"), tkString,
        [](Ctx& c) {
            auto* l = listOf(c);
            checkListIndex(l, c.Index(0).ToInt());
            c.SetResult(TqsVariant(l->Items[int(c.Index(0).ToInt())]));
        },
        [](Ctx& c) {
            auto* l = listOf(c);
            checkListIndex(l, c.Index(0).ToInt());
            l->Items[int(c.Index(0).ToInt())] = c.Value().ToString();
        }, 1);
    // Lets a script write list[i] for list.Strings[i].
    strings->SetDefaultProperty(QStringLiteral("Strings"));
    // Reading ends every item with CR LF, the last too, so an empty list gives empty text while a
    // list with one empty item gives a bare line end.
    strings->DefineProperty(QStringLiteral("Text"), tkString,
        [](Ctx& c) {
            const auto& items = listOf(c)->Items;
            QString s;
            for (const auto& i : items) s += i + QStringLiteral("\r\n");
            c.SetResult(TqsVariant(s));
        },
        [](Ctx& c) {
            QString t = c.Value().ToString();
            // Accepts CR LF, LF and CR alike, with the pair handled first so it counts as one
            // break.
            t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
            QStringList l = t.split(QLatin1Char('\n'));
            // Removes the empty piece behind a final line break, so text read from a list gives
            // the same number of items when assigned back. Assigning empty text clears the list.
            if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
            auto* sl = listOf(c);
            sl->Items = l;
            if (sl->Sorted) std::stable_sort(sl->Items.begin(), sl->Items.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        });
    // Uses a comma, a double quote and the non-strict rules whatever Delimiter, QuoteChar and
    // StrictDelimiter are set to.
    strings->DefineProperty(QStringLiteral("CommaText"), tkString,
        [](Ctx& c) { c.SetResult(TqsVariant(delimitedText(listOf(c)->Items, QLatin1Char(','), QLatin1Char('"'), false))); },
        [](Ctx& c) { listOf(c)->Items = splitDelimited(c.Value().ToString(), QLatin1Char(','), QLatin1Char('"'), false); });
    // Turning the flag on sorts at once, because Add's binary search needs an ordered list from
    // then on. Turning it off leaves the items where they are.
    strings->DefineProperty(QStringLiteral("Sorted"), tkBoolean,
        [](Ctx& c) { c.SetResult(TqsVariant(listOf(c)->Sorted)); },
        [](Ctx& c) {
            auto* l = listOf(c);
            l->Sorted = c.Value().ToBool();
            if (l->Sorted) std::stable_sort(l->Items.begin(), l->Items.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        });
    defineStringListFiles(strings);
    // The part before the first equals sign, or empty text when the item has none.
    strings->DefineProperty(QStringLiteral("Names"), tkString, [](Ctx& c) {
        auto* l = listOf(c);
        checkListIndex(l, c.Index(0).ToInt());
        const QString s = l->Items[int(c.Index(0).ToInt())];
        const int eq = int(s.indexOf(QLatin1Char('=')));
        c.SetResult(TqsVariant(eq < 0 ? QString() : s.left(eq)));
    }, {}, 1);
    // Finds the first 'name=value' item whose name matches regardless of case, or -1. Items
    // without an equals sign are passed over. It captures nothing and is copied into both Values
    // handlers, which outlive this function.
    auto findName = [](TqsStringList* l, const QString& name) {
        for (int i = 0; i < l->Items.size(); ++i) {
            const int eq = int(l->Items[i].indexOf(QLatin1Char('=')));
            if (eq >= 0 && l->Items[i].left(eq).compare(name, Qt::CaseInsensitive) == 0) return i;
        }
        return -1;
    };
    strings->DefineProperty(QStringLiteral("Values"), tkString,
        [findName](Ctx& c) {
            auto* l = listOf(c);
            const int i = findName(l, c.Index(0).ToString());
            // Cuts after the first equals sign, so 'a=b=c' has the value 'b=c'. An unknown name
            // reads as empty text, the same as an item with nothing after the sign.
            c.SetResult(TqsVariant(i < 0 ? QString() : l->Items[i].mid(l->Items[i].indexOf(QLatin1Char('=')) + 1)));
        },
        [findName](Ctx& c) {
            auto* l = listOf(c);
            const QString name = c.Index(0).ToString();
            const int i = findName(l, name);
            const QString v = c.Value().ToString();
            // Assigning empty text removes the entry, or does nothing if the name is unknown.
            // Otherwise the item is rewritten with the name as spelled in this call, or added at
            // the end.
            if (v.isEmpty()) { if (i >= 0) l->Items.removeAt(i); }
            else if (i >= 0) l->Items[i] = name + QLatin1Char('=') + v;
            else l->Items << name + QLatin1Char('=') + v;
        }, 1);
}

// Exception holds the constructors and the Message property; the classes derived from it differ in
// name only.
void defineExceptions(TqsEngine& E, TqsClass* TObject)
{
    TqsClass* ex = E.DefineClass(QStringLiteral("Exception"), TObject);
    // Must match the type allocated by both constructors below.
    ex->Destructor = [](void* p) { delete static_cast<TqsExceptionObject*>(p); };
    ex->DefineMethod(QStringLiteral("Create"), 1, tkObject, ex, [](Ctx& c) {
        c.SetResult(c.MakeObject(new TqsExceptionObject{c.ArgString(0), 0, 0, QString()}, c.ConstructClass()));
    }, true);
    ex->DefineMethod(QStringLiteral("CreateFmt"), 2, tkObject, ex, [](Ctx& c) {
        // The message is formatted before the object is made, so a format that does not fit its
        // arguments raises EConvertError and creates nothing.
        c.SetResult(c.MakeObject(new TqsExceptionObject{qsFormat(c.ArgString(0), c.Arg(1)), 0, 0, QString()}, c.ConstructClass()));
    }, true);
    ex->DefineProperty(QStringLiteral("Message"), tkString,
        [](Ctx& c) { c.SetResult(TqsVariant(static_cast<TqsExceptionObject*>(c.Instance())->Message)); },
        [](Ctx& c) { static_cast<TqsExceptionObject*>(c.Instance())->Message = c.Value().ToString(); });
    // Several of these names are the ones fail passes as text, so the spelling here and there has
    // to agree.
    for (const char* n : {"EConvertError", "EDivByZero", "ERangeError", "EVariantError", "EListError", "EStackOverflow", "EOutOfMemory",
                          "EFOpenError", "EFCreateError"})
        E.DefineClass(QLatin1String(n), ex);
}

} // namespace

// Runs however the list is deleted, by a script or by the host, and reports its address as no
// longer live. It is the counterpart of the qsGuardObject calls below.
TqsStringList::~TqsStringList() { qsObjectFreed(this); }

// Publishes a host list to scripts under a name. The class is looked up by name, so
// qsInitStandardLibrary must have run on this engine first.
void qsAddStringList(TqsEngine& AEngine, const QString& AName, TqsStringList* AList)
{
    qsGuardObject(AList);
    AEngine.AddObject(AName, AList, AEngine.FindClass(QStringLiteral("TStringList")));
}

// Wraps a host list as a value without giving it a name in the engine. As above, the list is
// guarded first and the class must already be defined.
TqsVariant qsStringListValue(const TqsEngine& AEngine, TqsStringList* AList)
{
    qsGuardObject(AList);
    return TqsVariant(AList, AEngine.FindClass(QStringLiteral("TStringList")));
}

// Makes a list through MakeObject, the way the script's own Create does. The items are filled in
// before the value is handed out.
TqsVariant qsNewStringList(TqsCallContext& AContext, const QStringList& AItems)
{
    TqsClass* cls = AContext.Engine().FindClass(QStringLiteral("TStringList"));
    auto* list = new TqsStringList;
    list->Items = AItems;
    return AContext.MakeObject(list, cls);
}

// Registers the whole library on one engine. Base classes go first because derived ones take a
// pointer to them, and the functions and constants follow in any order.
void qsInitStandardLibrary(TqsEngine& E)
{
    // args is the full number of parameters and includes the optional ones: Copy is given 3 with 1
    // optional, so it takes two or three. The method is returned so that SetVarArgs can be
    // chained, with parameters numbered from 0.
    auto fn = [&E](const char* name, int args, TqsHandler h, int optional = 0) {
        return E.DefineMethod(QLatin1String(name), args, tkVariant, nullptr, std::move(h), optional);
    };
    auto k = [&E](const char* name, TqsVariant v) { E.AddConstant(QLatin1String(name), v); };

    TqsClass* TObject = E.DefineClass(QStringLiteral("TObject"));
    defineExceptions(E, TObject);
    defineStringList(E, TObject);

    // ---- Strings
    fn("Length", 1, [](Ctx& c) { c.SetResult(TqsVariant(lengthOf(c.Arg(0)))); });
    fn("Copy", 3, [](Ctx& c) {
        const QString s = strOf(c, 0);
        // A missing count means "to the end", stood for by a number larger than a string can use.
        int64_t i = c.ArgInt(1), n = c.ArgCount() > 2 ? c.ArgInt(2) : INT32_MAX;
        if (i < 1) i = 1;
        // Deals with a start behind the end before the index is narrowed to int below.
        if (n < 0 || i > s.size()) { c.SetResult(TqsVariant(QString())); return; }
        // Copy('abcdef', 3, 2) takes two characters from index 2 and gives 'cd'. Capping the count
        // at the string's size keeps the cast in range.
        c.SetResult(TqsVariant(s.mid(int(i - 1), int(std::min<int64_t>(n, s.size())))));
    }, 1);
    // indexOf counts from 0 and gives -1 for no match, so adding 1 yields both the 1-based
    // position and 0 for "not found".
    fn("Pos", 2, [](Ctx& c) { c.SetResult(TqsVariant(int64_t(strOf(c, 1).indexOf(strOf(c, 0)) + 1))); });
    fn("PosEx", 3, [](Ctx& c) {
        const int64_t from = c.ArgCount() > 2 ? c.ArgInt(2) : 1;
        // The result counts from the start of the text, not from the search start: PosEx('a',
        // 'banana', 3) is 4. A start below 1 finds nothing.
        c.SetResult(TqsVariant(int64_t(from < 1 ? 0 : strOf(c, 1).indexOf(strOf(c, 0), int(from - 1)) + 1)));
    }, 1);
    for (const char* n : {"UpperCase", "AnsiUpperCase"}) fn(n, 1, [](Ctx& c) { c.SetResult(TqsVariant(strOf(c, 0).toUpper())); });
    for (const char* n : {"LowerCase", "AnsiLowerCase"}) fn(n, 1, [](Ctx& c) { c.SetResult(TqsVariant(strOf(c, 0).toLower())); });
    fn("Trim", 1, [](Ctx& c) { c.SetResult(TqsVariant(strOf(c, 0).trimmed())); });
    // Removes blanks and control characters, that is, every code up to that of the blank.
    // TrimRight below uses the same test.
    fn("TrimLeft", 1, [](Ctx& c) {
        const QString s = strOf(c, 0);
        int i = 0;
        while (i < s.size() && s[i] <= QLatin1Char(' ')) ++i;
        c.SetResult(TqsVariant(s.mid(i)));
    });
    fn("TrimRight", 1, [](Ctx& c) {
        QString s = strOf(c, 0);
        while (!s.isEmpty() && s.back() <= QLatin1Char(' ')) s.chop(1);
        c.SetResult(TqsVariant(s));
    });
    fn("IntToStr", 1, [](Ctx& c) { c.SetResult(TqsVariant(QString::number(c.ArgInt(0)))); });
    fn("IntToHex", 2, [](Ctx& c) {
        // The digit count is a minimum: 255 with 4 gives 00FF, and longer numbers are not cut. A
        // negative number shows all sixteen digits of its 64-bit pattern.
        c.SetResult(TqsVariant(QString::number(qulonglong(c.ArgInt(0)), 16).toUpper().rightJustified(int(c.ArgInt(1)), QLatin1Char('0'))));
    });
    fn("StrToInt", 1, [](Ctx& c) {
        TqsVariant v;
        // The text may well be a number but not an integer; the type test rejects such a value
        // where the conversion alone would accept it.
        if (!qsTextToNumber(strOf(c, 0), v) || v.Type != vtInteger)
            fail(QStringLiteral("'%1' is not a valid integer value").arg(strOf(c, 0)), "EConvertError");
        c.SetResult(v);
    });
    fn("StrToIntDef", 2, [](Ctx& c) {
        TqsVariant v;
        // Text that is no number and text that is a number of another type both lead to the
        // default.
        c.SetResult(qsTextToNumber(strOf(c, 0), v) && v.Type == vtInteger ? v : TqsVariant(c.ArgInt(1)));
    });
    fn("FloatToStr", 1, [](Ctx& c) { c.SetResult(TqsVariant(qsFloatToStr(c.ArgFloat(0)))); });
    fn("StrToFloat", 1, [](Ctx& c) {
        double d = 0;
        if (!TryStrToFloat(strOf(c, 0).trimmed(), d))
            fail(QStringLiteral("'%1' is not a valid floating point value").arg(strOf(c, 0)), "EConvertError");
        c.SetResult(TqsVariant(d));
    });
    fn("StrToFloatDef", 2, [](Ctx& c) {
        double d = 0;
        c.SetResult(TryStrToFloat(strOf(c, 0).trimmed(), d) ? TqsVariant(d) : TqsVariant(c.ArgFloat(1)));
    });
    // Without the second argument, or with it False, the result is the number text -1 or 0, not a
    // word.
    fn("BoolToStr", 2, [](Ctx& c) {
        const bool b = c.ArgBool(0);
        if (c.ArgCount() > 1 && c.ArgBool(1)) c.SetResult(TqsVariant(b ? QStringLiteral("True") : QStringLiteral("False")));
        else c.SetResult(TqsVariant(b ? QStringLiteral("-1") : QStringLiteral("0")));
    }, 1);
    fn("StrToBool", 1, [](Ctx& c) { c.SetResult(TqsVariant(c.ArgBool(0))); });
    fn("Format", 2, [](Ctx& c) { c.SetResult(TqsVariant(qsFormat(strOf(c, 0), c.Arg(1)))); });
    fn("FormatFloat", 2, [](Ctx& c) { c.SetResult(TqsVariant(FormatFloat(strOf(c, 0), c.ArgFloat(1)))); });
    // The two flags are separate bits, so they can be combined in a set or by adding.
    k("rfReplaceAll", TqsVariant(int64_t(1)));
    k("rfIgnoreCase", TqsVariant(int64_t(2)));
    fn("StringReplace", 4, [](Ctx& c) {
        // Flags: a set ([rfReplaceAll, rfIgnoreCase]) or their sum.
        int64_t flags = 0;
        const TqsVariant& f = c.Arg(3);
        // Set elements are joined with "or", so naming a flag twice does no harm. A plain number
        // is taken as it is: 1 + 2 = 3 sets both, and Empty sets neither.
        if (f.Type == vtArray) { for (const auto& v : f.Arr()->Items) flags |= v.ToInt(); }
        else if (f.Type != vtEmpty) flags = f.ToInt();
        QString s = strOf(c, 0);
        const QString from = strOf(c, 1), to = strOf(c, 2);
        const Qt::CaseSensitivity cs = (flags & 2) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        // QString::replace would match empty search text between all characters, so the text is
        // returned unchanged here.
        if (from.isEmpty()) { c.SetResult(TqsVariant(s)); return; }
        if (flags & 1) s.replace(from, to, cs);
        else {
            // Without rfReplaceAll only the first match is replaced: 'aXbx' with 'x' to '-' and
            // rfIgnoreCase gives 'a-bx'.
            const int i = int(s.indexOf(from, 0, cs));
            if (i >= 0) s.replace(i, from.size(), to);
        }
        c.SetResult(TqsVariant(s));
    }, 1);
    fn("QuotedStr", 1, [](Ctx& c) {
        QString s = strOf(c, 0);
        // Inner quotes are doubled before the outer ones are added, so It's becomes 'It''s', a
        // valid literal in the script language.
        s.replace(QLatin1Char('\''), QStringLiteral("''"));
        c.SetResult(TqsVariant(QLatin1Char('\'') + s + QLatin1Char('\'')));
    });
    // Keeps the low 16 bits, so the result is one UTF-16 unit.
    fn("Chr", 1, [](Ctx& c) { c.SetResult(TqsVariant(QString(QChar(char16_t(c.ArgInt(0) & 0xFFFF))))); });
    fn("Ord", 1, [](Ctx& c) {
        // Text gives the code of its first character, or 0 when empty. For a Boolean the mask
        // keeps the lowest bit alone, so True is 1 even if its integer form is -1.
        const TqsVariant& v = c.Arg(0);
        if (v.Type == vtString) c.SetResult(TqsVariant(int64_t(v.Str().isEmpty() ? 0 : v.Str()[0].unicode())));
        else c.SetResult(TqsVariant(v.ToInt() & (v.Type == vtBoolean ? 1 : ~int64_t(0))));
    });
    fn("Delete", 3, [](Ctx& c) {
        QString s = strOf(c, 0);
        const int64_t i = c.ArgInt(1), n = c.ArgInt(2);
        // A start outside the text or a count below 1 changes nothing. Delete with 'abcdef', 2, 3
        // leaves 'aef'; a count that is too large removes up to the end.
        if (i >= 1 && i <= s.size() && n > 0) s.remove(int(i - 1), int(std::min<int64_t>(n, s.size())));
        // Strings are worked on as a copy, so the result must be written back to the variable;
        // SetVarArgs marks which parameter that is.
        c.SetArg(0, TqsVariant(s));
    })->SetVarArgs({0});
    fn("Insert", 3, [](Ctx& c) {
        QString s = strOf(c, 1);
        // A position below 1 inserts in front and one behind the end appends. 'X' into 'abc' at 2
        // gives 'aXbc'.
        int64_t i = std::clamp<int64_t>(c.ArgInt(2), 1, s.size() + 1);
        s.insert(int(i - 1), strOf(c, 0));
        c.SetArg(1, TqsVariant(s));
    })->SetVarArgs({1});
    fn("SetLength", 2, [](Ctx& c) {
        const TqsVariant& v = c.Arg(0);
        const int64_t n = std::max<int64_t>(0, c.ArgInt(1));
        // Tested before anything is allocated, so an absurd length raises a script error and does
        // not exhaust memory.
        if (n > 100000000) fail(QStringLiteral("Out of memory"), "EOutOfMemory");
        // An unassigned variable becomes an array counting from 0; bounds 0 and -1 describe an
        // empty one. Added elements are default variants, the same value as Unassigned.
        if (v.Type == vtArray || v.Type == vtEmpty) {
            TqsVariant a = v.Type == vtArray ? v : TqsVariant::NewArray(0, -1);
            a.MutableArr().Items.resize(size_t(n));
            c.SetArg(0, a);
        } else {
            QString s = v.ToString();
            // Shortening cuts at the end, lengthening fills with blanks.
            s.resize(int(n), QLatin1Char(' '));
            c.SetArg(0, TqsVariant(s));
        }
    })->SetVarArgs({0});
    fn("StringOfChar", 2, [](Ctx& c) {
        const QString ch = strOf(c, 0);
        // Clamps where SetLength raises: a negative count gives empty text and a very large one is
        // cut to the limit.
        const int64_t n = std::clamp<int64_t>(c.ArgInt(1), 0, 100000000);
        c.SetResult(TqsVariant(ch.isEmpty() ? QString() : QString(int(n), ch[0])));
    });
    fn("CompareText", 2, [](Ctx& c) { c.SetResult(TqsVariant(int64_t(strOf(c, 0).compare(strOf(c, 1), Qt::CaseInsensitive)))); });
    fn("CompareStr", 2, [](Ctx& c) { c.SetResult(TqsVariant(int64_t(strOf(c, 0).compare(strOf(c, 1), Qt::CaseSensitive)))); });
    fn("SameText", 2, [](Ctx& c) { c.SetResult(TqsVariant(strOf(c, 0).compare(strOf(c, 1), Qt::CaseInsensitive) == 0)); });
    fn("LeftStr", 2, [](Ctx& c) { c.SetResult(TqsVariant(strOf(c, 0).left(int(std::max<int64_t>(0, c.ArgInt(1)))))); });
    fn("RightStr", 2, [](Ctx& c) { c.SetResult(TqsVariant(strOf(c, 0).right(int(std::max<int64_t>(0, c.ArgInt(1)))))); });
    fn("MidStr", 3, [](Ctx& c) {
        // A start below 1 is taken as 1 and a negative count as 0.
        c.SetResult(TqsVariant(strOf(c, 0).mid(int(std::max<int64_t>(1, c.ArgInt(1)) - 1), int(std::max<int64_t>(0, c.ArgInt(2))))));
    });
    fn("ReverseString", 1, [](Ctx& c) {
        QString s = strOf(c, 0);
        std::reverse(s.begin(), s.end());
        c.SetResult(TqsVariant(s));
    });

    // ---- Arrays
    fn("High", 1, [](Ctx& c) {
        const TqsVariant& v = c.Arg(0);
        // An array counting from 2 with three elements ends at 4. For an empty array the result is
        // one below Low, so a loop from Low to High does not run.
        if (v.Type == vtArray) c.SetResult(TqsVariant(int64_t(v.Arr()->Low + int64_t(v.Arr()->Items.size()) - 1)));
        else c.SetResult(TqsVariant(lengthOf(v)));
    });
    fn("Low", 1, [](Ctx& c) {
        const TqsVariant& v = c.Arg(0);
        // Strings are 1-based, which pairs with High giving their length.
        c.SetResult(TqsVariant(int64_t(v.Type == vtArray ? v.Arr()->Low : 1)));
    });
    fn("VarArrayCreate", 2, [](Ctx& c) {
        const TqsVariant& b = c.Arg(0);
        // The bounds must arrive as one array of at least two values; elements beyond the second
        // are ignored.
        if (b.Type != vtArray || b.Arr()->Items.size() < 2) fail(QStringLiteral("Invalid array bounds"));
        const int64_t lo = b.Arr()->Items[0].ToInt(), hi = b.Arr()->Items[1].ToInt();
        if (hi - lo > 100000000) fail(QStringLiteral("Out of memory"), "EOutOfMemory");
        c.SetResult(TqsVariant::NewArray(lo, hi));
    });
    // An array constructor arrives as a finished array and is passed on as it is.
    fn("VarArrayOf", 1, [](Ctx& c) { c.SetResult(c.Arg(0).Type == vtArray ? c.Arg(0) : TqsVariant::NewArray(0, -1)); });
    fn("VarArrayLowBound", 2, [](Ctx& c) {
        if (c.Arg(0).Type != vtArray) fail(QStringLiteral("Array type required"));
        c.SetResult(TqsVariant(c.Arg(0).Arr()->Low));
    });
    fn("VarArrayHighBound", 2, [](Ctx& c) {
        if (c.Arg(0).Type != vtArray) fail(QStringLiteral("Array type required"));
        c.SetResult(TqsVariant(int64_t(c.Arg(0).Arr()->Low + int64_t(c.Arg(0).Arr()->Items.size()) - 1)));
    });
    fn("VarIsArray", 1, [](Ctx& c) { c.SetResult(TqsVariant(c.Arg(0).Type == vtArray)); });

    // ---- Maths
    fn("Abs", 1, [](Ctx& c) {
        const TqsVariant& v = c.Arg(0);
        // An integer stays an integer and does not pass through a double, which could not hold
        // large values exactly. Sqr makes the same distinction.
        if (v.Type == vtInteger) c.SetResult(TqsVariant(int64_t(v.I < 0 ? -v.I : v.I)));
        else c.SetResult(TqsVariant(std::fabs(v.ToDouble())));
    });
    fn("Sqrt", 1, [](Ctx& c) { c.SetResult(TqsVariant(std::sqrt(c.ArgFloat(0)))); });
    fn("Sqr", 1, [](Ctx& c) {
        const TqsVariant& v = c.Arg(0);
        if (v.Type == vtInteger) c.SetResult(TqsVariant(int64_t(v.I * v.I)));
        else c.SetResult(TqsVariant(v.ToDouble() * v.ToDouble()));
    });
    // Shared by the rounding functions. Converting a double outside the integer range is undefined
    // in C++, so infinities, NaN and sizes beyond 9.2e18, just below 2 to the 63rd, are refused
    // first.
    auto toInt = [](double d) -> int64_t {
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18) fail(QStringLiteral("Invalid floating point operation"), "EInvalidOp");
        return int64_t(d);
    };
    // These four differ in direction: for -1.5, Trunc and Ceil give -1, Floor gives -2, and Round
    // goes to the even neighbour, -2. Round relies on the default floating-point rounding mode.
    fn("Round", 1, [toInt](Ctx& c) { c.SetResult(TqsVariant(toInt(std::nearbyint(c.ArgFloat(0))))); });
    fn("Trunc", 1, [toInt](Ctx& c) { c.SetResult(TqsVariant(toInt(std::trunc(c.ArgFloat(0))))); });
    fn("Ceil", 1, [toInt](Ctx& c) { c.SetResult(TqsVariant(toInt(std::ceil(c.ArgFloat(0))))); });
    fn("Floor", 1, [toInt](Ctx& c) { c.SetResult(TqsVariant(toInt(std::floor(c.ArgFloat(0))))); });
    // Unlike Trunc this stays a floating-point number, so large values do not raise.
    fn("Int", 1, [](Ctx& c) { c.SetResult(TqsVariant(std::trunc(c.ArgFloat(0)))); });
    // The sign is kept: -1.25 gives -0.25.
    fn("Frac", 1, [](Ctx& c) { const double d = c.ArgFloat(0); c.SetResult(TqsVariant(d - std::trunc(d))); });
    fn("Power", 2, [](Ctx& c) { c.SetResult(TqsVariant(std::pow(c.ArgFloat(0), c.ArgFloat(1)))); });
    fn("Exp", 1, [](Ctx& c) { c.SetResult(TqsVariant(std::exp(c.ArgFloat(0)))); });
    fn("Ln", 1, [](Ctx& c) { c.SetResult(TqsVariant(std::log(c.ArgFloat(0)))); });
    fn("Log10", 1, [](Ctx& c) { c.SetResult(TqsVariant(std::log10(c.ArgFloat(0)))); });
    fn("Sin", 1, [](Ctx& c) { c.SetResult(TqsVariant(std::sin(c.ArgFloat(0)))); });
    fn("Cos", 1, [](Ctx& c) { c.SetResult(TqsVariant(std::cos(c.ArgFloat(0)))); });
    fn("Tan", 1, [](Ctx& c) { c.SetResult(TqsVariant(std::tan(c.ArgFloat(0)))); });
    fn("ArcTan", 1, [](Ctx& c) { c.SetResult(TqsVariant(std::atan(c.ArgFloat(0)))); });
    fn("Pi", 0, [](Ctx& c) { c.SetResult(TqsVariant(M_PI)); });
    // Compares with the engine's own operator and returns the chosen argument itself, so its type
    // is kept. On a tie the first argument wins, here and in Max.
    fn("Min", 2, [](Ctx& c) { c.SetResult(qsBinary(boLe, c.Arg(0), c.Arg(1)).B ? c.Arg(0) : c.Arg(1)); });
    fn("Max", 2, [](Ctx& c) { c.SetResult(qsBinary(boGe, c.Arg(0), c.Arg(1)).B ? c.Arg(0) : c.Arg(1)); });
    fn("Odd", 1, [](Ctx& c) { c.SetResult(TqsVariant((c.ArgInt(0) & 1) != 0)); });
    fn("Random", 1, [](Ctx& c) {
        // Without an argument the result lies from 0 up to but not including 1.
        if (c.ArgCount() == 0) c.SetResult(TqsVariant(QRandomGenerator::global()->generateDouble()));
        else {
            const int64_t n = c.ArgInt(0);
            // Gives 0 to n - 1. A limit of 0 or less is caught first, because a negative one would
            // turn into a huge unsigned bound.
            c.SetResult(TqsVariant(int64_t(n <= 0 ? 0 : int64_t(QRandomGenerator::global()->bounded(quint64(n))))));
        }
    }, 1);
    // Does nothing: Qt seeds the global generator itself.
    fn("Randomize", 0, [](Ctx&) {});

    // ---- Dates
    fn("Now", 0, [](Ctx& c) { c.SetResult(TqsVariant::Date(qsNow())); });
    // The whole part of a date value is the day, and Time below takes what floor cuts off.
    fn("Date", 0, [](Ctx& c) { c.SetResult(TqsVariant::Date(std::floor(qsNow()))); });
    fn("Time", 0, [](Ctx& c) { const double n = qsNow(); c.SetResult(TqsVariant::Date(n - std::floor(n))); });
    fn("EncodeDate", 3, [](Ctx& c) { c.SetResult(TqsVariant::Date(encodeDate(int(c.ArgInt(0)), int(c.ArgInt(1)), int(c.ArgInt(2))))); });
    fn("EncodeTime", 4, [](Ctx& c) {
        const int64_t h = c.ArgInt(0), m = c.ArgInt(1), s = c.ArgInt(2), ms = c.ArgInt(3);
        if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
            fail(QStringLiteral("Invalid argument to time encode"), "EConvertError");
        // Milliseconds since midnight as a fraction of a day: 6:00 is 21600000 / 86400000 = 0.25.
        c.SetResult(TqsVariant::Date((h * 3600000.0 + m * 60000.0 + s * 1000.0 + ms) / 86400000.0));
    });
    fn("DecodeDate", 4, [](Ctx& c) {
        // The conversion rounds to milliseconds before the day is read, so a value a hair below
        // midnight counts as the next day and not as the one before.
        const QDate d = toDateTime(c.ArgFloat(0)).date();
        c.SetArg(1, TqsVariant(int64_t(d.year())));
        c.SetArg(2, TqsVariant(int64_t(d.month())));
        c.SetArg(3, TqsVariant(int64_t(d.day())));
    })->SetVarArgs({1, 2, 3});
    fn("DecodeTime", 5, [](Ctx& c) {
        // Rounding in toDateTime keeps 14:30, which has no exact binary fraction, from being split
        // into 14:29:59.999.
        const QTime t = toDateTime(c.ArgFloat(0)).time();
        c.SetArg(1, TqsVariant(int64_t(t.hour())));
        c.SetArg(2, TqsVariant(int64_t(t.minute())));
        c.SetArg(3, TqsVariant(int64_t(t.second())));
        c.SetArg(4, TqsVariant(int64_t(t.msec())));
    })->SetVarArgs({1, 2, 3, 4});
    fn("DateToStr", 1, [](Ctx& c) { c.SetResult(TqsVariant(qsFormatDateTime(QStringLiteral("yyyy-mm-dd"), c.ArgFloat(0)))); });
    // Uses n for the minutes, which does not depend on an hour standing before it as m does.
    fn("TimeToStr", 1, [](Ctx& c) { c.SetResult(TqsVariant(qsFormatDateTime(QStringLiteral("hh:nn:ss"), c.ArgFloat(0)))); });
    fn("DateTimeToStr", 1, [](Ctx& c) { c.SetResult(TqsVariant(qsFormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), c.ArgFloat(0)))); });
    // Tries ISO text, then a date and time with a blank between them, then a bare date taken as
    // midnight. If none fits it raises. Surrounding blanks are ignored.
    auto parseDate = [](const QString& s) {
        QDateTime dt = QDateTime::fromString(s.trimmed(), Qt::ISODate);
        if (!dt.isValid()) dt = QDateTime::fromString(s.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(s.trimmed(), Qt::ISODate);
            if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
        }
        if (!dt.isValid()) fail(QStringLiteral("'%1' is not a valid date").arg(s), "EConvertError");
        return fromDateTime(dt);
    };
    // The text may hold a time as well; floor drops it.
    fn("StrToDate", 1, [parseDate](Ctx& c) { c.SetResult(TqsVariant::Date(std::floor(parseDate(strOf(c, 0))))); });
    fn("StrToDateTime", 1, [parseDate](Ctx& c) { c.SetResult(TqsVariant::Date(parseDate(strOf(c, 0)))); });
    fn("FormatDateTime", 2, [](Ctx& c) { c.SetResult(TqsVariant(qsFormatDateTime(strOf(c, 0), c.ArgFloat(1)))); });
    fn("YearOf", 1, [](Ctx& c) { c.SetResult(TqsVariant(int64_t(toDateTime(c.ArgFloat(0)).date().year()))); });
    fn("MonthOf", 1, [](Ctx& c) { c.SetResult(TqsVariant(int64_t(toDateTime(c.ArgFloat(0)).date().month()))); });
    fn("DayOf", 1, [](Ctx& c) { c.SetResult(TqsVariant(int64_t(toDateTime(c.ArgFloat(0)).date().day()))); });
    // Qt counts Monday as 1 and Sunday as 7. The remainder turns Sunday into 0, and adding 1 gives
    // Sunday 1, Monday 2 and Saturday 7.
    fn("DayOfWeek", 1, [](Ctx& c) { c.SetResult(TqsVariant(int64_t(toDateTime(c.ArgFloat(0)).date().dayOfWeek() % 7 + 1))); });
    // Adds one day when no number is given. The number is used as a float, so 0.5 moves the value
    // by twelve hours.
    fn("IncDay", 2, [](Ctx& c) { c.SetResult(TqsVariant::Date(c.ArgFloat(0) + (c.ArgCount() > 1 ? c.ArgFloat(1) : 1))); }, 1);
    // Counts complete days in either order of the arguments. The tiny addition, under a tenth of a
    // millisecond, keeps a difference that came out just below a whole number from losing a day.
    fn("DaysBetween", 2, [](Ctx& c) { c.SetResult(TqsVariant(int64_t(std::trunc(std::fabs(c.ArgFloat(0) - c.ArgFloat(1)) + 1e-9)))); });

    // ---- File names, files and FloatToStrF
    // Both "/" and "\" end a folder, so paths written for either system split.
    auto nameStart = [](const QString& s) {
        // Index of the first character after the last separator, or 0 when there is none, because
        // lastIndexOf then gives -1.
        return int(std::max(s.lastIndexOf(QLatin1Char('/')), s.lastIndexOf(QLatin1Char('\\')))) + 1;
    };
    fn("ExtractFileName", 1, [nameStart](Ctx& c) { const QString s = strOf(c, 0); c.SetResult(TqsVariant(s.mid(nameStart(s)))); });
    // Cuts at the same place as ExtractFileName, so path and name put together give the original
    // text.
    fn("ExtractFilePath", 1, [nameStart](Ctx& c) { const QString s = strOf(c, 0); c.SetResult(TqsVariant(s.left(nameStart(s)))); });
    fn("ExtractFileExt", 1, [nameStart](Ctx& c) {
        const QString s = strOf(c, 0);
        const int dot = int(s.lastIndexOf(QLatin1Char('.')));
        // A dot inside a folder name is no extension: in 'v1.2/readme' the dot is at 2 and the
        // name starts at 5, so the result is empty. Without any dot the index is -1 and the same
        // test holds.
        c.SetResult(TqsVariant(dot >= nameStart(s) ? s.mid(dot) : QString()));
    });
    fn("FileExists", 1, [](Ctx& c) { const QFileInfo f(strOf(c, 0)); c.SetResult(TqsVariant(!strOf(c, 0).isEmpty() && f.exists() && !f.isDir())); });
    fn("DirectoryExists", 1, [](Ctx& c) { const QFileInfo f(strOf(c, 0)); c.SetResult(TqsVariant(!strOf(c, 0).isEmpty() && f.isDir())); });
    // These numbers are the case labels of the switch in FloatToStrF and must change together with
    // them.
    k("ffGeneral", TqsVariant(int64_t(0)));
    k("ffExponent", TqsVariant(int64_t(1)));
    k("ffFixed", TqsVariant(int64_t(2)));
    k("ffNumber", TqsVariant(int64_t(3)));
    k("ffCurrency", TqsVariant(int64_t(4)));
    fn("FloatToStrF", 4, [](Ctx& c) {
        // Precision counts significant digits (general, exponent); Digits
        // counts decimals (fixed, number, currency) or exponent digits.
        const double v = c.ArgFloat(0);
        const int64_t kind = c.ArgInt(1);
        const int precision = int(std::clamp<int64_t>(c.ArgInt(2), 1, 18));
        const int digits = int(std::clamp<int64_t>(c.ArgInt(3), 0, 18));
        // Infinities and NaN leave here, since the exponent case below takes apart text that it
        // expects to contain an E.
        if (!std::isfinite(v)) { c.SetResult(TqsVariant(FormatFloat(QStringLiteral("0"), v))); return; }
        QString r;
        switch (kind) {
        case 1: {
            // With precision 3 and digits 1, 1234.5 first becomes 1.23E+03. The exponent is split
            // into its sign and 03, loses its leading zero and comes out as 1.23E+3.
            r = QString::number(v, 'E', precision - 1);
            const int e = int(r.indexOf(QLatin1Char('E')));
            QString exp = r.mid(e + 1);
            const QChar sign = exp[0];
            exp = exp.mid(1);
            while (exp.size() > std::max(digits, 1) && exp.startsWith(QLatin1Char('0'))) exp.remove(0, 1);
            // Digits acts as a minimum for the exponent, up to four places: with digits 4 the same
            // number ends in E+0003.
            r = r.left(e + 1) + sign + exp.rightJustified(std::min(digits, 4), QLatin1Char('0'));
            r.replace(QLatin1Char('.'), NumberFormat().DecimalSeparator);
            break;
        }
        case 2: r = FloatToFixed(v, digits); break;
        case 3:
        // Number and currency give the same text.
        case 4: r = FloatToFixed(v, digits, true); break;
        // General format, also used for any unknown kind. Qt picks the fixed or exponent form by
        // the size of the number; its small e is then made a capital to match the exponent case.
        default: {
            r = QString::number(v, 'g', precision);
            r.replace(QLatin1Char('e'), QLatin1Char('E'));
            r.replace(QLatin1Char('.'), NumberFormat().DecimalSeparator);
            break;
        }
        }
        c.SetResult(TqsVariant(r));
    });

    // ---- Variants
    k("Null", TqsVariant::Null());
    k("Unassigned", TqsVariant());
    fn("VarIsNull", 1, [](Ctx& c) { c.SetResult(TqsVariant(c.Arg(0).Type == vtNull)); });
    fn("VarIsEmpty", 1, [](Ctx& c) { c.SetResult(TqsVariant(c.Arg(0).Type == vtEmpty)); });
    fn("VarToStr", 1, [](Ctx& c) {
        const TqsVariant& v = c.Arg(0);
        // Objects and arrays give empty text without being converted.
        c.SetResult(TqsVariant(v.Type == vtObject || v.Type == vtArray ? QString() : v.ToString()));
    });
    // Indexed by the variant's type number, so the entries must stay in the order of that
    // enumeration. It is static so that the handler can use it without a capture.
    static const int varCodes[] = {0, 1, 3, 5, 11, 256, 7, 0x2000, 9};
    fn("VarType", 1, [](Ctx& c) {
        const TqsVariant& v = c.Arg(0);
        // Arrays are handled before the table: 0x200C is varArray, 0x2000, with varVariant, 12,
        // added. The bound keeps type numbers beyond the table from being looked up.
        const int code = v.Type == vtArray ? 0x200C : (v.Type <= vtObject ? varCodes[v.Type] : 0);
        c.SetResult(TqsVariant(int64_t(code)));
    });
    // These codes have to agree with the table above, so that a script can compare VarType's
    // result with them.
    k("varEmpty", TqsVariant(int64_t(0)));
    k("varNull", TqsVariant(int64_t(1)));
    k("varInteger", TqsVariant(int64_t(3)));
    k("varDouble", TqsVariant(int64_t(5)));
    k("varDate", TqsVariant(int64_t(7)));
    k("varBoolean", TqsVariant(int64_t(11)));
    k("varVariant", TqsVariant(int64_t(12)));
    k("varString", TqsVariant(int64_t(256)));
    k("varArray", TqsVariant(int64_t(0x2000)));
    fn("Assigned", 1, [](Ctx& c) {
        const TqsVariant& v = c.Arg(0);
        // For an object it asks whether the instance is still alive, so a variable that still
        // refers to a freed object gives False. Other values count as assigned unless they are
        // Empty or Null.
        c.SetResult(TqsVariant(v.Type == vtObject ? qsLiveInstance(v) != nullptr : (v.Type != vtEmpty && v.Type != vtNull)));
    });

    // ---- Dialogs
    fn("ShowMessage", 1, [](Ctx& c) { DialogService()->ShowMessage(strOf(c, 0)); });
    fn("InputBox", 3, [](Ctx& c) {
        QString v = strOf(c, 2);
        // On cancel the default is read again, because the dialog was given v to change.
        if (!DialogService()->InputQuery(strOf(c, 0), strOf(c, 1), v)) v = strOf(c, 2);
        c.SetResult(TqsVariant(v));
    });
    fn("InputQuery", 3, [](Ctx& c) {
        QString v = strOf(c, 2);
        const bool ok = DialogService()->InputQuery(strOf(c, 0), strOf(c, 1), v);
        // The variable is written only after the user confirmed; on cancel it keeps its value and
        // the result is False.
        if (ok) c.SetArg(2, TqsVariant(v));
        c.SetResult(TqsVariant(ok));
    })->SetVarArgs({2});
    fn("MessageDlg", 4, [](Ctx& c) {
        // Scripts name buttons by number (mbYes 0 .. mbHelp 10); button n is
        // the dialog service's bit 1 << n.
        int buttons = 0;
        // Sets one bit per button: mbYes (0) and mbNo (1) together give 1 + 2 = 3. Numbers outside
        // 0 to 15 are skipped, which also keeps the shift in range.
        auto add = [&buttons](int64_t n) { if (n >= 0 && n <= 15) buttons |= 1 << n; };
        // The buttons may be a set or a single number; an empty set leaves the mask at 0.
        const TqsVariant& b = c.Arg(2);
        if (b.Type == vtArray) { for (const auto& v : b.Arr()->Items) add(v.ToInt()); }
        else add(b.ToInt());
        c.SetResult(TqsVariant(int64_t(DialogService()->MessageDlg(strOf(c, 0), TMsgDlgType(c.ArgInt(1)), buttons))));
    }, 1);
    // Taken from the host's own enumeration, since MessageDlg casts the script's number straight
    // to that type.
    k("mtWarning", TqsVariant(int64_t(mtWarning)));
    k("mtError", TqsVariant(int64_t(mtError)));
    k("mtInformation", TqsVariant(int64_t(mtInformation)));
    k("mtConfirmation", TqsVariant(int64_t(mtConfirmation)));
    k("mtCustom", TqsVariant(int64_t(mtCustom)));
    // These are positions for the shift in MessageDlg, not the dialog service's bit values.
    k("mbYes", TqsVariant(int64_t(0)));
    k("mbNo", TqsVariant(int64_t(1)));
    k("mbOK", TqsVariant(int64_t(2)));
    k("mbCancel", TqsVariant(int64_t(3)));
    k("mbAbort", TqsVariant(int64_t(4)));
    k("mbRetry", TqsVariant(int64_t(5)));
    k("mbIgnore", TqsVariant(int64_t(6)));
    k("mbAll", TqsVariant(int64_t(7)));
    k("mbNoToAll", TqsVariant(int64_t(8)));
    k("mbYesToAll", TqsVariant(int64_t(9)));
    k("mbHelp", TqsVariant(int64_t(10)));
    // The host's own result values, so a script can compare what MessageDlg returns with them
    // directly.
    k("mrNone", TqsVariant(int64_t(mrNone)));
    k("mrOk", TqsVariant(int64_t(mrOk)));
    k("mrCancel", TqsVariant(int64_t(mrCancel)));
    k("mrYes", TqsVariant(int64_t(mrYes)));
    k("mrNo", TqsVariant(int64_t(mrNo)));
    k("mrAbort", TqsVariant(int64_t(mrAbort)));
    k("mrRetry", TqsVariant(int64_t(mrRetry)));
    k("mrIgnore", TqsVariant(int64_t(mrIgnore)));
    k("mrAll", TqsVariant(int64_t(mrAll)));
    k("mrNoToAll", TqsVariant(int64_t(mrNoToAll)));
    k("mrYesToAll", TqsVariant(int64_t(mrYesToAll)));
}
