#pragma once
// "Batch Rotate Pages": turns many pages of the job, each page's image first
// and then its objects with it, in one change group. Stop finishes the page
// being turned; a page whose image does not turn keeps its objects and is
// named at the end.
#include "shell/forms/qvForm.h"

#include <QStringList>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class TqvPage;

class TBatchRotateForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TBatchRotateForm(QWidget* AParent = nullptr);
    ~TBatchRotateForm() override;
    void Localize() override;

    // The main window is disabled while the dialog shows; true when it
    // closed with OK (a run that ended without being stopped).
    static bool Execute();

    enum TStartPage { spFirst = 0, spCurrent = 1, spSelected = 2 };
    enum TRotate { roLeft = 0, roRight = 1, ro180 = 2 };

    // The pages a run turns, in order, and the index it starts at.
    QList<TqvPage*> RunPages(int& AFirstIndex) const;
    // Turns one page: its image, then (when the image turned) its objects.
    // False when the image did not turn.
    static bool RotatePage(TqvPage* APage, int ARotate);

    bool Stopped = true;
    QGroupBox* rgStartPage;
    QButtonGroup* FStartButtons;
    QGroupBox* rgRotate;
    QButtonGroup* FRotateButtons;
    QLabel* Label1;
    QProgressBar* ProgressBar1;
    QPushButton* btnStart;
    QPushButton* btnCancel;
    // The names of the pages whose image did not turn in the last run.
    QStringList FailedPages;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void StartClick();
    void CancelClick();
    void EndRun();
};
