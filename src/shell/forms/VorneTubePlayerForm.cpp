/*
 * Shows web pages in one reusable player window. A request first looks for an open player in the
 * program's form list and creates one over the main window when there is none; then it raises the
 * window and passes it the address. The browser comes from a replaceable factory, and the form
 * knows it just as a widget and a navigate function.
 */
#include "shell/forms/VorneTubePlayerForm.h"

#include "shell/MainUnit.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineView>

std::function<TVorneTubePlayerForm::TBrowser(QWidget*)> TVorneTubePlayerForm::CreateBrowser = [](QWidget* AParent) {
    // The parent window owns the view; the returned function holds a plain pointer to it and must
    // not be called after that window is gone.
    auto* view = new QWebEngineView(AParent);
    return TBrowser{view, [view](const QUrl& AUrl) { view->setUrl(AUrl); }};
};

TVorneTubePlayerForm::TVorneTubePlayerForm(QWidget* AOwner) : TqvForm(AOwner, Qt::Window)
{
    setObjectName(QStringLiteral("VorneTubePlayerForm"));
    setWindowTitle(QStringLiteral("VorneTube"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TBrowser browser = CreateBrowser(this);
    WebBrowser1 = browser.Widget;
    FNavigate = std::move(browser.Navigate);
    if (WebBrowser1) {
        WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
        layout->addWidget(WebBrowser1);
    }
    resize(800, 600);
    // Half of 800 x 600 is taken off the centre of the free screen area: for a centre of (959,
    // 519) the window goes to (559, 219).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(400, 300));
}

TVorneTubePlayerForm* TVorneTubePlayerForm::Execute(const QUrl& AUrl)
{
    TVorneTubePlayerForm* form = nullptr;
    if (TqvFormList* list = FormList())
        form = static_cast<TVorneTubePlayerForm*>(list->FindByClass(TVorneTubePlayerForm::staticMetaObject));
    if (!form) {
        // A window of its own over the main window.
        form = TqvForm::Create<TVorneTubePlayerForm>(MainForm);
        form->setWindowFlag(Qt::Window);
        form->show();
    }
    form->raise();
    form->activateWindow();
    form->Navigate(AUrl);
    return form;
}

void TVorneTubePlayerForm::Navigate(const QUrl& AUrl)
{
    // The address is kept even when the factory supplied no navigate function.
    FAddress = AUrl;
    if (FNavigate)
        FNavigate(AUrl);
}

void TVorneTubePlayerForm::closeEvent(QCloseEvent* AEvent)
{
    // Closing frees the player (WA_DeleteOnClose); the page stops with it.
    TqvForm::closeEvent(AEvent);
}
