#pragma once
// The readers of version-8 data files: the job data file "plan.data", the
// page data files and the note, dimension and overlay files. Each is XML
// whose values are attributes of the root element; numbers in them are
// written with the regional decimal separator of the machine that wrote
// them. Nothing here writes version-8 data.
#include "base/qvExceptions.h"
#include "pages/qvGeometry.h"

#include <QString>
#include <pugixml.hpp>

// A version-8 file that cannot be read: the message names the file and what
// is wrong with it.
class EImport8Error : public EqvException
{
public:
    using EqvException::EqvException;
};

// The largest version-8 data file read (64 MB): the largest real ones hold
// a few thousand points; anything beyond is refused before it is read.
constexpr qint64 cMax8DataFileSize = 64ll * 1024 * 1024;

// Loads a version-8 XML file. Raises EImport8Error naming the file when it
// is missing, no regular file, larger than cMax8DataFileSize or not
// well-formed XML.
void Load8XmlFile(pugi::xml_document& ADocument, const QString& AFileName);

// How an attribute's text becomes a value; a missing attribute reads as the
// empty text, and a text that does not convert gives the default.
class TXmlNodeHelper
{
public:
    explicit TXmlNodeHelper(pugi::xml_node ANode) : FNode(ANode) {}

    bool HasAttribute(const char* AName) const { return bool(FNode.attribute(AName)); }
    QString AttributeByName(const char* AName) const;
    // "True" or "False" in any case, or an integer (0 false, else true).
    bool AttributeByNameBool(const char* AName, bool ADefault) const;
    // An integer: decimal, or hexadecimal after "$" or "0x" (up to eight
    // digits, taken as the 32 bits of the value, as colours are written).
    int32_t AttributeByNameInt(const char* AName, int32_t ADefault) const;
    // A decimal number with the injected number format's decimal separator;
    // a text whose only separator is one "," or one "." reads with either,
    // so that files written under another regional setting read as meant.
    double AttributeByNameFloat(const char* AName, double ADefault) const;

    // The conversions themselves, on a text.
    static bool TextToBool(const QString& AText, bool ADefault);
    static int32_t TextToInt(const QString& AText, int32_t ADefault);
    static double TextToFloat(const QString& AText, double ADefault);

private:
    pugi::xml_node FNode;
};

// The page data record of one page.
struct Tqv8PageData
{
    QString GUID;
    double ScaleX = 0;
    double ScaleY = 0;
    bool XScaled = false;
    bool YScaled = false;
    double Zoom = 0;
    double OriginX = 0;
    double OriginY = 0;
    bool OriginSet = false;
    int32_t PageNumber = 0;
    int32_t PageCount = 0;
    QString Title;
    int32_t PageOrder = 0;
    double Rotate = 0;
    QString ImageFilePassword;
    QString Tag;
    bool FlagDeleted = false;
    QString Version;
};

struct Tqv8NoteData
{
    QString GUID;
    bool Visible = false;
    int32_t Color = 0;
    QString Name;
    int32_t SortOrder = 0;
    QString ParentGUID;
    QString Text;
    int32_t Transparency = 0;
    QString FontName;
    int32_t FontColor = 0;
    int32_t BorderColor = 0;
    double TextHeight = 90;
    // 0 left, 1 right, 2 centre.
    int8_t Alignment = 0;
    bool AutoSize = false;
    bool AutoCenter = false;
    TFloatRect Location{0, 0, 0, 0};
};

struct Tqv8DimensionData
{
    QString GUID;
    bool Visible = false;
    int32_t Color = 0;
    QString Name;
    int32_t SortOrder = 0;
    QString ParentGUID;
    TFloatPoint Point1{0, 0};
    TFloatPoint Point2{0, 0};
    int32_t TextColor = 0;
    double TextHeight = 90;
};

struct Tqv8OverlayData
{
    QString GUID;
    bool Visible = false;
    int32_t Color = 0;
    QString Name;
    int32_t SortOrder = 0;
    QString ParentGUID;
    QString OverlayGUID;
    TFloatRect Position{0, 0, 0, 0};
    bool Compare = false;
};

// The job name, number and measurement type of the "plan.data" file in the
// job folder; all three empty when the file is missing or holds no
// "plandata" element with children. A file that cannot be read shows
// "Error loading job data file." and returns what was read.
void GetQuarvelle8JobData(const QString& AJobFolder, QString& AJobName, QString& AJobNumber,
                          QString& AMeasurementType);
// Whether a measurement type read from "plan.data" marks a metric job.
bool IsQuarvelle8Metric(const QString& AMeasurementType);

// The page data of a ".pagedata" file; the cleared record when it is
// missing. A file that cannot be read shows "Invalid data file: " and its
// name and returns the record as far as it was filled.
Tqv8PageData GetPageData8(const QString& AFileName);

// The records of note, dimension and overlay files; the defaults when the
// file is missing. A file that cannot be read raises EImport8Error.
Tqv8NoteData GetNoteData8(const QString& AFileName);
Tqv8DimensionData GetDimensionData8(const QString& AFileName);
Tqv8OverlayData GetOverlayData8(const QString& AFileName);
