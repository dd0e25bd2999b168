#pragma once
// Text, version and name routines shared by every subsystem. Free functions
// without state; positions are 1-based where a routine returns a position
// (0 meaning "none"), as the callers' algorithms count them.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

class QObject;

// ---- Comparison and versions ----

// Compares two dotted versions on exactly ADigits parts, each read as an
// integer: 0 equal, 1 when A is higher, 2 when B is higher, -1 when a part is
// not an integer. Never raises.
int CompareVersions(const QString& AVersionA, const QString& AVersionB, int ADigits);
// Compares the first four dotted parts (an empty version counts as "0",
// missing parts as "0"): -1, 0 or 1, the sign of A against B. Parts that are
// both whole numbers compare as numbers, other parts as texts ignoring case.
// ADigits is not used.
int CompareVersions2(const QString& AVersionA, const QString& AVersionB, int ADigits = 4);
// Natural order: digit runs compare as numbers, case is ignored. -1, 0 or 1.
int CompareNatural(const QString& A, const QString& B);

// The version of a program file as 1 to 4 dotted parts (major, minor,
// release, build); ADigits of 0 or less give the empty text. Only the running
// program carries version information here (the version it was built with);
// any other file raises EqvException "Can't get file version information for
// <file>".
QString GetVersion(const QString& AFileName, int ADigits);
int GetMajorVersion(const QString& AFileName);
int GetMinorVersion(const QString& AFileName);

// ---- Splitting, counting and searching ----

// Splits at every delimiter, empty parts included; an empty text leaves
// AParts unchanged.
void SplitString(const QString& AText, QChar ADelimiter, QStringList& AParts);
// Appends the non-empty parts of ABaseString between occurrences of
// ABreakStr to AList; always true.
bool BreakApart(const QString& ABreakStr, const QString& ABaseString, QStringList& AList);
int CountChars(const QString& AText, QChar AChar);
int CountChar(const QString& AText, QChar AChar);
// 1-based position of the last AChar at or before AStart; 0 when none, for an
// empty text and for a start outside 1..length.
int FastCharPosBack(const QString& AText, QChar AChar, int AStart);
// The text with every blank removed.
QString StripSpaces(const QString& AText);
// 1-based position of the last character of ADelimiters that lies outside
// single quotes; 0 when none.
int LastDelimiterQuoted(const QString& ADelimiters, const QString& AText);
// Text before the last "\" (empty when none).
QString ExtractPath(const QString& APath);
// Text after the last "\" (the whole text when none).
QString ExtractName(const QString& APath);
// Text after the last "\" outside single quotes (the whole text when none).
QString ExtractNameFromQuoted(const QString& APath);
// The file name without its extension, trimmed.
QString ExtractFileBase(const QString& AFileSpec);

// Index of AObject in AObjects, -1 when absent.
template <class TContainer, class T>
int ObjectIndex(const T* AObject, const TContainer& AObjects)
{
    int i = 0;
    for (const auto* o : AObjects) {
        if (o == AObject)
            return i;
        ++i;
    }
    return -1;
}

// ---- File names, escapes and component names ----

// The characters a file name cannot hold: line feed, carriage return and
// " * / : < > ? \ |. Folder names written here must read back the same on
// every platform, so "/" and the Windows-only ones count alike.
bool IsFileNameInvalidChar(QChar AChar);
// Replaces each invalid character by AReplacement, or removes it when the
// replacement is itself invalid or the null character.
QString MakeValidFilename(const QString& AText, QChar AReplacement = QChar());
// Writes each invalid character not in AAllowed as "%" and two upper-case
// hexadecimal digits ("Roof: Main/Upper" -> "Roof%3A Main%2FUpper").
QString EncodeFileName(const QString& AText, const QString& AAllowed = QString());
// CR <-> "%0D", LF <-> "%0A" (decoding ignores letter case).
QString EncodeCharReturns(const QString& AText);
QString DecodeCharReturns(const QString& AText);
// "%xx" becomes the byte xx, "+" a blank; the bytes are read as UTF-8 (as
// Latin-1 when they are not valid UTF-8). Raises EConvertError when a "%" is
// not followed by two hexadecimal digits.
QString UrlDecode(const QString& AEncoded);
// The path itself when nothing exists there, else the name with 1, 2, ...
// before its extension ("report.pdf", "report1.pdf"), the first that is free.
QString MakeUniqueFileName(const QString& AFileName);
// The path itself when nothing exists there, else the path with 1, 2, ...
// appended ("Job", "Job1"), the first that is free.
QString MakeUniqueFolderName(const QString& AFolderName);
// Every character other than A-Z, a-z, 0-9 and "_" becomes "_".
QString MakeValidCompName(const QString& AName);
// AName, or AName followed by 2, 3, ... : the first that no child of AParent
// bears as object name (case ignored).
QString FindUniqueCompName(const QObject* AParent, const QString& AName);
// Names AComponent AName, or AName followed by 2, 3, ... while another child
// of its parent bears the name (case ignored).
void SetUniqueCompName(QObject* AComponent, const QString& AName);

inline void SwapInts(int32_t& A, int32_t& B) { std::swap(A, B); }
inline void SwapValues(int32_t& A, int32_t& B) { std::swap(A, B); }
inline void SwapValues(float& A, float& B) { std::swap(A, B); }
inline void SwapValues(QString& A, QString& B) { std::swap(A, B); }

// Frees the object and clears the variable.
template <class T>
void FreeThenNil(T*& AObject)
{
    T* o = AObject;
    AObject = nullptr;
    delete o;
}
