/*
 * Swaps the program's texts between the built-in English and a language file. SetLanguage loads
 * the matching file into the one instance behind localeLib, sets IsEnglish from the language code,
 * and runs the global texts through rs, which chooses between the text passed in and the file's.
 * The global variables are overwritten in place, so the English wording survives in the
 * GlobalTexts table, from which ResetLocalization restores it and against which LocalizedOr
 * compares. Forms and tab captions follow only after the globals are done.
 */
#include "base/qvLocalize.h"

#include "base/qvActionLog.h"
#include "base/qvExceptions.h"
#include "base/qvBaseServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

// ---- Global texts ------------------------------------------------------------------

#define QV_DEFINE_GLOBAL_TEXT(Id, Name, Text) QString Name = QStringLiteral(Text);
// Both lists are expanded here as definitions, in the header as extern declarations and in
// GlobalTexts as table rows, so a text added to a list appears in all three.
QV_GLOBAL_MESSAGES(QV_DEFINE_GLOBAL_TEXT)
QV_CHANGE_GROUP_NAMES(QV_DEFINE_GLOBAL_TEXT)
#undef QV_DEFINE_GLOBAL_TEXT

const QString cgsTemplateRightCollapse = QStringLiteral("Templates Right Sidebar Collapse");
const QString cgsTemplateRightExpand = QStringLiteral("Templates Right Sidebar Expand");
const QString cgsTemplateLeftCollapse = QStringLiteral("Templates Left Sidebar Collapse");
const QString cgsTemplateLeftExpand = QStringLiteral("Templates Left Sidebar Expand");
const QString cgsSubtractFromSection = QStringLiteral("Subtract From Section");
const QString cgsItemsPaste = QStringLiteral("Items Paste");
const QString cgsAddPage = QStringLiteral("Add Page");
const QString gsNoTabSelected = QStringLiteral("No Tabs Selected");
const QString gsDeleteSelectedProperties = QStringLiteral("Are you sure you want to delete the selected properties?");
const QString gsWantSaveChanges = QStringLiteral("Do you want to save changes?");
const QString gsNoFolderSelected = QStringLiteral("No folder selected");
const QString gsTooLargeOverlay = QStringLiteral("Error drawing overlay. Overlay image may be too large.");
const QString gsShowMeHow = QStringLiteral("Show Me How");

// A row holds the variable's address, so Variable leads to the text as it stands now and English
// to the built-in one.
const QList<TqvGlobalText>& GlobalTexts()
{
#define QV_GLOBAL_TEXT_ENTRY(Id, Name, Text) {Id, &Name, #Name, Text},
    static const QList<TqvGlobalText> list{
        QV_GLOBAL_MESSAGES(QV_GLOBAL_TEXT_ENTRY) QV_CHANGE_GROUP_NAMES(QV_GLOBAL_TEXT_ENTRY)};
#undef QV_GLOBAL_TEXT_ENTRY
    return list;
}

// ---- Unit state ----------------------------------------------------------------------

bool IsEnglish = true;
bool DebugLanguage = false;
// SetLanguage does not raise this flag. While it is false, rs in English without debug mode
// returns the text passed in, which for a global set earlier from another language is that
// language's text.
bool TranslationMade = false;
QString gsLanguage = QStringLiteral("English");
QString gsLanguageCode = QStringLiteral("EN");

namespace {
constexpr int cMaxStringLength = 2000;
// Far above any real table; keeps a wrong file from filling the memory.
constexpr qint64 cMaxLanguageFileSize = 16 * 1024 * 1024;

std::unique_ptr<TqvLanguageFile>& localeLib()
{
    static std::unique_ptr<TqvLanguageFile> lib;
    return lib;
}

QString& languageFolderOverride()
{
    static QString folder;
    return folder;
}

// Undoes escape. On failure AResult holds only the part read so far and ABadEscape the sequence
// for the message; a backslash at the very end is reported alone.
bool unescape(const QString& AText, QString& AResult, QString& ABadEscape)
{
    AResult.clear();
    AResult.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (c != QLatin1Char('\\')) {
            AResult += c;
            continue;
        }
        const QChar n = i + 1 < AText.size() ? AText[i + 1] : QChar();
        switch (n.unicode()) {
        case 'n': AResult += QLatin1Char('\n'); break;
        case 'r': AResult += QLatin1Char('\r'); break;
        case 't': AResult += QLatin1Char('\t'); break;
        case '\\': AResult += QLatin1Char('\\'); break;
        default:
            ABadEscape = n.isNull() ? QStringLiteral("\\") : QStringLiteral("\\") + n;
            return false;
        }
        // Skips the escaped character too. Without this the second of two backslashes followed by
        // "n" would start a new escape and turn into a line break.
        ++i;
    }
    return true;
}

// Covers exactly the four characters unescape understands, so the two must change together. An
// unescaped line break would end the entry early and leave its remainder as a line of its own.
QString escape(const QString& AText)
{
    QString r;
    r.reserve(AText.size());
    for (const QChar c : AText) {
        switch (c.unicode()) {
        case '\n': r += QLatin1String("\\n"); break;
        case '\r': r += QLatin1String("\\r"); break;
        case '\t': r += QLatin1String("\\t"); break;
        case '\\': r += QLatin1String("\\\\"); break;
        default: r += c;
        }
    }
    return r;
}

// The built-in text without an "<integer>:" prefix, as compared in the
// debug log.
QString withoutIdPrefix(const QString& AText)
{
    // After a pass in debug mode the global variables themselves hold texts such as "12:Save", so
    // the next pass must compare "Save". In "Note: x" the part before the colon is no integer, and
    // the text stays whole.
    const qsizetype colon = AText.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return AText;
    bool ok = false;
    AText.left(colon).toInt(&ok);
    return ok ? AText.mid(colon + 1) : AText;
}

void appendLocaleLog(const QString& ALine)
{
    QFile f(LocaleLogFileName());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        throw EqvException(QStringLiteral("Unable to write ") + f.fileName() + QStringLiteral(": ") + f.errorString());
    const QByteArray data = (ALine + QLatin1Char('\n')).toUtf8();
    if (f.write(data) != data.size())
        throw EqvException(QStringLiteral("Unable to write ") + f.fileName() + QStringLiteral(": ") + f.errorString());
}
}

// The object stays owned here. SetLanguage and ResetLocalization destroy it, so the pointer must
// not be kept across either call.
TqvLanguageFile* LocaleLibHandle() { return localeLib().get(); }

void SetLanguageFolder(const QString& AFolder) { languageFolderOverride() = AFolder; }

QString LanguageFolder()
{
    if (!languageFolderOverride().isEmpty())
        return languageFolderOverride();
    // applicationDirPath needs an application object; before one exists the current directory
    // serves.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

QString LocaleLogFileName()
{
    const QString folder = languageFolderOverride().isEmpty() ? ProgramDataFolder() : languageFolderOverride();
    return QDir(folder).filePath(QStringLiteral("LocaleLog.txt"));
}

// Copies the English texts directly instead of calling rs, whose fallback is the variable's
// present and perhaps translated text. The folder override and the forms handler are left as they
// are.
void ResetLocalization()
{
    localeLib().reset();
    IsEnglish = true;
    DebugLanguage = false;
    TranslationMade = false;
    gsLanguage = QStringLiteral("English");
    gsLanguageCode = QStringLiteral("EN");
    for (const TqvGlobalText& t : GlobalTexts())
        *t.Variable = QString::fromUtf8(t.English);
}

// ---- Language files ----------------------------------------------------------------------

bool TqvLanguageFile::LoadFromFile(const QString& AFileName, QString& AError)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly)) {
        AError = QStringLiteral("Language file \"%1\" could not be opened: %2").arg(AFileName, f.errorString());
        return false;
    }
    if (f.size() > cMaxLanguageFileSize) {
        AError = QStringLiteral("Language file \"%1\" is not valid: it is larger than %2 MB.")
                     .arg(AFileName).arg(cMaxLanguageFileSize / (1024 * 1024));
        return false;
    }
    return LoadFromData(f.readAll(), AFileName, AError);
}

// Old strings go first and fail clears again, so a rejected file leaves none behind, only its
// name. LoadFromFile, in contrast, keeps the earlier content when it fails before reaching this
// method.
bool TqvLanguageFile::LoadFromData(const QByteArray& AData, const QString& AFileName, QString& AError)
{
    FStrings.clear();
    FFileName = AFileName;
    auto fail = [&](const QString& AWhat) {
        FStrings.clear();
        AError = QStringLiteral("Language file \"%1\" is not valid: %2").arg(AFileName, AWhat);
        return false;
    };
    // Stateless makes a character cut off at the end of the data an error; otherwise the decoder
    // would wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(AData);
    if (decoder.hasError())
        return fail(QStringLiteral("it is not UTF-8 text."));
    // A byte-order mark left in place would stand before the first id and make that line invalid.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QHash<int, int> lineOfId;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const int lineNo = int(i) + 1;
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Only the first tab separates; later ones belong to the text. A result of 0 means an
        // empty id and -1 no tab, and both are refused.
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        bool ok = tab > 0;
        const int id = ok ? line.left(tab).toInt(&ok) : 0;
        // toInt accepts blanks around a number, so the comparison with the trimmed form is what
        // refuses " 5".
        if (!ok || id < 0 || line.left(tab).trimmed() != line.left(tab))
            return fail(QStringLiteral("line %1 does not hold a string id, a tab and a text.").arg(lineNo));
        // Compares numbers, not spelling: "7" and "007" are the same id.
        if (lineOfId.contains(id))
            return fail(QStringLiteral("string %1 is given twice (lines %2 and %3).")
                            .arg(id).arg(lineOfId.value(id)).arg(lineNo));
        QString value, bad;
        if (!unescape(line.mid(tab + 1), value, bad))
            return fail(QStringLiteral("line %1 holds the unknown escape \"%2\".").arg(lineNo).arg(bad));
        lineOfId.insert(id, lineNo);
        // Cut after unescaping, so the limit counts the finished characters and cannot split an
        // escape. A longer text is shortened, not refused.
        FStrings.insert(id, value.left(cMaxStringLength));
    }
    // SetLanguage finds a file by this name. An empty file also ends here.
    if (FStrings.value(1).trimmed().isEmpty())
        return fail(QStringLiteral("it has no language name (string 1)."));
    return true;
}

QString TqvLanguageFile::GetString(int AId) const { return FStrings.value(AId); }

// Sorts a copy, leaving the caller's list alone. Duplicate ids are not removed, and LoadFromData
// would reject the result, so the ids passed in must be unique. Each comment line gets its own "#
// ", which keeps a comment of several lines from being read as strings.
QByteArray LanguageFileText(const QList<QPair<int, QString>>& AStrings, const QString& AComment)
{
    QList<QPair<int, QString>> sorted = AStrings;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QString r;
    for (const QString& c : AComment.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        r += QStringLiteral("# ") + c + QLatin1Char('\n');
    for (const auto& s : sorted)
        r += QString::number(s.first) + QLatin1Char('\t') + escape(s.second) + QLatin1Char('\n');
    return r.toUtf8();
}

QByteArray EnglishLanguageFileText()
{
    // Ids 1 and 2 are added here, so no global text may use them: a second 1 or 2 would make the
    // file unreadable to LoadFromData.
    QList<QPair<int, QString>> strings{{1, QStringLiteral("English")}, {2, QStringLiteral("EN")}};
    for (const TqvGlobalText& t : GlobalTexts())
        strings.append({t.Id, QString::fromUtf8(t.English)});
    return LanguageFileText(strings, QStringLiteral("Quarvelle language file: English (the built-in texts).\n"
                                                    "Each line: string id, a tab, the text."));
}

// ---- Operations -----------------------------------------------------------------------------

QString ApplyModSet(const QString& AValue, TLocalizeModSet ModSet)
{
    if (AValue.isEmpty()) {
        if (ModSet & lmColon)
            return QStringLiteral(":");
        if (ModSet & lmEllipsis)
            return QString(cEllipsis);
        return AValue;
    }
    if ((ModSet & lmColon) && !AValue.endsWith(QLatin1Char(':')))
        return AValue + QLatin1Char(':');
    if ((ModSet & lmEllipsis) && !AValue.endsWith(cEllipsis))
        return AValue + cEllipsis;
    return AValue;
}

// Returns at once for -1 and for English with no language change or debug mode. Otherwise the
// file's text wins, and a missing or blank one falls back to OriginalString.
QString rs(int StringID, const QString& OriginalString, const QString& Origin, TLocalizeModSet ModSet)
{
    if (StringID == -1 || (!TranslationMade && IsEnglish && !DebugLanguage))
        return OriginalString;
    const TqvLanguageFile* lib = LocaleLibHandle();
    const QString libText = lib ? lib->GetString(StringID) : QString();
    if (IsEnglish && DebugLanguage) {
        QString builtIn = withoutIdPrefix(OriginalString);
        QString fromLib = libText;
        // Both sides go through the same steps, so line breaks, outer blanks and a missing colon
        // or ellipsis do not count as differences.
        for (QString* s : {&builtIn, &fromLib}) {
            s->remove(QLatin1Char('\r'));
            s->remove(QLatin1Char('\n'));
            if (ModSet)
                *s = ApplyModSet(*s, ModSet);
            *s = s->trimmed();
        }
        // The texts go into a single arg call, so a "%1" inside one of them is not taken for a
        // place to fill. With no file loaded the second text is empty apart from added marks.
        if (builtIn.compare(fromLib, Qt::CaseInsensitive) != 0)
            appendLocaleLog(QStringLiteral("%1: Original:\"%2\" - \"%3\" from %4")
                                .arg(StringID)
                                .arg(builtIn, fromLib, Origin));
    }
    QString r;
    if (libText.trimmed().isEmpty())
        r = OriginalString;
    else if (IsEnglish && DebugLanguage)
        r = QString::number(StringID) + QLatin1Char(':') + libText;
    else
        r = libText;
    // Marks are added to a text from the file; the built-in one is returned as passed. With
    // lmColon, "Name" translated as "Nombre" gives "Nombre:".
    if (ModSet && r != OriginalString)
        r = ApplyModSet(r, ModSet);
    return r;
}

void LocalizeString(QString& AString, int StringID, const QString& Origin)
{
    AString = rs(StringID, AString, Origin, 0);
}

// Passes each variable's present value as the original, so an id missing from the new file keeps
// the text of the language before it, not the English one.
void LocalizeGlobalStrings()
{
    for (const TqvGlobalText& t : GlobalTexts())
        *t.Variable = rs(t.Id, *t.Variable, QString::fromLatin1(t.Name), 0);
}

// The order decides between files with the same language name: SetLanguage stops at the first
// match, so one in the folder itself wins over one in "locale".
void GetLanguageFiles(QStringList& AList)
{
    const QDir folder(LanguageFolder());
    for (const QDir& d : {folder, QDir(folder.filePath(QStringLiteral("locale")))}) {
        if (!d.exists())
            continue;
        const QFileInfoList files = d.entryInfoList({QStringLiteral("*.qvl")}, QDir::Files | QDir::Readable,
                                                    QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& fi : files)
            AList.append(fi.absoluteFilePath());
    }
}

// Loads and checks each file in full just to learn its name. Rejected files are logged and left
// out, without a message to the user.
QString GetLanguageList()
{
    QStringList files;
    GetLanguageFiles(files);
    QString r;
    for (const QString& f : files) {
        TqvLanguageFile lib;
        QString error;
        if (!lib.LoadFromFile(f, error)) {
            AddToActionLog(error);
            continue;
        }
        const QString name = lib.GetString(1);
        if (!name.isEmpty())
            r += name + QStringLiteral("\r\n");
    }
    return r;
}

namespace {
std::function<void()>& localizeForms()
{
    static std::function<void()> handler;
    return handler;
}
}

void SetLocalizeFormsHandler(std::function<void()> AHandler) { localizeForms() = std::move(AHandler); }

// The old file is released before the search, so without a match none is loaded, while gsLanguage
// and gsLanguageCode keep their earlier values and IsEnglish follows that earlier code.
void SetLanguage(const QString& ALanguage)
{
    localeLib().reset();
    IsEnglish = false;
    QStringList files;
    GetLanguageFiles(files);
    QStringList errors;
    for (const QString& f : files) {
        auto lib = std::make_unique<TqvLanguageFile>();
        QString error;
        if (!lib->LoadFromFile(f, error)) {
            AddToActionLog(error);
            errors << error;
            continue;
        }
        const QString name = lib->GetString(1);
        if (name.compare(ALanguage, Qt::CaseInsensitive) == 0) {
            gsLanguage = name;
            gsLanguageCode = lib->GetString(2);
            localeLib() = std::move(lib);
            // Files after the match are not opened, so errors in them go unreported.
            break;
        }
    }
    // A rejected file may be the one asked for: say why it could not be used.
    if (!localeLib() && !errors.isEmpty())
        DialogService()->ShowMessage(QStringLiteral("The language \"%1\" could not be loaded.\n\n").arg(ALanguage)
                                     + errors.join(QLatin1Char('\n')));
    // Must come before LocalizeGlobalStrings, as rs reads IsEnglish to decide whether to consult
    // the file.
    IsEnglish = gsLanguageCode.compare(QLatin1String("EN"), Qt::CaseInsensitive) == 0;
    LocalizeGlobalStrings();
    if (localizeForms())
        localizeForms()();
    ShellServices()->UpdateTabCaptions();
}

// Drops everything up to the first colon, number or not: "12:a:b" is found as "a:b", but a line
// "a:b" without an id only as "b".
int IndexInLocalizeStringList(const QStringList* AList, const QString& ASearchStr)
{
    if (!AList)
        return -1;
    for (qsizetype i = 0; i < AList->size(); ++i) {
        QString line = AList->at(i);
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            line = line.mid(colon + 1);
        if (line.compare(ASearchStr, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// Recognizes the global by its address, so the variable itself must be passed; a copy matches no
// row and yields AOwnText. A translation identical to the English also yields AOwnText.
QString LocalizedOr(const QString& AVariable, const QString& AOwnText)
{
    for (const TqvGlobalText& t : GlobalTexts())
        if (t.Variable == &AVariable)
            return AVariable == QString::fromUtf8(t.English) ? AOwnText : AVariable;
    return AOwnText;
}
