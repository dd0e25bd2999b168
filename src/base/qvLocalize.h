#pragma once
// Localization: every text shown to the user has a string id and a built-in
// English text; a language file ("*.qvl") holds the translations by id.
// Language files are looked for in the program folder and its "locale"
// subfolder; the setting "Language" names the one in use.
//
// Language file format (a data file, never code): UTF-8 text, one string per
// line as the decimal id, one tab and the text. Empty lines and lines whose
// first character is "#" are ignored. In a text, "\n" stands for a line
// break, "\r" for a carriage return, "\t" for a tab and "\\" for a
// backslash. String 1 is the language's name (as stored in "Language"),
// string 2 its code ("EN", "ES", ...). A file with any other line, an id
// given twice, an unknown escape, invalid UTF-8 or no string 1 is rejected
// as a whole with a message naming the file and the line.
#include "base/qvLocalizeStrings.h"

#include <QHash>
#include <QString>
#include <functional>
#include <QStringList>
#include <memory>

// ---- Global texts -----------------------------------------------------------
#define QV_DECLARE_GLOBAL_TEXT(Id, Name, Text) extern QString Name;
QV_GLOBAL_MESSAGES(QV_DECLARE_GLOBAL_TEXT)
QV_CHANGE_GROUP_NAMES(QV_DECLARE_GLOBAL_TEXT)
#undef QV_DECLARE_GLOBAL_TEXT

// Global texts that are never localized.
extern const QString cgsTemplateRightCollapse;
extern const QString cgsTemplateRightExpand;
extern const QString cgsTemplateLeftCollapse;
extern const QString cgsTemplateLeftExpand;
extern const QString cgsSubtractFromSection;
extern const QString cgsItemsPaste;
extern const QString cgsAddPage;
extern const QString gsNoTabSelected;
extern const QString gsDeleteSelectedProperties;
extern const QString gsWantSaveChanges;
extern const QString gsNoFolderSelected;
extern const QString gsTooLargeOverlay;
extern const QString gsShowMeHow;

struct TqvGlobalText
{
    int Id;
    QString* Variable;
    const char* Name;
    const char* English;
};
// Every localized global text in id order.
const QList<TqvGlobalText>& GlobalTexts();
// The global text AVariable when a language file has replaced its built-in
// English, else the caller's own wording AOwnText.
QString LocalizedOr(const QString& AVariable, const QString& AOwnText);

// ---- Language files -----------------------------------------------------------
// A language file read into memory (the loaded "library").
class TqvLanguageFile
{
public:
    // Reads and checks a file; false with a message naming the file when it
    // is not a valid language file.
    bool LoadFromFile(const QString& AFileName, QString& AError);
    // Parses the content; AFileName only names the file in messages.
    bool LoadFromData(const QByteArray& AData, const QString& AFileName, QString& AError);
    // The text of an id (at most 2000 characters); empty when missing.
    QString GetString(int AId) const;
    bool HasString(int AId) const { return FStrings.contains(AId); }
    QString FileName() const { return FFileName; }
    int Count() const { return int(FStrings.size()); }

private:
    QString FFileName;
    QHash<int, QString> FStrings;
};

// The text of a language file for the given strings (language name as 1 and
// code as 2 are part of AStrings), ids ascending.
QByteArray LanguageFileText(const QList<QPair<int, QString>>& AStrings, const QString& AComment = QString());
// The English language file of the built-in texts.
QByteArray EnglishLanguageFileText();

// ---- Unit state -----------------------------------------------------------------
// The loaded language file; nil when none.
TqvLanguageFile* LocaleLibHandle();
// The current language code is "EN" (ignoring case).
extern bool IsEnglish;
// Debug-language mode: every localized text shows as "id:text", and where
// the English file differs from the built-in text a line goes to
// "LocaleLog.txt".
extern bool DebugLanguage;
// The language or the debug mode changed since the program started; from
// then on English texts too are read from the language file.
extern bool TranslationMade;
extern QString gsLanguage;
extern QString gsLanguageCode;

// The folder searched for language files (then its "locale" subfolder) and
// holding "LocaleLog.txt": the executable's folder for the files and the
// program data folder for the log, unless set. Tests set their own; an
// empty text restores the default.
void SetLanguageFolder(const QString& AFolder);
QString LanguageFolder();
QString LocaleLogFileName();

// Releases the language file and restores the start state: English built-in
// texts, no debug mode, no translation made.
void ResetLocalization();

// ---- Operations ------------------------------------------------------------------
enum TLocalizeMod : unsigned { lmColon = 1, lmEllipsis = 2 };
// A set of TLocalizeMod values.
using TLocalizeModSet = unsigned;
// The ellipsis character.
constexpr QChar cEllipsis = QChar(0x2026);

// The localized text of a string id; -1 means not localized. Raises
// EqvException when "LocaleLog.txt" cannot be written.
QString rs(int StringID, const QString& OriginalString, const QString& Origin = QString(),
           TLocalizeModSet ModSet = 0);
void LocalizeString(QString& AString, int StringID, const QString& Origin = QString());
QString ApplyModSet(const QString& AValue, TLocalizeModSet ModSet);
void LocalizeGlobalStrings();
// Appends the full names of the language files: "*.qvl" in the language
// folder, then in its "locale" subfolder.
void GetLanguageFiles(QStringList& AList);
// The names of all readable language files, each followed by CR LF.
QString GetLanguageList();
// Loads the language file named ALanguage (string 1, ignoring case) and
// relocalizes the global texts and every form. When none carries the name,
// nothing is loaded; when files were rejected on the way, a message names
// them.
void SetLanguage(const QString& ALanguage);
// How SetLanguage tells every open form to localize itself. The forms live
// above this unit, so the program's start-up installs the call.
void SetLocalizeFormsHandler(std::function<void()> AHandler);
// The index of ASearchStr among lines that may carry an "id:" prefix; -1 for
// a nil list or no match. Case-insensitive.
int IndexInLocalizeStringList(const QStringList* AList, const QString& ASearchStr);
