#pragma once
// The bookmarks side panel: the job's folder "Bookmarks" as a tree with a
// search box. It makes bookmarks of the active view and folders for them,
// deletes and reorders them, and a click on a bookmark shows its page zoomed
// to the remembered rectangle (the middle button in a new tab); a click on
// the camera of a bookmark with a snapshot opens its snapshot window.
#include "model/qvObjectGuard.h"
#include "model/qvTreeObjects.h"
#include "shell/qvcxTreeList.h"
#include "workspace/sidebars/qvTreeSidePanel.h"

class QAction;
class QMenu;
class TqvBookmark;

class TBookmarksSidebarForm : public TqvFolderSidePanel
{
    Q_OBJECT
public:
    explicit TBookmarksSidebarForm(QWidget* ANavBar);
    ~TBookmarksSidebarForm() override;

    // The panel's tree list: the name column, the snapshot column with its
    // camera, and the clicks on bookmarks.
    class TcxTreeList : public TqvcxTreeList
    {
    public:
        explicit TcxTreeList(TBookmarksSidebarForm* AForm);
        // The pointer position the snapshot cells are hot-tracked by
        // (viewport coordinates).
        QPoint HitPoint() const { return FHitPoint; }
        // The snapshot cell of the node, in viewport coordinates.
        QRect SnapshotCellRect(const TqvcxTreeListNode* ANode) const;

    protected:
        void mouseMoveEvent(QMouseEvent* AEvent) override;
        void mouseReleaseEvent(QMouseEvent* AEvent) override;
        bool viewportEvent(QEvent* AEvent) override;

    private:
        TBookmarksSidebarForm* FForm;
        QPoint FHitPoint{-1, -1};
    };

    enum { cxColumnName = 0, cxColumn2 = 1 };

    TcxTreeList* TreeList() const { return cxTreeList1; }
    QMenu* PopupMenu() const { return FPopupMenu; }
    QAction* tbNewBookmark = nullptr;
    QAction* tbDeleteBookmark = nullptr;
    QAction* tbBookmarkProperties = nullptr;
    QAction* btnAdjustPageOrder = nullptr;
    QAction* mnuProperties = nullptr;
    QAction* mnuDelete = nullptr;

    // ---- Commands ---------------------------------------------------------------
    // A new bookmark of the active view (also the pages panel's and the plan
    // view's bookmark keys).
    void tbNewBookmarkClick();
    void tbNewFolderClick();
    void PropertiesClick();
    // Deletes the selected entries after asking; AFromKey: the Delete key
    // (nothing logged).
    void DeleteClick(bool AFromKey = false);
    void btnAdjustPageOrderClick();
    // A mouse button released over the node's cell of the column.
    void NodeClicked(TqvcxTreeListNode* ANode, int AColumn, Qt::MouseButton AButton);
    // Shows the bookmark's page in the active plan view, zoomed to its
    // rectangle when it has one; false when its page is not found.
    static bool GoToBookmark(TqvBookmark* ABookmark);

    // ---- Notifications ------------------------------------------------------------
    void AliasUnLinked(TqvAlias* AAlias) override;
    void ObjectChanged(TqvObject* AObject) override;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void Refilled() override { UpdateSpans(); }
    void FolderObjectAdded(TqvTreeObject* AObject, TqvTreeObject* AFolder) override;
    void InsertKeyCommand() override { tbNewBookmarkClick(); }
    void DeleteKeyCommand() override { DeleteClick(true); }
    void PropertiesKeyCommand() override { PropertiesClick(); }

private:
    // The job's "Bookmarks", found or made (and kept); nil without a job.
    TqvTreeObject* BookmarksFolder();
    // Where a new entry goes: the bookmarks folder, or the nearest folder
    // inside it at or above the focused node's object. AStop: a focused node
    // without an object.
    TqvTreeObject* ParentForNew(bool& AStop);
    void UpdateMenu();
    // The name of a row without snapshot reaches over the snapshot cell.
    void UpdateSpans();

    TcxTreeList* cxTreeList1 = nullptr;
    QMenu* FPopupMenu = nullptr;
    TqvGuardedRef<TqvTreeObject> FBookmarksFolder;
};

extern TBookmarksSidebarForm* BookmarksSidebarForm;

// True when the bookmark holds a snapshot picture.
bool BookmarkHasSnapshot(TqvTreeObject* AObject);

// Registers the panel for the home side bar (program set-up).
void RegisterBookmarksSidebarForm();
