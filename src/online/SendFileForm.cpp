/*
 * Runs the wizard that sends job plans, a screenshot or chosen files to a list of recipients. The
 * kind picked on the first page decides which middle page nextId shows; all three routes then join
 * at the sender and recipient page. Send writes the package into the send folder and starts a
 * separate process that does the upload, handing it the file and all texts as arguments. While it
 * works FSending is set, which keeps accept and done from closing the form. Widgets are built
 * first and given their texts afterwards by Localize, which finds many of them by object name.
 */
#include "online/SendFileForm.h"

#include "base/qvZipFiles.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "base/qvStrings.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "online/SendContactsPanel.h"
#include "online/UploadAppForm.h"
#include "pages/qvPage.h"
#include "shell/forms/AboutForm.h"
#include "shell/qvOpenAddress.h"
#include "storage/qvRoot.h"
#include "workspace/ImageForm.h"
#include "workspace/qvJobArchive.h"
#include "workspace/qvScreenGrab.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvToolView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWizardPage>

#include <cmath>
#include <zip.h>

// Execute calls this once the modal loop is running, with the live form.
std::function<void(TSendFileForm*)> TSendFileForm::OnShow;
// Can be replaced, since the "Add Files" button looks it up at each click. A cancelled dialog
// returns an empty list, and AddFiles then adds nothing.
std::function<QStringList(QWidget*)> TSendFileForm::PickFiles = [](QWidget* AParent) {
    return QFileDialog::getOpenFileNames(AParent, QStringLiteral("Add Files"), QString(), QString(), nullptr,
                                         QFileDialog::DontUseNativeDialog);
};
// While empty, StartUpload runs this program's own executable.
QString TSendFileForm::UploadProgram;

namespace {
// Each node of the plans tree holds its object's pointer under this role; Send turns it back into
// the key for the tick states.
constexpr int cSendFileObjectRole = Qt::UserRole + 1;

// The maker's referral-program page: a setting.
QString referralAddress()
{
    QString maker = MakerWebAddress();
    // Trailing slashes go so that the appended path is joined by exactly one: an address ending in
    // "//" loses both before "/referral" is added.
    while (maker.endsWith(QLatin1Char('/')))
        maker.chop(1);
    return SettingText(QStringLiteral("REFERRALADDRESS"), maker + QStringLiteral("/referral"));
}

// The text belongs to the archive, so it must be copied before zip_discard frees it.
QString zipErrorText(zip_t* AZip) { return QString::fromUtf8(zip_strerror(AZip)); }

// "Files.zip": the files without their folders; two files of one name get
// the second as "name1.ext" and so on. Fastest compression, Unicode names,
// ZIP64 when needed (libzip decides). Written beside the target and renamed
// over it when complete.
void writeFilesZip(const QString& AZipName, const QStringList& AFiles,
                   const std::function<void(const QString&, int)>& AProgress)
{
    zip_t* zip = CreateZipArchive(AZipName);
    // Names are kept in lower case, so "Plan.pdf" and "plan.PDF" count as the same name and can be
    // unpacked side by side where case makes no difference.
    QSet<QString> names;
    for (const QString& file : AFiles) {
        const QFileInfo info(file);
        QString name = info.fileName();
        // Counts up until the name is free: three files named plan.pdf become plan.pdf, plan1.pdf
        // and plan2.pdf. The number goes before the last suffix only, so a second a.tar.gz becomes
        // a.tar1.gz.
        for (int k = 1; names.contains(name.toLower()); ++k)
            name = info.completeBaseName() + QString::number(k) +
                   (info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
        names.insert(name.toLower());
        // This only describes the file, from its start to its end (-1); the content is read in
        // zip_close, so the file must stay in place until then.
        zip_source_t* source = zip_source_file(zip, QFile::encodeName(file).constData(), 0, -1);
        zip_int64_t index = -1;
        if (source) {
            index = zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
            // The archive takes over the source only when the add succeeds; after a failure it is
            // still ours to free.
            if (index < 0)
                zip_source_free(source);
        }
        // The index is tested first because a negative one must not be cast to unsigned. Level 1
        // is deflate's fastest.
        if (index < 0 || zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1) != 0) {
            // Fetched before the discard, which frees the archive and drops everything added so
            // far.
            const QString reason = zipErrorText(zip);
            zip_discard(zip);
            throw EqvException(QStringLiteral("Unable to add \"%1\" to \"%2\": %3").arg(file, AZipName, reason));
        }
    }
    // The callback is a plain function pointer and can't capture, so what it needs travels through
    // this struct. It is a local here because it must outlive zip_close, which makes the calls.
    struct TState
    {
        std::function<void(const QString&, int)> Progress;
        QString Name;
    } state{AProgress, QFileInfo(AZipName).fileName()};
    if (AProgress)
        zip_register_progress_callback_with_state(
            zip, 0.01,
            [](zip_t*, double AFraction, void* AData) {
                auto* st = static_cast<TState*>(AData);
                // The fraction runs from 0 to 1, so 0.374 is reported as 37.
                st->Progress(st->Name, int(std::lround(AFraction * 100)));
            },
            nullptr, &state);
    // The actual compressing and writing happen here. When it fails the archive stays open and has
    // to be discarded.
    if (zip_close(zip) != 0) {
        const QString reason = zipErrorText(zip);
        zip_discard(zip);
        throw EqvException(QStringLiteral("Unable to write \"%1\": %2").arg(AZipName, reason));
    }
}

// The page test comes first, so an object that is both page and folder gets the file icon.
QIcon objectIcon(TqvTreeObject* AObject)
{
    QStyle* style = QApplication::style();
    if (dynamic_cast<TqvPage*>(AObject))
        return style->standardIcon(QStyle::SP_FileIcon);
    if (dynamic_cast<TqvFolder*>(AObject))
        return style->standardIcon(QStyle::SP_DirIcon);
    return style->standardIcon(QStyle::SP_FileDialogDetailedView);
}

// The id given here is what nextId, initializePage and validateCurrentPage switch on.
QWizardPage* makePage(QWizard* AWizard, int AId, const char* AName)
{
    auto* page = new QWizardPage(AWizard);
    page->setObjectName(QLatin1String(AName));
    AWizard->setPage(AId, page);
    return page;
}
}

// ---- Construction ----------------------------------------------------------------------------

TSendFileForm::TSendFileForm(QWidget* AOwner) : QWizard(AOwner)
{
    setObjectName(QStringLiteral("SendFileForm"));
    setWizardStyle(QWizard::ModernStyle);
    // Without a default button, Return in a field does not press Next by itself.
    setOptions(QWizard::NoBackButtonOnStartPage | QWizard::NoDefaultButton);
    // The pages come before the Build methods, which use them as parents.
    PageWelcome = makePage(this, wpWelcome, "wpWelcome");
    PageEmailPlans = makePage(this, wpEmailPlans, "wpEmailPlans");
    PagePreviewImage = makePage(this, wpPreviewImage, "wpPreviewImage");
    PageSelectFiles = makePage(this, wpSelectFiles, "wpSelectFiles");
    PageEmailInfo = makePage(this, wpEmailInfo, "wpEmailInfo");
    PageMessage = makePage(this, wpMessage, "wpMessage");
    PageReadyToSend = makePage(this, wpReadyToSend, "wpReadyToSend");
    BuildWelcome();
    BuildPlans();
    BuildPreview();
    BuildFiles();
    BuildEmailInfo();
    BuildMessage();
    BuildReady();
    setStartId(wpWelcome);
    // Needs every widget in place, since it looks several up by name and uses the result directly.
    Localize();
    resize(640, 560);

    // On show: the sender fields from the settings, "Email Plans" pressed,
    // the job's tree, the view's picture.
    edtYourName->setText(SettingText(QStringLiteral("YourName")));
    edtYourEmail->setText(SettingText(QStringLiteral("YourEmailAddress")));
    edtReferral->setText(SettingText(QStringLiteral("MyAffiliateID")));
    // "SENDPLANSCONTACTSPAGE" chooses between the program's contacts and a
    // mail program's; only the program's own exist here.
    tabContacts->setCurrentIndex(0);
    // Needs KindButtons from BuildWelcome. The plans tree is filled only here, while the picture
    // is taken again on entering its page.
    SetSendKind(skPlans);
    FillPlansTree();
    TakePreview();
}

// The override cursor is shared by the whole application, so it is only taken back when this form
// is in the middle of a send and has set it.
TSendFileForm::~TSendFileForm()
{
    if (QApplication::overrideCursor() && FSending)
        QApplication::restoreOverrideCursor();
}

void TSendFileForm::BuildWelcome()
{
    auto* layout = new QVBoxLayout(PageWelcome);
    lblIntro = new QLabel(PageWelcome);
    lblIntro->setObjectName(QStringLiteral("lblIntro"));
    lblIntro->setWordWrap(true);
    layout->addWidget(lblIntro);
    KindButtons = new QButtonGroup(this);
    KindButtons->setExclusive(true);
    auto* grid = new QGridLayout;
    // The kind doubles as the button's id in the group, so idClicked delivers a TSendKind as a
    // number.
    auto makeButton = [&](const char* AName, int ARow, TSendKind AKind) {
        auto* button = new QToolButton(PageWelcome);
        button->setObjectName(QLatin1String(AName));
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setFixedSize(170, 90);
        KindButtons->addButton(button, AKind);
        auto* explanation = new QLabel(PageWelcome);
        // Gives names such as "btnEmailPlansText", which Localize searches for.
        explanation->setObjectName(QLatin1String(AName) + QStringLiteral("Text"));
        explanation->setWordWrap(true);
        grid->addWidget(button, ARow, 0);
        grid->addWidget(explanation, ARow, 1);
        return button;
    };
    btnEmailPlans = makeButton("btnEmailPlans", 0, skPlans);
    btnEmailScreenshot = makeButton("btnEmailScreenshot", 1, skScreenshot);
    btnEmailFiles = makeButton("btnEmailFiles", 2, skFiles);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    // Only a click gets here; the setChecked in SetSendKind does not emit idClicked. The log texts
    // are indexed by the id and must keep the order of the TSendKind values.
    connect(KindButtons, &QButtonGroup::idClicked, this, [this](int AId) {
        static const char* const cLog[] = {"Send Plans Button Clicked in Send Wizard",
                                           "Send Screenshot Button Clicked in Send Wizard",
                                           "Send Files Button Clicked in Send Wizard"};
        AddToActionLog(QLatin1String(cLog[AId]));
        SetSendKind(TSendKind(AId));
    });
}

void TSendFileForm::BuildPlans()
{
    auto* layout = new QVBoxLayout(PageEmailPlans);
    chkSelectAll = new QCheckBox(PageEmailPlans);
    chkSelectAll->setObjectName(QStringLiteral("chkSelectAll"));
    chkSelectAll->setChecked(true);
    tvPlans = new QTreeWidget(PageEmailPlans);
    tvPlans->setObjectName(QStringLiteral("tvPlans"));
    tvPlans->setHeaderHidden(true);
    layout->addWidget(chkSelectAll);
    layout->addWidget(tvPlans, 1);
    // Setting the top nodes is enough: they are auto-tristate, so each passes its state down to
    // its whole branch.
    connect(chkSelectAll, &QCheckBox::clicked, this, [this](bool AChecked) {
        for (int i = 0; i < tvPlans->topLevelItemCount(); ++i)
            tvPlans->topLevelItem(i)->setCheckState(0, AChecked ? Qt::Checked : Qt::Unchecked);
    });
}

void TSendFileForm::BuildPreview()
{
    auto* layout = new QVBoxLayout(PagePreviewImage);
    imgPreview = new QLabel(PagePreviewImage);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setAlignment(Qt::AlignCenter);
    imgPreview->setMinimumSize(200, 150);
    // With the size hint ignored, a large picture can't push the wizard wider; the label takes the
    // space it is given, at least the minimum above.
    imgPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(imgPreview, 1);
}

void TSendFileForm::BuildFiles()
{
    auto* layout = new QHBoxLayout(PageSelectFiles);
    lstFiles = new QListWidget(PageSelectFiles);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    lstFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(lstFiles, 1);
    auto* buttons = new QVBoxLayout;
    btnAddFiles = new QPushButton(PageSelectFiles);
    btnAddFiles->setObjectName(QStringLiteral("btnAddFiles"));
    btnDeleteFiles = new QPushButton(PageSelectFiles);
    btnDeleteFiles->setObjectName(QStringLiteral("btnDeleteFiles"));
    btnClearFiles = new QPushButton(PageSelectFiles);
    btnClearFiles->setObjectName(QStringLiteral("btnClearFiles"));
    chkZipFile = new QCheckBox(PageSelectFiles);
    chkZipFile->setObjectName(QStringLiteral("chkZipFile"));
    for (QWidget* w : std::initializer_list<QWidget*>{btnAddFiles, btnDeleteFiles, btnClearFiles})
        buttons->addWidget(w);
    buttons->addStretch(1);
    buttons->addWidget(chkZipFile);
    layout->addLayout(buttons);
    connect(btnAddFiles, &QPushButton::clicked, this, [this] { AddFiles(PickFiles(this)); });
    connect(btnDeleteFiles, &QPushButton::clicked, this, [this] {
        // An item that is deleted takes itself off the list, and selectedItems returns its own
        // list of pointers, so deleting while walking it is sound.
        qDeleteAll(lstFiles->selectedItems());
        UpdateZipBox();
    });
    connect(btnClearFiles, &QPushButton::clicked, this, [this] {
        lstFiles->clear();
        UpdateZipBox();
    });
    // Only the user's click writes the setting.
    connect(chkZipFile, &QCheckBox::clicked, this,
            [](bool AChecked) { StoreSettingWithoutUndo(QStringLiteral("SendFilesZip"), Value(AChecked)); });
}

void TSendFileForm::BuildEmailInfo()
{
    auto* layout = new QVBoxLayout(PageEmailInfo);
    // Sender.
    auto* sender = new QGroupBox(PageEmailInfo);
    sender->setObjectName(QStringLiteral("grpSender"));
    auto* senderGrid = new QGridLayout(sender);
    edtYourName = new QLineEdit(sender);
    edtYourName->setObjectName(QStringLiteral("edtYourName"));
    edtReferral = new QLineEdit(sender);
    edtReferral->setObjectName(QStringLiteral("edtReferral"));
    edtYourEmail = new QLineEdit(sender);
    edtYourEmail->setObjectName(QStringLiteral("edtYourEmail"));
    btnSignUp = new QPushButton(sender);
    btnSignUp->setObjectName(QStringLiteral("btnSignUp"));
    // The name is what Localize finds the label by, and the buddy links the label to its field for
    // keyboard access.
    auto label = [](QWidget* AParent, const char* AName, QWidget* ABuddy) {
        auto* l = new QLabel(AParent);
        l->setObjectName(QLatin1String(AName));
        l->setBuddy(ABuddy);
        return l;
    };
    senderGrid->addWidget(label(sender, "lblYourName", edtYourName), 0, 0);
    senderGrid->addWidget(edtYourName, 0, 1);
    senderGrid->addWidget(label(sender, "lblReferral", edtReferral), 0, 2);
    senderGrid->addWidget(edtReferral, 0, 3);
    senderGrid->addWidget(label(sender, "lblYourEmail", edtYourEmail), 1, 0);
    senderGrid->addWidget(edtYourEmail, 1, 1);
    senderGrid->addWidget(btnSignUp, 1, 3);
    layout->addWidget(sender);
    // Recipients.
    auto* recipients = new QGroupBox(PageEmailInfo);
    recipients->setObjectName(QStringLiteral("grpRecipients"));
    auto* recipientsGrid = new QGridLayout(recipients);
    edtSendTo = new QLineEdit(recipients);
    edtSendTo->setObjectName(QStringLiteral("edtSendTo"));
    btnAdd = new QPushButton(recipients);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDel = new QPushButton(recipients);
    btnDel->setObjectName(QStringLiteral("btnDel"));
    lstRecipients = new QListWidget(recipients);
    lstRecipients->setObjectName(QStringLiteral("lstRecipients"));
    recipientsGrid->addWidget(label(recipients, "lblSendTo", edtSendTo), 0, 0, 1, 3);
    recipientsGrid->addWidget(edtSendTo, 1, 0);
    recipientsGrid->addWidget(btnAdd, 1, 1);
    recipientsGrid->addWidget(btnDel, 1, 2);
    recipientsGrid->addWidget(lstRecipients, 2, 0, 1, 3);
    // The address box takes the width the two buttons leave.
    recipientsGrid->setColumnStretch(0, 1);
    edtSendTo->setMinimumWidth(160);
    // Contacts.
    auto* contacts = new QGroupBox(PageEmailInfo);
    contacts->setObjectName(QStringLiteral("grpContacts"));
    auto* contactsLayout = new QVBoxLayout(contacts);
    tabContacts = new QTabWidget(contacts);
    tabContacts->setObjectName(QStringLiteral("tabContacts"));
    Contacts = new TSendContactsPanel(tabContacts);
    // The tab starts without a caption; Localize sets it by index 0.
    tabContacts->addTab(Contacts, QString());
    contactsLayout->addWidget(tabContacts);
    auto* lower = new QHBoxLayout;
    lower->addWidget(recipients, 2);
    lower->addWidget(contacts, 3);
    layout->addLayout(lower, 1);

    // textEdited reports only typing, so the setText inside SendNameEdited does not call it again.
    connect(edtYourName, &QLineEdit::textEdited, this, &TSendFileForm::SendNameEdited);
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddRecipient(edtSendTo->text()); });
    // Return in the address field is "Add" (its default button), not Next.
    connect(edtSendTo, &QLineEdit::returnPressed, btnAdd, &QPushButton::click);
    connect(btnDel, &QPushButton::clicked, this, &TSendFileForm::DelRecipient);
    connect(lstRecipients, &QListWidget::itemDoubleClicked, this, &TSendFileForm::DelRecipient);
    connect(btnSignUp, &QPushButton::clicked, this, [] {
        AddToActionLog(QStringLiteral("Sign Up Button Clicked in Send Wizard"));
        OpenAddressAsync(referralAddress());
    });
    // The panel is a child of this form and so can't call back after the form is gone.
    Contacts->OnAddAddress = [this](const QString& AAddress) { AddRecipient(AAddress); };
}

void TSendFileForm::BuildMessage()
{
    auto* layout = new QVBoxLayout(PageMessage);
    memMessage = new QPlainTextEdit(PageMessage);
    memMessage->setObjectName(QStringLiteral("memMessage"));
    auto* l = new QLabel(PageMessage);
    l->setObjectName(QStringLiteral("lblMessage"));
    l->setBuddy(memMessage);
    layout->addWidget(l);
    layout->addWidget(memMessage, 1);
}

void TSendFileForm::BuildReady()
{
    auto* layout = new QVBoxLayout(PageReadyToSend);
    lblSummary = new QLabel(PageReadyToSend);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text keeps the angle brackets round the sender's address, and any markup typed into
    // the message, visible as characters.
    lblSummary->setTextFormat(Qt::PlainText);
    // SummaryText aligns the recipients with blanks, and wrapped lines would break that.
    lblSummary->setWordWrap(false);
    layout->addWidget(lblSummary, 1);
    pnlProgress = new QWidget(PageReadyToSend);
    pnlProgress->setObjectName(QStringLiteral("pnlProgress"));
    auto* progress = new QVBoxLayout(pnlProgress);
    lblCompressing = new QLabel(pnlProgress);
    lblCompressing->setObjectName(QStringLiteral("lblCompressing"));
    lblCompressFile = new QLabel(pnlProgress);
    lblCompressFile->setObjectName(QStringLiteral("lblCompressFile"));
    pbCompress = new QProgressBar(pnlProgress);
    pbCompress->setObjectName(QStringLiteral("pbCompress"));
    pbCompress->setRange(0, 100);
    progress->addWidget(lblCompressing);
    progress->addWidget(lblCompressFile);
    progress->addWidget(pbCompress);
    progress->addStretch(1);
    // Send shows this panel in place of the summary and swaps them back at its end.
    pnlProgress->hide();
    layout->addWidget(pnlProgress, 1);
}

// The object names searched for here must match those set in the Build methods: the findChild
// results are used without a test, so renaming a widget means changing both places.
void TSendFileForm::Localize()
{
    setWindowTitle(rs(28000, QStringLiteral("Email Job")));
    setButtonText(QWizard::BackButton, gsBack);
    setButtonText(QWizard::NextButton, gsNext);
    setButtonText(QWizard::CancelButton, gsCancel);
    setButtonText(QWizard::FinishButton, QStringLiteral("&Send"));
    // One row per page: the text id and English text of its title, then those of its subtitle. A
    // page missing here would have neither.
    struct
    {
        QWizardPage* Page;
        int TitleId;
        const char* Title;
        int SubId;
        const char* Sub;
    } const pages[] = {
        {PageWelcome, 28100, "Welcome", 28101, "Welcome to the Quarvelle Email Wizard."},
        {PageEmailPlans, 28200, "Email Plans", 28201,
         "Select what parts of the job you want included in the VorneJob file."},
        {PagePreviewImage, 28300, "Preview Image", 28301, "This is a preview of the image that will be sent."},
        {PageSelectFiles, 28400, "Select Files to Send", 28401,
         "Click 'Add Files' to browse for files you would like to send."},
        {PageEmailInfo, 28500, "Sender / Recipient Information", 28501,
         "Enter your name and a list of the email addresses you would like to email these files to."},
        {PageMessage, 28600, "Message", 28601,
         "The optional message below is added to the \"Notes from Sender\" section of the email each recipient "
         "receives."},
        {PageReadyToSend, 28700, "Ready to Send Files", 28701,
         "Your files are ready to be uploaded and sent to the recipient list you provided.  Click \"Send\" to start "
         "uploading."},
    };
    for (const auto& p : pages) {
        p.Page->setTitle(rs(p.TitleId, QLatin1String(p.Title)));
        p.Page->setSubTitle(rs(p.SubId, QLatin1String(p.Sub)));
    }
    lblIntro->setText(QStringList{rs(28006, QStringLiteral("This wizard makes it easy for you to email Jobs and files "
                                                           "to others.")),
                                  rs(28007, QStringLiteral("Your files will be packaged and uploaded to a secure "
                                                           "location on the Quarvelle Share Website.")),
                                  rs(28008, QStringLiteral("An email containing a download link will be sent to each "
                                                           "recipient on your list.")),
                                  rs(28009, QStringLiteral("Select your option and click \"Next\" to continue."))}
                          .join(QStringLiteral("\n\n")));
    btnEmailPlans->setText(rs(28103, QStringLiteral("Email Plans")));
    btnEmailScreenshot->setText(rs(28105, QStringLiteral("Email Screenshot")));
    btnEmailFiles->setText(rs(28107, QStringLiteral("Email Files")));
    findChild<QLabel*>(QStringLiteral("btnEmailPlansText"))
        ->setText(rs(28104, QStringLiteral("All files for the current job will be compressed into a VorneJob file "
                                           "and sent to your recipient list.")));
    findChild<QLabel*>(QStringLiteral("btnEmailScreenshotText"))
        ->setText(rs(28106, QStringLiteral("The current view in the main window will be captured into a JPeg file "
                                           "and sent to your recipient list.")));
    findChild<QLabel*>(QStringLiteral("btnEmailFilesText"))
        ->setText(rs(28108, QStringLiteral("You can select a list of files, and they will be sent to your recipient "
                                           "list.")));
    chkSelectAll->setText(QStringLiteral("Select All"));
    btnAddFiles->setText(rs(28402, QStringLiteral("Add Files...")));
    btnDeleteFiles->setText(rs(28403, QStringLiteral("Delete")));
    btnClearFiles->setText(rs(28404, QStringLiteral("Clear")));
    chkZipFile->setText(rs(28405, QStringLiteral("Zip File before sending")));
    findChild<QGroupBox*>(QStringLiteral("grpSender"))->setTitle(rs(28502, QStringLiteral("Sender")));
    findChild<QLabel*>(QStringLiteral("lblYourName"))->setText(rs(28503, QStringLiteral("Your Name:")));
    findChild<QLabel*>(QStringLiteral("lblReferral"))->setText(rs(28504, QStringLiteral("Referral Number:")));
    findChild<QLabel*>(QStringLiteral("lblYourEmail"))->setText(rs(28505, QStringLiteral("Your Email Address:")));
    btnSignUp->setText(rs(28506, QStringLiteral("Sign Up")));
    // The tooltip is rich text, so the translated part is escaped and only the markup written here
    // takes effect.
    btnSignUp->setToolTip(QStringLiteral("<b>Check it out</b><br>") +
                          rs(28001, QStringLiteral("Make money by referring your friends.")).toHtmlEscaped());
    findChild<QGroupBox*>(QStringLiteral("grpRecipients"))->setTitle(rs(28510, QStringLiteral("Recipients")));
    findChild<QLabel*>(QStringLiteral("lblSendTo"))
        ->setText(rs(28511, QStringLiteral("Send to (email adresses):")));
    btnAdd->setText(rs(28512, QStringLiteral("Add")));
    btnDel->setText(rs(28513, QStringLiteral("Del")));
    lstRecipients->setToolTip(rs(28514, QStringLiteral("List of email recipients")));
    findChild<QGroupBox*>(QStringLiteral("grpContacts"))->setTitle(rs(28520, QStringLiteral("Contacts")));
    tabContacts->setTabText(0, rs(28521, QStringLiteral("Contacts")));
    findChild<QLabel*>(QStringLiteral("lblMessage"))->setText(rs(28602, QStringLiteral("Message:")));
    lblCompressing->setText(rs(28702, QStringLiteral("Compressing Job...")));
}

// ---- The job's tree ---------------------------------------------------------------------------

void TSendFileForm::FillPlansTree()
{
    // With no job open the tree simply stays empty; Send then refuses to send plans.
    tvPlans->clear();
    TqvTreeObject* job = OpenJobObject();
    if (!job)
        return;
    // The child list has to be asked for before Items is walked, here and again for each node
    // below.
    job->ChildListNeeded();
    for (int i = 0; i < job->Items()->Count(); ++i)
        AddPlanNode(nullptr, job->Items()->GetItem(i));
    if (tvPlans->topLevelItemCount() > 0)
        tvPlans->scrollToItem(tvPlans->topLevelItem(0));
}

// Calls itself for each child, so the whole branch below an object is added, ticked throughout to
// match "Select All".
void TSendFileForm::AddPlanNode(QTreeWidgetItem* AParent, TqvTreeObject* AObject)
{
    auto* node = AParent ? new QTreeWidgetItem(AParent) : new QTreeWidgetItem(tvPlans);
    node->setText(0, AObject->GetName());
    node->setIcon(0, objectIcon(AObject));
    node->setData(0, cSendFileObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(AObject)));
    // Auto-tristate derives a parent's state from its children: with one of two pages unticked the
    // folder becomes partly ticked. Send relies on this to keep the folder of a ticked page.
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    node->setCheckState(0, Qt::Checked);
    AObject->ChildListNeeded();
    // An object may have no list of children at all, which ends the recursion.
    if (TqvTreeObjectList* items = AObject->Items())
        for (int i = 0; i < items->Count(); ++i)
            AddPlanNode(node, items->GetItem(i));
    // Pages start collapsed, folders expanded.
    node->setExpanded(!dynamic_cast<TqvPage*>(AObject));
}

// ---- The picture of the plan view ---------------------------------------------------------------

void TSendFileForm::TakePreview()
{
    // Cleared first, so that without an open plan view the picture is null; the preview page and
    // Send both test for that.
    PreviewImage = QImage();
    if (IqvToolView* view = ActiveImageFormIfAny())
        if (TImageForm* form = view->Form())
            form->GetScreenshot(PreviewImage);
    // The thumbnail as the glyph of "Email Screenshot", within the button's
    // width less 30 and its height less 40, so that the caption under it
    // stays in view whatever the picture's shape.
    if (PreviewImage.isNull()) {
        btnEmailScreenshot->setIcon(QIcon());
        return;
    }
    // A button of 170 by 90 leaves 140 by 50, so a picture of 1600 by 800 shrinks to 100 by 50.
    // The lower limit of 1 keeps the size valid for a very small button.
    const QSize room(qMax(1, btnEmailScreenshot->width() - 30), qMax(1, btnEmailScreenshot->height() - 40));
    const QImage thumb = PreviewImage.scaled(room, Qt::KeepAspectRatio, Qt::FastTransformation);
    // The icon size must follow the thumbnail, or the button would draw it at its standard icon
    // size.
    btnEmailScreenshot->setIconSize(thumb.size());
    btnEmailScreenshot->setIcon(QIcon(QPixmap::fromImage(thumb)));
}

// ---- The kind of sending -----------------------------------------------------------------------

void TSendFileForm::SetSendKind(TSendKind AKind)
{
    // The group is exclusive, so checking this button releases the others. UpdateKindButtons reads
    // those states and therefore comes last.
    FKind = AKind;
    if (QAbstractButton* b = KindButtons->button(AKind))
        b->setChecked(true);
    UpdateKindButtons();
}

void TSendFileForm::UpdateKindButtons()
{
    // The pressed button is framed and its font is 10 points; the others 8.
    for (QAbstractButton* b : KindButtons->buttons()) {
        QFont f = b->font();
        f.setPointSize(b->isChecked() ? 10 : 8);
        b->setFont(f);
        b->setStyleSheet(b->isChecked() ? QStringLiteral("QToolButton { border: 1px solid palette(highlight); }")
                                        : QString());
    }
}

// The order of pages is decided here and not by their ids. Only the first page branches, on FKind,
// so changing the kind after going back changes the route.
int TSendFileForm::nextId() const
{
    switch (currentId()) {
    case wpWelcome:
        return FKind == skPlans ? wpEmailPlans : FKind == skScreenshot ? wpPreviewImage : wpSelectFiles;
    case wpEmailPlans:
    case wpPreviewImage:
    case wpSelectFiles:
        return wpEmailInfo;
    case wpEmailInfo:
        return wpMessage;
    case wpMessage:
        return wpReadyToSend;
    default:
        // -1 means no page follows, which makes the ready page the final one, with the Finish
        // button.
        return -1;
    }
}

// Runs when a page is entered by going forward, so its content reflects what was chosen on the
// pages before it.
void TSendFileForm::initializePage(int AId)
{
    QWizard::initializePage(AId);
    switch (AId) {
    case wpPreviewImage:
        TakePreview();
        // The page may not have been laid out yet, so the picture is scaled to at least 200 by
        // 150, the label's minimum size.
        if (!PreviewImage.isNull())
            imgPreview->setPixmap(QPixmap::fromImage(PreviewImage.scaled(
                imgPreview->size().expandedTo(QSize(200, 150)), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        else
            imgPreview->setText(QStringLiteral("No plan view is open."));
        break;
    case wpSelectFiles:
        chkZipFile->setChecked(SettingBool(QStringLiteral("SENDFILESZIP"), false));
        // Has the last word over the stored choice: unless exactly one file is listed, it ticks
        // the box and locks it.
        UpdateZipBox();
        break;
    case wpEmailInfo:
        // The panel starts empty, so this is what first fills the contact list.
        Contacts->Refill();
        break;
    case wpReadyToSend:
        // Made this late because the text draws on the sender, the recipients and the message.
        lblSummary->setText(SummaryText());
        break;
    default:
        break;
    }
}

// ---- Files -------------------------------------------------------------------------------------

QStringList TSendFileForm::Files() const
{
    QStringList files;
    for (int i = 0; i < lstFiles->count(); ++i)
        files << lstFiles->item(i)->text();
    return files;
}

// Folders and paths that don't exist are passed over silently. A file picked twice is listed
// twice, and writeFilesZip then numbers the second one.
void TSendFileForm::AddFiles(const QStringList& AFiles)
{
    for (const QString& f : AFiles)
        if (QFileInfo(f).isFile())
            lstFiles->addItem(QDir::toNativeSeparators(QFileInfo(f).absoluteFilePath()));
    UpdateZipBox();
}

void TSendFileForm::UpdateZipBox()
{
    // One file may go as it is or zipped (the stored choice); several are
    // always zipped.
    const bool single = lstFiles->count() == 1;
    // An empty list counts as not single: the box is ticked and locked until a file is added.
    chkZipFile->setEnabled(single);
    chkZipFile->setChecked(single ? SettingBool(QStringLiteral("SENDFILESZIP"), false) : true);
}

// ---- Sender and recipients ---------------------------------------------------------------------

void TSendFileForm::SendNameEdited(const QString& AText)
{
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('\\')}) {
        if (!AText.contains(c))
            continue;
        // Read before setText, which moves the cursor to the end. The cursor then steps back by
        // the characters removed: typing "/" after the A of "Acme" puts it at 2, and it returns to
        // 1.
        const int cursor = edtYourName->cursorPosition();
        QString text = AText;
        const int removed = int(text.count(c));
        text.remove(c);
        edtYourName->setText(text);
        edtYourName->setCursorPosition(qMax(0, cursor - removed));
        DialogService()->MessageDlg(QStringLiteral("The '%1' character is not allowed in the name field.").arg(c),
                                    mtError, mbOK);
        return;
    }
}

// An address already in the list is selected instead of added a second time. Blank input changes
// nothing except that the focus returns to the address field.
void TSendFileForm::AddRecipient(const QString& AAddress)
{
    const QString address = AAddress.trimmed();
    if (!address.isEmpty()) {
        const QList<QListWidgetItem*> listed = lstRecipients->findItems(address, Qt::MatchExactly);
        // Creating the item with the list as parent also appends it.
        QListWidgetItem* item = listed.isEmpty() ? new QListWidgetItem(address, lstRecipients) : listed.first();
        lstRecipients->setCurrentItem(item);
        edtSendTo->clear();
    }
    edtSendTo->setFocus();
}

// Deleting the item takes it out of the list; with none selected the pointer is null and nothing
// happens.
void TSendFileForm::DelRecipient() { delete lstRecipients->currentItem(); }

// Each address is followed by a semicolon, the last one too: two recipients give "a;b;", none
// gives an empty text.
QString TSendFileForm::RecipientsText() const
{
    QString text;
    for (int i = 0; i < lstRecipients->count(); ++i)
        text += lstRecipients->item(i)->text() + QLatin1Char(';');
    return text;
}

QString TSendFileForm::SummaryText() const
{
    const QFontMetrics metrics(lblSummary->font());
    const int blank = qMax(1, metrics.horizontalAdvance(QLatin1Char(' ')));
    // Later recipients are indented by as many blanks as fill the width of "To: ". If that is 24
    // pixels and a blank is 4, six blanks are used. A blank counts as at least one pixel, so the
    // division can't fail.
    const int blanks = int(std::lround(double(metrics.horizontalAdvance(QStringLiteral("To: "))) / blank));
    QString text = QStringLiteral("From: ") + edtYourName->text() + QStringLiteral(" <") + edtYourEmail->text() +
                   QStringLiteral(">\nTo: ");
    for (int i = 0; i < lstRecipients->count(); ++i)
        text += lstRecipients->item(i)->text() + QLatin1Char('\n') + QString(blanks, QLatin1Char(' '));
    // After the last recipient the text already stands on a new line. This does the same for an
    // empty list, so the message is set off by one blank line in both cases.
    if (lstRecipients->count() == 0)
        text += QLatin1Char('\n');
    return text + QLatin1Char('\n') + memMessage->toPlainText();
}

// Returning false keeps the wizard on the page. The files and the sender page have checks of their
// own; the others use the wizard's standard one.
bool TSendFileForm::validateCurrentPage()
{
    switch (currentId()) {
    case wpSelectFiles:
        if (lstFiles->count() == 0) {
            DialogService()->MessageDlg(rs(28005, QStringLiteral("You have not selected any files to send.")),
                                        mtError, mbOK);
            return false;
        }
        return true;
    case wpEmailInfo: {
        // Blanks alone count as missing. The focus moves to the field after the message box has
        // closed.
        const auto required = [](QLineEdit* AEdit, int AId, const char* AText) {
            if (!AEdit->text().trimmed().isEmpty())
                return true;
            DialogService()->MessageDlg(rs(AId, QLatin1String(AText)), mtError, mbOK);
            AEdit->setFocus();
            return false;
        };
        // Stops at the first missing field, so the user gets one message at a time.
        if (!required(edtYourName, 28002, "Sender name required.") ||
            !required(edtYourEmail, 28003, "Sender email required."))
            return false;
        // An address that was typed but not added still counts. This must come before the list is
        // tested for being empty.
        if (!edtSendTo->text().trimmed().isEmpty())
            AddRecipient(edtSendTo->text());
        // An empty list is allowed, but only after an explicit Yes; any other answer stays on the
        // page.
        if (lstRecipients->count() == 0 &&
            DialogService()->MessageDlg(rs(28004, QStringLiteral("No email addresses have been added.\n"
                                                                 "Are you sure you want to continue?")),
                                        mtWarning, mbYes | mbNo) != mrYes)
            return false;
        return true;
    }
    default:
        return QWizard::validateCurrentPage();
    }
}

// ---- Send --------------------------------------------------------------------------------------

QString TSendFileForm::ScreenshotFileName(const QString& AFolder, const QString& AJobName)
{
    // The job's name appears twice, and numbering starts at 2: for a job "Site" the names tried
    // are Site-Site.jpg, Site-Site2.jpg, Site-Site3.jpg and so on, until one is free.
    const QString part = MakeValidFilename(AJobName, QLatin1Char(' '));
    const QString base = QDir(AFolder).filePath(part + QLatin1Char('-') + part);
    QString name = base + QStringLiteral(".jpg");
    for (int k = 2; QFileInfo::exists(name); ++k)
        name = base + QString::number(k) + QStringLiteral(".jpg");
    return name;
}

// The arguments are told apart by position alone, so empty ones are passed as well. Sending files
// leaves number and description empty, yet the sender's name remains the sixth argument.
// Reordering them means changing the receiving side too.
bool TSendFileForm::StartUpload(const QString& AFileName, const QString& AKind, const QString& AJobNumber,
                                const QString& AJobDescription)
{
    SentFile = AFileName;
    // Every text goes as one argument, as it is: nothing is quoted or
    // escaped, so nothing in it can change what the upload run receives.
    UploadArguments = {QStringLiteral("-Upload"), AFileName,          AKind,
                       AJobNumber,                AJobDescription,    edtYourName->text(),
                       edtYourEmail->text(),      RecipientsText(),   memMessage->toPlainText()};
    const QString program = UploadProgram.isEmpty() ? QCoreApplication::applicationFilePath() : UploadProgram;
    AddToActionLog(QStringLiteral("Upload Process Started: ") + AKind + QStringLiteral(" ") + AFileName);
    // The process is detached and goes on after the wizard closes. Success here means that it
    // started, not that the upload is done.
    if (!QProcess::startDetached(program, UploadArguments)) {
        DialogService()->MessageDlg(QStringLiteral("The upload of \"%1\" could not be started.").arg(AFileName),
                                    mtError, mbOK);
        return false;
    }
    return true;
}

// Failures leave this method as EqvException, which accept turns into a message.
bool TSendFileForm::Send()
{
    // 1.
    AddToActionLog(QStringLiteral("Finish Button Clicked in Send Wizard"));
    // Stored before the work begins, so the sender's details are kept even when the send fails.
    StoreSettingWithoutUndo(QStringLiteral("YourName"), Value(edtYourName->text()));
    StoreSettingWithoutUndo(QStringLiteral("YourEmailAddress"), Value(edtYourEmail->text()));
    StoreSettingWithoutUndo(QStringLiteral("MyAffiliateID"), Value(edtReferral->text()));
    // Set before any events are processed; from here on accept and done return at once.
    FSending = true;
    button(QWizard::FinishButton)->setEnabled(false);
    button(QWizard::BackButton)->setEnabled(false);
    lblSummary->hide();
    pnlProgress->show();
    pbCompress->setValue(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Undoes the steps above on every way out, exceptions included. It has to run before accept
    // goes on to close the wizard, because done refuses while FSending is set.
    struct Restore
    {
        TSendFileForm* Form;
        ~Restore()
        {
            // 7.
            QApplication::restoreOverrideCursor();
            Form->FSending = false;
            Form->button(QWizard::FinishButton)->setEnabled(true);
            Form->button(QWizard::BackButton)->setEnabled(true);
            Form->pnlProgress->hide();
            Form->lblSummary->show();
        }
    } restore{this};
    const auto progress = [this](const QString& AName, int APercent) {
        // An empty name leaves the last one on display and only moves the bar.
        if (!AName.isEmpty())
            lblCompressFile->setText(QFileInfo(AName).fileName());
        pbCompress->setValue(APercent);
        // Lets the bar repaint during the long work while clicks and keys wait, so nothing can be
        // pressed in the middle of a send.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // 2.
    const QString folder = SendFolder();
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        throw EqvException(QStringLiteral("Unable to create the folder \"%1\".").arg(folder));
    TqvTreeObject* job = OpenJobObject();
    // Only sending plans insists on an open job; for the other kinds the name may be empty.
    const QString jobName = job ? job->GetName() : QString();
    switch (FKind) {
    case skPlans: {
        // 3. Only the ticked and partly ticked nodes, each unticked one with
        // its whole branch left out.
        if (!job)
            throw EqvException(QStringLiteral("No job is currently open."));
        // Takes a snapshot of the tick of every node, keyed by object, so the archive writer can
        // ask about an object without knowing the tree widget.
        QHash<const TqvTreeObject*, Qt::CheckState> states;
        QList<QTreeWidgetItem*> pending;
        for (int i = 0; i < tvPlans->topLevelItemCount(); ++i)
            pending << tvPlans->topLevelItem(i);
        // Works through a queue: each node taken from the front adds its children at the end,
        // until the whole tree has been visited.
        while (!pending.isEmpty()) {
            QTreeWidgetItem* node = pending.takeFirst();
            states.insert(reinterpret_cast<const TqvTreeObject*>(node->data(0, cSendFileObjectRole).value<quintptr>()),
                          node->checkState(0));
            for (int i = 0; i < node->childCount(); ++i)
                pending << node->child(i);
        }
        const QString file = MakeUniqueFileName(
            QDir(folder).filePath(MakeValidFilename(jobName, QLatin1Char(' ')) + QLatin1String(cJobArchiveExtension)));
        // Objects without a node, such as the job itself, default to ticked and are included. In a
        // folder with page A ticked and page B not, the folder is partly ticked, so it and A pass
        // while B is left out.
        WriteJobArchive(
            job, file,
            [&states](const TqvTreeObject* AObject) { return states.value(AObject, Qt::Checked) != Qt::Unchecked; },
            progress);
        // Here the job's name goes in as the description and the number stays empty; a screenshot
        // passes the name as the number.
        StartUpload(file, QStringLiteral("Plan"), QString(), jobName);
        break;
    }
    case skScreenshot: {
        // 4.
        if (PreviewImage.isNull())
            throw EqvException(QStringLiteral("There is no picture of the plan view to send."));
        const QString file = ScreenshotFileName(folder, jobName);
        QString error;
        // Writes the picture taken when the preview page was entered, so what is sent is what the
        // user saw there.
        if (!SaveImageFile(PreviewImage, file, "JPEG", error))
            throw EqvException(error);
        const QString description =
            job ? job->Properties()->GetValueStringFlat(QStringLiteral("DESCRIPTION"), QString()) : QString();
        StartUpload(file, QStringLiteral("ScreenShot"), jobName, description);
        break;
    }
    case skFiles: {
        const QStringList files = Files();
        // UpdateZipBox forces the tick for several files, so the branch without zipping handles a
        // single file.
        if (chkZipFile->isChecked()) {
            // 5.
            const QString file = MakeUniqueFileName(QDir(folder).filePath(QStringLiteral("Files.zip")));
            writeFilesZip(file, files, progress);
            StartUpload(file, QStringLiteral("Files"), QString(), QString());
        } else if (!files.isEmpty()) {
            // 6. A copy, since the upload run deletes what it sent.
            const QString file = MakeUniqueFileName(QDir(folder).filePath(QFileInfo(files.first()).fileName()));
            // QFile::copy does not overwrite an existing file, which is why the target goes
            // through MakeUniqueFileName first.
            if (QFile::copy(files.first(), file))
                StartUpload(file, QStringLiteral("Files"), QString(), QString());
            else
                AddToActionLog(QStringLiteral("Send Wizard: unable to copy ") + files.first());
        }
        break;
    }
    }
    return true;
}

// Finish ends up here. The guard matters because Send processes events while it runs.
void TSendFileForm::accept()
{
    if (FSending)
        return;
    if (currentId() == wpReadyToSend) {
        // Stays false when Send throws, so after the message the wizard remains open and the user
        // can try again.
        bool sent = false;
        try {
            sent = Send();
        } catch (const EqvException& e) {
            DialogService()->MessageDlg(e.Message(), mtError, mbOK);
        }
        if (!sent)
            return;
    }
    QWizard::accept();
}

// Cancel and the window's close button also pass through here, so neither can close the form
// during a send.
void TSendFileForm::done(int AResult)
{
    if (FSending)
        return;
    // Only Execute sets FShown, and it is cleared below, so each "Shown" entry in the log gets one
    // "Closed".
    if (FShown)
        AddToActionLog(QStringLiteral("Send Wizard Closed"));
    FShown = false;
    QWizard::done(AResult);
}

// Nil only without a root or when the folder can't be had. The send page and the contacts panel
// share this one lookup.
TqvTreeObject* TSendFileForm::ContactsFolder()
{
    TqvRoot* root = Root();
    if (!root)
        return nullptr;
    if (TqvTreeObject* folder = root->Items()->ByName(QStringLiteral("Contacts")))
        return folder;
    TqvTreeObject* folder = nullptr;
    // A missing folder is created outside undo, so that merely opening the wizard does not give
    // the user a step to undo.
    WithoutUndo([&] { folder = root->Items()->FindOrNew(QStringLiteral("Contacts"), TqvFolder::StaticClass()); });
    return folder;
}

bool TSendFileForm::Execute(QWidget* AOwner)
{
    // The form is a child of AOwner and could be destroyed with it during the modal run. The
    // guarded pointer then becomes null, and the delete below does nothing.
    QPointer<TSendFileForm> form = new TSendFileForm(AOwner);
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->FShown = true;
    AddToActionLog(QStringLiteral("Send Wizard Shown"));
    // A zero timer fires only once exec has started its event loop, so OnShow meets a running
    // dialog. With the form as context the call is dropped if the form is gone.
    if (OnShow)
        QTimer::singleShot(0, form, [form] {
            if (form && OnShow)
                OnShow(form);
        });
    const int result = form->exec();
    // True when the wizard was accepted. That says the package was handed on, not that the upload
    // has finished.
    const bool sent = result == QDialog::Accepted;
    delete form.data();
    return sent;
}
