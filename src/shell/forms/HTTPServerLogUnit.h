#pragma once
// The log window of the local script endpoint: what each request brought
// and what it was answered, in a read-only memo with a "Clear" button above
// it. At most one is open; AddText writes nothing while none is.
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

class THTTPServerLogForm : public QWidget
{
    Q_OBJECT
public:
    // Opens the window when it is not open and shows it (not modally).
    static THTTPServerLogForm* Execute();
    // Appends the text as lines to the open window's memo.
    static void AddText(const QString& AText);

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* ClearButton = nullptr;

protected:
    void closeEvent(QCloseEvent* AEvent) override;

private:
    explicit THTTPServerLogForm(QWidget* AParent = nullptr);
    ~THTTPServerLogForm() override;
};

extern THTTPServerLogForm* HTTPServerLogForm;
