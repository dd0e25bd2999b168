/*
 * Prints pages of the open job, or the active view's picture, on the shared CurrentPrinter().
 * Opening the dialog runs FormShow, which fills the page tree with the active page ticked and
 * applies the mode preselected in the constructor. The checked mode button decides the path:
 * btnPrintClick either hands over to PrintCurrentView or opens one document and calls PrintPage
 * for each ticked page. The page run takes place in the GUI thread and lets events through between
 * steps, so the controls are disabled meanwhile and FCancel carries the user's cancel into the
 * loop. Everything drawn is scaled by FitRect from its pixel size to the target area.
 */
#include "estimating/PrintForm.h"

#include "base/gui/qvPrinters.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptionText.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "model/qvAlias.h"
#include "model/qvProgress.h"
#include "model/qvTreeObjects.h"
#include "pages/qvPage.h"
#include "pages/qvRaster.h"
#include "shell/MainUnit.h"
#include "shell/qvHelpVideos.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvToolView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Shown when the painter cannot be started on the printer, when a page fails, and when there is no
// view picture to print.
const QString cErrorPrinting = QStringLiteral("Error printing. Printer may not be installed properly.");

// TRect ends one past its last pixel, while QRect's right() and bottom() are the last pixel
// itself. The target is therefore widened by using left + width, and the result narrowed by 1: a
// result of 0..64 by 0..48 becomes the points (0,0) and (63,47), again 64 x 48.
QRect FitRect(int AWidth, int AHeight, const QRect& ATarget)
{
    const TRect r = GetCenteredRectToFit(Rect(0, 0, AWidth, AHeight),
                                         Rect(ATarget.left(), ATarget.top(), ATarget.left() + ATarget.width(),
                                              ATarget.top() + ATarget.height()));
    return QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1));
}

// Null when no job object is linked or it has no child named "Pages"; the tree then stays empty.
TqvTreeObject* PagesFolder()
{
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    return job ? job->FindChild(QStringLiteral("Pages")) : nullptr;
}

// The pointer was stored by AddNodes as a TqvTreeObject* turned into void*, so it must be cast
// back to exactly that type and no derived one. The item does not own the object.
TqvTreeObject* ItemObject(const QTreeWidgetItem* AItem)
{
    return AItem ? static_cast<TqvTreeObject*>(AItem->data(0, Qt::UserRole).value<void*>()) : nullptr;
}
}

// Can be replaced or emptied, so the methods below test it before each call; an empty function
// counts as a system without printers.
std::function<QStringList()> TPrintForm::PrinterNames = [] { return QPrinterInfo::availablePrinterNames(); };
std::function<void(const QImage&)> TPrintForm::OnPageBitmap;

TPrintForm::TPrintForm(QWidget* AOwner) : TqvForm(AOwner, Qt::Dialog)
{
    setObjectName(QStringLiteral("PrintForm"));
    setWindowTitle(QStringLiteral("Print"));
    resize(560, 520);
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    const auto modeButton = [this, left](const char* AName, const QString& ACaption, QStyle::StandardPixmap AIcon) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(AName));
        b->setText(ACaption);
        b->setCheckable(true);
        b->setAutoRaise(false);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIcon(style()->standardIcon(AIcon));
        b->setIconSize(QSize(64, 48));
        b->setMinimumSize(150, 86);
        left->addWidget(b);
        return b;
    };
    btnPrintImageOnly = modeButton("btnPrintImageOnly", QStringLiteral("Print Image Only"), QStyle::SP_FileIcon);
    btnPrintVisibleItems =
        modeButton("btnPrintVisibleItems", QStringLiteral("Print Visible Items"), QStyle::SP_FileDialogDetailedView);
    btnPrintCurrentView =
        modeButton("btnPrintCurrentView", QStringLiteral("Print Current View"), QStyle::SP_DesktopIcon);
    // The button ids are the TPrintResult values, which lets PrintResult return checkedId() as the
    // mode. A new mode needs its own id here and its own log text in ModeChanged.
    ModeGroup = new QButtonGroup(this);
    ModeGroup->setExclusive(true);
    ModeGroup->addButton(btnPrintImageOnly, prImageOnly);
    ModeGroup->addButton(btnPrintVisibleItems, prVisibleItems);
    ModeGroup->addButton(btnPrintCurrentView, prCurrentView);
    // idClicked comes from clicks only, not from setChecked. Code that checks a button itself has
    // to call ModeChanged afterwards, as SetPrintResult does.
    connect(ModeGroup, &QButtonGroup::idClicked, this, [this] { ModeChanged(true); });
    left->addStretch(1);
    PrinterGroup = new QGroupBox(QStringLiteral("Printer"), this);
    auto* pg = new QVBoxLayout(PrinterGroup);
    Label1 = new QLabel(PrinterGroup);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    pg->addWidget(Label1);
    btnSetupPrinter = new QPushButton(QStringLiteral("Setup Printer..."), PrinterGroup);
    btnSetupPrinter->setObjectName(QStringLiteral("btnSetupPrinter"));
    pg->addWidget(btnSetupPrinter);
    left->addWidget(PrinterGroup);
    layout->addLayout(left);

    auto* right = new QVBoxLayout;
    RzCheckTree1 = new QTreeWidget(this);
    RzCheckTree1->setObjectName(QStringLiteral("RzCheckTree1"));
    RzCheckTree1->setHeaderHidden(true);
    right->addWidget(RzCheckTree1, 1);
    auto* selectRow = new QHBoxLayout;
    btnSelectAll = new QPushButton(QStringLiteral("Select All"), this);
    btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
    btnUnselectAll = new QPushButton(QStringLiteral("Un-select All"), this);
    btnUnselectAll->setObjectName(QStringLiteral("btnUnselectAll"));
    selectRow->addWidget(btnSelectAll);
    selectRow->addWidget(btnUnselectAll);
    selectRow->addStretch(1);
    right->addLayout(selectRow);
    auto* buttons = new QHBoxLayout;
    btnShowMeHow = new QPushButton(QStringLiteral("Show Me How"), this);
    btnShowMeHow->setObjectName(QStringLiteral("btnShowMeHow"));
    btnPrint = new QPushButton(QStringLiteral("Print"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnPrint->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnShowMeHow);
    buttons->addStretch(1);
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnClose);
    right->addLayout(buttons);
    layout->addLayout(right, 1);

    connect(btnSelectAll, &QPushButton::clicked, this, [this] { btnSelectAllClick(); });
    connect(btnUnselectAll, &QPushButton::clicked, this, [this] { btnUnselectAllClick(); });
    connect(btnSetupPrinter, &QPushButton::clicked, this, [this] { btnSetupPrinterClick(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { SetModalResult(2); close(); });
    SetShowMeHowButtonVisible(btnShowMeHow, QStringLiteral("Print"));
    btnPrintVisibleItems->setChecked(true);
}

TPrintForm::~TPrintForm() = default;

void TPrintForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(10000, QStringLiteral("Print")));
    btnPrint->setText(rs(10001, QStringLiteral("Print")));
    btnClose->setText(rs(10002, QStringLiteral("Close")));
    btnSetupPrinter->setText(rs(10003, QStringLiteral("Setup Printer...")));
    btnSelectAll->setText(rs(10004, QStringLiteral("Select All")));
    btnUnselectAll->setText(rs(10005, QStringLiteral("Un-select All")));
    btnPrintImageOnly->setText(rs(10006, QStringLiteral("Print Image Only")));
    btnPrintVisibleItems->setText(rs(10007, QStringLiteral("Print Visible Items")));
    btnPrintCurrentView->setText(rs(10008, QStringLiteral("Print Current View")));
    PrinterGroup->setTitle(rs(10009, QStringLiteral("Printer")));
}

void TPrintForm::Execute()
{
    std::unique_ptr<TPrintForm> form(TqvForm::Create<TPrintForm>(MainForm));
    form->ShowModal();
}

// FShown keeps a further show event without a hide in between from running FormShow again, which
// would rebuild the tree and lose the user's ticks.
void TPrintForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TPrintForm::hideEvent(QHideEvent* AEvent)
{
    if (FShown)
        AddToActionLog(QStringLiteral("Print Dialog Closed"));
    FShown = false;
    TqvForm::hideEvent(AEvent);
}

// ---- Printers ----------------------------------------------------------------------------------------

QString TPrintForm::SelectedPrinterName()
{
    // An output file is looked at before the printer name, so with one set the result is the
    // file's path and not a name from PrinterNames.
    QPrinter* p = CurrentPrinter();
    // A printer set to write a file counts as selected (printing to a PDF
    // file, as the tests do).
    if (!p->outputFileName().isEmpty())
        return p->outputFileName();
    // The name must still be in the system's list. A printer that has been removed since it was
    // chosen reads as none selected, and printing is refused.
    const QString name = p->printerName();
    return PrinterNames && PrinterNames().contains(name) ? name : QString();
}

bool TPrintForm::PrintersInstalled()
{
    // Qt's PDF output counts: the printer setup offers it as a file printer.
    return (PrinterNames && !PrinterNames().isEmpty()) || !CurrentPrinter()->outputFileName().isEmpty() ||
           (PdfFileOutputAvailable && PdfFileOutputAvailable());
}

int TPrintForm::GetPrinterIndex()
{
    try {
        const QString name = SelectedPrinterName();
        if (name.isEmpty())
            return -1;
        if (!CurrentPrinter()->outputFileName().isEmpty())
            return 0;
        return PrinterNames ? int(PrinterNames().indexOf(name)) : -1;
    } catch (...) {
        return -1;
    }
}

// Needs calling whenever the printer may have changed: FormShow and btnSetupPrinterClick do so.
// Print is enabled only when there is a selected printer or output file to show in the label.
void TPrintForm::UpdatePrinterLabel()
{
    const bool installed = PrintersInstalled();
    const QString selected = SelectedPrinterName();
    if (!installed) {
        Label1->setText(QLatin1Char('(') + QStringLiteral("No printers installed.") + QLatin1Char(')'));
        btnPrint->setEnabled(false);
    } else if (selected.isEmpty()) {
        Label1->setText(QLatin1Char('(') + QStringLiteral("No printer selected.") + QLatin1Char(')'));
        btnPrint->setEnabled(false);
    } else {
        Label1->setText(selected);
        btnPrint->setEnabled(true);
    }
}

// ---- Opening -------------------------------------------------------------------------------------------

void TPrintForm::FormShow()
{
    AddToActionLog(QStringLiteral("Print Form Shown"));
    UpdatePrinterLabel();
    PaintCurrentViewGlyph();
    FillPageTree();
    // The constructor's setChecked raised no idClicked, so the tree's state, the button fonts and
    // the first log entry for the mode come from this call.
    ModeChanged(true);
}

// With no view, or a view without a picture, the button keeps the standard icon from the
// constructor. Otherwise the picture is scaled into the 64 x 48 icon, and the part it does not
// cover stays transparent.
void TPrintForm::PaintCurrentViewGlyph()
{
    IqvToolView* view = ActiveImageFormIfAny();
    QImage* buffer = view ? view->Buffer() : nullptr;
    if (!buffer || buffer->isNull())
        return;
    const QSize glyph = btnPrintCurrentView->iconSize();
    QPixmap pixmap(glyph);
    // Fuchsia is the glyph's transparent colour.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(FitRect(buffer->width(), buffer->height(), QRect(QPoint(0, 0), glyph)), *buffer);
    // Painting has to end before the pixmap is handed to the icon, so that the icon takes the
    // finished picture.
    p.end();
    btnPrintCurrentView->setIcon(QIcon(pixmap));
}

// Adds the object and, by recursion, its whole subtree; a null AParent makes a top level item.
// Objects that are no page are added as well, and FillPageTree removes those that end up without
// children.
void TPrintForm::AddNodes(QTreeWidgetItem* AParent, TqvTreeObject* AObject)
{
    auto* item = AParent ? new QTreeWidgetItem(AParent) : new QTreeWidgetItem(RzCheckTree1);
    item->setText(0, AObject->GetName());
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(AObject)));
    // With auto-tristate, ticking a folder ticks the items below it, and the folder's own state
    // follows from theirs. A folder can thus be fully checked, which is why TickedPages also tests
    // for a page.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    item->setCheckState(0, Qt::Unchecked);
    item->setIcon(0, style()->standardIcon(AsPage(AObject) ? QStyle::SP_FileIcon : QStyle::SP_DirIcon));
    std::unique_ptr<TqvSimpleObjectList> children(AObject->Items()->AsListOrdered());
    for (TqvObject* c : *children)
        if (auto* t = AsTreeObject(c))
            AddNodes(item, t);
}

void TPrintForm::FillPageTree()
{
    // Clearing deletes the old items and their ticks, so each opening of the dialog starts from
    // the active page alone.
    RzCheckTree1->clear();
    TqvTreeObject* pages = PagesFolder();
    if (!pages)
        return;
    std::unique_ptr<TqvSimpleObjectList> children(pages->Items()->AsListOrdered());
    for (TqvObject* c : *children)
        if (auto* t = AsTreeObject(c))
            AddNodes(nullptr, t);
    // From the last node to the first: the active page ticked, nodes that are
    // no page and have no children left dropped (empty folders go too).
    QList<QTreeWidgetItem*> all;
    // The items are collected first because the loop below deletes some of them. The iterator
    // gives a parent before its children, and the loop depends on that order.
    for (QTreeWidgetItemIterator it(RzCheckTree1); *it; ++it)
        all << *it;
    TqvPage* active = ActivePage();
    // Going backwards, children are handled before their parent. With folder A holding only an
    // empty folder B the list is A, B: B is deleted first, A then has no children and goes too. A
    // deleted item never has children left, so the pointers still to be visited stay valid.
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = all[i];
        TqvTreeObject* o = ItemObject(item);
        if (AsPage(o)) {
            if (o == active)
                item->setCheckState(0, Qt::Checked);
        } else if (item->childCount() == 0) {
            delete item;
        }
    }
    RzCheckTree1->expandAll();
    if (RzCheckTree1->topLevelItemCount() > 0)
        RzCheckTree1->scrollToItem(RzCheckTree1->topLevelItem(0));
}

// ---- Modes ------------------------------------------------------------------------------------------

int TPrintForm::PrintResult() const
{
    const int id = ModeGroup->checkedId();
    return id < 0 ? prNone : id;
}

// A mode without a button, such as prNone, leaves the checked button as it is. ModeChanged is
// called here since setChecked does not raise idClicked.
void TPrintForm::SetPrintResult(int AMode)
{
    if (QAbstractButton* b = ModeGroup->button(AMode))
        b->setChecked(true);
    ModeChanged(true);
}

void TPrintForm::ModeChanged(bool ALog)
{
    const int mode = PrintResult();
    // The ticks matter only to the two modes that print pages; the current view is printed without
    // looking at the tree.
    RzCheckTree1->setEnabled(mode == prImageOnly || mode == prVisibleItems);
    for (QAbstractButton* b : ModeGroup->buttons()) {
        QFont f = b->font();
        f.setPointSize(b->isChecked() ? 11 : 10);
        b->setFont(f);
    }
    if (ALog) {
        // Indexed by mode, so the order must follow TPrintResult from 0 to 2. The range test below
        // keeps prNone, which is 3, out of the array.
        static const char* const logs[] = {"Print Image Only Clicked in Print Dialog",
                                           "Print Visible Items Clicked in Print Dialog",
                                           "Print Current View Clicked in Print Dialog"};
        if (mode >= 0 && mode < 3)
            AddToActionLog(QString::fromLatin1(logs[mode]));
    }
    // The red frame is painted by the form and not by the button, so the form must be repainted
    // when the checked button changes.
    update();
}

void TPrintForm::paintEvent(QPaintEvent* AEvent)
{
    TqvForm::paintEvent(AEvent);
    QAbstractButton* pressed = ModeGroup ? ModeGroup->checkedButton() : nullptr;
    if (!pressed)
        return;
    // A red frame around the pressed mode button.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::red);
    // A filled rectangle 2 pixels larger on each side, 154 x 90 for a button of 150 x 86. The
    // button is a child widget painted on top of it, so only the rim remains visible. Its geometry
    // can be used as it is because the form is the button's parent.
    p.drawRoundedRect(QRectF(pressed->geometry().adjusted(-2, -2, 2, 2)), 5, 5);
}

// ---- Buttons -------------------------------------------------------------------------------------------

void TPrintForm::btnSelectAllClick()
{
    for (QTreeWidgetItemIterator it(RzCheckTree1); *it; ++it)
        (*it)->setCheckState(0, Qt::Checked);
}

void TPrintForm::btnUnselectAllClick()
{
    for (QTreeWidgetItemIterator it(RzCheckTree1); *it; ++it)
        (*it)->setCheckState(0, Qt::Unchecked);
}

void TPrintForm::btnSetupPrinterClick()
{
    AddToActionLog(QStringLiteral("Select Printer Button Clicked in Print Dialog"));
    if (!PrintersInstalled()) {
        AddToActionLog(QStringLiteral("Select Printer Button Clicked in Print Dialog"));
        DialogService()->MessageDlg(QStringLiteral("No printers installed."), mtError, mbOK);
        return;
    }
    // The choice holds for this program's printing only: the system's
    // default printer is never changed.
    try {
        // The dialog works on the shared printer object itself, so an accepted choice is what the
        // print methods use next. The result of exec() is not needed: UpdatePrinterLabel reads the
        // printer again in either case.
        QPrintDialog dialog(CurrentPrinter(), this);
        dialog.setObjectName(QStringLiteral("PrinterSetupDialog"));
        // Choosing a file sets the printer's output file name, which SelectedPrinterName then
        // reports as the selection.
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        dialog.exec();
    } catch (const std::exception& e) {
        DebugMessage(QStringLiteral("**Error selecting printer in TPrintForm.btnSetupPrinterClick\r\n") + ExceptionText(e));
    }
    UpdatePrinterLabel();
}

// Only direct children are set; widgets inside PrinterGroup follow their parent. Enabling does not
// bring back earlier states but turns each of these children on, the tree included. Printing the
// current view, the mode in which the tree is off, does not come through here.
void TPrintForm::SetControlsEnabled(bool AEnabled)
{
    // The dialog's own controls only: the progress window, a window of its
    // own inside this modal dialog, keeps its Cancel button working.
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            w->setEnabled(AEnabled);
    FPrinting = !AEnabled;
}

// Partly checked folders fail the first test and fully checked ones the second, so only pages are
// returned. The pointers belong to the job's objects, not to the caller.
QList<TqvPage*> TPrintForm::TickedPages() const
{
    QList<TqvPage*> r;
    for (QTreeWidgetItemIterator it(RzCheckTree1); *it; ++it)
        if ((*it)->checkState(0) == Qt::Checked)
            if (TqvPage* p = AsPage(ItemObject(*it)))
                r << p;
    return r;
}

void TPrintForm::btnPrintClick()
{
    AddToActionLog(QStringLiteral("Print Button Clicked in Print Dialog"));
    if (SelectedPrinterName().isEmpty()) {
        DialogService()->MessageDlg(QStringLiteral("No printer selected."), mtError, mbOK);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on every way out, including the early returns and the branch for the
    // current view.
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    const int mode = PrintResult();
    if (mode == prCurrentView) {
        PrintCurrentView();
        return;
    }
    const QList<TqvPage*> pages = TickedPages();
    if (pages.isEmpty()) {
        DialogService()->MessageDlg(QStringLiteral("No pages selected."), mtError, mbOK);
        return;
    }
    // Reset for each run, or a cancel from the run before would stop this one at its first page.
    // The progress window receives the flag's address. UpdateStatus gets the zero-based page
    // index, so for three pages the last value is 2, the number passed here.
    FCancel = false;
    std::unique_ptr<IqvProgressWindow> progress = ProgressService()->Start(this, &FCancel, int(pages.size()) - 1);
    progress->SetCaption(rs(42500, QStringLiteral("Printer Progress")));
    progress->UpdateStatus(QStringLiteral("Initializing Printer…"), QString(), 0);
    // The loop below calls processEvents, and with the controls enabled a second click on Print
    // could start another run inside this one.
    SetControlsEnabled(false);
    QPrinter* printer = CurrentPrinter();
    // The document takes its name when it is opened, so this has to come before painter.begin. The
    // first ticked page names the whole document.
    printer->setDocName(QStringLiteral("Quarvelle - ") + pages.first()->GetName());
    QPainter painter;
    bool aborted = false;
    // Set up before the buffers are cleared and the painter starts, so a failed begin is cleaned
    // up as well. The painter ends first, which closes the document, and only then can the file of
    // an aborted run be removed. The controls are enabled again before the form takes the focus,
    // as a disabled window cannot have it.
    const auto finish = qScopeGuard([&] {
        if (painter.isActive())
            painter.end();
        // An aborted run leaves no partial file behind.
        if (aborted && printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
            QFile::remove(printer->outputFileName());
        LoadAllImageBuffers();
        SetControlsEnabled(true);
        progress.reset();
        activateWindow();
        setFocus();
    });
    // PrintPage loads the buffers of each page itself. LoadAllImageBuffers in the guard above is
    // the counterpart of this call.
    ClearAllImageBuffers();
    if (!painter.begin(printer)) {
        DialogService()->MessageDlg(cErrorPrinting, mtError, mbOK);
        return;
    }
    const auto abort = [&] {
        aborted = true;
        printer->abort();
    };
    for (int i = 0; i < pages.size(); ++i) {
        progress->UpdateStatus(pages[i]->GetName(),
                               QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size()), i);
        // Lets the progress window repaint and a click on Cancel arrive; without it FCancel could
        // not change while the loop runs.
        QApplication::processEvents();
        if (FCancel) {
            abort();
            return;
        }
        try {
            // begin has already opened the first sheet, so a new one is needed only from the
            // second page on: three pages take two calls of newPage.
            if (i > 0 && !printer->newPage())
                throw EqvException(QStringLiteral("A new page could not be started."));
            PrintPage(mode, pages[i], *printer, painter, FCancel);
        } catch (const std::exception& e) {
            // A failed page ends the run without setting aborted. The document is closed normally
            // with what was drawn before, and an output file is kept.
            DialogService()->MessageDlg(cErrorPrinting + QStringLiteral("\r\n") + ExceptionText(e), mtError, mbOK);
            break;
        }
        QApplication::processEvents();
        // Also catches a cancel noticed inside PrintPage, which simply returns and leaves the
        // abort to this loop.
        if (FCancel) {
            abort();
            return;
        }
    }
}

// The painter must already be active on the printer and stand on a fresh sheet, because the page
// break is made by the caller. Failures leave as exceptions; a cancel returns without drawing on
// the sheet, with ACancel still set for the caller.
void TPrintForm::PrintPage(int AMode, TqvPage* APage, QPrinter& APrinter, QPainter& APainter, bool& ACancel)
{
    if (!APage)
        return;
    // The document's name is taken when it opens (the first page's).
    if (APrinter.printerState() != QPrinter::Active)
        APrinter.setDocName(QStringLiteral("Quarvelle - ") + APage->GetName());
    APage->LoadImageBuffers();
    // Runs on each return below and on an exception, so the buffers loaded for this page do not
    // pile up over a long run.
    const auto free = qScopeGuard([APage] { APage->ClearUnsedImageBuffers(); });
    const int w = APage->ImageWidth();
    const int h = APage->ImageHeight();
    // A page without an image size draws nothing. Its sheet has already been started, so it stays
    // empty in the document.
    if (w <= 0 || h <= 0)
        return;
    const QRect page(0, 0, APainter.device()->width(), APainter.device()->height());
    // Worked out from the full image size and not from the bitmap, so the printed size does not
    // depend on how far the bitmap was reduced.
    const QRect r = FitRect(w, h, page);
    if (AMode != prImageOnly && AMode != prVisibleItems)
        return;
    if (AMode == prVisibleItems) {
        QApplication::processEvents();
        if (ACancel)
            return;
    }
    // The image (and its objects) drawn into a bitmap sized for memory.
    QImage bitmap;
    if (!DownsizeBitmap32(bitmap, w, h))
        throw EqvException(QStringLiteral("Not enough memory to print \"%1\".").arg(APage->GetName()));
    // A new QImage holds undefined pixels, and parts the page does not cover would print as such.
    bitmap.fill(Qt::white);
    APage->Draw(bitmap, bitmap.rect());
    if (AMode == prVisibleItems) {
        // The rectangle is given in full image coordinates, 0 to w and 0 to h, even when the
        // bitmap has fewer pixels.
        APage->DrawObjects(bitmap, TFloatRect{0, 0, double(w), double(h)}, dpHideSelection);
        QApplication::processEvents();
        if (ACancel)
            return;
    }
    // Called once the bitmap is complete and before it is scaled to the sheet, so the receiver
    // sees the bitmap's own pixels.
    if (OnPageBitmap)
        OnPageBitmap(bitmap);
    APainter.setRenderHint(QPainter::SmoothPixmapTransform);
    APainter.drawImage(r, bitmap);
}

// Opens and closes its own document, with no progress window and no cancel. Exceptions are caught
// and shown here, so btnPrintClick can just return afterwards.
void TPrintForm::PrintCurrentView()
{
    IqvToolView* view = ActiveImageFormIfAny();
    QImage* buffer = view ? view->Buffer() : nullptr;
    if (!buffer || buffer->isNull()) {
        DialogService()->MessageDlg(cErrorPrinting, mtError, mbOK);
        return;
    }
    try {
        QPrinter* printer = CurrentPrinter();
        // Set before begin, as in btnPrintClick. A view without a page leaves only the prefix in
        // the name.
        printer->setDocName(QStringLiteral("Quarvelle - ") + (view->Page() ? view->Page()->GetName() : QString()));
        QPainter painter;
        if (!painter.begin(printer))
            throw EqvException(QStringLiteral("The printer could not be started."));
        // Ending the painter closes the document. The guard is made only after a successful begin,
        // so there is always an active painter to end.
        const auto end = qScopeGuard([&painter] { painter.end(); });
        const int w = buffer->width(), h = buffer->height();
        const QRect r = FitRect(w, h, QRect(0, 0, printer->width(), printer->height()));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(r, *buffer, QRect(0, 0, w, h));
    } catch (const std::exception& e) {
        DialogService()->MessageDlg(QStringLiteral("Printer error:") + QStringLiteral("\r\n") + ExceptionText(e),
                                    mtError, mbOK);
    }
}
