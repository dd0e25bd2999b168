#pragma once
// The CPC converter tool: runs the outside converter over every CPC file of a
// folder, writing TIFF files into an output folder, without waiting for it.
#include "shell/forms/qvForm.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TCPCForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TCPCForm(QWidget* AParent = nullptr);

    // Creates the dialog, shows it modally and frees it; true when it was
    // closed with OK (Close gives cancel).
    static bool Execute(QWidget* AParent = nullptr);

    void Localize() override;

    QLabel* ttlCPC;
    QLabel* lblCPCFolder;
    // The folder edits: a line edit with a button that opens a folder dialog.
    QLineEdit* Input;
    QToolButton* InputButton;
    QLabel* lblOutputFolder;
    QLineEdit* Output;
    QToolButton* OutputButton;
    QPushButton* ConvertBtn;
    QPushButton* CloseBtn;
    QPushButton* btnShowMeHow;

private:
    // Asks for a folder, starting at the edit's folder; true and the edit
    // set when the dialog was accepted.
    bool ChooseFolder(QLineEdit* AEdit);
    void InputButtonClick();
    void OutputButtonClick();
    void ConvertBtnClick();
    void CloseBtnClick();
};
