/*
 * Turns the ticked PDF files of a chosen folder into TIFF files, one per page, from a modal
 * dialog. SetInputFolder fills FileList with bare file names; ConvertBtnClick then has
 * ConvertFiles walk that list and ConvertFile render, encode and write each page. FConverting ties
 * the batch to the window: it is raised before the first file, and Close or the window's own close
 * button lowers it while events are processed between pages. ConvertFile looks at it once the page
 * in hand is done. A file that does not open or a page that fails is reported, and the batch moves
 * on.
 */
#include "pages/gui/PDFConverterForm.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

#include "base/gui/qvLocalizeControls.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvFiles.h"
#include "base/qvWholeFile.h"
#include "base/qvWindows.h"
#include "model/qvSettings.h"
#include "pages/qvRasterGraphic.h"
#include "base/gui/qvFormWindows.h"

namespace {

QLabel* NewConverterLabel(const char* AName, const QString& AText, QWidget* AParent)
{
    return Named(new QLabel(AText, AParent), AName);
}

// Texts of the converter (string id, English).
QString TextImageTooLarge() { return rs(42408, QStringLiteral("Image too large.")); }
QString TextCreateFolder()
{
    return rs(42409, QStringLiteral("The selected output folder does not exist.\nWould you like to create it?"));
}
QString TextErrorCreatingFolder()
{
    return rs(42410, QStringLiteral("Error creating folder. You may not have sufficient rights."));
}
QString TextUnableToCreateFolder()
{
    return rs(42411, QStringLiteral("Unable to create folder. You may not have sufficient rights."));
}
QString TextConverting() { return rs(42412, QStringLiteral("Converting %s - Page %d of %d ...")); }
QString TextRenderError() { return rs(42413, QStringLiteral("Error Rendering PDF Image.")); }
QString TextCancelled() { return rs(42414, QStringLiteral("Cancelled.")); }
QString TextCompleted() { return rs(42415, QStringLiteral("Conversion Completed!")); }

// "%s - Page %d of %d" filled in order (a translation keeps the order).
QString FormatConverting(const QString& AName, int APage, int ACount)
{
    QString text = TextConverting();
    const QString values[] = {AName, QString::number(APage), QString::number(ACount)};
    qsizetype from = 0;
    for (const QString& value : values) {
        // Either placeholder letter matches, so the values go in by position and not by type. A
        // text with fewer than three placeholders ends the loop early and the remaining values are
        // left out.
        const qsizetype pos = text.indexOf(QRegularExpression(QStringLiteral("%[sd]")), from);
        if (pos < 0)
            break;
        text.replace(pos, 2, value);
        // The search resumes behind the inserted value, so a file name that itself contains "%d"
        // is not filled in. With the English text, "a%d.pdf" goes in at 11 and is 7 long, so the
        // next search starts at 18.
        from = pos + value.size();
    }
    return text;
}

// The error code of the PDF library's table for a file that did not open.
unsigned OpenErrorCode(QPdfDocument::Error AError)
{
    switch (AError) {
    case QPdfDocument::Error::FileNotFound: return 2;
    case QPdfDocument::Error::IncorrectPassword: return 4;
    case QPdfDocument::Error::UnsupportedSecurityScheme: return 5;
    case QPdfDocument::Error::Unknown: return 1;
    // Takes the rest of the enum, such as InvalidFileFormat for a file that is no readable PDF.
    default: return 3;
    }
}

} // namespace

TPDFConverterForm::TPDFConverterForm(QWidget* AParent) : TqvForm(AParent, Qt::Dialog)
{
    setObjectName(QStringLiteral("PDFConverterForm"));
    setWindowTitle(QStringLiteral("PDF to TIF Converter"));

    SelectFolderBtn = Named(new QPushButton(QStringLiteral("Select Folder"), this), "SelectFolderBtn");
    lblInputFile = NewConverterLabel("lblInputFile", QStringLiteral("Input File:"), this);
    InputFile = NewConverterLabel("InputFile", QString(), this);
    // A QLabel otherwise guesses whether its text is rich text; a folder name that looks like
    // markup must show as it is.
    InputFile->setTextFormat(Qt::PlainText);
    InputFile->setMinimumWidth(200);
    lblOutputFolder = NewConverterLabel("lblOutputFolder", QStringLiteral("Output Folder:"), this);
    Output = Named(new QLineEdit(this), "Output");
    OutputButton = Named(new QToolButton(this), "OutputButton");
    OutputButton->setText(QStringLiteral("..."));
    lblOutputFolder->setBuddy(Output);
    lblDPI = NewConverterLabel("lblDPI", QStringLiteral("DPI for TIF Files:"), this);
    DPI = Named(new QSpinBox(this), "DPI");
    DPI->setRange(10, 1200);
    // At 200 DPI a page of 8.5 by 11 inches comes to 1700 by 2200 pixels; at the upper limit of
    // 1200 it would be 10200 by 13200.
    DPI->setValue(200);
    lblDPI->setBuddy(DPI);
    lblFormat = NewConverterLabel("lblFormat", QStringLiteral("Format:"), this);
    Format = Named(new QComboBox(this), "Format");
    // The item index is the TImageFormat.
    Format->addItems({QStringLiteral("Black & White"), QStringLiteral("Grayscale (16 shades)"),
                      QStringLiteral("Grayscale (256 shades)"), QStringLiteral("16 Color"), QStringLiteral("256 Color"),
                      QStringLiteral("True Color (32 bit)")});
    Format->setCurrentIndex(0);
    lblFormat->setBuddy(Format);
    FileList = Named(new QListWidget(this), "FileList");
    LogList = Named(new QListWidget(this), "LogList");
    ConvertBtn = Named(new QPushButton(QStringLiteral("&Convert"), this), "ConvertBtn");
    ConvertBtn->setDefault(true);
    CloseBtn = Named(new QPushButton(QStringLiteral("Close"), this), "CloseBtn");
    btnShowMeHow = Named(new QPushButton(QStringLiteral("Show Me How"), this), "btnShowMeHow");
    Logo = NewConverterLabel("Logo", QString(), this);
    Logo->setPixmap(QPixmap(QStringLiteral(":/images/ApplicationButton.png")));
    // A QLabel has no clicked signal, so eventFilter watches for the mouse release instead.
    Logo->installEventFilter(this);

    auto* input = new QHBoxLayout;
    input->addWidget(SelectFolderBtn);
    input->addWidget(lblInputFile);
    input->addWidget(InputFile, 1);
    auto* options = new QGridLayout;
    options->addWidget(lblOutputFolder, 0, 0);
    options->addWidget(Output, 0, 1);
    options->addWidget(OutputButton, 0, 2);
    options->addWidget(lblDPI, 1, 0);
    options->addWidget(DPI, 1, 1, 1, 2, Qt::AlignLeft);
    options->addWidget(lblFormat, 2, 0);
    options->addWidget(Format, 2, 1, 1, 2, Qt::AlignLeft);
    auto* lists = new QHBoxLayout;
    lists->addWidget(FileList, 1);
    lists->addWidget(LogList, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Logo);
    buttons->addWidget(btnShowMeHow);
    buttons->addStretch();
    buttons->addWidget(ConvertBtn);
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(input);
    layout->addLayout(options);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);
    resize(640, 420);

    connect(SelectFolderBtn, &QPushButton::clicked, this, &TPDFConverterForm::SelectFolderBtnClick);
    connect(OutputButton, &QToolButton::clicked, this, &TPDFConverterForm::OutputButtonClick);
    connect(ConvertBtn, &QPushButton::clicked, this, &TPDFConverterForm::ConvertBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &TPDFConverterForm::CloseBtnClick);

    ShellServices()->SetShowMeHowButtonVisible(btnShowMeHow, QStringLiteral("PDF to TIF Converter"));
}

void TPDFConverterForm::Execute(QWidget* AParent)
{
    std::unique_ptr<TPDFConverterForm> form(TqvForm::Create<TPDFConverterForm>(AParent));
    // The modal result is not needed: the whole conversion happens while the dialog is open.
    form->ShowModal();
}

void TPDFConverterForm::Localize()
{
    TqvForm::Localize();
    LocalizeControl(this, 42400);
    LocalizeControl(SelectFolderBtn, 42401);
    LocalizeControl(lblInputFile, 42402);
    LocalizeControl(lblOutputFolder, 42403);
    LocalizeControl(lblDPI, 42404);
    LocalizeControl(lblFormat, 42405);
    LocalizeControl(ConvertBtn, 42406);
    // During a batch this button reads "Cancel", and a language change must not put "Close" back.
    // ConvertBtnClick restores the caption when the batch ends.
    if (!FConverting)
        LocalizeControl(CloseBtn, 42407);
    LocalizeShowMeHow(btnShowMeHow);
}

void TPDFConverterForm::showEvent(QShowEvent* AEvent)
{
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored. Only a show by the program starts with an empty log.
    if (!AEvent->spontaneous()) {
        AddToActionLog(QStringLiteral("PDF to TIFF Converter Form Shown"));
        LogList->clear();
    }
    TqvForm::showEvent(AEvent);
}

void TPDFConverterForm::hideEvent(QHideEvent* AEvent)
{
    if (!AEvent->spontaneous())
        AddToActionLog(QStringLiteral("PDF to TIFF Converter Form Closed"));
    TqvForm::hideEvent(AEvent);
}

void TPDFConverterForm::closeEvent(QCloseEvent* AEvent)
{
    // Closing the window while converting stops the batch as Close does.
    if (FConverting) {
        // Only lowers the flag. The event is refused because ConvertFile is still running further
        // up the call stack and uses this form; the window stays open after the batch stops and
        // has to be closed again.
        FConverting = false;
        AEvent->ignore();
        return;
    }
    TqvForm::closeEvent(AEvent);
}

bool TPDFConverterForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == Logo && AEvent->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
        const QString address =
            Settings() ? Settings()->GetSettingAsString(QStringLiteral("PDFConverterLogoURL"), QString()) : QString();
        // fromUserInput also accepts an address entered without its scheme.
        if (!address.trimmed().isEmpty())
            QDesktopServices::openUrl(QUrl::fromUserInput(address.trimmed()));
        // The left-button release counts as handled even when no address is set.
        return true;
    }
    return TqvForm::eventFilter(AWatched, AEvent);
}

void TPDFConverterForm::SetInputFolder(const QString& AFolder)
{
    FInputFolder = AFolder;
    InputFile->setText(QDir::toNativeSeparators(AFolder));
    InputFile->setToolTip(InputFile->text());
    // Replaces any output folder entered earlier, so an output folder of the user's own has to be
    // chosen after the input folder.
    Output->setText(InputFile->text());
    FileList->clear();
    QStringList files;
    GetFileList(AFolder, QStringLiteral("*.pdf"), files, false);
    files.sort(Qt::CaseInsensitive);
    for (const QString& file : files) {
        // Constructing the item with FileList as its parent appends it and gives the list
        // ownership; clear() above deletes the earlier items. Only the name is kept, and
        // ConvertFiles joins it to FInputFolder again, so the folder and the list must change
        // together.
        auto* item = new QListWidgetItem(QFileInfo(file).fileName(), FileList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

void TPDFConverterForm::SelectFolderBtnClick()
{
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!FInputFolder.isEmpty())
        dialog.setDirectory(FInputFolder);
    // Cancelling leaves the current folder, file list and ticks untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SetInputFolder(dialog.selectedFiles().constFirst());
}

void TPDFConverterForm::OutputButtonClick()
{
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!Output->text().isEmpty())
        dialog.setDirectory(Output->text());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        Output->setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
}

void TPDFConverterForm::CloseBtnClick()
{
    // While converting, Close only stops the batch after the page in hand.
    if (FConverting) {
        FConverting = false;
        return;
    }
    SetModalResult(mrCancel);
    // SetModalResult alone may leave the window showing, so it is closed here if still visible.
    // FConverting is false at this point, so closeEvent does not refuse.
    if (isVisible())
        close();
}

void TPDFConverterForm::AddLog(const QString& AText)
{
    LogList->addItem(AText);
    // Making the newest entry current also scrolls it into view.
    LogList->setCurrentRow(LogList->count() - 1);
}

void TPDFConverterForm::ShowError(const QString& AText) { DialogService()->MessageDlg(AText, mtError, mbOK); }

// Called with false for the length of a batch. Since ConvertFile processes events, a live Convert
// button could start a second batch inside the first. CloseBtn is left out on purpose, as it is
// the way to stop.
void TPDFConverterForm::SetControlsEnabled(bool AEnabled)
{
    ConvertBtn->setEnabled(AEnabled);
    DPI->setEnabled(AEnabled);
    SelectFolderBtn->setEnabled(AEnabled);
    Output->setEnabled(AEnabled);
    OutputButton->setEnabled(AEnabled);
}

bool TPDFConverterForm::EnsureOutputFolder()
{
    // Qt's path functions work with forward slashes, while the box shows native separators.
    // ConvertFile converts the text the same way, so both mean the same folder.
    const QString folder = QDir::fromNativeSeparators(Output->text());
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return true;
    // An empty box gets here too, because it names no folder; answering Yes to it then ends in the
    // error below. Answering No puts the cursor back in the box.
    if (DialogService()->MessageDlg(TextCreateFolder(), mtConfirmation, mbYes | mbNo) != mrYes) {
        Output->setFocus();
        return false;
    }
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        ShowError(TextErrorCreatingFolder());
        return false;
    }
    if (!QFileInfo(folder).isDir()) {
        ShowError(TextUnableToCreateFolder());
        return false;
    }
    return true;
}

void TPDFConverterForm::ConvertBtnClick()
{
    AddToActionLog(QStringLiteral("Convert Button Clicked in PDF to TIFF Converter Form"));
    // Runs before any state changes, so a refusal has nothing to undo.
    if (!EnsureOutputFolder())
        return;
    PushCursor(crHourGlass);
    // Must be set before ConvertFiles: ConvertFile takes a false flag after a page as a request to
    // stop, so the batch would end after its first page.
    FConverting = true;
    CloseBtn->setText(rs(11, QStringLiteral("Cancel")));
    SetControlsEnabled(false);
    try {
        ConvertFiles();
    } catch (const std::exception& e) {
        // Errors of a page are handled there; anything else ends the batch
        // here, and the controls come back below.
        ShowError(QString::fromUtf8(e.what()));
    }
    // Reached after success, cancellation and a caught exception alike. Each step undoes one from
    // above the try block, and an early return added in between would leave the cursor and the
    // buttons in their batch state.
    SetControlsEnabled(true);
    PopCursor();
    CloseBtn->setText(rs(79, QStringLiteral("Close")));
    FConverting = false;
}

void TPDFConverterForm::ConvertFiles()
{
    for (int i = 0; i < FileList->count(); ++i) {
        const QListWidgetItem* item = FileList->item(i);
        // The tick is read when the loop reaches the item, not when the batch starts.
        if (item->checkState() != Qt::Checked)
            continue;
        // A false result means the user stopped the batch. ConvertFile has logged that already, so
        // the completion line is skipped.
        if (!ConvertFile(QDir(FInputFolder).filePath(item->text())))
            return;
    }
    // Also logged when some files or pages failed, and at once when nothing is ticked; it says
    // that the list was worked through.
    AddLog(TextCompleted());
}

bool TPDFConverterForm::ConvertFile(const QString& AFileName)
{
    const QString name = QFileInfo(AFileName).fileName();
    QPdfDocument document;
    // Loading from a file name is synchronous, so the status can be tested on the next line.
    document.load(AFileName);
    if (document.status() != QPdfDocument::Status::Ready) {
        // A file that does not open has no pages: say so and go on.
        const QString text = QStringLiteral("%1: %2").arg(name, EPDFError::MessageOf(OpenErrorCode(document.error())));
        AddLog(text);
        AddToActionLog(QStringLiteral("PDF to TIFF Converter: %1").arg(text));
        return true;
    }
    const int pageCount = document.pageCount();
    const QString outputFolder = QDir::fromNativeSeparators(Output->text());
    // Without a selection the combo box gives -1, which is raised to 0. The format is read once,
    // so all pages of a file share it.
    const auto format = TImageFormat(qBound(0, Format->currentIndex(), int(ifTrueColor)));
    for (int page = 0; page < pageCount; ++page) {
        AddLog(FormatConverting(name, page + 1, pageCount));
        // Lets Close be pressed.
        QCoreApplication::processEvents(QEventLoop::AllEvents);

        QImage image;
        try {
            // Pages count from 0 here but from 1 in the log and in the file names. A null image
            // means too large; any other failure comes as an exception, which leaves the image
            // null as well, so the writing step below is skipped either way.
            image = RenderPDFPage(document, page, DPI->value(), format);
            if (image.isNull())
                ShowError(TextImageTooLarge());
        } catch (const std::exception& e) {
            const QString text = TextRenderError() + QLatin1Char('\n') + QString::fromUtf8(e.what());
            AddLog(text);
            ShowError(text);
        }
        if (!image.isNull()) {
            try {
                QBuffer bytes;
                bytes.open(QIODevice::WriteOnly);
                // The TIFF is built in memory first, so an encoding failure throws before the
                // output file's writer is even created.
                WriteTiffFrames(bytes, {image}, tcLZW);
                // Gives up the pixels before the file is written; the buffer already holds the
                // finished TIFF, and a page at high DPI takes a lot of memory.
                image = QImage();
                TqvWholeFileWriter file(QDir(outputFolder).filePath(PDFPageTiffName(name, page + 1, pageCount)));
                file.Write(bytes.data());
                file.Commit();
            } catch (const std::exception& e) {
                // A page that cannot be written is reported, and the loop goes on with the next
                // one.
                ShowError(QString::fromUtf8(e.what()));
            }
        }
        // Tested after the page is written, so a stop never discards the page in hand. A stop
        // during the last page of the last file still counts as cancelled.
        if (!FConverting) {
            AddLog(TextCancelled());
            return false;
        }
    }
    return true;
}
