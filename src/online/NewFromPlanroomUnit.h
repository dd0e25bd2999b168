#pragma once
// The wizard that makes a job from a plan room's project document: a check
// tree of the document's folders and drawings, the job's number,
// description, notes, measurement type and location, how drawings are
// converted; Finish downloads the ticked drawings into a temporary folder
// and makes their pages in the job's "Pages". In add-pages mode it works on
// the open job: its drawings already there are grey and fixed, and the
// ticked ones join its pages.
#include "model/qvObjectGuard.h"

#include <QString>
#include <QWizard>
#include <functional>
#include <memory>
#include <vector>

#include <pugixml.hpp>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSpinBox;
class QTemporaryDir;
class QTreeWidget;
class QTreeWidgetItem;
class TqvPageCreationProgressPage;
class TqvTreeObject;
struct TqvPageCreationOptions;

// What a drawing's node keeps: its address, its sync mark and whether the
// plan room has a newer drawing for it.
struct TTreeData
{
    QString Link;
    int SyncCount = 0;
    bool HasNextID = false;
};

class TNewFromPlanroomForm : public QWizard
{
    Q_OBJECT
public:
    enum { wpJobInfo, wpSelectFiles, wpConvert, wpReady, wpCreating };
    enum { DataRole = Qt::UserRole + 1, FixedRole };

    TNewFromPlanroomForm(QWidget* AOwner, bool AAddPages);
    ~TNewFromPlanroomForm() override;

    // Outside add-pages mode aLink is the document's address, fetched behind
    // a wait window; in add-pages mode the open job's kept document is read.
    // AutoCheckNew ticks the drawings new since the last sync. True when the
    // job was made (or the pages added) and is open.
    static bool Execute(const QString& aLink, bool AddPages, bool AutoCheckNew);
    // Asks for a link file; false when none is chosen.
    static bool Execute();
    // The link file dialog (tests put a chooser here); empty when cancelled.
    static std::function<QString(QWidget* AParent)> ChooseLinkFile;
    // Called with every wizard Execute shows, before it runs (tests drive it).
    static std::function<void(TNewFromPlanroomForm*)> OnShow;

    // Fills the tree from the document text (steps after the download);
    // false with the parser's message when it is not a document, or when
    // the wait window was cancelled.
    bool LoadDocument(const QString& AText, bool AutoCheckNew, QString& AError);
    // One "Folder" element's content under ATreeNode (nil: the top level).
    void LoadXMLFolder(const pugi::xml_node& ANode, QTreeWidgetItem* ATreeNode, bool GrayIfExists, bool AddRootToTree,
                       bool AutoCheckNew);

    // A node's data; nil for a folder.
    TTreeData* NodeData(const QTreeWidgetItem* ANode) const;
    // The node's caption and those of its ancestors, from the top, joined
    // by "\".
    static QString TreePath(const QTreeWidgetItem* ANode);
    // Whether the job's "Pages" holds the page of a node's tree path (or,
    // for a split or converted drawing, its first sheet " - 1").
    bool PageExists(TqvTreeObject* AJob, const QString& ATreePath) const;
    // Every node of the tree, depth first in tree order.
    QList<QTreeWidgetItem*> AllNodes() const;
    // Where a node's drawing is downloaded below AFolder: each segment a
    // valid file name ("." and ".." become "-"); empty when that would not
    // lie inside AFolder.
    static QString DownloadTarget(const QString& AFolder, const QTreeWidgetItem* ANode);
    // The files below AFolder: a folder's own files first, then each
    // sub-folder's, depth first, by name.
    static QStringList ListFiles(const QString& AFolder);
    TqvPageCreationOptions Options() const;

    int nextId() const override;
    void reject() override;
    void done(int AResult) override;

    bool Cancel = false;
    bool CancelPlanroomDownload = false;
    QString Link;
    QString LinkData;
    bool AddingPages = false;
    QTreeWidgetItem* FCurrentSetNode = nullptr;

    // ---- Job page ----
    QLineEdit* JobNumber;
    QLineEdit* txtDescription;
    QPlainTextEdit* Memo1;
    QComboBox* cmbMeasurementType;
    QComboBox* cmbJobLocations;
    // ---- Files ----
    QTreeWidget* RzCheckTree1;
    // ---- Conversion ----
    QCheckBox* cbConvertPDF;
    QComboBox* cmbFormat;
    QSpinBox* DPI;
    QCheckBox* cbMultiPageTiff;
    QCheckBox* cbDownsize;
    QCheckBox* cbCPC;
    QCheckBox* cbCAL;
    QCheckBox* cbDJVU;
    // ---- Ready and creating ----
    QLabel* lblReady;
    TqvPageCreationProgressPage* Creating;

    // The job made or added to, once Finish ran.
    TqvGuardedRef<TqvTreeObject> FJob;
    // Files that gave no page, with the reasons.
    QStringList SkippedFiles;

    // A typed character: false (swallowed, with the balloon) for a refused one.
    bool JobNumberKeyPress(QChar AKey);
    // Finish on the ready page: the location, the temporary folder and the
    // downloads; false keeps the wizard open.
    bool PrepareDownload();
    // The creation run of the progress page.
    void WizardFinishButtonClick();

private:
    void FillLocations();
    TqvTreeObject* SelectedStorage() const;
    void ItemChanged(QTreeWidgetItem* AItem);
    void UpdateParentState(QTreeWidgetItem* AFolder);
    void ClearTree();
    TqvTreeObject* MakeJob();
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

    std::vector<std::unique_ptr<TTreeData>> FTreeData;
    QList<TqvGuardedRef<TqvTreeObject>> FLocations;
    std::unique_ptr<QTemporaryDir> FTempDir;
    bool FCascading = false;
    bool FRunning = false;
    bool FRunDone = false;
};
