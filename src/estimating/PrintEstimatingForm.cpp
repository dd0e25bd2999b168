/*
 * Shows a modal print dialog for the visible rows and columns of a tree list, with a live preview,
 * and prints them to a printer queue or a PDF file. The preview and the print share one path:
 * QPrintPreviewWidget raises paintRequested, and DrawPages lays out the pages from the margin and
 * rows per page controls, calling DrawCell for each grid cell. FPrinting tells that path whether
 * it serves a print, and FPrintFailed carries a failure back. Margins and rows per page are saved
 * as settings, while the chosen printer is held in the QPrinter from CurrentPrinter(). The tree
 * list has to be set before the form is shown, since the first show already draws it.
 */
#include "estimating/PrintEstimatingForm.h"

#include "base/gui/qvPrinters.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "estimating/qvTreeListRows.h"
#include "model/qvChangeGroups.h"
#include "model/qvEditProperties.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "model/qvValue.h"
#include "pages/qvColors.h"
#include "pages/qvGraphic.h"
#include "shell/qvcxTreeList.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QGraphicsView>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QTimer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The constructor reads these keys and the change handlers write them, so renaming one loses the
// value a user has stored under it.
const QString cLeftMargin = QStringLiteral("Estimating\\Printing\\LeftMargin");
const QString cRightMargin = QStringLiteral("Estimating\\Printing\\RightMargin");
const QString cTopMargin = QStringLiteral("Estimating\\Printing\\TopMargin");
const QString cBottomMargin = QStringLiteral("Estimating\\Printing\\BottomMargin");
const QString cRowsPerPage = QStringLiteral("Estimating\\Printing\\RowsPerPage");
const QString cNoPrinters = QStringLiteral("(no printers installed)");

// Zoom entries: the four percents, then width, height and whole page.
const double cZoomPercents[] = {50, 100, 150, 200};
// These are positions in ZoomComboBox, counted on from the four percents at 0 to 3. They must
// follow the order in which the constructor adds the entries.
enum { zPageWidth = 4, zPageHeight = 5, zWholePage = 6 };

// Margin settings are the user's, outside the undo history.
void StoreSetting(const QString& AKey, const Value& AValue)
{
    // Without a settings object the change still works in this dialog, because the layout reads
    // the controls and not the settings.
    if (!Settings())
        return;
    // Each begin needs its end, also when SetSetting throws; otherwise later changes would stay
    // outside the undo history too.
    BeginNotUndoable();
    try {
        Settings()->SetSetting(AKey, AValue, false);
    } catch (...) {
        EndNotUndoable();
        throw;
    }
    EndNotUndoable();
}

// A margin in inches as device units: hundredths of an inch, cut to a whole
// number, at the printer's resolution.
int MarginUnits(double AInches, int AResolution)
{
    // An example: 0.25 inch gives 25 hundredths, and at 600 dpi 25 * 600 / 100 = 150 units. The
    // multiplication has to come first, as 25 / 100 in whole numbers would be 0.
    return int(std::trunc(AInches * 100)) * AResolution / 100;
}

// The edit is made without a parent; adding it to a layout gives it one. Two decimals match the
// hundredths that MarginUnits keeps, and the range holds stored values to 0 to 100 inches.
QDoubleSpinBox* MarginEdit(const char* AName)
{
    auto* e = new QDoubleSpinBox;
    e->setObjectName(QLatin1String(AName));
    e->setDecimals(2);
    e->setSingleStep(0.1);
    e->setRange(0, 100);
    return e;
}
}

// A replaceable source of printer names, which may also be empty; FormShow then takes the list as
// having no printers.
std::function<QStringList()> TPrintEstimatingForm::PrinterNames = [] { return QPrinterInfo::availablePrinterNames(); };
const QString TPrintEstimatingForm::cPrintToPdfFile = QStringLiteral("Print to PDF file");

namespace {
// The printer list's data of the PDF file entry (printers carry their index).
constexpr int cPdfFileEntry = -1;
}

// Builds the controls and loads their stored values, but leaves the printer list and the first
// drawing to FormShow. The signals are connected after the values are set, so loading does not
// write the settings back.
TPrintEstimatingForm::TPrintEstimatingForm(QWidget* AOwner) : TqvForm(AOwner, Qt::Dialog)
{
    setObjectName(QStringLiteral("PrintEstimatingForm"));
    setWindowTitle(QStringLiteral("Print Estimating"));
    resize(900, 700);
    auto* layout = new QVBoxLayout(this);
    // Two rows of bars, so that the window fits a 1280 pixels wide screen.
    auto* bar = new QHBoxLayout;
    auto* bar2 = new QHBoxLayout;
    layout->addLayout(bar);
    layout->addLayout(bar2);
    // Adds a titled box to a bar and returns the layout inside it, ready for the caller's widgets.
    const auto group = [](QHBoxLayout* ABar, const QString& ATitle, const char* AName) {
        auto* g = new QGroupBox(ATitle);
        g->setObjectName(QLatin1String(AName));
        auto* l = new QHBoxLayout(g);
        l->setContentsMargins(4, 2, 4, 2);
        ABar->addWidget(g);
        return l;
    };
    // Rows per page.
    seRowsPerPage = new QSpinBox;
    seRowsPerPage->setObjectName(QStringLiteral("seRowsPerPage"));
    seRowsPerPage->setRange(1, 100);
    group(bar, QStringLiteral("Rows per Page"), "barRowsPerPage")->addWidget(seRowsPerPage);
    // Printer.
    QHBoxLayout* printer = group(bar, QStringLiteral("Printer"), "barPrinter");
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumContentsLength(16);
    btnPrint = new QPushButton(QStringLiteral("Print"));
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnConfigurePrinter = new QPushButton(QStringLiteral("Configure Printer"));
    btnConfigurePrinter->setObjectName(QStringLiteral("btnConfigurePrinter"));
    printer->addWidget(ComboBox1);
    printer->addWidget(btnPrint);
    printer->addWidget(btnConfigurePrinter);
    // Zoom.
    ZoomComboBox = new QComboBox;
    ZoomComboBox->setObjectName(QStringLiteral("ZoomComboBox"));
    // The order is fixed: ZoomChosen and UpdateZoomList work with the positions, not the texts.
    ZoomComboBox->addItems({QStringLiteral("50%"), QStringLiteral("100%"), QStringLiteral("150%"),
                            QStringLiteral("200%"), QStringLiteral("Page Width"), QStringLiteral("Page Height"),
                            QStringLiteral("Whole Page")});
    group(bar, QStringLiteral("Zoom"), "barZoom")->addWidget(ZoomComboBox);
    // Margins.
    QHBoxLayout* margins = group(bar2, QStringLiteral("Margins"), "barMargins");
    seLeftMargin = MarginEdit("seLeftMargin");
    seRightMargin = MarginEdit("seRightMargin");
    seTopMargin = MarginEdit("seTopMargin");
    seBottomMargin = MarginEdit("seBottomMargin");
    const std::pair<const char*, QDoubleSpinBox*> edits[] = {
        {"Left:", seLeftMargin}, {"Right:", seRightMargin}, {"Top:", seTopMargin}, {"Bottom:", seBottomMargin}};
    for (const auto& [label, edit] : edits) {
        margins->addWidget(new QLabel(QLatin1String(label)));
        margins->addWidget(edit);
    }
    // Page.
    QHBoxLayout* page = group(bar2, QStringLiteral("Page"), "barPage");
    btnPrevPage = new QToolButton;
    btnPrevPage->setObjectName(QStringLiteral("btnPrevPage"));
    btnPrevPage->setArrowType(Qt::LeftArrow);
    btnNextPage = new QToolButton;
    btnNextPage->setObjectName(QStringLiteral("btnNextPage"));
    btnNextPage->setArrowType(Qt::RightArrow);
    lblPage = new QLabel;
    lblPage->setObjectName(QStringLiteral("lblPage"));
    lblPage->setMinimumWidth(60);
    page->addWidget(btnPrevPage);
    page->addWidget(lblPage);
    page->addWidget(btnNextPage);
    bar2->addStretch();
    bar->addStretch();
    btnClose = new QPushButton(QStringLiteral("Close"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    bar->addWidget(btnClose);

    Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1, 1);
    // The pages are drawn from the paper's corner, the margins our own.
    QPrinter* p = CurrentPrinter();
    p->setFullPage(true);
    // The preview keeps this pointer without owning it. The printer must outlive the form, and
    // changes made later through CurrentPrinter() reach the preview only if that is still the same
    // object.
    FPrintPreview = new QPrintPreviewWidget(p, Panel1);
    FPrintPreview->setObjectName(QStringLiteral("FPrintPreview"));
    panel->addWidget(FPrintPreview);
    // Raised for a preview update and for print() alike, which is why one routine draws both.
    connect(FPrintPreview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* APrinter) { DrawPages(APrinter); });
    // The preview can change its page or zoom by itself, for example by scrolling, so the label
    // and the zoom list follow it here.
    connect(FPrintPreview, &QPrintPreviewWidget::previewChanged, this, [this] {
        PagesChanged();
        UpdateZoomList();
    });

    UpdatingControls = true;
    const auto margin = [](const QString& AKey) {
        // A quarter inch serves when there is no settings object or no stored value.
        return Settings() ? Settings()->GetSettingAsFloat(AKey, 0.25) : 0.25;
    };
    seLeftMargin->setValue(margin(cLeftMargin));
    seRightMargin->setValue(margin(cRightMargin));
    seTopMargin->setValue(margin(cTopMargin));
    seBottomMargin->setValue(margin(cBottomMargin));
    seRowsPerPage->setValue(Settings() ? Settings()->GetSettingAsInteger(cRowsPerPage, 50) : 50);
    UpdatingControls = false;

    const std::pair<QDoubleSpinBox*, QString> settings[] = {
        {seLeftMargin, cLeftMargin}, {seRightMargin, cRightMargin}, {seTopMargin, cTopMargin}, {seBottomMargin, cBottomMargin}};
    for (const auto& [edit, key] : settings) {
        // Plain copies for the lambda, as structured bindings cannot be captured before C++20.
        // Each connection thus keeps its own edit and key.
        QDoubleSpinBox* e = edit;
        const QString k = key;
        connect(e, &QDoubleSpinBox::valueChanged, this, [this, e, k] { MarginChanged(e, k); });
    }
    connect(seRowsPerPage, &QSpinBox::valueChanged, this, [this] { RowsPerPageChanged(); });
    // The activated signal comes only from a user's choice, so setting the index in code does not
    // end up in PrinterChosen or ZoomChosen.
    connect(ComboBox1, &QComboBox::activated, this, [this](int AIndex) { PrinterChosen(AIndex); });
    connect(ZoomComboBox, &QComboBox::activated, this, [this](int AIndex) { ZoomChosen(AIndex); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnConfigurePrinter, &QPushButton::clicked, this, [this] { btnConfigurePrinterClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { close(); });
    // No range check is needed for either arrow: QPrintPreviewWidget ignores a page number below 1
    // or above the page count.
    connect(btnPrevPage, &QToolButton::clicked, this,
            [this] { FPrintPreview->setCurrentPage(FPrintPreview->currentPage() - 1); });
    connect(btnNextPage, &QToolButton::clicked, this,
            [this] { FPrintPreview->setCurrentPage(FPrintPreview->currentPage() + 1); });
}

TPrintEstimatingForm::~TPrintEstimatingForm() = default;

// Runs the dialog and destroys it on return. Without an owner the form stays where the window
// system puts it.
void TPrintEstimatingForm::Execute(TqvcxTreeList* ATreeList, QWidget* AOwner)
{
    std::unique_ptr<TPrintEstimatingForm> form(TqvForm::Create<TPrintEstimatingForm>(AOwner));
    form->SetTreeList(ATreeList);
    // Centred on its owner's window.
    if (QWidget* owner = AOwner ? AOwner->window() : nullptr) {
        QRect r = form->frameGeometry();
        r.moveCenter(owner->frameGeometry().center());
        form->move(r.topLeft());
    }
    form->ShowModal();
}

void TPrintEstimatingForm::Localize()
{
    TqvForm::Localize();
}

void TPrintEstimatingForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    // Show events can come more than once, for example after a window was minimized. The flag
    // keeps the printer choice and zoom from being reset by a later one.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

// Fills the printer list, brings the list and the current printer into agreement, and then draws
// the first preview at 100%. The printer must be settled before Redraw, because paper size and
// resolution come from it.
void TPrintEstimatingForm::FormShow()
{
    AddToActionLog(QStringLiteral("Print Estimating Dialog Shown"));
    UpdatingControls = true;
    ComboBox1->clear();
    const QStringList printers = PrinterNames ? PrinterNames() : QStringList();
    const bool pdf = PdfFileOutputAvailable && PdfFileOutputAvailable();
    if (printers.isEmpty() && !pdf) {
        ComboBox1->addItem(cNoPrinters);
        btnPrint->setEnabled(false);
        // This flag stops Redraw, DrawPages and PrinterChosen, so the single placeholder entry can
        // never be taken for a printer.
        FCanDraw = false;
        UpdatingControls = false;
        // No page is shown.
        FPrintPreview->hide();
        lblPage->clear();
        return;
    }
    btnPrint->setEnabled(true);
    FPrintPreview->show();
    FCanDraw = true;
    for (int i = 0; i < printers.size(); ++i)
        ComboBox1->addItem(printers.at(i), i);
    // Qt's PDF output stands in for a system PDF printer: a desktop often
    // has no printer queue at all.
    if (pdf)
        ComboBox1->addItem(cPrintToPdfFile, cPdfFileEntry);
    QPrinter* p = CurrentPrinter();
    // The names were added in order to an emptied list, so a position in printers is also the
    // position in ComboBox1. The PDF entry, if there is one, comes after them: with two printers
    // it is entry 2.
    int current = printers.indexOf(p->printerName());
    const bool pdfOutput = p->outputFormat() == QPrinter::PdfFormat && p->printerName().isEmpty();
    if (current < 0 && pdf && (printers.isEmpty() || pdfOutput)) {
        // The PDF file was chosen before, or is all there is.
        current = ComboBox1->count() - 1;
        p->setOutputFormat(QPrinter::PdfFormat);
    } else if (current < 0) {
        // No current printer among them: the first one serves this dialog.
        // The system's default printer stays as the user set it.
        current = 0;
        // The list cannot be empty here: with no printers, PDF output must be available, and the
        // branch above has taken that case. A name the system does not know leaves the printer
        // unchanged.
        if (!QPrinterInfo::printerInfo(printers.first()).isNull())
            p->setPrinterName(printers.first());
    }
    ComboBox1->setCurrentIndex(current);
    UpdatingControls = false;
    Redraw();
    FPrintPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    FPrintPreview->setZoomFactor(1.0);
    UpdateZoomList();
    ScrollToFirstPageTop();
    // Once shown the view has its size and scroll range.
    QTimer::singleShot(0, this, [this] { ScrollToFirstPageTop(); });
}

// QPrintPreviewWidget has no call for its scroll position, so the graphics view inside it is
// looked up. If none is found, the position stays as it is.
void TPrintEstimatingForm::ScrollToFirstPageTop()
{
    auto* view = FPrintPreview->findChild<QGraphicsView*>();
    if (!view)
        return;
    // The page comes first, since choosing it can move the scroll bar that the next line sets to
    // its top.
    FPrintPreview->setCurrentPage(1);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
}

// Starts the drawing indirectly: updatePreview() raises paintRequested, which calls DrawPages.
void TPrintEstimatingForm::Redraw()
{
    if (FCanDraw)
        FPrintPreview->updatePreview();
}

// Serves all four margin edits, each with its own settings key. PrintableRect reads the edits
// directly, so the new margin shows even where it could not be stored.
void TPrintEstimatingForm::MarginChanged(QDoubleSpinBox* AEdit, const QString& ASetting)
{
    if (UpdatingControls)
        return;
    StoreSetting(ASetting, Value(AEdit->value()));
    Redraw();
}

void TPrintEstimatingForm::RowsPerPageChanged()
{
    if (UpdatingControls)
        return;
    StoreSetting(cRowsPerPage, Value(int32_t(seRowsPerPage->value())));
    Redraw();
}

void TPrintEstimatingForm::PrinterChosen(int AIndex)
{
    if (UpdatingControls || !FCanDraw)
        return;
    AddToActionLog(QStringLiteral("Printer Index set to: ") + QString::number(AIndex));
    QPrinter* p = CurrentPrinter();
    // The PDF entry carries -1 and the printers their index from 0 up, so a printer that happens
    // to bear the same text is not mistaken for the file.
    if (ComboBox1->itemData(AIndex).toInt() == cPdfFileEntry) {
        p->setOutputFormat(QPrinter::PdfFormat);
    } else {
        const QString name = ComboBox1->itemText(AIndex);
        if (!QPrinterInfo::printerInfo(name).isNull()) {
            // A printer queue prints, not the file of an earlier PDF.
            p->setOutputFileName(QString());
            p->setPrinterName(name);
        }
    }
    Redraw();
}

void TPrintEstimatingForm::btnConfigurePrinterClick()
{
    AddToActionLog(QStringLiteral("Configure Button Clicked in Print Tab Dialog"));
    // The page set-up shows its margins in inches, as the margins here are.
    QPrinter* p = CurrentPrinter();
    // pageLayout() returns a copy, so the new unit takes effect only through setPageLayout().
    // setUnits() converts the margins and keeps their size.
    QPageLayout layout = p->pageLayout();
    layout.setUnits(QPageLayout::Inch);
    p->setPageLayout(layout);
    GetDocumentProperties();
    Redraw();
}

bool TPrintEstimatingForm::PdfFileChosen() const
{
    // The placeholder for missing printers has no data, which reads as 0 and therefore not as the
    // PDF entry.
    return ComboBox1->currentIndex() >= 0 && ComboBox1->currentData().toInt() == cPdfFileEntry;
}

// Returns an empty string when the user cancels. It proposes the file of the last PDF print from
// this form, or Estimate.pdf in the documents folder at first.
QString TPrintEstimatingForm::AskPdfFileName()
{
    QString start = FLastPdfFile;
    if (start.isEmpty())
        start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                    .filePath(QStringLiteral("Estimate.pdf"));
    QFileDialog dialog(this, cPrintToPdfFile, QFileInfo(start).absolutePath());
    dialog.setObjectName(QStringLiteral("PdfFileDialog"));
    // Qt wants this option set before the other properties of the dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("PDF Files (*.pdf)")});
    // Completes a name typed without an extension, so "Bid" becomes "Bid.pdf".
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(QFileInfo(start).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// Prints through the preview widget, which calls DrawPages before print() returns. The flags set
// here are therefore valid for exactly that drawing.
void TPrintEstimatingForm::btnPrintClick()
{
    QPrinter* p = CurrentPrinter();
    QString pdfFile;
    if (PdfFileChosen()) {
        pdfFile = AskPdfFileName();
        // A cancelled file dialog leaves before the printer or a flag has been changed.
        if (pdfFile.isEmpty())
            return;
        FLastPdfFile = pdfFile;
        AddToActionLog(QStringLiteral("Printing Estimating to PDF file: ") + pdfFile);
        p->setOutputFileName(pdfFile);
    }
    // The file is this print's only: a later print, here or of plan pages,
    // never writes over it unasked.
    const auto done = [&] {
        FPrinting = false;
        if (!pdfFile.isEmpty()) {
            // Clearing the file name makes Qt fall back to the native format, so the PDF format is
            // set again after it, to agree with the entry still chosen in the list.
            p->setOutputFileName(QString());
            p->setOutputFormat(QPrinter::PdfFormat);
        }
    };
    FPrinting = true;
    // Cleared before each print, or an earlier failure would be reported again.
    FPrintFailed = false;
    try {
        FPrintPreview->print();
    } catch (...) {
        done();
        throw;
    }
    done();
    // A signal handler cannot return a result, so DrawPages leaves its failure in this flag.
    if (FPrintFailed) {
        const QString target = pdfFile.isEmpty() ? p->printerName() : pdfFile;
        const QString text = QStringLiteral("The estimate could not be printed to \"%1\".").arg(target);
        AddToActionLog(text);
        DialogService()->MessageDlg(text, mtError, mbOK);
    }
}

// Applies a zoom entry to the preview. The percents become factors, so entry 2 gives 150 / 100 =
// 1.5, and an index outside the list changes nothing.
void TPrintEstimatingForm::ZoomChosen(int AIndex)
{
    if (AIndex >= 0 && AIndex < 4) {
        FPrintPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
        FPrintPreview->setZoomFactor(cZoomPercents[AIndex] / 100);
    } else if (AIndex == zPageWidth) {
        FPrintPreview->fitToWidth();
    } else if (AIndex == zWholePage) {
        FPrintPreview->fitInView();
    } else if (AIndex == zPageHeight) {
        // The page's height fills the view's height.
        QPrinter* p = CurrentPrinter();
        // An example: a view 620 pixels high leaves 600, and 11 inch paper at 96 dpi needs 1056,
        // so the factor is about 0.57. Paper without a height is skipped to avoid a division by
        // zero.
        const double inches = p->paperRect(QPrinter::Inch).height();
        const double view = FPrintPreview->height() - 2 * 10;
        if (inches > 0)
            FPrintPreview->setZoomFactor(std::max(0.05, view / (inches * FPrintPreview->logicalDpiY())));
    }
    UpdateZoomList();
    // To the preview, page height is just a custom factor, so UpdateZoomList has selected a
    // matching percent or nothing. The user's choice is put back here.
    if (AIndex == zPageHeight)
        ZoomComboBox->setCurrentIndex(zPageHeight);
}

// The reverse of ZoomChosen: selects the entry that fits the preview's present mode and factor,
// with the list's signals blocked meanwhile.
void TPrintEstimatingForm::UpdateZoomList()
{
    const bool was = ZoomComboBox->blockSignals(true);
    switch (FPrintPreview->zoomMode()) {
    case QPrintPreviewWidget::FitToWidth: ZoomComboBox->setCurrentIndex(zPageWidth); break;
    case QPrintPreviewWidget::FitInView: ZoomComboBox->setCurrentIndex(zWholePage); break;
    default: {
        // Rounded to a tenth of a percent, so that a factor such as 1.4999999 still compares equal
        // to 150. A factor like 0.568 gives 56.8, matches no entry and leaves the list blank.
        const double percent = std::round(FPrintPreview->zoomFactor() * 1000) / 10;
        int entry = -1;
        for (int i = 0; i < 4; ++i)
            if (percent == cZoomPercents[i])
                entry = i;
        ZoomComboBox->setCurrentIndex(entry);
    }
    }
    ZoomComboBox->blockSignals(was);
}

void TPrintEstimatingForm::PagesChanged()
{
    lblPage->setText(QString::number(FPrintPreview->currentPage()) + QStringLiteral(" of ") +
                     QString::number(FPrintPreview->pageCount()));
}

// The paper less the four margins, in device units from the paper's corner. Letter paper at 600
// dpi is 5100 by 6600; margins of 0.25 inch take 150 from each side, so the area runs from 150 to
// 4949 across and to 6449 down.
QRect TPrintEstimatingForm::PrintableRect(QPrinter* APrinter) const
{
    const QRect paper = APrinter->paperRect(QPrinter::DevicePixel).toRect();
    const int rx = APrinter->resolution(), ry = APrinter->resolution();
    const int left = MarginUnits(seLeftMargin->value(), rx);
    const int right = MarginUnits(seRightMargin->value(), rx);
    const int top = MarginUnits(seTopMargin->value(), ry);
    const int bottom = MarginUnits(seBottomMargin->value(), ry);
    // Right and bottom as the exclusive edges.
    return QRect(QPoint(left, top), QPoint(paper.width() - right - 1, paper.height() - bottom - 1));
}

int TPrintEstimatingForm::ItemHeight(const QRect& APrintable) const
{
    // Measured from the paper's top edge, not from the top margin. With a bottom at 6449 and 50
    // rows this is 6450 / 51 = 126 units. The added 1 also keeps the divisor above zero.
    return (APrintable.bottom() + 1) / (seRowsPerPage->value() + 1);
}

// Draws the whole document onto the given printer, for the preview as well as for a print. The
// controls and the tree list are read anew each time, so any change to them needs only a Redraw.
void TPrintEstimatingForm::DrawPages(QPrinter* APrinter)
{
    if (!FTreeList || !FCanDraw)
        return;
    // PrintableRect measures from the paper's corner, so the painter has to start there as well.
    APrinter->setFullPage(true);
    const QRect ppb = PrintableRect(APrinter);
    const int itemHeight = ItemHeight(ppb);
    // Too small an area gives no usable row height, and the page break test below relies on a
    // positive one.
    if (itemHeight <= 0)
        return;
    const int ppbBottom = ppb.bottom() + 1;
    const std::vector<int> columns = TreeListVisibleColumns(FTreeList);
    int allColumnsWidth = 0;
    for (int c : columns)
        allColumnsWidth += FTreeList->columnWidth(c);
    // With no visible columns, or only columns without width, this keeps the scaling below from
    // dividing by zero.
    if (allColumnsWidth <= 0)
        allColumnsWidth = 1;
    // Column rectangles within a row: the grid's widths scaled to the page.
    std::vector<std::pair<int, int>> spans; // left, right (exclusive)
    {
        int left = ppb.left();
        for (int c : columns) {
            // Each width is cut to whole units and the next column starts where this one ends, so
            // the columns leave no gaps and stay within the area. Three equal columns on 4801
            // units get 1600 each, and one unit stays free at the right.
            const int w = int(double(FTreeList->columnWidth(c)) * ppb.width() / allColumnsWidth);
            spans.emplace_back(left, left + w);
            left += w;
        }
    }
    const std::vector<TqvcxTreeListNode*> rows = TreeListVisibleRows(FTreeList);

    QPainter painter;
    if (!painter.begin(APrinter)) {
        // Only a failed print is reported to btnPrintClick; a preview that cannot start just stays
        // undrawn.
        FPrintFailed = FPrinting;
        return;
    }
    QFont font = painter.font();
    // A size in pixels of half a row keeps text and rows in proportion at any resolution: 63 for a
    // row of 126. Qt needs a size above zero.
    font.setPixelSize(std::max(1, int(std::lround(itemHeight * 0.5))));
    painter.setFont(font);
    int page = 1;
    const auto annotate = [&] {
        if (FPrinting)
            return;
        // Dotted silver lines along the printable area's edges, across the
        // whole paper (the preview shows them; they are never printed).
        const QRect paper = APrinter->paperRect(QPrinter::DevicePixel).toRect();
        painter.save();
        QPen pen(QColor(0xC0, 0xC0, 0xC0), 0, Qt::DotLine);
        painter.setPen(pen);
        painter.drawLine(ppb.left(), 0, ppb.left(), paper.height());
        painter.drawLine(ppb.right() + 1, 0, ppb.right() + 1, paper.height());
        painter.drawLine(0, ppb.top(), paper.width(), ppb.top());
        painter.drawLine(0, ppbBottom, paper.width(), ppbBottom);
        painter.restore();
    };
    // The first page needs its lines here, later pages get them after newPage(). With no rows at
    // all they are the only thing drawn, as the headings come from the row loop.
    annotate();
    int row = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The variable row counts positions on the page, not tree rows. Zero marks a fresh page,
        // which gets its two heading rows before the tree row at hand is drawn in position 2.
        if (row == 0) {
            // The page heading in row 0, the column header in row 1.
            painter.setPen(Qt::black);
            painter.drawText(QRect(ppb.left(), ppb.top(), ppb.width(), itemHeight), Qt::AlignLeft | Qt::AlignTop,
                             QStringLiteral("  Page: ") + QString::number(page));
            const int top = ppb.top() + itemHeight;
            for (int c = int(columns.size()) - 1; c >= 0; --c) {
                QRect r(QPoint(spans[size_t(c)].first, top), QPoint(spans[size_t(c)].second - 1, top + itemHeight - 1));
                r.adjust(itemHeight / 5, itemHeight / 5, -(itemHeight / 5), -(itemHeight / 5));
                const QString caption = FTreeList->model()->headerData(columns[size_t(c)], Qt::Horizontal).toString();
                painter.setPen(Qt::black);
                painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
                // The caption is set in by a fifth of the row and the frame by about half of that:
                // with a row of 126, the caption by 25 and the frame by 25 - 12 = 13.
                r.adjust(-(itemHeight / 10), -(itemHeight / 10), itemHeight / 10, itemHeight / 10);
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(r);
            }
            row = 2;
        }
        const int top = ppb.top() + row * itemHeight;
        for (size_t c = 0; c < columns.size(); ++c) {
            const QRect cell(QPoint(spans[c].first, top), QPoint(spans[c].second - 1, top + itemHeight - 1));
            DrawCell(painter, columns[c], rows[i], cell, itemHeight, c == 0);
        }
        // With a top of 150, a row height of 126 and a bottom of 6450, position 49 is the last
        // one: it ends at 150 + 50 * 126 = 6450, and one more would reach 6576. A page then holds
        // 50 positions, two for the headings and 48 for tree rows.
        ++row;
        // A page break once a further row would pass the printable bottom;
        // only when a further row is there, so no empty page ends the print.
        if (ppb.top() + (row + 1) * itemHeight > ppbBottom && i + 1 < rows.size()) {
            APrinter->newPage();
            ++page;
            // The reset makes the next pass of the loop draw the headings. The edge lines must
            // follow newPage(), or they would land on the page just finished.
            row = 0;
            annotate();
        }
    }
    painter.end();
}

// Draws one cell: its frame, then in the first column the indent and icon, then a colour field or
// text in what is left of the rectangle. The painter is saved and restored, so no pen or brush
// carries over to the next cell.
void TPrintEstimatingForm::DrawCell(QPainter& APainter, int AColumn, TqvcxTreeListNode* ANode, const QRect& ARect,
                                    int AItemHeight, bool AFirst)
{
    APainter.save();
    APainter.setBrush(Qt::NoBrush);
    APainter.setPen(QPen(Qt::gray, 0));
    // Qt draws the right and bottom lines one unit outside the rectangle, which is where the next
    // cell has its left and top lines, so neighbours share one grid line.
    APainter.drawRect(ARect);
    QRect r = ARect;
    if (AFirst) {
        int level = 0;
        // Counts the ancestors below the root: 0 for a top row, 1 for its children. Each level
        // indents by one row height.
        for (TqvcxTreeListNode* p = ANode->Parent(); p && !p->IsRoot(); p = p->Parent())
            ++level;
        r.setLeft(r.left() + level * AItemHeight);
        if (TqvTreeObject* o = ANode->GetTreeObject()) {
            try {
                if (TqvGraphic* icon = o->Icon()) {
                    QRect square(r.left(), r.top(), AItemHeight, AItemHeight);
                    square.adjust(AItemHeight / 5, AItemHeight / 5, -(AItemHeight / 5), -(AItemHeight / 5));
                    const int w = icon->Width(), h = icon->Height();
                    if (w > 0 && h > 0 && !square.isEmpty()) {
                        // The smaller ratio keeps the picture's proportions and fits it inside the
                        // square. In a square of 76 a picture of 32 by 16 is scaled by 2.375 to 76
                        // by 38 and set 19 units down.
                        const double scale = std::min(double(square.width()) / w, double(square.height()) / h);
                        const QSizeF size(w * scale, h * scale);
                        const QPointF at(square.left() + (square.width() - size.width()) / 2,
                                         square.top() + (square.height() - size.height()) / 2);
                        icon->Draw(APainter, QRectF(at, size));
                    }
                }
            } catch (const std::exception&) {
                // A picture that cannot be drawn leaves its place empty.
            }
        }
        // The icon's place is kept even when there is no icon, so texts of the same level line up.
        r.setLeft(r.left() + AItemHeight);
    }
    r.adjust(AItemHeight / 10, AItemHeight / 10, -(AItemHeight / 10), -(AItemHeight / 10));
    TqvcxTreeListColumn* column = FTreeList->Column(AColumn);
    // The column's editor family decides the drawing; asking for it never
    // opens a change group or touches a property (unlike an editor's start).
    const TqvEditorKind kind = column && column->GetEditorKind ? column->GetEditorKind(ANode) : ekPlain;
    const QVariant value = ANode->Values(AColumn);
    if (kind == ekColorEdit) {
        r.adjust(AItemHeight / 10, AItemHeight / 10, -(AItemHeight / 10), -(AItemHeight / 10));
        QVariant number;
        // Text that is no number counts as colour 0, and a fraction is cut off.
        double n = TryTextAsType(value.toString(), QMetaType::Double, number) ? std::trunc(number.toDouble()) : 0;
        // Written as a negation so that NaN, for which every such comparison is false, also
        // becomes 0. The limit is 2 to the power of 32 and keeps the conversion to a whole number
        // within range.
        if (!(std::fabs(n) < 4294967296.0))
            n = 0;
        APainter.setBrush(ColorToQColor(TColor(qint64(n))));
        APainter.setPen(QPen(Qt::gray, 0));
        APainter.drawRect(r);
    } else {
        Qt::Alignment h = Qt::AlignLeft;
        const Qt::Alignment a = column ? column->Alignment : Qt::Alignment();
        // Only the horizontal part of the column's alignment is used. Without a right or centre
        // flag the text goes left, and it is always centred vertically.
        if (a & Qt::AlignRight)
            h = Qt::AlignRight;
        else if (a & Qt::AlignHCenter)
            h = Qt::AlignHCenter;
        APainter.setPen(Qt::black);
        // An invalid or null value leaves the cell blank, and the single line flag keeps a value
        // with line breaks within its row.
        APainter.drawText(r, h | Qt::AlignVCenter | Qt::TextSingleLine,
                          value.isValid() && !value.isNull() ? value.toString() : QString());
    }
    APainter.restore();
}
