/*
 * Turns a connection text into editable fields and back. SetConnectionString has the text
 * translated, selects the page for its kind and keeps the original; the constructor's connections
 * set FChanged as soon as the user edits something. ConnectionString looks at that flag first:
 * unset, it returns the original text, set, it composes a new one from the visible page alone. The
 * static Execute runs these steps in order around the modal dialog.
 */
#include "editing/qvConnectionStringForm.h"

#include "base/qvFileChooserService.h"
#include "storage/qvDBConnection.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// The numbers serve both as entries of cboKind and as pages of FPages, so the items and the
// addWidget calls in the constructor must keep this order.
enum { pgFile, pgServer, pgODBC };
constexpr int cDefaultPort = 5432;

// A value written into a "Name=Value;" text: quoted when it holds a ";" or
// begins with a quote or blank.
QString PairValue(const QString& AValue)
{
    // A bare ";" would end the pair early: the file C:\a;b.mdb is written as "C:\a;b.mdb" with the
    // quotes, while C:\a.mdb stays bare. Leading blanks are quoted too, but an empty value gets no
    // quotes.
    if (AValue.contains(QLatin1Char(';')) || AValue.startsWith(QLatin1Char('"')) ||
        AValue.startsWith(QLatin1Char('\'')) || AValue.startsWith(QLatin1Char(' ')))
        return QLatin1Char('"') + AValue + QLatin1Char('"');
    return AValue;
}
} // namespace

TConnectionStringForm::TConnectionStringForm(QWidget* AParent) : QDialog(AParent)
{
    setWindowTitle(tr("Data Link Properties"));
    auto* layout = new QVBoxLayout(this);
    cboKind = new QComboBox(this);
    cboKind->addItems({tr("Database file"), tr("PostgreSQL server"), tr("ODBC")});
    layout->addWidget(cboKind);
    FPages = new QStackedWidget(this);
    layout->addWidget(FPages);

    auto* filePage = new QWidget(FPages);
    auto* fileRow = new QHBoxLayout(filePage);
    fileRow->setContentsMargins(0, 0, 0, 0);
    edtFile = new QLineEdit(filePage);
    auto* browse = new QPushButton(tr("Browse..."), filePage);
    browse->setObjectName(QStringLiteral("btnBrowse"));
    fileRow->addWidget(edtFile);
    fileRow->addWidget(browse);
    FPages->addWidget(filePage);

    auto* serverPage = new QWidget(FPages);
    auto* form = new QFormLayout(serverPage);
    form->setContentsMargins(0, 0, 0, 0);
    edtHost = new QLineEdit(serverPage);
    edtPort = new QSpinBox(serverPage);
    edtPort->setRange(1, 65535);
    edtPort->setValue(cDefaultPort);
    edtDatabase = new QLineEdit(serverPage);
    edtUser = new QLineEdit(serverPage);
    edtPassword = new QLineEdit(serverPage);
    edtPassword->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Host:"), edtHost);
    form->addRow(tr("Port:"), edtPort);
    form->addRow(tr("Database:"), edtDatabase);
    form->addRow(tr("User name:"), edtUser);
    form->addRow(tr("Password:"), edtPassword);
    FPages->addWidget(serverPage);

    auto* odbcPage = new QWidget(FPages);
    auto* odbcForm = new QFormLayout(odbcPage);
    odbcForm->setContentsMargins(0, 0, 0, 0);
    edtODBC = new QLineEdit(odbcPage);
    edtODBC->setPlaceholderText(QStringLiteral("DSN=...;"));
    odbcForm->addRow(tr("Connection:"), edtODBC);
    FPages->addWidget(odbcPage);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &TConnectionStringForm::Browse);
    // The combo index is passed straight on as the page index, so choosing an entry shows its
    // fields without any mapping.
    connect(cboKind, qOverload<int>(&QComboBox::currentIndexChanged), FPages, &QStackedWidget::setCurrentIndex);
    // Any edit makes the fields the answer.
    const auto changed = [this] { FChanged = true; };
    connect(cboKind, qOverload<int>(&QComboBox::currentIndexChanged), this, changed);
    // textEdited fires for typing but not for setText, so filling the line edits from code does
    // not count as a change. The combo and the spin box have no such distinction, which is why
    // SetConnectionString blocks their signals.
    for (QLineEdit* e : {edtFile, edtHost, edtDatabase, edtUser, edtPassword, edtODBC})
        connect(e, &QLineEdit::textEdited, this, changed);
    connect(edtPort, qOverload<int>(&QSpinBox::valueChanged), this, changed);
}

void TConnectionStringForm::SetConnectionString(const QString& AText)
{
    const TqvDBTarget t = TranslateConnectionString(AText);
    // With the signals blocked, selecting the kind and the port here does not set FChanged. It
    // also cuts the link from the combo to the page stack, so the page has to be switched by hand
    // below.
    const QSignalBlocker kind(cboKind);
    const QSignalBlocker port(edtPort);
    switch (t.Kind) {
    case dbkPostgreSQL:
        cboKind->setCurrentIndex(pgServer);
        edtHost->setText(t.Host);
        // A text without a usable port shows 5432, which also keeps the value inside the spin
        // box's range of 1 to 65535.
        edtPort->setValue(t.Port > 0 ? t.Port : cDefaultPort);
        edtDatabase->setText(t.DatabaseName);
        edtUser->setText(t.User);
        edtPassword->setText(t.Password);
        break;
    case dbkODBC:
        cboKind->setCurrentIndex(pgODBC);
        // The ODBC text goes into its field whole, not split into parts, and comes back from
        // ConnectionString the same way.
        edtODBC->setText(AText);
        break;
    default:
        cboKind->setCurrentIndex(pgFile);
        edtFile->setText(t.DatabaseName);
        break;
    }
    FPages->setCurrentIndex(cboKind->currentIndex());
    // Set last, once the fields are filled: from here on an untouched dialog answers with exactly
    // this text.
    FOriginal = AText;
    FChanged = false;
}

QString TConnectionStringForm::ConnectionString() const
{
    // Rebuilding could reorder or drop parts that have no field here, so an unedited text is
    // returned as it came. Changing the kind and back again counts as an edit.
    if (!FChanged)
        return FOriginal;
    switch (cboKind->currentIndex()) {
    case pgServer: {
        // Host, port and database are written even when empty, the user only when given: host db,
        // port 5432, database plant and no user or password give
        // "Host=db;Port=5432;Database=plant;".
        QString r = QStringLiteral("Host=") + PairValue(edtHost->text()) + QStringLiteral(";Port=") +
                    QString::number(edtPort->value()) + QStringLiteral(";Database=") + PairValue(edtDatabase->text()) +
                    QLatin1Char(';');
        if (!edtUser->text().isEmpty())
            r += QStringLiteral("User ID=") + PairValue(edtUser->text()) + QLatin1Char(';');
        // Without a password the server's password file serves.
        if (!edtPassword->text().isEmpty())
            r += QStringLiteral("Password=") + PairValue(edtPassword->text()) + QLatin1Char(';');
        return r;
    }
    case pgODBC:
        return edtODBC->text();
    default:
        // No file means no connection text at all, instead of a provider text with an empty data
        // source.
        return edtFile->text().isEmpty()
                   ? QString()
                   : QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") + PairValue(edtFile->text()) +
                         QStringLiteral(";Persist Security Info=False;");
    }
}

void TConnectionStringForm::Browse()
{
    const QString file = FileChooser()->OpenFile(this, edtFile->text());
    if (file.isEmpty())
        return;
    edtFile->setText(file);
    // setText does not raise textEdited, so the flag is set here; without it the chosen file would
    // be ignored and the original text returned.
    FChanged = true;
}

bool TConnectionStringForm::Execute(QWidget* AParent, QString& AText)
{
    TConnectionStringForm form(AParent);
    form.SetConnectionString(AText);
    if (form.exec() != QDialog::Accepted)
        return false;
    // AText is assigned only after OK, so a cancelled prompt leaves the caller's text alone.
    AText = form.ConnectionString();
    return true;
}
