#pragma once
// "Quarvelle - Import Jobs and Templates": the wizard that brings the jobs
// and templates of version 8 into this version. It finds the version-8
// folders through the registry, lists their jobs (and jobs browsed for),
// shows the version-8 templates as check trees, and on its importing page
// runs the import (Import8Run.cpp) while writing a progress log.
#include "jobs/import8/qvImport8Objects.h"
#include "jobs/import8/qvImport8Tree.h"
#include "model/qvChangeGroups.h"

#include <QHash>
#include <QWizard>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWizardPage;
class TqvTreeObject;

// A template check tree: tri-state check boxes over an arranging tree of
// version-8 templates, one tree item per node.
class TqvImport8CheckTree
{
public:
    explicit TqvImport8CheckTree(QTreeWidget* AView) : View(AView) {}
    void Clear();
    // Rebuilds the view from the arranging tree, every node unchecked.
    void Mirror();
    // The nodes whose check state is checked or partly checked, parents
    // before their children.
    std::vector<TMyTreeNode*> CheckedNodes() const;
    TMyTreeNode* NodeOf(QTreeWidgetItem* AItem) const { return FNodes.value(AItem, nullptr); }
    QTreeWidgetItem* ItemOf(TMyTreeNode* ANode) const { return FItems.value(ANode, nullptr); }

    QTreeWidget* View;
    std::unique_ptr<Tqv8ArrangingTree> Tree = std::make_unique<Tqv8ArrangingTree>();

private:
    QHash<QTreeWidgetItem*, TMyTreeNode*> FNodes;
    QHash<TMyTreeNode*, QTreeWidgetItem*> FItems;
};

// A version-8 job number or file name as one object name: "\", "/" and
// control characters become "_", as does a leading "{" or "!" (a GUID or a
// reference in a path), blanks around it go; a name of dots or
// blanks only (or none) gives AFallback the same way.
QString Import8ObjectName(const QString& AText, const QString& AFallback);
// AName when no child of AFolder has it (ignoring case), else the first free
// of AName + "-1", "-2", ...
QString Import8FreeName(TqvTreeObject* AFolder, const QString& AName);

class TImport8Form : public QWizard, public TImport8ItemProcessing
{
    Q_OBJECT
public:
    enum { wpWelcome, wpLocations, wpJobs, wpTemplates, wpReady, wpImporting, wpComplete };
    // The job list's columns.
    enum { colCheck, colNumber, colDescription, colFrom, colTo, colFolder };

    explicit TImport8Form(QWidget* AOwner = nullptr);
    ~TImport8Form() override;

    // Shows the wizard modally over the main window.
    static void Execute();
    // Called with every wizard Execute shows, before it runs (tests drive it).
    static std::function<void(TImport8Form*)> OnShow;
    // The folder dialog of "Add Job by Browsing"; empty when cancelled.
    static std::function<QString(QWidget* AParent)> ChooseFolder;

    int nextId() const override;
    bool validateCurrentPage() override;
    void reject() override;

    // ---- Controls ---------------------------------------------------------------------------
    QLabel* Label4;
    QLabel* Label3;
    QLabel* Label8;
    QLabel* Label1;
    QLabel* Label2;
    QCheckBox* cbJobLocal;
    QLabel* lblJobLocal;
    QComboBox* cmbJobLocal;
    QCheckBox* cbJobNetwork;
    QLabel* lblJobNetwork;
    QComboBox* cmbJobNetwork;
    QCheckBox* cbJobArchive;
    QLabel* lblJobArchive;
    QComboBox* cmbJobArchive;
    QCheckBox* cbTemplateLocal;
    QLabel* lblTemplateLocal;
    QComboBox* cmbTemplateLocal;
    QCheckBox* cbTemplateNetwork;
    QLabel* lblTemplateNetwork;
    QComboBox* cmbTemplateNetwork;
    QTreeWidget* cxTreeList1;
    QPushButton* btnJobsCheckAll;
    QPushButton* btnJobsCheckNone;
    QPushButton* Button3;
    QLabel* Label6;
    QTreeWidget* RzCheckTree1;
    QLabel* Label7;
    QTreeWidget* RzCheckTree2;
    QLabel* Label9;
    QLabel* Label13;
    QLabel* Label14;
    QListWidget* lbImporting;
    QLabel* Label11;
    QLabel* Label12;
    QLabel* Label10;
    QListWidget* ListBox2;
    QProgressBar* ProgressBar1;
    TqvImport8CheckTree LocalTemplates;
    TqvImport8CheckTree NetworkTemplates;

    // ---- Handlers ---------------------------------------------------------------------------
    void FormCreate();
    void wpLocationsEnterPage();
    void cbJobLocalClick();
    void wpJobsPage();
    void btnJobsCheckAllClick(bool ACheck);
    void Button3Click();
    void wpTemplatesPage();
    void wpReadyPage();
    void wpCompletePage();
    // Adds a job row (checked).
    void AddJobRow(const QString& ANumber, const QString& AName, const QString& AFrom, const QString& ATo,
                   const QString& AFolder);
    // Fills a template check tree from the files; false when cancelled
    // (the tree is then empty). Encrypted templates are left out.
    bool LoadTemplates(const QString& APath, const QStringList& FileList, bool& Cancel, QProgressBar* AProgressBar,
                       TqvImport8CheckTree& ATreeView);

    // ---- The log ----------------------------------------------------------------------------
    // Each changes the list, scrolls to its end and processes pending
    // messages, so that Cancel is seen.
    void AddImportLine(const QString& AString);
    void UpdateLastImportLine(const QString& AString) override;
    void AppendLastImportLine(const QString& AString);
    QStringList ImportLines() const;

    // ---- The run (Import8Run.cpp) -------------------------------------------------------------
    void wpImportingPage();
    void PostingChangesEvent(TChangeType AType, TqvTreeObject* AObject);
    bool Running() const { return FRunning; }

    int JobCount = 0;
    int JobNum = 0;
    int ImportedJobs = 0;
    int LocalTemplateCount = 0;
    int NetworkTemplateCount = 0;
    int TemplateNum = 0;
    int ImportedTemplates = 0;
    // The failure that ended the last run; empty when none.
    QString Failure;

private:
    void CurrentPageChanged(int AId);
    void UpdateButtons(int AId);
    void ProcessLogMessages();
    // The run's parts; a Cancel seen at a log line leaves them by an
    // exception that the run catches.
    void RunJobs(Tqv8GUIDList& OriginalGUIDPageList, Tqv8GUIDList& SectionLabelList);
    void ImportJob(int ARow, Tqv8GUIDList& OriginalGUIDPageList, Tqv8GUIDList& SectionLabelList);
    void ImportJobContent(TqvTreeObject* AJob, const QString& AFolder, Tqv8GUIDList& OriginalGUIDPageList,
                          Tqv8GUIDList& SectionLabelList);
    void ImportPages(TqvTreeObject* AJob, const QString& AFolder, Tqv8GUIDList& OriginalGUIDPageList);
    void ImportEstimating(TqvTreeObject* AJob, const QString& AFolder, Tqv8GUIDList& OriginalGUIDPageList,
                          Tqv8GUIDList& SectionLabelList);
    void ImportNotes(const QString& AFolder, Tqv8GUIDList& OriginalGUIDPageList, Tqv8GUIDList& SectionLabelList);
    void ImportDimensions(const QString& AFolder, Tqv8GUIDList& OriginalGUIDPageList);
    void ImportOverlays(const QString& AFolder, Tqv8GUIDList& OriginalGUIDPageList);
    void ImportAttachments(TqvTreeObject* AJob, const QString& AFolder);
    void FinishJob(TqvTreeObject* AJob);
    void RunTemplates();
    void ImportTemplateTree(TqvImport8CheckTree& ATree, QComboBox* AStorage, int ACount, const QString& AKind);
    // The log operations of the run: leave the run when cancelled.
    void Line(const QString& AString);
    void Last(const QString& AString);
    void Append(const QString& AString);
    void StopIfCanceled();

    QHash<int, QWizardPage*> FPages;
    int FLastPage = -1;
    bool FJobsArmed = false;
    bool FRunning = false;
};
