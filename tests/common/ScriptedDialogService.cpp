#include "ScriptedDialogService.h"

ScriptedDialogService::ScriptedDialogService() : FPrevious(DialogService()) { SetDialogService(this); }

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
    if (AChecked)
        *AChecked = a.Checked;
    return a.Result;
}
