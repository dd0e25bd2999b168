// The settings work area's storage list on "Data Storage" (the storages
// under \Storages with a colour swatch; New, Remove and Properties) and the
// ribbon bar "Plugin Tools": the plugin manager and the package export and
// import through the plugin tools service, and the upload of a file to the
// plugin store's page in the web browser.
#include "editing/settings/SettingsForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "base/qvPluginPackages.h"
#include "editing/NewStorageForm.h"
#include "editing/settings/qvPluginStoreUpload.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvTreeObjects.h"
#include "pages/qvColors.h"
#include "shell/forms/AboutForm.h"
#include "shell/forms/qvRibbon.h"
#include "shell/qvImageLists.h"
#include "shell/qvOpenAddress.h"
#include "shell/qvcxTreeList.h"
#include "storage/qvRoot.h"
#include "jobs/qvJobLocations.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// Keeps a list of the tree objects in the storages folder in step with the tree, and runs the
// plugin package commands. The build methods make the widgets and connect them; FillStorageList
// then loads the rows, and after that ObjectAdded, ObjectRemoved and ObjectChanged carry tree
// changes into the list. Edits go to the tree inside a change group, not to the rows directly. The
// button states are worked out again after focus moves and after these updates. Both ways to
// upload, after an export or from a chosen file, end in UploadToPluginStore.
const QString TSettingsForm::cPluginPackageFilter = QStringLiteral("VornePluginPackage(*.VornePluginPackage)");

namespace {

// The colour column: a swatch of the storage's COLOR (a colour integer) in
// a $C0C0C0 frame; nothing for a COLOR below 0 or none.
class TStorageColorPainter : public TqvcxTreeListControlPainter
{
public:
    explicit TStorageColorPainter(TqvcxTreeList* AList) : TqvcxTreeListControlPainter(AList), FList(AList) {}

    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        // The cell as the list draws it (background and selection; no text).
        TqvcxTreeListControlPainter::paint(APainter, AOption, AIndex);
        // The delegate is handed a model index, so the node and its tree object are looked up
        // through the list on each paint. A row without an object keeps its plain background.
        TqvcxTreeListNode* node = FList->Model()->NodeOfIndex(AIndex);
        TqvTreeObject* o = node ? node->GetTreeObject() : nullptr;
        if (!o)
            return;
        // The default of -1 makes a missing COLOR take the same way out as a negative one. 0 is a
        // real colour, black, and is painted.
        const int32_t color = o->Properties()->GetValueIntFlat(QStringLiteral("COLOR"), -1);
        if (color < 0)
            return;
        // The painter is shared with the cells drawn after this one, so the pen and brush set here
        // must be put back by restore.
        APainter->save();
        const QRect r = AOption.rect;
        // In a cell of 60 by 20 pixels the fill covers 56 by 16 and the frame's outer edge 52 by
        // 12, so the colour shows on both sides of the grey line.
        APainter->fillRect(r.adjusted(2, 2, -2, -2), ColorToQColor(TColor(color)));
        APainter->setPen(QPen(ColorToQColor(TColor(0xC0C0C0)), 1));
        APainter->setBrush(Qt::NoBrush);
        // A 1-pixel frame along the inside of the rectangle shrunk by 4.
        APainter->drawRect(r.adjusted(4, 4, -5, -5));
        APainter->restore();
    }

private:
    TqvcxTreeList* FList;
};

QPushButton* sideButton(QWidget* AParent, QVBoxLayout* ALayout, const char* AName, const QString& AText)
{
    auto* b = new QPushButton(AText, AParent);
    b->setObjectName(QString::fromLatin1(AName));
    ALayout->addWidget(b);
    return b;
}
}

// ---- Building ----------------------------------------------------------------------------------

void TSettingsForm::BuildStorageList(QVBoxLayout* ALayout)
{
    QWidget* parent = ALayout->parentWidget();
    auto* row = new QHBoxLayout;
    tlDataStorage = new TqvcxTreeList(parent);
    tlDataStorage->setObjectName(QStringLiteral("tlDataStorage"));
    tlDataStorage->BeginLayoutLoad();
    TqvcxTreeListColumn* name = tlDataStorage->AddColumn(QStringLiteral("Name"));
    name->Name = QStringLiteral("tlDataStorageName");
    TqvcxTreeListColumn* color = tlDataStorage->AddColumn(QString());
    color->Name = QStringLiteral("tlDataStorageColor");
    // Filled by the painter, never from a property.
    color->Tag = 1;
    tlDataStorage->EndLayoutLoad();
    tlDataStorage->setRootIsDecorated(false);
    tlDataStorage->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlDataStorage->SetAllowDragMove(false);
    tlDataStorage->SetShowPlusIfTreeObjectHasChildren(false);
    // A storage without an icon of its own shows the drive of the Open Job
    // dialog's location buttons.
    tlDataStorage->OnGetDefaultIcon = [](TqvTreeObject*) { return ProgramIcon(QStringLiteral("drive-harddisk")); };
    // Column 1 is the swatch column added second above; the index must follow if columns are added
    // or moved. A view does not take ownership of a column delegate, so the list is passed to its
    // constructor.
    tlDataStorage->setItemDelegateForColumn(1, new TStorageColorPainter(tlDataStorage));
    tlDataStorage->setMinimumHeight(140);
    // The name takes the width; the swatch keeps a narrow column.
    tlDataStorage->header()->setStretchLastSection(false);
    tlDataStorage->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tlDataStorage->header()->resizeSection(1, 60);
    row->addWidget(tlDataStorage, 1);

    auto* buttons = new QVBoxLayout;
    btnDSNew = sideButton(parent, buttons, "btnDSNew", QStringLiteral("New"));
    btnDSRemove = sideButton(parent, buttons, "btnDSRemove", QStringLiteral("Remove"));
    btnDSProperties = sideButton(parent, buttons, "btnDSProperties", QStringLiteral("Properties"));
    buttons->addStretch(1);
    Caption(btnDSNew, 23);
    Caption(btnDSRemove, 250);
    Caption(btnDSProperties, 24);
    row->addLayout(buttons);
    ALayout->addLayout(row);

    connect(btnDSNew, &QPushButton::clicked, this, [this] { btnDSNewClick(); });
    connect(btnDSRemove, &QPushButton::clicked, this, [this] { btnDSRemoveClick(); });
    connect(btnDSProperties, &QPushButton::clicked, this, [this] { btnDSPropertiesClick(); });
    connect(tlDataStorage, &QAbstractItemView::doubleClicked, this, [this] { tlDataStorageDblClick(); });
    // This listens to the selection model the list has now. Giving the view another model would
    // replace the selection model, and the connection would have to be made again.
    connect(tlDataStorage->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { tlDataStorageFocusedNodeChanged(); });
    // No focus change has been signalled yet, so the first button states are set by hand. All
    // three buttons must exist by now.
    tlDataStorageFocusedNodeChanged();
}

void TSettingsForm::BuildPluginTools(TqvRibbonGroup* AGroup)
{
    // Makes one ribbon command: an action owned by the form, and the button the ribbon group
    // creates for it, stored in the member passed by reference. The action gets the button's name
    // plus "Action", such as "btnPluginManagerAction".
    auto add = [this, AGroup](QToolButton*& AButton, const char* AName, const QString& ACaption,
                              void (TSettingsForm::*AClick)()) {
        auto* action = new QAction(ACaption, this);
        action->setObjectName(QString::fromLatin1(AName) + QStringLiteral("Action"));
        action->setToolTip(ACaption);
        // AClick is captured by value because the connection outlives this call. AGroup is used
        // just while building, so the inner lambda leaves it out.
        connect(action, &QAction::triggered, this, [this, AClick] { (this->*AClick)(); });
        AButton = AGroup->AddAction(action);
        AButton->setObjectName(QString::fromLatin1(AName));
    };
    add(btnPluginManager, "btnPluginManager", QStringLiteral("Plugin Manager"), &TSettingsForm::btnPluginManagerClick);
    add(btnExportPluginPackage, "btnExportPluginPackage", QStringLiteral("Export Plugin Package"),
        &TSettingsForm::btnExportPluginPackageClick);
    add(btnImportPluginPackage, "btnImportPluginPackage", QStringLiteral("Import Plugin Package"),
        &TSettingsForm::btnImportPluginPackageClick);
    add(btnUploadToStore, "btnUploadToStore", QStringLiteral("Upload to Plugin Store"),
        &TSettingsForm::btnUploadToStoreClick);
    UpdatePluginButtons();
}

void TSettingsForm::UpdatePluginButtons()
{
    // Before BuildPluginTools has run there are no actions to set. That method assigns all the
    // buttons before it calls this one, so testing the first is enough.
    if (!btnPluginManager)
        return;
    // Enabling goes through the action, which the tool button follows. The manager and the two
    // package commands depend on separate answers from the service; the upload button is not
    // governed by either.
    btnPluginManager->defaultAction()->setEnabled(PluginPackages()->ManagerAvailable());
    btnExportPluginPackage->defaultAction()->setEnabled(PluginPackages()->PackagesAvailable());
    btnImportPluginPackage->defaultAction()->setEnabled(PluginPackages()->PackagesAvailable());
}

// ---- The storage list ------------------------------------------------------------------------

TqvTreeObject* TSettingsForm::StoragesFolder()
{
    TqvTreeObject* root = RootObject();
    if (!root)
        return nullptr;
    // A folder that is already there is returned before a change group is opened, so a plain
    // lookup records nothing.
    if (TqvTreeObject* found = root->Items()->ByName(cStoragesFolderName))
        return found;
    TqvTreeObject* folder = nullptr;
    NewChangeGroup(QStringLiteral("Data Storage"));
    // PostChanges stands in the closing part so that the group opened above is ended even when
    // FindOrNew throws.
    withFinally([&] { folder = root->Items()->FindOrNew(cStoragesFolderName, TqvFolder::StaticClass()); },
                [] { PostChanges(); });
    return folder;
}

void TSettingsForm::FillStorageList()
{
    // This call can create the folder, so filling the list may itself change the tree. The result
    // is null when there is no root, and the list is then left empty.
    TqvTreeObject* storages = StoragesFolder();
    tlDataStorage->Model()->Clear();
    if (!storages)
        return;
    TqvTreeObjectList* items = storages->Items();
    for (int i = 0; i < items->Count(); ++i) {
        TqvTreeObject* child = items->GetItem(i);
        // The temporary storage is passed over, so it gets no row here. The rows otherwise keep
        // the order of the folder's items.
        if (child->GetName() != QLatin1String(cTempStorageName))
            tlDataStorage->Model()->AddNode(nullptr, child);
    }
    tlDataStorageFocusedNodeChanged();
}

void TSettingsForm::tlDataStorageFocusedNodeChanged()
{
    if (!btnDSNew)
        return;
    TqvTreeObject* o = tlDataStorage->GetFocusedTreeObject();
    // "New" wants a focused node while the list holds any; an empty list
    // still lets the first storage be made.
    const bool focused = tlDataStorage->FocusedNode() != nullptr;
    // With two storages and no focused node, New is disabled; with no rows at all, it is enabled
    // although nothing can be focused.
    btnDSNew->setEnabled(focused || tlDataStorage->Root()->Count() == 0);
    btnDSProperties->setEnabled(focused && o);
    // LOCAL cannot be removed. btnDSRemoveClick tests the same rule again, so a change to it must
    // be made in both places.
    btnDSRemove->setEnabled(focused && o && o->NameFlat() != QLatin1String("LOCAL"));
}

void TSettingsForm::btnDSNewClick()
{
    TqvTreeObject* storages = StoragesFolder();
    if (!storages)
        return;
    AddToActionLog(QStringLiteral("New Storage button clicked in Settings Window"));
    // The result of the dialog is not looked at: the forms are refreshed after a cancel too. The
    // list is not refilled here, as a new storage gets its row through ObjectAdded.
    TNewStorageForm::Execute(storages, this);
    if (FormList())
        FormList()->RefreshForms();
}

void TSettingsForm::btnDSRemoveClick()
{
    TqvTreeObject* storage = tlDataStorage->GetFocusedTreeObject();
    if (!storage || storage->NameFlat() == QLatin1String("LOCAL"))
        return;
    if (DialogService()->MessageDlg(QStringLiteral("Are you sure you want to remove this storage?"), mtConfirmation,
                                    mbYes | mbNo) != mrYes)
        return;
    // Logged after the user has agreed, and before the deletion, while the storage still has its
    // full path.
    AddToActionLog(QStringLiteral("Remove Storage button clicked in Settings Window: ") + storage->FullPath());
    NewChangeGroup(QStringLiteral("Remove Storage"));
    withFinally(
        [&] {
            // The guard is given the pointer that the loop and the last step test again, because
            // deleting children can affect other objects as well.
            TqvMonitorGuard<TqvTreeObject> guard(storage);
            // The children leave the tree unrecorded, so that posting leaves
            // what the storage holds where it is stored.
            LockChanges(true);
            withFinally(
                [&] {
                    // The loop runs over a separate list, so the indexes hold while children leave
                    // Items(). This method owns that list and deletes it, also when a deletion
                    // throws.
                    TqvSimpleTreeObjectList* children = storage->Items()->AsSimpleList();
                    withFinally(
                        [&] {
                            // A child may already have gone together with one deleted before it,
                            // so each is looked up in the object index before it is touched.
                            for (int i = 0; i < children->Count() && storage; ++i)
                                if (TqvTreeObject* child = children->GetItem(i); ObjectIndexListContains(child))
                                    child->Delete();
                        },
                        [&] { delete children; });
                },
                [] { LockChanges(false); });
            // Changes are unlocked again by now, so the removal of the storage itself is recorded
            // in the group, unlike that of its children. Moving this inside the lock would lose
            // that record.
            if (storage)
                storage->Delete();
        },
        [] { PostChanges(); });
}

void TSettingsForm::btnDSPropertiesClick()
{
    if (TqvTreeObject* o = tlDataStorage->GetFocusedTreeObject())
        o->DoEdit(QStringLiteral("Data Storage Location"));
}

void TSettingsForm::ObjectAdded(TqvObject* AObject)
{
    TqvFormDockForm::ObjectAdded(AObject);
    auto* o = dynamic_cast<TqvTreeObject*>(AObject);
    TqvTreeObject* root = RootObject();
    // ByName is used instead of StoragesFolder, so that a notification never creates the folder.
    // Direct children of the folder pass; objects deeper inside a storage are ignored.
    if (!o || !tlDataStorage || !root || !o->Parent() || o->Parent() != root->Items()->ByName(cStoragesFolderName))
        return;
    TqvTreeListModel* model = tlDataStorage->Model();
    QList<TqvcxTreeListNode*> nodes;
    // Rows the object already has are deleted first, so a repeated notification moves the row
    // instead of doubling it. The loop runs from the last to the first.
    model->GetAllWithTreeObject(o, nodes);
    for (int i = int(nodes.size()) - 1; i >= 0; --i)
        model->DeleteNode(nodes[i]);
    int before = -1;
    const double index = o->GetOrderIndex();
    // Finds the first row whose order index is not lower. With rows at 0, 1 and 3, an object at 2
    // gives before = 2 and lands ahead of the 3; an equal index also goes in front. Without a
    // match, or with an index of -1, before stays -1 and names no row to insert before.
    if (index > -1) {
        TqvcxTreeListNode* top = model->Root();
        for (int i = 0; i < top->Count(); ++i) {
            TqvTreeObject* other = top->Item(i)->GetTreeObject();
            if (other && other->GetOrderIndex() >= index) {
                before = i;
                break;
            }
        }
    }
    model->AddNode(nullptr, o, before);
    tlDataStorageFocusedNodeChanged();
}

void TSettingsForm::ObjectRemoved(TqvObject* AObject)
{
    TqvFormDockForm::ObjectRemoved(AObject);
    auto* o = dynamic_cast<TqvTreeObject*>(AObject);
    if (!o || !tlDataStorage)
        return;
    // Looking up one node is enough, since ObjectAdded clears earlier rows of an object before it
    // adds one. Objects that are not listed find no node.
    if (TqvcxTreeListNode* node = tlDataStorage->Model()->FindTreeObject(o))
        tlDataStorage->Model()->DeleteNode(node);
    tlDataStorageFocusedNodeChanged();
}

void TSettingsForm::ObjectChanged(TqvObject* AObject)
{
    TqvFormDockForm::ObjectChanged(AObject);
    auto* o = dynamic_cast<TqvTreeObject*>(AObject);
    if (!o || !tlDataStorage)
        return;
    QList<TqvcxTreeListNode*> nodes;
    tlDataStorage->Model()->GetAllWithTreeObject(o, nodes);
    for (TqvcxTreeListNode* n : nodes)
        tlDataStorage->UpdateNodeValues(n);
    // The swatch is painted from COLOR and is not a node value, so UpdateNodeValues alone does not
    // cover it; the viewport is repainted as well.
    if (!nodes.isEmpty())
        tlDataStorage->viewport()->update();
    // A change of name can make the focused storage LOCAL or stop it being so, which decides
    // whether Remove is enabled.
    tlDataStorageFocusedNodeChanged();
}

// ---- Plugin tools ----------------------------------------------------------------------------

void TSettingsForm::btnPluginManagerClick()
{
    AddToActionLog(QStringLiteral("Plugin Manager Button Clicked."));
    PluginPackages()->ExecuteManager();
}

void TSettingsForm::btnExportPluginPackageClick()
{
    QString file;
    bool upload = false;
    // The upload follows when the export succeeded, the user asked for it and a file name came
    // back.
    if (PluginPackages()->ExecuteExport(file, upload) && upload && !file.isEmpty())
        UploadToPluginStore(file);
}

void TSettingsForm::btnImportPluginPackageClick()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ImportPluginPackageDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(cPluginPackageFilter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    PluginPackages()->ExecuteImport(dialog.selectedFiles().constFirst());
}

void TSettingsForm::btnUploadToStoreClick()
{
    // Made on the first upload and kept, so that the next opens where this
    // one ended: a file dialog starts watching the disk when it is made.
    if (!UploadToStoreDialog) {
        UploadToStoreDialog = new QFileDialog(this);
        UploadToStoreDialog->setObjectName(QStringLiteral("UploadToStoreDialog"));
        UploadToStoreDialog->setFileMode(QFileDialog::ExistingFile);
        UploadToStoreDialog->setAcceptMode(QFileDialog::AcceptOpen);
        UploadToStoreDialog->setOption(QFileDialog::DontUseNativeDialog);
    }
    // A cancelled dialog leaves the kept object in place for the next click. No name filter is
    // set, so files other than plugin packages can be chosen; PluginStoreUploadAddress handles
    // both kinds.
    if (UploadToStoreDialog->exec() != QDialog::Accepted || UploadToStoreDialog->selectedFiles().isEmpty())
        return;
    UploadToPluginStore(UploadToStoreDialog->selectedFiles().constFirst());
}

void TSettingsForm::UploadToPluginStore(const QString& AFileName)
{
    QString address;
    // False means that the file is named as a plugin package but could not be opened as one. Other
    // files get an address without being read.
    if (!PluginStoreUploadAddress(MakerWebAddress(), AFileName, address)) {
        DialogService()->MessageDlg(gsErrorOpeningPluginPackage, mtError, mbOK);
        return;
    }
    // Only a web page is ever opened, and without waiting for the browser.
    const QString scheme = QUrl(address).scheme().toLower();
    // The scheme is lowered first, so "HTTPS" passes too. An address without a scheme, such as an
    // empty one, fails both comparisons and is just logged.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        AddToActionLog(QStringLiteral("Plugin store address not opened: ") + address);
        return;
    }
    AddToActionLog(QStringLiteral("Upload to Plugin Store: ") + AFileName);
    // What goes out here is the address, with the file name and any package details in its query.
    // The file's content is not sent by this method.
    OpenAddressAsync(address);
}
