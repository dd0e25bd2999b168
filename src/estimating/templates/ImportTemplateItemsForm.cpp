/*
 * Imports a template archive into the object tree through a small dialog, either as a new item
 * under a storage's Templates folder or into the existing Types folder. Execute opens the archive,
 * lends its reader to the form and shows it. btnOkClick checks the input and runs Import inside a
 * change group, with the target staged until everything is in. Import loads the target itself, and
 * ReadChildren adds the descendants recursively, taking images and files from the same reader. On
 * an exception the changes are cancelled and the staging is aborted.
 */
#include "estimating/templates/ImportTemplateItemsForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptionText.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "jobs/qvJobLocations.h"
#include "jobs/qvArchiveTreeReader.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvObjectXML.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvTypes.h"
#include "shell/MainUnit.h"
#include "storage/qvRoot.h"
#include "storage/qvStorage.h"
#include "shell/forms/ControlHelpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// What the import holds while it runs, released on every way out.
struct TImportLocks
{
    TImportLocks()
    {
        PushCursor(crHourGlass);
        if (qvFormList())
            qvFormList()->LockMessages(true);
        LockApplyType(true);
    }
    ~TImportLocks()
    {
        // A destructor must not let an exception out, so a failure here is logged and the message
        // lock and the cursor are still released.
        try {
            LockApplyType(false);
        } catch (const std::exception& e) {
            AddToActionLog(QStringLiteral("***Template import: ") + ExceptionText(e));
        }
        if (qvFormList()) {
            qvFormList()->LockMessages(false);
            qvFormList()->RefreshForms();
        }
        PopCursor();
    }
};

} // namespace

TImportTemplateItemsForm::TImportTemplateItemsForm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("ImportTemplateItemsForm"));
    setWindowTitle(QStringLiteral("Import Template Items"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    TqvLocationNameFields fields;
    QVBoxLayout* layout = AddLocationNameFields(this, QStringLiteral("Location:"), QStringLiteral("Name:"),
                                                QStringLiteral("cmbTemplateLocations"), fields);
    lblLocation = fields.LocationLabel;
    cmbTemplateLocations = fields.Locations;
    lblName = fields.NameLabel;
    Edit1 = fields.Name;
    btnOk = fields.Ok;
    btnCancel = fields.Cancel;
    // A fixed dialog border: the size its contents ask for, wide enough for
    // a long name.
    Edit1->setMinimumWidth(320);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
    Localize();
}

void TImportTemplateItemsForm::Localize()
{
    setWindowTitle(rs(41500, QStringLiteral("Import Template Items")));
    lblLocation->setText(rs(41501, QStringLiteral("Location:")));
    lblName->setText(rs(21, QStringLiteral("Name:")));
}

void TImportTemplateItemsForm::FormCreate()
{
    cmbTemplateLocations->clear();
    TqvTreeObject* root = RootObject();
    if (!root)
        return;
    TqvTreeObject* storages = ChildNamed(root, QStringLiteral("Storages"));
    // A missing Storages folder is created outside the undo history, so opening the dialog leaves
    // no step to undo.
    if (!storages)
        WithoutUndo([&] { storages = root->Items()->FindOrNew(QStringLiteral("Storages"), TqvFolder::StaticClass()); });
    if (!storages)
        return;
    storages->ChildListNeeded();
    for (int i = 0; i < storages->Items()->Count(); ++i) {
        TqvTreeObject* storage = storages->Items()->GetItem(i);
        // The entry shows the storage's name but carries the GUID of its Templates folder, which
        // becomes the parent of the new item. A storage without that folder is not offered.
        if (TqvTreeObject* templates = ChildNamed(storage, QStringLiteral("Templates")))
            cmbTemplateLocations->addItem(storage->GetName(), templates->GetGUID());
    }
    if (cmbTemplateLocations->count() > 0)
        cmbTemplateLocations->setCurrentIndex(0);
}

void TImportTemplateItemsForm::btnOkClick()
{
    Target = nullptr;
    if (!FZip)
        return;
    const QString name = Edit1->text().trimmed();
    // The name Types, in any case, picks the other mode: the location, empty name and duplicate
    // checks are all skipped, and the existing folder is the target.
    const bool isTypes = name.compare(QStringLiteral("Types"), Qt::CaseInsensitive) == 0;
    TqvTreeObject* parent = nullptr;
    if (!isTypes) {
        parent = cmbTemplateLocations->currentIndex() < 0
                     ? nullptr
                     : GUIDIndex()->Get(cmbTemplateLocations->currentData().toString());
        // An empty list, or a folder no longer in the index, closes the dialog, while a missing
        // name below keeps it open for another try.
        if (!parent) {
            DialogService()->ShowMessage(QStringLiteral("No Storage Selected"));
            accept();
            return;
        }
        if (name.isEmpty()) {
            DialogService()->MessageDlg(QStringLiteral("Please enter a name for the template tab."), mtError, mbOK);
            return;
        }
        if (ChildNamed(parent, name) &&
            DialogService()->MessageDlg(QStringLiteral("A template with this name already exists. Continue?"),
                                        mtWarning, mbYes | mbNo) != mrYes)
            return;
    }
    AddToActionLog(QStringLiteral("Template Import: ") + FZip->FileName());
    QString failure;
    std::optional<TqvStagedObject> staged;
    {
        // The block ends before the failure message is shown, so that dialog comes up with the
        // cursor and the form messages already released.
        TImportLocks locks;
        // A record that cannot be written ends the import at once, without
        // a question per record.
        std::optional<TqvWriteFailureScope> raise(std::in_place, wfRaise);
        try {
            TqvTreeObject* target = nullptr;
            if (isTypes) {
                NewChangeGroup(QStringLiteral("Types Import"));
                target = GUIDIndex()->Get(QString::fromLatin1(cTypesGUID));
                if (!target)
                    target = ChildNamed(RootObject(), QStringLiteral("Types"));
                if (!target)
                    throw EqvException(QStringLiteral("There is no \"Types\" folder."));
            } else {
                NewChangeGroup(QStringLiteral("Template Items Import"));
                target = TqvTreeObject::New<TqvItem>(parent, false, QStringLiteral("Folder"), name);
            }
            // Stored out of sight until complete: a run stopped halfway
            // leaves no part of the import, and the types as they were.
            staged.emplace(target);
            Import(target, isTypes);
            PostChanges();
            // Commit comes last, so an exception from PostChanges still finds the staging open and
            // the handler can abort it.
            staged->Commit();
        } catch (const std::exception& e) {
            // Nothing half-imported stays behind.
            failure = ExceptionText(e);
            // The raising scope ends before the quiet one starts, so a record that cannot be
            // written during the clean-up does not raise again out of this handler.
            raise.reset();
            TqvWriteFailureScope quiet(wfQuiet);
            CancelChanges();
            if (staged)
                staged->Abort();
            Target = nullptr;
        }
    }
    if (!failure.isEmpty()) {
        AddToActionLog(QStringLiteral("***Template Import failed: ") + failure);
        DialogService()->MessageDlg(failure, mtError, mbOK);
    }
    // Also reached after a failure, so a true from Execute means that the dialog was accepted, not
    // that the import succeeded.
    accept();
}

void TImportTemplateItemsForm::Import(TqvTreeObject* ATarget, bool AIsTypes)
{
    Target = ATarget;
    const pugi::xml_node root = FZip->RootElement();
    // LoadFromXML may replace the target's GUID and name with the archive's, so both are kept
    // here. The GUID is put back in either mode, the name only for the types; a template takes the
    // typed name.
    const QString guid = ATarget->GetGUID();
    const QString name = ATarget->GetName();
    ATarget->LoadFromXML(root);
    ATarget->SetName(AIsTypes ? name : Edit1->text().trimmed());
    if (ATarget->GetGUID() != guid)
        ATarget->SetGUID(guid);
    ReadChildren(root, ATarget, ATarget, TqvStorage::NearestStorage(ATarget, true));
}

void TImportTemplateItemsForm::ReadChildren(pugi::xml_node AElement, TqvTreeObject* AObject, TqvTreeObject* ATab,
                                            TqvStorage* AStorage)
{
    const pugi::xml_node items = ChildNoCase(AElement, "Items");
    for (pugi::xml_node e = items.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element)
            continue;
        TqvTreeObject* o = TqvArchiveTreeReader::CreateObject(e, false);
        if (!o)
            continue;
        // Each BeginUpdate needs its EndUpdate, hence the catch and rethrow below. The update
        // stays open while the descendants are read, so updates nest as deep as the tree.
        o->BeginUpdate();
        try {
            o->LoadFromXML(e);
            // The new GUID must follow the load, which may bring the archive's own; otherwise
            // importing one archive twice could give two objects the same GUID.
            o->SetGUID(NewGUIDText());
            TqvArchiveTreeReader::AddChildInOrder(AObject, o);
            // The path leads from the tab to the object, so the object must already hang under its
            // parent. ATab stays the same through the recursion.
            const QStringList path = TqvArchiveTreeReader::PathSegments(ATab, o);
            TqvPropertyList* props = o->OwnProperties();
            for (int i = 0; props && i < props->Count(); ++i) {
                TqvProperty* p = props->GetProperty(i);
                if (auto* image = dynamic_cast<TqvLargeImageProperty*>(p)) {
                    FZip->ImportLargeImage(image, path, AStorage);
                } else if (auto* file = dynamic_cast<TqvLargeFileProperty*>(p)) {
                    const QString type = file->FileType().trimmed();
                    // A file property with GUID G and type pdf passes the one name G.pdf; without
                    // a type the list stays empty.
                    QStringList names;
                    if (!type.isEmpty())
                        names << file->GetGUID() + QLatin1Char('.') + type;
                    FZip->ImportLargeFile(file, path, names, AStorage);
                }
            }
            ReadChildren(e, o, ATab, AStorage);
        } catch (...) {
            o->EndUpdate();
            throw;
        }
        o->EndUpdate();
    }
}

bool TImportTemplateItemsForm::Execute(const QString& AFileName)
{
    // Declared before the form, which keeps a pointer to it, so the reader is destroyed after the
    // form.
    TqvArchiveTreeReader reader;
    try {
        reader.Open(AFileName);
    } catch (const std::exception& e) {
        DialogService()->MessageDlg(QStringLiteral("Error opening file.\r\n") + ExceptionText(e), mtError, mbOK);
        return false;
    }
    try {
        reader.LoadXML();
    } catch (const std::exception& e) {
        DialogService()->MessageDlg(QStringLiteral("Error loading file.\r\n") + ExceptionText(e), mtError, mbOK);
        return false;
    }
    TImportTemplateItemsForm form(MainForm);
    form.FZip = &reader;
    // The archive's own name is the default, so one named Types starts in the types mode unless
    // the user changes it. Without a Name attribute the field is empty.
    form.Edit1->setText(QString::fromUtf8(FindAttributeNoCase(reader.RootElement(), "Name").value()));
    return form.exec() == QDialog::Accepted;
}
