#pragma once
// "Select Storage": picks one of the storages that hold a "Jobs" folder, for
// a job that comes in from outside.
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

class TSelectStorageForm : public QDialog
{
public:
    explicit TSelectStorageForm(QWidget* AOwner = nullptr);

    // Shows the dialog modally; the chosen storage's name after OK, else
    // the empty text (also when no storage holds a "Jobs" folder).
    static QString Execute(QWidget* AOwner);

    // Fills the list with the storages under "Storages" that hold a "Jobs"
    // folder (name ignoring case, child lists loaded as needed).
    void FormCreate();
    // The name of the chosen storage; empty when there is none.
    QString SelectedStorage() const;

    QLabel* Label1;
    QComboBox* ComboBox1;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};
