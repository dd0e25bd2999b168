/*
 * Runs the import of a purchased online takeoff archive as a four-page wizard: login, project,
 * conversion, download. Execute opens the archive and tests the service, the page buttons all pass
 * through NavigateClick, and LOAD starts a timer whose handler does the real run. Before that run,
 * entering the last page asks the service for the address of each archived page and writes stub
 * files, so that the file tree can be listed from disk before anything is downloaded. The rows in
 * Archive.mem_Pages carry the state between the steps: their address field turns from key to real
 * address or to an abort mark, and marked or unchecked rows are dropped. The run then downloads
 * over the stubs, builds and opens the job, links the pages and adds the takeoff. Everything on
 * disk stays below sTmpFolder, and the PIN is masked in the texts that are logged.
 */
#include "online/OLTImportForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvNumberFormat.h"
#include "jobs/NewJobUnit.h"
#include "jobs/qvJobLocations.h"
#include "jobs/qvOpenJobFromDialog.h"
#include "jobs/qvPlanFilePages.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectGuard.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvUserPIN.h"
#include "online/qvHTTP.h"
#include "online/qvOLTJob.h"
#include "online/qvOLTTakeoff.h"
#include "pages/qvPage.h"
#include "shell/MainUnit.h"
#include "shell/forms/qvForm.h"
#include "storage/qvFolderStorage.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QSet>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {
// Serves twice: it is the answer text by which the service refuses a page, and the mark written
// into CRYPT_URL of a row that must not be downloaded. RemoveAbortedFiles finds the rows by this
// mark.
const QString cAborted = QStringLiteral("404");
const QString cNoFiles = QStringLiteral("No file(s) were purchased from online site...");

// The size is derived from the label's own font, so headings follow the application font: 10 pt
// becomes 14 pt.
QLabel* heading(const QString& AText, QWidget* AParent)
{
    auto* l = new QLabel(AText, AParent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    l->setFont(f);
    return l;
}

QLabel* wrapped(const QString& AText, QWidget* AParent)
{
    auto* l = new QLabel(AText, AParent);
    l->setWordWrap(true);
    return l;
}

// The object name equals the member name, so a button can be found with findChild without touching
// its caption, which may change during a run.
QPushButton* navButton(const QString& AText, QWidget* AParent, const char* AName)
{
    auto* b = new QPushButton(AText, AParent);
    b->setObjectName(QString::fromLatin1(AName));
    return b;
}

// Compares cleaned paths as text, so neither path has to exist yet and ".." parts are folded
// before the test. The slash added to the folder keeps a sibling with the same beginning out: for
// "/tmp/ab" the file "/tmp/abc/x.tif" does not match, "/tmp/ab/x.tif" does. The folder itself does
// not count as inside.
bool insideFolder(const QString& AFolder, const QString& APath)
{
    const QString folder = QDir::cleanPath(AFolder) + QLatin1Char('/');
    return QDir::cleanPath(APath).startsWith(folder);
}

// Deletes every file matching AMask below AFolder (AFolder's own files
// included); a file whose path is not longer than the folder's is kept.
void deleteMatching(const QString& AFolder, const QStringList& AMasks)
{
    QDirIterator it(AFolder, AMasks, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.size() > AFolder.size() && insideFolder(AFolder, f))
            QFile::remove(f);
    }
}
} // namespace

// Read from the settings at each call, so a changed address takes effect at the next request
// without reopening the dialog.
QString OnlineTakeoffServiceAddress()
{
    return SettingText(QStringLiteral("OLTAKEOFFADDRESS"), QStringLiteral("https://www.quarvelle.example"));
}

// Returns an empty string when the address may be used, otherwise the sentence to show the user.
// The PIN travels in the query of the request, so https is required; plain http passes only for
// this machine itself.
QString OnlineTakeoffAddressProblem(const QString& AAddress)
{
    const QUrl url(AAddress.trimmed());
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("The online takeoff service address \"%1\" is not a valid address.").arg(AAddress);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return QString();
    if (scheme == QLatin1String("http")) {
        const QString host = url.host().toLower();
        // The host is parsed as a literal address and no name lookup is made. A host name gives a
        // null address, so of the names only "localhost" gets through here.
        const QHostAddress a(host);
        if (host == QLatin1String("localhost") || (!a.isNull() && a.isLoopback()))
            return QString();
    }
    return QStringLiteral("The online takeoff service address \"%1\" does not use https: the customer PIN is "
                          "not sent over it.")
        .arg(AAddress);
}

// Optional hook for the whole class. showEvent calls it once for each dialog, after the dialog has
// come up.
std::function<void(TForm_OLTImport*)> TForm_OLTImport::OnShown;

// BuildLayout has to come before LoadQVStorages, which fills the location box and switches the ADO
// label that the layout creates.
TForm_OLTImport::TForm_OLTImport(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("Form_OLTImport"));
    setWindowTitle(QStringLiteral("  Import VorneOLT Job"));
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint) & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(667, 582);
    FHTTP = std::make_unique<TqvHTTP>();
    BuildLayout();
    Timer_Execute = new QTimer(this);
    // One shot after half a second: the click on LOAD returns to the event loop first, so the
    // disabled buttons and the wait cursor are painted before the long run begins.
    Timer_Execute->setSingleShot(true);
    Timer_Execute->setInterval(500);
    connect(Timer_Execute, &QTimer::timeout, this, &TForm_OLTImport::Timer_ExecuteTimer);
    LoadQVStorages();
}

TForm_OLTImport::~TForm_OLTImport() = default;

// Creates the pages in the order Login 0, Project 1, Conversion 2, Download 3. NavigateClick
// addresses them by these numbers, so a page added or moved here means changing the indexes there.
void TForm_OLTImport::BuildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    header->setAutoFillBackground(true);
    auto* hl = new QHBoxLayout(header);
    auto* icon = new QLabel(header);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
    lblTitle = heading(QStringLiteral("Online TakeOff"), header);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    // A QLabel has no clicked signal, so mouse presses on the title are caught by eventFilter.
    lblTitle->installEventFilter(this);
    hl->addWidget(icon);
    hl->addWidget(lblTitle, 1);
    outer->addWidget(header);

    Pages = new QStackedWidget(this);
    outer->addWidget(Pages, 1);

    // Login
    {
        auto* page = new QWidget(Pages);
        auto* v = new QVBoxLayout(page);
        v->addWidget(heading(QStringLiteral("Login"), page));
        v->addWidget(wrapped(
            QStringLiteral("Accessing the Online TakeOff System does require that a valid purchase has already been "
                           "made for the downloaded VorneOLT pages.  Your Cust ID and PIN, or Email and Password must "
                           "be assigned to the attached pages for them to be opened, viewed and takeoff operations to "
                           "be executed."),
            page));
        auto* form = new QFormLayout;
        edtCustID = new QLineEdit(page);
        edtCustID->setObjectName(QStringLiteral("edtCustID"));
        edtPIN = new QLineEdit(page);
        edtPIN->setObjectName(QStringLiteral("edtPIN"));
        edtPIN->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("Cust ID or Email"), edtCustID);
        form->addRow(QStringLiteral("Cust PIN or Password"), edtPIN);
        v->addLayout(form);
        lblTesting = new QLabel(QStringLiteral("Testing connection."), page);
        lblConnection = wrapped(QString(), page);
        lblConnection->setObjectName(QStringLiteral("lblConnection"));
        lblConnection->setStyleSheet(QStringLiteral("color: red;"));
        v->addWidget(lblTesting);
        v->addWidget(lblConnection);
        v->addStretch(1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        // The first page has nothing before it: this button stays disabled and gets no tag in the
        // table at the end of the method.
        btnPrev1 = navButton(QStringLiteral("PREV"), page, "btnPrev1");
        btnPrev1->setEnabled(false);
        btnNext1 = navButton(QStringLiteral("NEXT"), page, "btnNext1");
        buttons->addWidget(btnPrev1);
        buttons->addWidget(btnNext1);
        v->addLayout(buttons);
        Pages->addWidget(page);
    }
    // Project
    {
        auto* page = new QWidget(Pages);
        auto* v = new QVBoxLayout(page);
        v->addWidget(heading(QStringLiteral("Project"), page));
        v->addWidget(wrapped(QStringLiteral("Here stored information has been provided about the JOB downloaded from "
                                            "planroom.  Select the Quarvelle \"JOB\" location on the local machine to "
                                            "write to.  Then click [NEXT] to continue."),
                             page));
        auto* form = new QFormLayout;
        cmbLocation = new QComboBox(page);
        cmbLocation->setObjectName(QStringLiteral("cmbLocation"));
        edtJobName = new QLineEdit(page);
        edtJobName->setObjectName(QStringLiteral("edtJobName"));
        edtDescription = new QLineEdit(page);
        edtDescription->setObjectName(QStringLiteral("edtDescription"));
        memNotes = new QPlainTextEdit(page);
        memNotes->setObjectName(QStringLiteral("memNotes"));
        memNotes->setMaximumHeight(90);
        cmbUnits = new QComboBox(page);
        cmbUnits->setObjectName(QStringLiteral("cmbUnits"));
        // The order matters, since the run reads index 1 as metric.
        cmbUnits->addItems({QStringLiteral("Imperial"), QStringLiteral("Metric")});
        cbScaledCounts = new QCheckBox(QStringLiteral("Scaled Counts"), page);
        cbScaledCounts->setObjectName(QStringLiteral("cbScaledCounts"));
        cmbXYScale = new QComboBox(page);
        cmbXYScale->setObjectName(QStringLiteral("cmbXYScale"));
        // Gives the ten steps from 0.5 to 5.0; i = 4 gives the "2.0" that is looked up by text
        // when scaled counts are switched on.
        for (int i = 1; i <= 10; ++i)
            cmbXYScale->addItem(FloatToFixedDot(i * 0.5, 1));
        cmbXYScale->setEnabled(false);
        cmbXYScale->setCurrentIndex(-1);
        // Ticking preselects 2.0, unticking empties the box. With no selection the current text is
        // empty and converts to 0, which is the scale the run passes on for unscaled counts.
        connect(cbScaledCounts, &QCheckBox::toggled, this, [this](bool AOn) {
            cmbXYScale->setEnabled(AOn);
            cmbXYScale->setCurrentIndex(AOn ? cmbXYScale->findText(QStringLiteral("2.0")) : -1);
        });
        lblADO = new QLabel(QStringLiteral("ADO Storages (ignored)"), page);
        lblADO->setVisible(false);
        form->addRow(QStringLiteral("Quarvelle Location:"), cmbLocation);
        form->addRow(QString(), lblADO);
        form->addRow(QStringLiteral("Job Name:"), edtJobName);
        form->addRow(QStringLiteral("Description:"), edtDescription);
        form->addRow(QStringLiteral("Supplied Notes:"), memNotes);
        form->addRow(QStringLiteral("Units:"), cmbUnits);
        auto* scaled = new QHBoxLayout;
        scaled->addWidget(cbScaledCounts);
        scaled->addWidget(new QLabel(QStringLiteral("X/Y Scale:"), page));
        scaled->addWidget(cmbXYScale);
        scaled->addStretch(1);
        form->addRow(QString(), scaled);
        v->addLayout(form);
        v->addStretch(1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        btnPrev2 = navButton(QStringLiteral("PREV"), page, "btnPrev2");
        btnNext2 = navButton(QStringLiteral("NEXT"), page, "btnNext2");
        buttons->addWidget(btnPrev2);
        buttons->addWidget(btnNext2);
        v->addLayout(buttons);
        Pages->addWidget(page);
    }
    // Conversion
    {
        auto* page = new QWidget(Pages);
        auto* v = new QVBoxLayout(page);
        v->addWidget(heading(QStringLiteral("Conversion"), page));
        v->addWidget(wrapped(QStringLiteral("Files stored on remote online planrooms come in a variety of formats.  "
                                            "These formats are generated by various organizations and may need to be "
                                            "converted or optimized for proper handling within Quarvelle."),
                             page));
        auto* pdf = new QGroupBox(QStringLiteral("PDF"), page);
        auto* pf = new QFormLayout(pdf);
        cbConvertPDF = new QCheckBox(QStringLiteral("Convert PDF files to TIF"), pdf);
        cbConvertPDF->setObjectName(QStringLiteral("cbConvertPDF"));
        cbConvertPDF->setChecked(true);
        cmbFormat = new QComboBox(pdf);
        cmbFormat->setObjectName(QStringLiteral("cmbFormat"));
        // The position in this list is handed as a number to OLTPageCreationOptions, so entries
        // cannot be reordered or inserted without changing that function too. Index 1, the 16
        // shades, is preselected.
        cmbFormat->addItems({QStringLiteral("Black & White"), QStringLiteral("Grayscale (16 shades)"),
                             QStringLiteral("Grayscale (256 shades)"), QStringLiteral("16 Color"),
                             QStringLiteral("256 Color"), QStringLiteral("True Color (32 bit)")});
        cmbFormat->setCurrentIndex(1);
        spnDPI = new QSpinBox(pdf);
        spnDPI->setObjectName(QStringLiteral("spnDPI"));
        spnDPI->setRange(10, 2000);
        spnDPI->setValue(200);
        pf->addRow(cbConvertPDF);
        pf->addRow(QStringLiteral("Format:"), cmbFormat);
        pf->addRow(QStringLiteral("DPI for TIF Files:"), spnDPI);
        auto* tif = new QGroupBox(QStringLiteral("TIF"), page);
        auto* tl = new QVBoxLayout(tif);
        cbSplitTiff = new QCheckBox(QStringLiteral("Split multi-page TIF files."), tif);
        cbSplitTiff->setObjectName(QStringLiteral("cbSplitTiff"));
        cbSplitTiff->setChecked(true);
        cbDownsize = new QCheckBox(QStringLiteral("Downsize large TIF files."), tif);
        cbDownsize->setObjectName(QStringLiteral("cbDownsize"));
        cbDownsize->setChecked(true);
        tl->addWidget(cbSplitTiff);
        tl->addWidget(cbDownsize);
        auto* naming = new QGroupBox(QStringLiteral("PAGE Naming"), page);
        auto* nf = new QFormLayout(naming);
        cbPageNameDefault = new QCheckBox(QStringLiteral("Use Page Name Default"), naming);
        cbPageNameDefault->setObjectName(QStringLiteral("cbPageNameDefault"));
        cbPageNameDefault->setChecked(true);
        // Shows the constant formula for information only; what the run passes on is the state of
        // the check box above it.
        edtFormula = new QLineEdit(QString::fromLatin1(cOLTPageNameFormula), naming);
        edtFormula->setObjectName(QStringLiteral("edtFormula"));
        edtFormula->setReadOnly(true);
        nf->addRow(cbPageNameDefault);
        nf->addRow(QStringLiteral("Formula"), edtFormula);
        v->addWidget(pdf);
        v->addWidget(tif);
        v->addWidget(naming);
        v->addStretch(1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        btnPrev3 = navButton(QStringLiteral("PREV"), page, "btnPrev3");
        btnNext3 = navButton(QStringLiteral("NEXT"), page, "btnNext3");
        buttons->addWidget(btnPrev3);
        buttons->addWidget(btnNext3);
        v->addLayout(buttons);
        Pages->addWidget(page);
    }
    // Download
    {
        auto* page = new QWidget(Pages);
        auto* v = new QVBoxLayout(page);
        v->addWidget(heading(QStringLiteral("Download"), page));
        v->addWidget(wrapped(QStringLiteral("Files will need to be downloaded and converted as configured.  Select "
                                            "\"by checking\" the files to be downloaded and added to the new job."),
                             page));
        lblAvailable = new QLabel(QStringLiteral("Available Files:"), page);
        lblAvailable->setObjectName(QStringLiteral("lblAvailable"));
        v->addWidget(lblAvailable);
        auto* row = new QHBoxLayout;
        FileTree = new TqvPlanFileList(page);
        FileTree->setObjectName(QStringLiteral("FileTree"));
        lstAborted = new QListWidget(page);
        lstAborted->setObjectName(QStringLiteral("lstAborted"));
        lstAborted->setMaximumWidth(220);
        // Shares the row with the tree and the aborted list but starts hidden. It takes the tree's
        // place when a run begins or when there are no files to offer.
        memLog = new QPlainTextEdit(page);
        memLog->setObjectName(QStringLiteral("memLog"));
        memLog->setReadOnly(true);
        memLog->setVisible(false);
        row->addWidget(FileTree, 2);
        row->addWidget(lstAborted, 1);
        row->addWidget(memLog, 3);
        v->addLayout(row, 1);
        lblStatus = new QLabel(page);
        lblStatus->setObjectName(QStringLiteral("lblStatus"));
        v->addWidget(lblStatus);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        btnPrev4 = navButton(QStringLiteral("PREV"), page, "btnPrev4");
        btnPrev4->setEnabled(false);
        btnLoad = navButton(QStringLiteral("LOAD"), page, "btnLoad");
        buttons->addWidget(btnPrev4);
        buttons->addWidget(btnLoad);
        v->addLayout(buttons);
        Pages->addWidget(page);
    }

    auto* footer = new QWidget(this);
    auto* fl = new QHBoxLayout(footer);
    lblDisclaimer = wrapped(QStringLiteral("Quarvelle online takeoff system is not responsible for the content "
                                           "downloaded from remote planrooms.  "),
                            footer);
    btnShowMeHow = navButton(QStringLiteral("Show Me How  "), footer, "btnShowMeHow");
    btnTerminate = navButton(QStringLiteral("TERMINATE"), footer, "btnTerminate");
    fl->addWidget(lblDisclaimer, 1);
    fl->addWidget(btnShowMeHow);
    fl->addWidget(btnTerminate);
    outer->addWidget(footer);

    // Odd tags are the forward buttons and even tags the PREV buttons. NavigateClick switches on
    // these numbers, and ValidateBeforeNavigating checks tag 3, the step out of the Project page.
    const std::pair<QPushButton*, int> tags[] = {{btnNext1, 1}, {btnPrev2, 2}, {btnNext2, 3}, {btnPrev3, 4},
                                                 {btnNext3, 5}, {btnPrev4, 6}, {btnLoad, 7}};
    for (const auto& [button, tag] : tags) {
        // The tag is copied to a plain variable because a structured binding cannot be captured by
        // a lambda in C++17.
        const int t = tag;
        connect(button, &QPushButton::clicked, this, [this, t] { NavigateClick(t); });
    }
    connect(btnShowMeHow, &QPushButton::clicked, this, [] {
        DialogService()->MessageDlg(QStringLiteral("Need Video Here...  "),
                                           mtInformation, mbOK);
    });
    // Ends the dialog with Accepted only after a run that reached its end, when the button reads
    // CONTINUE; this is the result that Execute reports. During a run the click is ignored.
    connect(btnTerminate, &QPushButton::clicked, this, [this] {
        if (FRunning)
            return;
        done(FRunCompleted ? QDialog::Accepted : QDialog::Rejected);
    });
}

// A press on the title turns the header dark blue with white text. The event is passed on
// afterwards, so the label still handles it normally.
bool TForm_OLTImport::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == lblTitle && AEvent->type() == QEvent::MouseButtonPress) {
        if (QWidget* header = lblTitle->parentWidget()) {
            QPalette p = header->palette();
            p.setColor(QPalette::Window, QColor(0, 0, 100));
            header->setPalette(p);
            lblTitle->setStyleSheet(QStringLiteral("color: white;"));
        }
    }
    return QDialog::eventFilter(AWatched, AEvent);
}

// Replaces the PIN both as typed and as it appears inside a URL: a PIN "a b" is also looked for as
// "a%20b". HTTP error texts may quote the request, and with it the query that holds the PIN.
QString TForm_OLTImport::MaskPIN(const QString& AText) const
{
    QString r = AText;
    // Replacing an empty string would put the stars between all the characters of the text, so
    // without a PIN the text is returned as it is.
    if (!FPIN.isEmpty()) {
        r.replace(FPIN, QStringLiteral("***"));
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(FPIN));
        if (encoded != FPIN)
            r.replace(encoded, QStringLiteral("***"));
    }
    return r;
}

// Fills the location box and FJobsFolders side by side: the entry at index i of the box belongs to
// the folder at index i of the list. Anything that adds to one must add to the other, and the box
// must stay unsorted. Without any usable storage both stay empty, and ValidateBeforeNavigating
// then holds the user on the Project page.
void TForm_OLTImport::LoadQVStorages()
{
    cmbLocation->clear();
    FJobsFolders.clear();
    lblADO->setVisible(false);
    TqvTreeObject* storages = StoragesFolder(true);
    if (!storages)
        return;
    for (int i = 0; i < storages->Items()->Count(); ++i) {
        TqvTreeObject* s = storages->Items()->GetItem(i);
        TqvTreeObject* jobs = JobsFolderOf(s);
        if (!jobs)
            continue;
        // A storage of this type is not offered, but the label tells the user that it was seen and
        // left out.
        if (s->Properties()->GetValueString(QStringLiteral("Type"), QString()) == QLatin1String("ADO Storage")) {
            lblADO->setVisible(true);
            continue;
        }
        // A temporary storage is recognised by the helper or by its Name property, with the
        // object's own name as fallback. A new job is not offered a place there.
        if (IsTempStorage(s) || s->Properties()->GetValueString(QStringLiteral("Name"), s->GetName()) ==
                                    QLatin1String(cTempStorageName))
            continue;
        cmbLocation->addItem(s->GetName());
        FJobsFolders << jobs;
    }
    if (cmbLocation->count() > 0)
        cmbLocation->setCurrentIndex(0);
}

// On success the opened archive stays in the member Archive, from which Execute fills the fields
// and ConstructTreeAndSetMarkers reads its rows. On failure the user has already seen the message,
// so the caller only needs to stop.
bool TForm_OLTImport::TestOpenOLTVorneJob(const QString& AFileName)
{
    QString error;
    if (!Archive.Open(AFileName, error)) {
        AddToActionLog(error);
        DialogService()->MessageDlg(error, mtError, mbOK);
        return false;
    }
    return true;
}

// Decides whether the first NEXT button is usable. An address that is refused by
// OnlineTakeoffAddressProblem is reported without sending a request; otherwise any answer that
// raises no exception counts as a connection, whatever its content.
void TForm_OLTImport::TestConnection()
{
    lblConnection->clear();
    const QString address = OnlineTakeoffServiceAddress();
    const QString problem = OnlineTakeoffAddressProblem(address);
    if (!problem.isEmpty()) {
        lblConnection->setText(problem);
        btnNext1->setEnabled(false);
        AddToActionLog(problem);
        return;
    }
    try {
        FHTTP->Get(address);
        btnNext1->setEnabled(true);
    } catch (const EqvException& e) {
        lblConnection->setText(QStringLiteral("Connection to Internet or Quarvelle site failed."));
        btnNext1->setEnabled(false);
        // The user sees a general sentence while the action log gets the exact cause, with the PIN
        // masked.
        AddToActionLog(QStringLiteral("Online takeoff connection test failed: ") + MaskPIN(e.Message()));
    }
}

// Returns true only when the user leaves the dialog after a completed run; a bad archive, a
// missing temporary folder, a cancelled dialog or a run that stopped early all give false.
bool TForm_OLTImport::Execute(const QString& AFileName)
{
    auto* form = new TForm_OLTImport(MainForm);
    // The form has MainForm as its parent, but this pointer deletes it on each way out, and a
    // deleted child removes itself from its parent, so it is not deleted twice. The temporary
    // folder goes with the form through FTemp.
    std::unique_ptr<TForm_OLTImport> owner(form);
    // QTemporaryDir replaces the X characters with random ones, so two imports at the same time do
    // not share a folder.
    form->FTemp = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("qv-olt-XXXXXX")));
    if (!form->FTemp->isValid()) {
        DialogService()->MessageDlg(QStringLiteral("[%1]   \r\n   \r\nProblem creating a TEMP folder below Quarvelle application    \r\nfolder.   ")
                .arg(form->FTemp->path()),
            mtError, mbOK);
        return false;
    }
    form->sTmpFolder = QDir(form->FTemp->path()).absolutePath() + QLatin1Char('/');
    // The number and PIN come from the settings, trimmed. The two edit fields merely display them
    // and are disabled below; GetExactURL sends the members, not the field texts.
    form->FCustomerNum = SettingText(QStringLiteral("CustomerNum"), QString()).trimmed();
    form->FPIN = UserPIN().trimmed();
    form->edtCustID->setText(form->FCustomerNum);
    form->edtPIN->setText(form->FPIN);
    form->edtCustID->setEnabled(false);
    form->edtPIN->setEnabled(false);
    // Must succeed before the fields below are filled, since they are taken from the opened
    // archive.
    if (!form->TestOpenOLTVorneJob(AFileName))
        return false;
    form->edtJobName->setText(form->Archive.sJobName.trimmed());
    form->edtDescription->setText(form->Archive.sDescription);
    form->memNotes->setPlainText(form->Archive.sSuppliedNotes);
    // The test runs before the dialog is shown, so the NEXT button and the red message are already
    // right when it appears.
    form->TestConnection();
    AddToActionLog(QStringLiteral("Import online takeoff job: ") + AFileName);
    const bool ok = form->exec() == QDialog::Accepted;
    return ok;
}

void TForm_OLTImport::showEvent(QShowEvent* AEvent)
{
    QDialog::showEvent(AEvent);
    if (QWidget* main = parentWidget())
        move(main->geometry().center() - rect().center());
    // The connection was already tested in Execute, so the waiting text has served its purpose by
    // now.
    lblTesting->setVisible(false);
    // The plan files go first and the empty folders after them; the other way round the folders
    // would still hold files and stay. The same pair of calls is made in done and at the end of a
    // run.
    ClearTempFolder();
    DeleteAndRecreateTMPFolder();
    if (Pages->currentIndex() == 0 && btnNext1->isEnabled())
        btnNext1->setFocus();
    // The zero timer lets this event finish first, so the hook meets a dialog that is fully shown.
    // FShown keeps a later show of the same dialog from calling it again.
    if (OnShown && !FShown)
        QTimer::singleShot(0, this, [this] { OnShown(this); });
    FShown = true;
}

// Escape and the window's close button reach this method through QDialog::reject, so the test of
// FRunning stops them as well as the button. Closing during a run would destroy the form beneath
// its own timer handler.
void TForm_OLTImport::done(int AResult)
{
    if (FRunning)
        return;
    ClearTempFolder();
    DeleteAndRecreateTMPFolder();
    QDialog::done(AResult);
}

// Returns false after telling the user what is wrong and moving the focus to the field concerned.
// Only tag 3 is checked; going back and the other steps forward are free.
bool TForm_OLTImport::ValidateBeforeNavigating(int nTag)
{
    if (nTag != 3)
        return true;
    const QString name = edtJobName->text().trimmed();
    const int index = cmbLocation->currentIndex();
    // A missing name is reported before a missing location. The index is also held against
    // FJobsFolders because it is used on that list below.
    if (name.isEmpty() || index < 0 || index >= FJobsFolders.size()) {
        DialogService()->MessageDlg(name.isEmpty() ? QStringLiteral("Please enter a job name. ")
                                                          : QStringLiteral("Please select a Quarvelle location. "),
                                           mtError, mbOK);
        (name.isEmpty() ? static_cast<QWidget*>(edtJobName) : cmbLocation)->setFocus();
        return false;
    }
    // The name comes from the archive: one folder name, as a typed job number.
    if (const QString error = JobNumberError(name); !error.isEmpty()) {
        DialogService()->MessageDlg(error, mtError, mbOK);
        edtJobName->setFocus();
        return false;
    }
    TqvTreeObject* jobs = FJobsFolders[index];
    TqvTreeObject* storage = StorageOf(jobs);
    // A storage without a resolvable folder gives an empty path; the test on disk is then skipped
    // and only the tree is asked.
    const QString folder =
        storage ? ResolvedStorageFolder(storage->Properties()->GetValueString(QStringLiteral("Folder"), QString()))
                : QString();
    sFullJobPath = folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("Jobs/") + name);
    // Both places are checked, because a job folder may lie on disk without being in the tree, or
    // the reverse. With the storage folder "/data/main" and the name "J100" the disk test looks at
    // "/data/main/Jobs/J100".
    const bool exists = (!sFullJobPath.isEmpty() && QFileInfo::exists(sFullJobPath)) || jobs->Items()->ByName(name);
    if (exists) {
        DialogService()->MessageDlg(QStringLiteral("Project already exists in Storage.  Please select another "
                                                          "name. "),
                                           mtError, mbOK);
        edtJobName->setFocus();
        return false;
    }
    return true;
}

// Carries out one button by its tag once the validation has passed. Painting is off while the page
// is changed, so the switch shows in one go; each path that returns normally turns it on again.
void TForm_OLTImport::NavigateClick(int nTag)
{
    if (!ValidateBeforeNavigating(nTag))
        return;
    Pages->setUpdatesEnabled(false);
    switch (nTag) {
    case 1:
        Pages->setCurrentIndex(1);
        btnNext2->setFocus();
        break;
    case 2:
        Pages->setCurrentIndex(0);
        btnNext1->setFocus();
        break;
    case 3:
        Pages->setCurrentIndex(2);
        btnNext3->setFocus();
        break;
    case 4:
        Pages->setCurrentIndex(1);
        btnNext2->setFocus();
        break;
    // Entering the Download page asks the service for the pages anew, so the user's earlier check
    // marks are lost when the page is entered again.
    case 5: {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        FileTree->clear();
        Pages->setCurrentIndex(3);
        // Painting is turned on before the slow part, so that the user sees the new page and the
        // aborted list filling while the service is asked.
        Pages->setUpdatesEnabled(true);
        try {
            LoadFilesCheckList();
            // Must follow the listing, which sets the abort marks that are removed here.
            RemoveAbortedFiles();
        } catch (...) {
            // Override cursors are stacked, so the one set above has to be taken off on the
            // failing path too before the exception goes on.
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        // The tree is hidden when no files were found, and a hidden widget should not take the
        // focus.
        if (FileTree->isVisible())
            FileTree->setFocus();
        break;
    }
    case 6: Pages->setCurrentIndex(2); break;
    case 7:
        // This cursor is not restored here but at the end of Timer_ExecuteTimer, which runs after
        // this method has returned.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        btnPrev4->setEnabled(false);
        btnLoad->setEnabled(false);
        // Set before the timer starts, so the dialog cannot be closed during the half second of
        // waiting either.
        FRunning = true;
        Timer_Execute->start();
        break;
    }
    Pages->setUpdatesEnabled(true);
}

// Asks the service to turn a page's key into a download address. Returns false, leaving sActualURL
// untouched, when the service answers with the abort text; a bad service address or a failed
// request raises an exception instead. ConstructTreeAndSetMarkers lists the two cases differently.
bool TForm_OLTImport::GetExactURL(const QString& sCryptURL, QString& sActualURL)
{
    QUrl url(OnlineTakeoffServiceAddress().trimmed());
    // Checked again for each page and not only in TestConnection, because the setting is read anew
    // and this request carries the PIN.
    const QString problem = OnlineTakeoffAddressProblem(url.toString());
    if (!problem.isEmpty())
        throw EqvException(problem);
    QString path = url.path();
    // Trailing slashes are cut so that the joined path has no double slash: "/shop/" and "/shop"
    // both give "/shop/OLTakeoff/desktop.php".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/OLTakeoff/desktop.php"));
    QUrlQuery query;
    // QUrlQuery takes "%41" in a value for an encoded letter and leaves a "+" as it stands, which
    // servers commonly read as a space. Encoding the values beforehand lets such characters arrive
    // unchanged.
    query.addQueryItem(QStringLiteral("key"), QString::fromLatin1(QUrl::toPercentEncoding(sCryptURL)));
    query.addQueryItem(QStringLiteral("cid"), QString::fromLatin1(QUrl::toPercentEncoding(FCustomerNum)));
    query.addQueryItem(QStringLiteral("pin"), QString::fromLatin1(QUrl::toPercentEncoding(FPIN)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    QString answer;
    try {
        answer = FHTTP->Get(url.toString(QUrl::FullyEncoded));
    } catch (const EqvException& e) {
        // The message is rebuilt because the failed request, and possibly its error text, contains
        // the PIN.
        throw EqvException(MaskPIN(e.Message()));
    }
    if (answer == cAborted)
        return false;
    sActualURL = answer;
    return true;
}

// Writes a small placeholder under the name the page will have, since the tree is listed from disk
// before the download. The row is changed to match: CRYPT_URL now holds the real address and
// PAGE_FILESPEC the stub's path, which DownloadFile later overwrites. Raises an exception when the
// file would lie outside the import's folder or cannot be written.
bool TForm_OLTImport::CreateDummyStub(TOLTPageRow& ARow, const QString& AURL)
{
    // Only the path of the address is looked at, so a query behind the file name does not get into
    // the extension.
    const QString last = QUrl(AURL.trimmed()).path().section(QLatin1Char('/'), -1);
    QString ext;
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        for (QChar c : last.mid(dot + 1))
            if (c.isLetterOrNumber() && ext.size() < 10)
                ext += c;
    const QString folder = QFileInfo(ARow.PAGE_FILESPEC).path();
    const QString stub =
        QDir(folder).filePath(OLTSafeFileName(ARow.PAGE_NAME) + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext));
    // Tested before the row is changed or anything is created on disk, as the folder part comes
    // from the archive's row.
    if (!insideFolder(sTmpFolder, stub))
        throw EqvException(QStringLiteral("The page \"%1\" names a file outside the import's folder.").arg(ARow.PAGE_NAME));
    ARow.CRYPT_URL = AURL;
    ARow.PAGE_FILESPEC = stub;
    QDir().mkpath(folder);
    QFile f(stub);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EqvException(QStringLiteral("The page \"%1\" cannot be written as \"%2\": %3")
                               .arg(ARow.PAGE_NAME, stub, f.errorString()));
    f.write("stub\r\n");
    return true;
}

// Handles the pages one by one, and a page that fails does not stop the others. Each row ends up
// either with a real address and a stub, or with the abort mark and a line in the aborted list.
void TForm_OLTImport::ConstructTreeAndSetMarkers()
{
    Archive.ReadRows(sTmpFolder);
    // Problems found while reading the archive are shown beside the aborted pages, so the user
    // sees all that will be missing in one list.
    for (const QString& p : Archive.Problems) {
        lstAborted->addItem(p.trimmed());
        AddToActionLog(p);
    }
    // Folder paths come from the archive as well; one that does not lie below the temporary folder
    // is passed over.
    for (const TOLTFolderRow& f : Archive.mem_Folders)
        if (insideFolder(sTmpFolder, f.FOLDER_PATH))
            QDir().mkpath(f.FOLDER_PATH);
    for (TOLTPageRow& row : Archive.mem_Pages) {
        QString address;
        QString failure;
        bool found = false;
        try {
            found = GetExactURL(row.CRYPT_URL, address);
            if (found)
                CreateDummyStub(row, address);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        // A failure, such as a broken request or an unwritable stub, is also written to the action
        // log. A page refused by the service is an expected answer and appears in the list alone.
        if (!failure.isEmpty()) {
            lstAborted->addItem(QStringLiteral(" ") + row.PAGE_NAME + QStringLiteral("  (FAILED)..."));
            AddToActionLog(QStringLiteral("Online takeoff page \"%1\": %2").arg(row.PAGE_NAME, MaskPIN(failure)));
            // CreateDummyStub may already have put the real address into the row before it failed;
            // the mark replaces it, so the row is still dropped.
            row.CRYPT_URL = cAborted;
        } else if (!found) {
            lstAborted->addItem(QStringLiteral(" ") + row.PAGE_NAME + QStringLiteral("  (aborted)..."));
            row.CRYPT_URL = cAborted;
        }
        // Lets the window repaint between two requests, so that the list grows visibly.
        QCoreApplication::processEvents();
    }
}

// Leaves leaving the dialog as the sensible step: LOAD is disabled and the log, in large red type,
// stands where the tree was.
void TForm_OLTImport::ShowNoFiles()
{
    lstAborted->setStyleSheet(QStringLiteral("color: red; background: white;"));
    FileTree->setVisible(false);
    memLog->setVisible(true);
    memLog->setStyleSheet(QStringLiteral("color: red; background: white; font-size: 16pt;"));
    memLog->setPlainText(cNoFiles);
    btnLoad->setEnabled(false);
    btnTerminate->setEnabled(true);
}

// Builds the stubs, lists them in the tree, sorts and checks them all. The order made here is also
// the order in which the run hands the files to the job, so it is more than a matter of display.
// An empty tree ends in ShowNoFiles and still returns true.
bool TForm_OLTImport::LoadFilesCheckList()
{
    lstAborted->clear();
    ConstructTreeAndSetMarkers();
    FileTree->SetBrowsedFolder(sTmpFolder);
    // The whole tree is listed now: nothing is read later.
    std::function<void(QTreeWidgetItem*)> expand = [&](QTreeWidgetItem* ANode) {
        for (int i = 0; i < ANode->childCount(); ++i) {
            QTreeWidgetItem* c = ANode->child(i);
            // A node without a file path is a folder. Its content is read only on expansion, so a
            // folder with no children yet is expanded by hand before going deeper.
            if (TqvPlanFileList::FilePath(c).isEmpty()) {
                if (c->childCount() == 0)
                    FileTree->ExpandFolder(c);
                expand(c);
            }
        }
    };
    for (int i = 0; i < FileTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = FileTree->topLevelItem(i);
        if (TqvPlanFileList::FilePath(top).isEmpty() && top->childCount() == 0)
            FileTree->ExpandFolder(top);
        expand(top);
    }
    // Sub-folders first, as listed; then the files, by name.
    const auto ordered = [](QList<QTreeWidgetItem*> ANodes) {
        std::stable_partition(ANodes.begin(), ANodes.end(),
                              [](QTreeWidgetItem* A) { return TqvPlanFileList::FilePath(A).isEmpty(); });
        const auto files = std::find_if(ANodes.begin(), ANodes.end(),
                                        [](QTreeWidgetItem* A) { return !TqvPlanFileList::FilePath(A).isEmpty(); });
        std::stable_sort(files, ANodes.end(), [](QTreeWidgetItem* A, QTreeWidgetItem* B) {
            return A->text(0).compare(B->text(0), Qt::CaseInsensitive) < 0;
        });
        return ANodes;
    };
    std::function<void(QTreeWidgetItem*)> order = [&](QTreeWidgetItem* ANode) {
        // takeChildren detaches the nodes without deleting them, so the same nodes go back in the
        // new order and nothing is lost or made twice.
        ANode->addChildren(ordered(ANode->takeChildren()));
        for (int i = 0; i < ANode->childCount(); ++i)
            order(ANode->child(i));
    };
    {
        QList<QTreeWidgetItem*> top;
        // Taking index 0 each time empties the tree from the front and so keeps the listed order
        // for the sorting.
        while (FileTree->topLevelItemCount() > 0)
            top << FileTree->takeTopLevelItem(0);
        FileTree->addTopLevelItems(ordered(top));
        for (int i = 0; i < FileTree->topLevelItemCount(); ++i)
            order(FileTree->topLevelItem(i));
    }
    FileTree->SetAllChecked(true);
    if (FileTree->topLevelItemCount() == 0) {
        ShowNoFiles();
        return true;
    }
    // Expanding comes last because the view forgets the expanded state of nodes that are taken
    // out, as the sorting does with all of them.
    FileTree->topLevelItem(0)->setExpanded(true);
    std::function<void(QTreeWidgetItem*)> expandAll = [&](QTreeWidgetItem* ANode) {
        ANode->setExpanded(true);
        for (int i = 0; i < ANode->childCount(); ++i)
            expandAll(ANode->child(i));
    };
    expandAll(FileTree->topLevelItem(0));
    return true;
}

// Drops the rows marked during the listing. A row with a real address cannot be hit, since
// GetExactURL never delivers the abort text as an address.
bool TForm_OLTImport::RemoveAbortedFiles()
{
    Archive.mem_Pages.erase(std::remove_if(Archive.mem_Pages.begin(), Archive.mem_Pages.end(),
                                           [](const TOLTPageRow& r) { return r.CRYPT_URL == cAborted; }),
                            Archive.mem_Pages.end());
    return true;
}

// Fetches one page over its stub. Returns false for an empty answer and raises an exception when
// the target lies outside the folder, cannot be written, or the request fails. After an exception
// the stub is still there, and ExecuteDownload removes it.
bool TForm_OLTImport::DownloadFile(const QString& sURL, const QString& sTargetFilespec)
{
    if (!insideFolder(sTmpFolder, sTargetFilespec))
        throw EqvException(QStringLiteral("\"%1\" lies outside the import's folder.").arg(sTargetFilespec));
    QString url = sURL.trimmed();
    // The service may answer with plain spaces in the address. Nothing else is encoded, so escapes
    // already present are not encoded a second time.
    url.replace(QLatin1Char(' '), QStringLiteral("%20"));
    // The page streams to a temporary file beside its name and takes the
    // name only when it is complete.
    QSaveFile f(sTargetFilespec);
    if (!f.open(QIODevice::WriteOnly))
        throw EqvException(QStringLiteral("\"%1\" cannot be written: %2").arg(sTargetFilespec, f.errorString()));
    FHTTP->Get(url, &f); // raises on a failed request; the temporary file goes with f
    // An empty answer is no page: the temporary file is discarded and the stub deleted, so that
    // the placeholder text is not taken for a plan.
    if (f.size() == 0) {
        f.cancelWriting();
        QFile::remove(sTargetFilespec);
        return false;
    }
    if (!f.commit())
        throw EqvException(QStringLiteral("\"%1\" cannot be written: %2").arg(sTargetFilespec, f.errorString()));
    return true;
}

// Reduces the rows to the checked files, then downloads them in the order of the rows. A failed
// page is logged and its file removed, and the loop goes on with the next one, so the return value
// says nothing about single pages.
bool TForm_OLTImport::ExecuteDownload()
{
    Log(cOLTLogRule);
    Log(QStringLiteral("Downloading from Online Planroom..."));
    // Only the pages whose files the tree shows checked are fetched: the
    // rows of unchecked files, and of files the tree does not show (no plan
    // file kind), are dropped with their stubs.
    QSet<QString> checked;
    for (QTreeWidgetItem* node : FileTree->AllNodes()) {
        const QString path = TqvPlanFileList::FilePath(node);
        // Paths are cleaned on both sides of the comparison, since the tree and the row may write
        // the same path differently, for instance with a doubled slash.
        if (!path.isEmpty() && TqvPlanFileList::Checked(node))
            checked.insert(QDir::cleanPath(path));
    }
    Archive.mem_Pages.erase(std::remove_if(Archive.mem_Pages.begin(), Archive.mem_Pages.end(),
                                           [&](const TOLTPageRow& r) {
                                               const QString path = r.PAGE_FILESPEC.trimmed();
                                               // A row without a file stays in the list, as there
                                               // is nothing to check or delete for it; the download
                                               // loop below skips it.
                                               if (path.isEmpty() || checked.contains(QDir::cleanPath(path)))
                                                   return false;
                                               if (path.size() > 10 && insideFolder(sTmpFolder, path))
                                                   QFile::remove(path);
                                               return true;
                                           }),
                            Archive.mem_Pages.end());
    for (const TOLTPageRow& row : Archive.mem_Pages) {
        if (row.PAGE_FILESPEC.trimmed().isEmpty())
            continue;
        bool passed = false;
        QString error;
        try {
            passed = DownloadFile(row.CRYPT_URL, row.PAGE_FILESPEC);
        } catch (const std::exception& e) {
            // Log masks its text itself, but the same text also goes to AddToActionLog, so it is
            // masked here once for both.
            error = MaskPIN(QString::fromUtf8(e.what()));
            if (insideFolder(sTmpFolder, row.PAGE_FILESPEC))
                QFile::remove(row.PAGE_FILESPEC);
        }
        Log(QStringLiteral("     Downloading Page : ") + QFileInfo(row.PAGE_FILESPEC).fileName() +
            (passed ? QStringLiteral("  (PASSED)...") : QStringLiteral("  (FAILED)...")));
        if (!error.isEmpty()) {
            Log(QStringLiteral("          ") + error);
            AddToActionLog(QStringLiteral("Online takeoff download failed: ") + error);
        }
        QCoreApplication::processEvents();
    }
    return true;
}

// The one way into the visible log, so that the PIN is masked in every line. Handling events after
// each line lets the user follow the run, which blocks the main thread.
void TForm_OLTImport::Log(const QString& ALine)
{
    memLog->appendPlainText(MaskPIN(ALine));
    QCoreApplication::processEvents();
}

QString TForm_OLTImport::LogText() const { return memLog->toPlainText(); }

// Gives the job made by this dialog, provided it is the one open now. Another open job has a
// different GUID and gives null, as does having none open.
TqvTreeObject* TForm_OLTImport::NewJob() const
{
    TqvJobAlias* alias = Job();
    TqvTreeObject* job = alias ? alias->LinkedObject() : nullptr;
    return job && job->GetGUID() == FJobGUID ? job : nullptr;
}

// The whole run in its fixed order: download, build the job, open it, link the pages, add the
// takeoff, clean up. A step that fails returns early and leaves FRunCompleted false, so the button
// still ends the dialog as rejected, even if the job has already been built.
void TForm_OLTImport::Timer_ExecuteTimer()
{
    Timer_Execute->stop();
    // The destructor runs on each way out, exceptions included. It turns painting of the main
    // window back on, lets the dialog be closed again and takes off the wait cursor set by
    // NavigateClick.
    struct TRunEnd
    {
        TForm_OLTImport* F;
        QWidget* Main;
        ~TRunEnd()
        {
            if (Main)
                Main->setUpdatesEnabled(true);
            F->FRunning = false;
            QApplication::restoreOverrideCursor();
        }
    } end{this, MainForm};
    lblAvailable->setText(QStringLiteral("Processing..."));
    lblAvailable->setStyleSheet(QStringLiteral("color: green;"));
    FileTree->setVisible(false);
    lstAborted->setVisible(false);
    memLog->setVisible(true);
    QCoreApplication::processEvents();
    ExecuteDownload();
    if (end.Main)
        end.Main->setUpdatesEnabled(false);

    // The checked files in tree order, with their places in the tree.
    QList<TOLTFile> files;
    for (QTreeWidgetItem* node : FileTree->AllNodes()) {
        const QString path = TqvPlanFileList::FilePath(node);
        if (!path.isEmpty() && TqvPlanFileList::Checked(node))
            files << TOLTFile{path, FileTree->RelativePath(node)};
    }
    TOLTJobChoices choices;
    const int index = cmbLocation->currentIndex();
    // Falls back to null when nothing valid is selected, so that the list is not read outside its
    // range.
    choices.JobsFolder = index >= 0 && index < FJobsFolders.size() ? FJobsFolders[index] : nullptr;
    // Trimmed in the same way as in ValidateBeforeNavigating, so the job gets exactly the name
    // that was checked there.
    choices.JobName = edtJobName->text().trimmed();
    choices.Description = edtDescription->text();
    choices.Notes = memNotes->toPlainText();
    choices.Metric = cmbUnits->currentIndex() == 1;
    choices.Pages = OLTPageCreationOptions(cbConvertPDF->isChecked(), cmbFormat->currentIndex(), spnDPI->value(),
                                           cbSplitTiff->isChecked(), cbDownsize->isChecked(),
                                           cbPageNameDefault->isChecked());
    // Gives the building steps access to the log and the status line without their knowing the
    // form. The status handler processes events, so that its text is painted at once.
    TOLTRunSink sink;
    sink.Log = [this](const QString& A) { Log(A); };
    sink.Status = [this](const QString& A) {
        lblStatus->setText(A);
        QCoreApplication::processEvents();
    };
    // Maps the cleaned absolute path of a file to the GUID of a page made from it. OLTBuildJob
    // receives it to fill, the search for the first page reads it, and ExtractPageGUIDS gets it
    // for the archive's rows.
    QHash<QString, QString> filePages;
    QString error;
    TqvTreeObject* job = OLTBuildJob(choices, files, filePages, sink, error);
    if (!job) {
        Log(error + QStringLiteral(" (FAILED)..."));
        DialogService()->MessageDlg(error, mtError, mbOK);
        return;
    }
    // GUID and path are noted before the job is opened. Afterwards the pointer from the build is
    // no longer used, and the job is fetched anew from Job().
    FJobGUID = job->GetGUID();
    const QString jobPath = job->FullPath();
    lblStatus->setText(QStringLiteral("Unloading Job..."));
    OpenJobFromDialog(jobPath, this, lblStatus, QStringLiteral("  Loading : "));
    TqvTreeObject* opened = Job() && Job()->LinkedObject() ? Job()->LinkedObject() : nullptr;
    // The first page made is shown, as after the new job wizard.
    for (const TOLTFile& f : files)
        if (TqvPage* first = FindPageFromPageGUID(opened, filePages.value(QDir::cleanPath(QFileInfo(f.FilePath).absoluteFilePath())))) {
            PointerTools()->ShowPageInActivePlanView(first);
            break;
        }
    // The cast gives null when the active page is of another type, and the forms are notified with
    // that.
    if (TqvFormList* forms = FormList())
        forms->ActivePageChanged(dynamic_cast<TqvPage*>(PointerTools()->ActivePage()));
    PostChanges();
    lblStatus->setVisible(false);
    if (!opened) {
        Log(QStringLiteral("The new job could not be opened (FAILED)..."));
        return;
    }
    // The takeoff is added only once the page GUIDs have been extracted successfully; both steps
    // work on the same Archive.
    if (!ExtractPageGUIDS(Archive, opened, filePages, sink))
        return;
    TOLTCountScale counts;
    counts.ScaledCounts = cbScaledCounts->isChecked();
    counts.Scale = cmbXYScale->currentText().toDouble();
    if (!AddTakeoffData(Archive, opened, counts, sink.Log))
        return;
    if (!ClearTempFolder())
        return;
    DeleteAndRecreateTMPFolder();
    lblAvailable->setText(QStringLiteral("Completed..."));
    lblAvailable->setStyleSheet(QStringLiteral("color: blue;"));
    btnTerminate->setText(QStringLiteral("CONTINUE"));
    // Set after the last step that can stop the run; from here on the renamed button closes the
    // dialog as accepted.
    FRunCompleted = true;
    Log(QString());
    Log(cOLTLogRule);
    Log(QStringLiteral("Online Job has downloaded..."));
    Log(QString());
    Log(QString());
    Log(QStringLiteral("Press [Continue] button to exit..."));
    // Back to the first line, so that the user can read the result from the start and see failed
    // pages.
    memLog->verticalScrollBar()->setValue(0);
    if (Job() && Job()->LinkedObject())
        Job()->InvalidateTree();
    // Puts the mouse pointer on the button that is left to press.
    QCursor::setPos(btnTerminate->mapToGlobal(btnTerminate->rect().center()));
}

// Deletes the plan files by extension, at all depths, and leaves the folders to
// DeleteAndRecreateTMPFolder. Files of other kinds stay until FTemp removes the whole folder with
// the form. A folder that is unset or missing counts as cleared.
bool TForm_OLTImport::ClearTempFolder()
{
    if (sTmpFolder.isEmpty() || !QFileInfo(sTmpFolder).isDir())
        return true;
    for (const char* mask : {"*.DWG", "*.DWF", "*.PDF", "*.JPG", "*.PNG", "*.CAL", "*.TIF"}) {
        const QString m = QString::fromLatin1(mask);
        // Each kind is searched for in capitals and in small letters, for file systems where the
        // two differ.
        deleteMatching(sTmpFolder, {m, m.toLower()});
        QCoreApplication::processEvents();
    }
    return true;
}

// Removes what ClearTempFolder leaves of a finished tree: files without an extension, such as
// stubs whose address had none, and then the emptied folders. Returns false only when the folder
// itself cannot be made again.
bool TForm_OLTImport::DeleteAndRecreateTMPFolder()
{
    if (sTmpFolder.isEmpty())
        return true;
    // Files without extension, and folders that are empty.
    QDirIterator files(sTmpFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString f = files.next();
        if (QFileInfo(f).suffix().isEmpty() && insideFolder(sTmpFolder, f))
            QFile::remove(f);
    }
    QDirIterator dirs(sTmpFolder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    // The folders are collected before any is removed, so that the iterator does not walk through
    // a tree that changes beneath it.
    QStringList found;
    while (dirs.hasNext())
        found << dirs.next();
    // Deepest first, so that a folder emptied by its sub-folders goes too.
    std::sort(found.begin(), found.end(), [](const QString& A, const QString& B) { return A.size() > B.size(); });
    for (const QString& d : found)
        if (insideFolder(sTmpFolder, d))
            QDir().rmdir(d);
    if (!QDir().mkpath(sTmpFolder)) {
        DialogService()->MessageDlg(QStringLiteral("[%1]   \r\n   \r\nProblem creating a TEMP folder below Quarvelle application    \r\nfolder.   ")
                .arg(sTmpFolder),
            mtError, mbOK);
        return false;
    }
    return true;
}
