#pragma once
// A bookmark's snapshot window: the picture stored with the bookmark, shown
// fitted into a modeless window of its own that frees itself when closed and
// remembers its place in the bookmark. The picture can be saved to a file of
// any kind the image writers here can write.
#include "model/qvObjectGuard.h"
#include "shell/forms/qvForm.h"

#include <QImage>
#include <QPair>
#include <functional>

class QAction;
class QFileDialog;
class QTimer;
class QToolBar;
class TqvBookmark;

// The picture control: the image centred and fitted to the control with its
// proportions, drawn with fast low-quality resampling.
class TSnapshotImage : public QWidget
{
public:
    explicit TSnapshotImage(QWidget* AParent = nullptr);
    const QImage& Image() const { return FImage; }
    void SetImage(const QImage& AImage);
    // Where the picture lies in the control.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    QImage FImage;
};

class TSnapshotForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TSnapshotForm(QWidget* AParent = nullptr);
    ~TSnapshotForm() override;
    void Localize() override;

    // Opens a new window on the bookmark's snapshot and gives it; nil for a
    // nil bookmark. The window frees itself when it is closed.
    static TSnapshotForm* Execute(TqvBookmark* ABookmark);

    // The file kinds the save dialog offers, as (description, extension in
    // upper case): those of the offered list that an image writer here can
    // write.
    static QList<QPair<QString, QString>> SaveKinds();
    // The extensions (upper case) offered once, in the order of the list,
    // that cannot be written here.
    static QStringList UnwritableKinds();
    // Writes the picture to the file (through a temporary file). A kind that
    // cannot be written, or a failed write, is reported and false returned;
    // nothing is left in place of an existing file then.
    bool SaveToFile(const QString& AFileName);

    TqvBookmark* Bookmark() const { return FBookmark.Get(); }
    // Called with the form when its window closes.
    std::function<void(TSnapshotForm*)> OnClosed;

    TSnapshotImage* Image32 = nullptr;
    QToolBar* ToolBar = nullptr;
    QAction* tbGotoSnapshot = nullptr;
    QAction* tbSave = nullptr;
    QFileDialog* SaveDialog = nullptr;

    // The toolbar's Save: asks for a file name and writes the picture.
    void SaveClick();
    void GotoClick();
    // Brings the window forward onto the desktop's work area.
    void BringForward();

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void moveEvent(QMoveEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    // Stores the window's rectangle in the bookmark once a move or resize
    // has ended.
    void StoreWindowRect();

    TqvGuardedRef<TqvBookmark> FBookmark;
    QTimer* FRectTimer = nullptr;
    bool FShowing = false;
    bool FShownOnce = false;
};

// Brings an open snapshot window (a TSnapshotForm) forward onto the desktop's
// work area; nothing for anything else.
void ShowSnapshotWindow(QObject* AWindow);
