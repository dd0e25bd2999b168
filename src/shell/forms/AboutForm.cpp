#include "shell/forms/AboutForm.h"

#include "base/qvActionLog.h"
#include "base/qvLocalize.h"
#include "model/qvSettings.h"
#include "shell/MainUnit.h"
#include "shell/qvSplash.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Shared by all boxes: Localize stores the translated word here and showEvent reads it, so it must
// be set before showing to appear in that showing.
QString lsVersion = QStringLiteral("Version");

const char* const cNotice =
    "This program is protected by copyright law. Copying or distributing it, or any part of it, without the "
    "maker's permission is not allowed.";
}

QString MakerWebAddress()
{
    return SettingText(QStringLiteral("MAKERWEBADDRESS"), QStringLiteral("https://www.quarvelle.example"));
}

QString MakerEmailAddress()
{
    return SettingText(QStringLiteral("MAKEREMAILADDRESS"), QStringLiteral("support@quarvelle.example"));
}

QString MakerPhoneNumber() { return SettingText(QStringLiteral("MAKERPHONENUMBER"), QStringLiteral("+1 555 0100")); }

// Both link labels go through this function, so assigning another one redirects them. It must not
// be left empty, as calling an empty std::function throws.
std::function<void(const QUrl&)> TAboutForm::OpenAddress = [](const QUrl& AUrl) {
    // The desktop's handler starts the browser or mail program with the
    // address as one argument; no shell sees it.
    QDesktopServices::openUrl(AUrl);
};

TAboutForm::TAboutForm(QWidget* AOwner) : TqvForm(AOwner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About"));
    setWindowModality(Qt::ApplicationModal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    auto* top = new QWidget(this);
    // A plain child widget does not paint its own background by default; without this the white
    // set below would not show.
    top->setAutoFillBackground(true);
    QPalette pal = top->palette();
    pal.setColor(QPalette::Window, Qt::white);
    top->setPalette(pal);
    auto* topLayout = new QHBoxLayout(top);
    imgApp = new QLabel(top);
    imgApp->setObjectName(QStringLiteral("imgApp"));
    // The program picture; a missing one leaves the place empty.
    const QPixmap logo(QStringLiteral(":/LOGO"));
    if (!logo.isNull())
        imgApp->setPixmap(logo);
    topLayout->addWidget(imgApp);
    auto* titles = new QVBoxLayout;
    lblTitle = new QLabel(TMainForm::ProgramName(), top);
    QFont f = lblTitle->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    lblTitle->setFont(f);
    Version = new QLabel(top);
    Version->setObjectName(QStringLiteral("Version"));
    titles->addWidget(lblTitle);
    titles->addWidget(Version);
    topLayout->addLayout(titles, 1);
    layout->addWidget(top);

    // A QLabel has no clicked signal, so a clickable label gets the form as its event filter, plus
    // a hand cursor and underline. The phone label gets none of these.
    auto contact = [this](const QString& AText, const char* AName, bool AClickable) {
        auto* l = new QLabel(AText, this);
        l->setObjectName(QString::fromLatin1(AName));
        if (AClickable) {
            l->setCursor(Qt::PointingHandCursor);
            QFont u = l->font();
            u.setUnderline(true);
            l->setFont(u);
            l->installEventFilter(this);
        }
        return l;
    };
    lblHomePage = contact(MakerWebAddress(), "lblHomePage", true);
    lblEmail = contact(MakerEmailAddress(), "lblEmail", true);
    lblPhone = contact(MakerPhoneNumber(), "lblPhone", false);
    for (QLabel* l : {lblHomePage, lblEmail, lblPhone}) {
        l->setContentsMargins(12, 0, 12, 0);
        layout->addWidget(l);
    }
    mmo = new QPlainTextEdit(QString::fromLatin1(cNotice), this);
    mmo->setObjectName(QStringLiteral("mmo"));
    mmo->setReadOnly(true);
    mmo->setFixedHeight(80);
    layout->addWidget(mmo);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    // Only the button sets the result to 1; Esc and Enter just close. Execute ignores the result,
    // so the difference does not matter there.
    connect(btnOK, &QPushButton::clicked, this, [this] { SetModalResult(1); close(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addStretch();
    layout->addLayout(buttons);
    // Keyboard preview: Esc and Enter reach the box before its controls.
    mmo->installEventFilter(this);
    // Holds the window at the layout's size hint: the user cannot resize it, but it still adapts
    // when a label's text gets longer.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TAboutForm::Execute(QWidget* AOwner)
{
    auto* form = TqvForm::Create<TAboutForm>(AOwner);
    form->ShowModal();
    // The form is deleted here although it may have an owner, so closing it must not delete it as
    // well.
    delete form;
}

void TAboutForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(35000, QStringLiteral("About")));
    mmo->setPlainText(rs(35001, QString::fromLatin1(cNotice)));
    lsVersion = rs(35007, QStringLiteral("Version"));
}

void TAboutForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    AddToActionLog(QStringLiteral("About Form Shown"));
    mmo->setFocus();
    // The :: is needed because the label member Version hides the global function of the same
    // name.
    Version->setText(lsVersion + QLatin1Char(' ') + ::Version());
    // Centres on the owner's top-level window, even if the owner is a control inside it. For a
    // window at 100,100 sized 800 x 600 and a box of 400 x 300, the centres 499,399 and 199,149
    // give the position 300,250. Without an owner the box is not moved.
    if (QWidget* owner = parentWidget())
        move(owner->window()->geometry().center() - rect().center());
}

void TAboutForm::closeEvent(QCloseEvent* AEvent)
{
    TqvForm::closeEvent(AEvent);
    // The base class runs first because it may refuse the close, and a refused close is not
    // logged. The flag keeps a further close event on the same form from adding a second entry.
    if (AEvent->isAccepted() && !FLoggedClose) {
        FLoggedClose = true;
        AddToActionLog(QStringLiteral("About Form Closed"));
    }
}

void TAboutForm::keyPressEvent(QKeyEvent* AEvent)
{
    const int key = AEvent->key();
    // Handles keys that reach the form itself; those typed in the notice, which gets the focus on
    // showing, are caught earlier by eventFilter.
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        AEvent->accept();
        close();
        return;
    }
    TqvForm::keyPressEvent(AEvent);
}

bool TAboutForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(AEvent)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            close();
            // Returning true keeps the key from the watched control, which would otherwise process
            // it after the close.
            return true;
        }
    }
    if (AEvent->type() == QEvent::MouseButtonRelease) {
        if (AWatched == lblHomePage) {
            lblHomePageClick();
            return true;
        }
        if (AWatched == lblEmail) {
            lblEmailClick();
            return true;
        }
    }
    return TqvForm::eventFilter(AWatched, AEvent);
}

void TAboutForm::lblHomePageClick()
{
    // Text without a scheme, such as a bare host name, becomes an http address and passes the test
    // below. A local path becomes a file address, and unusable text an empty one; neither opens.
    QUrl url = QUrl::fromUserInput(lblHomePage->text());
    // Only web addresses open here; anything else in the setting is ignored.
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        OpenAddress(url);
}

// The mailto: prefix makes the desktop choose the mail program; the address is whatever the label
// shows.
void TAboutForm::lblEmailClick() { OpenAddress(QUrl(QStringLiteral("mailto:") + lblEmail->text())); }
