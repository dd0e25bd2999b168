#pragma once
// "Download to Mobile Device": the open job's pages in a check tree; "Sync"
// writes the checked ones as JPEG pictures, with or without their visible
// items, into the job's folder on the device the setting "IpodSyncPath"
// names (workspace/qvImageSync.h), with a progress window that can cancel.
#include "model/qvObjectGuard.h"
#include "shell/forms/qvForm.h"

#include <QHash>
#include <memory>

class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class TqvImageSync;
class TqvTreeObject;

class TImageSyncForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TImageSyncForm(QWidget* AParent = nullptr);
    ~TImageSyncForm() override;
    void Localize() override;

    // Checks the device, then shows the dialog modally over AWorkArea's
    // window; true when it closed after a completed sync. The error boxes
    // of a missing setting or an unreachable device end it at once.
    static bool Execute(QObject* ASender, QWidget* AWorkArea);

    // Fills the tree from the open job's "Pages" folder: the active page
    // checked, nodes that are neither pages nor hold any left out.
    void FillPages();
    void SetAllChecked(bool AChecked);
    // The pages of the checked nodes, in node order.
    QList<TqvTreeObject*> CheckedPages() const;
    // The node of an object (nil when none).
    QTreeWidgetItem* NodeOf(TqvTreeObject* AObject) const;
    // The object a node shows; nil once it is gone.
    TqvTreeObject* ObjectOf(const QTreeWidgetItem* ANode) const;
    void btnSyncClick();

    QTreeWidget* ctPages;
    QPushButton* btnSelectAll;
    QPushButton* btnUnselectAll;
    QRadioButton* rbImagesOnly;
    QRadioButton* rbImageWithItems;
    QPushButton* btnShowMeHow;
    QPushButton* btnSync;
    QPushButton* btnCancel;

    // Set by the progress window's Cancel.
    bool FCancel = false;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void AddChildren(TqvTreeObject* AParent, QTreeWidgetItem* ANode);
    std::unique_ptr<TqvImageSync> FSync;
    QHash<const QTreeWidgetItem*, TqvGuardedRef<TqvTreeObject>> FObjects;
    bool FFilled = false;
};
