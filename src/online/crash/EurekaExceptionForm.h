#pragma once
// The crash report dialog: shown by the crash hook for each exception no
// command caught. The user chooses what is reported (nothing, a simple report
// or an advanced one with a description and the current page's data) and
// how (upload or e-mail); nothing leaves the machine unless the user sends
// it. One instance lives while the program runs and resets itself at every
// closing.
#include "shell/forms/qvForm.h"
#include "shell/qvCrashHooks.h"

#include <QImage>
#include <QPointer>
#include <QStringList>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;

class TForm_EurekaException : public TqvForm, public IqvCrashDialogService
{
    Q_OBJECT
public:
    explicit TForm_EurekaException(QWidget* AParent = nullptr);
    ~TForm_EurekaException() override;

    // ---- IqvCrashDialogService ---------------------------------------------------
    int ShowModal() override;
    void Close() override;
    void ShowScriptException(const QString& AMessage) override;
    // Uploads sVorneBugFS with the web fields and tells the outcome.
    void SendPackage() override;

    // Reads the exception text into the record (the marker lines and the
    // call-stack line); false when it holds no "Call Stack Information:".
    static bool ReadExceptionText(const QStringList& AText, TqvExceptionRec& ARec);
    // The account's full name, else the login name.
    static QString CurrentUserName();

    void FormatExceptionInformation();
    bool ValidateAdvancedData() const;
    QString ValidateDescr() const;
    // Builds the report (advanced or simple) and closes.
    void SendAndClose(bool AAdvanced);
    // Takes a new cursor shot into the dialog's image (F12).
    void CaptureScreenBelowMouse();
    // True once the 100 ms timer of the showing has read the exception.
    bool InformationRead() const { return FInformationRead; }
    const QImage& CursorShot() const { return FShot; }

    bool bAdvancedBug = false;
    QStringList oPageStruct;
    // The dialog's text when the last report could not be built or sent.
    QString LastMessage;

    // ---- Controls ------------------------------------------------------------------
    QFrame* Panel_Simple = nullptr;
    QLabel* lblSimpleTitle = nullptr;
    QLabel* lblSimpleText = nullptr;
    QPushButton* btnExit = nullptr;
    QPushButton* btnAddDetails = nullptr;
    QPushButton* btnForceTerminateSimple = nullptr;
    QCheckBox* cbDoNotSendSimple = nullptr;

    QFrame* Panel_Full = nullptr;
    QLabel* lblApology = nullptr;
    QLabel* lblYourVersion = nullptr;
    QLabel* lblLatestVersion = nullptr;
    QPushButton* btnUpdate = nullptr;
    QLineEdit* edName = nullptr;
    QCheckBox* cbAnonymous = nullptr;
    QLineEdit* edAccount = nullptr;
    QLineEdit* edPin = nullptr;
    QLineEdit* edTimestamp = nullptr;
    QLineEdit* edProduct = nullptr;
    QLabel* lblReportingHeader = nullptr;
    QLabel* lblReportingText = nullptr;
    QFrame* Panel_Details = nullptr;
    QPlainTextEdit* memoDescr = nullptr;
    QCheckBox* cbAllowPage = nullptr;
    QPushButton* btnPreviewPage = nullptr;
    QPushButton* btnPreviewData = nullptr;
    QPushButton* btnPreviewShot = nullptr;
    QRadioButton* rbEmail = nullptr;
    QRadioButton* rbWebUpload = nullptr;
    QRadioButton* rbDoNotSend = nullptr;
    QPushButton* btnSend = nullptr;
    QPushButton* btnLess = nullptr;
    QPushButton* btnForceTerminate = nullptr;

    QFrame* Panel_Data = nullptr;
    QLineEdit* edDataName = nullptr;
    QLineEdit* edDataAccount = nullptr;
    QLineEdit* edDataPin = nullptr;
    QLineEdit* edDataTimestamp = nullptr;
    QLineEdit* edDataProduct = nullptr;
    QPlainTextEdit* memoDataDescr = nullptr;
    QTabWidget* tabsData = nullptr;
    QPlainTextEdit* memoExceptionBlock = nullptr;
    QPlainTextEdit* memoLog = nullptr;
    QLineEdit* edUnit = nullptr;
    QLineEdit* edClass = nullptr;
    QLineEdit* edMethod = nullptr;
    QLineEdit* edLine = nullptr;
    QLineEdit* edType = nullptr;
    QLineEdit* edMessage = nullptr;
    QPushButton* btnCloseData = nullptr;

    QFrame* Panel_Shot = nullptr;
    QLabel* imgShot = nullptr;
    QPushButton* btnCloseShot = nullptr;

    QFrame* Panel_Page = nullptr;
    QFrame* Panel_PageHost = nullptr;
    QPushButton* btnClosePage = nullptr;

    // The description's first lines while untouched.
    static QStringList DescriptionPrompt();
    static constexpr QSize cSimpleSize{383, 323};
    static constexpr QSize cFullSize{988, 681};

protected:
    void showEvent(QShowEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void keyReleaseEvent(QKeyEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void BuildSimpleView();
    void BuildFullView();
    void BuildPreviews();
    void TimerFired();
    void ExitClick();
    void SendClick();
    void SendDecision(bool ADoNotSend);
    void AddDetailsClick();
    void LessClick();
    void ForceTerminateClick();
    void UpdateClick();
    void AnonymousClick();
    void PathChanged();
    void ShowPreview(QFrame* APanel, QPushButton* AOpener, QPushButton* AClose);
    void ClosePreview(QFrame* APanel);
    void PreviewDataClick();
    void PreviewPageClick();
    void ClosePageClick();
    void FillUserFields();
    void SetUserFieldsStyle(bool AAnonymous);
    void ResetDescription();
    void CenterOnScreen();
    void CloseWith(int AResult);
    void FillRecordAtClosing();
    void ResetForNextReport();

    QTimer* FShowTimer = nullptr;
    QImage FShot;
    QString FPIN;
    bool FDetailsOpen = false;
    bool FUseEmail = false;
    bool FInformationRead = false;
    QPushButton* FPreviewOpener = nullptr;
    // The plan view shown in the page preview, its home and place there.
    QPointer<QWidget> FPageWidget;
    QPointer<QWidget> FPageWidgetHome;
    int FPageWidgetIndex = -1;
    QRect FPageWidgetGeometry;
};

// The dialog the start-up makes hidden after the main window; nil before.
extern TForm_EurekaException* Form_EurekaException;
