#pragma once
// The new job of an online-takeoff import: a job item with a page per
// downloaded file (or per frame, PDF page or drawing layout), made the way
// the new job wizard makes them, and the matching of the archive's page rows
// to the job pages with the factors from the service's page coordinates to
// image pixels.
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

#include "pages/qvPageCreation.h"

class TqvOLTArchive;
class TqvTreeObject;

// The import's page naming formula.
inline constexpr char cOLTPageNameFormula[] = "[Title][pg#]";
// The rule that opens and closes the import log's sections.
inline const QString cOLTLogRule = QStringLiteral("============================================================");

// The conversion page's choices as page creation takes them: converted PDF
// pages numbered from 0, frames of a TIFF not split under an image item,
// CAD layouts all kept, CAL pages typed ".TIF Page".
TqvPageCreationOptions OLTPageCreationOptions(bool AConvertPDF, int AImageFormat, int ADPI, bool ASplitTiff,
                                              bool ADownsize, bool AUsePageNameDefault);

struct TOLTJobChoices
{
    // The "Jobs" folder of the chosen location.
    TqvTreeObject* JobsFolder = nullptr;
    QString JobName;
    QString Description;
    QString Notes;
    bool Metric = false;
    TqvPageCreationOptions Pages;
};

// A checked file of the download tree: its path on disk and its place in
// the tree ("A/B/C/A101.pdf").
struct TOLTFile
{
    QString FilePath;
    QString RelativePath;
};

// What the run shows: a line for the log, a text for the status label.
struct TOLTRunSink
{
    std::function<void(const QString&)> Log;
    std::function<void(const QString&)> Status;
    void LogLine(const QString& A) const
    {
        if (Log)
            Log(A);
    }
    void ShowStatus(const QString& A) const
    {
        if (Status)
            Status(A);
    }
};

// `ExecuteConvert` without the opening: closes the open job, makes the job
// (change group "New Job", posted) and its pages below "Pages" in the
// folders of each file's relative path. A file that gives no page is logged
// as "(FAILED)" with the reason and the run goes on. AFilePages gets, for
// each file that gave pages, the GUID of its first page. Nil when no job
// could be made (AError says why).
TqvTreeObject* OLTBuildJob(const TOLTJobChoices& AChoices, const QList<TOLTFile>& AFiles,
                           QHash<QString, QString>& AFilePages, const TOLTRunSink& ASink, QString& AError);

// `ExtractPageGUIDS`: every page row gets QV_GUID, the page recorded for its
// file, and the factors image size / archive size of the page found in
// AJob; an axis of no size in the archive keeps 1.0 (logged). True.
bool ExtractPageGUIDS(TqvOLTArchive& AArchive, TqvTreeObject* AJob, const QHash<QString, QString>& AFilePages,
                      const TOLTRunSink& ASink);
