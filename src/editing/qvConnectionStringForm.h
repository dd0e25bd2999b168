#pragma once
// The data-source prompt of connection texts: a database file, a PostgreSQL
// server (host, port, database, user, password) or an ODBC text. It reads
// the text it is given and returns the stored form the database storages
// read ("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=<file>;...",
// "Host=...;Port=...;Database=...;User ID=...;Password=...;", or the ODBC
// text as typed). Accepted without a change, the text comes back as it was.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QSpinBox;
class QStackedWidget;

class TConnectionStringForm : public QDialog
{
    Q_OBJECT
public:
    explicit TConnectionStringForm(QWidget* AParent = nullptr);

    // Fills the fields from a connection text.
    void SetConnectionString(const QString& AText);
    // The text of the fields; the original one while nothing was changed.
    QString ConnectionString() const;

    // Shows the prompt with AText; true with the new text on OK.
    static bool Execute(QWidget* AParent, QString& AText);

    QComboBox* cboKind;
    QLineEdit* edtFile;
    QLineEdit* edtHost;
    QSpinBox* edtPort;
    QLineEdit* edtDatabase;
    QLineEdit* edtUser;
    QLineEdit* edtPassword;
    QLineEdit* edtODBC;

private:
    void Browse();
    QStackedWidget* FPages;
    QString FOriginal;
    bool FChanged = false;
};
