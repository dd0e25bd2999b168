#pragma once
// "Email Job": sends the open job's plans, a picture of the current plan
// view or chosen files to a list of e-mail recipients. Nothing is mailed
// from here: the wizard packs what is to be sent into one file in the send
// folder (UploadAppForm.h) and starts the upload run, a second run of the
// program with the switch "-Upload", which posts it to the file-share
// service. The upload run gets its texts as an argument list, unchanged.
//
// Recipients are typed or taken from the program's contact list: items of
// type "Contact" in the folder "Contacts" under the root, each with "Name"
// and "Email Address", made, edited and deleted here in posted change groups.
// Contacts of other programs (a mail program's address book) are not read.
#include <QImage>
#include <QStringList>
#include <QWizard>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWizardPage;
class TSendContactsPanel;
class TqvTreeObject;

class TSendFileForm : public QWizard
{
    Q_OBJECT
public:
    enum { wpWelcome, wpEmailPlans, wpPreviewImage, wpSelectFiles, wpEmailInfo, wpMessage, wpReadyToSend };
    // What is sent: the pressed welcome button.
    enum TSendKind { skPlans, skScreenshot, skFiles };

    explicit TSendFileForm(QWidget* AOwner = nullptr);
    ~TSendFileForm() override;

    // Shows the wizard modally; true when it ended with Send.
    static bool Execute(QWidget* AOwner = nullptr);
    // Called with every wizard Execute shows, once it is shown (tests drive
    // it).
    static std::function<void(TSendFileForm*)> OnShow;
    // Picks files to add; empty when cancelled. Tests put a chooser of their
    // own here.
    static std::function<QStringList(QWidget* AParent)> PickFiles;
    // The program the upload run starts: this program's own executable.
    static QString UploadProgram;

    int nextId() const override;
    bool validateCurrentPage() override;
    void initializePage(int AId) override;
    void accept() override;
    void done(int AResult) override;

    TSendKind SendKind() const { return FKind; }
    void SetSendKind(TSendKind AKind);

    // The contacts folder "\Contacts" (made as a plain folder when missing,
    // outside the undo history).
    static TqvTreeObject* ContactsFolder();

    // ---- Pages and their controls ---------------------------------------------------
    QWizardPage* PageWelcome;
    QWizardPage* PageEmailPlans;
    QWizardPage* PagePreviewImage;
    QWizardPage* PageSelectFiles;
    QWizardPage* PageEmailInfo;
    QWizardPage* PageMessage;
    QWizardPage* PageReadyToSend;
    // Welcome.
    QLabel* lblIntro;
    QButtonGroup* KindButtons;
    QToolButton* btnEmailPlans;
    QToolButton* btnEmailScreenshot;
    QToolButton* btnEmailFiles;
    // Plans.
    QCheckBox* chkSelectAll;
    QTreeWidget* tvPlans;
    // Preview.
    QLabel* imgPreview;
    QImage PreviewImage;
    // Files.
    QListWidget* lstFiles;
    QPushButton* btnAddFiles;
    QPushButton* btnDeleteFiles;
    QPushButton* btnClearFiles;
    QCheckBox* chkZipFile;
    // Sender and recipients.
    QLineEdit* edtYourName;
    QLineEdit* edtReferral;
    QLineEdit* edtYourEmail;
    QPushButton* btnSignUp;
    QLineEdit* edtSendTo;
    QPushButton* btnAdd;
    QPushButton* btnDel;
    QListWidget* lstRecipients;
    QTabWidget* tabContacts;
    TSendContactsPanel* Contacts;
    // Message.
    QPlainTextEdit* memMessage;
    // Ready to send.
    QLabel* lblSummary;
    QWidget* pnlProgress;
    QLabel* lblCompressing;
    QLabel* lblCompressFile;
    QProgressBar* pbCompress;

    // The recipients argument: every listed address followed by ";".
    QString RecipientsText() const;
    // The summary shown on the last page.
    QString SummaryText() const;
    // Adds an address unless listed (then the listed one is selected).
    void AddRecipient(const QString& AAddress);
    // The listed files.
    QStringList Files() const;
    void AddFiles(const QStringList& AFiles);
    // The file the last Send made (empty when none) and the arguments it
    // started the upload run with.
    QString SentFile;
    QStringList UploadArguments;

    // The screenshot's file in AFolder: the job's name, "-" and the name
    // again, made valid file names, then ".jpg"; when taken, the first free
    // of the same followed by 2, 3, ...
    static QString ScreenshotFileName(const QString& AFolder, const QString& AJobName);

private:
    void BuildWelcome();
    void BuildPlans();
    void BuildPreview();
    void BuildFiles();
    void BuildEmailInfo();
    void BuildMessage();
    void BuildReady();
    void Localize();
    void FillPlansTree();
    void AddPlanNode(QTreeWidgetItem* AParent, TqvTreeObject* AObject);
    void TakePreview();
    void UpdateKindButtons();
    void UpdateZipBox();
    void SendNameEdited(const QString& AText);
    void DelRecipient();
    bool Send();
    bool StartUpload(const QString& AFileName, const QString& AKind, const QString& AJobNumber,
                     const QString& AJobDescription);

    TSendKind FKind = skPlans;
    bool FShown = false;
    bool FSending = false;
};
