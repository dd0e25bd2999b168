#pragma once
// The attachments side panel: the job's folder "Attachments" as a tree with
// a search box. Each attached file is an item of type "Attachment" holding
// the file in a large-file property named after the file, with "File"
// referring to it; folders group them. Files come in by the toolbar or by
// dropping them (whole folders too) from the desktop, and open with the
// desktop's handler on a double click.
#include "model/qvTreeObjects.h"
#include "shell/qvcxTreeList.h"
#include "workspace/sidebars/qvTreeSidePanel.h"

class QAction;

// Gives an attachment item the file's icon from the desktop (16 x 16, on white)
// as its "Icon" property.
void SetIconFromFile(TqvTreeObject* AItem, const QString& AFileName);

// Attaches the file to the job: opens the change group "New Attachment",
// creates an "Attachment" item at AAction relative to AAnchor (nil: at the
// bottom of the job's "Attachments", made when missing) named after the file
// with its extension replaced by AOverrideExtension (given with or without
// its dot; empty: the extension is dropped), stores the file and posts the
// changes. Raises EqvException (the group cancelled) when there is no job or
// the file cannot be stored.
TqvTreeObject* AttachFileToJob(const QString& AFileName, const QString& AOverrideExtension, TqvTreeObject* AAnchor,
                               TMoveAction AAction);
// The stored file of an attachment item (the result of its "File"); empty
// for nil or an item without one.
QString AttachedFilename(TqvTreeObject* AItem);
// Opens an attached file with the desktop's handler. A program or script is
// never run: the user is asked whether to show it in its folder instead.
void OpenAttachedFile(const QString& AFileName);

class TAttachmentsSidebarForm : public TqvFolderSidePanel
{
    Q_OBJECT
public:
    explicit TAttachmentsSidebarForm(QWidget* ANavBar);
    ~TAttachmentsSidebarForm() override;

    // The panel's tree list: files dropped from the desktop, the allowed
    // drop spots of files and of dragged nodes.
    class TcxTreeList : public TqvcxTreeList
    {
    public:
        explicit TcxTreeList(TAttachmentsSidebarForm* AForm);
        void FilesDropped(const QStringList& AList, TqvTreeObject* AParent, THitSpot AHitSpot) override;
        void ValidateDragFilesHitSpot(TqvcxTreeListNode* AHitNode, THitSpots& AllowedSpots) override;
        void ValidateDragHitSpot(TqvcxTreeListNode* ADragNode, TqvcxTreeListNode* AHitNode,
                                 THitSpots& AllowedSpots) override;

    private:
        TAttachmentsSidebarForm* FForm;
    };

    TcxTreeList* TreeList() const { return cxTreeList1; }
    QAction* tbAddFiles = nullptr;
    QAction* tbDelete = nullptr;
    QAction* tbProperties = nullptr;

    // The commands (toolbar, keys and double click).
    void AddFiles();
    void NewFolder();
    void DeleteSelected();
    void EditProperties();
    void OpenFocused();
    void FilesDropped(const QStringList& AFiles, TqvTreeObject* ATarget, THitSpot AHitSpot);

protected:
    // Rows keep the expanded state stored on their objects.
    void Refilled() override;
    void FolderObjectAdded(TqvTreeObject* AObject, TqvTreeObject* AFolder) override;
    void InsertKeyCommand() override { AddFiles(); }
    void DeleteKeyCommand() override { DeleteSelected(); }
    void PropertiesKeyCommand() override { EditProperties(); }

private:
    // Adds a dropped path at AAction relative to AAnchor; false when the
    // user chose Abort.
    bool AddPath(const QString& APath, TqvTreeObject* AAnchor, TMoveAction AAction);
    void NodeExpandedChanged(const QModelIndex& AIndex, bool AExpanded);
    void ApplyExpanded(TqvcxTreeListNode* ANode);

    TcxTreeList* cxTreeList1 = nullptr;
};

extern TAttachmentsSidebarForm* AttachmentsSidebarForm;

// Registers the panel for the home side bar (program set-up).
void RegisterAttachmentsSidebarForm();
