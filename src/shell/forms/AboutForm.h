#pragma once
// The About box: the program picture, the version, the maker's contact data
// (the web address and the e-mail address open the browser and the mail
// program) and a notice. Esc and Enter close it.
#include "shell/forms/qvForm.h"

#include <QUrl>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The maker's contact data: settings with these defaults.
QString MakerWebAddress();
QString MakerEmailAddress();
QString MakerPhoneNumber();

class TAboutForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* AOwner = nullptr);
    // Creates the box, shows it modally and frees it.
    static void Execute(QWidget* AOwner = nullptr);

    QLabel* imgApp = nullptr;
    QLabel* Version = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblHomePage = nullptr;
    QLabel* lblEmail = nullptr;
    QLabel* lblPhone = nullptr;
    QPlainTextEdit* mmo = nullptr;
    QPushButton* btnOK = nullptr;

    void Localize() override;
    void lblHomePageClick();
    void lblEmailClick();

    // Opens an address with the desktop's handler (browser, mail program);
    // tests put a recorder here.
    static std::function<void(const QUrl&)> OpenAddress;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    bool FLoggedClose = false;
};
