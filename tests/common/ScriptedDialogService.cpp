/*
 * Stands in for the user by replacing the global dialog service for as long as it lives. Both
 * message calls meet in MessageDlgEx, which records the question and then takes the next answer.
 * Password prompts are separate objects that write to and draw from the service's own lists, so
 * the service must outlive them.
 */
#include "ScriptedDialogService.h"

ScriptedDialogService::ScriptedDialogService() : FPrevious(DialogService()) { SetDialogService(this); }

// Puts back the pointer saved at construction, so nested services must be destroyed in reverse
// order of creation.
ScriptedDialogService::~ScriptedDialogService() { SetDialogService(FPrevious); }

int ScriptedDialogService::MessageDlg(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons,
                                      const QString& ACheckText, bool* AChecked)
{
    return MessageDlgEx(AMsg, AType, AButtons, TMsgDlgBtn(0), ACheckText, AChecked);
}

int ScriptedDialogService::MessageDlgEx(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons,
                                        TMsgDlgBtn ADefaultButton, const QString& ACheckText, bool* AChecked)
{
    Calls.append({AMsg, AType, AButtons, int(ADefaultButton), ACheckText});
    Answer a;
    if (!Answers.empty()) {
        a = Answers.front();
        Answers.pop_front();
    }
    // Written even when no answer was queued: a flag passed in as true then comes back false.
    if (AChecked)
        *AChecked = a.Checked;
    return a.Result;
}

namespace {
class ScriptedPasswordPrompt : public IqvPasswordPrompt
{
public:
    explicit ScriptedPasswordPrompt(ScriptedDialogService& AService) : FService(AService) {}
    bool Execute(const QString& ATitle, const QString& ACaption) override
    {
        FService.PasswordPrompts.append(ATitle + QLatin1Char('|') + ACaption);
        if (FService.PasswordAnswers.empty())
            return false;
        const ScriptedDialogService::PasswordAnswer a = FService.PasswordAnswers.front();
        FService.PasswordAnswers.pop_front();
        // A cancel leaves the password and tick of an earlier Execute in place.
        if (a.Ok) {
            FPassword = a.Password;
            FSave = a.SavePassword;
        }
        return a.Ok;
    }
    QString Password() const override { return FPassword; }
    bool SavePassword() const override { return FSave; }
    void SetSavePasswordVisible(bool) override {}

private:
    ScriptedDialogService& FService;
    QString FPassword;
    bool FSave = true; // ticked when the prompt is made
};
} // namespace

std::unique_ptr<IqvPasswordPrompt> ScriptedDialogService::CreatePasswordPrompt()
{
    ++PasswordPromptsCreated;
    return std::make_unique<ScriptedPasswordPrompt>(*this);
}
