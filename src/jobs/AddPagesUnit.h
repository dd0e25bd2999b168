#pragma once
// The add pages wizard: pages for the open job from plan files chosen in a
// folder tree (converted and named as the conversion page says), a blank
// sheet of a given size, resolution and scale, or the picture on the
// clipboard. New pages go below the open job's folder "Pages".
#include <QStringList>
#include <QWizard>
#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QSpinBox;
class QWidget;
class QWizardPage;
class TqvPage;
class TqvPageCreationProgressPage;
class TqvPlanFileConvertPage;
class TqvPlanFileSelectPage;

class TAddPagesForm : public QWizard
{
    Q_OBJECT
public:
    enum { wpStart, wpBlankPage, wpSelectFiles, wpConvert, wpReady, wpCreating };

    explicit TAddPagesForm(QWidget* AParent = nullptr);
    ~TAddPagesForm() override;

    // Shows the wizard modally: ADefaultDir (when not empty) is the folder
    // listed, ADefaultSelectedFiles (full paths) are checked in it. True when
    // it closed with OK.
    static bool Execute(const QString& ADefaultDir = QString(), const QStringList& ADefaultSelectedFiles = {});
    // Called with every wizard Execute shows, before it runs (tests drive it).
    static std::function<void(TAddPagesForm*)> OnShow;

    int nextId() const override;
    void reject() override;

    // Start page.
    QRadioButton* rbImageFiles;
    QRadioButton* rbBlankPage;
    QRadioButton* rbFromClipboard;
    QWidget* pnlName;
    QLineEdit* txtNameFromClipboard;
    // Blank page.
    QLineEdit* edtName;
    QComboBox* cboScale;
    QLineEdit* edtWidth;
    QLabel* lblWidthUnit;
    QLineEdit* edtHeight;
    QLabel* lblHeightUnit;
    QLineEdit* edtDPI;
    QLabel* lblDPI;
    // File and conversion pages.
    TqvPlanFileSelectPage* SelectFiles;
    TqvPlanFileConvertPage* Convert;
    // Progress page, and its bar of the PDF conversion's pages.
    TqvPageCreationProgressPage* Creating;
    QProgressBar* ProgressBar2;

    // Set by Cancel on the progress page.
    bool Cancel = false;
    int DefWidth = 36;
    int DefHeight = 24;
    double DefDPI = 0;
    double DPISpinStep = 1.0;
    // The files that could not be added in the last run, with their reasons.
    QStringList SkippedFiles;

    // Adds or subtracts one step to a box, as the spin buttons do.
    void StepWidth(int ADirection);
    void StepHeight(int ADirection);
    void StepDPI(int ADirection);

    // The clipboard choice follows the clipboard.
    void UpdateClipboardChoice();
    // Finish on the start page with "From Clipboard": a page "New Page" from
    // the clipboard's picture; false when the clipboard holds none.
    bool wpStartFinishButtonClick();
    // Finish on the blank page: a white page of the size, resolution and
    // scale given.
    bool wpBlankPageFinishButtonClick();
    // The files run of the progress page.
    void wpReadyFinishButtonClick();

private:
    void rbImageFilesClick();
    void StepBox(QLineEdit* ABox, double AStep, double AFallback, int ADirection);
    void ShowNewPage(TqvPage* APage);

    bool FMetric = false;
    bool FRunning = false;
    bool FRunDone = false;
};
