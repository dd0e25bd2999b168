#pragma once
// The PDF to TIF converter: every page of the ticked PDF files of a folder
// becomes a single-page TIFF file in an output folder. The batch runs on the
// main thread and processes events once a page, so Close can stop it after
// the page in hand.
#include "pages/qvConvertPDFToTif.h"
#include "shell/forms/qvForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;

class TPDFConverterForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TPDFConverterForm(QWidget* AParent = nullptr);

    // Creates the dialog, shows it modally and frees it.
    static void Execute(QWidget* AParent = nullptr);

    void Localize() override;

    // The folder the PDF files were listed from.
    QString InputFolder() const { return FInputFolder; }
    // Lists the folder's "*.pdf" files, all ticked, and makes it the output
    // folder too (what Select Folder does once a folder is chosen).
    void SetInputFolder(const QString& AFolder);
    bool Converting() const { return FConverting; }

    QLabel* lblInputFile;
    // Shows the chosen folder (also as its hint).
    QLabel* InputFile;
    QLabel* lblOutputFolder;
    QLineEdit* Output;
    QToolButton* OutputButton;
    QLabel* lblDPI;
    QSpinBox* DPI;
    QLabel* lblFormat;
    QComboBox* Format;
    // The PDF file names, checkable.
    QListWidget* FileList;
    QListWidget* LogList;
    QPushButton* SelectFolderBtn;
    QPushButton* ConvertBtn;
    QPushButton* CloseBtn;
    QPushButton* btnShowMeHow;
    // Opens the address of the setting "PDFConverterLogoURL" when clicked
    // (nothing while it is empty).
    QLabel* Logo;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void SelectFolderBtnClick();
    void OutputButtonClick();
    void ConvertBtnClick();
    void CloseBtnClick();
    // False when the output folder is missing and the user does not have it
    // made (or it cannot be made).
    bool EnsureOutputFolder();
    void ConvertFiles();
    // Converts the pages of one file; false when Close stopped the batch.
    bool ConvertFile(const QString& AFileName);
    void AddLog(const QString& AText);
    void SetControlsEnabled(bool AEnabled);
    void ShowError(const QString& AText);

    QString FInputFolder;
    bool FConverting = false;
};
