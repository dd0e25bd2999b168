#pragma once
// The online-takeoff job archive (".vorneolt"): a ZIP whose "XMLData.XML"
// describes the job, its folders and purchased pages, and the takeoff and
// notes measured on them at the service. The archive is read into five row
// lists, in archive order; every text is cut to its field's width. Names
// from the archive become file names only through OLTSafeFileName, inside
// the run's own temporary folder.
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace pugi {
class xml_document;
class xml_node;
}

struct TOLTFolderRow
{
    QString GUID;        // 40, new
    QString FOLDER_NAME; // 96
    QString FOLDER_PATH; // the folder below the temporary folder, "/"-separated, ends with "/"
};

struct TOLTPageRow
{
    QString GUID;          // 40, new
    QString QV_GUID;       // 40: the job page made from the page's file
    QString PAGE_NAME;     // 96
    QString PAGE_FILESPEC; // the page's file below the temporary folder
    QString CRYPT_URL;     // 255: the key; after the lookup the address or "404"
    double WIDTH = 0;
    double HEIGHT = 0;
    double TAKEOFF_SCALE_X = 1.0;
    double TAKEOFF_SCALE_Y = 1.0;
};

struct TOLTDigitizerRow
{
    QString GUID;            // 40, new
    QString PAGE_GUID;       // 40
    QString DIGITIZER_NAME;  // 96
    QString DIGITIZER_DESCR; // 128
    int32_t DIGITIZER_TYPE = -1;
    int32_t DIGITIZER_COLOR = 0;
    double DIGITIZER_TRANSPARENCY = 1;
    double DIGITIZER_USERINPUT = 0;
    bool DIGITIZER_VISIBLE = true;
};

struct TOLTPointRow
{
    QString GUID; // 40: the GUID of the point's digitizer row
    int32_t POINT_STATE = 0;
    int32_t TYPE = 0;
    double POINT_X = 0;
    double POINT_Y = 0;
};

struct TOLTNoteRow
{
    QString GUID;      // 40, new
    QString PAGE_GUID; // 40
    QString NOTE_TEXT;
    QString NOTE_FONT;   // 48
    QString NOTE_BORDER; // 24: the border colour's decimal text
    int32_t NOTE_SIZE = 8;
    int32_t NOTE_COLOR = 255;
    int32_t NOTE_BGROUND = 255;
    int32_t NOTE_ALIGN = 0;
    int32_t LEFT = 0;
    int32_t TOP = 0;
    int32_t RIGHT = 0;
    int32_t BOTTOM = 0;
    bool NOTE_AUTOSIZE = false;
    bool NOTE_AUTOCEN = false;
    bool NOTE_VISIBLE = true;
    double NOTE_BORALPHA = 0.5;
    double NOTE_TRANSPARENCY = 0.5;
};

// Point states: the first point of a group, the first of a cut-out group.
inline constexpr int32_t cOLTGroupStart = 10;
inline constexpr int32_t cOLTCutOutStart = -10;

// The lenient attribute rules of the archive.
namespace OLTAttr {
// Missing or empty: the default.
QString Text(const pugi::xml_node& ANode, const char* AName, const QString& ADefault);
// "." or "," as decimal separator; missing, unparsable or not finite: the
// default.
double Number(const pugi::xml_node& ANode, const char* AName, double ADefault);
// The largest coordinate or size a row may give (in either direction).
inline constexpr double cMaxCoordinate = 1.0e6;
// A coordinate or size: as Number, but a number that is not finite or lies
// beyond cMaxCoordinate sets AOk false (the row fails) and gives the default.
double Coordinate(const pugi::xml_node& ANode, const char* AName, double ADefault, bool& AOk);
int32_t Integer(const pugi::xml_node& ANode, const char* AName, int32_t ADefault);
// First character "1", "T", "Y" true; "0", "F", "N" false (any case); else
// the default.
bool Boolean(const pugi::xml_node& ANode, const char* AName, bool ADefault);
// "true" or "false" in any case, or a number (0 false); missing: the
// default; other text sets AOk false.
bool BooleanWord(const pugi::xml_node& ANode, const char* AName, bool ADefault, bool& AOk);
} // namespace OLTAttr

// A name from the archive as one segment of a file name: characters that
// separate or are refused in paths become "-", blanks around it go, and ".",
// ".." or nothing become "-".
QString OLTSafeFileName(const QString& AName);
// The first child element of that name, without regard to case.
pugi::xml_node OLTChildNoCase(const pugi::xml_node& ANode, const char* AName);

// The archive read (`TestOpenOLTVorneJob`) and its rows (`OpenXMLNode`).
class TqvOLTArchive
{
public:
    TqvOLTArchive();
    ~TqvOLTArchive();

    // Opens the archive and parses its "XMLData.XML". False with AError
    // "Error opening file.\r\n<reason>" or "Error loading file.\r\n<reason>".
    bool Open(const QString& AFileName, QString& AError);
    QString sVorneJobFS;
    QString sJobName;
    QString sDescription;
    QString sSuppliedNotes;

    // Reads every child element of the root into the rows; folders and page
    // files lie below ATmpFolder ("/"-separated, ending in "/"). Elements
    // that cannot be read (a bad Boolean word) are left out with a line in
    // Problems naming their page.
    void ReadRows(const QString& ATmpFolder);

    QList<TOLTFolderRow> mem_Folders;
    QList<TOLTPageRow> mem_Pages;
    QList<TOLTDigitizerRow> mem_Digitizers;
    QList<TOLTPointRow> mem_TakeOffPoints;
    QList<TOLTNoteRow> mem_Notes;
    QStringList Problems;

    // The point rows of one digitizer, in order (the filtered view).
    QList<TOLTPointRow> PointsOf(const QString& ADigitizerGUID) const;
    // The page row with that GUID (without regard to case); nil when none.
    TOLTPageRow* PageByGUID(const QString& AGUID);

private:
    void OpenXMLNode(const pugi::xml_node& ANode, const QStringList& AFolderNames, const QString& AParentPath);
    std::unique_ptr<pugi::xml_document> oXML;
    QString FTmpFolder;
    QString FCurrentPage;
    QString FCurrentPageName;
};
