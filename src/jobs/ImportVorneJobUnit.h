#pragma once
// "Import Vorne Job": reads a job archive (".VorneJob") into the "Jobs"
// folder of a storage the user picks, under a name the user may change, and
// opens the imported job. The first sheet asks for the location and the
// name, the second shows the progress with a Cancel button.
//
// When the archive's job is already in the tree (other than as the job being
// overwritten), every object below the imported job gets a new GUID and the
// formulas that name those objects by "{GUID}" follow them. Otherwise the
// archive's GUIDs are kept and objects below the target job with those GUIDs
// are reloaded in place. An archive never reaches beyond its target job: the
// name is one direct child of the Jobs folder, only objects below the target
// job are reused, storage, alias, root and settings classes are refused.
// Cancel undoes what the import did.
#include "model/qvCopyMove.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <pugixml.hpp>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class TqvArchiveTreeReader;
class TqvStorage;
class TqvTreeObject;
class TWaitForm;

class TImportVorneJobForm : public QDialog
{
    Q_OBJECT
public:
    explicit TImportVorneJobForm(QWidget* AOwner = nullptr);
    ~TImportVorneJobForm() override;

    // Reads the archive and shows the dialog; true when it closed with OK.
    static bool Execute(const QString& AFileName);

    // Fills the location list: every child of \Storages holding "Jobs".
    void FormCreate();
    // The import (the OK button). Leaves the dialog open only when the name
    // is refused.
    void btnOkClick();
    void BitBtn1Click() { FCancel = true; }
    // Shows an object's full path in Label1 (loading and type application).
    void LoadObjectEvent(TqvTreeObject* AObject);
    void Localize();

    // Set by Execute: the open archive and its parsed tree (not owned).
    TqvArchiveTreeReader* FZip = nullptr;

    QStackedWidget* PageControl1;
    QWidget* TabSheet1;
    QLabel* lblLocation;
    QComboBox* cmbJobLocations;
    QLabel* lblName;
    QLineEdit* Edit1;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QWidget* TabSheet2;
    QLabel* Label2;
    QLabel* Label1;
    QProgressBar* JvProgressBar1;
    QPushButton* BitBtn1;

    void reject() override;

    // The job the last OK imported (nil when none or when cancelled).
    TqvTreeObject* ImportedJob() const;

private:
    void DoLoadChildren(pugi::xml_node ANode, TqvTreeObject* AObject);
    void ImportPayloads(TqvTreeObject* AObject);
    void Phase(const QString& APhase);
    void KeepStoredFile(const QString& AFileName);
    void RestoreStoredFiles();

    bool FCancel = false;
    bool FImporting = false;
    // The elements read so far (the progress bar's position).
    int FProgress = 0;
    bool FNewGUIDs = false;
    TqvTreeObject* FJob = nullptr;
    QString FJobGUID;
    TqvStorage* FStorage = nullptr;
    std::unique_ptr<TqvGUIDMap> FOriginalGUIDList;
    // Stored payload files the import replaced, with their former bytes (an
    // empty entry for one it made): a cancel puts them back.
    QList<QPair<QString, QByteArray>> FReplacedFiles;
    QList<QString> FMadeFiles;
};
