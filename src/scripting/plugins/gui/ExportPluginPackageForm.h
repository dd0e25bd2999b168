#pragma once
// The export wizard of plugin packages: name, version, build, description,
// optional terms and required program version, then one page per section
// (templates, types, lists, estimating layouts, report layouts, scripts /
// plugins) with a tree of check boxes, the ready page, the exporting page
// and the complete page. The choices are kept below "\Settings\Saved Plugin
// Exports" so that the same selection can be exported again.
#include "model/qvTreeObjects.h"

#include <QWizard>
#include <pugixml.hpp>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TqvPluginPackageBuilder;

// After how many milliseconds a template load shows its wait window
// "Loading..." (1000).
extern int gPluginPackageLoadingDelayMs;

class TExportPluginPackageForm : public QWizard
{
    Q_OBJECT
public:
    enum TPage {
        wpWelcome,
        wpTerms,
        wpTemplates,
        wpTypes,
        wpLists,
        wpEstimatingLayouts,
        wpReportLayouts,
        wpScriptsPlugins,
        wpReadyToExport,
        wpExporting,
        wpComplete
    };
    explicit TExportPluginPackageForm(QWidget* AOwner = nullptr);
    ~TExportPluginPackageForm() override;

    // Shows the wizard modally: the package's file name when it ended on the
    // complete page (DoUpload from "Upload to plugin store"), else empty.
    static QString Execute(bool& DoUpload);

    // Fills the first page from a saved configuration (nil: none).
    void LoadSavedPluginSetting(TqvTreeObject* ASetting);
    // The tree of a section page (0 to 5 in the order of the package).
    QTreeWidget* SectionTree(int ASection) const { return FTrees[ASection]; }
    // The section trees' nodes filled now (they fill when first shown).
    void FillSectionTree(int ASection);
    // The tree node showing the object, nil when none is present.
    QTreeWidgetItem* NodeOf(int ASection, const TqvTreeObject* AObject) const;
    static TqvTreeObject* ObjectOf(const QTreeWidgetItem* ANode);
    // Whether the node is checked and every child node it has is fully
    // checked (a template node whose children are not loaded is not).
    bool IsFullyChecked(const QTreeWidgetItem* ANode) const;
    // Writes the package to the file; false when cancelled (nothing is
    // written then). Raises EqvException when writing fails.
    bool ExportTo(const QString& AFileName);
    // The objects whose connection passwords were left out of the package.
    QStringList PasswordsLeftOut() const { return FPasswordsLeftOut; }

    int MajVer = 1;
    int MinVer = 0;
    QString Build;
    bool FCancel = false;
    TqvTreeObject* FLoadSavedPluginSetting = nullptr;
    QString FileName;

    // First page.
    QLineEdit* edtPluginName = nullptr;
    QLineEdit* edtMajVer = nullptr;
    QLineEdit* edtMinVer = nullptr;
    QLineEdit* edtBuild = nullptr;
    QPlainTextEdit* memDescription = nullptr;
    QCheckBox* chkRequireTerms = nullptr;
    QCheckBox* chkRequireVersion = nullptr;
    QLineEdit* edtRequiredVersion = nullptr;
    QPushButton* btnLoadPrevious = nullptr;
    QListWidget* lstSavedExports = nullptr;
    QLabel* lblHint = nullptr;
    // Terms page.
    QPlainTextEdit* memTerms = nullptr;
    // Ready, exporting and complete pages.
    QLabel* lblReady = nullptr;
    QLabel* lblSection = nullptr;
    QLabel* lblObject = nullptr;
    QLabel* lblCanceled = nullptr;
    QLabel* lblTryAgain = nullptr;
    QLabel* lblCompleteFileName = nullptr;
    QLabel* lblPasswords = nullptr;
    QCheckBox* chkUpload = nullptr;

    // The wait window of a long template load, while shown.
    QWidget* LoadingWindow() const { return FLoadingWindow; }

    int nextId() const override;
    bool validateCurrentPage() override;

public slots:
    void reject() override;

protected:
    void initializePage(int AId) override;

private:
    friend class TExportPage;
    void ShowHint();
    void HideHint();
    void ToggleSavedList();
    void SavedListPicked(int ARow);
    void ButtonsFor(int AId);
    void StartExport();
    void RunExport();
    // Tree filling.
    QTreeWidgetItem* AddNode(QTreeWidgetItem* AParent, QTreeWidget* ATree, TqvTreeObject* AObject);
    void AddFolderChildren(QTreeWidgetItem* AParent, QTreeWidget* ATree, TqvTreeObject* AObject, bool AAll);
    void LoadTemplateChildren(QTreeWidgetItem* ANode);
    bool LoadTemplateSubtree(QTreeWidgetItem* ANode, class QElapsedTimer& ATimer);
    void NodeChanged(QTreeWidgetItem* ANode);
    void SetSubtreeState(QTreeWidgetItem* ANode, Qt::CheckState AState);
    void RestoreChecks(int ASection);
    // The export.
    TqvTreeObject* SavedSetting();
    void Add(int ASection, QTreeWidgetItem* ANode, pugi::xml_node ARoot, QStringList& ALines);
    pugi::xml_node FindOrAdd(int ASection, QTreeWidgetItem* ANode, pugi::xml_node AParent, bool AOverwrite);
    void AddPayloads(int ASection, QTreeWidgetItem* ANode, TqvTreeObject* AObject);
    QString NodePath(QTreeWidgetItem* ANode) const;

    QTreeWidget* FTrees[6] = {};
    bool FFilled[6] = {};
    int FUpdatingChecks = 0;
    bool FExporting = false;
    bool FCancelShown = false;
    bool FLoadCancelled = false;
    bool FFileChosen = false;
    QWidget* FLoadingWindow = nullptr;
    TqvPluginPackageBuilder* FBuilder = nullptr;
    QStringList FPasswordsLeftOut;
    class QTimer* FHintTimer = nullptr;
};
