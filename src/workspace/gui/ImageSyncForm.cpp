/*
 * Lets the user pick pages of the open job and writes them to a mobile device folder. Execute
 * checks the destination first and builds the dialog only when that succeeds, handing it the sync
 * object it will use. The tree is filled on the first show, and a hash ties its nodes to guarded
 * references, so an object freed later reads as null. A click on Sync turns the checked nodes into
 * a monitored page list and works through it on the calling thread, pumping events between pages.
 * The dialog ends with OK after a full run; after an error or a cancel it stays open.
 */
#include "workspace/gui/ImageSyncForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptionText.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "model/qvProgress.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvObjectGuard.h"
#include "model/qvTreeObjects.h"
#include "pages/qvPage.h"
#include "workspace/qvImageSync.h"
#include "workspace/tools/qvActiveView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The nodes in tree order (parents before their children).
void collectNodes(QTreeWidgetItem* ANode, QList<QTreeWidgetItem*>& AList)
{
    // The node goes in before its subtree, and FillPages relies on this order when it walks the
    // list backwards.
    AList.append(ANode);
    for (int i = 0; i < ANode->childCount(); ++i)
        collectNodes(ANode->child(i), AList);
}

QList<QTreeWidgetItem*> allNodes(const QTreeWidget* ATree)
{
    // The result is a snapshot of pointers, so a caller may delete nodes while it walks the list,
    // as long as it does not touch a deleted one again.
    QList<QTreeWidgetItem*> list;
    for (int i = 0; i < ATree->topLevelItemCount(); ++i)
        collectNodes(ATree->topLevelItem(i), list);
    return list;
}

void showError(const QString& AText) { DialogService()->MessageDlg(AText, mtError, mbOK); }
} // namespace

TImageSyncForm::TImageSyncForm(QWidget* AParent) : TqvForm(AParent, Qt::Dialog)
{
    setObjectName(QStringLiteral("ImageSyncForm"));
    resize(420, 480);
    ctPages = new QTreeWidget(this);
    ctPages->setObjectName(QStringLiteral("ctPages"));
    ctPages->setHeaderHidden(true);
    btnSelectAll = new QPushButton(this);
    btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
    btnUnselectAll = new QPushButton(this);
    btnUnselectAll->setObjectName(QStringLiteral("btnUnselectAll"));
    rbImagesOnly = new QRadioButton(this);
    rbImagesOnly->setObjectName(QStringLiteral("rbImagesOnly"));
    rbImagesOnly->setChecked(true);
    rbImageWithItems = new QRadioButton(this);
    rbImageWithItems->setObjectName(QStringLiteral("rbImageWithItems"));
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(rbImagesOnly);
    kinds->addButton(rbImageWithItems);
    btnShowMeHow = new QPushButton(this);
    btnShowMeHow->setObjectName(QStringLiteral("btnShowMeHow"));
    btnSync = new QPushButton(this);
    btnSync->setObjectName(QStringLiteral("btnSync"));
    btnSync->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* selection = new QHBoxLayout;
    selection->addWidget(btnSelectAll);
    selection->addWidget(btnUnselectAll);
    selection->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnShowMeHow);
    buttons->addStretch(1);
    buttons->addWidget(btnSync);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ctPages, 1);
    layout->addLayout(selection);
    layout->addWidget(rbImagesOnly);
    layout->addWidget(rbImageWithItems);
    layout->addLayout(buttons);

    connect(btnSelectAll, &QPushButton::clicked, this, [this] { SetAllChecked(true); });
    connect(btnUnselectAll, &QPushButton::clicked, this, [this] { SetAllChecked(false); });
    connect(btnSync, &QPushButton::clicked, this, &TImageSyncForm::btnSyncClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    ShellServices()->SetShowMeHowButtonVisible(btnShowMeHow, QStringLiteral("Send To Mobile"));
}

TImageSyncForm::~TImageSyncForm() = default;

void TImageSyncForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(41300, QStringLiteral("Download to Mobile Device")));
    btnSelectAll->setText(rs(36, QStringLiteral("Select All")));
    btnUnselectAll->setText(rs(37, QStringLiteral("Un-select All")));
    rbImagesOnly->setText(rs(41301, QStringLiteral("Images Only")));
    rbImageWithItems->setText(rs(41302, QStringLiteral("Image with visible items")));
    btnSync->setText(rs(41303, QStringLiteral("Sync")));
    btnCancel->setText(rs(-1, QStringLiteral("Cancel")));
    btnShowMeHow->setText(rs(-1, QStringLiteral("Show Me How")));
}

bool TImageSyncForm::Execute(QObject* ASender, QWidget* AWorkArea)
{
    TqvTreeObject* job = OpenJob();
    // Without an open job there is no message, just false.
    if (!job)
        return false;
    TqvSettings* settings = Settings();
    // Without a settings object the path is empty, and CheckDestination then judges that empty
    // path.
    const QString path = settings ? settings->GetSettingAsString(cMobilePathSetting, QString()) : QString();
    auto sync = std::make_unique<TqvImageSync>(path, job->GetName());
    const QString error = sync->CheckDestination();
    if (!error.isEmpty()) {
        showError(error);
        return false;
    }
    std::unique_ptr<TImageSyncForm> form(TqvForm::Create<TImageSyncForm>(AWorkArea ? AWorkArea->window() : nullptr));
    // The sync object has to be in place before the dialog runs, because btnSyncClick returns
    // without doing anything when FSync is empty.
    form->FSync = std::move(sync);
    return form->ShowModal() == mrOk;
}

void TImageSyncForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    // Qt can send further show events, for instance when a minimised window comes back. Filling
    // again would throw away the checks the user has made.
    if (FFilled)
        return;
    FFilled = true;
    AddToActionLog(QStringLiteral("Image Sync Form Shown"));
    FillPages();
}

void TImageSyncForm::AddChildren(TqvTreeObject* AParent, QTreeWidgetItem* ANode)
{
    // Recurses depth first through the whole subtree. A null ANode puts the nodes at the top
    // level, which is why the "Pages" folder itself gets no row. An object without an item list
    // ends the recursion.
    TqvTreeObjectList* items = AParent->Items();
    for (int i = 0; items && i < items->Count(); ++i) {
        TqvTreeObject* child = items->GetItem(i);
        auto* node = ANode ? new QTreeWidgetItem(ANode) : new QTreeWidgetItem(ctPages);
        node->setText(0, child->GetName());
        FObjects.insert(node, child);
        AddChildren(child, node);
    }
}

void TImageSyncForm::FillPages()
{
    ctPages->clear();
    // The keys are node pointers, which the clear above has just freed, so both must be emptied
    // together.
    FObjects.clear();
    TqvTreeObject* job = OpenJob();
    TqvTreeObject* pages = job && job->Items() ? job->Items()->ByName(QStringLiteral("Pages")) : nullptr;
    if (pages)
        AddChildren(pages, nullptr);
    TqvPage* active = ActivePage();
    // Example: folder A holds only folder B, and B is empty. The list is A, B; B is deleted first,
    // A then has no children and is deleted in its turn. A node is deleted only when childless, so
    // no pointer still to be visited is freed. Objects below a page that are not pages go the same
    // way.
    const QList<QTreeWidgetItem*> nodes = allNodes(ctPages);
    // Last to first, so that a folder whose children all went goes too.
    for (qsizetype i = nodes.size() - 1; i >= 0; --i) {
        QTreeWidgetItem* node = nodes[i];
        if (!AsPage(ObjectOf(node)) && node->childCount() == 0) {
            // The entry goes before the node does, so that the hash holds no key to freed memory.
            FObjects.remove(node);
            delete node;
        }
    }
    for (QTreeWidgetItem* node : allNodes(ctPages)) {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
        // Decided after the pruning, when childCount tells what really remains. With auto-tristate
        // a parent shows the combined state of its children, and checking it checks them.
        if (node->childCount() > 0)
            flags |= Qt::ItemIsAutoTristate;
        node->setFlags(flags);
        node->setCheckState(0, Qt::Unchecked);
    }
    // The null test on the active page matters: NodeOf compares pointers, so a null argument would
    // match the first node whose object is gone.
    if (QTreeWidgetItem* node = active ? NodeOf(active) : nullptr)
        node->setCheckState(0, Qt::Checked);
    ctPages->expandAll();
}

TqvTreeObject* TImageSyncForm::ObjectOf(const QTreeWidgetItem* ANode) const
{
    return FObjects.value(ANode).Get();
}

QTreeWidgetItem* TImageSyncForm::NodeOf(TqvTreeObject* AObject) const
{
    for (QTreeWidgetItem* node : allNodes(ctPages))
        if (ObjectOf(node) == AObject)
            return node;
    return nullptr;
}

void TImageSyncForm::SetAllChecked(bool AChecked)
{
    for (QTreeWidgetItem* node : allNodes(ctPages))
        node->setCheckState(0, AChecked ? Qt::Checked : Qt::Unchecked);
}

QList<TqvTreeObject*> TImageSyncForm::CheckedPages() const
{
    // A partly checked node does not count as checked, so a page that has child pages is left out
    // while just some of them are checked. Checked folders add nothing themselves; their pages are
    // found as nodes of their own.
    QList<TqvTreeObject*> pages;
    for (QTreeWidgetItem* node : allNodes(ctPages))
        if (node->checkState(0) == Qt::Checked)
            if (TqvPage* page = AsPage(ObjectOf(node)))
                pages.append(page);
    return pages;
}

void TImageSyncForm::btnSyncClick()
{
    AddToActionLog(QStringLiteral("Sync Button Clicked in Image Sync Dialog"));
    const QList<TqvTreeObject*> checked = CheckedPages();
    if (checked.isEmpty()) {
        showError(QStringLiteral("No pages selected."));
        return;
    }
    if (!FSync)
        return;
    // A page freed while the sync runs (a script, a closing job) leaves
    // this monitored list and is skipped.
    TqvSimplePageList pages;
    for (TqvTreeObject* p : checked)
        pages.Add(p);
    // The list is a local that is now registered for monitoring, so the code below must reach
    // EndMonitorList before it goes out of scope. An early return added in between would break
    // that.
    BeginMonitorList(&pages);
    // Taken now because the list shrinks as the pages are done. Positions run from 0 to count - 1:
    // three pages give 0, 1, 2 and the texts "Page 1 of 3" to "Page 3 of 3".
    const int count = pages.Count();
    PushCursor(crAppStart);
    // Left set by an earlier cancelled run, the flag would end this one at its first check.
    FCancel = false;
    std::unique_ptr<IqvProgressWindow> progress = ProgressService()->Start(this, &FCancel, count - 1);
    progress->SetCaption(rs(41304, QStringLiteral("Sync Progress")));
    progress->UpdateStatus(rs(183, QStringLiteral("Connecting...")), QString(), 0);
    // The loop pumps events, so an enabled dialog could take a second click on Sync and start a
    // nested run.
    setEnabled(false);
    bool completed = false;
    bool buffersCleared = false;
    QString error;
    try {
        QString reason;
        if (!FSync->PrepareDestination(&reason)) {
            if (!reason.isEmpty())
                AddToActionLog(reason);
            // The user sees this general text; the detailed reason goes to the action log.
            error = rs(41306, QStringLiteral("Unable to write to the device. Please check your settings."));
        } else {
            ClearAllImageBuffers();
            // Remembers that the buffers need loading again, which then happens after a cancel or
            // a caught exception too.
            buffersCleared = true;
            const bool withItems = rbImageWithItems->isChecked();
            for (int done = 0; pages.Count() > 0; ++done) {
                // The front entry is the current page, and removing it is what moves the loop on.
                // A freed page drops out by itself, so the next one is already at the front.
                TqvPage* page = pages[0];
                progress->UpdateStatus(page->GetName(), QStringLiteral("Page %1 of %2").arg(done + 1).arg(count), done);
                QApplication::processEvents();
                if (FCancel)
                    break;
                // The page may have gone while events ran.
                if (pages.Count() == 0 || pages[0] != page)
                    continue;
                FSync->SyncPage(withItems, page);
                // The list is asked before the page is used again, since the page may have left it
                // during the sync.
                if (pages.IndexOf(page) >= 0) {
                    // Only the views' pages keep their pictures between pages.
                    page->ClearUnsedImageBuffers();
                    pages.Delete(page);
                }
                QApplication::processEvents();
                if (FCancel)
                    break;
            }
            // A cancel noticed after the last page still counts as a cancel, and the dialog stays
            // open.
            completed = !FCancel;
        }
    } catch (const std::exception& e) {
        error = ExceptionText(e);
        AddToActionLog(QStringLiteral("Image sync failed: ") + error);
    }
    EndMonitorList(&pages);
    if (buffersCleared)
        LoadAllImageBuffers();
    // Enabled and activated while the progress window still exists, so that the dialog is ready to
    // take the focus when that window goes.
    setEnabled(true);
    activateWindow();
    progress.reset();
    // Pairs with PushCursor and comes before the error box, which is then not shown under the busy
    // cursor.
    PopCursor();
    // After an error or a cancel the checks are kept and the user can press Sync again. Only mrOk
    // makes Execute return true.
    if (!error.isEmpty())
        showError(error);
    else if (completed)
        SetModalResult(mrOk);
}
