#pragma once
// "Print": plan pages of the open job on the program's current printer, as
// the page image alone, the image with its visible takeoff drawn over it, or
// the active plan view's current picture. The pages are ticked in a tree of
// the job's page folders; while they print, the program's progress window
// shows the page and lets the user cancel.
#include "shell/forms/qvForm.h"

#include <QImage>
#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPainter;
class QPrinter;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TqvPage;

class TPrintForm : public TqvForm
{
    Q_OBJECT
public:
    enum TPrintResult { prImageOnly = 0, prVisibleItems = 1, prCurrentView = 2, prNone = 3 };

    explicit TPrintForm(QWidget* AOwner = nullptr);
    ~TPrintForm() override;

    // Shows the dialog modally over the main window and frees it.
    static void Execute();

    // The printer names of the system; tests put a list of their own here.
    static std::function<QStringList()> PrinterNames;
    // Told of every bitmap a page is drawn into before it is sent (tests).
    static std::function<void(const QImage&)> OnPageBitmap;

    void FormShow();
    int PrintResult() const;
    void SetPrintResult(int AMode);
    void btnSelectAllClick();
    void btnUnselectAllClick();
    void btnSetupPrinterClick();
    void btnPrintClick();
    // One page on the current printer page (the document is open).
    void PrintPage(int AMode, TqvPage* APage, QPrinter& APrinter, QPainter& APainter, bool& ACancel);
    // The active plan view's picture as a document of its own.
    void PrintCurrentView();
    // The index of the selected printer among the system's, -1 when it
    // cannot be read.
    static int GetPrinterIndex();
    // The pages of the ticked nodes in tree order.
    QList<TqvPage*> TickedPages() const;
    // The name of the selected printer; empty when none.
    static QString SelectedPrinterName();
    // Printers exist, the current printer writes a file, or Qt's PDF output
    // can write one.
    static bool PrintersInstalled();
    // False while pages print: the controls are disabled meanwhile.
    bool ControlsEnabled() const { return !FPrinting; }

    void Localize() override;

    QToolButton* btnPrintImageOnly = nullptr;
    QToolButton* btnPrintVisibleItems = nullptr;
    QToolButton* btnPrintCurrentView = nullptr;
    QButtonGroup* ModeGroup = nullptr;
    QTreeWidget* RzCheckTree1 = nullptr;
    QGroupBox* PrinterGroup = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* btnSetupPrinter = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnUnselectAll = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnShowMeHow = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;

private:
    void UpdatePrinterLabel();
    void SetControlsEnabled(bool AEnabled);
    void ModeChanged(bool ALog);
    void PaintCurrentViewGlyph();
    void FillPageTree();
    void AddNodes(QTreeWidgetItem* AParent, class TqvTreeObject* AObject);

    bool FCancel = false;
    bool FPrinting = false;
    bool FShown = false;
};
