/*
 * Imports a plugin package, a zip archive of XML sections, into the open object tree through a
 * dialog. Execute checks the archive and shows the dialog; btnNextClick then has Process read one
 * section after another, LoadItem merge its elements recursively, and FApplied collect what was
 * created or overwritten. Formulas are held until ConsentToScripts has its answer: a No takes the
 * change group back, a Yes lets FinishObject extract payload files and compute the plugins. The
 * import keeps calling processEvents, so other handlers can run in the middle of it. FImporting
 * stops them from closing the dialog or starting a second import, and FCancel is the signal that
 * the loops look at after such calls.
 */
#include "scripting/plugins/gui/ImportPluginPackageForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvOutsideXML.h"
#include "base/qvExceptionText.h"
#include "base/qvExceptions.h"
#include "base/qvStrings.h"
#include "base/qvSystem.h"
#include "base/qvWindows.h"
#include "jobs/qvArchiveTreeReader.h"
#include "model/qvChangeGroups.h"
#include "model/qvEvents.h"
#include "model/qvFormulaTags.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvObjectXML.h"
#include "model/qvProperties.h"
#include "model/qvScriptProperty.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "scripting/plugins/gui/TermsForm.h"
#include "scripting/plugins/gui/qvPluginPackageFile.h"
#include "scripting/plugins/qvPlugins.h"
#include "shell/MainUnit.h"
#include "shell/qvProgramRestart.h"
#include "storage/qvRoot.h"
#include "storage/qvStorage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <zip.h>

namespace {

const QString cErrorOpening = QStringLiteral("Error opening VornePluginPackage file.");

// A GUID as the tree keeps them: hex digits and dashes in braces. Anything
// else would be read as a path by FindObject.
bool LooksLikeGUID(const QString& AText)
{
    // Looser than the usual 8-4-4-4-12 form: each of the four groups after the first may have 1 to
    // 12 digits, so "{0A1B2C3D-1-2-3-4}" matches. The same text without braces, or with a
    // backslash path after the closing brace, does not.
    static const QRegularExpression guid(QStringLiteral("^\\{[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{1,12}){4}\\}$"));
    return guid.match(AText).hasMatch();
}

// The name is looked up without regard to case, and an unknown entry gives an empty string.
// ImportPayloads puts the result in front of the item names to form a path into the archive.
QString RootNameOf(const QString& AFile)
{
    for (const TqvPluginPackageSection& s : PluginPackageSections())
        if (s.Entry.compare(AFile, Qt::CaseInsensitive) == 0)
            return s.RootName;
    return QString();
}

// Whether the formula of a flag clearly says no.
bool FormulaSaysNo(const QString& AFormula)
{
    // Nothing is computed here: a formula like "1 = 0" counts as a yes, so in doubt ScriptLines
    // marks the plugin as running at start-up.
    const QString f = AFormula.trimmed().toLower();
    return f.isEmpty() || f == QLatin1String("false") || f == QLatin1String("0") || f == QLatin1String("no");
}

} // namespace

// Held in a replaceable function object, which may also be empty; Execute tests for that before
// the call.
std::function<void()> TImportPluginPackageForm::RestartProgram = [] {
    // The new run starts after this one has shut down (instance lock and
    // service name free).
    RequestProgramRestart();
    if (MainForm)
        MainForm->close();
    QCoreApplication::quit();
};

// Builds the widgets only. Heading, description and warning stay empty until ReadComment fills
// them from the package.
TImportPluginPackageForm::TImportPluginPackageForm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("ImportPluginPackageForm"));
    setWindowTitle(QStringLiteral("Import Plugin Package"));
    lblTitle = new QLabel(QStringLiteral("Import Plugin Package"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = lblTitle->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    lblTitle->setFont(bold);
    lblSubTitle = new QLabel(QStringLiteral("Ready to import Vorne Plugin Package."), this);
    lblSubTitle->setObjectName(QStringLiteral("lblSubTitle"));
    lblHeading = new QLabel(this);
    lblHeading->setObjectName(QStringLiteral("lblHeading"));
    QFont heading = lblHeading->font();
    heading.setBold(true);
    lblHeading->setFont(heading);
    lblDescription = new QLabel(this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    // The text comes from the package, so it is shown character by character; with automatic
    // detection, HTML in a description would be rendered.
    lblDescription->setTextFormat(Qt::PlainText);
    pnlWarning = new QLabel(this);
    pnlWarning->setObjectName(QStringLiteral("pnlWarning"));
    pnlWarning->setWordWrap(true);
    pnlWarning->setTextFormat(Qt::PlainText);
    pnlWarning->setStyleSheet(QStringLiteral("QLabel { background: #fff4c2; border: 1px solid #c09000; padding: 6px; }"));
    pnlWarning->hide();
    lblBegin = new QLabel(QStringLiteral("Click 'Next' to begin"), this);
    lblBegin->setObjectName(QStringLiteral("lblBegin"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    btnNext = new QPushButton(QStringLiteral("Next"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnNext, &QPushButton::clicked, this, &TImportPluginPackageForm::btnNextClick);
    // Cancel and the Esc key both end in reject, so its handling of a running import covers both.
    connect(btnCancel, &QPushButton::clicked, this, &TImportPluginPackageForm::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnNext);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle);
    layout->addWidget(lblSubTitle);
    layout->addSpacing(8);
    layout->addWidget(lblHeading);
    layout->addWidget(lblDescription);
    layout->addWidget(pnlWarning);
    layout->addStretch();
    layout->addWidget(lblBegin);
    layout->addWidget(lblStatus);
    layout->addLayout(buttons);
    resize(520, 360);
}

TImportPluginPackageForm::~TImportPluginPackageForm() = default;

// Skipped decides the closing status text. AShown tells that the caller shows its own message;
// otherwise the reason also goes into FUnshown, which btnNextClick reports in one message at the
// end, so nothing is told twice.
void TImportPluginPackageForm::Skip(const QString& AWhy, bool AShown)
{
    Skipped << AWhy;
    if (!AShown)
        FUnshown << AWhy;
    AddToActionLog(QStringLiteral("***Plugin package import: ") + AWhy);
}

void TImportPluginPackageForm::ReadComment()
{
    // The zip library returns the comment with a separate length and keeps ownership of the
    // buffer; fromUtf8 copies exactly that many bytes. Without an archive or a comment the text is
    // empty, and so are the values read from it.
    int length = 0;
    const char* raw = Zip ? zip_get_archive_comment(Zip->Zip(), &length, ZIP_FL_ENC_GUESS) : nullptr;
    const QString comment = raw && length > 0 ? QString::fromUtf8(raw, length) : QString();
    const auto pairs = ParsePluginPackageComment(comment);
    FName = PluginPackageValue(pairs, QStringLiteral("Name"));
    FRequireVersion = PluginPackageValue(pairs, QStringLiteral("Required Version"));
    FTerms = DecodeCharReturns(PluginPackageValue(pairs, QStringLiteral("Terms")));
    QString build = PluginPackageValue(pairs, QStringLiteral("Build"));
    if (build.isEmpty())
        build = QStringLiteral("0");
    // With the name "Demo", MajVer 1, MinVer 2 and no Build this reads "Demo 1.2 build:0".
    lblHeading->setText(FName + QLatin1Char(' ') + PluginPackageValue(pairs, QStringLiteral("MajVer")) +
                        QLatin1Char('.') + PluginPackageValue(pairs, QStringLiteral("MinVer")) +
                        QStringLiteral(" build:") + build);
    lblDescription->setText(DecodeCharReturns(PluginPackageValue(pairs, QStringLiteral("Description"))));
    // The text is cleared as well as hidden, because btnNextClick asks its question whenever the
    // text is not empty, even if the label is not visible.
    pnlWarning->hide();
    pnlWarning->clear();
    // A positive result means that the required version is newer than the running one. The import
    // stays possible: the label only makes btnNextClick ask before it goes on.
    if (!FRequireVersion.isEmpty() && CompareVersions2(FRequireVersion, ProgramVersion4()) > 0) {
        pnlWarning->setText(QStringLiteral("WARNING:\r\nThis plugin requires %1 version %2, but the current version is %3")
                                .arg(QStringLiteral("Quarvelle"), FRequireVersion, ProgramVersion4()));
        pnlWarning->show();
    }
}

// Runs the whole import for one file. Errors found before the dialog opens are logged, shown and
// end the call; later ones are handled by btnNextClick.
void TImportPluginPackageForm::Execute(const QString& AName)
{
    TqvArchiveTreeReader reader;
    try {
        reader.Open(AName);
    } catch (const std::exception& e) {
        AddToActionLog(QStringLiteral("***Plugin package \"%1\" not opened: %2").arg(AName, ExceptionText(e)));
        DialogService()->MessageDlg(cErrorOpening, mtError, mbOK);
        return;
    }
    // A section that would expand far past its packed size, or pass the
    // size limit, refuses the whole package before anything is shown.
    for (const TqvPluginPackageSection& s : PluginPackageSections()) {
        // A section the package leaves out is no error here; Process logs it when its turn comes.
        const int index = reader.FindEntry({}, s.Entry);
        if (index < 0)
            continue;
        try {
            reader.CheckXMLEntry(index, QStringLiteral("\"%1\"").arg(s.Entry), cOutsideXMLMaxBytes);
        } catch (const std::exception& e) {
            const QString refused =
                QStringLiteral("The plugin package was not imported: %1").arg(ExceptionText(e));
            AddToActionLog(QStringLiteral("***Plugin package \"%1\" refused: %2").arg(AName, ExceptionText(e)));
            DialogService()->MessageDlg(refused, mtError, mbOK);
            return;
        }
    }
    // Both values are copied out of the form, which is destroyed at the end of the inner block.
    // The restart question comes after that, since RestartProgram closes the main form, the parent
    // of the dialog.
    bool restart = false;
    QString name;
    {
        TImportPluginPackageForm form(MainForm);
        // The form only borrows the reader, which lives in this function and must outlive every
        // use of Zip; the pointer is cleared once the dialog has ended.
        form.Zip = &reader;
        form.ReadComment();
        form.exec();
        form.Zip = nullptr;
        // Read whatever way the dialog was left: the result of exec is not looked at, so closing
        // the window after a finished import still leads to the restart question.
        restart = form.FNeedsRestart;
        name = form.FName;
    }
    if (!restart)
        return;
    const QString question = name + QStringLiteral(" has installed new Item Types into Quarvelle.") +
                             QStringLiteral("\r\nQuarvelle needs to restart for the new types to be loaded.") +
                             QStringLiteral("\r\n\r\nWould you like to restart Quarvelle now?");
    if (DialogService()->MessageDlg(question, mtConfirmation, mbYes | mbNo) == mrYes && RestartProgram)
        RestartProgram();
}

void TImportPluginPackageForm::reject()
{
    // While an import runs this is only a request to stop. The dialog has to stay, because
    // btnNextClick is still on the call stack and goes on using its widgets and members.
    FCancel = true;
    if (FImporting)
        return;
    QDialog::reject();
}

void TImportPluginPackageForm::closeEvent(QCloseEvent* AEvent)
{
    FCancel = true;
    if (FImporting) {
        // Ignoring the event keeps the window open until btnNextClick has wound up the import.
        AEvent->ignore();
        return;
    }
    QDialog::closeEvent(AEvent);
}

namespace {
// The object's type objects as the program links them when it starts: each
// one found by its type name below "\Types" (so types merged after the
// object count), cycles cut.
QList<TqvTreeObject*> TypeChainOf(TqvTreeObject* AObject)
{
    // The object itself comes first, then its types from the nearest to the farthest. The contains
    // test ends the walk at a repeat: A with type B whose type is A again gives A, B.
    QList<TqvTreeObject*> chain;
    for (TqvTreeObject* o = AObject; o && !chain.contains(o);) {
        chain << o;
        TqvTreeObject* next = nullptr;
        try {
            next = o->FindType();
        } catch (const std::exception&) {
        }
        // When the type is not found by name, or the search throws, the link the object already
        // has is followed instead.
        if (!next)
            next = o->InheritsFromObject();
        o = next;
    }
    return chain;
}

// A property by flat name on the object or along its type chain.
TqvProperty* ChainProperty(const QList<TqvTreeObject*>& AChain, const QString& AFlatName)
{
    // The first hit wins, so a property on the object hides one of the same name on its types.
    for (TqvTreeObject* o : AChain)
        if (TqvProperty* p = TqvPropertyList::ByNameFlat(o->OwnProperties(), AFlatName))
            return p;
    return nullptr;
}
} // namespace

// Gives one line for each applied object that has code, on itself or inherited from a type, such
// as "\Types\Demo: Run, OnClick (runs at start-up)". It must run after all sections are merged, as
// a type may arrive later than the objects using it, and before FApplied is cleared. Objects that
// no longer exist are passed over.
QStringList TImportPluginPackageForm::ScriptLines()
{
    QStringList lines;
    for (const TImportedObject& imported : FApplied) {
        TqvTreeObject* o = imported.Object.Get();
        if (!o)
            continue;
        const QList<TqvTreeObject*> chain = TypeChainOf(o);
        // The start-up pass's test: the type "Plugin" anywhere on the chain.
        // Only formula texts are read: nothing of the package is evaluated
        // before the user agreed.
        bool plugin = false;
        // One "Plugin" anywhere on the chain is enough, even if a nearer object has a different
        // type; the comparison ignores case and outer blanks.
        for (TqvTreeObject* t : chain)
            if (TqvProperty* p = TqvPropertyList::ByNameFlat(t->OwnProperties(), QStringLiteral("TYPE")))
                plugin = plugin || p->GetFormula().trimmed().compare(QLatin1String("Plugin"), Qt::CaseInsensitive) == 0;
        // Code is whatever the tree would run: script properties, formulas
        // in expression mode, and properties of any kind named as events
        // (their text runs as a script).
        QStringList scripts;
        // A name found on several levels is listed once, at the place of its nearest owner.
        for (TqvTreeObject* t : chain)
            for (int i = 0; t->OwnProperties() && i < t->OwnProperties()->Count(); ++i) {
                TqvProperty* p = t->OwnProperties()->GetProperty(i);
                if ((dynamic_cast<TqvScriptProperty*>(p) || p->Expression() || IsObjectEventName(p->GetName())) &&
                    !scripts.contains(p->GetName()))
                    scripts << p->GetName();
            }
        // A plugin runs its "Run" whatever kind of property holds it.
        if (plugin)
            if (TqvProperty* run = ChainProperty(chain, QStringLiteral("RUN")); run && !scripts.contains(run->GetName()))
                scripts.prepend(run->GetName());
        if (!plugin && scripts.isEmpty())
            continue;
        // Only plugins get the start-up mark, and the nearest property decides: "False" on the
        // object itself wins over "True" on its type.
        bool startup = false;
        if (plugin)
            if (TqvProperty* p = ChainProperty(chain, QStringLiteral("ONSTARTUP")))
                startup = !FormulaSaysNo(p->GetFormula());
        QString line = o->FullPath();
        if (!scripts.isEmpty())
            line += QStringLiteral(": ") + scripts.join(QStringLiteral(", "));
        if (startup)
            line += QStringLiteral(" (runs at start-up)");
        lines << line;
    }
    return lines;
}

// A package without code asks nothing and counts as agreed, so plain data is imported without this
// question. Any answer other than Yes is a refusal.
bool TImportPluginPackageForm::ConsentToScripts()
{
    const QStringList scripts = ScriptLines();
    if (scripts.isEmpty())
        return true;
    const QString question =
        QStringLiteral("This package installs scripts that run inside Quarvelle:\r\n\r\n") +
        scripts.join(QStringLiteral("\r\n")) +
        QStringLiteral("\r\n\r\nInstall only packages from a source you trust. Do you want to install them?");
    return DialogService()->MessageDlg(question, mtWarning, mbYes | mbNo) == mrYes;
}

// Runs the import, and serves as the Finish button once FDone is set. Refusing the version warning
// or the terms returns before anything has changed, so Next can be pressed again.
void TImportPluginPackageForm::btnNextClick()
{
    if (FDone) {
        accept();
        return;
    }
    if (FImporting)
        return;
    // 1., 2.
    if (pnlWarning->isVisible() || !pnlWarning->text().isEmpty()) {
        if (DialogService()->MessageDlg(pnlWarning->text() + QStringLiteral("\r\n\r\nDo you want to continue anyway?"),
                                        mtWarning, mbYes | mbNo) != mrYes)
            return;
    }
    if (!FTerms.isEmpty() && !TTermsForm::Execute(FTerms))
        return;
    // 3.
    FCancel = false;
    FNeedsRestart = false;
    // Set before the first processEvents below, so that a second click or a close request handled
    // there already finds the import running.
    FImporting = true;
    btnNext->setEnabled(false);
    QApplication::processEvents();
    // 4.
    TqvTreeObject* job = OpenJob();
    // Events run during the import, so the job is watched and its pointer is tested again before
    // EndUpdate. BeginUpdate, LockMessages and PushCursor each have their counterpart further
    // down, which is reached after a cancel or a No as well.
    TqvMonitorGuard<TqvTreeObject> jobGuard(job);
    if (qvFormList())
        qvFormList()->LockMessages(true);
    if (job)
        job->BeginUpdate();
    PushCursor(crHourGlass);
    FApplied.clear();
    FUnshown.clear();
    Skipped.clear();
    // Nothing of the package runs before the user agreed to its code: its
    // formulas are read as text until then.
    std::optional<TqvScriptHold> hold(std::in_place);
    // The group has to be opened before the first object is touched, because CancelChangesTo uses
    // this number to take the import back.
    const uint32_t group = NewChangeGroup(QStringLiteral("Import Plugin Package"));
    AddToActionLog(QStringLiteral("Import Plugin Package: ") + (Zip ? Zip->FileName() : QString()));
    // 5.
    try {
        if (!FCancel) {
            const QList<TqvPluginPackageSection>& sections = PluginPackageSections();
            // The outer loop gives the order of import, the inner one only finds the target folder
            // of the entry. A cancel ends the loop, but what was merged until then still goes
            // through the script question.
            for (const QString& entry : PluginPackageImportOrder()) {
                for (const TqvPluginPackageSection& s : sections)
                    if (s.Entry == entry)
                        Process(entry, s.ImportTarget);
                if (FCancel)
                    break;
            }
        }
    } catch (const std::exception& e) {
        // Objects merged before the error stay in FApplied and are treated like those of a
        // complete import. The reason is marked as shown because a message of its own follows.
        Skip(QStringLiteral("the import stopped: ") + ExceptionText(e), true);
        DialogService()->MessageDlg(QStringLiteral("The plugin package could not be imported completely:\r\n") +
                                        ExceptionText(e),
                                    mtError, mbOK);
    }
    // Scripts install only with the user's consent, asked once every entry,
    // the types included, is merged and before anything is written: a No
    // takes the whole import back. Payload files and the plugins' first
    // computation wait for the answer.
    bool declined = false;
    try {
        declined = !ConsentToScripts();
    } catch (const std::exception& e) {
        // Without the list the user cannot be asked about the scripts, so a failure here counts as
        // a No.
        Skip(QStringLiteral("the scripts could not be listed: ") + ExceptionText(e));
        declined = true;
    }
    if (declined) {
        CancelChangesTo(group);
        FApplied.clear();
        AddToActionLog(QStringLiteral("Import Plugin Package declined: the scripts were not agreed to."));
    } else {
        // Agreed: results read while the scripts were held are computed
        // afresh (a type or name given by a formula among them).
        hold.reset();
        // Every applied object is invalidated before the first FinishObject computes anything; in
        // a single loop, a plugin could read a result of a later object that still dates from the
        // hold.
        for (const TImportedObject& imported : FApplied)
            if (TqvTreeObject* o = imported.Object.Get(); o && o->OwnProperties())
                o->OwnProperties()->InvalidateAll();
        try {
            for (const TImportedObject& imported : FApplied)
                if (TqvTreeObject* o = imported.Object.Get())
                    FinishObject(o, imported.File, imported.Path);
        } catch (const std::exception& e) {
            Skip(QStringLiteral("the import stopped: ") + ExceptionText(e));
        }
        FApplied.clear();
    }
    // 6. Also after a cancel: what was imported is posted.
    if (job)
        job->EndUpdate();
    if (qvFormList()) {
        qvFormList()->LockMessages(false);
        qvFormList()->RefreshForms();
    }
    lblStatus->setText(QStringLiteral("Saving"));
    QApplication::processEvents();
    PostChanges();
    QApplication::processEvents();
    // The first condition that holds wins: a cancel followed by a No reads "nothing was
    // installed", and a cancel with skipped items reads as canceled, not as incomplete.
    lblStatus->setText(declined            ? QStringLiteral("Import canceled; nothing was installed.")
                       : FCancel           ? QStringLiteral("Import canceled; what was imported is saved.")
                       : !Skipped.isEmpty() ? QStringLiteral("Import finished, but not all of the package was imported.")
                                           : QStringLiteral("Import complete."));
    // Process may have set the flag for the types section, but after a No there are no new types
    // to load.
    if (declined)
        FNeedsRestart = false;
    // Whatever was refused and not told yet is told once, together.
    if (!declined && !FUnshown.isEmpty())
        DialogService()->MessageDlg(QStringLiteral("Not all of the plugin package was imported:\r\n\r\n") +
                                        FUnshown.join(QStringLiteral("\r\n")),
                                    mtWarning, mbOK);
    FUnshown.clear();
    // After a Yes the hold is already gone and this does nothing. After a No it has lasted until
    // here, so that nothing of the package could run while its changes were taken back and posted.
    hold.reset();
    PopCursor();
    FImporting = false;
    FDone = true;
    btnNext->setText(QStringLiteral("Finish"));
    btnNext->setEnabled(true);
    // The changes are posted by now, so there is nothing left to cancel; Next has become Finish.
    btnCancel->setEnabled(false);
}

// Finds the folder a section is merged into, or makes it. Null means that the section is to be
// left out.
TqvTreeObject* TImportPluginPackageForm::TargetFolder(const QString& AFile, const QString& ALocation)
{
    TqvRoot* root = Root();
    if (!root)
        return nullptr;
    if (TqvTreeObject* target = root->FindObject(ALocation))
        return target;
    // A location with one part is a folder directly below the root. For "\A\B\C" the object "\A\B"
    // must exist and be a storage, and only "C" is made in it.
    const QStringList parts = ALocation.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.size() == 1) {
        // A missing standard folder is made.
        root->ChildListNeeded();
        return root->Items()->FindOrNew(parts.constFirst(), TqvFolder::StaticClass());
    }
    // The templates go into the storage "Local"; its folder "Templates" is
    // made when the storage has none, a missing storage skips the entry.
    TqvTreeObject* storage = root->FindObject(QStringLiteral("\\") + parts.mid(0, parts.size() - 1).join(QLatin1Char('\\')));
    if (storage && dynamic_cast<TqvStorage*>(storage)) {
        storage->ChildListNeeded();
        return storage->Items()->FindOrNew(parts.constLast(), TqvFolder::StaticClass());
    }
    Skip(QStringLiteral("\"%1\" was not imported: there is no \"%2\".").arg(AFile, ALocation), true);
    DialogService()->MessageDlg(
        QStringLiteral("\"%1\" was not imported: there is no \"%2\".").arg(AFile, ALocation), mtWarning, mbOK);
    return nullptr;
}

// Merges one section. A section that cannot be read or parsed is recorded through Skip and left
// out, and the caller goes on with the next one.
void TImportPluginPackageForm::Process(const QString& AFile, const QString& ALocation)
{
    // 1.
    lblStatus->setText(QStringLiteral("Loading: ") + AFile);
    QApplication::processEvents();
    const int index = Zip ? Zip->FindEntry({}, AFile) : -1;
    if (index < 0) {
        // Not a refusal: a package may leave a section out.
        AddToActionLog(QStringLiteral("Plugin package import: the package holds no \"%1\".").arg(AFile));
        return;
    }
    const QString refused = QStringLiteral("\"%1\" was not imported: ").arg(AFile);
    QByteArray text;
    try {
        // The byte limit applies to the actual read too, so it does not rest on the check made in
        // Execute.
        text = Zip->ReadEntry(index, cOutsideXMLMaxBytes, OutsideXMLTooLargeText(QStringLiteral("\"%1\"").arg(AFile)));
    } catch (const std::exception& e) {
        Skip(refused + ExceptionText(e));
        return;
    }
    // 2.
    QApplication::processEvents();
    if (FCancel)
        return;
    // The document is shared by all sections, and the reset invalidates every node of the previous
    // one. That is why FApplied keeps objects, file names and paths but no XML nodes.
    XML.reset();
    const pugi::xml_parse_result parsed = XML.load_buffer(text.constData(), size_t(text.size()));
    QApplication::processEvents();
    if (FCancel)
        return;
    if (!parsed) {
        Skip(refused + QStringLiteral("it is no well-formed XML document: %1.").arg(QString::fromUtf8(parsed.description())));
        return;
    }
    // LoadItem calls itself for each nested item, so the depth is limited before the first call;
    // very deep nesting would otherwise use up the stack.
    if (OutsideXMLDepth(XML) > cOutsideXMLMaxDepth) {
        Skip(refused + QStringLiteral("it nests its XML more than %1 levels deep.").arg(cOutsideXMLMaxDepth));
        return;
    }
    // 3.
    lblStatus->setText(QStringLiteral("Processing: ") + AFile);
    TqvTreeObject* target = TargetFolder(AFile, ALocation);
    if (!target)
        return;
    // 4.
    const pugi::xml_node root = XML.document_element();
    // In an empty document the root is a null node, whose child loop simply does not run.
    bool any = false;
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element)
            continue;
        // Counts an element of whatever name, even one that is passed over below; for the types
        // section this alone asks for a restart.
        any = true;
        if (qstrcmp(e.name(), "Item") != 0)
            continue;
        // The target is passed twice: as the parent of this item, and as the section's root, which
        // stays the same through the recursion so that Protected can recognise it.
        LoadItem(e, target, AFile, target);
        if (FCancel)
            break;
    }
    // 5.
    if (any && AFile == QLatin1String("Types.XML"))
        FNeedsRestart = true;
}

// Tells whether an element with the GUID of this object must leave it alone: the root and its
// direct children, the section's target, the settings with all below them, classes the reader does
// not allow, and "Templates" directly in a storage. A folder "Templates" elsewhere is not covered.
// LoadItem asks before it looks at "Overwrite", so that attribute cannot get past this.
bool TImportPluginPackageForm::Protected(TqvTreeObject* AObject, TqvTreeObject* ARootParent) const
{
    TqvRoot* root = Root();
    if (!AObject || AObject == root || AObject == ARootParent || !TqvArchiveTreeReader::ClassAllowed(AObject))
        return true;
    if (AObject->Parent() == root)
        return true; // a standard folder
    if (TqvTreeObject* settings = Settings(); settings && (AObject == settings || AObject->HasAsParent(settings)))
        return true;
    // The "Templates" folder of a storage.
    if (dynamic_cast<TqvStorage*>(AObject->Parent()) &&
        AObject->GetName().compare(QStringLiteral("Templates"), Qt::CaseInsensitive) == 0)
        return true;
    return false;
}

void TImportPluginPackageForm::ImportPayloads(TqvTreeObject* AObject, const QString& AFile, const QStringList& APath)
{
    TqvStorage* storage = TqvStorage::NearestStorage(AObject, true);
    // Plugins carry their files as extra files in the archive and are finished here; the loop over
    // image and file properties below is for all other objects. Without a storage a plugin gets no
    // files.
    if (AObject->IsType(QStringLiteral("Plugin"))) {
        // The storage refuses entries that would leave its folder.
        if (storage)
            storage->UnZipExtraFiles(AObject, Zip->Zip());
        return;
    }
    QStringList path = APath;
    // Makes the path complete: a root name "R" and the item names "A", "B" give R, A, B.
    path.prepend(RootNameOf(AFile));
    TqvPropertyList* list = AObject->OwnProperties();
    for (int i = 0; list && i < list->Count(); ++i) {
        TqvProperty* p = list->GetProperty(i);
        if (auto* image = dynamic_cast<TqvLargeImageProperty*>(p)) {
            // Errors are caught for each property, so one missing or broken file does not keep the
            // others from being extracted.
            try {
                Zip->ImportLargeImage(image, path, storage);
            } catch (const std::exception& e) {
                AddToActionLog(QStringLiteral("***Plugin package import: ") + ExceptionText(e));
                DialogService()->MessageDlg(QStringLiteral("Unable to extract file for") + QLatin1Char(' ') +
                                                AObject->GetName(),
                                            mtWarning, mbOK);
            }
        } else if (auto* file = dynamic_cast<TqvLargeFileProperty*>(p)) {
            const QString type = file->FileType().trimmed();
            // Lists the file names to look for. The second is added only when the property uses
            // its own name, such as "Manual.pdf" for a property "Manual" of type "pdf".
            QStringList names{PayloadFileBaseName(file) + QLatin1Char('.') + type};
            if (file->UseNameForFileName())
                names << EncodeFileName(file->GetName()) + QLatin1Char('.') + type;
            try {
                Zip->ImportLargeFile(file, path, names, storage);
            } catch (const std::exception& e) {
                AddToActionLog(QStringLiteral("***Plugin package import: ") + ExceptionText(e));
            }
        }
    }
}

// The last step for an applied object, to be called only after the user has agreed and the hold is
// released. The files come first, as the plugin's properties are computed right afterwards and may
// depend on them.
void TImportPluginPackageForm::FinishObject(TqvTreeObject* AObject, const QString& AFile, const QStringList& APath)
{
    ImportPayloads(AObject, AFile, APath);
    if (!AObject->IsType(QStringLiteral("Plugin")))
        return;
    TqvPropertyList* list = AObject->Properties();
    for (int i = 0; list && i < list->Count(); ++i) {
        try {
            // The value is dropped; the call is made for the computation itself. A formula that
            // fails is logged and the next property still gets its turn.
            list->GetProperty(i)->GetResultValue();
        } catch (const std::exception& e) {
            AddToActionLog(QStringLiteral("***Plugin package import: ") + ExceptionText(e));
        }
    }
}

// Merges one element and then its child items. The GUID decides whether an object is overwritten,
// kept or created. APath holds the names of the items above this one, without the section's root
// name. Only an object that was created or overwritten enters FApplied, so a kept one is neither
// listed in the script question nor given payload files.
void TImportPluginPackageForm::LoadItem(pugi::xml_node ANode, TqvTreeObject* AParent, const QString& AFile,
                                        TqvTreeObject* ARootParent, const QStringList& APath)
{
    // 1.
    QApplication::processEvents();
    if (FCancel || !AParent)
        return;
    // 2.
    const QString name = QString::fromUtf8(ANode.attribute("Name").value());
    const QString cls = QString::fromUtf8(FindAttributeNoCase(ANode, "Class").value());
    const QString guid = QString::fromUtf8(FindAttributeNoCase(ANode, "GUID").value());
    if (cls.isEmpty() || guid.isEmpty() || !LooksLikeGUID(guid)) {
        Skip(QStringLiteral("\"%1\" in \"%2\" has no class or GUID and was skipped with its children.").arg(name, AFile));
        return;
    }
    // The search covers the whole tree, so the match may lie outside AParent. It is then updated
    // where it is and not moved, since only an object without a parent is added below.
    TqvTreeObject* object = Root() ? Root()->FindObject(guid) : nullptr;
    if (object && Protected(object, ARootParent)) {
        Skip(QStringLiteral("\"%1\" in \"%2\" would replace \"%3\" and was skipped with its children.")
                 .arg(name, AFile, object->FullPath()));
        return;
    }
    bool apply = true;
    if (object) {
        // Only the exact text "True" overwrites. With "true" or no attribute the object stays as
        // it is, but its child items are still visited, so new ones can be added below it.
        apply = QString::fromUtf8(ANode.attribute("Overwrite").value()) == QLatin1String("True");
    } else {
        // The new object has no parent yet and belongs to this function until AddChildInOrder
        // hands it to the tree; the branch for a parent that takes no children therefore deletes
        // it.
        object = TqvArchiveTreeReader::CreateObject(ANode, true);
        if (!object) {
            Skip(QStringLiteral("\"%1\" in \"%2\" could not be made.").arg(name, AFile));
            return;
        }
    }
    // 3.
    if (apply) {
        // Identity comes from the element's GUID alone: a property named
        // "GUID" (in any case or spacing) would set the object's GUID.
        if (pugi::xml_node properties = ANode.child("Properties"))
            for (pugi::xml_node p = properties.first_child(); p;) {
                // Fetched before a possible removal, because remove_child destroys the node and
                // its link to the next one.
                const pugi::xml_node next = p.next_sibling();
                if (StripSpacesUpper(QString::fromUtf8(FindAttributeNoCase(p, "Name").value())) == QLatin1String("GUID"))
                    properties.remove_child(p);
                p = next;
            }
        // Kept across the load and set again afterwards, so that the object stays findable under
        // the GUID the element was matched or created by.
        const QString kept = object->GetGUID();
        // An object already here is recorded as it is before the element
        // touches it, so that declining the import restores it exactly.
        if (object->Parent())
            NewModifiedChange(object);
        object->LoadFromNXML(ANode);
        // The object's own "GUID" property holds its GUID as always.
        object->SetGUID(kept);
        if (!object->Parent()) {
            if (!AParent->AllowSubItems()) {
                delete object;
                Skip(QStringLiteral("\"%1\" in \"%2\" cannot be placed below \"%3\".").arg(name, AFile, AParent->GetName()));
                return;
            }
            TqvArchiveTreeReader::AddChildInOrder(AParent, object);
        }
        // 4. After the script question (FinishObject).
        FApplied.append(TImportedObject{object, AFile, APath + QStringList{name}});
    }
    // 5.
    lblStatus->setText(object->GetName());
    QApplication::processEvents();
    // 6.
    TqvTreeObject* parent = object;
    // Each nested call processes events, which could delete this object; the loop therefore tests
    // the watched pointer before every child.
    TqvMonitorGuard<TqvTreeObject> guard(parent);
    // The path grows by this item's name: a child "B" of the top item "A" is called with the path
    // A and recorded as A, B.
    for (pugi::xml_node c = ANode.child("Item"); c && !FCancel && parent; c = c.next_sibling("Item"))
        LoadItem(c, parent, AFile, ARootParent, APath + QStringList{name});
}
