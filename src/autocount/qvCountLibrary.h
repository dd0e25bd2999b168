// The count library: favourite count definitions (name, colour, symbol
// type, scaled size) in categories, kept outside every job in the program
// folder's "QV_CountLibraries.dat", a password-protected ZIP archive with one
// XML entry. The tables live with the symbol count wizard; every change is
// written back at once, the archive replaced whole through a temporary file.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct TqvLibCategory
{
    QString GUID;
    QString NAME;
    bool operator==(const TqvLibCategory&) const = default;
};

struct TqvLibCount
{
    QString CAT_GUID;
    // A scaled count's name carries the prefix "(scaled) ".
    QString NAME;
    int64_t COLOR = 0;
    int TYPE = 0;
    bool SCALED = false;
    double SC_WIDTH = 0;
    double SC_LENGTH = 0;
    bool operator==(const TqvLibCount&) const = default;
};

// Field widths of the tables; longer texts are cut to them.
constexpr int cLibGuidWidth = 40;
constexpr int cLibCategoryNameWidth = 40;
constexpr int cLibCountNameWidth = 50;

extern const QString cScaledPrefix;            // "(scaled) "
extern const QString cCountLibraryFileName;    // "QV_CountLibraries.dat"
extern const QString cCountLibraryEntryName;   // "CountLibraries.xml"

// The name without any "(scaled) " (every occurrence, case ignored).
QString LibNameWithoutPrefix(const QString& AName);
// "(scaled) " + the name when scaled, the name otherwise (cut to the width).
QString LibStoredName(const QString& AName, bool AScaled);
// Shortest decimal form with "." and at most six significant digits (1.0 is
// "1").
QString LibFloatText(double AValue);
// Bytes that are valid UTF-8 decode as UTF-8, anything else as Windows-1252.
QString DecodeLibraryText(const QByteArray& ABytes);

// The archive's password: the setting "COUNTLIBRARYPASSWORD".
QString CountLibraryPassword();
QString DefaultCountLibraryPassword();
// The folder of the library file: the program folder unless set (tests).
QString CountLibraryFolder();
void SetCountLibraryFolder(const QString& AFolder);

class TqvCountLibrary
{
public:
    std::vector<TqvLibCategory> mem_Categories;
    std::vector<TqvLibCount> mem_Counts;
    // The category last used on the library page.
    QString sLastCatGUID;

    // ---- File ----------------------------------------------------------------------
    QString FileName() const;
    // Fills the tables from the file, or the defaults when it is missing or
    // its entry empty. An unreadable file gives the defaults and LoadError
    // names it; it is kept as "QV_CountLibraries.dat.bak" before the first
    // save replaces it.
    bool LoadCountLibraries();
    // Writes the tables; false with SaveError when the file cannot be written
    // (the tables stay as they are).
    bool SaveLibraryDat();
    QString LoadError;
    QString SaveError;

    // ---- XML -----------------------------------------------------------------------
    QByteArray TablesToXml() const;
    // Fills the tables from an XML document (lenient); throws EqvException
    // when it is no XML.
    void ReadStreamToTables(const QByteArray& AXml);
    void CreateCountLibrary();
    static const QStringList& DefaultCategoryGUIDs();

    // ---- Tables --------------------------------------------------------------------
    // Rows of mem_Counts in the category whose names contain the trimmed
    // search text (case ignored, prefix included); all for an empty text.
    std::vector<int> CountsOf(const QString& ACatGUID, const QString& ASearch = QString()) const;
    int CategoryIndex(const QString& AGUID) const;
    int CategoryByName(const QString& AName) const;
    // A count of the category whose stored name equals AName (case ignored).
    int CountByName(const QString& ACatGUID, const QString& AName) const;
    // A count of the category whose name without prefix equals AName.
    int CountByPlainName(const QString& ACatGUID, const QString& AName) const;
    // A new category with a new GUID in braces; its index.
    int AddCategory(const QString& AName);

private:
    bool FBackupPending = false;
};

// The archive's single entry; throws EqvException naming the file when it
// cannot be opened or read.
QByteArray ReadCountLibraryArchive(const QString& AFileName, const QString& APassword);
// The archive written anew through a temporary file and a rename; throws
// EqvException when that fails.
void WriteCountLibraryArchive(const QString& AFileName, const QString& APassword, const QByteArray& AXml);
