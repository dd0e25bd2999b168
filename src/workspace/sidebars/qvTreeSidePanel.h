#pragma once
// The side panels that show objects as a tree are built alike: a tool bar,
// often a search row, the tree, menus whose commands run members of the
// panel. TqvTreeSidePanel builds those parts and holds what the trees share.
// TqvFolderSidePanel lists one folder of the job (attachments, bookmarks):
// it follows the job and the folder, and takes the Insert, Delete, F2 keys.
#include "model/qvTreeObjects.h"
#include "shell/forms/qvDockForm.h"
#include "shell/qvSearchMarks.h"

#include <QMargins>
#include <QString>
#include <functional>
#include <initializer_list>

class QAction;
class QLabel;
class QLineEdit;
class QModelIndex;
class QToolBar;
class QVBoxLayout;
class TqvcxTreeList;
class TqvcxTreeListNode;
class TqvPage;
class TqvTakeoffItem;
class TqvSimpleObjectList;

class TqvTreeSidePanel : public TqvSidebarDockForm
{
    Q_OBJECT
public:
    // How a tool bar shows its commands: pictures of 16 x 16, or captions.
    enum TToolBarLook { tlPictures, tlCaptions };
    // The search row: its label's caption, and a plain row (RowName nil) or
    // a row widget with its margins and fixed height (0: none).
    struct TSearchRowLook
    {
        QString Caption;
        const char* EditName = "Edit1";
        const char* LabelName = nullptr;
        const char* RowName = nullptr;
        QMargins Margins = {};
        int Height = 0;
    };
    struct TSearchRow
    {
        QLabel* Label = nullptr;
        QLineEdit* Edit = nullptr;
    };
    // A tool button's tip by its text id and English text.
    struct TToolTipText
    {
        QAction* Action;
        int Id;
        const char* English;
    };

    // True while a refill asked for during an update waits for its end.
    bool EditChangedWhileUpdating = false;
    // The search marks of the panel's rows.
    const TqvSearchMarks& SearchMarks() const { return FSearchMarks; }

    // Edits the focused row's object, else the first selected one's, with
    // the property editor of the name.
    static void EditFocusedOrSelected(TqvcxTreeList* AList, const QString& AEditor);

protected:
    // ATitle empty: the title comes with Localize. ASpacing: between the
    // tool bar, the search row and the tree.
    TqvTreeSidePanel(QWidget* ANavBar, const QString& AName, const QString& ATitle, int ASpacing);

    QVBoxLayout* PanelLayout() const { return FLayout; }
    // A tool bar at the top of the panel.
    QToolBar* AddToolBar(TToolBarLook ALook);
    // A command of a tool bar (its caption is its tip; ATipId: the text id
    // LocalizeToolTips gives the tip by) or of a menu; an empty AClick
    // connects nothing.
    QAction* AddToolCommand(QToolBar* ABar, const char* AName, const QString& ACaption,
                            const std::function<void()>& AClick, int ATipId = 0);
    static QAction* AddMenuCommand(QWidget* AMenu, const char* AName, const QString& ACaption,
                                   const std::function<void()>& AClick);
    template <class TPanel>
    QAction* AddToolCommand(QToolBar* ABar, const char* AName, const QString& ACaption, void (TPanel::*AClick)(),
                            int ATipId = 0)
    {
        return AddToolCommand(ABar, AName, ACaption, Command(AClick), ATipId);
    }
    template <class TPanel>
    QAction* AddMenuCommand(QWidget* AMenu, const char* AName, const QString& ACaption, void (TPanel::*AClick)())
    {
        return AddMenuCommand(AMenu, AName, ACaption, Command(AClick));
    }
    // The search row below the tool bar; AChanged runs on every edit.
    TSearchRow AddSearchRow(const TSearchRowLook& ALook, const std::function<void()>& AChanged);
    // The tips of the tool commands added with a text id.
    void LocalizeToolTips();
    // The captions of the table, each its command's tip too.
    static void LocalizeCaptions(std::initializer_list<TToolTipText> ACaptions);

    // True (and the refill remembered) while the panel is updating.
    bool DeferWhileUpdating();
    // True once when a refill was deferred.
    bool TakeDeferred();

    // Keeps a row's expanded state on its object in the property AName
    // (AFlatName: its flat name), outside the undo history; nothing when the
    // object already holds that state.
    static void StoreExpandedMark(TqvcxTreeList* AList, const QModelIndex& AIndex, bool AExpanded, const QString& AName,
                                  const QString& AFlatName);
    // The takeoff item's rows take its selection: selected while one of its
    // sections is. Returns the rows.
    static QList<TqvcxTreeListNode*> SelectItemRows(TqvcxTreeList* AList, TqvTakeoffItem* AItem);

    TqvSearchMarks FSearchMarks;

private:
    template <class TPanel>
    std::function<void()> Command(void (TPanel::*AClick)())
    {
        if (!AClick)
            return {};
        TPanel* panel = static_cast<TPanel*>(this);
        return [panel, AClick] { (panel->*AClick)(); };
    }

    struct TTip
    {
        QAction* Action;
        int Id;
        QString English;
    };
    QVBoxLayout* FLayout = nullptr;
    QList<TTip> FTips;
};

// Asks whether to go on with an item whose type is not found; true for Yes.
bool ContinueWithoutValidType();

// Adds the sections of the takeoff item on the page with their "Label"
// children (nothing for another object or no page).
void AddSectionsWithLabels(TqvTreeObject* AItem, TqvPage* APage, TqvSimpleObjectList* AList);
// Selects the objects in the model without moving the focus to them.
void SelectObjectsKeepingFocus(const TqvSimpleObjectList& AList);

// Registers the panel for the home side bar at AIndex, once (program set-up).
bool FirstSidePanelRegistration(const void* AForm);
template <class T>
void RegisterHomeSidePanel(T** AForm, int32_t AIndex)
{
    if (FirstSidePanelRegistration(AForm))
        AddDockFormRegistrar([AForm, AIndex] { RegisterDockForm(AForm, dlHomeSidebar, AIndex); });
}

class TqvFolderSidePanel : public TqvTreeSidePanel
{
    Q_OBJECT
public:
    QLineEdit* SearchEdit() const { return FSearch.Edit; }
    // The new folder button, and the buttons that move the selected rows
    // (see MoveSelectedRowsUp).
    QAction* tbNewFolder = nullptr;
    QAction* tbMoveUp = nullptr;
    QAction* tbMoveDown = nullptr;
    QAction* tbMoveLeft = nullptr;
    QAction* tbMoveRight = nullptr;
    void MoveUpClick();
    void MoveDownClick();
    void MoveLeftClick();
    void MoveRightClick();
    // Rebuilds the list from the folder and the search text (after the
    // update when the panel is updating).
    void Refill();
    // The listed folder "\Job\<name>"; nil without it.
    TqvTreeObject* ListedFolder() const;

    void AliasLinked(TqvAlias* AAlias) override;
    void AliasUnLinked(TqvAlias* AAlias) override;
    void ObjectAdded(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void ObjectChanged(TqvObject* AObject) override;
    void ObjectOrderChanged(TqvObject* AObject) override;
    void DoBeginUpdate() override;
    void DoEndUpdate() override;
    void RefreshForm() override;
    void ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled) override;
    // The title (text id ATextId, in English the folder's name), the tips
    // and the search label (ATextId + 5).
    void Localize() override;

protected:
    // AFolderName: the job's folder listed. ATextId: the first of the
    // panel's texts. ALogName: the panel in the action log (empty: its moves
    // are not logged). ARowsShowSelection: each row takes its object's
    // selection when the list is refilled. AFrozenWhileUpdating: the list
    // does not paint during an update (its rows stay, and changes meanwhile
    // reach them one by one).
    TqvFolderSidePanel(QWidget* ANavBar, const QString& AName, const QString& ATitle, const QString& AFolderName,
                       int ATextId, const QString& ALogName, bool ARowsShowSelection, bool AFrozenWhileUpdating);

    // The four move buttons at the end of the bar (tips ATextId + 6 to 9).
    void AddMoveCommands(QToolBar* ABar, bool AVisible);
    // The name of a new folder, asked in a box of the caption: false
    // without a job (said in a message) or when cancelled.
    static bool AskNewFolderName(const QString& ACaption, QString& AName);
    // Deletes the objects, last first; a folder takes its contents, and an
    // object inside another one of the list goes with that one.
    static void DeleteListed(TqvSimpleTreeObjectList* AList);

    // The list and the search box; set by the panel as it is built.
    TqvcxTreeList* FFolderList = nullptr;
    TSearchRow FSearch;

    // After a refill, and for an object added below the folder (its row
    // made when the folder shows it).
    virtual void Refilled() {}
    virtual void FolderObjectAdded(TqvTreeObject* AObject, TqvTreeObject* AFolder) = 0;
    // The commands of the Insert, Delete and F2 keys.
    virtual void InsertKeyCommand() = 0;
    virtual void DeleteKeyCommand() = 0;
    virtual void PropertiesKeyCommand() = 0;

private:
    void LogMove(const char* AButton) const;

    QString FFolderName;
    int FTextId;
    QString FLogName;
    bool FRowsShowSelection;
    bool FFrozenWhileUpdating;
    bool FListFrozen = false;
};
