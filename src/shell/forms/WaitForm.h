#pragma once
// The wait window long operations show while they run: a caption, a marquee
// progress bar and Cancel, which sets the caller's flag (the caller polls it
// and frees the window when done). A Moveable window can be dragged by its body.
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

class TWaitForm : public QWidget
{
    Q_OBJECT
public:
    // Shows the window at once over APopupParent (which owns it); ACancel is
    // set false here and true by Cancel.
    TWaitForm(const QString& ACaption, QWidget* APopupParent, bool& ACancel);
    ~TWaitForm() override;

    bool Moveable() const { return FMoveable; }
    void SetMoveable(bool AValue) { FMoveable = AValue; }
    bool Done = false;

    QLabel* Label1 = nullptr;
    QProgressBar* JvProgressBar1 = nullptr;
    QPushButton* btnCancel = nullptr;
    void btnCancelClick();

    // Starts moving the window with the mouse (tests put a recorder here).
    static bool (*StartWindowMove)(QWidget* AWindow);

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    bool FMoveable = false;
    bool* FCancel = nullptr;
    bool FLoggedClose = false;
};
