/*
 * Checks an address and queues its opening on the application object, so the call returns before
 * the desktop's handler is asked for.
 */
#include "shell/qvOpenAddress.h"

#include "base/qvActionLog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

bool OpenAddressAsync(const QString& AAddress)
{
    const QUrl url(AAddress.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool web = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
    const bool mail = scheme == QLatin1String("mailto") && !url.path().isEmpty();
    QCoreApplication* app = QCoreApplication::instance();
    // A page or document address must never start a local program or file.
    if (!url.isValid() || !(web || mail) || !app) {
        AddToActionLog(QStringLiteral("Address not opened: ") + AAddress);
        return false;
    }
    // The lambda carries its own copy of the URL, because it runs in a later pass of the event
    // loop, when this function's locals are gone.
    QMetaObject::invokeMethod(app, [url] { QDesktopServices::openUrl(url); }, Qt::QueuedConnection);
    return true;
}
