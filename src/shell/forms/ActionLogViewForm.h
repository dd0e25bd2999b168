#pragma once
// The action-log viewer: the log's text, newest line first, with a button
// that copies it to the clipboard.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TViewActionLogForm : public QDialog
{
    Q_OBJECT
public:
    explicit TViewActionLogForm(QWidget* AOwner = nullptr);
    // Creates the viewer with the log's text, shows it modally, frees it.
    static void Execute(QWidget* AOwner = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    void CopyToClipboardClick();
};
