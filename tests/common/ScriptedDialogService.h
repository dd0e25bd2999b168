#pragma once
// A dialog service for tests of model code: answers message dialogs from a
// queue (an empty queue answers mrNone) and records every call.
#include "model/qvServices.h"

#include <QList>
#include <QString>
#include <deque>

class ScriptedDialogService : public IqvDialogService
{
public:
    struct Answer
    {
        int Result = mrNone;
        bool Checked = false;
    };
    struct Call
    {
        QString Msg;
        TMsgDlgType Type = mtCustom;
        TMsgDlgButtons Buttons = 0;
        int DefaultButton = 0;
        QString CheckText;
    };

    // Installs itself; the previous service returns when it dies.
    ScriptedDialogService();
    ~ScriptedDialogService() override;

    void answer(int AResult, bool AChecked = false) { Answers.push_back({AResult, AChecked}); }

    // Password prompts: each Execute takes the next answer (none left:
    // Cancel) and is recorded with its title and prompt text.
    struct PasswordAnswer
    {
        bool Ok = false;
        QString Password;
        bool SavePassword = true;
    };
    void answerPassword(const QString& APassword, bool ASavePassword = true)
    {
        PasswordAnswers.push_back({true, APassword, ASavePassword});
    }
    void cancelPassword() { PasswordAnswers.push_back({false, QString(), true}); }
    std::unique_ptr<IqvPasswordPrompt> CreatePasswordPrompt() override;

    int MessageDlg(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons,
                   const QString& ACheckText = QString(), bool* AChecked = nullptr) override;
    int MessageDlgEx(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons, TMsgDlgBtn ADefaultButton,
                     const QString& ACheckText = QString(), bool* AChecked = nullptr) override;
    void ShowMessage(const QString& AMsg) override { Messages.append(AMsg); }
    void DebugMessage(const QString& AMsg) override { DebugMessages.append(AMsg); }

    std::deque<Answer> Answers;
    QList<Call> Calls;
    QStringList Messages;
    QStringList DebugMessages;
    std::deque<PasswordAnswer> PasswordAnswers;
    // "Title|Prompt" of every password prompt shown.
    QStringList PasswordPrompts;
    int PasswordPromptsCreated = 0;

private:
    IqvDialogService* FPrevious;
};
