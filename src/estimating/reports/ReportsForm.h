#pragma once
// The "Reports" tab: every object below the open job's "Takeoff" folder as
// one row of a flat grid, with property, formula and units columns,
// grouping, sorting, a filter and summaries. A report view (an item of type
// "Report" below Root\Reports, listed in the tree on the left) keeps a
// grid's arrangement in four stream properties; focusing a view loads it,
// and every change of the arrangement is saved into the loaded view.
#include "estimating/reports/qvReportSnapshot.h"
#include "estimating/reports/qvcxGridColumn.h"
#include "model/qvObjectGuard.h"
#include "estimating/qvWorkAreaForm.h"
#include "shell/qvcxTreeList.h"

#include <QColor>
#include <QFont>
#include <QSet>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QSplitter;
class QToolBar;
class TqvNavBar;

// One of the grid's 13 styles: colours and font.
struct TReportStyle
{
    QColor Color = Qt::white;
    QColor TextColor = Qt::black;
    QFont Font;
    bool operator==(const TReportStyle&) const = default;
};

// The print settings a view keeps (page set-up, title and footnotes).
struct TReportPrintSettings
{
    QString ReportTitle;
    QString Footnotes;
    bool Landscape = false;
    QString PaperName = QStringLiteral("Letter");
    // Margins in millimetres: left, top, right, bottom.
    double Margins[4] = {12.7, 12.7, 12.7, 12.7};
    // Header and footer distances from the paper's edge, millimetres.
    double HeaderMargin = 6.35;
    double FooterMargin = 6.35;
    // The title's and the footnotes' font, band colour, transparency and
    // alignment (Qt::Alignment bits). The title defaults to Times New Roman,
    // bold, 19 pixels (14.25 points).
    QFont TitleFont = DefaultReportTitleFont();
    QColor TitleColor = Qt::white;
    bool TitleTransparent = true;
    int TitleAlignment = int(Qt::AlignHCenter | Qt::AlignVCenter);
    QFont FootnotesFont = DefaultReportFootnotesFont();
    QColor FootnotesColor = Qt::white;
    bool FootnotesTransparent = true;
    int FootnotesAlignment = int(Qt::AlignLeft | Qt::AlignVCenter);
    bool operator==(const TReportPrintSettings&) const = default;

    static QFont DefaultReportTitleFont();
    static QFont DefaultReportFootnotesFont();
};

class TReportsForm : public TqvWorkAreaForm
{
    Q_OBJECT
public:
    // The grid's styles, in their stored order.
    enum TStyle {
        style_bandheader, style_caption, style_cardcaptionrow, style_cardrowcaption, style_content,
        style_contenteven, style_contentodd, style_filterbar, style_footer, style_group, style_header,
        style_preivew, style_selection, StyleCount
    };

    explicit TReportsForm(QWidget* AMainForm);
    ~TReportsForm() override;

    // ---- Notifications ----------------------------------------------------------
    void ObjectAdded(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void ObjectChanged(TqvObject* AObject) override;
    void ObjectOrderChanged(TqvObject* AObject) override;
    void ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled) override;
    void RefreshForm() override { ReloadViewTree(); }
    void Localize() override;
    bool GetSelectedObject(TqvTreeObject*& AObject) override;

    // ---- Views --------------------------------------------------------------------
    void ReloadViewTree();
    void btnAddReportClick() { SaveOrAddView(false); }
    void btnSaveReportClick() { SaveOrAddView(true); }
    void tbNewFolderClick();
    void btnDeleteReportClick();
    void btnPropertiesClick();
    void btnColumnsClick();
    // Loads the view of the focused tree node (nothing for another node).
    void tlReportFocusedNodeChanged();
    TqvTreeObject* LoadedLayoutItem() const { return FLoadedLayoutItem.Get(); }
    // Writes the grid's arrangement into the view's four streams, and
    // loads it back; a load stops at the first stream missing or of
    // another kind (false then).
    void WriteView(TqvTreeObject* AView);
    bool LoadView(TqvTreeObject* AView);

    // ---- The grid -----------------------------------------------------------------
    void ReloadData();
    void RefreshReportData();
    TqvTreeObject* GetObjectAtRecord(int ARecordIndex) const;
    TqvTreeObject* GetObjectOfNode(const TqvcxTreeListNode* ANode) const;
    TqvcxGridColumn* ShowOrAddUnitsColumn(const QString& AName);
    void DeleteUnitsColumn(const QString& AName);
    void ShowColumnInGroupSummary(TqvcxTreeListColumn* AColumn, TqvFooterKind AKind);
    // A new report grid column with the window's cell handlers.
    TqvcxGridColumn* NewGridColumn(const QString& ABaseName, const QString& ACaption);
    // The column handlers: display text, editor settings and the edit.
    QString GetDisplayText(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode, const QVariant& AValue) override;
    TqvEditProperties* GetPropertiesForEdit(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode) override;
    void CellEdited(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode, const QString& AText) override;
    void AttachColumnEvents(TqvcxTreeListColumn* AColumn);
    // Double click on a row: the row's object edited ("Reports" start page).
    void GridDoubleClicked(const QModelIndex& AIndex);
    // A footer summary of the column switched on or off (the footer menu).
    void ToggleFooterSummary(int AColumn, TqvFooterKind AKind);
    // A change of the grid's arrangement: Save enabled and run when a node
    // of the view tree is focused.
    void GridLayoutChanged();
    // The customization of the grid changed without a layout event.
    void cxGrid1TableView1Customization();

    TReportStyle Styles[StyleCount];
    // The grid paints with the styles: content, even and odd rows,
    // selection, group rows, header, footer and filter box (the band,
    // caption, card and preview styles have no part in a table's look).
    // A colour left white, a text colour left black and the default font
    // leave the grid's own look.
    void ApplyStyles();
    TReportPrintSettings PrintSettings;

    // ---- Exports and printing (ReportsOutput.cpp) ------------------------------------
    void btnExportToXLClick();
    void btnExportToXMLClick();
    void btnExportToCSVClick();
    void btnExportToHTMLClick();
    void btnExportToExcelTemplateClick();
    // "Print" (APreview false) and "Print Preview".
    void btnPrintClick(bool APreview);
    void btnPrintSetupClick();
    void btnSettingsClick();
    // The print title: the focused view's name, else "Quarvelle Report".
    QString PrintTitle() const;
    // The grid as shown, taken for an export or the printout.
    TqvReportSnapshot Snapshot() const;
    // The printer of the report (its page set-up follows the loaded view's
    // settings), made on first use and kept.
    QPrinter* Printer1();
    // Draws the report on the printer: the document named by the print
    // title, the page set-up of the settings. Returns the pages printed.
    int PrintReport(QPrinter& APrinter);
    // The save dialog of the exports, made on first use and kept.
    class QFileDialog* SaveDialog = nullptr;
    QToolBar* ExportActions = nullptr;
    QAction* btnPrintPreview = nullptr;
    QAction* btnPrintSetup = nullptr;
    QAction* btnSettings = nullptr;
    QAction* btnExportToXL = nullptr;
    QAction* btnExportToCSV = nullptr;
    QAction* btnExportToXML = nullptr;
    QAction* btnExportToHTML = nullptr;
    QAction* btnExportToExcelTemplate = nullptr;
    QAction* btnPrint = nullptr;

    // ---- Controls ------------------------------------------------------------------
    QSplitter* Splitter = nullptr;
    TqvNavBar* NavBarLeft = nullptr;
    QToolBar* tbViews = nullptr;
    QAction* tbNewFolder = nullptr;
    QAction* btnSaveReport = nullptr;
    QAction* btnAddReport = nullptr;
    QAction* btnDeleteReport = nullptr;
    QAction* btnRefreshLayout = nullptr;
    QAction* btnProperties = nullptr;
    TqvcxTreeList* tlReport = nullptr;
    QMenu* ViewMenu = nullptr;
    QToolBar* ReportActions = nullptr;
    QAction* btnEditColumns = nullptr;
    QAction* btnLoadData = nullptr;
    QAction* btnExpandAll = nullptr;
    QAction* btnCollapseAll = nullptr;
    QLabel* Label1 = nullptr;
    TqvcxTreeList* cxGrid1 = nullptr;
    TqvcxGridColumn* colData_System = nullptr;
    QMenu* FooterPopup = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;

private:
    // The ribbon buttons of "Report Actions" and "Export" (ReportsOutput.cpp).
    void CreateOutputActions();
    void LocalizeOutputActions();
    // Shows the save dialog set up for one export; empty when cancelled.
    QString AskExportFileName(const QString& AFilter, const QString& ADefaultSuffix, bool AConfirmOverwrite);
    void FormShow();
    void SaveOrAddView(bool ASave);
    void CreateDesignColumns();
    void FreeColumnsButData();
    void AddViewNodes(TqvcxTreeListNode* AParent, TqvTreeObject* AObject);
    void SetLoaded(TqvTreeObject* AView);
    void FocusViewNode(TqvTreeObject* AView);
    QByteArray WriteColumnsStream() const;
    void ReadColumnsStream(const QByteArray& AData);
    void ShowFooterPopup(int AColumn, const QPoint& AGlobalPos);

    TqvGuardedRef<TqvTreeObject> FLoadedLayoutItem;
    bool FReloadingData = false;
    bool FGridDoubleClicked = false;
    bool FIgnoreObjectAdded = false;
    bool FLayoutHandlerAttached = false;
    bool FFocusHandlerAttached = true;
    bool FGridLoaded = false;
    // Views and folders expanded in the view tree (by GUID), kept in memory.
    QSet<QString> FExpanded;
    std::shared_ptr<QPrinter> FPrinter;
};

extern TReportsForm* ReportsForm;
// How long a grid fill runs before it lets the events in, and then between
// two turns (milliseconds; tests set 0 to turn them at every step).
extern int ReportFillEventsMs;

// Adds the tab to the home screen's work areas (at program set-up).
void RegisterReportsForm();
// Root\Reports, made when missing (ACreate).
TqvTreeObject* ReportsFolder(bool ACreate);
