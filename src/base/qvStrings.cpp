/*
 * Compares versions and names, cuts texts at delimiters, escapes and decodes text, and finds free
 * file, folder and component names. Small helpers carry the shared rules: compareDigitRuns orders
 * numbers for CompareVersions2 and CompareNatural, extensionDot decides where an extension begins
 * for ExtractFileBase and MakeUniqueFileName, and nameTaken checks siblings for both component
 * naming routines. SplitString feeds CompareVersions2 and GetVersion, which address parts by
 * position, so empty parts must be kept. GetVersion and UrlDecode report bad input by raising,
 * while CompareVersions answers it with a code.
 */
#include "base/qvStrings.h"

#include "base/qvExceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QStringDecoder>

#ifndef QV_VERSION_STRING
// Applies when the build defines no version. It must be a string literal, because GetVersion
// passes it to QStringLiteral.
#define QV_VERSION_STRING "0.0.0.0"
#endif

namespace {

// Only ASCII digits count, because compareDigitRuns skips "0" alone and compares character codes,
// which would misorder digits of different scripts.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// A whole number with an optional sign; blanks around it are allowed.
bool tryInt64(const QString& AText, qint64& AValue)
{
    bool ok = false;
    // An overflow fails like a text that is no number. toLongLong then yields 0, which GetVersion
    // uses as the part's value.
    AValue = AText.toLongLong(&ok, 10);
    return ok;
}

bool isDigitsOnly(const QString& AText)
{
    if (AText.isEmpty())
        return false;
    for (QChar c : AText)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

// Compares two runs of decimal digits by value, whatever their length.
int compareDigitRuns(QStringView A, QStringView B)
{
    qsizetype i = 0, j = 0;
    while (i < A.size() && A[i] == QLatin1Char('0')) ++i;
    while (j < B.size() && B[j] == QLatin1Char('0')) ++j;
    // Without leading zeros the longer run is the larger number: "007" against "12" leaves lengths
    // 1 and 2, so the result is -1. Nothing is converted, so long runs cannot overflow.
    const qsizetype la = A.size() - i, lb = B.size() - j;
    if (la != lb)
        return la < lb ? -1 : 1;
    for (qsizetype k = 0; k < la; ++k)
        if (A[i + k] != B[j + k])
            return A[i + k] < B[j + k] ? -1 : 1;
    return 0;
}

// -1 marks a character that is no hexadecimal digit; UrlDecode uses the same value for a position
// past the end.
int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Position of the extension's "." in a file name (the last "." after
// the last path or drive delimiter), -1 when there is none.
qsizetype extensionDot(const QString& AFileSpec)
{
    // Scanning from the end stops at the first delimiter, so the dot in "jobs.old/list" belongs to
    // the folder and the result is -1.
    for (qsizetype i = AFileSpec.size() - 1; i >= 0; --i) {
        const QChar c = AFileSpec[i];
        if (c == QLatin1Char('.'))
            return i;
        if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':'))
            return -1;
    }
    return -1;
}

QString canonicalOrAbsolute(const QString& APath)
{
    const QFileInfo fi(APath);
    // Resolving links lets GetVersion match the /proc/self/exe link with the program's real path.
    // The canonical path is empty when nothing exists there, hence the fallback.
    const QString c = fi.canonicalFilePath();
    return c.isEmpty() ? fi.absoluteFilePath() : c;
}

bool nameTaken(const QObject* AParent, const QObject* AIgnore, const QString& AName)
{
    // Without a parent there are no siblings, so every name is free.
    if (!AParent)
        return false;
    for (const QObject* child : AParent->children())
        if (child != AIgnore && QString::compare(child->objectName(), AName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// ---- Comparison and versions ----

int CompareVersions(const QString& AVersionA, const QString& AVersionB, int ADigits)
{
    auto normalize = [ADigits](QString v) {
        while (v.count(QLatin1Char('.')) + 1 < ADigits)
            v += QStringLiteral(".0");
        while (v.count(QLatin1Char('.')) + 1 > ADigits && v.contains(QLatin1Char('.')))
            v.truncate(v.lastIndexOf(QLatin1Char('.')));
        return v;
    };
    QString a = normalize(AVersionA);
    QString b = normalize(AVersionB);
    while (!a.isEmpty() && !b.isEmpty()) {
        const qsizetype pa = a.indexOf(QLatin1Char('.'));
        const qsizetype pb = b.indexOf(QLatin1Char('.'));
        qint64 na = 0, nb = 0;
        // Parts are read pair by pair, so a bad part matters only when the earlier ones are equal:
        // "2.x" against "1.0" gives 1 before "x" is reached.
        if (!tryInt64(pa < 0 ? a : a.left(pa), na) || !tryInt64(pb < 0 ? b : b.left(pb), nb))
            return -1;
        if (na != nb)
            return na > nb ? 1 : 2;
        a = pa < 0 ? QString() : a.mid(pa + 1);
        b = pb < 0 ? QString() : b.mid(pb + 1);
    }
    return 0;
}

int CompareVersions2(const QString& AVersionA, const QString& AVersionB, int /*ADigits*/)
{
    QStringList pa, pb;
    // The suffix guarantees that parts 0 to 3 exist: "1.2" becomes "1.2.0.0.0", whose fifth part
    // is ignored. An empty version needs the "0" in front, or its first part would be empty and
    // compare as text.
    SplitString((AVersionA.isEmpty() ? QStringLiteral("0") : AVersionA) + QStringLiteral(".0.0.0"),
                QLatin1Char('.'), pa);
    SplitString((AVersionB.isEmpty() ? QStringLiteral("0") : AVersionB) + QStringLiteral(".0.0.0"),
                QLatin1Char('.'), pb);
    for (int i = 0; i < 4; ++i) {
        const QString& a = pa[i];
        const QString& b = pb[i];
        // Numbers compare as numbers, so that 1.10 is later than 1.9.
        int c = (isDigitsOnly(a) && isDigitsOnly(b)) ? compareDigitRuns(a, b)
                                                     : QString::compare(a, b, Qt::CaseInsensitive);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

// Walks both texts in step, taking a pair of digit runs as one unit and other characters singly:
// "item2" precedes "item10" because 2 is less than 10. Other characters compare by the code of
// their lower-case form, not by language rules. Different texts can give 0, so the result is no
// test of identity.
int CompareNatural(const QString& A, const QString& B)
{
    const QString a = A.toLower();
    const QString b = B.toLower();
    if (a == b)
        return 0;
    qsizetype i = 0, j = 0;
    const qsizetype na = a.size(), nb = b.size();
    while (i < na && j < nb) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            // Whole digit runs compare by value ("A1" equals "a01"); runs of
            // any length compare correctly.
            qsizetype ei = i, ej = j;
            while (ei < na && isAsciiDigit(a[ei])) ++ei;
            while (ej < nb && isAsciiDigit(b[ej])) ++ej;
            const int c = compareDigitRuns(QStringView(a).mid(i, ei - i), QStringView(b).mid(j, ej - j));
            if (c != 0)
                return c;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is used up here; what is left over makes the other one later, so "Job" precedes
    // "Job 2".
    if (i < na) return 1;
    if (j < nb) return -1;
    return 0;
}

QString GetVersion(const QString& AFileName, int ADigits)
{
    // Only our own executable carries a version here: the one it was built
    // with. Linux files have no version resource to read.
    const bool own = !AFileName.isEmpty() && QFileInfo::exists(AFileName)
                     && canonicalOrAbsolute(AFileName) == canonicalOrAbsolute(QStringLiteral("/proc/self/exe"));
    // This check precedes the ADigits test, so a foreign or absent file raises even when no digits
    // are asked for.
    if (!own)
        throw EqvException(QStringLiteral("Can't get file version information for ") + AFileName);
    if (ADigits <= 0)
        return QString();
    QStringList parts;
    SplitString(QStringLiteral(QV_VERSION_STRING), QLatin1Char('.'), parts);
    QString r;
    for (int i = 0; i < qMin(ADigits, 4); ++i) {
        qint64 n = 0;
        if (i < parts.size())
            tryInt64(parts[i], n);
        if (i > 0)
            r += QLatin1Char('.');
        r += QString::number(n);
    }
    return r;
}

int GetMajorVersion(const QString& AFileName) { return GetVersion(AFileName, 1).toInt(); }

int GetMinorVersion(const QString& AFileName)
{
    // Sections count from 0, so section 1 is the second part.
    return GetVersion(AFileName, 2).section(QLatin1Char('.'), 1, 1).toInt();
}

// ---- Splitting, counting and searching ----

void SplitString(const QString& AText, QChar ADelimiter, QStringList& AParts)
{
    if (AText.isEmpty())
        return;
    // The list's old content is replaced, whereas BreakApart appends.
    AParts = AText.split(ADelimiter, Qt::KeepEmptyParts);
}

bool BreakApart(const QString& ABreakStr, const QString& ABaseString, QStringList& AList)
{
    // An empty separator would match without moving the position forward, and the loop below would
    // not end. The text is taken as one part instead.
    if (ABreakStr.isEmpty()) {
        if (!ABaseString.isEmpty())
            AList.append(ABaseString);
        return true;
    }
    qsizetype from = 0;
    // The position may equal the length after a separator at the very end; the search then finds
    // nothing and the empty rest is dropped. "a--b-" broken at "-" appends "a" and "b".
    while (from <= ABaseString.size()) {
        const qsizetype p = ABaseString.indexOf(ABreakStr, from);
        const qsizetype end = p < 0 ? ABaseString.size() : p;
        if (end > from)
            AList.append(ABaseString.mid(from, end - from));
        if (p < 0)
            break;
        from = p + ABreakStr.size();
    }
    return true;
}

int CountChars(const QString& AText, QChar AChar) { return int(AText.count(AChar)); }

int CountChar(const QString& AText, QChar AChar) { return int(AText.count(AChar)); }

int FastCharPosBack(const QString& AText, QChar AChar, int AStart)
{
    if (AText.isEmpty() || AStart < 1 || AStart > AText.size())
        return 0;
    // The 1-based start becomes an index, and a search result of -1 becomes 0. For "." in "a.b.c"
    // with AStart 3, the search begins at "b" and returns 2.
    return int(AText.lastIndexOf(AChar, AStart - 1)) + 1;
}

QString StripSpaces(const QString& AText)
{
    QString r;
    r.reserve(AText.size());
    // Only the ordinary blank goes; tabs and line breaks stay.
    for (QChar c : AText)
        if (c != QLatin1Char(' '))
            r.append(c);
    return r;
}

// Scans backwards and flips the quoted state at each single quote, so a quoted section is entered
// at its closing quote. In a\'b\c' the second "\" lies between the quotes and is passed over, and
// the result is 2 for the first.
int LastDelimiterQuoted(const QString& ADelimiters, const QString& AText)
{
    bool quoted = false;
    for (qsizetype i = AText.size() - 1; i >= 0; --i) {
        const QChar c = AText[i];
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && ADelimiters.contains(c))
            return int(i) + 1;
    }
    return 0;
}

QString ExtractPath(const QString& APath)
{
    // A "/" is ordinary text here, unlike in extensionDot.
    const qsizetype p = APath.lastIndexOf(QLatin1Char('\\'));
    return p < 0 ? QString() : APath.left(p);
}

QString ExtractName(const QString& APath)
{
    return APath.mid(APath.lastIndexOf(QLatin1Char('\\')) + 1);
}

QString ExtractNameFromQuoted(const QString& APath)
{
    // The 1-based position of the delimiter is also the index of the character after it, and 0
    // selects the whole text.
    return APath.mid(LastDelimiterQuoted(QStringLiteral("\\"), APath));
}

QString ExtractFileBase(const QString& AFileSpec)
{
    // Folders in front of the name stay: "jobs/plan.txt" gives "jobs/plan".
    const qsizetype dot = extensionDot(AFileSpec);
    if (dot < 0)
        return AFileSpec;
    // Cut at the extension itself, so a folder name holding the same
    // letters earlier in the path stays whole.
    return AFileSpec.left(dot).trimmed();
}

// ---- File names, escapes and component names ----

bool IsFileNameInvalidChar(QChar AChar)
{
    // Every case must stay below 128, as EncodeFileName relies on it.
    switch (AChar.unicode()) {
    case 10: case 13: case '"': case '*': case '/': case ':':
    case '<': case '>': case '?': case '\\': case '|':
        return true;
    default:
        return false;
    }
}

QString MakeValidFilename(const QString& AText, QChar AReplacement)
{
    // An invalid replacement would put back what is being taken out, so it means removal: "a:b"
    // gives "a-b" with "-", but "ab" with "*".
    const bool remove = AReplacement.isNull() || IsFileNameInvalidChar(AReplacement);
    QString r;
    r.reserve(AText.size());
    for (QChar c : AText) {
        if (!IsFileNameInvalidChar(c))
            r.append(c);
        else if (!remove)
            r.append(AReplacement);
    }
    return r;
}

QString EncodeFileName(const QString& AText, const QString& AAllowed)
{
    static const char hex[] = "0123456789ABCDEF";
    QString r;
    r.reserve(AText.size() + 8);
    for (QChar c : AText) {
        if (IsFileNameInvalidChar(c) && !AAllowed.contains(c)) {
            const ushort u = c.unicode(); // every invalid character is below 128
            r.append(QLatin1Char('%'));
            // The high four bits come first: ":" is 0x3A, so "3" and then "A" are written.
            r.append(QLatin1Char(hex[(u >> 4) & 0xF]));
            r.append(QLatin1Char(hex[u & 0xF]));
        } else {
            r.append(c);
        }
    }
    return r;
}

QString EncodeCharReturns(const QString& AText)
{
    QString r = AText;
    // Each character is replaced on its own, so a CR LF pair becomes "%0D%0A" and decodes to the
    // same pair.
    r.replace(QLatin1Char('\r'), QStringLiteral("%0D"));
    r.replace(QLatin1Char('\n'), QStringLiteral("%0A"));
    return r;
}

QString DecodeCharReturns(const QString& AText)
{
    QString r = AText;
    r.replace(QStringLiteral("%0D"), QStringLiteral("\r"), Qt::CaseInsensitive);
    r.replace(QStringLiteral("%0A"), QStringLiteral("\n"), Qt::CaseInsensitive);
    return r;
}

QString UrlDecode(const QString& AEncoded)
{
    // Two readings at once: bytes for UTF-8, and each escape as one Latin-1
    // character for texts whose escapes are not UTF-8.
    QByteArray bytes;
    QString latin;
    bytes.reserve(AEncoded.size());
    latin.reserve(AEncoded.size());
    qsizetype i = 0;
    const qsizetype n = AEncoded.size();
    while (i < n) {
        const QChar c = AEncoded[i];
        if (c == QLatin1Char('%')) {
            // A position past the end counts as a bad digit, so an escape cut short, such as "%4",
            // raises like "%zz".
            const int hi = i + 1 < n ? hexValue(AEncoded[i + 1]) : -1;
            const int lo = i + 2 < n ? hexValue(AEncoded[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                throw EConvertError(QStringLiteral("'%1' is not a valid hexadecimal value").arg(AEncoded.mid(i, 3)));
            const char b = char(hi * 16 + lo);
            bytes.append(b);
            latin.append(QChar(uchar(b)));
            i += 3;
            continue;
        }
        // Copy a run of literal text whole, so surrogate pairs stay together.
        qsizetype e = i;
        while (e < n && AEncoded[e] != QLatin1Char('%'))
            ++e;
        QString run = AEncoded.mid(i, e - i);
        // Only literal text is changed here, so an escaped "%2B" remains a plus sign.
        run.replace(QLatin1Char('+'), QLatin1Char(' '));
        bytes.append(run.toUtf8());
        latin.append(run);
        i = e;
    }
    // Stateless makes a sequence cut off at the end an error instead of holding it back for more
    // input. "%C3%A9" is valid UTF-8 and gives one character; "%E9" alone is not, and its Latin-1
    // reading gives the same character.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString r = utf8.decode(bytes);
    return utf8.hasError() ? latin : r;
}

QString MakeUniqueFileName(const QString& AFileName)
{
    if (!QFileInfo::exists(AFileName))
        return AFileName;
    // The dot stays with the extension, so the number lands before it. Each candidate is built
    // from the original base, giving "a1", "a2" and so on.
    const qsizetype dot = extensionDot(AFileName);
    const QString base = dot < 0 ? AFileName : AFileName.left(dot);
    const QString ext = dot < 0 ? QString() : AFileName.mid(dot);
    for (qint64 n = 1;; ++n) {
        const QString candidate = base + QString::number(n) + ext;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString MakeUniqueFolderName(const QString& AFolderName)
{
    QString base = AFolderName;
    // A trailing "/" must go first, or "Job/" would yield "Job/1", a name inside the folder. The
    // size test keeps the root "/" itself.
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (!QFileInfo::exists(base))
        return base;
    for (qint64 n = 1;; ++n) {
        const QString candidate = base + QString::number(n);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString MakeValidCompName(const QString& AName)
{
    QString r = AName;
    for (QChar& c : r) {
        // Each UTF-16 unit is judged by itself, so the length is kept and a surrogate pair becomes
        // two underscores.
        const ushort u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
        if (!ok)
            c = QLatin1Char('_');
    }
    return r;
}

QString FindUniqueCompName(const QObject* AParent, const QString& AName)
{
    QString candidate = AName;
    // Numbers start at 2, the bare name counting as the first: with children "Panel" and "panel2"
    // present, "Panel" gives "Panel3".
    for (int n = 2; nameTaken(AParent, nullptr, candidate); ++n)
        candidate = AName + QString::number(n);
    return candidate;
}

void SetUniqueCompName(QObject* AComponent, const QString& AName)
{
    if (!AComponent)
        return;
    const QObject* owner = AComponent->parent();
    QString candidate = AName;
    // The component is excluded from the search, so its own present name does not force a number.
    for (int n = 2; nameTaken(owner, AComponent, candidate); ++n)
        candidate = AName + QString::number(n);
    AComponent->setObjectName(candidate);
}
