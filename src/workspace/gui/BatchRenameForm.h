#pragma once
// "Batch Rename Tool": a small tool window that walks the job's pages in
// order to rename them, the plan view zoomed onto a chosen corner of each
// page (where the title block usually is). One window at most.
#include "shell/forms/qvForm.h"

#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TqvPage;

class TBatchRenameForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TBatchRenameForm(QWidget* AParent = nullptr);
    ~TBatchRenameForm() override;
    void Localize() override;

    // A toggle: closes the open window, else opens one beside the active
    // plan view.
    static void Execute();
    // The open window, nil when none.
    static TBatchRenameForm* Instance();
    // Closes the open window, if any (the work area closing).
    static void ForceClose();

    // Every page of the job, depth first.
    static QList<TqvPage*> JobPages();
    // The view shows the quarter of the page chosen by the corner buttons
    // (the whole page when none is pressed).
    void PositionView();

    QLabel* lblCurrent;
    QLabel* lblOldName;
    QLabel* lblNew;
    QLineEdit* txtNewName;
    QPushButton* btnSaveNext;
    QPushButton* btnSavePrev;
    QToolButton* BatchUpLeft;
    QToolButton* BatchUpRight;
    QToolButton* BatchDownLeft;
    QToolButton* BatchDownRight;
    QPushButton* btnShowMeHow;

    void ActivePageChanged(TqvPage* APage) override;

    void SaveAndMove(int AStep);

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void ShowNames();
    void CornerClick(QToolButton* AButton, const char* ALogLine);
    static void Rename(TqvPage* APage, const QString& AName);
};
