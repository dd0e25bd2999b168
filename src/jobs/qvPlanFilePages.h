#pragma once
// The two wizard pages that choose plan files and how they become pages:
// the file page (a folder box, Browse and a lazy check tree of the folder's
// plan files and sub-folders) and the conversion page (PDF conversion,
// multi-page TIFF splitting, downsizing and the page-name formula). The
// pages themselves are made by CreatePagesFromFile (pages/qvPageCreation).
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QWizardPage>
#include <functional>
#include <memory>

#include "pages/qvPageCreation.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QThread;
class QTimer;
class TWaitForm;
struct TqvPlanFolderListing;
struct TqvPlanFileEntry;

// The conversion page's decision by the lower-case extension: "tif" (.tif,
// .tiff, .ose, .pln), "pdf", "cpc", "djvu", "cal", or empty.
QString PlanFileType(const QString& AFileName);

// A folder holds a sub-folder or a plan file of a registered kind (not
// recursive).
bool GetFolderHasSubItems(const QString& AFolder);

// The check tree of a folder's plan files: folders and files of registered
// kinds only, each folder listed when it is expanded or checked. Checking
// a node gives its whole content the same state.
class TqvPlanFileList : public QTreeWidget
{
    Q_OBJECT
public:
    enum { PathRole = Qt::UserRole + 1, KindRole };
    explicit TqvPlanFileList(QWidget* AParent = nullptr);
    ~TqvPlanFileList() override;

    // Clears the list and lists the folder's top level.
    void SetBrowsedFolder(const QString& AFolder);
    // The same, with the folder read on a worker thread: the list is empty
    // until the entries arrive, and a later call drops an earlier listing.
    // A large or slow folder never stalls the window.
    void ListBrowsedFolderInBackground(const QString& AFolder);
    QString BrowsedFolder() const { return FBrowsedFolder; }
    // Lists a folder node's entries (nil: the top level), in the order the
    // file system gives them.
    void ExpandFolder(QTreeWidgetItem* ANode);
    // The captions from the top node down joined by "/".
    QString RelativePath(const QTreeWidgetItem* ANode) const;
    // A file node's full path; empty for a folder.
    static QString FilePath(const QTreeWidgetItem* ANode);
    static bool Checked(const QTreeWidgetItem* ANode) { return ANode->checkState(0) == Qt::Checked; }
    // The node and everything below it take the state; folders are listed
    // as they are reached. After 1000 ms a wait window "Loading File
    // List..." with Cancel shows; Cancel keeps the states set so far.
    void CascadeCheck(QTreeWidgetItem* ANode, bool AChecked);
    // Every node now in the list.
    void SetAllChecked(bool AChecked);
    // Every node of the list, depth first in list order.
    QList<QTreeWidgetItem*> AllNodes() const;
    // The checked file nodes, in list order.
    QList<QTreeWidgetItem*> CheckedFiles() const;
    bool AnyChecked() const;
    // Checks exactly the listed file nodes whose full path is in AFiles.
    void CheckOnly(const QStringList& AFiles);

    // Milliseconds, for the wait window's delay (tests put a clock here).
    std::function<qint64()> Clock;
    // Called at every visit of a cascade, after the wait window could show
    // (tests press Cancel here).
    std::function<void()> OnVisit;
    // The wait window of the running cascade; nil when none shows.
    TWaitForm* WaitWindow() const { return FWaitWindow; }
    bool WaitWindowShown() const { return FWaitWindowShown; }

private:
    void ItemChanged(QTreeWidgetItem* AItem, int AColumn);
    void ItemExpanding(QTreeWidgetItem* AItem);
    void AttachEvents(bool AAttach);
    // Makes the rows of a folder's entries under ANode (nil: the top level).
    void AddEntryNodes(QTreeWidgetItem* ANode, const QList<TqvPlanFileEntry>& AEntries);
    void StopListing();

    QString FBrowsedFolder;
    // The background listing in progress, nil when none.
    std::shared_ptr<TqvPlanFolderListing> FListing;
    QList<QThread*> FListingThreads;
    TWaitForm* FWaitWindow = nullptr;
    bool FWaitWindowShown = false;
    bool FWaitCancel = false;
    QMetaObject::Connection FChanged;
    QMetaObject::Connection FExpanding;
};

// The file page: `BrowseFolder`, Browse, the list, Check All, Uncheck All.
// Leaving it with nothing checked asks first.
class TqvPlanFileSelectPage : public QWizardPage
{
    Q_OBJECT
public:
    // ALastBrowseSetting: where the folder box's folder is kept.
    TqvPlanFileSelectPage(const QString& ALastBrowseSetting, QWidget* AParent = nullptr);

    void initializePage() override;
    bool validatePage() override;
    void SetFolder(const QString& AFolder);
    void BrowseBtnClick();

    QLabel* lblFolder;
    QComboBox* BrowseFolder;
    QPushButton* BrowseBtn;
    TqvPlanFileList* RzCheckTree1;
    QPushButton* btnCheckAll;
    QPushButton* btnUncheckAll;
    // Files to check when the page is first shown (the caller's choice).
    QStringList DefSelectedFiles;
    // The caller's folder: choosing it again is not kept as the last folder.
    QString StartFolder;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    // Keeps the folder as the last one and lists it, on a worker when
    // ABackground.
    void BrowseFolderPropertiesChange(bool ABackground = false);
    // Typing in the folder box: the folder is listed once the typing pauses,
    // off the window's thread.
    void BrowseFolderTyped();
    QString FLastBrowseSetting;
    QTimer* FTypingPause;
};

// The conversion page.
class TqvPlanFileConvertPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit TqvPlanFileConvertPage(QWidget* AParent = nullptr);

    // Enables the groups for the kinds among AFiles and warns once of a
    // missing CPC converter.
    void EnterPage(const QStringList& AFiles);
    bool validatePage() override;
    // The choices as page creation takes them.
    TqvPageCreationOptions Options() const;

    QGroupBox* grpPDF;
    QLabel* lblConvertTIF;
    QCheckBox* cbConvertPDF;
    QLabel* lblFormat;
    QComboBox* ComboBox1;
    QLabel* lblDPI4TIF;
    QSpinBox* DPI;
    QGroupBox* grpOtherFormat;
    QLabel* lblLoadFormat;
    QCheckBox* cbCPC;
    QCheckBox* cbCAL;
    QCheckBox* cbDJVU;
    QGroupBox* grpMultiPageTIF;
    QCheckBox* cbMultiPageTiff;
    QGroupBox* grpLargeTIF;
    QCheckBox* cbDownsize;
    QGroupBox* grpPageNaming;
    QLabel* lblInstructions;
    QLabel* lblFormula;
    QLineEdit* lePageNameFormula;
    QCheckBox* cbPageNameDefault;

    // The CPC converter's presence (tests replace it).
    static std::function<bool()> CPCToolFound;

private:
    void cbConvertPDFClick();
    void cbPageNameDefaultClick();
    void lePageNameFormulaChange();
};
