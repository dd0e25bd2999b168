#pragma once
// "Continue With": pick a takeoff item of the job to record a new section
// of, or a template item of a storage to launch.
#include "shell/forms/qvForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TqvTreeObject;

class TContinueWithForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TContinueWithForm(QWidget* AParent = nullptr);
    ~TContinueWithForm() override;

    // Shows the dialog; on OK the focused item records a new section on the
    // active page, or the focused template item launches.
    static void Execute(QWidget* APopupParent);

    QLabel* lblSearch;
    QLineEdit* txtSearch;
    QTreeWidget* cxTreeList1;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QLabel* lblFolder;
    QComboBox* cmbNewFolder;
    QTreeWidgetItem* FExistingItemsNode = nullptr;
    QTreeWidgetItem* FTemplateItemsNode = nullptr;

    // Builds the two roots and their filtered items.
    void LoadTree();
    static TqvTreeObject* ObjectOf(QTreeWidgetItem* ANode);
    TqvTreeObject* FocusedObject() const;
    bool UnderTemplates(QTreeWidgetItem* ANode) const;
    void FocusedChanged();
    void FillFolders();
    void OkClick();
    // What OK does with the chosen object.
    void Launch();

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    // The adding rule: true when the node was kept.
    bool AddObject(TqvTreeObject* AObject, QTreeWidgetItem* AParent);
    void Expanded(QTreeWidgetItem* ANode);
};
