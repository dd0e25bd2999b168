/*
 * Attaches spreadsheets to the open job and opens workbooks. AttachExcelFileToJobCommand asks for
 * a file and gives it to AttachSpreadsheetToJob, which passes it straight on or, for an xltx or
 * xltm package, first has ConvertSpreadsheetTemplate write a workbook into a temporary folder.
 * Failures travel up as exceptions and are turned into a message by the command.
 * OpenExcelFileInJobCommand stands apart: it opens the chosen files and attaches nothing.
 */
#include "workspace/qvSpreadsheetFiles.h"

#include "base/qvZipFiles.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptionText.h"
#include "base/qvExceptions.h"
#include "model/qvFileProperty.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "workspace/sidebars/AttachmentsForm.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <list>
#include <zip.h>

namespace {

const char cContentTypes[] = "[Content_Types].xml";

// Closes (or discards) the archives when the conversion leaves.
struct TArchives
{
    // Source has to stay open until Target is closed, because the copied entries are read from it
    // at that moment.
    zip_t* Source = nullptr;
    zip_t* Target = nullptr;
    ~TArchives()
    {
        // Discarding drops the pending changes without writing. Target goes first, as its entries
        // may still refer to Source.
        if (Target)
            zip_discard(Target);
        if (Source)
            zip_discard(Source);
    }
};

// Reads in blocks of 64 KB until zip_fread returns 0 at the end or a negative value on an error.
// The archive stays open when this throws; the caller's TArchives releases it.
QByteArray ReadEntry(zip_t* AArchive, zip_uint64_t AIndex, const QString& AFileName)
{
    zip_file_t* f = zip_fopen_index(AArchive, AIndex, 0);
    if (!f)
        throw EqvException(QStringLiteral("Unable to read \"%1\": %2")
                               .arg(AFileName, QString::fromUtf8(zip_strerror(AArchive))));
    QByteArray data;
    char buffer[64 * 1024];
    zip_int64_t n = 0;
    while ((n = zip_fread(f, buffer, sizeof buffer)) > 0)
        data.append(buffer, qsizetype(n));
    const bool failed = n < 0;
    // Fetched before zip_fclose, which frees the handle that holds the error.
    const QString reason = QString::fromUtf8(zip_file_strerror(f));
    zip_fclose(f);
    if (failed)
        throw EqvException(QStringLiteral("Unable to read \"%1\": %2").arg(AFileName, reason));
    return data;
}

} // namespace

QString SpreadsheetAttachmentExtension(const QString& AFileName, bool* AConvert)
{
    const QString ext = QFileInfo(AFileName).suffix().toLower();
    // "xlt" is not included: it is the older binary format, not a zip package, so it just gets
    // another extension.
    if (AConvert)
        *AConvert = ext == QLatin1String("xltx") || ext == QLatin1String("xltm");
    if (ext == QLatin1String("xltx"))
        return QStringLiteral(".xlsx");
    if (ext == QLatin1String("xltm"))
        return QStringLiteral(".xlsm");
    if (ext == QLatin1String("xlt"))
        return QStringLiteral(".xls");
    // Taken again from the name to keep its letter case: "Book.XLSX" gives ".XLSX". A name without
    // a suffix gives an empty string.
    const QString own = QFileInfo(AFileName).suffix();
    return own.isEmpty() ? QString() : QLatin1Char('.') + own;
}

void ConvertSpreadsheetTemplate(const QString& ATemplate, const QString& AWorkbook)
{
    TArchives a;
    int code = 0;
    a.Source = zip_open(QFile::encodeName(ATemplate).constData(), ZIP_RDONLY, &code);
    if (!a.Source)
        throw EqvException(QStringLiteral("\"%1\" is not a valid spreadsheet template: %2")
                               .arg(ATemplate, ZipErrorText(code)));
    // An existing workbook of that name is replaced. libzip collects the entries and writes them
    // when the archive is closed.
    a.Target = zip_open(QFile::encodeName(AWorkbook).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!a.Target)
        throw EqvException(QStringLiteral("Unable to create \"%1\": %2").arg(AWorkbook, ZipErrorText(code)));
    // libzip reads the buffers when the target closes.
    std::list<QByteArray> buffers;
    const zip_int64_t count = zip_get_num_entries(a.Source, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // Raw names are passed on byte for byte, so no recoding can change them between the two
        // archives.
        const char* raw = zip_get_name(a.Source, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!raw)
            continue;
        const QByteArray name(raw);
        const auto fail = [&] {
            throw EqvException(QStringLiteral("Unable to convert \"%1\" (entry %2): %3")
                                   .arg(ATemplate, QString::fromUtf8(name), QString::fromUtf8(zip_strerror(a.Target))));
        };
        // Folder entries end with a slash and hold no data, so they need no source.
        if (name.endsWith('/')) {
            if (zip_dir_add(a.Target, name.constData(), ZIP_FL_ENC_RAW) < 0)
                fail();
            continue;
        }
        zip_source_t* source = nullptr;
        if (name == cContentTypes) {
            QString text = QString::fromUtf8(ReadEntry(a.Source, zip_uint64_t(i), ATemplate));
            // The content type tells a template from a workbook: "spreadsheetml.template.main+xml"
            // becomes "spreadsheetml.sheet.main+xml".
            text.replace(QStringLiteral(".template."), QStringLiteral(".sheet."));
            // A list does not move its elements when it grows, so the pointer given to libzip
            // stays valid. The last argument, 0, leaves the memory with the list, which must
            // outlive zip_close.
            buffers.push_back(text.toUtf8());
            source = zip_source_buffer(a.Target, buffers.back().constData(), zip_uint64_t(buffers.back().size()), 0);
        } else {
            // Covers the entry from offset 0 to its end (-1).
            source = zip_source_zip(a.Target, a.Source, zip_uint64_t(i), 0, 0, -1);
        }
        if (!source)
            fail();
        if (zip_file_add(a.Target, name.constData(), source, ZIP_FL_ENC_RAW) < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it is
            // still ours to free.
            zip_source_free(source);
            fail();
        }
    }
    // The workbook is written here. On failure the handle stays valid, so its error can be read
    // and the destructor can discard it.
    if (zip_close(a.Target) != 0)
        throw EqvException(QStringLiteral("Unable to write \"%1\": %2")
                               .arg(AWorkbook, QString::fromUtf8(zip_strerror(a.Target))));
    // A successful close has freed the handle; left set, the destructor would discard it a second
    // time.
    a.Target = nullptr;
}

TqvTreeObject* AttachSpreadsheetToJob(const QString& AFileName)
{
    bool convert = false;
    const QString ext = SpreadsheetAttachmentExtension(AFileName, &convert);
    if (!convert)
        return AttachFileToJob(AFileName, ext, nullptr, maIntoBottom);
    // The workbook keeps the template's name; its folder goes when attached.
    QTemporaryDir work;
    if (!work.isValid())
        throw EqvException(QStringLiteral("Unable to create a working folder: ") + work.errorString());
    // "Budget.xltx" keeps that full name in the folder; the new extension ".xlsx" reaches
    // AttachFileToJob as a separate argument. The folder lives until that call has returned.
    const QString workbook = work.filePath(QFileInfo(AFileName).fileName());
    ConvertSpreadsheetTemplate(AFileName, workbook);
    return AttachFileToJob(workbook, ext, nullptr, maIntoBottom);
}

void AttachExcelFileToJobCommand(QWidget* AParent)
{
    if (!OpenJob())
        return;
    AddToActionLog(QStringLiteral("Attach Excel File to Job Button Clicked"));
    QFileDialog dialog(AParent, QStringLiteral("Select Excel Template to Use"),
                       QStandardPaths::writableLocation(QStandardPaths::TemplatesLocation));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Excel Templates (*.xlt *.xltx *.xltm)"),
                           QStringLiteral("Excel Files (*.xls *.xlsx *.xlsm)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        AddToActionLog(QStringLiteral("**No property in btnAttachExcelToJobClick!?"));
        return;
    }
    // Lets the closed dialog disappear from the screen before the conversion and attaching block
    // the event loop.
    QApplication::processEvents();
    TqvTreeObject* item = nullptr;
    try {
        item = AttachSpreadsheetToJob(dialog.selectedFiles().constFirst());
    } catch (const std::exception& e) {
        DialogService()->MessageDlg(ExceptionText(e), mtError, mbOK);
        return;
    }
    // Opens the attached copy, not the file that was picked, so edits go into the job. Without a
    // location or a file there, nothing is opened.
    const QString location = AttachedFilename(item);
    if (!location.isEmpty() && QFileInfo(location).isFile())
        OpenAttachedFile(location);
}

void OpenExcelFileInJobCommand(QWidget* AParent)
{
    if (!OpenJob())
        return;
    AddToActionLog(QStringLiteral("Open Excel File in Job Button Clicked"));
    QFileDialog dialog(AParent, QStringLiteral("Select Excel File to Open"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Several files may be chosen; they are opened one after another in the dialog's order.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(QStringLiteral("Excel Files (*.xls *.xlsx *.xlsm)"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (const QString& file : dialog.selectedFiles())
        OpenAttachedFile(file);
}
