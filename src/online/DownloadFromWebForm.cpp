/*
 * Downloads a queue of files one after the other while a modal dialog shows the progress. Callers
 * fill the queue with Add and then call Execute; the first show event starts RunQueue through a
 * timer, and RunQueue closes the dialog when it has gone through the list. Each transfer is one
 * blocking HTTP->Get, whose callbacks move the file bar. Cancel is the shared stop signal: the
 * button and the close event set it and disconnect, and RunQueue tests it after each step that may
 * have run events.
 */
#include "online/DownloadFromWebForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "online/qvHTTP.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTimer>

#include <cstdio>

TDownloadFromWebForm::TDownloadFromWebForm(QWidget* AOwner)
    : TqvForm(AOwner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), HTTP(new TqvHTTP)
{
    setObjectName(QStringLiteral("DownloadFromWebForm"));
    setFixedSize(392, 136);
    lblFolder = new QLabel(this);
    lblFolder->setObjectName(QStringLiteral("lblFolder"));
    lblFolder->setGeometry(12, 8, 368, 18);
    pbFile = new QProgressBar(this);
    pbFile->setObjectName(QStringLiteral("pbFile"));
    pbFile->setTextVisible(false);
    pbFile->setGeometry(12, 28, 368, 16);
    lblFile = new QLabel(this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->setGeometry(12, 52, 368, 18);
    pbQueue = new QProgressBar(this);
    pbQueue->setObjectName(QStringLiteral("pbQueue"));
    pbQueue->setTextVisible(false);
    pbQueue->setGeometry(12, 72, 368, 16);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(158, 100, 75, 25);
    connect(btnCancel, &QPushButton::clicked, this, &TDownloadFromWebForm::btnCancelClick);

    // The file bar follows the transfer; each step lets the dialog's own
    // events (Cancel, the close button) run.
    HTTP->OnWorkBegin = [this](qint64 AMax) {
        pbFile->setMinimum(0);
        pbFile->setValue(0);
        // A size of zero or less keeps the maximum of the file before (100 at first, the default
        // of a progress bar). The bar takes an int, so a file of 3,000,000,000 bytes gets the
        // maximum 2,147,483,647, and OnWork holds the position at that limit.
        if (AMax > 0)
            pbFile->setMaximum(int(qMin<qint64>(AMax, INT_MAX)));
    };
    HTTP->OnWork = [this](qint64 APosition) {
        pbFile->setValue(int(qMin<qint64>(APosition, pbFile->maximum())));
        if (Cancel)
            HTTP->Disconnect();
    };
    HTTP->OnWorkEnd = [this] { pbFile->setValue(pbFile->maximum()); };
}

// HTTP is created without a parent, so nothing else frees it.
TDownloadFromWebForm::~TDownloadFromWebForm() { delete HTTP; }

void TDownloadFromWebForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(40200, QStringLiteral("Download")));
    btnCancel->setText(rs(11, QStringLiteral("&Cancel")));
}

void TDownloadFromWebForm::Add(const QString& SourceFileURL, const QString& DestFileName)
{
    // Items run in the order they were added; a repeated one is downloaded again.
    FDownloadItemList.append({SourceFileURL, DestFileName});
}

bool TDownloadFromWebForm::Execute()
{
    if (FDownloadItemList.isEmpty())
        return false;
    // Centres the dialog over the owner's window. With that window's centre at (800, 500) and this
    // dialog's own at (195, 67), it goes to (605, 433).
    if (QWidget* owner = parentWidget())
        move(owner->window()->geometry().center() - rect().center());
    return ShowModal() == mrOk;
}

void TDownloadFromWebForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    // A dialog can get more than one show event; the queue must start at the first only.
    if (FStarted)
        return;
    FStarted = true;
    AddToActionLog(QStringLiteral("Download Form Shown"));
    // The queue starts once the dialog is on screen.
    QPointer<TDownloadFromWebForm> self(this);
    QTimer::singleShot(1, this, [self] {
        if (self)
            self->RunQueue();
    });
}

void TDownloadFromWebForm::btnCancelClick()
{
    // Set before the disconnect, so that RunQueue finds the flag when Get ends and leaves without
    // an error box.
    Cancel = true;
    HTTP->Disconnect();
    SetModalResult(mrCancel);
}

void TDownloadFromWebForm::closeEvent(QCloseEvent* AEvent)
{
    Cancel = true;
    HTTP->Disconnect();
    TqvForm::closeEvent(AEvent);
}

void TDownloadFromWebForm::ShowItem(const TDownloadItem& AItem)
{
    const QFileInfo info(AItem.DestFileName);
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    // Shortened in the middle, so that both the start and the last folder of a long path stay
    // readable; the tool tip has all of it.
    lblFolder->setText(lblFolder->fontMetrics().elidedText(folder, Qt::ElideMiddle, lblFolder->width()));
    lblFolder->setToolTip(folder);
    lblFile->setText(lblFile->fontMetrics().elidedText(info.fileName(), Qt::ElideRight, lblFile->width()));
}

QString TDownloadFromWebForm::DestinationWithExtension(const QString& ADestFileName, const QString& AURL,
                                                       const QByteArray& AData)
{
    // Any suffix counts, so "A-101.pdf" is returned unchanged without a look at the data. "A-101"
    // with JPEG data becomes "A-101.jpg".
    if (!QFileInfo(ADestFileName).suffix().isEmpty())
        return ADestFileName;
    QBuffer buffer;
    buffer.setData(AData);
    buffer.open(QIODevice::ReadOnly);
    QString format = QString::fromLatin1(QImageReader::imageFormat(&buffer)).toLower();
    // The extension each graphic kind is registered with.
    if (format == QLatin1String("tiff"))
        format = QStringLiteral("tif");
    else if (format == QLatin1String("jpeg"))
        format = QStringLiteral("jpg");
    if (!format.isEmpty())
        return ADestFileName + QLatin1Char('.') + format;
    // The address's extension: its text from the last dot of the path.
    const QString name = QUrl(AURL).path().section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name ending in its dot gives no extension. The path leaves out the query, so
    // "sheet.pdf?x=1" still gives ".pdf".
    if (dot >= 0 && dot + 1 < name.size())
        return ADestFileName + name.mid(dot);
    return ADestFileName;
}

void TDownloadFromWebForm::RunQueue()
{
    if (FRunning)
        return;
    FRunning = true;
    QPointer<TDownloadFromWebForm> self(this);
    Cancel = false;
    // Three items give the range 0 to 2, so the bar is full when the last one starts. A single
    // item gives 0 to 0, which Qt draws as a busy bar.
    pbQueue->setRange(0, qMax(0, int(FDownloadItemList.size()) - 1));
    pbFile->setValue(0);
    try {
        for (int i = 0; i < FDownloadItemList.size(); ++i) {
            // A copy, since an Add made while events run could move the list's storage.
            const TDownloadItem item = FDownloadItemList[i];
            pbQueue->setValue(i);
            ShowItem(item);
            const QString url = QString(item.SourceFileURL).replace(QLatin1Char(' '), QStringLiteral("%20"));
            // The file streams to a temporary file in its folder and takes
            // its name when it is complete; nothing of it is held in memory.
            const QString folder = QFileInfo(item.DestFileName).absolutePath();
            // In the destination's folder, so that the rename below stays within one file system.
            // The constructor only notes the name pattern; the file is made by open(), after
            // mkpath has made the folder.
            QTemporaryFile stream(QDir(folder).filePath(QStringLiteral(".download-XXXXXX")));
            if (!QDir().mkpath(folder) || !stream.open()) {
                DialogService()->MessageDlg(rs(40202, QStringLiteral("Error creating file:")) + QStringLiteral(" \n") +
                                                item.DestFileName + QStringLiteral("\n\n") +
                                                rs(40203, QStringLiteral("You may not have sufficient rights.")),
                                            mtError, mbOK);
                continue;
            }
            bool received = false;
            try {
                HTTP->Get(url, &stream);
                received = true;
            } catch (const EqvHTTPDisconnected&) {
                // Stopped by Cancel or the close button.
            } catch (const EqvException& E) {
                // The dialog may be gone after a transfer, so self is tested before any member is
                // read, here and below.
                if (!self || Cancel)
                    return;
                DialogService()->MessageDlg(rs(40201, QStringLiteral("Error downloading file:")) +
                                                QStringLiteral(" \n") + url + QLatin1Char('\n') + E.Message(),
                                            mtError, mbOK);
            }
            if (!self || Cancel)
                return;
            // A failed file has been reported; the queue goes on with the next one.
            if (!received)
                continue;
            // The kind of a graphic shows in its first bytes.
            stream.seek(0);
            const QString destination = DestinationWithExtension(item.DestFileName, url, stream.read(64 * 1024));
            // A temporary file is its owner's alone; a download is not.
            stream.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ReadOther);
            // Flushed first, so that the buffered end of the file is on disk before it gets its
            // name. The rename replaces an existing file of that name in one step.
            const bool written =
                stream.flush() && ::rename(QFile::encodeName(stream.fileName()).constData(),
                                           QFile::encodeName(destination).constData()) == 0;
            // The temporary name no longer belongs to this download. After a failed rename
            // auto-remove stays on, and the temporary file goes with the stream.
            if (written)
                stream.setAutoRemove(false);
            if (!written)
                DialogService()->MessageDlg(rs(40202, QStringLiteral("Error creating file:")) + QStringLiteral(" \n") +
                                                destination + QStringLiteral("\n\n") +
                                                rs(40203, QStringLiteral("You may not have sufficient rights.")),
                                            mtError, mbOK);
            if (!self || Cancel)
                return;
        }
    } catch (const std::exception& E) {
        // Errors not handled for a single file end the whole queue and are only logged.
        if (self)
            AddToActionLog(QStringLiteral("Download failed: ") + QString::fromUtf8(E.what()));
    }
    if (self) {
        FRunning = false;
        // Goes through closeEvent, which sets Cancel, so the flag is also set after a complete
        // run.
        close();
    }
}
