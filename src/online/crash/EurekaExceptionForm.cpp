/*
 * Runs the crash dialog: it opens small and invisible, a timer then fills it from the exception
 * text, and the user sends a report, adds details or cancels. One form is kept for all reports, so
 * its commands close it through CloseWith, which saves the fields into oExceptionRec and then
 * resets the views. SendAndClose packs the record, the log, the picture and optionally the current
 * page into sVorneBugFS, which is mailed at once or left for SendPackage to upload. The full
 * view's widgets exist from the start; FDetailsOpen, not their visibility, tells which kind of
 * report is wanted.
 */
#include "online/crash/EurekaExceptionForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvSystem.h"
#include "model/qvSettings.h"
#include "model/qvUserPIN.h"
#include "online/crash/qvCrashPackage.h"
#include "online/crash/qvCrashPageData.h"
#include "online/crash/qvCrashSending.h"
#include "shell/MainUnit.h"
#include "pages/qvPage.h"
#include "workspace/ImageForm.h"
#include "workspace/qvPlanView.h"
#include "workspace/tools/qvActiveView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <pwd.h>
#include <unistd.h>

TForm_EurekaException* Form_EurekaException = nullptr;

namespace {
// Must stay a piece of DescriptionPrompt's first line: finding it in the description is how the
// code tells that the user has written nothing yet. If the prompt were reworded without it, the
// prompt itself would be sent as the user's description.
const QString cPromptMarker = QStringLiteral("Please enter a short step");
const QString cAnonymous = QStringLiteral("< anonymous >");
const QColor cPromptColor(147, 147, 147);
const QColor cTypedColor(60, 60, 60);
const QColor cUserColor(40, 40, 40);

void setTextColor(QWidget* AWidget, const QColor& AColor)
{
    QPalette p = AWidget->palette();
    p.setColor(QPalette::Text, AColor);
    p.setColor(QPalette::WindowText, AColor);
    AWidget->setPalette(p);
}

QLabel* placedLabel(QWidget* AParent, const QString& AText, const QRect& AGeometry, bool ABold = false)
{
    auto* l = new QLabel(AText, AParent);
    l->setGeometry(AGeometry);
    if (ABold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

QLineEdit* field(QWidget* AParent, const QString& AName, const QRect& AGeometry, bool AReadOnly = true)
{
    auto* e = new QLineEdit(AParent);
    e->setObjectName(AName);
    e->setGeometry(AGeometry);
    e->setReadOnly(AReadOnly);
    return e;
}

// Auto-default is off so that Enter typed in a field does not press one of the buttons.
QPushButton* button(QWidget* AParent, const QString& AName, const QString& ACaption, const QRect& AGeometry)
{
    auto* b = new QPushButton(ACaption, AParent);
    b->setObjectName(AName);
    b->setGeometry(AGeometry);
    b->setAutoDefault(false);
    return b;
}

QFrame* panel(QWidget* AParent, const QString& AName, const QRect& AGeometry)
{
    auto* f = new QFrame(AParent);
    f->setObjectName(AName);
    f->setGeometry(AGeometry);
    f->setFrameShape(QFrame::StyledPanel);
    f->setAutoFillBackground(true);
    return f;
}

QString productText()
{
    return QLatin1Char(' ') + CrashProductName() + QLatin1Char(' ') + ProgramVersion4() + QStringLiteral(" - ") +
           CrashEditionName();
}

// An exception may be reported while there are no settings; the number is then empty.
QString customerNumber()
{
    return Settings() ? Settings()->GetSettingAsString(QStringLiteral("CustomerNum"), QString()) : QString();
}

// Only to a point inside the dialog.
void moveCursorTo(QWidget* AWidget)
{
    // ClosePreview may pass a null opener, and a hidden widget has no place to point at.
    if (!AWidget || !AWidget->isVisible())
        return;
    QWidget* window = AWidget->window();
    if (window->rect().contains(AWidget->mapTo(window, AWidget->rect().center())))
        QCursor::setPos(AWidget->mapToGlobal(AWidget->rect().center()));
}
}

QStringList TForm_EurekaException::DescriptionPrompt()
{
    return {QStringLiteral("Please enter a short step by step description on how to reproduce the error you "
                           "encountered."),
            QString(),
            QStringLiteral("Any information provided will help the Quarvelle technician solve the problem accurately "
                           "and in the shortest possible "),
            QStringLiteral("amount of time."),
            QString(),
            QStringLiteral("< select to erase the default text >")};
}

// Builds the whole form once; the views are later only shown, hidden and resized. The order
// matters: BuildPreviews connects the preview buttons that BuildFullView makes, and
// ResetForNextReport comes last because it touches widgets of all three.
TForm_EurekaException::TForm_EurekaException(QWidget* AParent) : TqvForm(AParent, Qt::Tool)
{
    setObjectName(QStringLiteral("Form_EurekaException"));
    setWindowTitle(QStringLiteral("  Quarvelle Exception"));
    BuildFullView();
    BuildSimpleView();
    BuildPreviews();
    FShowTimer = new QTimer(this);
    FShowTimer->setSingleShot(true);
    FShowTimer->setInterval(100);
    connect(FShowTimer, &QTimer::timeout, this, &TForm_EurekaException::TimerFired);
    resize(cSimpleSize);
    // The form sees Esc and F12 first, whatever has the focus.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    ResetForNextReport();
}

TForm_EurekaException::~TForm_EurekaException()
{
    // The plan view goes home before this dialog's panels die.
    if (FPageWidget)
        ClosePageClick();
    // Only its own registration is withdrawn: another service that has taken its place meanwhile
    // stays.
    if (CrashDialogService() == this)
        SetCrashDialogService(nullptr);
    if (Form_EurekaException == this)
        Form_EurekaException = nullptr;
}

void TForm_EurekaException::BuildSimpleView()
{
    Panel_Simple = panel(this, QStringLiteral("Panel_Simple"), QRect(QPoint(0, 0), cSimpleSize));
    lblSimpleTitle = placedLabel(Panel_Simple, QStringLiteral(" Exception  "), QRect(12, 10, 359, 28), true);
    QFont f = lblSimpleTitle->font();
    f.setPointSize(14);
    lblSimpleTitle->setFont(f);
    lblSimpleText = placedLabel(Panel_Simple,
                          QStringLiteral("We apoligize, but an error has occurred.  To continue, either select the "
                                         "[Add Details] button to add more information about your incident, or "
                                         "click [Exit] to close and continue."),
                          QRect(12, 48, 359, 110));
    lblSimpleText->setWordWrap(true);
    lblSimpleText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btnAddDetails = button(Panel_Simple, QStringLiteral("btnAddDetails"), QStringLiteral("Add Details"),
                           QRect(12, 170, 170, 36));
    btnExit = button(Panel_Simple, QStringLiteral("btnExit"), QStringLiteral("Exit"), QRect(201, 170, 170, 36));
    cbDoNotSendSimple = new QCheckBox(QStringLiteral("Do not send anything on exit."), Panel_Simple);
    cbDoNotSendSimple->setObjectName(QStringLiteral("cbDoNotSendSimple"));
    cbDoNotSendSimple->setGeometry(12, 220, 359, 24);
    btnForceTerminateSimple = button(Panel_Simple, QStringLiteral("btnForceTerminateSimple"),
                                     QStringLiteral("Force Terminate"), QRect(201, 275, 170, 32));
    connect(btnExit, &QPushButton::clicked, this, &TForm_EurekaException::ExitClick);
    connect(btnAddDetails, &QPushButton::clicked, this, &TForm_EurekaException::AddDetailsClick);
    connect(btnForceTerminateSimple, &QPushButton::clicked, this, &TForm_EurekaException::ForceTerminateClick);
}

void TForm_EurekaException::BuildFullView()
{
    Panel_Full = panel(this, QStringLiteral("Panel_Full"), QRect(QPoint(0, 0), cFullSize));
    QLabel* title = placedLabel(Panel_Full, QStringLiteral(" Exception  "), QRect(16, 10, 400, 30), true);
    QFont tf = title->font();
    tf.setPointSize(14);
    title->setFont(tf);
    lblApology = placedLabel(Panel_Full,
                       QStringLiteral("We apoligize, but an error has occurred.  Please tell us what you were doing "
                                      "and choose how the report is sent."),
                       QRect(16, 44, 600, 40));
    lblApology->setWordWrap(true);
    placedLabel(Panel_Full, QStringLiteral("Your Version"), QRect(650, 14, 110, 22));
    lblYourVersion = placedLabel(Panel_Full, QString(), QRect(770, 14, 200, 22), true);
    lblYourVersion->setObjectName(QStringLiteral("lblYourVersion"));
    placedLabel(Panel_Full, QStringLiteral("Latest Version"), QRect(650, 40, 110, 22));
    lblLatestVersion = placedLabel(Panel_Full, QString(), QRect(770, 40, 200, 22), true);
    lblLatestVersion->setObjectName(QStringLiteral("lblLatestVersion"));
    btnUpdate = button(Panel_Full, QStringLiteral("btnUpdate"), QStringLiteral("Update >"), QRect(770, 66, 200, 30));
    connect(btnUpdate, &QPushButton::clicked, this, &TForm_EurekaException::UpdateClick);

    // The user block.
    QFrame* user = panel(Panel_Full, QStringLiteral("Panel_User"), QRect(16, 104, 956, 100));
    placedLabel(user, QStringLiteral("Name :"), QRect(10, 10, 80, 24));
    edName = field(user, QStringLiteral("edName"), QRect(95, 10, 300, 24), false);
    cbAnonymous = new QCheckBox(QStringLiteral("Anonymous"), user);
    cbAnonymous->setObjectName(QStringLiteral("cbAnonymous"));
    cbAnonymous->setGeometry(410, 10, 140, 24);
    // clicked fires for the user's clicks only. A tick that is still there from the last report
    // raises no signal, so FormatExceptionInformation calls AnonymousClick itself.
    connect(cbAnonymous, &QCheckBox::clicked, this, &TForm_EurekaException::AnonymousClick);
    placedLabel(user, QStringLiteral("Account :"), QRect(10, 40, 80, 24));
    edAccount = field(user, QStringLiteral("edAccount"), QRect(95, 40, 180, 24));
    placedLabel(user, QStringLiteral("Pin :"), QRect(290, 40, 50, 24));
    edPin = field(user, QStringLiteral("edPin"), QRect(340, 40, 100, 24));
    placedLabel(user, QStringLiteral("Timestamp :"), QRect(460, 40, 90, 24));
    edTimestamp = field(user, QStringLiteral("edTimestamp"), QRect(555, 40, 390, 24));
    placedLabel(user, QStringLiteral("Product :"), QRect(10, 70, 80, 24));
    edProduct = field(user, QStringLiteral("edProduct"), QRect(95, 70, 850, 24));

    lblReportingHeader = placedLabel(Panel_Full, QString(), QRect(16, 214, 956, 26), true);
    lblReportingHeader->setObjectName(QStringLiteral("lblReportingHeader"));
    lblReportingText = placedLabel(Panel_Full, QString(), QRect(16, 242, 956, 48));
    lblReportingText->setWordWrap(true);
    lblReportingText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Panel_Details = panel(Panel_Full, QStringLiteral("Panel_Details"), QRect(16, 296, 956, 290));
    placedLabel(Panel_Details, QStringLiteral("User Description"), QRect(10, 6, 300, 22), true);
    memoDescr = new QPlainTextEdit(Panel_Details);
    memoDescr->setObjectName(QStringLiteral("memoDescr"));
    memoDescr->setGeometry(10, 30, 936, 200);
    // FocusIn on this box is what erases the prompt. The constructor installs the same filter on
    // all child widgets again; Qt keeps one installation per object, so each event still arrives
    // once.
    memoDescr->installEventFilter(this);
    cbAllowPage = new QCheckBox(QStringLiteral("Allow for Sending "), Panel_Details);
    cbAllowPage->setObjectName(QStringLiteral("cbAllowPage"));
    cbAllowPage->setGeometry(10, 244, 200, 28);
    placedLabel(Panel_Details, QStringLiteral("Preview Buttons : "), QRect(330, 246, 140, 24));
    btnPreviewPage = button(Panel_Details, QStringLiteral("btnPreviewPage"), QStringLiteral("Current Page"),
                            QRect(470, 242, 150, 32));
    btnPreviewData = button(Panel_Details, QStringLiteral("btnPreviewData"), QStringLiteral("Exception Data"),
                            QRect(630, 242, 150, 32));
    btnPreviewShot = button(Panel_Details, QStringLiteral("btnPreviewShot"), QStringLiteral("Current Shot"),
                            QRect(790, 242, 150, 32));

    rbEmail = new QRadioButton(QStringLiteral("Use Email"), Panel_Full);
    rbEmail->setObjectName(QStringLiteral("rbEmail"));
    rbEmail->setGeometry(16, 600, 150, 26);
    rbWebUpload = new QRadioButton(QStringLiteral("Use WebUpload"), Panel_Full);
    rbWebUpload->setObjectName(QStringLiteral("rbWebUpload"));
    rbWebUpload->setGeometry(170, 600, 160, 26);
    // Set before the toggled signals are connected: PathChanged writes the caption of btnSend,
    // which does not exist yet at this point. The three buttons exclude one another because they
    // share Panel_Full as parent.
    rbWebUpload->setChecked(true);
    rbDoNotSend = new QRadioButton(QStringLiteral("DO NOT SEND"), Panel_Full);
    rbDoNotSend->setObjectName(QStringLiteral("rbDoNotSend"));
    rbDoNotSend->setGeometry(340, 600, 160, 26);
    for (QRadioButton* r : {rbEmail, rbWebUpload, rbDoNotSend})
        connect(r, &QRadioButton::toggled, this, &TForm_EurekaException::PathChanged);

    btnForceTerminate = button(Panel_Full, QStringLiteral("btnForceTerminate"), QStringLiteral("Force Terminate"),
                               QRect(16, 636, 170, 34));
    btnLess = button(Panel_Full, QStringLiteral("btnLess"), QStringLiteral("Less"), QRect(620, 636, 170, 34));
    btnLess->setToolTip(QStringLiteral("Less exits detailed reporting."));
    btnSend = button(Panel_Full, QStringLiteral("btnSend"), QStringLiteral("Send"), QRect(802, 636, 170, 34));
    connect(btnSend, &QPushButton::clicked, this, &TForm_EurekaException::SendClick);
    connect(btnLess, &QPushButton::clicked, this, &TForm_EurekaException::LessClick);
    connect(btnForceTerminate, &QPushButton::clicked, this, &TForm_EurekaException::ForceTerminateClick);
}

// The three preview panels are children of the form, not of Panel_Full, so ShowPreview can disable
// the full view while the preview on top of it still takes clicks. They are built last and so lie
// above both views.
void TForm_EurekaException::BuildPreviews()
{
    const QRect area(8, 8, cFullSize.width() - 16, cFullSize.height() - 16);
    // " Exception Data "
    Panel_Data = panel(this, QStringLiteral("Panel_Data"), area);
    placedLabel(Panel_Data, QStringLiteral(" Exception Data "), QRect(10, 8, 400, 26), true);
    placedLabel(Panel_Data, QStringLiteral("Name :"), QRect(10, 42, 90, 24));
    edDataName = field(Panel_Data, QStringLiteral("edDataName"), QRect(100, 42, 300, 24));
    placedLabel(Panel_Data, QStringLiteral("Account :"), QRect(420, 42, 80, 24));
    edDataAccount = field(Panel_Data, QStringLiteral("edDataAccount"), QRect(500, 42, 160, 24));
    placedLabel(Panel_Data, QStringLiteral("Pin :"), QRect(680, 42, 50, 24));
    edDataPin = field(Panel_Data, QStringLiteral("edDataPin"), QRect(730, 42, 100, 24));
    placedLabel(Panel_Data, QStringLiteral("Timestamp :"), QRect(10, 72, 90, 24));
    edDataTimestamp = field(Panel_Data, QStringLiteral("edDataTimestamp"), QRect(100, 72, 300, 24));
    placedLabel(Panel_Data, QStringLiteral("Product :"), QRect(420, 72, 80, 24));
    edDataProduct = field(Panel_Data, QStringLiteral("edDataProduct"), QRect(500, 72, 450, 24));
    placedLabel(Panel_Data, QStringLiteral("User Description"), QRect(10, 102, 200, 22));
    memoDataDescr = new QPlainTextEdit(Panel_Data);
    memoDataDescr->setObjectName(QStringLiteral("memoDataDescr"));
    memoDataDescr->setReadOnly(true);
    memoDataDescr->setGeometry(10, 126, 950, 90);
    tabsData = new QTabWidget(Panel_Data);
    tabsData->setObjectName(QStringLiteral("tabsData"));
    tabsData->setGeometry(10, 226, 950, 300);
    memoExceptionBlock = new QPlainTextEdit;
    memoExceptionBlock->setObjectName(QStringLiteral("memoExceptionBlock"));
    memoExceptionBlock->setReadOnly(true);
    memoExceptionBlock->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoLog = new QPlainTextEdit;
    memoLog->setObjectName(QStringLiteral("memoLog"));
    memoLog->setReadOnly(true);
    memoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    for (QPlainTextEdit* memo : {memoExceptionBlock, memoLog})
        memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    tabsData->addTab(memoExceptionBlock, QStringLiteral("   Exception Block  "));
    tabsData->addTab(memoLog, QStringLiteral("    Quarvelle LOG   "));
    const QStringList codeNames{QStringLiteral("Unit"), QStringLiteral("Class"), QStringLiteral("Method"),
                                QStringLiteral("Line"), QStringLiteral("Type"), QStringLiteral("Message")};
    QLineEdit** codeFields[] = {&edUnit, &edClass, &edMethod, &edLine, &edType, &edMessage};
    // Names and field pointers run in step, so their order must match. Six fields form two rows of
    // three: i = 4 gives column 1 and row 1, x = 330, y = 566, and places edType there with its
    // input at x = 400.
    for (int i = 0; i < 6; ++i) {
        const int x = 10 + (i % 3) * 320, y = 536 + (i / 3) * 30;
        placedLabel(Panel_Data, codeNames[i] + QStringLiteral(" :"), QRect(x, y, 70, 24));
        *codeFields[i] = field(Panel_Data, QStringLiteral("ed") + codeNames[i], QRect(x + 70, y, 240, 24));
    }
    btnCloseData = button(Panel_Data, QStringLiteral("btnCloseData"), QStringLiteral("Close"),
                          QRect(area.width() - 180, area.height() - 44, 170, 34));

    // " Cursor Shot "
    Panel_Shot = panel(this, QStringLiteral("Panel_Shot"), area);
    placedLabel(Panel_Shot, QStringLiteral(" Cursor Shot "), QRect(10, 8, 400, 26), true);
    QLabel* shotText =
        placedLabel(Panel_Shot,
              QStringLiteral("This image provides a clue by indicating where the mouse cursor, or where typing was "
                             "being entered, at the point of the error.  If the image below is not representative of "
                             "where the error occurred, please take another capture by pressing [F12]."),
              QRect(10, 40, 950, 60));
    shotText->setWordWrap(true);
    imgShot = new QLabel(Panel_Shot);
    imgShot->setObjectName(QStringLiteral("imgShot"));
    imgShot->setGeometry((area.width() - 400) / 2, 110, 400, 400);
    imgShot->setFrameShape(QFrame::Box);
    btnCloseShot = button(Panel_Shot, QStringLiteral("btnCloseShot"), QStringLiteral("Close"),
                          QRect(area.width() - 180, area.height() - 44, 170, 34));

    // " Current Page "
    Panel_Page = panel(this, QStringLiteral("Panel_Page"), area);
    placedLabel(Panel_Page, QStringLiteral(" Current Page "), QRect(10, 8, 400, 26), true);
    Panel_PageHost = panel(Panel_Page, QStringLiteral("Panel_PageHost"), QRect(10, 40, area.width() - 20, area.height() - 94));
    btnClosePage = button(Panel_Page, QStringLiteral("btnClosePage"), QStringLiteral("Close"),
                          QRect(area.width() - 180, area.height() - 44, 170, 34));

    for (QFrame* p : {Panel_Data, Panel_Shot, Panel_Page})
        p->hide();
    connect(btnPreviewData, &QPushButton::clicked, this, &TForm_EurekaException::PreviewDataClick);
    connect(btnPreviewShot, &QPushButton::clicked, this, [this] {
        // Read at the click, so the newest picture is shown, also one taken with F12 since the
        // error.
        imgShot->setPixmap(QPixmap::fromImage(FShot));
        ShowPreview(Panel_Shot, btnPreviewShot, btnCloseShot);
    });
    connect(btnPreviewPage, &QPushButton::clicked, this, &TForm_EurekaException::PreviewPageClick);
    connect(btnCloseData, &QPushButton::clicked, this, [this] { ClosePreview(Panel_Data); });
    connect(btnCloseShot, &QPushButton::clicked, this, [this] { ClosePreview(Panel_Shot); });
    connect(btnClosePage, &QPushButton::clicked, this, &TForm_EurekaException::ClosePageClick);
}

// ---- Showing -------------------------------------------------------------------------

int TForm_EurekaException::ShowModal()
{
    // Copied before the dialog appears. The form works with its own FShot from then on, and F12
    // assigns a new picture to it.
    FShot = Image_MouseShot;
    return TqvForm::ShowModal();
}

void TForm_EurekaException::Close()
{
    // A hidden dialog has nothing to end; CloseWith would only overwrite the record of the last
    // report with cleared fields.
    if (isVisible())
        CloseWith(mrCancel);
}

void TForm_EurekaException::ShowScriptException(const QString& AMessage)
{
    DialogService()->MessageDlg(AMessage, mtError, mbOK);
}

void TForm_EurekaException::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    // Invisible until the timer has laid the views out.
    setWindowOpacity(0.0);
    Panel_Full->hide();
    for (QFrame* p : {Panel_Data, Panel_Shot, Panel_Page})
        p->hide();
    setFixedSize(cSimpleSize);
    Panel_Simple->move(0, 0);
    Panel_Simple->show();
    CenterOnScreen();
    TqvExceptionRec& r = oExceptionRec;
    // The last report's values stay readable after closing until this point; from here the record
    // belongs to the new report.
    r = TqvExceptionRec{};
    lblLatestVersion->setText(MainForm ? MainForm->sCurrentVersionAvailable : QString());
    FInformationRead = false;
    // TimerFired does the rest after the 100 ms set in the constructor, when the event loop runs
    // again. The exception text is read there, not here, so the fields stay empty until then.
    FShowTimer->start();
}

void TForm_EurekaException::TimerFired()
{
    FShowTimer->stop();
    // The full view waits behind the simple one.
    Panel_Full->show();
    setWindowOpacity(1.0);
    moveCursorTo(btnLess);
    FormatExceptionInformation();
    const bool differs = ProgramVersion4() != lblLatestVersion->text();
    btnUpdate->setEnabled(differs);
    btnUpdate->setText(differs ? QStringLiteral("Update >") : QStringLiteral("Up-to-Date"));
    // Panel_Full was shown above, so the simple view has to be lifted to stay the one in front.
    Panel_Simple->raise();
    FInformationRead = true;
}

// Tries three sources in turn: the full name in the account's entry, the login name, the USER
// variable. Each is cut to 256 characters.
QString TForm_EurekaException::CurrentUserName()
{
    if (const passwd* pw = ::getpwuid(::getuid())) {
        // The entry holds several parts separated by commas and the name comes first: "Office
        // User,Room 5,," gives "Office User".
        const QString full = QString::fromLocal8Bit(pw->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
        if (!full.isEmpty())
            return full.left(256);
        if (pw->pw_name && *pw->pw_name)
            return QString::fromLocal8Bit(pw->pw_name).left(256);
    }
    return qEnvironmentVariable("USER").left(256);
}

void TForm_EurekaException::FillUserFields()
{
    edName->setText(CurrentUserName());
    edAccount->setText(customerNumber());
    // The PIN is never shown.
    FPIN = UserPIN();
    edPin->setText(FPIN.isEmpty() ? QString() : QStringLiteral("***"));
    SetUserFieldsStyle(false);
}

void TForm_EurekaException::SetUserFieldsStyle(bool AAnonymous)
{
    for (QLineEdit* e : {edName, edAccount, edPin}) {
        QFont f = e->font();
        f.setPointSize(AAnonymous ? 11 : 10);
        e->setFont(f);
        setTextColor(e, AAnonymous ? QColor(128, 128, 128) : cUserColor);
    }
}

// Reads the exception text line by line into ARec until the call stack heading, and returns true
// only when that heading is found. The markers must therefore stand before it; values met on the
// way are kept in ARec even when the result is false.
bool TForm_EurekaException::ReadExceptionText(const QStringList& AText, TqvExceptionRec& ARec)
{
    // Marker texts must match the exception text to the blank, padding included; the member
    // pointer beside each says where the rest of the line goes.
    static const std::pair<const char*, QString TqvExceptionRec::*> markers[] = {
        {"2.5 Type          : ", &TqvExceptionRec::sType},
        {"2.6 Message       : ", &TqvExceptionRec::sMessage},
        {"5.1 Name          : ", &TqvExceptionRec::sComputerName},
        {"5.2 Total Memory  : ", &TqvExceptionRec::sTotalMemory},
        {"5.3 Free Memory   : ", &TqvExceptionRec::sFreeMemory},
        {"5.4 Total Disk    : ", &TqvExceptionRec::sTotalDisk},
        {"5.5 Free Disk     : ", &TqvExceptionRec::sFreeDisk},
        {"5.6 System Up Time: ", &TqvExceptionRec::sSystemUpTime},
        {"5.7 Processor     : ", &TqvExceptionRec::sProcessor},
        {"5.8 Display Mode  : ", &TqvExceptionRec::sDisplayMode},
        {"5.9 Display DPI   : ", &TqvExceptionRec::sDisplayDPI},
        {"5.10 Video Card   : ", &TqvExceptionRec::sVideoCard},
        {"6.1 Type    : ", &TqvExceptionRec::sWindowsType},
        {"6.2 Build # : ", &TqvExceptionRec::sBuild},
        {"6.3 Update  : ", &TqvExceptionRec::sUpdate},
        {"6.4 Language: ", &TqvExceptionRec::sLanguage},
        {"6.5 Charset : ", &TqvExceptionRec::sCharset}};
    for (int i = 0; i < AText.size(); ++i) {
        const QString& line = AText[i];
        if (line.contains(QStringLiteral("Call Stack Information:"))) {
            // Among the 6th to the 16th line after it, the first that is not
            // indented: the throwing function's.
            for (int j = i + 6; j <= i + 16 && j < AText.size(); ++j) {
                if (AText[j].contains(QStringLiteral("|      ")))
                    continue;
                // Columns are counted from 0 and empty ones are dropped before counting. Example:
                // |0A|app|plan.cpp|TPlan|Draw|120| splits into 0A, app, plan.cpp, TPlan, Draw and
                // 120, so unit, class, method and line are pieces 2 to 5. A short line leaves the
                // missing ones empty.
                const QStringList pieces = AText[j].split(QLatin1Char('|'), Qt::SkipEmptyParts);
                ARec.sUnit = pieces.value(2);
                ARec.sClass = pieces.value(3);
                ARec.sMethod = pieces.value(4);
                ARec.sLine = pieces.value(5);
                break;
            }
            return true;
        }
        for (const auto& [marker, member] : markers) {
            const QString m = QLatin1String(marker);
            if (line.contains(m)) {
                // The marker is taken out and the rest trimmed: "2.6 Message       : Out of range"
                // gives "Out of range". One line fills at most one field.
                ARec.*member = QString(line).remove(m).trimmed();
                break;
            }
        }
    }
    return false;
}

void TForm_EurekaException::FormatExceptionInformation()
{
    lblYourVersion->setText(ProgramVersion4());
    // The Anonymous tick outlives a report, so it may be set before the user has touched anything;
    // the placeholders are then put in instead of the real name and account.
    if (!cbAnonymous->isChecked())
        FillUserFields();
    else {
        FPIN = UserPIN();
        AnonymousClick();
    }
    edProduct->setText(productText());
    const QDateTime now = QDateTime::currentDateTime();
    edTimestamp->setText(QLatin1Char(' ') + QLocale::system().toString(now.date(), QLocale::ShortFormat) +
                         QLatin1Char(' ') + QLocale::system().toString(now.time(), QLocale::LongFormat));
    TqvExceptionRec& r = oExceptionRec;
    r.sUserName = edName->text();
    r.sTimestamp = edTimestamp->text().trimmed();
    r.sCustAcct = edAccount->text().trimmed();
    // The PIN stays out of the record: it never travels.
    r.sCustPIN.clear();
    // oExceptionBlock has to be filled before the timer fires. Without a call stack heading in it
    // the error fields and the block memo stay empty, and SendAndClose then packs an empty block.
    if (!ReadExceptionText(oExceptionBlock, r))
        return;
    edUnit->setText(r.sUnit);
    edClass->setText(r.sClass);
    edMethod->setText(r.sMethod);
    edLine->setText(r.sLine);
    edType->setText(r.sType);
    edMessage->setText(r.sMessage);
    memoExceptionBlock->setPlainText(oExceptionBlock.join(QLatin1Char('\n')));
}

void TForm_EurekaException::CenterOnScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Uses the current size, so it must be called after setFixedSize.
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}

// ---- Commands -----------------------------------------------------------------------

void TForm_EurekaException::ExitClick() { SendDecision(cbDoNotSendSimple->isChecked()); }

void TForm_EurekaException::SendClick() { SendDecision(rbDoNotSend->isChecked()); }

// Both ways of leaving meet here. With the details open, a report goes out only when
// ValidateAdvancedData accepts what the user added; otherwise the dialog closes as cancelled. In
// the small view the simple report is sent without that test.
void TForm_EurekaException::SendDecision(bool ADoNotSend)
{
    if (ADoNotSend) {
        CloseWith(mrCancel);
    } else if (FDetailsOpen) {
        if (ValidateAdvancedData())
            SendAndClose(true);
        else
            CloseWith(mrCancel);
    } else {
        SendAndClose(false);
    }
}

// False in the small view whatever the hidden controls hold, since FDetailsOpen decides first.
// With the details open, allowing the page is enough by itself; otherwise the prompt must be gone
// from the description.
bool TForm_EurekaException::ValidateAdvancedData() const
{
    if (!FDetailsOpen)
        return false;
    if (cbAllowPage->isChecked())
        return true;
    return !memoDescr->toPlainText().contains(cPromptMarker);
}

// The package gets a fixed text in place of the prompt, so the prompt's wording is not taken for
// the user's own.
QString TForm_EurekaException::ValidateDescr() const
{
    const QString text = memoDescr->toPlainText();
    return text.contains(cPromptMarker) ? QStringLiteral("< unsupplied >") : text;
}

// Collects the parts, packs them, mails or hands on the package, then closes. mrOk means that a
// package is waiting in sVorneBugFS; a failed packing, and the mail path even on success, end in
// mrCancel. Page data that cannot be gathered does not stop the report: the user is warned and it
// goes on without the page.
void TForm_EurekaException::SendAndClose(bool AAdvanced)
{
    LastMessage.clear();
    // Needed for the small view too: "DO NOT SEND" may have been picked in the full view before
    // Less, and ExitClick looks only at its own box.
    if (rbDoNotSend->isChecked()) {
        CloseWith(mrCancel);
        return;
    }
    // FillRecordAtClosing chooses by this flag, so it must be set before the CloseWith calls
    // below.
    bAdvancedBug = AAdvanced;
    TqvCrashPackageParts parts;
    parts.Rec = oExceptionRec;
    if (cbAnonymous->isChecked()) {
        parts.Rec.sUserName = QStringLiteral("anomymous");
        parts.Rec.sCustAcct.clear();
    }
    parts.Rec.sCustPIN.clear();
    parts.ProjectName = sProjectName;
    parts.AdvancedValid = ValidateAdvancedData();
    parts.Description = ValidateDescr();
    // Splitting an empty text would give a list with one empty line, hence the separate case.
    parts.ExceptionBlock = memoExceptionBlock->toPlainText().isEmpty() ? QStringList()
                                                                        : memoExceptionBlock->toPlainText().split(QLatin1Char('\n'));
    parts.ActionLog = GetActionLogText();
    parts.CursorShot = FShot;
    oPageStruct.clear();
    if (AAdvanced && cbAllowPage->isChecked()) {
        QString error;
        parts.PageData = GetPageStructure(ActivePage(), oPageStruct, error);
        if (parts.PageData.isEmpty()) {
            LastMessage = QStringLiteral("The data of the current page could not be gathered (%1); the report is "
                                         "sent without it.")
                              .arg(error);
            AddToActionLog(LastMessage);
            DialogService()->MessageDlg(LastMessage, mtWarning, mbOK);
        }
    }
    QString error;
    if (!GenerateVorneBug(sVorneBugFS, parts, error)) {
        LastMessage = error + QStringLiteral(" Nothing was sent.");
        AddToActionLog(LastMessage);
        DialogService()->MessageDlg(LastMessage, mtError, mbOK);
        CloseWith(mrCancel);
        return;
    }
    if (rbEmail->isChecked()) {
        // Filled by position, so the order must be that of the struct's members. For an anonymous
        // report name and account are overwritten right after.
        TqvCrashMailValues mail{edName->text(),       edProduct->text(), edAccount->text(),
                                edTimestamp->text(),  oExceptionRec.sUnit, oExceptionRec.sClass,
                                oExceptionRec.sMethod, oExceptionRec.sLine, oExceptionRec.sType,
                                oExceptionRec.sMessage};
        if (cbAnonymous->isChecked()) {
            mail.UserName = QStringLiteral("anomymous");
            mail.Account.clear();
        }
        QString mailError;
        if (!SendCrashEmail(CrashEmailArguments(mail, sVorneBugFS), mailError)) {
            LastMessage = mailError;
            DialogService()->MessageDlg(mailError, mtError, mbOK);
        }
        // The mail program has the report: nothing more is sent.
        bUserCanceled = true;
        CloseWith(mrCancel);
        return;
    }
    CloseWith(mrOk);
}

void TForm_EurekaException::SendPackage()
{
    // The package is still there after the dialog has closed, because ResetForNextReport does not
    // touch sVorneBugFS. The outcome is both logged and shown.
    QString message;
    const bool sent = UploadCrashPackage(sVorneBugFS, CrashWebFields(), message);
    AddToActionLog(message);
    DialogService()->MessageDlg(message, sent ? mtInformation : mtError, mbOK);
}

// Switches from the small to the full view while the window is transparent, so that the change of
// size is not seen in steps. Setting FDetailsOpen is what turns the report into an advanced one.
void TForm_EurekaException::AddDetailsClick()
{
    setWindowOpacity(0.0);
    FDetailsOpen = true;
    setFixedSize(cFullSize);
    Panel_Full->show();
    Panel_Details->show();
    lblReportingHeader->setText(QStringLiteral(" Advanced Reporting "));
    lblReportingText->setText(
        QStringLiteral("Descriptions and the actual Quarvelle \"page\" with takeoff data can greatly help us find "
                       "and fix the problem.  Please describe the steps that led to the error and, if you agree, "
                       "allow the current page to be sent with the report."));
    Panel_Simple->hide();
    CenterOnScreen();
    setWindowOpacity(1.0);
}

// The way back from AddDetailsClick. Description, ticks and send path are left as they are, so a
// second Add Details finds them again, but with FDetailsOpen false the report counts as simple.
void TForm_EurekaException::LessClick()
{
    setWindowOpacity(0.0);
    Panel_Full->hide();
    FDetailsOpen = false;
    Panel_Details->hide();
    lblReportingHeader->setText(QStringLiteral(" Simplified Reporting "));
    lblReportingText->setText(QStringLiteral("A simple report holds the error's technical data, the program's log "
                                             "and a picture of the screen around the mouse pointer."));
    setFixedSize(cSimpleSize);
    CenterOnScreen();
    Panel_Simple->show();
    Panel_Simple->raise();
    setWindowOpacity(1.0);
}

void TForm_EurekaException::ForceTerminateClick()
{
    QCoreApplication::processEvents();
    ForceTerminate();
}

void TForm_EurekaException::UpdateClick()
{
    // Posted, not sent: this handler returns first and the main form acts when the event loop gets
    // to it. Qt deletes the event.
    if (MainForm)
        QCoreApplication::postEvent(MainForm, new TqvFormMessageEvent(WM_DOAUTOUPDATE, 0, 0));
}

// Ticking overwrites the three fields with placeholders; unticking reads them anew, but only while
// the name is still the placeholder, so that a name typed meanwhile is not lost.
void TForm_EurekaException::AnonymousClick()
{
    if (cbAnonymous->isChecked()) {
        edAccount->setText(QStringLiteral("XXXX"));
        edPin->setText(QStringLiteral("XXX"));
        edName->setText(cAnonymous);
        SetUserFieldsStyle(true);
    } else if (edName->text().trimmed() == cAnonymous) {
        FillUserFields();
    }
}

void TForm_EurekaException::PathChanged()
{
    // While "DO NOT SEND" is picked FUseEmail keeps the last real path, and ResetForNextReport
    // returns to it: Email, then "DO NOT SEND", leaves FUseEmail true, so the next report starts
    // with Email.
    if (rbEmail->isChecked() || rbWebUpload->isChecked())
        FUseEmail = rbEmail->isChecked();
    btnSend->setText(rbDoNotSend->isChecked() ? QStringLiteral("Exit") : QStringLiteral("Send"));
}

// ---- Previews -----------------------------------------------------------------------

void TForm_EurekaException::ShowPreview(QFrame* APanel, QPushButton* AOpener, QPushButton* AClose)
{
    setUpdatesEnabled(false);
    FPreviewOpener = AOpener;
    // Blocks the full view behind the preview. This also keeps the preview buttons from being
    // pressed again, which PreviewPageClick relies on: a second run would store Panel_PageHost as
    // the image's home.
    Panel_Full->setEnabled(false);
    APanel->show();
    APanel->raise();
    setUpdatesEnabled(true);
    moveCursorTo(AClose);
}

void TForm_EurekaException::ClosePreview(QFrame* APanel)
{
    setUpdatesEnabled(false);
    APanel->hide();
    Panel_Full->setEnabled(true);
    setUpdatesEnabled(true);
    moveCursorTo(FPreviewOpener);
    FPreviewOpener = nullptr;
}

void TForm_EurekaException::PreviewDataClick()
{
    edDataName->setText(QLatin1Char(' ') + edName->text());
    edDataProduct->setText(QLatin1Char(' ') + edProduct->text().trimmed());
    edDataAccount->setText(edAccount->text().trimmed());
    edDataPin->setText(edPin->text().trimmed());
    edDataTimestamp->setText(QLatin1Char(' ') + edTimestamp->text().trimmed());
    const QString descr = memoDescr->toPlainText();
    memoDataDescr->setPlainText(descr.trimmed().isEmpty() || descr.contains(cPromptMarker)
                                    ? QStringLiteral("< no description supplied >")
                                    : descr);
    memoLog->setPlainText(GetActionLogText());
    ShowPreview(Panel_Data, btnPreviewData, btnCloseData);
}

void TForm_EurekaException::PreviewPageClick()
{
    // Without a plan view the image is null and the preview opens empty.
    auto* view = dynamic_cast<TImageForm*>(ActiveImageFormIfAny());
    QWidget* image = view ? view->Image() : nullptr;
    if (image && image->parentWidget()) {
        // The plan view's image moves into the preview and back on Close.
        FPageWidget = image;
        FPageWidgetHome = image->parentWidget();
        FPageWidgetGeometry = image->geometry();
        // Place and index must be noted before setParent, because a reparented widget drops out of
        // its old layout. -1 stands for a home without a layout.
        FPageWidgetIndex = FPageWidgetHome->layout() ? FPageWidgetHome->layout()->indexOf(image) : -1;
        FPageWidgetHome->setUpdatesEnabled(false);
        // Reparenting hides a widget, so show follows. From here the image would be deleted with
        // this dialog, which is why CloseWith and the destructor both return it.
        image->setParent(Panel_PageHost);
        image->setGeometry(Panel_PageHost->rect().adjusted(2, 2, -2, -2));
        image->show();
        image->repaint();
    }
    ShowPreview(Panel_Page, btnPreviewPage, btnClosePage);
}

// Undoes PreviewPageClick. It runs for the Close button, for CloseWith and for the destructor, and
// also has to work when no image was moved.
void TForm_EurekaException::ClosePageClick()
{
    if (FPageWidget && FPageWidgetHome) {
        QWidget* image = FPageWidget;
        // A box layout takes the image back at its old place; another kind of layout gets it
        // through addWidget; without a layout the parent and the old geometry are restored by
        // hand.
        if (auto* box = qobject_cast<QBoxLayout*>(FPageWidgetHome->layout()); box && FPageWidgetIndex >= 0) {
            box->insertWidget(FPageWidgetIndex, image);
        } else if (FPageWidgetHome->layout()) {
            FPageWidgetHome->layout()->addWidget(image);
        } else {
            image->setParent(FPageWidgetHome);
            image->setGeometry(FPageWidgetGeometry);
        }
        image->show();
        image->repaint();
        FPageWidgetHome->setUpdatesEnabled(true);
    }
    FPageWidget = nullptr;
    FPageWidgetHome = nullptr;
    FPageWidgetIndex = -1;
    if (Panel_Page->isVisible())
        ClosePreview(Panel_Page);
}

void TForm_EurekaException::CaptureScreenBelowMouse()
{
    // The :: picks the free function; the bare name would mean this method. The label is set at
    // once, so an open shot preview changes too.
    FShot = ::CaptureScreenBelowMouse();
    imgShot->setPixmap(QPixmap::fromImage(FShot));
}

// ---- Keys and closing -----------------------------------------------------------------

void TForm_EurekaException::keyPressEvent(QKeyEvent* AEvent)
{
    if (AEvent->key() == Qt::Key_Escape) {
        CloseWith(mrCancel);
        return;
    }
    TqvForm::keyPressEvent(AEvent);
}

void TForm_EurekaException::keyReleaseEvent(QKeyEvent* AEvent)
{
    // Taken on release with auto-repeat ignored, because a held key can send repeated releases:
    // one press gives one picture.
    if (AEvent->key() == Qt::Key_F12 && !AEvent->isAutoRepeat()) {
        CaptureScreenBelowMouse();
        return;
    }
    TqvForm::keyReleaseEvent(AEvent);
}

// Sees the events of the child widgets before they do, since the constructor installed it on each.
// Returning true keeps Esc and F12 from the widget; the FocusIn case does not return, so the box
// still gets its focus.
bool TForm_EurekaException::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == memoDescr && AEvent->type() == QEvent::FocusIn &&
        memoDescr->toPlainText().contains(cPromptMarker)) {
        memoDescr->clear();
        setTextColor(memoDescr, cTypedColor);
    }
    if (AEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_Escape) {
        CloseWith(mrCancel);
        return true;
    }
    if (AEvent->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_F12 &&
        !static_cast<QKeyEvent*>(AEvent)->isAutoRepeat()) {
        CaptureScreenBelowMouse();
        return true;
    }
    return TqvForm::eventFilter(AWatched, AEvent);
}

void TForm_EurekaException::closeEvent(QCloseEvent* AEvent)
{
    // The window frame's close button arrives here with no result set. The event is refused and
    // the closing goes through CloseWith, so that the record is saved and the form reset; with a
    // result set the base class takes over.
    if (isVisible() && ModalResult() == 0) {
        AEvent->ignore();
        CloseWith(mrCancel);
        return;
    }
    TqvForm::closeEvent(AEvent);
}

// The order is fixed: the timer stops first, or it could fill the form again after an early Esc;
// the record is taken before the reset clears the fields; the plan view's image goes home while
// its preview still stands; the result is set before hiding.
void TForm_EurekaException::CloseWith(int AResult)
{
    FShowTimer->stop();
    FillRecordAtClosing();
    if (FPageWidget)
        ClosePageClick();
    ResetForNextReport();
    SetModalResult(AResult);
    if (isVisible())
        hide();
}

// Leaves the final record to be read after the dialog. Only an advanced report is "Major" and
// carries name, account, time and description; a simple one has them cleared. The error fields are
// copied in both cases, the PIN in neither.
void TForm_EurekaException::FillRecordAtClosing()
{
    TqvExceptionRec& r = oExceptionRec;
    r.sProduct = edProduct->text();
    if (bAdvancedBug) {
        r.sSeverity = QStringLiteral("Major");
        if (cbAnonymous->isChecked()) {
            r.sUserName = QStringLiteral("anomymous");
            r.sCustAcct.clear();
        } else {
            r.sUserName = edName->text();
            r.sCustAcct = edAccount->text();
        }
        r.sTimestamp = edTimestamp->text();
        r.sUserDescr = memoDescr->toPlainText();
    } else {
        r.sSeverity = QStringLiteral("Minor");
        r.sUserName.clear();
        r.sCustAcct.clear();
        r.sTimestamp.clear();
        r.sUserDescr.clear();
    }
    r.sCustPIN.clear();
    r.sUnit = edUnit->text();
    r.sClass = edClass->text();
    r.sMethod = edMethod->text();
    r.sLine = edLine->text();
    r.sType = edType->text();
    r.sMessage = edMessage->text();
}

void TForm_EurekaException::ResetDescription()
{
    memoDescr->setPlainText(DescriptionPrompt().join(QLatin1Char('\n')));
    setTextColor(memoDescr, cPromptColor);
}

// Brings the one form back to its starting state, at construction and after each report. Name,
// account, the Anonymous tick and FShot are not touched: the first three are dealt with by
// FormatExceptionInformation at the next opening, the picture by ShowModal.
void TForm_EurekaException::ResetForNextReport()
{
    FDetailsOpen = false;
    Panel_Details->hide();
    Panel_Full->hide();
    Panel_Full->setEnabled(true);
    for (QFrame* p : {Panel_Data, Panel_Shot, Panel_Page})
        p->hide();
    lblReportingHeader->setText(QStringLiteral(" Simplified Reporting "));
    lblReportingText->setText(QStringLiteral("A simple report holds the error's technical data, the program's log "
                                             "and a picture of the screen around the mouse pointer."));
    // "DO NOT SEND" is cleared; the chosen way out stays.
    (FUseEmail ? rbEmail : rbWebUpload)->setChecked(true);
    cbAllowPage->setChecked(false);
    imgShot->clear();
    for (QLineEdit* e : {edDataName, edDataAccount, edDataPin, edDataTimestamp, edDataProduct, edUnit, edClass,
                         edMethod, edLine, edType, edMessage})
        e->clear();
    memoDataDescr->clear();
    memoExceptionBlock->clear();
    memoLog->clear();
    // These two inputs of a report are emptied as well, so they have to be set anew before each
    // showing.
    sProjectName.clear();
    oExceptionBlock.clear();
    tabsData->setCurrentIndex(0);
    ResetDescription();
    // Called directly, because setChecked on a button that is already checked sends no toggled
    // signal, and the caption of btnSend would not be renewed.
    PathChanged();
    Panel_Simple->show();
}

// ---- Installing -----------------------------------------------------------------------

void InstallCrashDialogService()
{
    // A second call keeps the existing form, so there is at most one; it lives until
    // ReleaseCrashDialogService deletes it.
    if (!Form_EurekaException)
        Form_EurekaException = TqvForm::Create<TForm_EurekaException>(nullptr);
    Form_EurekaException->hide();
    SetCrashDialogService(Form_EurekaException);
}

void ReleaseCrashDialogService()
{
    // The destructor withdraws the form from the service and clears the pointer, so
    // InstallCrashDialogService can build a new one later. Deleting a null pointer does nothing.
    delete Form_EurekaException;
    InstallErrorBoxCrashDialog();
}
