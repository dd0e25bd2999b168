#pragma once
// The video player: one window of 800 x 600 client pixels filled by an
// embedded browser. A second request reuses the open window and only
// navigates it.
#include "shell/forms/qvForm.h"

#include <QUrl>
#include <functional>

class TVorneTubePlayerForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TVorneTubePlayerForm(QWidget* AOwner = nullptr);
    // Reuses the open player or creates one, then navigates it to AUrl.
    static TVorneTubePlayerForm* Execute(const QUrl& AUrl);

    void Navigate(const QUrl& AUrl);
    QUrl Address() const { return FAddress; }
    QWidget* WebBrowser1 = nullptr;

    // The embedded browser: the widget that fills the window and how it
    // navigates. By default a web engine view; tests that run without one
    // put a stand-in here.
    struct TBrowser
    {
        QWidget* Widget = nullptr;
        std::function<void(const QUrl&)> Navigate;
    };
    static std::function<TBrowser(QWidget* AParent)> CreateBrowser;

protected:
    void closeEvent(QCloseEvent* AEvent) override;

private:
    std::function<void(const QUrl&)> FNavigate;
    QUrl FAddress;
};
