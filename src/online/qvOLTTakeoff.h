#pragma once
// The takeoff measured at the online service made again in the new job:
// digitizers become areas, counts, linears and segments in the job's
// "Takeoff" folder, dimensions and scale lines, and notes on the pages. All
// of it is one change group, "Import Takeoff", posted at the end.
#include <QString>

#include <functional>

#include "pages/qvColors.h"
#include "pages/qvGeometry.h"

class TqvOLTArchive;
class TqvPage;
class TqvTreeObject;
struct TOLTPageRow;

// The record handed to the creation of one digitizer.
struct TTakeOffObj
{
    int32_t nType = 0;
    QString sPageGUID;
    QString sName;
    QString sDescription;
    bool bVisible = true;
    int32_t nColor = 0;
    double nTransparency = 1;
    int32_t nTextColor = 0;
    double nUserInput = 0;
};

// The record handed to the creation of one note.
struct TNoteObj
{
    QString sPageGUID;
    QString sText;
    QString sFontName;
    int32_t nFontSize = 8;
    int32_t nFontColor = 255;
    QString sBorderColor;
    int32_t nBackColor = 255;
    int32_t nAlign = 0;
    bool bAutoSized = false;
    bool bAutoCenter = false;
    double nBorderAlpha = 0.5;
    int32_t nLeft = 0;
    int32_t nTop = 0;
    int32_t nRight = 0;
    int32_t nBottom = 0;
    double nTransparency = 0.5;
    bool bVisible = true;
};

// Six hexadecimal digits "RRGGBB" (an optional "#" first) as the colour
// value red + green * 256 + blue * 65536; 0 for anything else.
TColor HTML2Color(const QString& AText);
// An archive colour 0xRRGGBB (only the low 24 bits count) as a colour value.
TColor ConvertIntToHexStringToColor(int32_t AValue);

// An archive point on its page row's page: x and y times the row's factors,
// in single precision.
TFloatPoint OLTPagePoint(const TOLTPageRow& APage, double AX, double AY);

// "Scaled Counts" and its "X/Y Scale:" value.
struct TOLTCountScale
{
    bool ScaledCounts = false;
    double Scale = 2.0;
};

// Creates every digitizer and note of the archive in AJob (its "Takeoff"
// folder made when missing), each on the job page its page row was matched
// to, and writes a line per object to ALog: "    Page : <name> = <kind>
// added (PASSED)..." or "(FAILED)...". Objects whose page row is gone are
// skipped without a line. True.
bool AddTakeoffData(TqvOLTArchive& AArchive, TqvTreeObject* AJob, const TOLTCountScale& ACounts,
                    const std::function<void(const QString&)>& ALog);

// The page below the job's "Pages" folder (at any depth) whose GUID is
// APageGUID without regard to case; nil when none.
TqvPage* FindPageFromPageGUID(TqvTreeObject* AJob, const QString& APageGUID);
