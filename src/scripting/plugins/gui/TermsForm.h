#pragma once
// The terms dialog of a plugin package: the terms in a read-only box that
// gives no text away (nothing can be selected, copied or dragged out), and
// the buttons "Agree" and "Disagree".
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TTermsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTermsForm(QWidget* AOwner = nullptr);

    // Shows the terms modally; true when the user pressed "Agree".
    static bool Execute(const QString& ATerms);

    QLabel* Label1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* btnAgree = nullptr;
    QPushButton* btnDisagree = nullptr;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
};
