/*
 * Asks the user to accept a warning before automatic scaling and reports whether they agreed.
 * Callers get the handler from AutoScaleDisclaimer(), which returns a replacement if one is set
 * and otherwise the built-in message box. The built-in one skips the question once the suppress
 * setting is on.
 */
#include "pages/qvAutoScaleDisclaimer.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "model/qvSettings.h"

namespace {

// The default: the setting SUPPRESSAUTOSCALEDISCLAIMER answers at once;
// otherwise a message box, whose check box sets that setting on Agree.
class TDialogServiceDisclaimer : public IqvAutoScaleDisclaimer
{
public:
    bool Execute() override
    {
        TqvSettings* settings = Settings();
        if (settings && settings->GetSettingAsBoolean(QStringLiteral("SUPPRESSAUTOSCALEDISCLAIMER"), false))
            return true;
        AddToActionLog(QStringLiteral("Scale Disclaimer Form Shown"));
        bool dontShowAgain = false;
        const int answer = DialogService()->MessageDlg(AutoScaleDisclaimerText(), mtWarning, mbYes | mbNo,
                                                       rs(42601, QStringLiteral("Do not show this again.")),
                                                       &dontShowAgain);
        // Any answer but Yes refuses and leaves the setting untouched, even if the box was ticked.
        if (answer != mrYes)
            return false;
        // The tick is stored as it stands, so agreeing without it writes false and the question
        // comes again.
        if (settings)
            settings->SetSetting(QStringLiteral("SuppressAutoScaleDisclaimer"), Value(dontShowAgain));
        return true;
    }
};

TDialogServiceDisclaimer gDefaultDisclaimer;
IqvAutoScaleDisclaimer* gDisclaimer = nullptr;

} // namespace

IqvAutoScaleDisclaimer* AutoScaleDisclaimer() { return gDisclaimer ? gDisclaimer : &gDefaultDisclaimer; }

// Just the pointer is kept, so the caller's object must outlive its use here; null brings the
// default back.
void SetAutoScaleDisclaimer(IqvAutoScaleDisclaimer* ADisclaimer) { gDisclaimer = ADisclaimer; }

QString AutoScaleDisclaimerText()
{
    return QStringLiteral("DISCLAIMER: Automatic setting of scale is only as accurate as the scanned in drawings.\r\n\r\n"
                          "MAKE SURE YOU DOUBLE CHECK SEVERAL DIMENSIONS ON EACH PAGE TO MAKE SURE THE SCALE WAS SET "
                          "ACCURATELY.\r\n\r\n"
                          "WE WILL NOT BE HELD RESPONSIBLE FOR ANY LOSS ASSOCIATED WITH IMPROPERLY SCALED PAGES.");
}
