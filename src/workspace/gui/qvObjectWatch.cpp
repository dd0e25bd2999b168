#include "workspace/gui/qvObjectWatch.h"

#include "base/qvActionLog.h"
#include "model/qvServices.h"
#include "shell/forms/qvForm.h"

#include <QTimer>

// Polls with a timer owned by the form, so the watch ends with the form.
void CancelWhenGone(TqvForm* AForm, std::function<bool()> AGone)
{
    auto* timer = new QTimer(AForm);
    QObject::connect(timer, &QTimer::timeout, AForm, [AForm, timer, gone = std::move(AGone)] {
        if (!gone())
            return;
        // Stopped first, so the log line and the cancel happen once.
        timer->stop();
        AddToActionLog(AForm->objectName() + QStringLiteral(" closed: its object was deleted"));
        AForm->SetModalResult(mrCancel);
    });
    timer->start(cObjectWatchIntervalMs);
}
