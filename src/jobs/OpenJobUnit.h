#pragma once
// The open job dialog: the jobs of one storage at a time as a searchable
// tree with the columns the user chose; open, copy to, move to, delete and
// edit a job; browse for a job folder anywhere on disk (opened through the
// temporary storage "$ACTemp") or a previous version's job folder (handed
// to the import of jobs and templates).
#include "model/qvObjectGuard.h"
#include "shell/forms/qvForm.h"
#include "shell/qvSearchMarks.h"

#include <QString>
#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class TqvcxTreeList;
class TqvTreeObject;

class TOpenJobForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TOpenJobForm(QWidget* AOwner = nullptr);
    ~TOpenJobForm() override;

    // Creates, shows modally and frees the dialog; the dialog opens the job
    // itself.
    static void Execute();
    // Called with every dialog Execute shows, before it runs (tests drive it).
    static std::function<void(TOpenJobForm*)> OnShow;
    // The folder dialog of Browse (caption, start folder); empty when
    // cancelled. Tests put a chooser of their own here.
    static std::function<QString(QWidget* AParent, const QString& ACaption, const QString& AStart)> ChooseFolder;

    void Localize() override;

    // ---- Controls -------------------------------------------------------------------------
    QToolBar* dxRibbon1;
    QWidget* dxBarLocations;
    QButtonGroup* LocationButtons;
    QToolButton* btnDelete;
    QToolButton* btnProperties;
    QToolButton* btnMoveJob;
    QToolButton* btnCopyJob;
    QToolButton* btnColumns;
    QToolButton* btnClose;
    QMenu* MoveJobList;
    QMenu* CopyJobList;
    QLabel* lblSearch;
    QLineEdit* Edit1;
    TqvcxTreeList* cxTreeList1;
    QLabel* Label1;
    QPushButton* btnShowMeHow;
    QPushButton* btnBrowse;
    QPushButton* OpenBtn;
    QPushButton* btnCancel;

    TqvGuardedRef<TqvTreeObject> SelectedStorage;

    // ---- Operations -------------------------------------------------------------------------
    // The location buttons, in storage order, and the Move To and Copy To
    // entries (each the storage's name).
    QList<QToolButton*> LocationButtonList() const;
    void LocationButtonClick(TqvTreeObject* AStorage);
    // Rebuilds the list for the search text.
    void Edit1Change();
    void OpenBtnClick();
    void btnBrowseClick();
    // Browse with a chosen folder (the dialog's part after the folder
    // dialog): true when the dialog is to close.
    bool BrowseFolder(const QString& AFolder);
    void btnDeleteClick();
    void btnPropertiesClick();
    void btnMoveJobClick(TqvTreeObject* AStorage);
    void btnCopyJobClick(TqvTreeObject* AStorage);
    void btnColumnsClick();
    void SaveGridLayout();
    // The saved columns; without any saved, the columns "Name" and
    // "Description".
    void LoadGridLayout();
    void LoadObjectEvent(TqvTreeObject* AObject);
    bool OpenBrowsedForJob(const QString& sJobPath, const QString& sJobName);
    // Splits a job folder into the folder that holds it and its name:
    // "/Work/Jobs/Job 12/" gives "/Work/Jobs" and "Job 12". False when no
    // separator stands before the last segment.
    static bool ExtractJobAndPathFromFolder(QString& sFolder, QString& sJobName);
    // True when a whole segment of the path names a folder inside a job
    // ("pages", "takeoff", "autolists", "remembervalues", any case).
    static bool IsInsideJobFolder(const QString& AFolder);
    void StoreArchiveToUserSettings(const QString& sFolder);
    bool GetArchiveFolder_Settings(QString& sFolder);
    // The object of the focused row; nil when none.
    TqvTreeObject* FocusedObject() const;
    const TqvSearchMarks& Marks() const { return FMarks; }

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void FormCreate();
    void FormDestroy();
    TqvTreeObject* DialogSettings() const;
    void SearchItems(TqvTreeObject* AFolder, const QString& AText);
    void FlagObject(TqvTreeObject* AObject, TqvSearchFlag AFlag);
    void AddNode(class TqvcxTreeListNode* AParent, TqvTreeObject* AObject);
    void ClearList();
    bool FCreating = true;
    TqvSearchMarks FMarks;
    TqvGuardedRef<TqvTreeObject> FJobs;
    QList<class TqvcxTreeListNode*> FMatchedNodes;
};
