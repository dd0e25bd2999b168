#pragma once
// A small modal dialog that downloads a queue of addresses to files, with a
// bar for the current file, one over the queue, and Cancel. The queue runs
// once, as soon as the dialog shows. A file is written only after its
// transfer completed, so a failed or cancelled download leaves the
// destination as it was.
#include "shell/forms/qvForm.h"

#include <QList>

class QLabel;
class QProgressBar;
class QPushButton;
class TqvHTTP;

struct TDownloadItem
{
    QString SourceFileURL;
    QString DestFileName;
};

class TDownloadFromWebForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TDownloadFromWebForm(QWidget* AOwner = nullptr);
    ~TDownloadFromWebForm() override;

    void Add(const QString& SourceFileURL, const QString& DestFileName);
    // Shows the dialog modally while the queue runs; false with an empty
    // queue (nothing shown) and whenever the dialog closed itself or was
    // cancelled. Callers work with the files written.
    bool Execute();

    // The destination a download gets: without an extension, the one for the
    // kind of graphic AData is, else the address's.
    static QString DestinationWithExtension(const QString& ADestFileName, const QString& AURL, const QByteArray& AData);

    TqvHTTP* HTTP = nullptr;
    bool Cancel = false;
    QLabel* lblFolder = nullptr;
    QProgressBar* pbFile = nullptr;
    QLabel* lblFile = nullptr;
    QProgressBar* pbQueue = nullptr;
    QPushButton* btnCancel = nullptr;

    void Localize() override;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void btnCancelClick();
    void RunQueue();
    void ShowItem(const TDownloadItem& AItem);
    QList<TDownloadItem> FDownloadItemList;
    bool FStarted = false;
    bool FRunning = false;
};
