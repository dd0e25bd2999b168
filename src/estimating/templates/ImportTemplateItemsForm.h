#pragma once
// "Import Template Items": reads a template archive into a new template tab
// (a "Folder" item under a storage's "Templates" folder) or, under the name
// "Types" in any letter case, into \Types. Every imported object gets a new
// GUID; the target keeps its own; property GUIDs stay as the archive has
// them. Payloads go to the nearest storage above the target.
#include <QDialog>

#include <pugixml.hpp>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TqvArchiveTreeReader;
class TqvStorage;
class TqvTreeObject;

class TImportTemplateItemsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TImportTemplateItemsForm(QWidget* AOwner = nullptr);

    // Reads the archive, shows the dialog and imports on OK; true when the
    // dialog closed with OK.
    static bool Execute(const QString& AFileName);

    // The storages under \Storages that hold "Templates".
    void FormCreate();
    void btnOkClick();
    void Localize();

    // Set by Execute: the open archive and its tree (not owned).
    TqvArchiveTreeReader* FZip = nullptr;

    QLabel* lblLocation;
    QComboBox* cmbTemplateLocations;
    QLabel* lblName;
    QLineEdit* Edit1;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // The tab the last OK imported into (nil when none).
    TqvTreeObject* Target = nullptr;

private:
    void Import(TqvTreeObject* ATarget, bool AIsTypes);
    void ReadChildren(pugi::xml_node AElement, TqvTreeObject* AObject, TqvTreeObject* ATab, TqvStorage* AStorage);
};
