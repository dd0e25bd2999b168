#pragma once
// The "New List" wizard: makes one list data source under \Lists (made
// when missing): the tables of a database file (a list storage), a query
// list given by a connection string and an SQL text, or a simple list whose
// lines are typed afterwards in the lists work area. The object is made in
// its own posted change group "New List".
#include <QWizard>
#include <QWizardPage>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QToolButton;
class TqvcxConnectionStringEdit;
class TqvTreeObject;

class TNewListForm : public QWizard
{
    Q_OBJECT
public:
    enum { wpSelect, wpAccess, wpDatabase, wpSimple };

    explicit TNewListForm(QWidget* AOwner = nullptr);
    // Runs the wizard; the created list object when it closed with OK, else
    // nil.
    static TqvTreeObject* Execute(QWidget* AOwner = nullptr);
    // The object made by the last page (nil until then).
    TqvTreeObject* Item() const { return FItem; }
    // Makes the object of the chosen kind's page; true when made.
    bool CreateItem(int APage);

    QWizardPage* PageSelect = nullptr;
    QWizardPage* PageAccess = nullptr;
    QWizardPage* PageDatabase = nullptr;
    QWizardPage* PageSimple = nullptr;
    QRadioButton* btnAccess = nullptr;
    QRadioButton* btnQuery = nullptr;
    QRadioButton* btnSimple = nullptr;
    QLabel* lblSelectAccess = nullptr;
    QLineEdit* MSAccessFileName = nullptr;
    QToolButton* MSAccessBrowse = nullptr;
    QLabel* lblName = nullptr;
    QLineEdit* txtName = nullptr;
    QLabel* lblConnStr = nullptr;
    TqvcxConnectionStringEdit* txtConnectionString = nullptr;
    QLabel* lblSQL = nullptr;
    QPlainTextEdit* txtSQL = nullptr;
    QLineEdit* cxTextEdit1 = nullptr;

    // The file filter of the database file chooser.
    static const QString cFileFilter;

private:
    TqvTreeObject* FItem = nullptr;
};
