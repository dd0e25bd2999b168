/*
 * Shows the picture stored with a bookmark in a modeless window, keeps the window's rectangle in
 * that bookmark and writes the picture to image files. Execute ties a new form to its bookmark
 * before showing it, because the first show event loads the picture and the stored place from
 * there. Later moves and resizes restart one timer; when it runs out, or when the window closes
 * first, StoreWindowRect writes the rectangle back. Saving runs from SaveClick to SaveToFile, and
 * WriterFormat decides both which kinds the dialog offers and which file names are accepted.
 */
#include "workspace/gui/SnapshotForm.h"

#include "base/gui/qvFormWindows.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptionText.h"
#include "base/qvLocalize.h"
#include "model/qvChangeGroups.h"
#include "pages/qvBookmark.h"
#include "pages/qvGraphic.h"
#include "shell/MainUnit.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The kinds the save dialog names, in its order.
struct TSnapshotKind
{
    const char* Description;
    const char* Extension;
};
// Each row carries one extension, so a kind with two extensions takes two rows and becomes two
// filters. The save dialog relies on this: it reads a single default suffix out of the chosen
// filter. SaveKinds and UnwritableKinds split the rows between them, both in this order.
const TSnapshotKind cOfferedKinds[] = {
    {"JPEG", "JPG"},
    {"JPEG", "JPEG"},
    {"Bitmap", "BMP"},
    {"TIFF File", "TIF"},
    {"TIFF File", "TIFF"},
    {"PDF file", "PDF"},
    {"ZSoft PC Paintbrush", "PCX"},
    {"ZSoft PC Paintbrush", "PCC"},
    {"Truevision Targa", "TGA"},
    {"Truevision Targa", "VST"},
    {"Truevision Targa", "AFI"},
    {"Portable Pixelmap", "PPM"},
    {"Portable Greymap", "PGM"},
    {"Portable Bitmap", "PBM"},
    {"DCX file", "DCX"},
    {"Encapsulated postscript", "EPS"},
};

// The writer's format for an extension (lower case), empty when no writer
// here takes it.
QByteArray WriterFormat(const QString& AExtension)
{
    // An empty extension gives an empty format, which is not among the supported ones, so a name
    // without a suffix is refused in the same way as an unknown kind.
    const QByteArray format = AExtension.toLower().toLatin1();
    return QImageWriter::supportedImageFormats().contains(format) ? format : QByteArray();
}

// The quiet time after the last move or resize that ends it.
constexpr int cMoveEndDelay = 300;

} // namespace

// ---- The picture control ----------------------------------------------------------------------

TSnapshotImage::TSnapshotImage(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("Image32"));
    // paintEvent draws nothing outside PictureRect, so the margins beside the picture, and the
    // whole control when there is no picture, depend on this background fill.
    setAutoFillBackground(true);
}

void TSnapshotImage::SetImage(const QImage& AImage)
{
    FImage = AImage;
    update();
}

// Scales the image up or down to the largest size that fits and centres it. A 400 x 200 image in a
// 300 x 300 control becomes 300 x 150 at (0, 75). A null image gives an empty rectangle, on which
// paintEvent draws nothing.
QRect TSnapshotImage::PictureRect() const
{
    if (FImage.isNull() || FImage.width() <= 0 || FImage.height() <= 0)
        return QRect();
    QSize size = FImage.size();
    size.scale(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void TSnapshotImage::paintEvent(QPaintEvent*)
{
    const QRect r = PictureRect();
    if (r.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(r, FImage);
}

// ---- The window ------------------------------------------------------------------------------------

TSnapshotForm::TSnapshotForm(QWidget* AParent) : TqvForm(AParent, Qt::Window)
{
    setObjectName(QStringLiteral("SnapshotForm"));
    setWindowTitle(QStringLiteral("Snapshot"));
    // The pointer that Execute returns is dead some time after the window closes; whoever keeps it
    // must drop it in OnClosed, which runs while the form still exists.
    setAttribute(Qt::WA_DeleteOnClose);
    CloseOnEscape(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar1"));
    tbGotoSnapshot = ToolBar->addAction(QStringLiteral("Go to snapshot"));
    tbGotoSnapshot->setObjectName(QStringLiteral("tbGotoSnapshot"));
    tbGotoSnapshot->setVisible(false);
    tbSave = ToolBar->addAction(QStringLiteral("Save"));
    tbSave->setObjectName(QStringLiteral("tbSave"));
    layout->addWidget(ToolBar);
    Image32 = new TSnapshotImage(this);
    layout->addWidget(Image32, 1);
    connect(tbGotoSnapshot, &QAction::triggered, this, [this] { GotoClick(); });
    connect(tbSave, &QAction::triggered, this, [this] { SaveClick(); });

    SaveDialog = new QFileDialog(this);
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog->setOption(QFileDialog::DontUseNativeDialog);
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const auto& kind : SaveKinds())
        filters << QStringLiteral("%1 (*.%2)").arg(kind.first, kind.second.toLower());
    SaveDialog->setNameFilters(filters);
    SaveDialog->setDefaultSuffix(QStringLiteral("jpg"));
    // The chosen kind gives a typed name without extension its own.
    connect(SaveDialog, &QFileDialog::filterSelected, this, [this](const QString& AFilter) {
        // Cuts the extension out of the filter text built above: in "JPEG (*.jpg)" the star is at
        // 6 and the bracket at 11, so three characters from 8 on give "jpg". A filter without that
        // pattern leaves the suffix as it was.
        const qsizetype star = AFilter.indexOf(QLatin1String("*."));
        const qsizetype end = AFilter.indexOf(QLatin1Char(')'), star);
        if (star >= 0 && end > star)
            SaveDialog->setDefaultSuffix(AFilter.mid(star + 2, end - star - 2));
    });

    FRectTimer = new QTimer(this);
    FRectTimer->setSingleShot(true);
    FRectTimer->setInterval(cMoveEndDelay);
    connect(FRectTimer, &QTimer::timeout, this, [this] { StoreWindowRect(); });
    resize(400, 300);
}

TSnapshotForm::~TSnapshotForm() = default;

void TSnapshotForm::Localize()
{
    TqvForm::Localize();
    tbGotoSnapshot->setToolTip(rs(45302, QStringLiteral("Go to snapshot")));
    tbSave->setToolTip(rs(35, QStringLiteral("Save")));
    // The caption depends on the bookmark, so it is built again here; without a bookmark the plain
    // word is used.
    if (TqvBookmark* b = FBookmark.Get())
        setWindowTitle(rs(32000, QStringLiteral("Bookmark")) + QStringLiteral(" - ") + b->GetName());
    else
        setWindowTitle(rs(45300, QStringLiteral("Snapshot")));
}

TSnapshotForm* TSnapshotForm::Execute(TqvBookmark* ABookmark)
{
    if (!ABookmark)
        return nullptr;
    TSnapshotForm* form = TqvForm::Create<TSnapshotForm>(MainForm);
    form->setWindowFlag(Qt::Window);
    // Must precede show(): the show event takes the picture and the window's place from FBookmark,
    // and does so a single time.
    form->FBookmark = ABookmark;
    form->setWindowTitle(rs(32000, QStringLiteral("Bookmark")) + QStringLiteral(" - ") + ABookmark->GetName());
    form->show();
    return form;
}

void TSnapshotForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    // A window that is hidden and shown again gets another show event; loading again would throw
    // it back from where the user has put it to the stored place.
    if (FShownOnce)
        return;
    FShownOnce = true;
    AddToActionLog(QStringLiteral("Snapshot Form Shown"));
    // Placing the window is no move of the user's.
    FShowing = true;
    if (TqvBookmark* b = FBookmark.Get()) {
        QImage picture;
        try {
            // A bookmark without a graphic, or one whose graphic cannot be read, still opens the
            // window. The picture then stays null, nothing is painted and SaveToFile refuses to
            // save.
            if (TqvGraphic* g = b->GetSnapshotGraphic())
                picture = g->ToImage();
        } catch (const std::exception& e) {
            AddToActionLog(QStringLiteral("Snapshot could not be read: ") + ExceptionText(e));
        }
        Image32->SetImage(picture);
        TRect r;
        // An empty or inverted rectangle is ignored, which leaves the size set in the constructor.
        if (b->GetSnapshotWindowRect(r) && r.Right > r.Left && r.Bottom > r.Top)
            setGeometry(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    }
    // Comes after the stored rectangle is applied, since that place may lie off the desktop in use
    // now.
    ForceFormOntoDesktopWorkArea(this);
    FShowing = false;
    // Drops a store that was started before FShowing was set, so that merely opening the window
    // does not write to the bookmark.
    FRectTimer->stop();
}

void TSnapshotForm::closeEvent(QCloseEvent* AEvent)
{
    AddToActionLog(QStringLiteral("Snapshot Form Closed"));
    // Closing within the delay would lose the last move, because the timer goes away with the
    // form. The rectangle is therefore stored at once, ahead of the base class handling the close.
    if (FRectTimer->isActive()) {
        FRectTimer->stop();
        StoreWindowRect();
    }
    TqvForm::closeEvent(AEvent);
    // A refused close keeps the window, so its owner is told only after the event has been
    // accepted.
    if (AEvent->isAccepted() && OnClosed)
        OnClosed(this);
}

void TSnapshotForm::moveEvent(QMoveEvent* AEvent)
{
    TqvForm::moveEvent(AEvent);
    // Starting a running timer begins its delay anew, so a drag with many move events ends in one
    // store. Events from before the window is visible, or from placing it in showEvent, do not
    // count.
    if (!FShowing && isVisible())
        FRectTimer->start();
}

void TSnapshotForm::resizeEvent(QResizeEvent* AEvent)
{
    TqvForm::resizeEvent(AEvent);
    if (!FShowing && isVisible())
        FRectTimer->start();
}

void TSnapshotForm::StoreWindowRect()
{
    TqvBookmark* b = FBookmark.Get();
    if (!b)
        return;
    const QRect g = geometry();
    // Right and bottom are left plus width and top plus height, one more than QRect::right() and
    // bottom() give. showEvent subtracts them again: left 100 and width 400 are stored as 100 and
    // 500 and come back as width 400. With QRect's own edges the window would shrink by a pixel
    // each time.
    const TRect r = Rect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
    TRect old;
    // An unchanged place causes no write and no change notice.
    if (b->GetSnapshotWindowRect(old) && old == r)
        return;
    // Where a window sits is no edit to undo; it is stored all the same.
    BeginNotUndoable();
    // A failure is caught and logged here so that EndNotUndoable still runs and closes the group.
    try {
        b->SetSnapshotWindowRect(r);
    } catch (const std::exception& e) {
        AddToActionLog(QStringLiteral("Snapshot window place not stored: ") + ExceptionText(e));
    }
    EndNotUndoable();
    PostChanges();
}

void TSnapshotForm::BringForward()
{
    if (isMinimized())
        showNormal();
    show();
    ForceFormOntoDesktopWorkArea(this);
    raise();
    activateWindow();
}

QList<QPair<QString, QString>> TSnapshotForm::SaveKinds()
{
    QList<QPair<QString, QString>> r;
    for (const TSnapshotKind& k : cOfferedKinds) {
        const QString ext = QString::fromLatin1(k.Extension);
        // The result depends on the image formats available at run time: the PCX row, for
        // instance, is left out when no writer reports "pcx".
        if (!WriterFormat(ext).isEmpty())
            r.append({QString::fromLatin1(k.Description), ext});
    }
    return r;
}

QStringList TSnapshotForm::UnwritableKinds()
{
    QStringList r;
    for (const TSnapshotKind& k : cOfferedKinds) {
        const QString ext = QString::fromLatin1(k.Extension);
        if (WriterFormat(ext).isEmpty())
            r << ext;
    }
    return r;
}

void TSnapshotForm::SaveClick()
{
    AddToActionLog(QStringLiteral("Save button clicked in Snapshot Form"));
    if (SaveDialog->exec() != QDialog::Accepted || SaveDialog->selectedFiles().isEmpty())
        return;
    SaveToFile(SaveDialog->selectedFiles().constFirst());
}

bool TSnapshotForm::SaveToFile(const QString& AFileName)
{
    const QString ext = QFileInfo(AFileName).suffix();
    // The test asks the writers, not the offered list, so a typed extension that is not offered is
    // still accepted if a writer takes it. It comes before anything is opened, so a refused name
    // leaves no trace on disk.
    const QByteArray format = WriterFormat(ext);
    if (format.isEmpty()) {
        QStringList kinds;
        for (const auto& k : SaveKinds())
            kinds << k.second;
        DialogService()->MessageDlg(
            QStringLiteral("The snapshot cannot be saved as a \"%1\" file.\r\nPlease choose one of these kinds: %2.")
                .arg(ext.isEmpty() ? QStringLiteral("(no extension)") : ext.toUpper(), kinds.join(QStringLiteral(", "))),
            mtError, mbOK);
        return false;
    }
    const QImage& picture = Image32->Image();
    if (picture.isNull()) {
        DialogService()->MessageDlg(QStringLiteral("This bookmark has no snapshot to save."), mtError, mbOK);
        return false;
    }
    // A plain bitmap copy: no transparency reaches the file.
    const QImage bitmap = picture.convertToFormat(QImage::Format_RGB32);
    // QSaveFile collects the data in a temporary file and replaces the target in commit(). Until
    // then an existing file of that name keeps its contents, even when the writer fails halfway.
    QSaveFile file(AFileName);
    QString error;
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
    } else {
        QImageWriter writer(&file, format);
        if (!writer.write(bitmap))
            error = writer.errorString();
        else if (!file.commit())
            error = file.errorString();
    }
    if (!error.isEmpty()) {
        file.cancelWriting();
        DialogService()->MessageDlg(
            QStringLiteral("The snapshot could not be saved to \"%1\":\r\n%2").arg(AFileName, error), mtError, mbOK);
        return false;
    }
    return true;
}

void TSnapshotForm::GotoClick() { AddToActionLog(QStringLiteral("Goto button clicked Snapshot Form")); }

void ShowSnapshotWindow(QObject* AWindow)
{
    if (auto* form = qobject_cast<TSnapshotForm*>(AWindow))
        form->BringForward();
}
