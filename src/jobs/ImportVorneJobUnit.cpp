/*
 * Imports a job archive into the Jobs folder of a storage and opens the imported job. Execute
 * reads the archive's XML behind a wait window and shows the dialog; its OK handler makes or
 * reloads the job, walks the XML recursively together with the stored images and files, saves, and
 * then opens the result. Object changes are collected in one change group and file changes in two
 * lists, so that a cancel or a failed write can take both back. The work runs in the calling
 * thread: the loops pump the event loop themselves, and a Cancel reaches them as a flag they poll.
 */
#include "jobs/ImportVorneJobUnit.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptionText.h"
#include "base/qvExceptions.h"
#include "base/qvFiles.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "jobs/qvArchiveTreeReader.h"
#include "jobs/qvJobLocations.h"
#include "jobs/qvOpenJobFromDialog.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvJobDialogService.h"
#include "model/qvObjectPaths.h"
#include "model/qvObjectXML.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTypes.h"
#include "shell/MainUnit.h"
#include "shell/forms/WaitForm.h"
#include "shell/forms/qvForm.h"
#include "storage/qvStorage.h"
#include "workspace/tools/qvActiveView.h"
#include "shell/forms/ControlHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <optional>

namespace {


// Why a job name cannot be used, or empty: the name is one direct child of
// the Jobs folder, never a path or a step out of it.
QString RefusedJobName(const QString& AName)
{
    // The result is a message ready to show, so the caller only tests it for being empty.
    // Surrounding blanks don't count: "  " is refused as empty.
    const QString name = AName.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Please enter a name for the job.");
    // The dots are refused only as the whole name, braces and "!" only at the start, slashes
    // anywhere: "A/B" and ".." are refused, "Tower A..B" is accepted.
    if (name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String("..") || name.startsWith(QLatin1Char('{')) || name.startsWith(QLatin1Char('!')))
        return QStringLiteral("\"%1\" cannot be used as a job name: a job name is one name, without \"\\\" or "
                              "\"/\", and neither \".\", \"..\" nor a reference in braces.")
            .arg(name);
    return QString();
}

// Pending messages are processed a few times a second, often enough for the
// labels, the bar and the Cancel buttons, and far too seldom to slow down a
// tree of many thousand objects.
void ProcessMessages(bool AForce = false)
{
    // One timer serves every caller in this unit, so calls from different loops share the same 40
    // ms pause. It is invalid before the first call, which therefore goes through.
    static QElapsedTimer last;
    if (!AForce && last.isValid() && last.elapsed() < 40)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Restarted after the events were handled, not before: the pause is counted from the end of
    // the handling, so a slow handler cannot use up the time meant for the import.
    last.start();
}

} // namespace

namespace qvImportVorneJobUnit {
// Ends the saving when Cancel was pressed meanwhile.
struct EImportCancelled
{
};
} // namespace qvImportVorneJobUnit

// Builds two pages in a stack: the first asks for location and name, the second shows the
// progress. FormCreate runs after the widgets exist because it fills them, and Localize comes last
// to replace the texts set here.
TImportVorneJobForm::TImportVorneJobForm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("ImportVorneJobForm"));
    setWindowTitle(QStringLiteral("Import Vorne Job"));
    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    TabSheet1 = new QWidget(PageControl1);
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TqvLocationNameFields fields;
    AddLocationNameFields(TabSheet1, QStringLiteral("Job Location:"), QStringLiteral("Job Name:"),
                          QStringLiteral("cmbJobLocations"), fields);
    lblLocation = fields.LocationLabel;
    cmbJobLocations = fields.Locations;
    lblName = fields.NameLabel;
    Edit1 = fields.Name;
    btnOk = fields.Ok;
    btnCancel = fields.Cancel;

    TabSheet2 = new QWidget(PageControl1);
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    Label2 = new QLabel(TabSheet2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label1 = new QLabel(TabSheet2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    JvProgressBar1 = new QProgressBar(TabSheet2);
    JvProgressBar1->setObjectName(QStringLiteral("JvProgressBar1"));
    // An empty range makes a QProgressBar show a busy indicator; the real range is set once the
    // number of elements is known.
    JvProgressBar1->setRange(0, 0);
    BitBtn1 = new QPushButton(QStringLiteral("Cancel"), TabSheet2);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    auto* second = new QVBoxLayout(TabSheet2);
    second->addWidget(Label2);
    second->addWidget(Label1);
    second->addWidget(JvProgressBar1);
    auto* cancelRow = new QHBoxLayout;
    cancelRow->addStretch();
    cancelRow->addWidget(BitBtn1);
    second->addStretch();
    second->addLayout(cancelRow);

    PageControl1->addWidget(TabSheet1);
    PageControl1->addWidget(TabSheet2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    setMinimumWidth(380);

    // OK is not wired to accept(): the handler closes the dialog itself, so a refused name can
    // leave it open for another try.
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    FormCreate();
    Localize();
}

TImportVorneJobForm::~TImportVorneJobForm() = default;

void TImportVorneJobForm::Localize()
{
    setWindowTitle(rs(41400, QStringLiteral("Import Vorne Job")));
    lblLocation->setText(rs(41401, QStringLiteral("Job Location:")));
    lblName->setText(rs(41402, QStringLiteral("Job Name:")));
}

// Lists the storages that have a Jobs folder. Each early return leaves the list empty, its current
// index is then -1, and OK answers with "No Storage Selected".
void TImportVorneJobForm::FormCreate()
{
    Label1->clear();
    PageControl1->setCurrentWidget(TabSheet1);
    cmbJobLocations->clear();
    TqvTreeObject* root = RootObject();
    if (!root)
        return;
    TqvTreeObject* storages = ChildNamed(root, cStoragesFolderName);
    if (!storages)
        WithoutUndo([&] { storages = root->Items()->FindOrNew(cStoragesFolderName, TqvFolder::StaticClass()); });
    if (!storages)
        return;
    storages->ChildListNeeded();
    for (int i = 0; i < storages->Items()->Count(); ++i) {
        TqvTreeObject* storage = storages->Items()->GetItem(i);
        // The entry carries the GUID of the Jobs folder, not a pointer. OK looks it up again, so a
        // folder that is no longer in the index is noticed there instead of being used through a
        // stale pointer.
        if (TqvTreeObject* jobs = ChildNamed(storage, cJobsFolderName))
            cmbJobLocations->addItem(storage->GetName(), jobs->GetGUID());
    }
    if (cmbJobLocations->count() > 0)
        cmbJobLocations->setCurrentIndex(0);
}

// Null until an import has its job object, and null again after a cancel or a failed write. The
// dialog closes with accept() in those cases too, so its result does not tell them apart.
TqvTreeObject* TImportVorneJobForm::ImportedJob() const { return FJob; }

// During an import this is called from within ProcessMessages, with the import still on the call
// stack. It therefore only raises the flag; the import unwinds by itself and closes the window at
// its end.
void TImportVorneJobForm::reject()
{
    // Escape or closing the window while the import runs is its Cancel.
    if (FImporting)
        FCancel = true;
    else
        QDialog::reject();
}

// The text may appear a little later: ProcessMessages does nothing when it last ran less than 40
// ms ago.
void TImportVorneJobForm::Phase(const QString& APhase)
{
    Label2->setText(APhase);
    ProcessMessages();
}

// Serves as the callback for loading, type applying and saving. Building the full path for each of
// many objects would be wasted work, so it has a timer of its own; a null object only gets the
// messages processed.
void TImportVorneJobForm::LoadObjectEvent(TqvTreeObject* AObject)
{
    // The path is shown when the messages are processed anyway.
    static QElapsedTimer last;
    if (AObject && (!last.isValid() || last.elapsed() >= 40)) {
        Label1->setText(AObject->FullPath());
        last.start();
    }
    ProcessMessages();
}

// Takes a copy of a stored file before the import overwrites it. The copies stay in memory until
// the import is either complete or undone, so this must be called before the payload is written.
void TImportVorneJobForm::KeepStoredFile(const QString& AFileName)
{
    if (AFileName.isEmpty())
        return;
    // The first copy counts: a second one of the same file would hold what the import has already
    // written, and restoring it would bring back the wrong content.
    for (const auto& kept : std::as_const(FReplacedFiles))
        if (kept.first == AFileName)
            return;
    QFile f(AFileName);
    if (f.open(QIODevice::ReadOnly))
        FReplacedFiles.append({AFileName, f.readAll()});
}

// Undoes the file part of an import: replaced files get their old content, files that did not
// exist before are deleted. One file that fails is logged and the rest are still restored.
void TImportVorneJobForm::RestoreStoredFiles()
{
    for (const auto& kept : std::as_const(FReplacedFiles)) {
        // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
        // restore that fails halfway does not leave a truncated file.
        QSaveFile f(kept.first);
        if (!f.open(QIODevice::WriteOnly) || f.write(kept.second) != kept.second.size() || !f.commit())
            AddToActionLog(QStringLiteral("***Job import: unable to restore ") + kept.first);
    }
    for (const QString& made : std::as_const(FMadeFiles))
        QFile::remove(made);
    // Emptied so that a later call cannot put back the files of this import.
    FReplacedFiles.clear();
    FMadeFiles.clear();
}

// Copies the content of the object's image and file properties from the archive to the storage.
// The object must already hang below FJob, since its path from there is what locates the entries
// in the archive; DoLoadChildren therefore adds it to its parent first.
void TImportVorneJobForm::ImportPayloads(TqvTreeObject* AObject)
{
    TqvPropertyList* list = AObject->OwnProperties();
    if (!list)
        return;
    const QStringList path = TqvArchiveTreeReader::PathSegments(FJob, AObject);
    for (int i = 0; i < list->Count(); ++i) {
        TqvProperty* p = list->GetProperty(i);
        if (auto* image = dynamic_cast<TqvLargeImageProperty*>(p)) {
            // The location is asked for before and after the import. Not empty before means a file
            // that may be replaced and needs a copy; empty before and set afterwards means a file
            // the import made.
            const QString before = FStorage ? FStorage->GetLargeImageLocation(image) : QString();
            KeepStoredFile(before);
            try {
                FZip->ImportLargeImage(image, path, FStorage);
            } catch (const EInOutError& e) {
                // A write that fails (a full disk) ends the import.
                throw EqvWriteFailed(QStringLiteral("Unable to extract file for ") + AObject->GetName() +
                                     QStringLiteral("\r\n") + ExceptionText(e));
            } catch (const std::exception& e) {
                // Other errors cost only this one payload: the user is told and the loop goes on
                // with the next property.
                DialogService()->MessageDlg(QStringLiteral("Unable to extract file for ") + AObject->GetName() +
                                                QStringLiteral("\r\n") + ExceptionText(e),
                                            mtWarning, mbOK);
            }
            const QString after = FStorage ? FStorage->GetLargeImageLocation(image) : QString();
            // Only files without an earlier location go on this list, because RestoreStoredFiles
            // deletes what is on it. A file that was replaced is covered by its copy instead.
            if (before.isEmpty() && !after.isEmpty())
                FMadeFiles.append(after);
        } else if (auto* file = dynamic_cast<TqvLargeFileProperty*>(p)) {
            const QString before = FStorage ? FStorage->GetFilePropertyLocation(file) : QString();
            KeepStoredFile(before);
            QStringList names;
            const QString type = file->FileType().trimmed();
            // With a known type there are two candidate names, GUID first: for type "pdf" and name
            // "Plan" they are "<GUID>.pdf" and "Plan.pdf". Without a type the extension is taken
            // from the archive entry whose stem is the GUID; when there is none, the list stays
            // empty.
            if (!type.isEmpty())
                names << file->GetGUID() + QLatin1Char('.') + type << file->GetName() + QLatin1Char('.') + type;
            else {
                QString ext;
                if (FZip->FindEntryByStem(path, file->GetGUID(), &ext) >= 0)
                    names << file->GetGUID() + QLatin1Char('.') + ext;
            }
            try {
                FZip->ImportLargeFile(file, path, names, FStorage);
            } catch (const EInOutError& e) {
                // A write that fails (a full disk) ends the import.
                throw EqvWriteFailed(QStringLiteral("Unable to extract file for ") + AObject->GetName() +
                                     QStringLiteral("\r\n") + ExceptionText(e));
            } catch (const std::exception& e) {
                DialogService()->MessageDlg(QStringLiteral("Unable to extract file for ") + AObject->GetName() +
                                                QStringLiteral("\r\n") + ExceptionText(e),
                                            mtWarning, mbOK);
            }
            const QString after = FStorage ? FStorage->GetFilePropertyLocation(file) : QString();
            if (before.isEmpty() && !after.isEmpty())
                FMadeFiles.append(after);
        }
    }
}

// Loads the elements below "Items" into AObject, depth first. A cancel makes it return normally at
// each level rather than throw, so the caller has to look at FCancel before relying on a complete
// tree.
void TImportVorneJobForm::DoLoadChildren(pugi::xml_node ANode, TqvTreeObject* AObject)
{
    ProcessMessages();
    if (FCancel)
        return;
    Label2->setText(QStringLiteral("Loading Items..."));
    pugi::xml_node items = ChildNoCase(ANode, "Items");
    for (pugi::xml_node e = items.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element)
            continue;
        ++FProgress;
        // Label and bar are updated on every 64th element and on the last: with a maximum of 130
        // that is at 64, 128 and 130.
        if (FProgress % 64 == 0 || FProgress == JvProgressBar1->maximum()) {
            Label1->setText(QString::fromUtf8(FindAttributeNoCase(e, "Name").value()));
            JvProgressBar1->setValue(FProgress);
        }
        ProcessMessages();
        if (FCancel)
            return;
        const QString guid = QString::fromUtf8(FindAttributeNoCase(e, "GUID").value()).trimmed();
        TqvTreeObject* o = nullptr;
        // "fresh" means that the object needs a new GUID. Without FNewGUIDs it is decided per
        // element: a GUID not in use is kept, one held by a usable object of this job leads to a
        // reload in place, and one held by any other object makes a fresh object.
        bool fresh = FNewGUIDs;
        if (!FNewGUIDs && !guid.isEmpty()) {
            // Only an object of the target job is reloaded in place: a GUID
            // of any other object gives a new object.
            TqvTreeObject* existing = GUIDIndex()->Get(guid);
            if (existing && existing->HasAsParent(FJob) && TqvArchiveTreeReader::ClassAllowed(existing))
                o = existing;
            else if (existing)
                fresh = true;
        }
        if (!o)
            o = TqvArchiveTreeReader::CreateObject(e, !fresh);
        // An element no object can be made for is left out together with everything below it.
        if (!o)
            continue;
        // An object reloaded in place is recorded as it was, so that a
        // cancel or an undo brings it back.
        if (o->Parent() && !ObjectModifiedInCurrentGroup(o))
            NewModifiedChange(o);
        // The update bracket stays open while the payloads and children are loaded. Both ways out
        // of the try block close it, so an exception cannot leave an object locked in its update
        // state.
        o->BeginUpdate();
        try {
            o->LoadFromNXML(e);
            // A GUID that another object holds (the archive may say anything
            // in the "GUID" property) is never taken over.
            if (fresh || GUIDIndex()->Get(o->GetGUID()) != o) {
                // Maps the GUID the archive used to the object that now stands for it. If the
                // archive says {A} and the object gets {B}, the entry is {A} to this object, and
                // UpdateGUIDsInFormulas later uses it for formulas that still name {A}.
                FOriginalGUIDList->Add(guid.isEmpty() ? o->GetGUID() : guid, o);
                o->SetGUID(NewGUIDText());
            }
            // An object reloaded in place has a parent already and stays where it is; only a new
            // one is inserted.
            if (!o->Parent())
                TqvArchiveTreeReader::AddChildInOrder(AObject, o);
            ImportPayloads(o);
            DoLoadChildren(e, o);
        } catch (...) {
            o->EndUpdate();
            throw;
        }
        o->EndUpdate();
        if (FCancel)
            return;
    }
}

// Checks the input, loads the archive into a staged job, saves it, and opens it. Up to the end of
// the saving a cancel or a failed write undoes everything; after that the import stands and only
// the opening can still fail.
void TImportVorneJobForm::btnOkClick()
{
    FJob = nullptr;
    FCancel = false;
    if (cmbJobLocations->currentIndex() < 0 || !FZip) {
        DialogService()->ShowMessage(QStringLiteral("No Storage Selected"));
        accept();
        return;
    }
    TqvTreeObject* jobsFolder = GUIDIndex()->Get(cmbJobLocations->currentData().toString());
    if (!jobsFolder) {
        DialogService()->ShowMessage(QStringLiteral("No Storage Selected"));
        accept();
        return;
    }
    const QString name = Edit1->text().trimmed();
    if (const QString refused = RefusedJobName(name); !refused.isEmpty()) {
        DialogService()->MessageDlg(refused, mtError, mbOK);
        // Returns without accept(), so the dialog stays open and the name can be corrected.
        return;
    }
    FStorage = TqvStorage::NearestStorage(jobsFolder, true);
    const pugi::xml_node root = FZip->RootElement();
    const QString rootGUID = QString::fromUtf8(FindAttributeNoCase(root, "GUID").value()).trimmed();
    TqvTreeObject* item = rootGUID.isEmpty() ? nullptr : GUIDIndex()->Get(rootGUID);
    // If the archive's job GUID is already in use, every imported object gets a new GUID, so that
    // a second copy can stand beside the first. The exception follows below: when the job to
    // overwrite is that very object, the GUIDs are kept and its objects are found and reloaded.
    FNewGUIDs = item != nullptr;
    TqvTreeObject* job = ChildNamed(jobsFolder, name);
    if (job) {
        if (DialogService()->MessageDlg(QStringLiteral("A job with this name already exists.\r\n"
                                                       "Do you want to overwrite it?"),
                                        mtConfirmation, mbYes | mbNo) != mrYes) {
            accept();
            return;
        }
        if (job == item)
            FNewGUIDs = false;
    }
    AddToActionLog(QStringLiteral("Job Import: ") + FZip->FileName());
    FOriginalGUIDList = std::make_unique<TqvGUIDMap>();
    FReplacedFiles.clear();
    FMadeFiles.clear();
    PageControl1->setCurrentWidget(TabSheet2);
    FImporting = true;
    // Clears the flag on every return from here on. Were it left set, reject() would go on raising
    // FCancel and the dialog could no longer be closed by Escape.
    struct TImporting
    {
        bool& Flag;
        ~TImporting() { Flag = false; }
    } importing{FImporting};
    ProcessMessages();
    // The group number marks the point to which CancelChangesTo goes back, so it has to be taken
    // before the first object is made or changed.
    const uint32_t group = NewChangeGroup(QStringLiteral("Job Import"));
    // Remembered now, because "job" is set in both cases further down.
    const bool created = !job;
    QString failure;
    // A record or file that cannot be written ends the import at once; the
    // import is then undone as for a Cancel and reported once.
    QString writeFailure;
    // While this scope lives, a failed write arrives as EqvWriteFailed. It is held in an optional
    // so that it can be ended before the undo, which uses a quiet scope of its own.
    std::optional<TqvWriteFailureScope> raise(std::in_place, wfRaise);
    // The job is stored out of sight until the import is complete and then
    // put in place in one step: a run stopped halfway leaves no part of a
    // new job, and a job it overwrites as it was.
    std::optional<TqvStagedObject> staged;
    try {
        if (job) {
            // Its objects are reloaded in place: each must be in memory to be
            // found by its GUID, or the archive's copy would join it twice.
            Phase(QStringLiteral("Loading Job..."));
            job->LoadTree();
        } else
            job = TqvTreeObject::New<TqvItem>(jobsFolder, false, QStringLiteral("Job"), name);
        staged.emplace(job);
        FJob = job;
        // Read before LoadFromNXML, which may replace the GUID with the one from the archive.
        const QString before = job->GetGUID();
        if (!created && !ObjectModifiedInCurrentGroup(job))
            NewModifiedChange(job);
        job->LoadFromNXML(root);
        // The name typed in the dialog wins over the one just loaded from the archive.
        job->SetName(name);
        // The job keeps its own GUID when the archive's is taken (and always
        // when its record named another object's).
        if (FNewGUIDs || GUIDIndex()->Get(job->GetGUID()) != job)
            job->SetGUID(before);
        ProcessMessagesWhileApplyingType = true;
        // Type applying is held back until the tree is complete and its GUIDs are updated. The
        // inner try block catches errors of the loading so that the matching unlock below is still
        // reached.
        LockApplyType(true);
        try {
            // At least 1, since a range of 0 to 0 would turn the bar into a busy indicator.
            JvProgressBar1->setRange(0, std::max(1, TqvArchiveTreeReader::TotalNodeCount(root)));
            JvProgressBar1->setValue(0);
            FProgress = 0;
            DoLoadChildren(root, job);
            if (FOriginalGUIDList->Count() > 0 && !FCancel) {
                Label2->setText(QStringLiteral("Updating GUIDs"));
                Label1->clear();
                JvProgressBar1->setRange(0, 0);
                ProcessMessages();
                job->UpdateGUIDsInFormulas(FOriginalGUIDList.get());
            }
        } catch (const EqvWriteFailed& e) {
            // The two texts lead to different ends: writeFailure undoes the whole import, while
            // failure only ends the loading. What was loaded by then is still saved and opened,
            // and the message is shown after the saving.
            writeFailure = e.Message();
        } catch (const std::exception& e) {
            failure = ExceptionText(e);
        }
        Label2->setText(QStringLiteral("Applying Types..."));
        FOnApplyType = [this](TqvTreeObject* AObject) { LoadObjectEvent(AObject); };
        LockApplyType(false);
        // The callback captures this form, so it must not stay set beyond the step it reports on.
        FOnApplyType = nullptr;
        ProcessMessagesWhileApplyingType = false;
    } catch (const EqvWriteFailed& e) {
        writeFailure = e.Message();
    } catch (const EInOutError& e) {
        // The staged copy of the job could not be made.
        writeFailure = ExceptionText(e);
    } catch (const std::exception& e) {
        if (failure.isEmpty())
            failure = ExceptionText(e);
    }
    // A Cancel pressed up to here still counts.
    if (writeFailure.isEmpty())
        ProcessMessages(true);
    if (!FCancel && writeFailure.isEmpty()) {
        Phase(QStringLiteral("Saving..."));
        // The bar counts the objects written; the path shown and the Cancel
        // buttons are served between them, and a Cancel ends the saving at
        // once (everything goes back below).
        JvProgressBar1->setRange(0, std::max(1, FProgress + 1));
        JvProgressBar1->setValue(0);
        int saved = 0;
        // Called by PostChanges for the objects it writes. The cancel exception is not derived
        // from std::exception, so a handler for that type does not mistake it for an error.
        OnPostingChange = [this, &saved](TChangeType, TqvTreeObject* AObject) {
            if (++saved % 64 == 0)
                JvProgressBar1->setValue(std::min(saved, JvProgressBar1->maximum()));
            LoadObjectEvent(AObject);
            if (FCancel)
                throw qvImportVorneJobUnit::EImportCancelled();
        };
        // The callback refers to the local counter "saved", so it has to be gone before this block
        // is left, also when PostChanges throws.
        struct TPostingEvent
        {
            ~TPostingEvent() { OnPostingChange = nullptr; }
        } postingEvent;
        try {
            PostChanges();
            // Removed before the commit: from here a Cancel can no longer interrupt, and the job
            // is put in place only after its changes were posted.
            OnPostingChange = nullptr;
            if (staged)
                staged->Commit();
        } catch (const qvImportVorneJobUnit::EImportCancelled&) {
            // FCancel is set.
        } catch (const EqvWriteFailed& e) {
            writeFailure = e.Message();
        } catch (const std::exception& e) {
            // The job could not be put in place.
            writeFailure = ExceptionText(e);
        }
    }
    // Ends the raising scope, since the undo below must run to its end without a failed write
    // throwing out of it.
    raise.reset();
    if (FCancel || !writeFailure.isEmpty()) {
        // Everything the import did goes back, the stored files included: a
        // job it overwrote is as it was, a job it made is gone. Records that
        // cannot be written back are what the disk holds anyway.
        {
            TqvWriteFailureScope quiet(wfQuiet);
            CancelChangesTo(group);
            RestoreStoredFiles();
            if (staged)
                staged->Abort();
        }
        // The job object may be gone after the undo, so ImportedJob must not return it.
        FJob = nullptr;
        // A cancel is the user's own wish and is only logged. If a write failed as well, the
        // failure is what gets reported.
        if (writeFailure.isEmpty()) {
            AddToActionLog(QStringLiteral("Job Import cancelled: ") + FZip->FileName());
        } else {
            AddToActionLog(QStringLiteral("***Job Import failed: ") + writeFailure);
            DialogService()->MessageDlg(QStringLiteral("The job could not be imported: nothing of it was kept.\r\n") +
                                            writeFailure,
                                        mtError, mbOK);
        }
        accept();
        return;
    }
    // The import is final now, so the copies of the replaced files are released.
    FReplacedFiles.clear();
    FMadeFiles.clear();
    if (!failure.isEmpty()) {
        DialogService()->MessageDlg(failure, mtError, mbOK);
        if (created)
            AddToActionLog(QStringLiteral("***Job Import failed: ") + failure);
    }
    // The imported job becomes the open job.
    setEnabled(false);
    Label2->setText(QStringLiteral("Unloading Job..."));
    Label1->clear();
    ProcessMessages();
    qvFormList() ? qvFormList()->LockMessages(true) : void();
    ProcessMessagesWhileLoadingTree = true;
    ProcessMessagesWhileApplyingType = true;
    // From here the path label follows the loading and type applying of the opened job. Both
    // callbacks capture this form and are cleared right after the try block, on success and on
    // failure.
    FOnLoadObject = [this](TqvTreeObject* AObject) { LoadObjectEvent(AObject); };
    FOnApplyType = FOnLoadObject;
    try {
        // Opening gets a change group of its own, apart from the group of the import.
        NewChangeGroup(QStringLiteral("Open Job"));
        Label2->setText(QStringLiteral("Loading Job..."));
        LockApplyType(true);
        try {
            JobDialogs()->OpenJobFromDialog(job);
        } catch (...) {
            // The lock must be released on this way out too; the exception then goes on to the
            // outer handler, which shows it.
            LockApplyType(false);
            throw;
        }
        PostChanges();
        Label2->setText(QStringLiteral("Applying Types..."));
        PushCursor(crHourGlass);
        LockApplyType(false);
        PopCursor();
    } catch (const std::exception& e) {
        failure = ExceptionText(e);
        DialogService()->MessageDlg(failure, mtError, mbOK);
    }
    FOnLoadObject = nullptr;
    FOnApplyType = nullptr;
    if (qvFormList()) {
        qvFormList()->LockMessages(false);
        qvFormList()->RefreshForms();
        // The open ran with the messages locked: the forms (Recent Jobs,
        // estimating) hear of the open job now, as after any other open.
        if (TqvJobAlias* alias = Job(); alias && alias->LinkedObject())
            qvFormList()->AliasLinked(alias);
    }
    ProcessMessagesWhileLoadingTree = false;
    ProcessMessagesWhileApplyingType = false;
    setEnabled(true);
    // The imported job opens on its first page, which the status bar names.
    ShowOpenJobsFirstPage();
    if (TqvFormList* forms = FormList())
        forms->ActivePageChanged(ActivePage());
    PostChanges();
    accept();
}

// Returns false when the archive cannot be opened or read or the user cancels before the import;
// otherwise the result is that of the dialog. The reader is a local that outlives the form, which
// keeps a plain pointer to it.
bool TImportVorneJobForm::Execute(const QString& AFileName)
{
    TqvArchiveTreeReader reader;
    try {
        reader.Open(AFileName);
    } catch (const std::exception& e) {
        DialogService()->MessageDlg(QStringLiteral("Error opening file.\r\n") + ExceptionText(e), mtError, mbOK);
        return false;
    }
    bool cancel = false;
    bool loaded = false;
    {
        QWidget* main = MainForm;
        // Events are processed while the file loads, so the window could be destroyed meanwhile.
        // The QPointer turns null in that case; the callback tests it, and deleting null does no
        // harm.
        QPointer<TWaitForm> wait = new TWaitForm(QStringLiteral("Loading VorneJob file..."), main, cancel);
        wait->SetMoveable(true);
        // Keeps the user from starting something else in the main window, as its events are
        // processed during the loading.
        if (main)
            main->setEnabled(false);
        PushCursor(crHourGlass);
        QString error;
        try {
            loaded = reader.LoadXML([&](qint64 APosition, qint64 ASize) {
                if (wait) {
                    wait->JvProgressBar1->setRange(0, 100);
                    // Multiplied in 64 bits before dividing: position 50 of 200 gives 25. A size
                    // of 0 shows 100 instead of dividing by zero.
                    wait->JvProgressBar1->setValue(ASize > 0 ? int(APosition * 100 / ASize) : 100);
                }
                ProcessMessages();
                return !cancel;
            });
        } catch (const std::exception& e) {
            error = ExceptionText(e);
        }
        PopCursor();
        // The wait window goes and the main window is enabled again before an error is shown, so
        // the message does not appear over a disabled program.
        delete wait.data();
        if (main) {
            main->setEnabled(true);
            main->activateWindow();
        }
        if (!error.isEmpty()) {
            DialogService()->MessageDlg(QStringLiteral("Error loading file.\r\n") + error, mtError, mbOK);
            return false;
        }
    }
    // Both are tested because a cancel may come in with the last progress call, when the loading
    // is already complete.
    if (!loaded || cancel)
        return false;
    TImportVorneJobForm form(MainForm);
    // Has to be set before exec(), because the OK handler treats a missing reader like a missing
    // storage.
    form.FZip = &reader;
    form.Edit1->setText(QString::fromUtf8(FindAttributeNoCase(reader.RootElement(), "Name").value()));
    return form.exec() == QDialog::Accepted;
}
