#pragma once
// "Print Estimating": a print preview of the estimating grid's visible rows
// as a ruled table, page by page, each page with its number and the column
// header, with margins and rows per page kept as settings, a printer choice,
// zoom and paging. The pages are drawn on the program's current printer in
// its device units, the paper's top left corner the origin.
#include "shell/forms/qvForm.h"

#include <QRect>
#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPainter;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class QSpinBox;
class QToolButton;
class TqvcxTreeList;

class TPrintEstimatingForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TPrintEstimatingForm(QWidget* AOwner = nullptr);
    ~TPrintEstimatingForm() override;

    // Shows the dialog modally over the grid.
    static void Execute(TqvcxTreeList* ATreeList, QWidget* AOwner = nullptr);
    // The printer names in system order; tests put a list of their own here.
    static std::function<QStringList()> PrinterNames;
    // The entry of the printer list after the installed printers that writes
    // a PDF file (while PdfFileOutputAvailable).
    static const QString cPrintToPdfFile;

    void SetTreeList(TqvcxTreeList* ATreeList) { FTreeList = ATreeList; }
    // What showing does: fills the printer list, draws the pages, zoom 100.
    void FormShow();
    // Records the pages again.
    void Redraw();
    // Draws every page on the printer (the preview's recording or the print).
    void DrawPages(QPrinter* APrinter);
    // The printable rectangle within the margins and the row height of the
    // printer's paper, in its device units.
    QRect PrintableRect(QPrinter* APrinter) const;
    int ItemHeight(const QRect& APrintable) const;

    void btnPrintClick();
    // Whether the chosen entry of the printer list is the PDF file.
    bool PdfFileChosen() const;
    // Asks where the PDF goes (empty: cancelled).
    QString AskPdfFileName();
    void btnConfigurePrinterClick();
    void PrinterChosen(int AIndex);
    void ZoomChosen(int AIndex);
    void Localize() override;

    QPrintPreviewWidget* FPrintPreview = nullptr;
    QWidget* Panel1 = nullptr;
    QDoubleSpinBox* seLeftMargin = nullptr;
    QDoubleSpinBox* seRightMargin = nullptr;
    QDoubleSpinBox* seTopMargin = nullptr;
    QDoubleSpinBox* seBottomMargin = nullptr;
    QSpinBox* seRowsPerPage = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ZoomComboBox = nullptr;
    QLabel* lblPage = nullptr;
    QToolButton* btnPrevPage = nullptr;
    QToolButton* btnNextPage = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnConfigurePrinter = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void MarginChanged(QDoubleSpinBox* AEdit, const QString& ASetting);
    void RowsPerPageChanged();
    void PagesChanged();
    void UpdateZoomList();
    // The preview shows the top of the first page (a zoom keeps the view's
    // centre, which on opening is the middle of the page).
    void ScrollToFirstPageTop();
    void DrawCell(QPainter& APainter, int AColumn, class TqvcxTreeListNode* ANode, const QRect& ARect, int AItemHeight,
                  bool AFirst);

    TqvcxTreeList* FTreeList = nullptr;
    bool UpdatingControls = false;
    // True while the recorded pages go to the printer: no annotation then.
    bool FPrinting = false;
    // Set when the printer could not be opened while printing.
    bool FPrintFailed = false;
    // The PDF file printed last from this dialog, where the chooser starts.
    QString FLastPdfFile;
    bool FShown = false;
    // Pages are drawn once the printers are known and there is one.
    bool FCanDraw = false;
};
