/*
 * Runs the automatic update wizard and the small prompt that offers it. The welcome page asks the
 * update service for a reply, and that reply picks either the update page or the already-latest
 * page. From the update page the package is downloaded into a temporary file, committed under its
 * final name, and its folder is opened when the wizard finishes. Next does not turn these pages
 * itself: it starts a background request, and the request's callbacks move the wizard on through
 * GoTo. FCheckThread and FHTTPThread mark a running request and must be cleared before another can
 * start.
 */
#include "online/AutoUpdateForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "base/qvStrings.h"
#include "base/qvSystem.h"
#include "online/qvThreadedHTTP.h"
#include "shell/MainUnit.h"
#include "shell/qvOpenAddress.h"
#include "shell/qvUpdateCheck.h"
#include "model/qvAlias.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <QWizardPage>

namespace {

// The text comes in by value, so the in-place replace works on a private copy and the caller's
// string keeps its "<>" marks.
QString withProduct(QString AText) { return AText.replace(QStringLiteral("<>"), cProductName); }

QPixmap wizardPicture(int ASize)
{
    return QIcon(QStringLiteral(":/icons/system-software-update.svg")).pixmap(ASize, ASize);
}

bool isWebUrl(const QUrl& AUrl)
{
    const QString scheme = AUrl.scheme().toLower();
    return AUrl.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !AUrl.host().isEmpty();
}

QString cancelledStatus()
{
    // ShowDownloadIdle puts this text back after any download that did not finish, so the page
    // again invites the user to press Next.
    return rs(23110, QStringLiteral("Updates are Available.") + QStringLiteral(" ") +
                         QStringLiteral("Click \"Next\" to download."));
}

// A panel that stacks its message rows from the top.
QWidget* messagePanel(QWidget* AParent, const QString& AName)
{
    auto* panel = new QWidget(AParent);
    panel->setObjectName(AName);
    // TMessageLabel::New adds a row only to an owner that has a layout, so the panel must get its
    // layout here, before the first row is made.
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    return panel;
}
}

// ---- TMessageLabel ---------------------------------------------------------------------

TMessageLabel::TMessageLabel(QWidget* AOwner) : QWidget(AOwner)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    Image = new QLabel(this);
    Image->setFixedSize(16, 16);
    Label = new QLabel(this);
    // Captions are rendered as rich text, so markup in a message takes effect instead of being
    // shown literally.
    Label->setTextFormat(Qt::RichText);
    Label->setWordWrap(true);
    layout->addWidget(Image, 0, Qt::AlignTop);
    layout->addWidget(Label, 1);
    // With a Maximum height policy a row never grows beyond its size hint, so spare height in the
    // panel does not stretch the messages.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

TMessageLabel* TMessageLabel::New(QWidget* AOwner, QStyle::StandardPixmap AIcon, const QString& ACaption)
{
    // The row is a child of AOwner and is freed with it; callers need not keep the returned
    // pointer.
    auto* row = new TMessageLabel(AOwner);
    row->FIcon = AIcon;
    row->Image->setPixmap(row->style()->standardIcon(AIcon, nullptr, row).pixmap(16, 16));
    row->Label->setText(ACaption);
    // Without a layout on the owner the row is still created and returned, but the caller has to
    // place it.
    if (AOwner && AOwner->layout())
        AOwner->layout()->addWidget(row);
    return row;
}

// ---- TAutoUpdateAvailableForm ------------------------------------------------------------

TAutoUpdateAvailableForm::TAutoUpdateAvailableForm(QWidget* AOwner)
    : TqvForm(AOwner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AutoUpdateAvailableForm"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    imgPicture = new QLabel(this);
    imgPicture->setObjectName(QStringLiteral("imgPicture"));
    imgPicture->setPixmap(wizardPicture(64));
    lblText = new QLabel(this);
    lblText->setObjectName(QStringLiteral("lblText"));
    top->addWidget(imgPicture, 0, Qt::AlignTop);
    top->addWidget(lblText, 1);
    layout->addLayout(top);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnYes = new QPushButton(this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnYes->setDefault(true);
    btnNo = new QPushButton(this);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    buttons->addWidget(btnYes);
    buttons->addWidget(btnNo);
    layout->addLayout(buttons);
    // Both buttons only set the modal result, which ends ShowModal in Execute; Execute then turns
    // mrOk into true and anything else into false.
    connect(btnYes, &QPushButton::clicked, this, [this] {
        AddToActionLog(QStringLiteral("Yes button clicked in Update Available Form"));
        SetModalResult(mrOk);
    });
    connect(btnNo, &QPushButton::clicked, this, [this] {
        AddToActionLog(QStringLiteral("'No' button clicked in Update Available Form"));
        SetModalResult(mrCancel);
    });
}

void TAutoUpdateAvailableForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(27000, QStringLiteral("Automatic Update Available")));
    lblText->setText(QStringLiteral("An Automatic Update is available!\n\n") +
                     rs(27001, QStringLiteral("Do you want to run the Automatic Update wizard now?")));
    btnYes->setText(rs(27002, QStringLiteral("&Yes")));
    btnNo->setText(rs(27003, QStringLiteral("&No - Later")));
}

void TAutoUpdateAvailableForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    // FShown pairs the two log entries: a second show event without a hide between them adds no
    // line, and hideEvent logs a close only after a logged show.
    if (!FShown)
        AddToActionLog(QStringLiteral("Update Available Form Shown"));
    FShown = true;
}

void TAutoUpdateAvailableForm::hideEvent(QHideEvent* AEvent)
{
    if (FShown)
        AddToActionLog(QStringLiteral("Update Available Form Closed"));
    FShown = false;
    TqvForm::hideEvent(AEvent);
}

bool TAutoUpdateAvailableForm::Execute(QWidget* AOwner)
{
    // The form lives on the heap behind a QPointer because ShowModal runs an event loop in which
    // the owner could delete it. The pointer is then null, and deleting null does nothing.
    QPointer<TAutoUpdateAvailableForm> form = TqvForm::Create<TAutoUpdateAvailableForm>(AOwner);
    form->adjustSize();
    form->setFixedSize(form->sizeHint());
    const int result = form->ShowModal();
    delete form.data();
    return result == mrOk;
}

// ---- TAutoUpdateForm -----------------------------------------------------------------------

TAutoUpdateForm::TAutoUpdateForm(QWidget* AOwner)
    : QWizard(AOwner), RunningVersion(ProgramVersion4())
{
    setObjectName(QStringLiteral("AutoUpdateForm"));
    setWizardStyle(QWizard::ClassicStyle);
    setOptions(QWizard::NoBackButtonOnStartPage | QWizard::NoBackButtonOnLastPage | QWizard::NoDefaultButton);
    // Back is left out of the row, so the user can only go forward, finish or cancel. The page
    // logic relies on this, as no page is prepared for being entered twice.
    setButtonLayout({QWizard::Stretch, QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton});

    // Welcome.
    PageWelcome = MakePage(wpWelcome);
    // MakePage puts the picture at index 0 of the page's row and an empty QVBoxLayout at index 1.
    // This cast, and the same one for the other pages, depends on that order and type.
    auto* welcome = static_cast<QVBoxLayout*>(PageWelcome->layout()->itemAt(1)->layout());
    lblPluginNote = new QLabel(PageWelcome);
    lblPluginNote->setObjectName(QStringLiteral("lblPluginNote"));
    lblPluginNote->setWordWrap(true);
    lblWelcome = new QLabel(PageWelcome);
    lblWelcome->setObjectName(QStringLiteral("lblWelcome"));
    lblWelcome->setWordWrap(true);
    pnlStatus = new QWidget(PageWelcome);
    pnlStatus->setObjectName(QStringLiteral("pnlStatus"));
    auto* status = new QVBoxLayout(pnlStatus);
    status->setContentsMargins(0, 0, 0, 0);
    lblStatus = new QLabel(pnlStatus);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    pbMarquee = new QProgressBar(pnlStatus);
    pbMarquee->setObjectName(QStringLiteral("pbMarquee"));
    pbMarquee->setRange(0, 0); // busy: the bar animates on its own
    pbMarquee->setTextVisible(false);
    status->addWidget(lblStatus);
    status->addWidget(pbMarquee);
    // The status panel stays hidden until StartCheck shows it; a reply hides it again, while an
    // error leaves it visible with the error text.
    pnlStatus->hide();
    welcome->addWidget(lblPluginNote);
    welcome->addWidget(lblWelcome);
    welcome->addStretch(1);
    welcome->addWidget(pnlStatus);

    // Update available.
    PageUpdateAvailable = MakePage(wpUpdateAvailable);
    auto* update = static_cast<QVBoxLayout*>(PageUpdateAvailable->layout()->itemAt(1)->layout());
    pnlUpdateMessages = messagePanel(PageUpdateAvailable, QStringLiteral("pnlUpdateMessages"));
    lblUpdatesAvailable = new QLabel(PageUpdateAvailable);
    lblUpdatesAvailable->setObjectName(QStringLiteral("lblUpdatesAvailable"));
    auto* versions = new QGridLayout;
    lblCurrentVersion = new QLabel(PageUpdateAvailable);
    lblCurrentVersion->setObjectName(QStringLiteral("lblCurrentVersion"));
    lblLatestVersion = new QLabel(PageUpdateAvailable);
    lblLatestVersion->setObjectName(QStringLiteral("lblLatestVersion"));
    versions->addWidget(new QLabel(rs(23009, QStringLiteral("Current Version:")), PageUpdateAvailable), 0, 0);
    versions->addWidget(lblCurrentVersion, 0, 1);
    versions->addWidget(new QLabel(rs(23008, QStringLiteral("Latest version available to you:")), PageUpdateAvailable),
                        1, 0);
    versions->addWidget(lblLatestVersion, 1, 1);
    versions->setColumnStretch(1, 1);
    lstChanges = new QListWidget(PageUpdateAvailable);
    lstChanges->setObjectName(QStringLiteral("lstChanges"));
    lstChanges->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A double click on any line opens the whole list in a larger window, not just the line that
    // was hit.
    connect(lstChanges, &QListWidget::itemDoubleClicked, this, [this] { ShowChangeList(); });
    auto* trouble = new QHBoxLayout;
    auto* infoIcon = new QLabel(PageUpdateAvailable);
    infoIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(32, 32));
    lblTrouble = new QLabel(PageUpdateAvailable);
    lblTrouble->setObjectName(QStringLiteral("lblTrouble"));
    lblTrouble->setWordWrap(true);
    trouble->addWidget(infoIcon, 0, Qt::AlignTop);
    trouble->addWidget(lblTrouble, 1);
    lblLink = new QLabel(PageUpdateAvailable);
    lblLink->setObjectName(QStringLiteral("lblLink"));
    // Plain text shows the address exactly as received, so the link look has to come from the
    // cursor and style sheet, and the click from eventFilter.
    lblLink->setTextFormat(Qt::PlainText);
    lblLink->setCursor(Qt::PointingHandCursor);
    lblLink->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    lblLink->installEventFilter(this);
    pnlDownload = new QWidget(PageUpdateAvailable);
    pnlDownload->setObjectName(QStringLiteral("pnlDownload"));
    auto* download = new QVBoxLayout(pnlDownload);
    download->setContentsMargins(0, 0, 0, 0);
    lblDownloading = new QLabel(pnlDownload);
    lblDownloading->setObjectName(QStringLiteral("lblDownloading"));
    pbDownload = new QProgressBar(pnlDownload);
    pbDownload->setObjectName(QStringLiteral("pbDownload"));
    pbDownload->setTextVisible(false);
    download->addWidget(lblDownloading);
    download->addWidget(pbDownload);
    pnlDownload->hide();
    update->addWidget(pnlUpdateMessages);
    update->addWidget(lblUpdatesAvailable);
    update->addLayout(versions);
    update->addWidget(lstChanges, 1);
    update->addLayout(trouble);
    update->addWidget(lblLink);
    update->addWidget(pnlDownload);

    // Already the latest.
    PageAlreadyHaveLatest = MakePage(wpAlreadyHaveLatest);
    auto* latest = static_cast<QVBoxLayout*>(PageAlreadyHaveLatest->layout()->itemAt(1)->layout());
    pnlLatestMessages = messagePanel(PageAlreadyHaveLatest, QStringLiteral("pnlLatestMessages"));
    lblLatest = new QLabel(PageAlreadyHaveLatest);
    lblLatest->setObjectName(QStringLiteral("lblLatest"));
    lblLatest->setTextFormat(Qt::RichText);
    lblLatest->setWordWrap(true);
    lblLatest->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    latest->addWidget(pnlLatestMessages);
    latest->addWidget(lblLatest, 1);
    // nextId already returns -1 for this page, which ends the wizard here; marking it final also
    // makes Finish available on it.
    PageAlreadyHaveLatest->setFinalPage(true);

    // Ready.
    PageReadyToInstall = MakePage(wpReadyToInstall);
    auto* ready = static_cast<QVBoxLayout*>(PageReadyToInstall->layout()->itemAt(1)->layout());
    lblReady = new QLabel(PageReadyToInstall);
    lblReady->setObjectName(QStringLiteral("lblReady"));
    lblReady->setWordWrap(true);
    lblSavedTo = new QLabel(PageReadyToInstall);
    lblSavedTo->setObjectName(QStringLiteral("lblSavedTo"));
    lblSavedTo->setWordWrap(true);
    // The path can be selected with the mouse so the user can copy it.
    lblSavedTo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ready->addWidget(lblReady);
    ready->addWidget(lblSavedTo);
    ready->addStretch(1);

    setStartId(wpWelcome);
    // Localize writes to the pages and labels built above, so it has to run after all of them
    // exist.
    Localize();
    resize(560, 420);
}

TAutoUpdateForm::~TAutoUpdateForm()
{
    // The requests are cut loose before the base destructors run, because their callbacks capture
    // this and the download stream is a child of the wizard that is deleted with it. Both calls do
    // nothing if done() has already run.
    DetachRequests();
    SetBusyCursor(false);
}

QWizardPage* TAutoUpdateForm::MakePage(int AId)
{
    auto* page = new QWizardPage(this);
    auto* row = new QHBoxLayout(page);
    auto* picture = new QLabel(page);
    picture->setPixmap(wizardPicture(96));
    picture->setAlignment(Qt::AlignTop);
    row->addWidget(picture, 0, Qt::AlignTop);
    // The empty column takes all the width the picture leaves. The constructor fetches it again as
    // item 1 of the row, so nothing may be added before it.
    row->addLayout(new QVBoxLayout, 1);
    setPage(AId, page);
    return page;
}

void TAutoUpdateForm::Localize()
{
    setWindowTitle(rs(23000, QStringLiteral("Automatic Update")));
    const QString title = rs(23001, QStringLiteral("Automatic Update via Internet"));
    for (QWizardPage* page : {PageWelcome, PageUpdateAvailable, PageAlreadyHaveLatest, PageReadyToInstall})
        page->setTitle(title);
    setButtonText(QWizard::NextButton, gsNext);
    setButtonText(QWizard::CancelButton, gsCancel);
    setButtonText(QWizard::FinishButton, gsFinish);
    // The ready page goes on with Next, which opens the package's folder.
    PageReadyToInstall->setButtonText(QWizard::FinishButton, gsNext);
    lblPluginNote->setText(rs(23002, QStringLiteral("New \"Check for Plugin Updates\" option available.  To use, go to "
                                                    "the \"Plugin Store\" tab and select the \"Update Plugins\" button.")));
    lblWelcome->setText(QStringLiteral("Welcome to Automatic Updates.\n\n"
                                       "This software will automatically check for the latest version, then download "
                                       "and install them automatically.\n\n"
                                       "Just click \"Next\" to continue."));
    lblUpdatesAvailable->setText(QStringLiteral("Updates are Available.  Click \"Next\" to download."));
    lblTrouble->setText(withProduct(
        QStringLiteral("If you are having trouble downloading the updates within <>, you can download the latest "
                       "updates by clicking this link. ") +
        rs(23005, QStringLiteral("Note: <> will close once you click the link so the update can install."))));
    lblDownloading->setText(rs(23004, QStringLiteral("Downloading...")));
    lblReady->setText(rs(23006, QStringLiteral("Updates are Downloaded and ready to install\n"
                                               "Click \"Next\", then follow the prompts given to\n"
                                               "finish the automatic update process.")));
}

void TAutoUpdateForm::Execute(QWidget* AOwner)
{
    if (!AOwner)
        AOwner = MainForm;
    // exec() runs a nested event loop in which AOwner, the wizard's parent, may be destroyed and
    // take the wizard along. The QPointer is then null and the delete is harmless.
    QPointer<TAutoUpdateForm> form = new TAutoUpdateForm(AOwner);
    form->exec();
    delete form.data();
}

QString TAutoUpdateForm::CheckAddress()
{
    QString base = UpdateServiceAddress();
    // All trailing slashes are dropped so that exactly one separates the base from the path:
    // "host//" and "host" both give "host/autoupdate/".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/autoupdate/") + CommonUrlParams(true);
}

QString TAutoUpdateForm::DownloadFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The platform may report no download location; the home folder then takes its place, so the
    // result is not an empty path. StartDownload creates the folder if it is missing.
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder;
}

QString TAutoUpdateForm::DownloadFileName(const QString& AFolder, const QString& AURL)
{
    // The last segment of the decoded path, cut again at any separator the
    // decoding brought in, so that the name never leaves the folder.
    QString name = QUrl(AURL).path(QUrl::FullyDecoded);
    // lastIndexOf gives -1 when a separator is absent, so with neither present the cut starts at 0
    // and keeps the whole name. A path ending in "..%5Cset.exe" decodes to "..\set.exe" and is cut
    // to "set.exe".
    name = name.mid(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    QString valid;
    // Control characters and those that Windows forbids in file names become underscores, so
    // "a:b?.exe" is turned into "a_b_.exe".
    for (const QChar c : std::as_const(name))
        valid += (c.unicode() < 32 || QStringLiteral("<>:\"|?*").contains(c)) ? QLatin1Char('_') : c;
    // No hidden file and no "." or "..".
    while (valid.startsWith(QLatin1Char('.')) || valid.startsWith(QLatin1Char(' ')))
        valid.remove(0, 1);
    valid = valid.trimmed();
    // An address whose path ends in a slash, or whose last segment is only dots and spaces, leaves
    // nothing over; a fixed name keeps the result from being the folder itself.
    if (valid.isEmpty())
        valid = QStringLiteral("update");
    return MakeUniqueFileName(QDir(AFolder).filePath(valid));
}

QList<TMessageLabel*> TAutoUpdateForm::MessageRows(QWidget* APanel)
{
    // The empty name matches every row, and the direct-children option limits the search to rows
    // made with this panel as their owner.
    return APanel->findChildren<TMessageLabel*>(QString(), Qt::FindDirectChildrenOnly);
}

// ---- Showing and closing ---------------------------------------------------------------

void TAutoUpdateForm::showEvent(QShowEvent* AEvent)
{
    QWizard::showEvent(AEvent);
    // A wizard can be shown more than once while open, for instance after being hidden. FLogged
    // keeps the log to one entry until done() clears it and writes the matching close entry.
    if (!FLogged) {
        FLogged = true;
        AddToActionLog(QStringLiteral("Automatic Update Form Shown"));
    }
}

void TAutoUpdateForm::closeEvent(QCloseEvent* AEvent)
{
    // The close command ends the wizard even while a download runs.
    FClosing = true;
    // For a visible dialog the base handler calls reject(), so FClosing has to be set around this
    // call; otherwise a running download would be cancelled and the wizard would stay open.
    QWizard::closeEvent(AEvent);
    FClosing = false;
}

void TAutoUpdateForm::reject()
{
    // Only a download is held back this way. Cancel during the update check falls through and
    // closes the wizard, and done() then detaches the check.
    if (FHTTPThread && !FClosing) {
        // Cancel during a download stops it and stays on the page.
        CancelDownload();
        return;
    }
    QWizard::reject();
}

void TAutoUpdateForm::accept()
{
    // Finish ends here on both last pages, but only the ready page has a package to show. The
    // wizard closes afterwards whether or not Install succeeded.
    if (currentId() == wpReadyToInstall)
        Install();
    // Finish ends the wizard as Cancel does.
    done(QDialog::Rejected);
}

void TAutoUpdateForm::done(int AResult)
{
    // Every way of closing passes through here, so running requests are detached before exec()
    // returns and the wizard is deleted.
    DetachRequests();
    SetBusyCursor(false);
    if (FLogged) {
        FLogged = false;
        AddToActionLog(QStringLiteral("Automatic Update Form Closed"));
    }
    QWizard::done(AResult);
}

void TAutoUpdateForm::DetachRequests()
{
    for (TThreadedHTTP* thread : {FCheckThread.data(), FHTTPThread.data()}) {
        if (!thread)
            continue;
        // Callbacks and receiver are cut before Terminate, so that the end of the request does not
        // call back into a wizard that is closing. The stream is taken away because the wizard
        // owns the file and will delete it.
        thread->Detach();
        thread->SetReceiver(nullptr);
        thread->Stream = nullptr;
        thread->Terminate();
    }
    FCheckThread = nullptr;
    FHTTPThread = nullptr;
}

void TAutoUpdateForm::SetBusyCursor(bool ABusy)
{
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The flag lets
    // callers repeat themselves: DownloadFailed turns the cursor off, then ShowDownloadIdle does
    // so again, and only the first call restores it.
    if (ABusy == FBusyCursor)
        return;
    FBusyCursor = ABusy;
    if (ABusy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

// ---- Page order ---------------------------------------------------------------------------

int TAutoUpdateForm::nextId() const
{
    switch (currentId()) {
    case wpWelcome:
        // Until a reply has chosen a page, the update page stands in as the successor. Returning
        // -1 here would make the welcome page the last one, with Finish in place of Next.
        return FTargetPage >= 0 ? FTargetPage : wpUpdateAvailable;
    case wpUpdateAvailable:
        return wpReadyToInstall;
    default:
        return -1;
    }
}

bool TAutoUpdateForm::validateCurrentPage()
{
    // next() calls this method for user clicks and for GoTo alike. FAdvancing tells them apart;
    // without it, GoTo would start the check or download again instead of turning the page.
    if (FAdvancing)
        return true;
    // Next on these pages starts the work and stays; the work moves on.
    switch (currentId()) {
    case wpWelcome:
        StartCheck();
        return false;
    case wpUpdateAvailable:
        StartDownload();
        return false;
    default:
        return true;
    }
}

void TAutoUpdateForm::GoTo(int APage, int AHeight)
{
    // The target must be set before next(), which asks nextId() for it. Only the welcome page
    // reads it; from the update page nextId() leads to the ready page in any case.
    FTargetPage = APage;
    FAdvancing = true;
    next();
    FAdvancing = false;
    // The width the user may have chosen is kept; only the height is fitted to the new page.
    resize(width(), AHeight);
}

// ---- Check ----------------------------------------------------------------------------------

void TAutoUpdateForm::StartCheck()
{
    // A second Next while a check is running is ignored, so there is at most one check whose reply
    // can turn the page.
    if (FCheckThread)
        return;
    lblStatus->setText(rs(23108, QStringLiteral("Checking for updates") + QChar(0x2026)));
    lblStatus->setStyleSheet(QStringLiteral("color: blue;"));
    pbMarquee->show();
    pnlStatus->show();
    // Next is hidden during the check and comes back with the reply or the error. Cancel stays
    // usable.
    button(QWizard::NextButton)->hide();
    TThreadedHTTP* thread = TThreadedHTTP::Create(true);
    thread->URL = CheckAddress();
    thread->SetReceiver(this);
    thread->OnDataReceived = [this](const QString& AText, void*, void*) {
        // Cleared before the reply is handled, so OnSuccess, which compares FCheckThread with its
        // own thread, sees that the text has been dealt with and reports no error.
        FCheckThread = nullptr;
        CheckForUpdateDataReceived(AText);
    };
    thread->OnException = [this](const EqvException& AError, void*, void*) {
        FCheckThread = nullptr;
        AddToActionLog(QStringLiteral("Update check failed: ") + AError.Message());
        CheckForUpdateError();
    };
    // Reached only when no text came (an empty reply): that is an error too.
    thread->OnSuccess = [this](TThreadedHTTP* AThread, void*, void*) {
        if (FCheckThread == AThread) {
            FCheckThread = nullptr;
            CheckForUpdateError();
        }
    };
    // Stored before Start so that even a very quick reply finds the field set; OnSuccess would
    // otherwise take an empty reply for a handled one and leave the page waiting.
    FCheckThread = thread;
    thread->Start();
}

void TAutoUpdateForm::CheckForUpdateError()
{
    // The status panel stays open with this text in red. As Next is visible again and FCheckThread
    // is null, pressing it runs a new check, which resets the text and colour.
    lblStatus->setText(rs(23101, QStringLiteral("Error checking for updates.  Please make sure an internet connection "
                                                "is available on this computer.")));
    lblStatus->setStyleSheet(QStringLiteral("color: red;"));
    pbMarquee->hide();
    button(QWizard::NextButton)->show();
    button(QWizard::CancelButton)->show();
}

void TAutoUpdateForm::AddMessageRows(QWidget* APanel)
{
    // Rows follow the order of the reply, so notices and alerts may alternate. Entries with other
    // names or with no value add no row.
    for (const TqvUpdateReply::TEntry& entry : DownloadInfo.Entries()) {
        if (entry.Value.isEmpty())
            continue;
        if (entry.Name == QLatin1String("InfoMessage"))
            TMessageLabel::New(APanel, QStyle::SP_MessageBoxInformation, entry.Value);
        else if (entry.Name == QLatin1String("AlertMessage"))
            TMessageLabel::New(APanel, QStyle::SP_MessageBoxWarning, entry.Value);
    }
    APanel->adjustSize();
}

void TAutoUpdateForm::CheckForUpdateDataReceived(const QString& AText)
{
    // Each MessageDlg below runs its own event loop, in which the wizard can be closed and
    // deleted. The guard is tested after every dialog, before any member is touched again.
    QPointer<TAutoUpdateForm> self(this);
    DownloadInfo = TqvUpdateReply(AText);
    pnlStatus->hide();
    button(QWizard::NextButton)->show();
    for (const QString& message : DownloadInfo.ValuesExactly(QStringLiteral("MessageAll")))
        if (!message.isEmpty()) {
            DialogService()->MessageDlg(message, mtInformation, mbOK);
            if (!self)
                return;
        }
    // RunningVersion is compared through the reply object, which also picks the change lines for
    // it. Both pages are filled completely before GoTo shows them.
    if (DownloadInfo.VersionIsNewer(RunningVersion)) {
        const QString message = DownloadInfo.Value(QStringLiteral("Message"));
        if (!message.isEmpty()) {
            DialogService()->MessageDlg(message, mtInformation, mbOK);
            if (!self)
                return;
        }
        // A relative address is taken from the update service's.
        const QString url = DownloadInfo.Value(QStringLiteral("URL")).trimmed();
        // An empty address stays empty on purpose: resolving it would yield the check address
        // itself. StartDownload then reports an error and LinkClick does nothing. An absolute
        // address passes through resolved() unchanged.
        DownloadURL = url.isEmpty() ? QString() : QUrl(CheckAddress()).resolved(QUrl(url)).toString();
        lstChanges->clear();
        lstChanges->addItems(DownloadInfo.NewerChanges(RunningVersion));
        AddMessageRows(pnlUpdateMessages);
        lblLink->setText(DownloadURL);
        lblLatestVersion->setText(DownloadInfo.Version());
        lblCurrentVersion->setText(RunningVersion);
        // The message rows add to a fixed page height: rows needing 50 pixels give 50 + 440 = 490,
        // and none of them are squeezed out of the change list's space.
        GoTo(wpUpdateAvailable, pnlUpdateMessages->sizeHint().height() + 440);
    } else {
        AddMessageRows(pnlLatestMessages);
        // A failure message from the service takes the place of the "latest version" text on the
        // same page, so this page does not always mean that the program is up to date.
        const QString failure = DownloadInfo.Value(QStringLiteral("FailureMessage"));
        lblLatest->setText(!failure.isEmpty()
                               ? failure
                               : QStringLiteral("<div align=center><b><font size=3>") +
                                     withProduct(rs(23103, QStringLiteral("You already have the latest version of <>."))) +
                                     QStringLiteral("</font></b></div>"));
        GoTo(wpAlreadyHaveLatest, pnlLatestMessages->sizeHint().height() + 300);
    }
}

// ---- Update page ----------------------------------------------------------------------------

bool TAutoUpdateForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // A QLabel with plain text has no click signal, so the left button's release is caught here
    // and consumed. Everything else goes on to QWizard, which filters events for its own use.
    if (AWatched == lblLink && AEvent->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
        LinkClick();
        return true;
    }
    return QWizard::eventFilter(AWatched, AEvent);
}

void TAutoUpdateForm::ShowChangeList()
{
    // The dialog lives on the stack and exec() blocks until it closes; its layout and list are its
    // children and go with it. The items are copied, so the wizard's own list is left alone.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ChangeListForm"));
    dialog.setWindowTitle(windowTitle());
    dialog.resize(800, 600);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("lstNotes"));
    for (int i = 0; i < lstChanges->count(); ++i)
        list->addItem(lstChanges->item(i)->text());
    layout->addWidget(list);
    // Subtracting the dialog's own centre turns the screen centre into a top-left corner: on a
    // 1920 by 1080 area, (959, 539) less (399, 299) gives (560, 240).
    if (QScreen* screen = this->screen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    dialog.exec();
}

void TAutoUpdateForm::LinkClick()
{
    // The label holds DownloadURL as set with the last reply, so the link and the built-in
    // download lead to the same address.
    const QString link = lblLink->text();
    if (link.isEmpty())
        return;
    if (DialogService()->MessageDlg(
            withProduct(rs(23107, QStringLiteral("Pressing 'Ok' will launch your default browser to download the "
                                                 "update.\n<> will be closed so the update can run.\n\nWould you like "
                                                 "to continue?"))),
            mtConfirmation, mbOK | mbCancel) != mrOk)
        return;
    // Only a web address is handed to the desktop: the text came from the
    // server and must never name a local program or file.
    if (!OpenAddressAsync(link)) {
        DialogService()->MessageDlg(
            rs(23104, QStringLiteral("Error accessing URL for downloading. Please contact technical support.")),
            mtError, mbOK);
        return;
    }
    reject();
    // Closed after the address was handed over (both wait for the event loop).
    if (MainForm)
        QMetaObject::invokeMethod(MainForm, &QWidget::close, Qt::QueuedConnection);
}

void TAutoUpdateForm::ShowDownloadIdle()
{
    // This resets only what the user sees. Callers clear FHTTPThread and dispose of the file
    // first, because StartDownload returns at once while FHTTPThread is set.
    SetBusyCursor(false);
    pnlDownload->hide();
    button(QWizard::NextButton)->setEnabled(true);
    lblUpdatesAvailable->setText(cancelledStatus());
}

void TAutoUpdateForm::StartDownload()
{
    if (FHTTPThread)
        return;
    const QUrl url(DownloadURL);
    // The address is checked before anything on the page changes, so this early return has nothing
    // to undo.
    if (DownloadURL.isEmpty() || !isWebUrl(url)) {
        DialogService()->MessageDlg(
            rs(23104, QStringLiteral("Error accessing URL for downloading. Please contact technical support.")),
            mtError, mbOK);
        return;
    }
    button(QWizard::NextButton)->setEnabled(false);
    pnlDownload->show();
    lblUpdatesAvailable->setText(rs(23109, QStringLiteral("Updates are Available.")));
    SetBusyCursor(true);
    // Drops a file left from an earlier attempt, so the wizard holds at most one open download
    // file.
    DiscardDownloadFile();
    const QString folder = DownloadFolder();
    // QSaveFile writes to a temporary file and takes the final name only on commit, so a partial
    // download never appears under the package's name.
    DownloadFile = new QSaveFile(DownloadFileName(folder, DownloadURL), this);
    // The folder is created first, since QSaveFile puts its temporary file beside the target and
    // could not open it in a missing folder.
    if (!QDir().mkpath(folder) || !DownloadFile->open(QIODevice::WriteOnly)) {
        DiscardDownloadFile();
        SetBusyCursor(false);
        DialogService()->MessageDlg(rs(23105, QStringLiteral("There has been an error while applying updates.  Please "
                                                             "try again later or contact support for assistance.")),
                                    mtError, mbOK);
        ShowDownloadIdle();
        return;
    }
    // The bar is reset because it may still show the progress of a cancelled attempt.
    pbDownload->setRange(0, 100);
    pbDownload->setValue(0);
    TThreadedHTTP* thread = TThreadedHTTP::Create(true);
    thread->URL = DownloadURL;
    thread->Stream = DownloadFile;
    thread->ProgressBar = pbDownload;
    thread->SetReceiver(this);
    thread->OnSuccess = [this](TThreadedHTTP*, void*, void*) { DownloadSucceeded(); };
    thread->OnCancel = [this](TThreadedHTTP*, void*, void*) { DownloadCancelled(); };
    thread->OnException = [this](const EqvException& AError, void*, void*) { DownloadFailed(AError.Message()); };
    // Stored before Start, since this field makes Cancel stop the download instead of closing the
    // wizard, and blocks a second start.
    FHTTPThread = thread;
    thread->Start();
}

void TAutoUpdateForm::CancelDownload()
{
    if (!FHTTPThread)
        return;
    // The request is stopped and forgotten at once, so that Next can start
    // another; its late end event no longer reaches this wizard.
    TThreadedHTTP* thread = FHTTPThread;
    // Cleared before the rest so that the wizard counts as idle; the local copy is what remains to
    // stop the request. The stream must be taken away before DiscardDownloadFile deletes the file
    // behind it.
    FHTTPThread = nullptr;
    thread->Detach();
    thread->Stream = nullptr;
    thread->Terminate();
    DiscardDownloadFile();
    ShowDownloadIdle();
}

void TAutoUpdateForm::DownloadCancelled()
{
    // Reached from the request's own cancel event, unlike CancelDownload, which the user starts.
    // There is nothing left to detach or terminate, only the file and page to tidy.
    FHTTPThread = nullptr;
    DiscardDownloadFile();
    ShowDownloadIdle();
}

void TAutoUpdateForm::DownloadFailed(const QString& AReason)
{
    // Cleared before the dialog opens, so closing the wizard while the message is up is not
    // mistaken for cancelling a download. The cursor is restored early for the same dialog; Next
    // stays disabled until ShowDownloadIdle.
    FHTTPThread = nullptr;
    DiscardDownloadFile();
    SetBusyCursor(false);
    AddToActionLog(QStringLiteral("Update download failed: ") + AReason);
    DialogService()->MessageDlg(
        rs(23102, QStringLiteral("Unable to download updates.  Please make sure an internet connection is available.")) +
            QLatin1Char('\n') + AReason,
        mtError, mbOK);
    ShowDownloadIdle();
}

void TAutoUpdateForm::DownloadSucceeded()
{
    FHTTPThread = nullptr;
    SetBusyCursor(false);
    pnlDownload->hide();
    // The transfer's end is not enough: the page turns only when the file is committed and its
    // permissions are set. On failure the user stays on the update page and can press Next again.
    if (!SaveDownload()) {
        DialogService()->MessageDlg(rs(23105, QStringLiteral("There has been an error while applying updates.  Please "
                                                             "try again later or contact support for assistance.")),
                                    mtError, mbOK);
        ShowDownloadIdle();
        return;
    }
    lblSavedTo->setText(QStringLiteral("The update was saved as:\n") + QDir::toNativeSeparators(SavedFileName));
    GoTo(wpReadyToInstall, 430);
}

bool TAutoUpdateForm::SaveDownload()
{
    if (!DownloadFile)
        return false;
    // The name is read now because the file object is deleted before it is needed. Deleting it and
    // clearing the pointer even after a failed commit leaves nothing for DiscardDownloadFile.
    const QString fileName = DownloadFile->fileName();
    // commit() also returns false if an earlier write failed, a full disk for example, so write
    // errors during the transfer surface here.
    const bool committed = DownloadFile->commit();
    delete DownloadFile;
    DownloadFile = nullptr;
    if (!committed)
        return false;
    // A package is data to the program: nobody may run it from here.
    if (!QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther))
        return false;
    // Set only after every step has succeeded; Install takes an empty name to mean that there is
    // no package.
    SavedFileName = fileName;
    return true;
}

void TAutoUpdateForm::DiscardDownloadFile()
{
    if (!DownloadFile)
        return;
    // After cancelWriting the commit below no longer renames anything, so whatever exists under
    // the target name is left as it was.
    DownloadFile->cancelWriting();
    // Closing a cancelled file removes its temporary file.
    DownloadFile->commit();
    delete DownloadFile;
    DownloadFile = nullptr;
}

void TAutoUpdateForm::Install()
{
    AddToActionLog(QStringLiteral("Install button clicked in Automatic Update Form"));
    // The user may have moved or deleted the package while the ready page was open, so its
    // presence is checked again before its folder is opened.
    if (SavedFileName.isEmpty() || !QFileInfo::exists(SavedFileName)) {
        DialogService()->MessageDlg(rs(23105, QStringLiteral("There has been an error while applying updates.  Please "
                                                             "try again later or contact support for assistance.")),
                                    mtError, mbOK);
        return;
    }
    // The folder, never the package itself, goes to the desktop.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(SavedFileName).absolutePath())))
        DialogService()->MessageDlg(
            rs(23106, QStringLiteral("Unable to start update. Make sure setup is not already running and try again.")),
            mtError, mbOK);
}
