#pragma once
// The disclaimer the user must accept before a scale is set automatically
// from a drawing scale. Until its own window exists, the default asks
// through the dialog service: Yes stands for "Agree", No for "Disagree",
// with the box "Do not show this again.". Tests install their own answer.
#include <QString>

class IqvAutoScaleDisclaimer
{
public:
    virtual ~IqvAutoScaleDisclaimer() = default;
    // True when the user agreed (or asked before not to be asked again).
    virtual bool Execute() = 0;
};

// The installed disclaimer; the default when none is installed.
IqvAutoScaleDisclaimer* AutoScaleDisclaimer();
// Nil restores the default.
void SetAutoScaleDisclaimer(IqvAutoScaleDisclaimer* ADisclaimer);

// The disclaimer's text.
QString AutoScaleDisclaimerText();
