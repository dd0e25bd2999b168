#pragma once
// The "New Template Tab" dialog: pick a storage that holds templates and
// type a name; the tab object is made in that storage's "Templates" folder.
// The caller opens and posts the change group around Execute.
#include "model/qvObjectGuard.h"
#include "shell/forms/qvForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TqvTreeObject;

class TNewTemplateTabForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TNewTemplateTabForm(QWidget* AOwner = nullptr);

    // Shows the dialog modally; the new tab object (a TqvItem without type,
    // named by the edit, the class's default name when empty), or nil when
    // cancelled or no storage was chosen. With no storage holding templates
    // the user is told how to add one (cNoTemplateStorage) and nothing shows.
    static TqvTreeObject* Execute();
    static const QString cNoTemplateStorage;
    // The storage of an entry (nil when none or gone).
    TqvTreeObject* StorageOfEntry(int AIndex) const;

    void Localize() override;

    QLabel* lblStorage = nullptr;
    QComboBox* cboStorage = nullptr;
    QLabel* lblName = nullptr;
    QLineEdit* edtName = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
