/*
 * Turns command names, form names and list indexes into icon names, and those into icons or
 * rendered images. The two tables map an object name or form name to an icon name; ProgramIcon and
 * CommandIcon check that a bundled drawing exists and hand back an icon whose reading is put off
 * until something needs the picture. Reading then chooses between the desktop theme and the
 * bundled drawing. TqvImageList goes the same way by index, but renders at a fixed size and keeps
 * the result in a cache shared by the lists. ShowToolBarIcons and AttachCommandIcons fill in
 * missing icons and leave existing ones alone.
 */
#include "shell/qvImageLists.h"

#include "workspace/tools/qvMouseAction.h"

#include <QAction>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace {
// The one place that builds a resource path: "qv-area" becomes ":/icons/qv-area.svg". Tables and
// callers pass bare names, without folder or suffix.
QString bundledPath(const QString& AName) { return QStringLiteral(":/icons/") + AName + QStringLiteral(".svg"); }

// Our own pictures have no standard name: the theme is not asked for them.
bool ownPicture(const QString& AName) { return AName.startsWith(QLatin1String("qv-")); }

// The pictures of one command. The pointers are kept, not copied, so they must point at string
// literals or other text that lasts as long as the table.
struct TCommandIcon
{
    const char* Icon;
    // The picture while the command is checked; nullptr: the same.
    const char* Checked = nullptr;
};

// Maps an action's or button's object name to its pictures. The keys are one flat set: the group
// headings inside do not limit an entry to a window, so "btnDelete" has the same picture wherever
// that object name turns up. Matching is exact and case-sensitive; renaming an object without its
// key here leaves it without an icon.
const QHash<QString, TCommandIcon>& commandIcons()
{
    // Built on the first call and kept. A key listed twice would keep the later entry. An icon
    // name needs a bundled drawing even when the theme has the picture, because CommandIcon
    // returns a null icon without one.
    static const QHash<QString, TCommandIcon> table = {
        // ---- Takeoff ribbon: Home
        {QStringLiteral("btnNew"), {"document-new"}},
        {QStringLiteral("btnOpen"), {"document-open"}},
        {QStringLiteral("btnPrint"), {"document-print"}},
        {QStringLiteral("btnEmail"), {"mail-send"}},
        {QStringLiteral("btnBack"), {"go-previous"}},
        {QStringLiteral("btnFwd"), {"go-next"}},
        {QStringLiteral("btnZoom"), {"qv-zoom-tool"}},
        {QStringLiteral("btnZoomToFit"), {"zoom-fit-best"}},
        {QStringLiteral("btnZoomIn"), {"zoom-in"}},
        {QStringLiteral("btnZoomOut"), {"zoom-out"}},
        {QStringLiteral("btnPan"), {"qv-pan"}},
        {QStringLiteral("btnScale"), {"qv-scale"}},
        {QStringLiteral("btnDimension"), {"qv-dimension"}},
        {QStringLiteral("btnNewArea"), {"qv-area"}},
        {QStringLiteral("btnNewLinear"), {"qv-linear"}},
        {QStringLiteral("btnNewSegment"), {"qv-segment"}},
        {QStringLiteral("btnNewCount"), {"qv-count"}},
        {QStringLiteral("btnSymbolCount"), {"qv-auto-count"}},
        {QStringLiteral("btnSendData"), {"qv-send-data"}},
        {QStringLiteral("btnRecord"), {"qv-record", "qv-recording"}},
        {QStringLiteral("btnNewSection"), {"qv-new-section"}},
        {QStringLiteral("btnNote"), {"qv-note"}},
        {QStringLiteral("btnNewOverlay"), {"qv-overlay"}},
        {QStringLiteral("btnHighlighter"), {"qv-highlighter"}},
        {QStringLiteral("btnNewImage"), {"insert-image"}},
        {QStringLiteral("btnCalibrate"), {"input-tablet"}},
        // ---- Page
        {QStringLiteral("btnAddPages"), {"qv-add-pages"}},
        {QStringLiteral("btnBatchRename"), {"qv-batch-rename"}},
        {QStringLiteral("btnAddPagesFromPlanroom"), {"qv-planroom"}},
        {QStringLiteral("btnRotateLeft"), {"object-rotate-left"}},
        {QStringLiteral("btnRotateRight"), {"object-rotate-right"}},
        {QStringLiteral("btnRotate180"), {"qv-rotate-180"}},
        {QStringLiteral("btnLevel"), {"qv-level"}},
        {QStringLiteral("btnBatchRotate"), {"qv-batch-rotate"}},
        {QStringLiteral("btnFlipVertically"), {"object-flip-vertical"}},
        {QStringLiteral("btnFlipHorizontally"), {"object-flip-horizontal"}},
        {QStringLiteral("btnContrast"), {"qv-contrast"}},
        {QStringLiteral("btnInvert"), {"qv-invert"}},
        {QStringLiteral("btnCrop"), {"qv-crop"}},
        {QStringLiteral("btnSetOrigin"), {"qv-origin"}},
        {QStringLiteral("btnOffsetOrigin"), {"qv-offset-origin"}},
        {QStringLiteral("btnClosePage"), {"qv-close-page"}},
        // ---- Other
        {QStringLiteral("btnItemRotateLeft"), {"object-rotate-left"}},
        {QStringLiteral("btnItemRotateRight"), {"object-rotate-right"}},
        {QStringLiteral("btnItemFlipVertically"), {"object-flip-vertical"}},
        {QStringLiteral("btnItemFlipHorizontally"), {"object-flip-horizontal"}},
        {QStringLiteral("btnPitch"), {"qv-pitch"}},
        {QStringLiteral("btnTriangulate"), {"qv-triangulate"}},
        {QStringLiteral("btnPDFToTIF"), {"qv-pdf-to-tif"}},
        {QStringLiteral("btnCPCToTIF"), {"qv-cpc-to-tif"}},
        {QStringLiteral("btnDownloadToMobile"), {"phone"}},
        {QStringLiteral("btnZip"), {"package-x-generic"}},
        {QStringLiteral("btnUnzip"), {"qv-unzip"}},
        {QStringLiteral("btnAttachExcel"), {"qv-excel-attach"}},
        {QStringLiteral("btnOpenExcel"), {"x-office-spreadsheet"}},
        {QStringLiteral("btnSaveScreenshot"), {"camera-photo"}},
        {QStringLiteral("btnNewFromPlanroom"), {"qv-planroom"}},
        // ---- View
        {QStringLiteral("btnShowLabels"), {"qv-show-labels"}},
        {QStringLiteral("btnHideLabels"), {"qv-hide-labels"}},
        {QStringLiteral("btnShowDigitizer"), {"qv-show-digitizer"}},
        {QStringLiteral("btnHideDigitizer"), {"qv-hide-digitizer"}},
        {QStringLiteral("btnShowOverlays"), {"qv-show-overlays"}},
        {QStringLiteral("btnHideOverlays"), {"qv-hide-overlays"}},
        {QStringLiteral("btnShowDimensions"), {"qv-show-dimensions"}},
        {QStringLiteral("btnHideDimensions"), {"qv-hide-dimensions"}},
        {QStringLiteral("btnShowNotes"), {"qv-show-notes"}},
        {QStringLiteral("btnHideNotes"), {"qv-hide-notes"}},
        {QStringLiteral("btnAdjustLabels"), {"qv-adjust-labels"}},
        {QStringLiteral("btnAdjustDimensions"), {"qv-adjust-dimensions"}},
        {QStringLiteral("btnAdjustNotes"), {"qv-adjust-notes"}},
        {QStringLiteral("btnDevKnowledgebase"), {"help-faq"}},
        // ---- Help ribbon
        {QStringLiteral("Button_ExceptionEditor"), {"qv-bug"}},
        {QStringLiteral("btnHome"), {"go-home"}},
        {QStringLiteral("btnForward"), {"go-next"}},
        {QStringLiteral("btnRefresh"), {"view-refresh"}},
        {QStringLiteral("btnOnlineHelp"), {"help-contents"}},
        {QStringLiteral("btnOnlineVideos"), {"video-x-generic"}},
        {QStringLiteral("btnWebSite"), {"internet-web-browser"}},
        {QStringLiteral("btnForum"), {"internet-group-chat"}},
        {QStringLiteral("btnAutoUpdate"), {"system-software-update"}},
        {QStringLiteral("btnRemoteAssistance"), {"preferences-desktop-remote-desktop"}},
        {QStringLiteral("btnReferAFriend"), {"contact-new"}},
        {QStringLiteral("btnSuggestionBox"), {"mail-message-new"}},
        {QStringLiteral("btnAbout"), {"help-about"}},
        {QStringLiteral("btnBetaReports"), {"qv-bug"}},
        {QStringLiteral("btnDebugWindow"), {"utilities-terminal"}},
        {QStringLiteral("btnViewActionLog"), {"text-x-generic"}},
        {QStringLiteral("btnKnownIssues"), {"dialog-warning"}},
        {QStringLiteral("btnBetaStandings"), {"qv-chart"}},
        {QStringLiteral("dxBarLargeButton1"), {"dialog-error"}},
        {QStringLiteral("dxBarLargeButton2"), {"network-server"}},
        {QStringLiteral("BarStatic_CustNo"), {"avatar-default"}},
        // ---- Side panels' tool buttons
        {QStringLiteral("tbNewFolder"), {"folder-new"}},
        {QStringLiteral("tbDelete"), {"edit-delete"}},
        {QStringLiteral("tbProperties"), {"document-properties"}},
        {QStringLiteral("tbFilter"), {"qv-filter"}},
        {QStringLiteral("tbRefresh"), {"view-refresh"}},
        {QStringLiteral("tbColumn"), {"qv-columns"}},
        {QStringLiteral("tbAlignOverlay"), {"qv-overlay-align"}},
        {QStringLiteral("tbCADLayers"), {"qv-layers"}},
        {QStringLiteral("tbAdd"), {"qv-add-pages"}},
        {QStringLiteral("tbAddFiles"), {"list-add"}},
        {QStringLiteral("tbMoveUp"), {"go-up"}},
        {QStringLiteral("tbMoveDown"), {"go-down"}},
        {QStringLiteral("tbMoveLeft"), {"format-indent-less"}},
        {QStringLiteral("tbMoveRight"), {"format-indent-more"}},
        {QStringLiteral("btnAdjustPageOrder"), {"view-sort-ascending"}},
        {QStringLiteral("tbNewBookmark"), {"bookmark-new"}},
        {QStringLiteral("tbDeleteBookmark"), {"edit-delete"}},
        {QStringLiteral("tbBookmarkProperties"), {"document-properties"}},
        {QStringLiteral("btnNewNote"), {"qv-note"}},
        {QStringLiteral("btnDeleteNote"), {"edit-delete"}},
        {QStringLiteral("btnInsertDateTime"), {"x-office-calendar"}},
        {QStringLiteral("btnProperties"), {"document-properties"}},
        {QStringLiteral("btnGoToNote"), {"go-jump"}},
        {QStringLiteral("btnNoteColumns"), {"qv-columns"}},
        {QStringLiteral("RzToolButton1"), {"view-refresh"}},
        {QStringLiteral("tbHome"), {"go-home"}},
        // ---- Layout and list tool bars of the estimating, reports and lists areas
        {QStringLiteral("btnSaveLayout"), {"document-save"}},
        {QStringLiteral("btnAddLayout"), {"list-add"}},
        {QStringLiteral("btnDeleteLayout"), {"edit-delete"}},
        {QStringLiteral("btnRefreshLayout"), {"view-refresh"}},
        {QStringLiteral("btnLayoutProperties"), {"document-properties"}},
        {QStringLiteral("btnShowSections"), {"qv-sections"}},
        {QStringLiteral("btnColumns"), {"qv-columns"}},
        {QStringLiteral("btnSaveReport"), {"document-save"}},
        {QStringLiteral("btnAddReport"), {"list-add"}},
        {QStringLiteral("btnDeleteReport"), {"edit-delete"}},
        {QStringLiteral("btnEditColumns"), {"qv-columns"}},
        {QStringLiteral("btnLoadData"), {"view-refresh"}},
        {QStringLiteral("btnExpandAll"), {"go-down"}},
        {QStringLiteral("btnCollapseAll"), {"go-up"}},
        {QStringLiteral("btnPrintPreview"), {"document-print"}},
        {QStringLiteral("btnPrintSetup"), {"document-properties"}},
        {QStringLiteral("btnSettings"), {"document-properties"}},
        {QStringLiteral("btnExportToXL"), {"x-office-spreadsheet"}},
        {QStringLiteral("btnExportToCSV"), {"text-x-generic"}},
        {QStringLiteral("btnExportToXML"), {"text-x-generic"}},
        {QStringLiteral("btnExportToHTML"), {"internet-web-browser"}},
        {QStringLiteral("btnExportToExcelTemplate"), {"x-office-spreadsheet"}},
        {QStringLiteral("btnNewFolder"), {"folder-new"}},
        {QStringLiteral("btnDelete"), {"edit-delete"}},
        {QStringLiteral("btnError"), {"dialog-error"}},
        // ---- Settings ribbon: plugin tools
        {QStringLiteral("btnPluginManagerAction"), {"qv-plugins"}},
        {QStringLiteral("btnExportPluginPackageAction"), {"package-x-generic"}},
        {QStringLiteral("btnImportPluginPackageAction"), {"document-open"}},
        {QStringLiteral("btnUploadToStoreAction"), {"document-send"}},
        // ---- Estimating ribbon
        {QStringLiteral("btnNewItem"), {"document-new"}},
        {QStringLiteral("btnNewAssembly"), {"qv-parts"}},
        {QStringLiteral("btnNewPart"), {"qv-parts"}},
        {QStringLiteral("btnNewFromType"), {"qv-templates"}},
        // ---- Templates ribbon
        {QStringLiteral("btnNewTool"), {"qv-templates"}},
        {QStringLiteral("btnNewTab"), {"list-add"}},
        {QStringLiteral("btnFormLayout"), {"qv-inputs"}},
        {QStringLiteral("btnExportTab"), {"document-send"}},
        {QStringLiteral("btnImportTab"), {"document-open"}},
        {QStringLiteral("btnFilter"), {"qv-filter"}},
        {QStringLiteral("btnExportToExcel"), {"x-office-spreadsheet"}},
        {QStringLiteral("btnImportExcel"), {"qv-excel-attach"}},
        {QStringLiteral("btnCopy"), {"edit-copy"}},
        {QStringLiteral("btnPaste"), {"edit-paste"}},
        {QStringLiteral("btnMoveUp"), {"go-up"}},
        {QStringLiteral("btnMoveDown"), {"go-down"}},
        {QStringLiteral("btnMoveLeft"), {"format-indent-less"}},
        {QStringLiteral("btnMoveRight"), {"format-indent-more"}},
        // ---- Script editor
        {QStringLiteral("Accept"), {"qv-check"}},
        {QStringLiteral("Save"), {"document-save"}},
        {QStringLiteral("Cancel"), {"window-close"}},
        {QStringLiteral("Run"), {"media-playback-start"}},
        {QStringLiteral("Pause"), {"media-playback-pause"}},
        {QStringLiteral("Compile"), {"utilities-terminal"}},
        {QStringLiteral("ExecutionPoint"), {"go-jump"}},
        {QStringLiteral("ResetScript"), {"view-refresh"}},
        {QStringLiteral("StepOver"), {"go-next"}},
        {QStringLiteral("TraceInto"), {"go-down"}},
        {QStringLiteral("Return"), {"go-up"}},
        {QStringLiteral("RunTo"), {"format-indent-more"}},
        {QStringLiteral("ToggleBreak"), {"qv-record"}},
        {QStringLiteral("ViewBreak"), {"qv-bookmarks"}},
        {QStringLiteral("EditParameters"), {"document-properties"}},
        {QStringLiteral("SaveToFile"), {"document-save"}},
        {QStringLiteral("LoadFromFile"), {"document-open"}},
        {QStringLiteral("Settings"), {"qv-inputs"}},
        {QStringLiteral("ChangeFont"), {"text-x-generic"}},
        {QStringLiteral("tbBack"), {"go-previous"}},
        {QStringLiteral("tbForward"), {"go-next"}},
    };
    return table;
}

// Maps a side panel's form name to its icon name. The names here all start with "qv-", so
// ReadProgramIcon takes them from the bundled drawings.
const QHash<QString, QString>& sidePanelIcons()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("PagesSidebarForm"), QStringLiteral("qv-pages")},
        {QStringLiteral("BookmarksSidebarForm"), QStringLiteral("qv-bookmarks")},
        {QStringLiteral("TemplatesSidebarForm"), QStringLiteral("qv-templates")},
        {QStringLiteral("SummaryForm"), QStringLiteral("qv-summary")},
        {QStringLiteral("InputsSidebarForm"), QStringLiteral("qv-inputs")},
        {QStringLiteral("PartsSidebarForm"), QStringLiteral("qv-parts")},
        {QStringLiteral("AttachmentsSidebarForm"), QStringLiteral("qv-attachments")},
        {QStringLiteral("JobNotesForm"), QStringLiteral("qv-job-notes")},
        {QStringLiteral("PluginsSidebarForm"), QStringLiteral("qv-plugins")},
        {QStringLiteral("VorneDepotSidebarForm"), QStringLiteral("qv-depot")},
    };
    return table;
}
}

// ---- Icons ---------------------------------------------------------------------------------

namespace qvImageLists {
// An icon whose pictures are read when it is first drawn or measured. The
// windows build hundreds of buttons at start-up, most on tabs not shown
// yet; reading and parsing a drawing (and asking the theme for its
// picture) costs more than the button itself.
class TDeferredIconEngine : public QIconEngine
{
public:
    // AMake is called on the first use that needs the picture and then dropped. It must own all it
    // captures, since it can run long after its creator has returned.
    explicit TDeferredIconEngine(std::function<QIcon()> AMake) : FMake(std::move(AMake)) {}
    void paint(QPainter* APainter, const QRect& ARect, QIcon::Mode AMode, QIcon::State AState) override
    {
        Icon().paint(APainter, ARect, Qt::AlignCenter, AMode, AState);
    }
    QSize actualSize(const QSize& ASize, QIcon::Mode AMode, QIcon::State AState) override
    {
        return Icon().actualSize(ASize, AMode, AState);
    }
    QPixmap pixmap(const QSize& ASize, QIcon::Mode AMode, QIcon::State AState) override
    {
        return Icon().pixmap(ASize, AMode, AState);
    }
    QPixmap scaledPixmap(const QSize& ASize, QIcon::Mode AMode, QIcon::State AState, qreal AScale) override
    {
        return Icon().pixmap(ASize, AScale, AMode, AState);
    }
    // Goes through Icon() so that the deferred picture is made first. Were the pixmap put straight
    // into FIcon, the later assignment from FMake would throw it away.
    void addPixmap(const QPixmap& APixmap, QIcon::Mode AMode, QIcon::State AState) override
    {
        Icon().addPixmap(APixmap, AMode, AState);
    }
    void addFile(const QString& AFileName, const QSize& ASize, QIcon::Mode AMode, QIcon::State AState) override
    {
        Icon().addFile(AFileName, ASize, AMode, AState);
    }
    QList<QSize> availableSizes(QIcon::Mode AMode, QIcon::State AState) override
    {
        return Icon().availableSizes(AMode, AState);
    }
    // Has to read the picture: only the made icon knows whether the theme's picture or the bundled
    // drawing was taken.
    QString iconName() override { return Icon().name(); }
    // Made only for a bundled picture: not null before it is read (a layout
    // asks while it sizes the buttons).
    bool isNull() override { return FMake ? false : FIcon.isNull(); }
    QString key() const override { return QStringLiteral("qvDeferredIcon"); }
    // Copies both fields. A clone taken before the first use is still unread and makes its picture
    // itself; one taken afterwards shares the finished FIcon.
    QIconEngine* clone() const override { return new TDeferredIconEngine(*this); }

private:
    // The forwarding calls above all come through here. The first one runs FMake and then clears
    // it, which frees what it captured and marks the icon as read. FMake is cleared only after the
    // assignment, so if it throws, the next call tries again.
    QIcon& Icon()
    {
        if (FMake) {
            FIcon = FMake();
            FMake = nullptr;
        }
        return FIcon;
    }
    std::function<QIcon()> FMake;
    QIcon FIcon;
};

// The QIcon takes ownership of the engine. Callers must make sure first that the picture exists,
// because isNull() answers false until the reading is done, whatever that yields later.
QIcon Deferred(std::function<QIcon()> AMake) { return QIcon(new TDeferredIconEngine(std::move(AMake))); }

// The picture ProgramIcon names, read now.
QIcon ReadProgramIcon(const QString& AName)
{
    const QIcon bundled(bundledPath(AName));
    if (ownPicture(AName))
        return bundled;
    // A theme picture too small for the ribbon's large buttons would show
    // shrunk there: the bundled drawing scales.
    const QIcon themed = QIcon::fromTheme(AName);
    // actualSize can give less than was asked but not more. A theme picture that exists only at 24
    // pixels answers 24 and loses to the bundled drawing; one at 48 pixels answers 32 and is
    // taken.
    if (themed.isNull() || themed.actualSize(QSize(32, 32)).width() < 32)
        return bundled;
    return themed;
}
} // namespace qvImageLists

// An empty name is ruled out before a path is built. Only the existence of the resource is tested
// and nothing is parsed, so the check does not undo the saving of the deferred reading.
bool HasBundledIcon(const QString& AName) { return !AName.isEmpty() && QFile::exists(bundledPath(AName)); }

QIcon BundledIcon(const QString& AName)
{
    // The test cannot wait for the deferred reading: a missing drawing must give a null icon at
    // once, since AttachCommandIcons and ShowToolBarIcons decide by isNull().
    if (!HasBundledIcon(AName))
        return QIcon();
    return qvImageLists::Deferred([path = bundledPath(AName)] { return QIcon(path); });
}

QIcon ProgramIcon(const QString& AName)
{
    if (!HasBundledIcon(AName))
        return QIcon();
    // Only the name is kept. The theme is asked when the picture is first needed, so the choice
    // follows the theme in force then, not the one at this call.
    return qvImageLists::Deferred([AName] { return qvImageLists::ReadProgramIcon(AName); });
}

// Gives the unchecked picture's name alone, also for a command with a second one: "btnRecord"
// yields "qv-record". The name comes straight from the table without a look at whether the drawing
// exists.
QString CommandIconName(const QString& ACommandName)
{
    const auto it = commandIcons().constFind(ACommandName);
    return it == commandIcons().constEnd() ? QString() : QString::fromLatin1(it->Icon);
}

QIcon CommandIcon(const QString& ACommandName)
{
    const auto it = commandIcons().constFind(ACommandName);
    if (it == commandIcons().constEnd())
        return QIcon();
    const QString name = QString::fromLatin1(it->Icon);
    if (!HasBundledIcon(name))
        return QIcon();
    // The checked picture is taken as a bundled path and bypasses the theme. For "btnRecord" this
    // is ":/icons/qv-recording.svg"; for commands without one the string is empty and no second
    // file is added.
    const QString checked = it->Checked ? bundledPath(QString::fromLatin1(it->Checked)) : QString();
    return qvImageLists::Deferred([name, checked] {
        QIcon icon = qvImageLists::ReadProgramIcon(name);
        // Registered for state On, which Qt uses while an action or button is checked;
        // ReadProgramIcon's picture stays for Off.
        if (!checked.isEmpty())
            icon.addFile(checked, QSize(), QIcon::Normal, QIcon::On);
        return icon;
    });
}

void AttachCommandIcons(const QList<QAction*>& AActions)
{
    // Null entries are skipped. A second call does nothing to actions already served, and asking a
    // deferred icon isNull() does not read it. An action with an unknown object name is given a
    // null icon and stays as it was.
    for (QAction* a : AActions)
        if (a && a->icon().isNull())
            a->setIcon(CommandIcon(a->objectName()));
}

// ABar must not be null. Call it once the bar has its actions and buttons: what is added later
// gets no icon from here, and buttons placed as widgets do not get the style.
void ShowToolBarIcons(QToolBar* ABar, int ASize, bool ACaptions)
{
    // Actions come first. The buttons the bar makes for them show the action's icon, and the loop
    // below passes over those by their default action.
    AttachCommandIcons(ABar->actions());
    for (QToolButton* b : ABar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (b->icon().isNull() && !b->defaultAction())
            b->setIcon(CommandIcon(b->objectName()));
    ABar->setIconSize(QSize(ASize, ASize));
    ABar->setToolButtonStyle(ACaptions ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    // The bar hands its style on to the buttons it made for actions, but not to buttons added as
    // widgets, so they are set one by one.
    for (QToolButton* b : ABar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        b->setToolButtonStyle(ABar->toolButtonStyle());
}

// An unknown form name gives an empty icon name from value(), which ProgramIcon turns into a null
// icon.
QIcon SidePanelIcon(const QString& AFormName) { return ProgramIcon(sidePanelIcons().value(AFormName)); }

// ---- Image lists -------------------------------------------------------------------------------

TqvImageList::TqvImageList(const char* AName, QSize ASize, std::initializer_list<std::pair<int, const char*>> AEntries)
    : FName(QString::fromLatin1(AName)), FSize(ASize)
{
    for (const auto& e : AEntries)
        FEntries.append({e.first, QString::fromLatin1(e.second)});
    // Sorted so that Indexes() comes out ascending. The sort does not keep the order of equal
    // elements, so an index given twice would leave open which picture IconName finds; each index
    // must occur once.
    std::sort(FEntries.begin(), FEntries.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
}

QList<int> TqvImageList::Indexes() const
{
    QList<int> r;
    for (const auto& e : FEntries)
        r << e.first;
    return r;
}

QString TqvImageList::IconName(int AIndex) const
{
    for (const auto& e : FEntries)
        if (e.first == AIndex)
            return e.second;
    return QString();
}

QIcon TqvImageList::Icon(int AIndex) const
{
    const QString name = IconName(AIndex);
    return name.isEmpty() ? QIcon() : ProgramIcon(name);
}

// Must be called on the GUI thread, since it goes through QPixmap and an unlocked cache. Images
// are not dropped once rendered, so a later change of the theme does not show in those already
// made.
QImage TqvImageList::Image(int AIndex) const
{
    // Rows and tool icons draw these on every paint: each picture is
    // rendered once.
    static QHash<QString, QImage> rendered;
    const QString name = IconName(AIndex);
    if (name.isEmpty())
        return QImage();
    // The cache serves all lists, so the size belongs in the key: index 37 of ToolBarImages is
    // "qv-record@16x16" and index 15 of cxLargeImages is "qv-record@32x32".
    const QString key = name + QLatin1Char('@') + QString::number(FSize.width()) + QLatin1Char('x')
                        + QString::number(FSize.height());
    auto it = rendered.find(key);
    // A failed rendering is stored as well: the null image is found next time and not tried again.
    if (it == rendered.end()) {
        // The fixed ratio of 1.0 makes the pixel size match FSize on a high-resolution screen too.
        QImage image = ProgramIcon(name).pixmap(FSize, 1.0).toImage();
        // An icon may give less than was asked for, so the image is scaled to fit. The proportions
        // are kept: in a 32x32 list a 16x8 picture becomes 32x16, so one side can stay shorter
        // than FSize.
        if (!image.isNull() && image.size() != FSize)
            image = image.scaled(FSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        it = rendered.insert(key, image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return *it;
}

// The indexes are the contract with the code that asks by number, so an entry may be added in a
// gap, but changing a number changes which picture callers get. Here 36 is the recording picture
// and 37 the plain one, the reverse order of 15 and 16 in cxLargeImages.
const TqvImageList& ToolBarImages()
{
    static const TqvImageList list("ToolBarImages", QSize(16, 16),
                                   {{4, "qv-zoom-tool"},
                                    {14, "qv-scale"},
                                    {15, "qv-level"},
                                    {16, "qv-pitch"},
                                    {22, "qv-note"},
                                    {28, "qv-overlay-align"},
                                    {29, "qv-area"},
                                    {30, "qv-linear"},
                                    {31, "qv-segment"},
                                    {32, "qv-count"},
                                    {36, "qv-recording"},
                                    {37, "qv-record"},
                                    {51, "qv-drag-node"},
                                    {56, "qv-bullet"},
                                    {71, "qv-digitizer-on"},
                                    {72, "qv-digitizer-off"},
                                    {89, "changes-prevent"},
                                    {90, "changes-allow"},
                                    {118, "qv-arc"},
                                    {119, "qv-bulb-on"},
                                    {120, "qv-bulb-off"},
                                    {122, "qv-origin"},
                                    {135, "qv-check"},
                                    {142, "qv-scaled-horz"},
                                    {143, "qv-scaled-vert"},
                                    {144, "qv-scaled-both"},
                                    {148, "qv-overview-shown"},
                                    {149, "qv-overview-hidden"},
                                    {151, "camera-photo"},
                                    {158, "edit-undo"}});
    return list;
}

// Shares its four pictures and size with indexes 29 to 32 of ToolBarImages, so both lists are
// served by the same cached images.
const TqvImageList& cxSmallImages()
{
    static const TqvImageList list("cxSmallImages", QSize(16, 16),
                                   {{10, "qv-area"}, {11, "qv-linear"}, {12, "qv-segment"}, {13, "qv-count"}});
    return list;
}

const TqvImageList& cxLargeImages()
{
    static const TqvImageList list("cxLargeImages", QSize(32, 32), {{15, "qv-record"}, {16, "qv-recording"}});
    return list;
}

void InstallImageLists()
{
    // The list is fetched inside the lambda, so nothing is built or rendered here; that waits
    // until an index is asked for. An index the list does not hold gives that caller a null image.
    SetToolBarImages([](int AIndex) { return ToolBarImages().Image(AIndex); });
}
