// The import run of the version-8 wizard: every checked job row becomes a job
// in its storage with pages, takeoff, notes, dimensions, overlays and
// attachments, saved and unloaded before the next; then the checked
// templates are made in the storages' "Templates" folders and saved.
#include "jobs/import8/Import8Unit.h"

#include "base/qvActionLog.h"
#include "base/qvExceptionText.h"
#include "base/qvWindows.h"
#include "jobs/import8/qvImport8Files.h"
#include "jobs/import8/qvImport8Locations.h"
#include "jobs/import8/qvImport8Log.h"
#include "jobs/qvJobLocations.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvTypes.h"
#include "pages/qvDimension.h"
#include "pages/qvNote.h"
#include "pages/qvOverlay.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvPoints.h"
#include "pages/qvRasterGraphic.h"
#include "storage/qvStorage.h"
#include "workspace/sidebars/AttachmentsForm.h"

#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QTreeWidget>

namespace {
// Leaves the run at a log line after Cancel.
struct EImport8Canceled
{
};

// ImportJob and ImportPages both ask FindOrNew for this name, so the pages land in the folder that
// was made together with the job.
const QString cImportedPagesName = QStringLiteral("Pages");
const QString cTakeoff = QStringLiteral("Takeoff");
const QString cAttachments = QStringLiteral("Attachments");

// The storage of that name under "\Storages", looked up by name (never as a
// path, so that no name reaches outside it).
TqvTreeObject* StorageNamed(const QString& AName)
{
    return AName.isEmpty() ? nullptr : ChildNamed(StoragesFolder(false), AName);
}

// Log lines carry markup such as FONT and B tags, so names and messages taken from the data pass
// through here before they are joined to a line.
QString Esc(const QString& AText) { return Import8Escape(AText); }

QString FileNameOf(const QString& AFile) { return QFileInfo(AFile).fileName(); }

// A note's text: the version-8 tags as formulas of the labelled section.
QString NoteText(const QString& AText)
{
    // The three tags don't disturb each other: "{digitizer}" doesn't match inside
    // "{digitizer:units}", because its closing brace has to follow at once, and the text put in
    // contains no "[Name]" to be replaced again. "Area {digitizer}" becomes "Area [..\Takeoff]".
    QString r = AText;
    r.replace(QStringLiteral("{digitizer}"), QStringLiteral("[..\\Takeoff]"), Qt::CaseInsensitive);
    r.replace(QStringLiteral("{digitizer:units}"), QStringLiteral(" [..\\!Units('Takeoff')]"), Qt::CaseInsensitive);
    r.replace(QStringLiteral("[Name]"), QStringLiteral("[..\\..\\Name]"), Qt::CaseInsensitive);
    return r;
}

// Balances LockApplyType(true) on every way out.
struct TApplyTypeLock
{
    bool Held = false;
    void Lock()
    {
        LockApplyType(true);
        Held = true;
    }
    // Unlocks; ADiscard drops the queued applications first.
    void Unlock(bool ADiscard)
    {
        // Lets the destructor run after an explicit Unlock without releasing the lock a second
        // time.
        if (!Held)
            return;
        Held = false;
        // The queue has to be emptied while the lock is still held, since releasing it is what
        // lets the queued types be applied.
        if (ADiscard)
            LockApplyTypeList()->Clear();
        LockApplyType(false);
    }
    // A scope left without an explicit Unlock, for instance by an exception, drops the queued
    // types instead of applying them.
    ~TApplyTypeLock() { Unlock(true); }
};
} // namespace

// Turns free text into a name that can stand as one segment of an object path. The text is cleaned
// first, and the fallback, cleaned by the same rules, is used only when nothing is left of it. The
// result is empty when both come out empty, as can happen for notes, dimensions and overlays,
// which pass an empty fallback.
QString Import8ObjectName(const QString& AText, const QString& AFallback)
{
    const auto clean = [](const QString& AName) {
        QString r;
        r.reserve(AName.size());
        // Characters are replaced one for one: "A/1\2" becomes "A_1_2".
        for (const QChar c : AName)
            r += (c == u'\\' || c == u'/' || c.category() == QChar::Other_Control) ? QChar(u'_') : c;
        // Trimming comes before the tests on the first character, so " {x}" is seen as "{x}" and
        // becomes "_x}".
        r = r.trimmed();
        // A name starting so would read as a GUID or a reference in a path.
        if (r.startsWith(u'{') || r.startsWith(u'!'))
            r[0] = u'_';
        // Stays true for an empty text as well, so "", "." and ".. ." all count as no name and
        // lead to the fallback.
        bool onlyDots = true;
        for (const QChar c : r)
            if (c != u'.' && !c.isSpace())
                onlyDots = false;
        if (onlyDots)
            return QString();
        // A folder named so would be hidden.
        if (r.startsWith(u'.'))
            r.prepend(u'_');
        return r;
    };
    const QString name = clean(AText);
    // A title of "..." with the fallback "Plan - 2" gives "Plan - 2".
    return name.isEmpty() ? clean(AFallback) : name;
}

// Returns the name itself when it is free, else the first free numbered one. The number is put
// after the original name and not after the previous try: with "12" and "12-1" taken, the result
// is "12-2".
QString Import8FreeName(TqvTreeObject* AFolder, const QString& AName)
{
    if (!ChildNamed(AFolder, AName))
        return AName;
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("%1-%2").arg(AName).arg(n);
        if (!ChildNamed(AFolder, name))
            return name;
    }
}

// ---- Log operations of the run -----------------------------------------------------------------

void TImport8Form::StopIfCanceled()
{
    // The exception isn't derived from std::exception, so in wpImportingPage it reaches its own
    // handler and isn't reported as a failure. A catch (...) on the way, used to close updates or
    // save, has to rethrow it or the run would go on after Cancel.
    if (CancelImport)
        throw EImport8Canceled();
}

// Writes the line first and checks for Cancel afterwards, which makes an ordinary log line a point
// where the run can stop. Code that must get through after Cancel calls AddImportLine or
// UpdateLastImportLine directly.
void TImport8Form::Line(const QString& AString)
{
    AddImportLine(AString);
    StopIfCanceled();
}

// Replaces the last line, so that a loop shows its running count in one place. It can throw like
// Line, so an update that is open around it needs closing on that way too.
void TImport8Form::Last(const QString& AString)
{
    UpdateLastImportLine(AString);
    StopIfCanceled();
}

void TImport8Form::Append(const QString& AString)
{
    AppendLastImportLine(AString);
    StopIfCanceled();
}

// ---- The run ----------------------------------------------------------------------------------

void TImport8Form::wpImportingPage()
{
    // A second call during a run returns at once; the counters, the log and the lists belong to
    // the run already going on.
    if (FRunning)
        return;
    FRunning = true;
    CancelImport = false;
    Failure.clear();
    JobCount = JobNum = ImportedJobs = 0;
    LocalTemplateCount = NetworkTemplateCount = TemplateNum = ImportedTemplates = 0;
    lbImporting->clear();
    // A range of 0 to 0 makes a Qt progress bar show a busy indicator, as the amount of work isn't
    // known yet.
    ProgressBar1->setRange(0, 0);
    PushCursor(crHourGlass);
    // Maps the GUIDs of version-8 pages to the pages made for them. It is filled by ImportPages
    // and read when notes, dimensions and overlays look for their page. It lives for the whole
    // run, unlike SectionLabelList, which ImportJob clears for each job.
    Tqv8GUIDList OriginalGUIDPageList;
    Tqv8GUIDList SectionLabelList;
    IqvFormBroadcaster* forms = qvFormList();
    if (forms)
        forms->LockMessages(true);
    try {
        // Set for the jobs only and off again before the templates. It is reset once more after
        // the handlers, since an exception in RunJobs skips the line that follows it.
        FBlockUpdateRapidFireVariables = true;
        RunJobs(OriginalGUIDPageList, SectionLabelList);
        FBlockUpdateRapidFireVariables = false;
        RunTemplates();
    } catch (const EImport8Canceled&) {
        CancelImport = true;
    } catch (const std::exception& e) {
        Failure = ExceptionText(e);
    } catch (...) {
        Failure = QStringLiteral("Unknown error");
    }
    FBlockUpdateRapidFireVariables = false;
    OnPostingChange = nullptr;
    PopCursor();
    // A failure comes before Cancel: if the user cancels and the saving of the job then fails, the
    // run is reported as failed and the wizard moves on to the next page instead of back.
    if (!Failure.isEmpty()) {
        // The failure is reported as such, never as a completed import.
        AddToActionLog(QStringLiteral("Import Failed: ") + Failure);
        AddImportLine(QStringLiteral("<B><FONT COLOR=\"clRed\">Import Failed: ") + Esc(Failure) +
                      QStringLiteral("</FONT></B>"));
    } else if (CancelImport) {
        AddToActionLog(QStringLiteral("Import Canceled by user."));
    } else {
        AddToActionLog(QStringLiteral("Import Complete"));
    }
    // Ends the message lock taken before the run. All exceptions are caught above, so this is
    // reached on each way out; the forms are refreshed only after messages flow again.
    if (forms) {
        forms->LockMessages(false);
        forms->RefreshForms();
    }
    // Cleared before the page changes below, so that a later visit to this page starts a new run
    // instead of returning at the guard.
    FRunning = false;
    Label11->setText(QStringLiteral("Successfully imported %1 of %2 jobs").arg(ImportedJobs).arg(JobCount));
    Label12->setText(QStringLiteral("Successfully imported %1 of %2 templates")
                         .arg(ImportedTemplates)
                         .arg(LocalTemplateCount + NetworkTemplateCount));
    // After a plain Cancel the wizard steps back, and the flag is cleared so that it doesn't
    // outlive the run. The page is changed only if the wizard still stands on the import page.
    if (CancelImport && Failure.isEmpty()) {
        CancelImport = false;
        if (currentId() == wpImporting)
            back();
    } else if (currentId() == wpImporting) {
        next();
    }
}

void TImport8Form::RunJobs(Tqv8GUIDList& OriginalGUIDPageList, Tqv8GUIDList& SectionLabelList)
{
    AddToActionLog(QStringLiteral("Importing Jobs..."));
    // The checked rows are collected first, so that JobCount is known when the first job logs "Job
    // 1 of 3".
    QList<int> rows;
    for (int i = 0; i < cxTreeList1->topLevelItemCount(); ++i)
        if (cxTreeList1->topLevelItem(i)->checkState(colCheck) == Qt::Checked)
            rows << i;
    JobCount = int(rows.size());
    Line(QStringLiteral("<B><FONT COLOR=\"clBlue\">Jobs</FONT></B>"));
    for (int row : rows)
        ImportJob(row, OriginalGUIDPageList, SectionLabelList);
    Line(QStringLiteral("<B><FONT COLOR=\"clBlue\">Jobs Complete</FONT></B>"));
}

// Imports one row: finds the target folder, makes and posts a bare job, fills it, then saves and
// unloads it. A missing target skips this row only. Exceptions from the content are passed on
// after the job has been saved, so Cancel or a failure also ends the rows that follow.
void TImport8Form::ImportJob(int ARow, Tqv8GUIDList& OriginalGUIDPageList, Tqv8GUIDList& SectionLabelList)
{
    QTreeWidgetItem* row = cxTreeList1->topLevelItem(ARow);
    const QString folder = row->text(colFolder);
    const QString storageName = row->text(colTo);
    ++JobNum;
    // Notes find their section through this list, so entries of the previous job must be gone
    // before this one starts.
    SectionLabelList.Clear();
    // The FONT tag opened here is closed by the Append below, once the job number has been read.
    Line(QStringLiteral("  <FONT COLOR=\"clBlue\">Job %1 of %2").arg(JobNum).arg(JobCount));
    QString jobName, number, measurementType;
    GetQuarvelle8JobData(folder, jobName, number, measurementType);
    // The number in the job's own data wins; the one shown in the row stands in only when the data
    // has none.
    if (number.isEmpty())
        number = row->text(colNumber);
    Append(QStringLiteral(" - Job Number: %1</FONT>").arg(Esc(number)));
    TqvTreeObject* jobs = JobsFolderOf(StorageNamed(storageName));
    if (!jobs) {
        Line(QStringLiteral("<B><FONT COLOR=\"clBlue\">Jobs storage not found! \\Storages\\") + Esc(storageName) +
             QStringLiteral("\\Jobs</FONT></B>"));
        return;
    }
    // cleanPath drops a trailing slash, without which fileName() would be empty: "/Old/Job 7/"
    // gives the fallback "Job 7". A number "12/5" becomes "12_5", and "12_5-1" if the storage
    // already has a job of that name.
    const QString name =
        Import8FreeName(jobs, Import8ObjectName(number, QFileInfo(QDir::cleanPath(folder)).fileName()));
    NewChangeGroup(QStringLiteral("Import Job"));
    TqvTreeObject* job = TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Job"), name);
    // Stored out of sight until the job is finished: a run stopped halfway
    // leaves no part of it.
    TqvStagedObject staged(job);
    job->Properties()->SetValue(QStringLiteral("Description"), Value(jobName));
    job->SetMeasurementType(IsQuarvelle8Metric(measurementType) ? QStringLiteral("Metric")
                                                                : QStringLiteral("English"));
    job->Items()->FindOrNew(cImportedPagesName, TqvFolder::StaticClass());
    // Posts the bare job with its "Pages" folder as a group of its own. The content goes into the
    // second group, which FinishJob posts.
    PostChanges();
    // The job counts from here on, as it is kept even if a later step throws.
    ++ImportedJobs;
    NewChangeGroup(QStringLiteral("Import Job"));
    // From here the job is finished (saved and unloaded) on every way out.
    job->BeginUpdate();
    TApplyTypeLock types;
    types.Lock();
    try {
        // The names differ when characters were replaced, a suffix was added or the number was
        // empty. This Append can throw on Cancel, so it stands inside the try.
        if (job->GetName() != number)
            Append(QStringLiteral(" (renamed %1)").arg(Esc(job->GetName())));
        ImportJobContent(job, folder, OriginalGUIDPageList, SectionLabelList);
    } catch (...) {
        // The same steps in the same order as on the normal way out below; keep the two in step.
        // The update is closed before the changes are posted, and the job is unloaded last, after
        // it has been saved and committed.
        job->EndUpdate();
        FinishJob(job);
        types.Unlock(true);
        staged.Commit();
        job->Unload();
        throw;
    }
    job->EndUpdate();
    FinishJob(job);
    types.Unlock(true);
    staged.Commit();
    job->Unload();
}

void TImport8Form::FinishJob(TqvTreeObject* AJob)
{
    Q_UNUSED(AJob);
    // Logs without the Cancel check. After Cancel this runs from the catch block with CancelImport
    // still set, and Line would throw here before PostChanges had saved the job.
    AddImportLine(QStringLiteral("<FONT COLOR=\"clBlue\">    Saving Job</FONT>"));
    PostChanges();
    UpdateLastImportLine(QStringLiteral("<FONT COLOR=\"clBlue\">    Job Saved</FONT>"));
}

void TImport8Form::ImportJobContent(TqvTreeObject* AJob, const QString& AFolder, Tqv8GUIDList& OriginalGUIDPageList,
                                    Tqv8GUIDList& SectionLabelList)
{
    // The order matters. Pages come first, because they fill the GUID list in which the later
    // steps look up their page. Estimating comes before the notes, because a note may belong to an
    // object recorded in SectionLabelList. Attachments use neither list.
    ImportPages(AJob, AFolder, OriginalGUIDPageList);
    ImportEstimating(AJob, AFolder, OriginalGUIDPageList, SectionLabelList);
    ImportNotes(AFolder, OriginalGUIDPageList, SectionLabelList);
    ImportDimensions(AFolder, OriginalGUIDPageList);
    ImportOverlays(AFolder, OriginalGUIDPageList);
    ImportAttachments(AJob, AFolder);
}

// A file with several sheets becomes one image item with a page for each sheet under it; a file
// with one sheet becomes a page directly in the folder. The title, GUID and scales come from the
// version-8 data file that belongs to the image. A file that can't be read is logged and skipped,
// and the others still come in.
void TImport8Form::ImportPages(TqvTreeObject* AJob, const QString& AFolder, Tqv8GUIDList& OriginalGUIDPageList)
{
    AddToActionLog(QStringLiteral("Importing Pages..."));
    Line(QStringLiteral("    Scanning for image files..."));
    const QStringList files = Quarvelle8PlanImages(AFolder);
    Last(QStringLiteral("    Found %1 images").arg(files.size()));
    TqvTreeObject* pages = AJob->Items()->FindOrNew(cImportedPagesName, TqvFolder::StaticClass());
    for (const QString& file : files) {
        const QString fileName = Esc(FileNameOf(file));
        const QString base = QFileInfo(file).completeBaseName();
        Line(QStringLiteral("      %1  <FONT COLOR=\"clBlue\"> Processing...</FONT>").arg(fileName));
        TqvPlanFileRead read = ReadPlanFile(file, true);
        if (!read.Graphic) {
            Last(QStringLiteral("The file: %1 is corrupt, damaged, or otherwise unable to be imported.").arg(fileName));
            continue;
        }
        // A count of zero or less is treated as one sheet.
        const int count = std::max(1, read.SheetCount);
        if (count > 1) {
            TqvTreeObject* item =
                AddImageItem(pages, maIntoBottom, Import8ObjectName(base, QStringLiteral("Image")), read.Graphic.get());
            // The graphic is released before the loop, which needs only the item, the count and
            // FirstSheet.
            read.Graphic.reset();
            for (int i = 0; i < count; ++i) {
                Last(QStringLiteral("      %1 - page %2 of %3 <FONT COLOR=\"clBlue\"> Processing...</FONT>")
                         .arg(fileName)
                         .arg(i + 1)
                         .arg(count));
                // Data files are numbered from 1, sheets from FirstSheet. With FirstSheet 0 and
                // three sheets, data files 1, 2 and 3 go with sheets 0, 1 and 2.
                const Tqv8PageData data = GetPageData8(PageDataFileName8(file, i + 1));
                // A deleted page gets no object and no GUID entry, so notes, dimensions and
                // overlays that lie on it are skipped later. The numbers of the other sheets don't
                // shift.
                if (data.FlagDeleted)
                    continue;
                // For the second sheet of "Plan.pdf" without a usable title the page is called
                // "Plan - 2".
                const QString fallback = QStringLiteral("%1 - %2").arg(base).arg(i + 1);
                TqvPage* page = AddPageUnderImageItem(item, Import8ObjectName(data.Title, fallback),
                                                      read.FirstSheet + i);
                if (!page)
                    continue;
                if (!data.GUID.isEmpty())
                    OriginalGUIDPageList.Add(data.GUID, page);
                // A scale of zero or less is taken as not set and leaves the page's own value
                // alone; the two axes are tested separately.
                if (data.ScaleX > 0)
                    page->SetScaleX(data.ScaleX);
                if (data.ScaleY > 0)
                    page->SetScaleY(data.ScaleY);
            }
            Last(QStringLiteral("      %1 - %2 pages").arg(fileName).arg(count));
        } else {
            const Tqv8PageData data = GetPageData8(PageDataFileName8(file));
            if (data.FlagDeleted)
                continue;
            TqvPage* page = AddPage(pages, maIntoBottom, Import8ObjectName(data.Title, base), read.Graphic.get());
            read.Graphic.reset();
            if (page) {
                // The page's record is written already: what is set now is a
                // change of its own, written with the job.
                PostChanges();
                NewChangeGroup(QStringLiteral("Import Job"));
                if (!data.GUID.isEmpty())
                    OriginalGUIDPageList.Add(data.GUID, page);
                // Comes after the new change group was opened, like the scales below, so that
                // these values belong to that group.
                page->SetOrderIndex(data.PageOrder);
                if (data.ScaleX > 0)
                    page->SetScaleX(data.ScaleX);
                if (data.ScaleY > 0)
                    page->SetScaleY(data.ScaleY);
            }
            Last(QStringLiteral("      %1").arg(fileName));
        }
    }
}

// Reads the estimating files into a tree, arranges and sorts it, then makes objects under
// "Takeoff" from the top nodes down. A job without an estimating folder or files ends this step
// early, and the import goes on with the notes.
void TImport8Form::ImportEstimating(TqvTreeObject* AJob, const QString& AFolder,
                                    Tqv8GUIDList& OriginalGUIDPageList, Tqv8GUIDList& SectionLabelList)
{
    AddToActionLog(QStringLiteral("Importing Estimating Data..."));
    Line(QStringLiteral("    Scanning estimating data..."));
    const QString folder = Find8SubFolder(AFolder, QStringLiteral("Estimating"));
    if (folder.isEmpty()) {
        Last(QStringLiteral("    No estimating folder found."));
        return;
    }
    const QStringList files = Quarvelle8Files(folder, QStringLiteral(".est"));
    if (files.isEmpty()) {
        Last(QStringLiteral("    No estimating data found."));
        AddToActionLog(QStringLiteral("No estimating data found."));
        return;
    }
    const int n = int(files.size());
    Last(QStringLiteral("    Processing %1 estimating items").arg(n));
    Tqv8ArrangingTree tree;
    // The callback reports Cancel by returning false instead of throwing, so no exception passes
    // through the tree while it loads. StopIfCanceled right after it then ends the run, and a
    // partly loaded tree isn't used. Arrange below works the same way.
    tree.LoadFiles(files, false, [this](int i, int ACount) {
        UpdateLastImportLine(QStringLiteral("    Loading %1 of %2 estimating items").arg(i).arg(ACount));
        return !CancelImport;
    });
    StopIfCanceled();
    Last(QStringLiteral("    Loaded %1 estimating items").arg(n));
    Last(QStringLiteral("    Arranging %1 estimating items").arg(n));
    tree.Arrange([this](int i, int ACount) {
        UpdateLastImportLine(QStringLiteral("    Arranging %1 of %2 estimating items").arg(i).arg(ACount));
        return !CancelImport;
    });
    StopIfCanceled();
    tree.Sort();
    Last(QStringLiteral("    Arranged %1 estimating items").arg(n));
    // Made only after loading and arranging got through, so a job without estimating data gets no
    // "Takeoff" folder here.
    TqvTreeObject* takeoff = AJob->Items()->FindOrNew(cTakeoff, TqvFolder::StaticClass());
    Last(QStringLiteral("    Processing %1 estimating items").arg(tree.Count()));
    // Only top nodes are handed over here, while the progress shown is the node's AbsoluteIndex
    // against the count of the whole tree.
    for (int i = 0; i < tree.TopCount(); ++i) {
        TMyTreeNode* node = tree.Top(i);
        Last(QStringLiteral("    Processing %1 of %2 estimating items").arg(node->AbsoluteIndex()).arg(tree.Count()));
        Proccess8EstItemNode(takeoff, node, SectionLabelList, OriginalGUIDPageList);
        // Catches a Cancel that came while the node was being processed, also after the last one,
        // when no further log line of the loop would check for it.
        StopIfCanceled();
    }
    Last(QStringLiteral("    Processed %1 estimating items").arg(n));
    AddToActionLog(QStringLiteral("Processed %1 estimating items").arg(n));
}

void TImport8Form::ImportNotes(const QString& AFolder, Tqv8GUIDList& OriginalGUIDPageList,
                               Tqv8GUIDList& SectionLabelList)
{
    AddToActionLog(QStringLiteral("Importing Notes..."));
    Line(QStringLiteral("    Scanning for notes..."));
    const QString folder = Find8SubFolder(AFolder, QStringLiteral("Notes"));
    if (folder.isEmpty()) {
        Last(QStringLiteral("    No notes folder found."));
        AddToActionLog(QStringLiteral("No notes folder found."));
        return;
    }
    const QStringList files = Quarvelle8Files(folder, QStringLiteral(".note"));
    if (files.isEmpty()) {
        Last(QStringLiteral("    No notes found."));
        AddToActionLog(QStringLiteral("No notes found."));
        return;
    }
    const int n = int(files.size());
    Last(QStringLiteral("    Processing %1 notes").arg(n));
    for (int i = 0; i < n; ++i) {
        Last(QStringLiteral("    Processing %1 of %2 notes").arg(i).arg(n));
        const Tqv8NoteData d = GetNoteData8(files[i]);
        // A note whose page isn't in the list, for instance because the sheet was marked deleted,
        // is left out; it has nothing to be drawn on.
        TqvPage* page = AsPage(OriginalGUIDPageList.Find(d.ParentGUID));
        if (!page) {
            DebugMessage(QStringLiteral("Original page not found in wpImportingPage"));
            continue;
        }
        // Looked up by the note's own GUID: a note recorded as the label of a section goes under
        // that object, another one under its page. The page is passed to NewOnPage in both cases.
        // The formulas from NoteText start with "..\", so what they refer to depends on this
        // parent.
        TqvTreeObject* parent = SectionLabelList.Find(d.GUID);
        if (!parent)
            parent = page;
        auto* note = TqvDrawObject::NewOnPage<TqvNote>(parent, page, Import8ObjectName(d.Name, QString()),
                                                       QStringLiteral("Note"));
        if (!note)
            continue;
        // The changes are bracketed as one update, and EndUpdate must follow on both ways out,
        // hence the catch that only closes and rethrows. Dimensions and overlays below do the
        // same.
        note->BeginUpdate();
        try {
            note->GetPoints()->UpdateAs8PointBox(d.Location);
            note->SetText(NoteText(d.Text));
            note->SetVisible(d.Visible);
            note->SetColor(d.Color);
            // The scale runs the other way round here: 55 becomes 200 and 255 becomes 0. A value
            // above 255 is clamped to 0, and a negative one leaves the note's default.
            if (d.Transparency >= 0)
                note->SetTransparency(std::clamp(255 - d.Transparency, 0, 255));
            note->SetFontName(d.FontName);
            note->SetTextColor(d.FontColor);
            note->SetTextHeight(d.TextHeight);
            // The height is taken over unconverted, so its unit is put on the property itself.
            if (TqvProperty* height = note->Properties()->ByName(QStringLiteral("TextHeight")))
                height->SetUnits(QStringLiteral("px"));
            note->SetAutoSize(d.AutoSize);
            note->SetAutoCenter(d.AutoCenter);
            // 1 is right and 2 is centre; 0 and other values fall back to left.
            note->SetTextAlignment(d.Alignment == 1 ? aRight : d.Alignment == 2 ? aCenter : aLeft);
        } catch (...) {
            note->EndUpdate();
            throw;
        }
        note->EndUpdate();
    }
    // n is the number of files found, so notes skipped for want of a page are included.
    Last(QStringLiteral("    Processed %1 notes").arg(n));
    AddToActionLog(QStringLiteral("Processed %1 notes").arg(n));
}

void TImport8Form::ImportDimensions(const QString& AFolder, Tqv8GUIDList& OriginalGUIDPageList)
{
    AddToActionLog(QStringLiteral("Importing Dimensions..."));
    Line(QStringLiteral("    Scanning for dimensions..."));
    const QString folder = Find8SubFolder(AFolder, QStringLiteral("Dimensions"));
    if (folder.isEmpty()) {
        Last(QStringLiteral("    No dimensions folder found."));
        return;
    }
    const QStringList files = Quarvelle8Files(folder, QStringLiteral(".vornedimension"));
    if (files.isEmpty()) {
        Last(QStringLiteral("    No dimensions found."));
        return;
    }
    const int n = int(files.size());
    Last(QStringLiteral("    Processing %1 dimensions").arg(n));
    for (int i = 0; i < n; ++i) {
        Last(QStringLiteral("    Processing %1 of %2 dimensions").arg(i).arg(n));
        const Tqv8DimensionData d = GetDimensionData8(files[i]);
        // The same lookup as for notes, but a dimension goes directly under its page, as no
        // section is considered.
        TqvPage* page = AsPage(OriginalGUIDPageList.Find(d.ParentGUID));
        if (!page) {
            DebugMessage(QStringLiteral("Original page not found in wpImportingPage"));
            continue;
        }
        auto* dimension = TqvDrawObject::NewOnPage<TqvDimension>(page, page, Import8ObjectName(d.Name, QString()),
                                                                 QStringLiteral("Dimension"));
        if (!dimension)
            continue;
        dimension->BeginUpdate();
        try {
            // The two points are added to the list in the order of the file, Point1 first.
            dimension->GetPoints()->New()->SetPoint({d.Point1.X, d.Point1.Y});
            dimension->GetPoints()->New()->SetPoint({d.Point2.X, d.Point2.Y});
            dimension->SetVisible(d.Visible);
            dimension->SetColor(d.Color);
            dimension->SetTextColor(d.TextColor);
            // The stored height is divided by twelve: 24 becomes 2.
            dimension->SetTextHeight(d.TextHeight / 12);
        } catch (...) {
            dimension->EndUpdate();
            throw;
        }
        dimension->EndUpdate();
    }
    Last(QStringLiteral("    Processed %1 dimensions").arg(n));
    AddToActionLog(QStringLiteral("    Processed %1 dimensions").arg(n));
}

// An overlay refers to two pages: the one it lies on and the one it shows. Without the first it is
// skipped; without the second it is still made, with its position and colours but no page set.
// ImportPages has handled all images of the job by now, so the order of the files doesn't matter.
void TImport8Form::ImportOverlays(const QString& AFolder, Tqv8GUIDList& OriginalGUIDPageList)
{
    AddToActionLog(QStringLiteral("Importing Overlays..."));
    Line(QStringLiteral("    Scanning for overlays..."));
    const QString folder = Find8SubFolder(AFolder, QStringLiteral("Overlays"));
    if (folder.isEmpty()) {
        Last(QStringLiteral("    No overlays folder found."));
        return;
    }
    const QStringList files = Quarvelle8Files(folder, QStringLiteral(".overlay"));
    if (files.isEmpty()) {
        Last(QStringLiteral("    No overlays found."));
        return;
    }
    const int n = int(files.size());
    Last(QStringLiteral("    Processing %1 overlays").arg(n));
    for (int i = 0; i < n; ++i) {
        Last(QStringLiteral("    Processing %1 of %2 overlays").arg(i).arg(n));
        const Tqv8OverlayData d = GetOverlayData8(files[i]);
        TqvPage* page = AsPage(OriginalGUIDPageList.Find(d.ParentGUID));
        if (!page) {
            DebugMessage(QStringLiteral("Original page not found in wpImportingPage"));
            continue;
        }
        auto* overlay = TqvDrawObject::NewOnPage<TqvOverlay>(page, page, Import8ObjectName(d.Name, QString()),
                                                             QStringLiteral("Overlay"));
        if (!overlay)
            continue;
        overlay->BeginUpdate();
        try {
            if (TqvPage* shown = AsPage(OriginalGUIDPageList.Find(d.OverlayGUID)))
                overlay->SetOverlayPage(shown);
            else
                DebugMessage(QStringLiteral("Overlay page not found in wpImportingPage"));
            overlay->SetPosition(d.Position);
            overlay->SetVisible(d.Visible);
            overlay->SetColor(d.Color);
            overlay->SetCompare(d.Compare);
        } catch (...) {
            overlay->EndUpdate();
            throw;
        }
        overlay->EndUpdate();
    }
    Last(QStringLiteral("    Processed %1 overlays").arg(n));
    AddToActionLog(QStringLiteral("    Processed %1 overlays").arg(n));
}

void TImport8Form::ImportAttachments(TqvTreeObject* AJob, const QString& AFolder)
{
    AddToActionLog(QStringLiteral("Importing Attachments..."));
    Line(QStringLiteral("    Scanning for attachments..."));
    const QString folder = Find8SubFolder(AFolder, cAttachments);
    if (folder.isEmpty()) {
        Last(QStringLiteral("    No attachments folder found."));
        return;
    }
    const QStringList files = Quarvelle8Files(folder, QString());
    if (files.isEmpty()) {
        Last(QStringLiteral("    No attachments found."));
        return;
    }
    const int n = int(files.size());
    Last(QStringLiteral("    Processing %1 attachments").arg(n));
    for (int i = 0; i < n; ++i) {
        Last(QStringLiteral("    Processing %1 of %2 attachments").arg(i).arg(n));
        // Asked for inside the loop: the first file makes the folder and the others find it, so a
        // job without attachments gets none.
        TqvTreeObject* attachments = AJob->Items()->FindOrNew(cAttachments, TqvFolder::StaticClass());
        TqvTreeObject* item = TqvTreeObject::New<TqvItem>(
            attachments, false, QStringLiteral("Attachment"), Import8ObjectName(FileNameOf(files[i]), QStringLiteral("Attachment")));
        SetIconFromFile(item, files[i]);
        TqvPropertyList* props = item->Properties();
        // dynamic_cast gives null both when there is no "File" property and when it is of another
        // class; in both cases one of the right class is asked for below.
        auto* file = dynamic_cast<TqvLargeFileProperty*>(props->ByName(QStringLiteral("File")));
        if (!file)
            file = static_cast<TqvLargeFileProperty*>(
                props->New(TqvLargeFileProperty::StaticClass(), QStringLiteral("File"), QString()));
        if (file)
            file->SetFileFromFile(files[i]);
    }
    Last(QStringLiteral("    Processed %1 attachments").arg(n));
    AddToActionLog(QStringLiteral("Processed %1 attachments").arg(n));
}

// ---- Templates --------------------------------------------------------------------------------

void TImport8Form::RunTemplates()
{
    AddToActionLog(QStringLiteral("Importing Templates..."));
    // Declared outside the try below. The log line before that block can already throw on Cancel,
    // and the destructor then releases the lock.
    TApplyTypeLock types;
    types.Lock();
    Line(QStringLiteral("<B><FONT COLOR=\"clBlue\">Templates</FONT></B>"));
    // With the box unticked the count is 0 whatever is checked in the tree, and ImportTemplateTree
    // returns before it looks for a storage.
    LocalTemplateCount = cbTemplateLocal->isChecked() ? int(LocalTemplates.CheckedNodes().size()) : 0;
    NetworkTemplateCount = cbTemplateNetwork->isChecked() ? int(NetworkTemplates.CheckedNodes().size()) : 0;
    // The bar moves one step for each template, so with 3 local and 2 network ones it reaches 5 of
    // 6 and isn't full before the saving. The extra step also keeps the range from being 0 to 0,
    // the busy indicator, when there are no templates.
    ProgressBar1->setRange(0, LocalTemplateCount + NetworkTemplateCount + 1);
    ProgressBar1->setValue(0);
    NewChangeGroup(QStringLiteral("Import Templates"));
    try {
        TemplateNum = 0;
        Line(QStringLiteral("  Importing %1 local templates").arg(LocalTemplateCount));
        ImportTemplateTree(LocalTemplates, cmbTemplateLocal, LocalTemplateCount, QStringLiteral("local"));
        TemplateNum = 0;
        Line(QStringLiteral("  Importing %1 network templates").arg(NetworkTemplateCount));
        ImportTemplateTree(NetworkTemplates, cmbTemplateNetwork, NetworkTemplateCount, QStringLiteral("network"));
    } catch (...) {
        // What was made so far is kept and saved.
        types.Unlock(false);
        // Reached after Cancel as well; PostChanges is called without a log line before it, since
        // Line would throw again. The exception goes on afterwards, so the run still ends as
        // cancelled or failed.
        PostChanges();
        throw;
    }
    // The templates' queued types are applied now.
    types.Unlock(false);
    ProgressBar1->setRange(0, 0);
    Line(QStringLiteral("<B><FONT COLOR=\"clBlue\">Saving Changes</FONT></B>"));
    // Shows the object being posted in the last log line. The handler captures this form and is
    // set for this one PostChanges only, so it has to be taken off again on both ways out.
    OnPostingChange = [this](TChangeType AType, TqvTreeObject* AObject) { PostingChangesEvent(AType, AObject); };
    try {
        PostChanges();
    } catch (...) {
        OnPostingChange = nullptr;
        throw;
    }
    OnPostingChange = nullptr;
    Last(QStringLiteral("<B><FONT COLOR=\"clBlue\">Changes Saved</FONT></B>"));
}

// Makes the checked nodes of one tree under the "Templates" folder of the storage chosen in the
// combo box. A missing storage is logged and skips this tree only, so the network templates can
// still come in when the local target isn't found.
void TImport8Form::ImportTemplateTree(TqvImport8CheckTree& ATree, QComboBox* AStorage, int ACount,
                                      const QString& AKind)
{
    if (ACount == 0) {
        Last(QStringLiteral("    Processed 0 %1 template items").arg(AKind));
        return;
    }
    // The lookup uses the entry's data; the text shown in the box serves only for the message
    // below.
    TqvTreeObject* storage = StorageNamed(AStorage->currentData().toString());
    if (!storage) {
        Line(QStringLiteral("<B><FONT COLOR=\"clBlue\">Templates storage not found! \\Storages\\") +
             Esc(AStorage->currentText()) + QStringLiteral("\\Templates</FONT></B>"));
        return;
    }
    // A storage without "Templates" gets the folder; nothing is made
    // anywhere else.
    TqvTreeObject* templates = ChildNamed(storage, QStringLiteral("Templates"));
    if (!templates)
        templates = TqvTreeObject::New<TqvFolder>(storage, false, QString(), QStringLiteral("Templates"));
    // Reset for all nodes, checked or not, before the first is processed, so that no node still
    // refers to an object from an earlier run.
    for (TMyTreeNode* node : ATree.Tree->AllNodes())
        node->AItem = nullptr;
    for (TMyTreeNode* node : ATree.CheckedNodes()) {
        ++TemplateNum;
        // The bar runs on across both trees, while TemplateNum starts again for each of them.
        ProgressBar1->setValue(ProgressBar1->value() + 1);
        Last(QStringLiteral("    Processing %1 of %2 %3 template items").arg(TemplateNum).arg(ACount).arg(AKind));
        Proccess8TemplateItemNode(templates, node);
        // Counted after the call, so a template whose processing throws isn't reported as
        // imported.
        ++ImportedTemplates;
    }
    templates->InvalidateTree();
    Last(QStringLiteral("    Processed %1 %2 template items").arg(ACount).arg(AKind));
    AddToActionLog(QStringLiteral("Processed %1 %2 template items").arg(ACount).arg(AKind));
}

// Called while changes are being posted. It updates the log line without the Cancel check, so a
// Cancel can't break off the saving from in here. The form is disabled during the update so that
// it takes no clicks or keys in that time, and a call without an object shows an empty line.
void TImport8Form::PostingChangesEvent(TChangeType AType, TqvTreeObject* AObject)
{
    Q_UNUSED(AType);
    setEnabled(false);
    UpdateLastImportLine(AObject ? Esc(AObject->FullPath()) : QString());
    setEnabled(true);
}
