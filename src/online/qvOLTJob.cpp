/*
 * Builds the job of an import and ties the archive's page rows to it. OLTBuildJob makes the job
 * item and its "Pages" folder, then turns the files into pages one by one and records the first
 * page of each in AFilePages. ExtractPageGUIDS runs after that and after the archive's ReadRows:
 * it looks up each row's file in the same table and works out the factors from archive units to
 * image pixels. The two steps meet only through file paths, which both pass through fileKey.
 */
#include "online/qvOLTJob.h"

#include "base/qvActionLog.h"
#include "base/qvLocalize.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectGuard.h"
#include "model/qvTextProperty.h"
#include "online/qvOLTArchive.h"
#include "online/qvOLTTakeoff.h"
#include "pages/qvPage.h"

#include <QDir>

namespace {

// Makes the path absolute and removes "." and ".." parts, so that two spellings of one file give
// the same key. Entries are written and looked up through this function; a key built in another
// way may miss.
QString fileKey(const QString& AFileName) { return QDir::cleanPath(QFileInfo(AFileName).absoluteFilePath()); }
} // namespace

TqvPageCreationOptions OLTPageCreationOptions(bool AConvertPDF, int AImageFormat, int ADPI, bool ASplitTiff,
                                              bool ADownsize, bool AUsePageNameDefault)
{
    TqvPageCreationOptions o;
    o.ConvertPDF = AConvertPDF;
    o.ImageFormat = AImageFormat;
    o.DPI = ADPI;
    o.SplitMultiPageTiff = ASplitTiff;
    o.Downsize = ADownsize;
    o.UsePageNameDefault = AUsePageNameDefault;
    o.PageNameFormula = QString::fromLatin1(cOLTPageNameFormula);
    o.SkipEmptyLayouts = false;
    o.CALPagesAsTIF = true;
    o.ConvertedPDFPagesFrom0 = true;
    return o;
}

TqvTreeObject* OLTBuildJob(const TOLTJobChoices& AChoices, const QList<TOLTFile>& AFiles,
                           QHash<QString, QString>& AFilePages, const TOLTRunSink& ASink, QString& AError)
{
    AError.clear();
    // The open job is closed before the choices are checked, so it is closed even when the run
    // then stops for want of a job location.
    if (TqvJobAlias* alias = Job())
        if (alias->LinkedObject())
            alias->Close();
    ASink.LogLine(QString());
    ASink.LogLine(cOLTLogRule);
    ASink.LogLine(QStringLiteral("Converting Downloaded Files..."));
    if (!AChoices.JobsFolder) {
        AError = QStringLiteral("No job location was chosen.");
        return nullptr;
    }
    const QString groupName = LocalizedOr(cgsNewJob, QStringLiteral("New Job"));
    TqvTreeObject* job = nullptr;
    TqvTreeObject* pages = nullptr;
    NewChangeGroup(groupName);
    try {
        job = TqvTreeObject::New<TqvItem>(AChoices.JobsFolder, false, QStringLiteral("Job"), AChoices.JobName.trimmed());
        if (job) {
            job->Properties()->SetValue(QStringLiteral("Description"), Value(AChoices.Description));
            job->Properties()->SetValue(QStringLiteral("Notes"), Value(AChoices.Notes), TqvMemoProperty::StaticClass());
            job->Properties()->SetValue(QStringLiteral("Scale Units"),
                                        Value(AChoices.Metric ? QStringLiteral("M") : QStringLiteral("FT")),
                                        TqvTextProperty::StaticClass());
            job->SetMeasurementType(AChoices.Metric ? QStringLiteral("Metric") : QStringLiteral("English"));
            pages = job->Items()->FindOrNew(QStringLiteral("Pages"), TqvFolder::StaticClass());
        }
    } catch (...) {
        // The change group is posted on the throwing path as well, so that it does not stay open
        // after the exception leaves.
        PostChanges();
        throw;
    }
    PostChanges();
    if (!job || !pages) {
        AError = QStringLiteral("The job \"%1\" could not be made.").arg(AChoices.JobName.trimmed());
        return nullptr;
    }
    // While the files are converted, job and folder are reached through these guarded references
    // and tested before use. The loop ends once the "Pages" folder is gone, and EndUpdate is left
    // out for a job that no longer exists.
    TqvGuardedRef<TqvTreeObject> jobRef(job);
    TqvGuardedRef<TqvTreeObject> pagesRef(pages);
    NewChangeGroup(groupName);
    TqvObject::BeginUpdate(job);
    try {
        for (const TOLTFile& file : AFiles) {
            if (!pagesRef.Get())
                break;
            const QString relative = QDir::fromNativeSeparators(file.RelativePath);
            ASink.LogLine(QStringLiteral("     Converting File : ") + QDir::toNativeSeparators(relative));
            ASink.ShowStatus(QStringLiteral("  Converting : ") + QDir::toNativeSeparators(relative));
            QString error;
            TqvTreeObject* made = nullptr;
            // Catches per file, so a standard exception costs only that file and the loop goes on.
            // Anything else reaches the outer handler, which ends the update, posts and rethrows.
            try {
                TqvTreeObject* folder = pagesRef.Get();
                // For "A/B/C/A101.pdf" the last slash is at 5, so the folders "A\B\C" are found or
                // made below "Pages". A file without a slash gives -1 and goes straight into
                // "Pages".
                const qsizetype cut = relative.lastIndexOf(QLatin1Char('/'));
                if (cut > 0) {
                    folder = folder->ForceFolders(relative.left(cut).replace(QLatin1Char('/'), QLatin1Char('\\')));
                    // The new folders are posted in a group of their own before the pages are
                    // made, and a fresh group is opened for what follows.
                    PostChanges();
                    NewChangeGroup(groupName);
                }
                if (folder)
                    made = CreatePagesFromFile(folder, maIntoBottom, file.FilePath, AChoices.Pages,
                                               TqvPageCreationSink(), error);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            if (TqvPage* first = FirstPageOf(made)) {
                // Only the first page is recorded, so for a file that gave several pages the
                // archive's row is matched with the first one.
                AFilePages.insert(fileKey(file.FilePath), first->GetGUID());
                ASink.LogLine(QStringLiteral("          Convert Process (PASSED)..."));
            } else {
                // No exception and no error text still counts as a failure when no page came out,
                // for instance when the folder could not be made; the log then gets this general
                // reason.
                if (error.isEmpty())
                    error = QStringLiteral("\"%1\" gave no page.").arg(QFileInfo(file.FilePath).fileName());
                ASink.LogLine(QStringLiteral("          ") + error + QStringLiteral(" (FAILED)..."));
                AddToActionLog(QStringLiteral("Online takeoff import: ") + error);
            }
        }
    } catch (...) {
        // BeginUpdate is paired with EndUpdate on this path too, and before PostChanges, in the
        // same order as at the normal end.
        if (jobRef.Get())
            TqvObject::EndUpdate(jobRef.Get());
        PostChanges();
        throw;
    }
    if (jobRef.Get())
        TqvObject::EndUpdate(jobRef.Get());
    PostChanges();
    AddToActionLog(QStringLiteral("New Job created: ") + (jobRef.Get() ? jobRef->GetName() : QString()));
    return jobRef.Get();
}

bool ExtractPageGUIDS(TqvOLTArchive& AArchive, TqvTreeObject* AJob, const QHash<QString, QString>& AFilePages,
                      const TOLTRunSink& ASink)
{
    for (TOLTPageRow& row : AArchive.mem_Pages) {
        // Set before the lookup, so a row whose page is not found leaves the loop with factors of
        // 1.0 and not with those of an earlier run.
        row.TAKEOFF_SCALE_X = 1.0;
        row.TAKEOFF_SCALE_Y = 1.0;
        row.QV_GUID = AFilePages.value(fileKey(row.PAGE_FILESPEC));
        TqvPage* page = FindPageFromPageGUID(AJob, row.QV_GUID);
        if (!page)
            continue;
        const int w = page->ImageWidth();
        const int h = page->ImageHeight();
        // Width and height are scaled separately: an image 3400 pixels wide for an archive width
        // of 1700 gives 2.0, whatever the height gives. The test also keeps a width of 0 from
        // being divided by. WIDTH is a double, so the quotient keeps its fraction.
        if (row.WIDTH > 0)
            row.TAKEOFF_SCALE_X = w / row.WIDTH;
        else
            ASink.LogLine(QStringLiteral("    Page : ") + row.PAGE_NAME +
                          QStringLiteral(" has no width in the archive: its points are not scaled across."));
        if (row.HEIGHT > 0)
            row.TAKEOFF_SCALE_Y = h / row.HEIGHT;
        else
            ASink.LogLine(QStringLiteral("    Page : ") + row.PAGE_NAME +
                          QStringLiteral(" has no height in the archive: its points are not scaled down."));
    }
    return true;
}
