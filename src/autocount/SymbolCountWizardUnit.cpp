/*
 * Leads the user through a search of a plan page for a sample symbol and places the hits in a
 * section of a count. Three stacked pages follow one another, the count with its sample, the
 * search region and the results, with the count library as a side page; Next_NavigateClick moves
 * between them and hands sample, settings and region to FRun, which reports back through
 * callbacks. The focused region is held twice, in FRegionOfInterest and in the focused row of
 * mt_ROI, so a change to one has to be carried to the other. The first show loads regions and
 * counts; closing stores the regions and repaints the plan view.
 */
#include "autocount/SymbolCountWizardUnit.h"

#include "autocount/qvCountLibraryPage.h"
#include "autocount/qvRegionDrawing.h"
#include "autocount/qvRegionThumbnail.h"
#include "autocount/qvSampleEditor.h"
#include "autocount/qvSearchRegionTool.h"
#include "autocount/qvSymbolSearchRun.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvImageProperty.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "pages/qvColors.h"
#include "pages/qvCount.h"
#include "pages/qvGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"
#include "shell/MainUnit.h"
#include "shell/qvHelpVideos.h"
#include "pages/qvRasterGraphic.h"
#include "workspace/ImageForm.h"
#include "workspace/TakeoffForm.h"
#include "workspace/qvPlanView.h"
#include "workspace/sidebars/qvPageSwitchListener.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMouseAction.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvRecordTool.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// The one wizard window, or null. The constructor sets it and a QPointer clears itself when its
// object is destroyed, so the static entry points and the two services at the end test it before
// each use instead of keeping a pointer of their own.
QPointer<TfrmSymbolCountWizard> frmSymbolCountWizard;

namespace
{
// Ends with a single backslash because the setting names are appended to it directly. FormShow
// reads and FormCloseQuery writes through this same prefix; if the two differed, the window would
// not find its stored place.
const QString cSettingsFolder = QStringLiteral("ZuriZezir\\");
const QString cDimensionsGroup = QStringLiteral("Dialog Dimensions");
const QString cNewCount = QStringLiteral("New Count");
// Name of the image property that Button_UpdateClick finds or creates on a count. It is part of
// the stored data: under another name, samples already stored would no longer be found by that
// call.
const QString cStoredSample = QStringLiteral("ZuriZezir sample");
constexpr TColor cResultGreen = TColor(0x0065A965);
// A TColor has blue in its high byte, so 0x808000 is teal here, while the same digits in the QRgb
// table of BuildCountPage read red first and give an olive. Go through ColorToQColor rather than
// mixing the two forms.
constexpr TColor cNewCountTeal = TColor(0x808000);
const QString cCountGone = QStringLiteral("The chosen count no longer exists.");
// Steps understood by Next_NavigateClick. The Count page's NEXT sends cTagNext, the one step that
// ValidateBeforeNavigating checks; the Region page's NEXT sends cTagSearch, because leaving that
// page forward starts the search.
constexpr int cTagNext = 1, cTagPrev = 2, cTagSearch = 3;

QString CountPageHelp()
{
    return QStringLiteral(
        "Either select an \"Existing Count\" (previously defined), or define a \"New Count\" for searched objects to get "
        "assigned to. New Counts will require a Sample Image to be selected, see [Hide Form] button. When done, select "
        "the [NEXT] button to continue.");
}
QString RegionPageText()
{
    return QStringLiteral("A set of a possible 9 regions can be assigned to a single document.  To set the current "
                          "region, resize and/or move the green window to define search range on page. Then select the "
                          "[NEXT] button to continue.");
}
QString HeaderText()
{
    return QStringLiteral("Currently ONLY QV Converted .TIF/.TIFF files are supported by the ZuriZezir interface.");
}
QString FooterText()
{
    return QStringLiteral("Quarvelle strives to achieve the highest possible accuracy obtainable; however, due to the "
                          "nature of auto-scanning a raster page, small accounts of inaccuracy can occur.");
}
QString RightClickText()
{
    return QStringLiteral("Right-click thumbnail to access the full set of commands to add / edit regions.");
}

// The region number is kept on the main window, so it outlives this window, which is deleted on
// closing. LoadRegionsIntoTable passes it on when it fills mt_ROI; without a main window it is 0.
int LastSearchedRegion() { return MainForm ? MainForm->nAutoCountRegion : 0; }

// Answers ADefault while no settings object exists, so the window can also open then. FormShow
// asks for the width with a default of 0 to learn whether a place was stored at all.
int wizardSettingInt(const QString& AName, int ADefault)
{
    TqvSettings* s = Settings();
    return s ? s->GetSettingAsInteger(cSettingsFolder + AName, ADefault) : ADefault;
}

// The "no image" picture of counts without a stored sample.
QImage MakeNoImage()
{
    QImage image(90, 90, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(QColor(180, 180, 180), 3));
    p.drawEllipse(QRectF(20, 20, 50, 50));
    p.drawLine(QPointF(30, 60), QPointF(60, 30));
    return image;
}

// A swatch that keeps its colour while its button is disabled.
QIcon SwatchIcon(const QColor& AColor)
{
    QPixmap pixmap(28, 20);
    pixmap.fill(AColor);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    // drawRect with a one-pixel pen covers one pixel more than the given width and height, so 27
    // by 19 puts the border on the last column and row of the 28 by 20 pixmap.
    p.drawRect(0, 0, 27, 19);
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    // Without a pixmap for the disabled mode QIcon derives a greyed one. The swatch button is
    // disabled while it shows an existing count's colour, which has to stay recognisable.
    icon.addPixmap(pixmap, QIcon::Disabled);
    return icon;
}

// The tile of a result: its picture on white inside a dotted silver frame;
// a marked result framed green with "( PLACE )", an unmarked one "( IGNORE )";
// the current tile framed again, green when marked and red when not.
class TResultTileDelegate : public QStyledItemDelegate
{
public:
    // AResults is borrowed, not owned: it is the filter inside FRun. AParent owns the delegate.
    TResultTileDelegate(const TqvSearchResultFilter* AResults, QObject* AParent)
        : QStyledItemDelegate(AParent), FResults(AResults)
    {
    }
    // Size of one tile, returned by sizeHint. SearchCompleted replaces it after a search to fit
    // the found pictures and then has the list lay out its items again; a change without that new
    // layout would leave the old spacing.
    QSize Tile{90, 110};
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        // The view's rows are rows of the filter, so AIndex.row() can be used with Record
        // directly, but only while the filter has rows.
        if (!FResults || FResults->rowCount() == 0 || !AIndex.isValid())
            return;
        const TqvSearchResult& r = FResults->Record(AIndex.row());
        const QRect tile = AOption.rect;
        APainter->save();
        APainter->fillRect(tile, Qt::white);
        const QImage& image = r.Image;
        // Centres the picture and lifts it by 6 pixels towards the top, leaving more room for the
        // caption. A 40 by 40 picture in a 90 by 110 tile at the origin starts at x = (90 - 40) /
        // 2 = 25 and y = (110 - 40) / 2 - 6 = 29.
        const QPoint at(tile.left() + (tile.width() - image.width()) / 2,
                        tile.top() + (tile.height() - image.height()) / 2 - 6);
        // The right and bottom lines of drawRect fall one pixel beyond the rectangle, hence 4
        // there against 5 at the left and top. With the picture on columns 25 to 64 the lines lie
        // on 20 and 69, four free pixels on both sides.
        APainter->setPen(QPen(QColor(192, 192, 192), 1, Qt::DotLine));
        APainter->drawRect(QRect(at, image.size()).adjusted(-5, -5, 4, 4));
        APainter->drawImage(at, image);
        const QColor green = ColorToQColor(cResultGreen);
        QFont font = AOption.font;
        font.setPointSize(8);
        APainter->setFont(font);
        // The caption's band is measured from the bottom edge, so it keeps its place whatever the
        // picture's size. In a tile of 110 pixels at the origin, bottom() is 109 and the band
        // covers rows 84 to 97.
        const QRect caption(tile.left(), tile.bottom() - 25, tile.width(), 14);
        if (r.SELECTED)
        {
            APainter->setPen(QPen(green, 3));
            APainter->setBrush(Qt::NoBrush);
            APainter->drawRect(tile.adjusted(4, 4, -5, -5));
            APainter->setPen(QPen(green, 1));
            APainter->drawLine(tile.left() + 2, tile.top() + 2, tile.right() - 2, tile.top() + 2);
            APainter->drawLine(tile.left() + 2, tile.bottom() - 2, tile.right() - 2, tile.bottom() - 2);
            APainter->setPen(QColor(0x00, 0x64, 0x00));
            APainter->drawText(caption, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("( PLACE )"));
        }
        else
        {
            APainter->setPen(QColor(128, 128, 128));
            APainter->drawText(caption, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("( IGNORE )"));
        }
        // Focus alone would lose the frame as soon as another control, such as the slider, takes
        // the keyboard. CurrentIndex keeps the current tile framed then too.
        if (AOption.state & QStyle::State_HasFocus || AIndex == CurrentIndex)
        {
            const QColor frame = r.SELECTED ? green : QColor(Qt::red);
            APainter->setPen(QPen(frame, 4));
            APainter->setBrush(Qt::NoBrush);
            APainter->drawRect(tile.adjusted(9, 9, -10, -10));
            APainter->setPen(QPen(frame, 1));
            APainter->drawRect(tile.adjusted(5, 5, -6, -6));
        }
        APainter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return Tile; }
    // Set by the currentChanged handler in BuildResultsPage. Being persistent, it follows its row
    // when rows before it go, and it turns invalid when its own row is removed or the model is
    // reset, so no wrong tile gets the frame.
    QPersistentModelIndex CurrentIndex;

private:
    const TqvSearchResultFilter* FResults;
};

// The existing counts' list: the sample on 0xE9E9E9, a colour swatch, the
// type icon, the name without "(page) ".
class TExistingCountDelegate : public QStyledItemDelegate
{
public:
    // AExistingMode tells whether an existing count is being chosen. It is asked at each painting,
    // so ticking the box needs a repaint of the list but no message to this delegate.
    TExistingCountDelegate(std::function<bool()> AExistingMode, QObject* AParent)
        : QStyledItemDelegate(AParent), FExistingMode(std::move(AExistingMode))
    {
    }
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        const QRect r = AOption.rect;
        APainter->save();
        switch (AIndex.column())
        {
        case TqvExistingCountTable::fCOUNT_SAMPLE:
        {
            APainter->fillRect(r, QColor(0xE9, 0xE9, 0xE9));
            const QImage sample = AIndex.data(Qt::DecorationRole).value<QImage>();
            if (!sample.isNull())
            {
                // Fits the sample into the cell less two pixels on each side, keeping its
                // proportions. A 90 by 90 sample in a 40 by 28 cell may take 36 by 24, becomes 24
                // by 24 and is drawn at x = 8, y = 2.
                const QImage fitted = sample.scaled(r.size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation);
                APainter->drawImage(r.left() + (r.width() - fitted.width()) / 2, r.top() + (r.height() - fitted.height()) / 2,
                                    fitted);
            }
            break;
        }
        case TqvExistingCountTable::fCOUNT_COLOR:
            APainter->fillRect(r, Qt::white);
            APainter->fillRect(r.adjusted(8, 2, 0, -4), ColorToQColor(TColor(AIndex.data().toLongLong())));
            break;
        case TqvExistingCountTable::fCOUNT_TYPE:
            APainter->fillRect(r, Qt::white);
            APainter->drawPixmap(r.left() + 4, r.top() + 6, CountTypeIcon(AIndex.data().toInt()));
            break;
        default:
        {
            // A row may still be selected while a new count is being defined. It is then painted
            // like the others, so the list does not suggest that the results would go to that
            // count.
            const bool current = (AOption.state & QStyle::State_Selected) && FExistingMode && FExistingMode();
            QFont font = AOption.font;
            font.setPointSize(current ? 11 : 10);
            font.setBold(current);
            APainter->fillRect(r, current ? QColor(Qt::black) : QColor(Qt::white));
            APainter->setPen(current ? Qt::white : Qt::black);
            APainter->setFont(font);
            QString name = AIndex.data().toString();
            // Taken out of the shown text only; the table keeps the full name, and that is what
            // the filter box searches.
            name.remove(QStringLiteral("(page) "), Qt::CaseInsensitive);
            APainter->drawText(r.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, name);
            break;
        }
        }
        APainter->restore();
    }

private:
    std::function<bool()> FExistingMode;
};
} // namespace

// ---- Creation -----------------------------------------------------------------------------

TfrmSymbolCountWizard::TfrmSymbolCountWizard(QWidget* AParent) : TqvForm(AParent, Qt::Tool)
{
    // close() therefore also schedules the deletion through deleteLater. Members can still be read
    // in the rest of the running handler, which Button_ManualClick relies on, but not after
    // control has returned to the event loop.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmSymbolCountWizard"));
    setWindowTitle(QStringLiteral("  Quarvelle"));
    // Set inside the constructor, so Execute and LaunchROIExecute can go on with the global right
    // after TqvForm::Create without using its result.
    frmSymbolCountWizard = this;
    FormCreate();
    // An application-wide filter sees the events of every widget, which is how key releases in any
    // child control reach HandleKeyUp. Views that also carry a filter of their own pass an event
    // through twice unless the first pass returns true, so code in eventFilter that lets an event
    // go on must bear being run again.
    qApp->installEventFilter(this);
}

// Also reached without FormClose, when the parent window is destroyed, so the tools are ended here
// as well.
TfrmSymbolCountWizard::~TfrmSymbolCountWizard()
{
    // Taken off first, so no event enters eventFilter while the members it reads are being torn
    // down.
    qApp->removeEventFilter(this);
    // Clears the global only if it still means this window; should another one have been created
    // meanwhile, its entry stays.
    if (frmSymbolCountWizard == this)
        frmSymbolCountWizard = nullptr;
    // The sample tool and the region tool work for this window only.
    TMouseAction* tool = CurrentMouseAction();
    // Ends just the two tools that report to this window. Whatever other tool the user has started
    // since keeps running.
    if (dynamic_cast<TmaSearchRegion*>(tool) || dynamic_cast<TmaSampleObjectRegion*>(tool))
        tool->Cancel();
    delete FRun;
}

// Builds the window in a needed order: FRun before the results page, which connects to FRun's
// tables, and the count page before the results page, which connects btnAccept created there. The
// page and plan view in use are taken last.
void TfrmSymbolCountWizard::FormCreate()
{
    NoImage = MakeNoImage();
    bRegionPainting = true;
    FRun = new TqvSymbolSearchRun();
    FRun->Owner = this;
    // The run knows the wizard only through these callbacks. They capture this without a guard,
    // which holds because the destructor deletes FRun together with the window.
    FRun->OnUpdatePageImage = [this](bool AEnabled) { UpdatePageImage(AEnabled); };
    FRun->OnSearchCompleted = [this] { SearchCompleted(); };
    FRun->OnCloseWizard = [this] { CancelWizard(); };
    // btnPickSample and SampleEditor do not exist yet at this point. The lambda reads the members
    // when the run calls it, by which time BuildCountPage has set them.
    FRun->OnHideEditing = [this] {
        btnPickSample->hide();
        SampleEditor->setEnabled(false);
    };

    // Header.
    lblTitle = new QLabel(QStringLiteral("Auto Count "), this);
    QFont big = lblTitle->font();
    big.setPointSize(16);
    big.setBold(true);
    lblTitle->setFont(big);
    lblHeaderText = new QLabel(HeaderText(), this);
    lblHeaderText->setWordWrap(true);
    auto* header = new QHBoxLayout;
    header->addWidget(lblTitle);
    header->addWidget(lblHeaderText, 1);

    Pages = new QStackedWidget(this);
    BuildCountPage();
    BuildRegionPage();
    BuildResultsPage();
    BuildLibraryPage();

    // Footer.
    lblFooterText = new QLabel(FooterText(), this);
    lblFooterText->setWordWrap(true);
    btnHow = new QPushButton(QStringLiteral("How?"), this);
    SetShowMeHowButtonVisible(btnHow, QStringLiteral("ZuriZezir"));
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    connect(btnCancel, &QPushButton::clicked, this, [this] { CancelWizard(); });
    auto* footer = new QHBoxLayout;
    footer->addWidget(lblFooterText, 1);
    footer->addWidget(btnHow);
    footer->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(Pages, 1);
    layout->addLayout(footer);
    Pages->setCurrentWidget(pnlCount);

    Page = ActivePage();
    // Null when the active view is not a TImageForm. UpdatePageImage and FormClose allow for that
    // and leave the plan view alone.
    ActivatedImageForm = dynamic_cast<TImageForm*>(ActiveImageFormIfAny());
    FRun->SetPage(Page.Get());
}

// Lays out the count page and connects its controls. The table and the tile view are two looks at
// the same model and the same selection, so CurrentExistingRow needs to ask only one of them.
void TfrmSymbolCountWizard::BuildCountPage()
{
    pnlCount = new QWidget;
    lblCountTitle = new QLabel(QStringLiteral("Count "), pnlCount);
    QFont f = lblCountTitle->font();
    f.setBold(true);
    f.setPointSize(13);
    lblCountTitle->setFont(f);
    lblCountHelp = new QLabel(CountPageHelp(), pnlCount);
    lblCountHelp->setWordWrap(true);

    // The definition row.
    pnlDefinition = new QWidget(pnlCount);
    cbNewCount = new QCheckBox(QStringLiteral("New Count"), pnlDefinition);
    cbNewCount->setChecked(true);
    edCountName = new QLineEdit(cNewCount, pnlDefinition);
    cbScaled = new QCheckBox(QStringLiteral("Scaled"), pnlDefinition);
    cbScaled->setChecked(true);
    cbType = new QComboBox(pnlDefinition);
    // The position in this list is the count type's number: SetCountType and CountTypeIndexValue
    // use the index as it stands, and SetCountType accepts 0 to 4. A new type belongs at the end,
    // with that limit raised.
    cbType->addItems({QStringLiteral("Count"), QStringLiteral("Triangle"), QStringLiteral("Diamond"),
                      QStringLiteral("Plus"), QStringLiteral("Square")});
    btnColorSwatch = new QToolButton(pnlDefinition);
    btnColorSwatch->setIconSize(QSize(28, 20));
    btnColorSwatch->setToolTip(QStringLiteral("Color"));
    auto* def = new QHBoxLayout(pnlDefinition);
    def->setContentsMargins(0, 0, 0, 0);
    def->addWidget(cbNewCount);
    def->addWidget(edCountName, 1);
    lblCountName = new QLabel(pnlDefinition);
    QFont nameFont = lblCountName->font();
    nameFont.setBold(true);
    lblCountName->setFont(nameFont);
    lblCountName->hide();
    def->addWidget(lblCountName, 1);
    def->addWidget(cbScaled);
    def->addWidget(cbType);
    def->addWidget(btnColorSwatch);

    // The sample editor; its "PICK SAMPLE" is the row's.
    SampleEditor = new TSampleEditor(pnlCount);
    // An alias for the editor's own button, not a second one. The wizard shows, hides, enables and
    // translates it through this pointer.
    btnPickSample = SampleEditor->PickButton;
    SampleEditor->ToolButton_Clear->setEnabled(false);
    SampleEditor->PencilButton->setEnabled(false);
    SampleEditor->EraserButton->setEnabled(false);
    SampleEditor->actUndoBitmap->setEnabled(false);
    SampleEditor->actRedoBitmap->setEnabled(false);
    lblAcquire = new QLabel(QStringLiteral("Aquire Sample Image"), pnlCount);
    btnUpdate = new QPushButton(QStringLiteral("UPDATE"), pnlCount);
    btnUpdate->hide();
    // UPDATE writes the sample into the chosen existing count, so it is offered only while no new
    // count is being defined. Taking a stored sample hides it again in SetSampleFromExtgCount,
    // since there is nothing to write back then.
    SampleEditor->OnSampleChanged = [this] { btnUpdate->setVisible(!cbNewCount->isChecked()); };
    btnLibrary = new QPushButton(QStringLiteral("LIBRARY"), pnlCount);

    // The existing counts.
    lblSearchFilter = new QLabel(QStringLiteral("Search Filter :"), pnlCount);
    edFilter = new QLineEdit(pnlCount);
    btnClearFilter = new QPushButton(QStringLiteral("Clear"), pnlCount);
    grdExistingCounts = new QTableView(pnlCount);
    grdExistingCounts->setModel(&mem_ExtgCount);
    grdExistingCounts->setItemDelegate(
        new TExistingCountDelegate([this] { return !cbNewCount->isChecked(); }, grdExistingCounts));
    grdExistingCounts->horizontalHeader()->hide();
    grdExistingCounts->verticalHeader()->hide();
    grdExistingCounts->verticalHeader()->setDefaultSectionSize(28);
    grdExistingCounts->setShowGrid(false);
    grdExistingCounts->setColumnHidden(TqvExistingCountTable::fGUID, true);
    grdExistingCounts->setColumnHidden(TqvExistingCountTable::fEMPTY_SAMPLE, true);
    // Columns shown: sample, colour, type, name.
    QHeaderView* header = grdExistingCounts->horizontalHeader();
    // moveSection wants visual positions, and each move shifts the sections in between. The
    // column's present position is therefore looked up again for each call instead of being taken
    // from its logical number.
    header->moveSection(header->visualIndex(TqvExistingCountTable::fCOUNT_SAMPLE), 0);
    header->moveSection(header->visualIndex(TqvExistingCountTable::fCOUNT_COLOR), 1);
    header->moveSection(header->visualIndex(TqvExistingCountTable::fCOUNT_TYPE), 2);
    header->moveSection(header->visualIndex(TqvExistingCountTable::fCOUNT_NAME), 3);
    grdExistingCounts->setColumnWidth(TqvExistingCountTable::fCOUNT_SAMPLE, 40);
    grdExistingCounts->setColumnWidth(TqvExistingCountTable::fCOUNT_COLOR, 40);
    grdExistingCounts->setColumnWidth(TqvExistingCountTable::fCOUNT_TYPE, 28);
    header->setStretchLastSection(true);
    grdExistingCounts->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdExistingCounts->setSelectionMode(QAbstractItemView::SingleSelection);
    grdExistingCounts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdExistingCounts->setContextMenuPolicy(Qt::CustomContextMenu);
    grdExistingTiles = new QListView(pnlCount);
    grdExistingTiles->setModel(&mem_ExtgCount);
    grdExistingTiles->setModelColumn(TqvExistingCountTable::fCOUNT_SAMPLE);
    // Shares the table's selection model, so choosing a tile chooses the row and runs the same
    // currentRowChanged handler. It has to come after setModel, which gives the list a selection
    // model of its own.
    grdExistingTiles->setSelectionModel(grdExistingCounts->selectionModel());
    grdExistingTiles->setViewMode(QListView::IconMode);
    grdExistingTiles->setMovement(QListView::Static);
    grdExistingTiles->setResizeMode(QListView::Adjust);
    grdExistingTiles->setUniformItemSizes(true);
    grdExistingTiles->setGridSize(QSize(60, 68));
    grdExistingTiles->setIconSize(QSize(52, 52));
    grdExistingTiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdExistingTiles->setContextMenuPolicy(Qt::CustomContextMenu);
    grdExistingTiles->hide();
    mnuExistingCounts = new QMenu(this);
    // In the two views, F9 and F12 are carried out by eventFilter when the key is released; keep
    // the keys named here in step with that code.
    miRecordWithCount = mnuExistingCounts->addAction(QStringLiteral("Record with Count..."), this,
                                                     [this] { RecordWithExistingCount(); });
    miRecordWithCount->setShortcut(QKeySequence(Qt::Key_F9));
    miToggleGrid = mnuExistingCounts->addAction(QStringLiteral("Toggle Grid"), this, [this] { ToggleGrid(); });
    miToggleGrid->setShortcut(QKeySequence(Qt::Key_F12));
    mnuAddToLibrary = mnuExistingCounts->addMenu(QStringLiteral("Add to Library Category..."));
    // The submenu is filled each time the menu opens, so it shows the library's categories of that
    // moment. Without a usable row it stays empty and disabled.
    connect(mnuExistingCounts, &QMenu::aboutToShow, this, [this] {
        const int row = CurrentExistingRow();
        const bool usable = row >= 0 && !mem_ExtgCount.Record(row).COUNT_NAME.isEmpty();
        mnuAddToLibrary->menuAction()->setEnabled(usable);
        mnuAddToLibrary->clear();
        if (usable)
            for (const TqvLibCategory& c : Library.mem_Categories)
            {
                // Copied because c refers into the category list, which may change before the user
                // clicks the entry.
                const QString guid = c.GUID;
                mnuAddToLibrary->addAction(c.NAME, this, [this, guid] { AddCountToLibraryClick(guid); })->setData(guid);
            }
    });
    for (QAbstractItemView* view : std::initializer_list<QAbstractItemView*>{grdExistingCounts, grdExistingTiles})
    {
        // A scroll area reports this position in its viewport's coordinates, not its own, hence
        // the mapping through viewport(). The popup would otherwise open shifted by the frame and
        // headers.
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint& AAt) { mnuExistingCounts->popup(view->viewport()->mapToGlobal(AAt)); });
        connect(view, &QAbstractItemView::clicked, this, [this] { SetSampleFromExtgCount(); });
        view->installEventFilter(this);
    }

    btnCountPrev = new QPushButton(QStringLiteral("PREV"), pnlCount);
    btnCountPrev->setEnabled(false);
    btnCountNext = new QPushButton(QStringLiteral("NEXT"), pnlCount);

    // The colour grid, hidden until the swatch is clicked.
    pnlColorGrid = new QFrame(pnlCount);
    pnlColorGrid->setFrameShape(QFrame::Box);
    auto* grid = new QGridLayout(pnlColorGrid);
    // Written red, green, blue with no alpha; QColor::fromRgb ignores the alpha part and gives
    // opaque colours. The 16 entries fill rows 0 and 1 of the grid and the Cancel button takes row
    // 2, so a further colour would need Cancel moved down.
    static const QRgb cColors[] = {0xFF0000, 0x00A000, 0x0000FF, 0xFF8000, 0x800080, 0x008080, 0xC00000, 0x808000,
                                   0x000080, 0xFF00FF, 0x00C0C0, 0x804000, 0x404040, 0x8080FF, 0xFF8080, 0x00FF00};
    int i = 0;
    for (QRgb rgb : cColors)
    {
        auto* b = new QToolButton(pnlColorGrid);
        const QColor c = QColor::fromRgb(rgb);
        b->setIcon(SwatchIcon(c));
        b->setIconSize(QSize(28, 20));
        connect(b, &QToolButton::clicked, this, [this, c] {
            SetSwatchColor(c);
            ShowColorGrid(false);
        });
        // Eight buttons to a row: the eleventh colour has i = 10 and goes to row 1, column 2.
        grid->addWidget(b, i / 8, i % 8);
        ++i;
    }
    btnColorGridCancel = new QPushButton(QStringLiteral("Cancel"), pnlColorGrid);
    grid->addWidget(btnColorGridCancel, 2, 0, 1, 8);
    pnlColorGrid->hide();

    // Present in the layout, hidden.
    cbMirrorSearch = new QCheckBox(QStringLiteral("Mirror Search"), pnlCount);
    cbMirrorSearch->setChecked(true);
    cbTransparency = new QCheckBox(QStringLiteral("Transparency"), pnlCount);
    cbTransparency->setChecked(true);
    tbSensitivity = new QSlider(Qt::Horizontal, pnlCount);
    tbSensitivity->setRange(0, 100);
    tbSensitivity->setValue(55);
    cbFilterBlackCount = new QCheckBox(QStringLiteral("Filter BlackCount"), pnlCount);
    cbFilterBlackCount->setChecked(true);
    cbRepeatable = new QCheckBox(QStringLiteral("Repeatable"), pnlCount);
    cbRepeatable->setChecked(true);
    btnReset = new QPushButton(QStringLiteral("RESET"), pnlCount);
    btnAccept = new QPushButton(QStringLiteral("ACCEPT"), pnlCount);
    for (QWidget* w : std::initializer_list<QWidget*>{cbMirrorSearch, cbTransparency, tbSensitivity, cbFilterBlackCount,
                                                      cbRepeatable, btnReset, btnAccept})
        w->hide();

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(lblSearchFilter);
    filterRow->addWidget(edFilter, 1);
    filterRow->addWidget(btnClearFilter);
    auto* left = new QVBoxLayout;
    left->addWidget(pnlDefinition);
    left->addLayout(filterRow);
    left->addWidget(grdExistingCounts, 1);
    left->addWidget(grdExistingTiles, 1);
    left->addWidget(pnlColorGrid);
    auto* right = new QVBoxLayout;
    right->addWidget(lblAcquire);
    right->addWidget(SampleEditor, 1);
    auto* rightButtons = new QHBoxLayout;
    rightButtons->addWidget(btnUpdate);
    rightButtons->addWidget(btnLibrary);
    right->addLayout(rightButtons);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 3);
    body->addLayout(right, 2);
    auto* nav = new QHBoxLayout;
    nav->addStretch();
    nav->addWidget(btnCountPrev);
    nav->addWidget(btnCountNext);
    nav->addStretch();
    auto* layout = new QVBoxLayout(pnlCount);
    layout->addWidget(lblCountTitle);
    layout->addWidget(lblCountHelp);
    layout->addLayout(body, 1);
    layout->addLayout(nav);
    Pages->addWidget(pnlCount);

    btnCountNext->setProperty("tag", cTagNext);
    connect(btnCountNext, &QPushButton::clicked, this, [this] { Next_NavigateClick(cTagNext); });
    connect(btnColorSwatch, &QToolButton::clicked, this, [this] { ShowColorGrid(!ColorGridShown()); });
    connect(btnColorGridCancel, &QPushButton::clicked, this, [this] { ShowColorGrid(false); });
    connect(btnClearFilter, &QPushButton::clicked, this, [this] { edFilter->clear(); });
    connect(btnLibrary, &QPushButton::clicked, this, [this] { ShowLibrary(true); });
    connect(btnUpdate, &QPushButton::clicked, this, [this] { Button_UpdateClick(); });
    // Filters by hiding rows in both views instead of removing them from the model, so a row
    // number means the same count with and without a filter. Blanks around the text are ignored
    // and letter case does not matter.
    connect(edFilter, &QLineEdit::textChanged, this, [this](const QString& AText) {
        const QString text = AText.trimmed();
        int first = -1;
        for (int r = 0; r < mem_ExtgCount.Count(); ++r)
        {
            const bool hide = !text.isEmpty() && !mem_ExtgCount.Record(r).COUNT_NAME.contains(text, Qt::CaseInsensitive);
            grdExistingCounts->setRowHidden(r, hide);
            grdExistingTiles->setRowHidden(r, hide);
            if (!hide && first < 0)
                first = r;
        }
        // The chosen count must not be one the user cannot see, so a hidden current row gives way
        // to the first row still shown, or to none.
        const int current = CurrentExistingRow();
        if (current >= 0 && grdExistingCounts->isRowHidden(current))
            grdExistingCounts->setCurrentIndex(first >= 0 ? mem_ExtgCount.index(first, TqvExistingCountTable::fCOUNT_NAME)
                                                          : QModelIndex());
        // With no count left there is no stored sample to show. Otherwise the sample is taken
        // again, because the row may just have changed, but not over a sample picked for a new
        // count.
        if (first < 0)
            SampleEditor->ClearSample();
        else if (!cbNewCount->isChecked())
            SetSampleFromExtgCount();
    });
    // edFilter->clear() sends textChanged only if the box held text. The rows are therefore shown
    // here as well, so Clear works with an already empty box.
    connect(btnClearFilter, &QPushButton::clicked, this, [this] {
        for (int r = 0; r < mem_ExtgCount.Count(); ++r)
        {
            grdExistingCounts->setRowHidden(r, false);
            grdExistingTiles->setRowHidden(r, false);
        }
    });
    // clicked comes from the user, not from setChecked. Code that changes the box itself therefore
    // has to call CheckBox_NewCountClick afterwards, or the page keeps the controls of the former
    // mode.
    connect(cbNewCount, &QCheckBox::clicked, this, [this] { CheckBox_NewCountClick(); });
    // textEdited is sent for typing only, so the setText and clear calls that
    // CheckBox_NewCountClick makes on this field do not lead back here.
    connect(edCountName, &QLineEdit::textEdited, this, [this] {
        if (!cbNewCount->isChecked())
        {
            cbNewCount->setChecked(true);
            CheckBox_NewCountClick();
        }
    });
    // Keeps name, type and colour in step with the chosen existing count. While a new count is
    // defined those belong to the user, so a moved selection leaves them alone. The sample is not
    // taken here: clicks, key releases, the filter and the mode change call SetSampleFromExtgCount
    // for it.
    connect(grdExistingCounts->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        const int row = CurrentExistingRow();
        if (row < 0 || cbNewCount->isChecked())
            return;
        const TqvExistingCount& r = mem_ExtgCount.Record(row);
        lblCountName->setText(r.COUNT_NAME);
        SetCountType(r.COUNT_TYPE);
        SetSwatchColor(ColorToQColor(TColor(r.COUNT_COLOR)));
        SampleEditor->PencilButton->setChecked(false);
        SampleEditor->EraserButton->setChecked(false);
    });
}

// Lays out the region page. The thumbnail reports in its own pixels through callbacks; the
// handlers turn that into the page's coordinates and keep mt_ROI and FRegionOfInterest together.
void TfrmSymbolCountWizard::BuildRegionPage()
{
    pnlRegion = new QWidget;
    lblRegionTitle = new QLabel(QStringLiteral("Region "), pnlRegion);
    QFont f = lblRegionTitle->font();
    f.setBold(true);
    f.setPointSize(13);
    lblRegionTitle->setFont(f);
    lblRegionText = new QLabel(RegionPageText(), pnlRegion);
    lblRegionText->setWordWrap(true);
    Thumbnail = new TqvRegionThumbnail(pnlRegion);
    // Handed over by address: the thumbnail works on the wizard's own table, so a change to mt_ROI
    // needs only a repaint, which DrawNonFocusedRegions asks for.
    Thumbnail->SetTable(&mt_ROI);
    mnuThumbnail = new QMenu(this);
    miResetRegion = mnuThumbnail->addAction(QStringLiteral("Reset Region"), this, [this] { miResetRegionClick(); });
    miNewRegion = mnuThumbnail->addAction(QStringLiteral("New Region"), this, [this] { miNewRegionClick(); });
    miClearRegion = mnuThumbnail->addAction(QStringLiteral("Clear Region"), this, [this] { miClearRegionClick(); });
    miClearAllRegions =
        mnuThumbnail->addAction(QStringLiteral("Clear All Regions"), this, [this] { miClearAllRegionsClick(); });
    Thumbnail->OnContextMenu = [this](const QPoint& AAt) { mnuThumbnail->popup(AAt); };
    Thumbnail->OnRegionClicked = [this](int ARegion) { FocusRegion(ARegion); };
    Thumbnail->OnResizing = [this](const QRectF& ARect) { ThumbResizing(ARect); };
    // While the green window is dragged, ThumbResizing only records the region and raises
    // bUpdatePageImage. The plan view, costlier to repaint, follows once when the drag ends, and
    // not at all if nothing moved.
    Thumbnail->OnResized = [this] {
        if (bUpdatePageImage)
        {
            bUpdatePageImage = false;
            UpdatePageImage(false);
        }
    };
    // Gives the keyboard back to NEXT when the pointer leaves, but only on this page; a leave that
    // arrives after a page change must not pull the focus to a button no longer shown.
    Thumbnail->OnLeave = [this] {
        if (RegionPageShown())
            btnRegionNext->setFocus();
    };
    Thumbnail->OnEnter = [this] { RefreshRegionButtons(); };

    auto* legend = new QGridLayout;
    // The legend describes what HandleKeyUp and MoveRegion do with these keys. It is plain text
    // with no link to them, so a changed key or step has to be changed here too.
    const char* const keys[][2] = {{"Shift-Arrow", "Resize"}, {"Ctrl-Arrow", "Large Move"}, {"Alt-Arrow", "Small Move"}};
    int row = 0;
    for (const auto& k : keys)
    {
        legend->addWidget(new QLabel(QString::fromLatin1(k[0]), pnlRegion), row, 0);
        legend->addWidget(new QLabel(QString::fromLatin1(k[1]), pnlRegion), row, 1);
        ++row;
    }
    lblRegionRightClick = new QLabel(RightClickText(), pnlRegion);
    lblRegionRightClick->setWordWrap(true);
    btnRegionPrev = new QPushButton(QStringLiteral("PREV"), pnlRegion);
    btnRegionNext = new QPushButton(QStringLiteral("NEXT"), pnlRegion);
    btnRegionPrev->setProperty("tag", cTagPrev);
    btnRegionNext->setProperty("tag", cTagSearch);
    connect(btnRegionPrev, &QPushButton::clicked, this, [this] { Next_NavigateClick(cTagPrev); });
    connect(btnRegionNext, &QPushButton::clicked, this, [this] { Next_NavigateClick(cTagSearch); });

    auto* side = new QVBoxLayout;
    side->addLayout(legend);
    side->addWidget(lblRegionRightClick);
    side->addStretch();
    auto* body = new QHBoxLayout;
    body->addWidget(Thumbnail, 1);
    body->addLayout(side);
    auto* nav = new QHBoxLayout;
    nav->addStretch();
    nav->addWidget(btnRegionPrev);
    nav->addWidget(btnRegionNext);
    nav->addStretch();
    auto* layout = new QVBoxLayout(pnlRegion);
    layout->addWidget(lblRegionTitle);
    layout->addWidget(lblRegionText);
    layout->addLayout(body, 1);
    layout->addLayout(nav);
    Pages->addWidget(pnlRegion);
}

// Lays out the results page on FRun's two tables. memResults holds all records found, memResults2
// is the filter over it, and row numbers in the view, in Marking and in ResultPressed are rows of
// the filter.
void TfrmSymbolCountWizard::BuildResultsPage()
{
    pnlResults = new QWidget;
    grdResults = new QListView(pnlResults);
    grdResults->setViewMode(QListView::IconMode);
    grdResults->setResizeMode(QListView::Adjust);
    grdResults->setMovement(QListView::Static);
    grdResults->setUniformItemSizes(true);
    grdResults->setModel(&FRun->memResults2);
    grdResults->setModelColumn(TqvSearchResultTable::fImage);
    grdResults->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* tiles = new TResultTileDelegate(&FRun->memResults2, grdResults);
    grdResults->setItemDelegate(tiles);
    grdResults->setSpacing(2);
    grdResults->viewport()->installEventFilter(this);
    grdResults->installEventFilter(this);
    // Passes the current tile to the delegate, which frames it, and then refreshes PLACE and PICK,
    // which need a current result.
    connect(grdResults->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, tiles](const QModelIndex& ACurrent) {
                tiles->CurrentIndex = ACurrent;
                RefreshResultButtons();
            });
    // After a reset or a removal the current row can be gone, so the buttons are checked again
    // here instead of relying on a change of the current index.
    connect(&FRun->memResults2, &QAbstractItemModel::modelReset, this, [this] { RefreshResultButtons(); });
    connect(&FRun->memResults2, &QAbstractItemModel::rowsRemoved, this, [this] { RefreshResultButtons(); });
    Marking.Count = [this] { return FRun->memResults2.rowCount(); };
    Marking.Marked = [this](int ARow) { return FRun->memResults2.Record(ARow).SELECTED; };
    Marking.SetMarked = [this](int ARow, bool AMarked) {
        // Marks are stored in the source table, so the filter's row is mapped back first. A row
        // the filter no longer has gives an invalid index with row -1 and is skipped, and a mark
        // that is already right causes no update of the table.
        const int source = FRun->memResults2.mapToSource(FRun->memResults2.index(ARow, 0)).row();
        if (source >= 0 && FRun->memResults.Record(source).SELECTED != AMarked)
            FRun->memResults.Update(source, [AMarked](TqvSearchResult& ARecord) { ARecord.SELECTED = AMarked; });
    };
    // Gathers quick presses into one repaint of the plan view, since start() begins the 200 ms
    // anew. Presses at 0, 100 and 150 ms lead to a single repaint at about 350 ms.
    tmrRefresh = new QTimer(this);
    tmrRefresh->setSingleShot(true);
    tmrRefresh->setInterval(200);
    connect(tmrRefresh, &QTimer::timeout, this, [this] { UpdatePageImage(true); });
    mnuResults = new QMenu(this);
    miSelectAllRecords = mnuResults->addAction(QStringLiteral("Select All Records..."), this,
                                               [this] { Button_SelectALLClick(); });
    miSelectAllRecords->setShortcut(QKeySequence(Qt::Key_F12));
    lblFoundObject = new QLabel(QStringLiteral("Found Object"), pnlResults);
    const QString banner = QStringLiteral("QLabel { background: %1; color: white; font-weight: bold; }")
                               .arg(ColorToQColor(cResultGreen).name());
    lblPickLast = new QLabel(QStringLiteral(" Pick Last "), pnlResults);
    lblPickLast2 = new QLabel(QStringLiteral(" Pick Last "), pnlResults);
    lblPickLast->setStyleSheet(banner);
    lblPickLast2->setStyleSheet(banner);
    lblPickLast->hide();
    lblPickLast2->hide();
    btnPick = new QPushButton(QStringLiteral("PICK"), pnlResults);
    btnPlace = new QPushButton(QStringLiteral("PLACE"), pnlResults);
    lblWidth = new QLabel(QStringLiteral("Width :"), pnlResults);
    edWidth = new QLineEdit(pnlResults);
    lblLength = new QLabel(QStringLiteral("Length :"), pnlResults);
    edLength = new QLineEdit(pnlResults);
    btnSelectAll = new QPushButton(QStringLiteral("SELECT ALL"), pnlResults);
    tbBand = new QSlider(Qt::Horizontal, pnlResults);
    tbBand->setRange(TqvSymbolSearchRun::BandMinimum, TqvSymbolSearchRun::BandMaximum);
    tbBand->setValue(TqvSymbolSearchRun::BandMaximum);
    tbBand->hide();
    // Acts on release, not on each step of the drag, so a new band is applied once. The keypad's
    // plus and minus take another way, through AdjustTrackBar in eventFilter.
    connect(tbBand, &QSlider::sliderReleased, this, [this] { FRun->tb_TolderanceMouseUp(tbBand->value()); });
    btnResultsPrev = new QPushButton(QStringLiteral("PREV"), pnlResults);
    btnResultsPrev->hide();
    btnResultsNext = new QPushButton(QStringLiteral("NEXT"), pnlResults);
    btnResultsNext->hide();
    cbFollowSelection = new QCheckBox(QStringLiteral("Follow selection"), pnlResults);
    cbFollowSelection->setChecked(true);
    cbHideInvalid = new QCheckBox(QStringLiteral("Hide invalid results"), pnlResults);
    cbHideInvalid->setChecked(true);
    // The filter changes which results are shown, and ShownResults takes its rows for placing, so
    // this box also decides whether invalid results are handed on for placing.
    connect(cbHideInvalid, &QCheckBox::clicked, this, [this](bool AOn) {
        FRun->memResults2.HideInvalid = AOn;
        FRun->memResults2.Refilter();
        UpdatePageImage(true);
    });
    connect(btnSelectAll, &QPushButton::clicked, this, [this] { Button_SelectALLClick(); });
    connect(btnPlace, &QPushButton::clicked, this, [this] { Button_AcceptClick(); });
    // Created on the count page, which is why FormCreate has to build that page first.
    connect(btnAccept, &QPushButton::clicked, this, [this] { Button_AcceptClick(); });
    connect(btnPick, &QPushButton::clicked, this, [this] { Button_ManualClick(); });
    for (QLineEdit* e : {edWidth, edLength})
        e->installEventFilter(this);
    // Starting sizes, kept as text. CountDefinition passes the text on as it stands, without
    // reading it as a number here.
    edWidth->setText(QStringLiteral("1.0"));
    edLength->setText(QStringLiteral("1.0"));

    auto* sizes = new QHBoxLayout;
    sizes->addWidget(lblWidth);
    sizes->addWidget(edWidth);
    sizes->addWidget(lblLength);
    sizes->addWidget(edLength);
    sizes->addStretch();
    sizes->addWidget(cbFollowSelection);
    sizes->addWidget(cbHideInvalid);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSelectAll);
    buttons->addWidget(tbBand, 1);
    buttons->addStretch();
    buttons->addWidget(lblPickLast);
    buttons->addWidget(btnPick);
    buttons->addWidget(btnPlace);
    buttons->addWidget(lblPickLast2);
    buttons->addWidget(btnResultsPrev);
    buttons->addWidget(btnResultsNext);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(pnlResults);
    layout->addWidget(lblFoundObject);
    layout->addWidget(grdResults, 1);
    layout->addLayout(sizes);
    layout->addLayout(buttons);
    Pages->addWidget(pnlResults);
}

// Loads the libraries before the page is built on them. A failure is not told here, where the
// window is not shown yet; it stays in Library.LoadError until FormShow reports it.
void TfrmSymbolCountWizard::BuildLibraryPage()
{
    Library.LoadCountLibraries();
    LibraryPage = new TqvCountLibraryPage(&Library);
    pnlLibrary = LibraryPage;
    lblLibraryTitle = LibraryPage->lblTitle;
    lblLibraryText = LibraryPage->lblText;
    btnLibraryCancel = LibraryPage->btnPrev;
    LibraryPage->OnTakeCount = [this](const TqvLibCount& ACount) { TakeLibraryCount(ACount); };
    // Runs when the user leaves the library without taking a count. ShowLibrary(true) hid the PICK
    // SAMPLE button, so it is brought back here for a new count that has no editable sample yet.
    LibraryPage->OnExit = [this] {
        ShowLibrary(false);
        if (cbNewCount->isChecked() && !SampleEditor->Sample.CanEdit())
            btnPickSample->show();
        btnCountNext->setFocus();
    };
    LibraryPage->NewCountTicked = [this] { return cbNewCount->isChecked(); };
    // Going to the library's count list ends the definition of a new count. It is skipped when the
    // box is disabled, which FormShow does when the job has no existing counts to fall back on.
    LibraryPage->OnEnterCountList = [this] {
        if (cbNewCount->isChecked() && cbNewCount->isEnabled())
        {
            cbNewCount->setChecked(false);
            CheckBox_NewCountClick();
        }
    };
    Pages->addWidget(pnlLibrary);
}

// ---- The IqvAutoCount operations ---------------------------------------------------------

void TfrmSymbolCountWizard::Execute()
{
    // An open window is brought forward with its state as it is; a new one is made only when there
    // is none. FormShow runs for the first show alone, so a second call does not reload regions or
    // counts.
    if (!frmSymbolCountWizard)
        TqvForm::Create<TfrmSymbolCountWizard>(MainForm);
    frmSymbolCountWizard->show();
    frmSymbolCountWizard->raise();
    frmSymbolCountWizard->activateWindow();
}

// Starts with the region tool and leaves the window hidden until a rectangle has been drawn. A
// section stands for the takeoff item it belongs to; an object that is not a tree object leaves
// RightClickedObject empty, and the search then depends on the editor's sample.
void TfrmSymbolCountWizard::LaunchROIExecute(TqvObject* AObject)
{
    if (!AObject)
        return;
    if (!frmSymbolCountWizard)
        TqvForm::Create<TfrmSymbolCountWizard>(MainForm);
    TqvTreeObject* object = dynamic_cast<TqvTreeObject*>(AObject);
    if (auto* section = dynamic_cast<TqvSection*>(AObject))
        object = section->ParentTakeoffItem();
    frmSymbolCountWizard->RightClickedObject = object;
    frmSymbolCountWizard->StartRegionTool();
}

void TfrmSymbolCountWizard::StartRegionTool()
{
    // Cancelled before the new tool starts, so that a tool already running does not mix with it.
    // The lambdas below hold a QPointer because the tool may finish after the window has been
    // deleted.
    PointerTools()->CancelCurrentTool();
    const QPointer<TfrmSymbolCountWizard> self(this);
    TmaSearchRegion::Start(
        2, {},
        [self](const TFloatRect& ARect) {
            if (!self)
                return;
            self->SetAutoCountRegion(ARect);
            self->LaunchSearchWithFocusedObject();
        },
        [self] {
            // A cancelled tool closes the window only if it was still hidden, as LaunchROIExecute
            // leaves it. Without this an invisible wizard would stay alive and WizardExists would
            // keep answering true.
            if (self && !self->isVisible())
                self->close();
        });
}

void TfrmSymbolCountWizard::LaunchSearchWithFocusedObject()
{
    // The count handed over: its stored sample is searched for; without one
    // the user defines the sample on the Count page with the count chosen.
    TqvTreeObject* count = RightClickedObject.Get();
    // TakeStoredSample runs only if there is a count, and leaves the editor as it was when the
    // count has no sample. A sample already in the editor then still allows the search.
    const bool haveSample = count && TakeStoredSample(count);
    if (count)
    {
        // The table has to be filled before ChooseExistingCount, which looks the count up in it
        // and answers false for one it does not hold.
        LoadExistingCounts();
        ChooseExistingCount(count->GetGUID());
    }
    if (!haveSample && !SampleEditor->Sample.HasSampleLayer())
    {
        SwitchPage(pnlCount);
        show();
        return;
    }
    // The page is chosen before show(), so the window first appears with the results and not with
    // the count page.
    SwitchPage(pnlResults);
    btnPickSample->hide();
    show();
    // Filled after show(), since a first show runs FormShow, which loads mt_ROI again; the record
    // number must be read after that. The drawn rectangle survives because SetAutoCountRegion has
    // already written it to the page and set FRegionIsSet.
    FRun->Sample = &SampleEditor->Sample;
    FRun->MirrorSearch = cbMirrorSearch->isChecked();
    FRun->Transparency = cbTransparency->isChecked();
    FRun->Sensitivity = tbSensitivity->value();
    FRun->FRegionIsSet = FRegionIsSet;
    FRun->FRegionOfInterest = FRegionOfInterest;
    FRun->RegionRecNo = mt_ROI.RecNo();
    FRun->SetPage(Page.Get());
    bool stop = true;
    FRun->RunSearch(stop);
}

// ---- Showing ----------------------------------------------------------------------------------

void TfrmSymbolCountWizard::showEvent(QShowEvent* AEvent)
{
    // The flag is raised before FormShow runs, so a further show event during it cannot start it
    // again. Hiding and showing the window later keeps the user's entries.
    if (!FShown)
    {
        FShown = true;
        FormShow();
    }
    TqvForm::showEvent(AEvent);
}

// Prepares the window for its first show: regions first, then its place on the screen, then the
// counts, the preselection and the colour. The order matters, since the preselection reads mt_ROI
// and the filled table, and it may untick New Count, which decides the last steps.
void TfrmSymbolCountWizard::FormShow()
{
    LoadRegionsIntoTable();
    setMinimumSize(880, 666);
    // A width of 0 is what comes back when no place was stored, so the other three values are
    // trusted to exist only with a width. Otherwise the window gets its least size in the middle
    // of the screen.
    if (wizardSettingInt(QStringLiteral("Show_Width"), 0) != 0)
    {
        move(wizardSettingInt(QStringLiteral("Show_Left"), x()), wizardSettingInt(QStringLiteral("Show_Top"), y()));
        resize(wizardSettingInt(QStringLiteral("Show_Width"), 880), wizardSettingInt(QStringLiteral("Show_Height"), 666));
    }
    else
    {
        resize(880, 666);
        QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (screen)
        {
            const QRect area = screen->availableGeometry();
            // Half the size is taken from the centre point to get the corner. On an area of 1920
            // by 1080 at the origin the centre is (959, 539) and the window goes to (519, 206).
            move(area.center() - QPoint(880 / 2, 666 / 2));
        }
    }
    // A region drawn with the region tool is kept.
    if (!FRegionIsSet)
        RetrieveAutoCountRegion();
    UpdatePageImage(true);

    // When the wizard was started on an object, the definition has already been filled from it and
    // must not be reset.
    if (!RightClickedObject.Get())
    {
        edCountName->setText(cNewCount);
        edCountName->selectAll();
    }
    AquireExistingCounts();
    if (mem_ExtgCount.Count() > 0)
    {
        cbNewCount->setEnabled(true);
        grdExistingCounts->setEnabled(true);
        // The count last worked with is the weaker choice. It is preselected only without a
        // focused count, without an object handed over, and when the focused region is not the
        // first one.
        const QString last = MainForm ? MainForm->sLastAutoCountObjGUID : QString();
        // A count focused on the plan is the preselected existing count.
        if (TqvTakeoffItem* focused = FocusedObject.Get(); focused && !RightClickedObject.Get())
            ChooseExistingCount(focused->GetGUID());
        else if (!RightClickedObject.Get() && !last.isEmpty() && mt_ROI.RecNo() > 1)
            ChooseExistingCount(last);
    }
    else
    {
        cbNewCount->setEnabled(false);
        grdExistingCounts->setEnabled(false);
    }
    // Comes after the preselection, because ChooseExistingCount unticks the box. An existing count
    // keeps its own colour and uses up none of the settings' colours.
    if (cbNewCount->isChecked())
    {
        // The settings' colour cycle moves on, outside the undo history.
        TColor colour = 0;
        WithoutUndo([&] { colour = TqvSettings::PickNewColor(Settings()); });
        SetSwatchColor(ColorToQColor(colour));
    }
    if (cbNewCount->isChecked() && CountPageShown())
    {
        edCountName->setFocus();
        edCountName->selectAll();
    }
    // An unreadable library: the defaults are shown, the user is told.
    if (!Library.LoadError.isEmpty())
    {
        // Copied and cleared before the dialog opens, so the same error is told once even if the
        // window is handled again while the dialog is up.
        const QString message = Library.LoadError;
        Library.LoadError.clear();
        DialogService()->MessageDlg(message, mtError, mbOK);
    }
}

void TfrmSymbolCountWizard::changeEvent(QEvent* AEvent)
{
    TqvForm::changeEvent(AEvent);
    if (AEvent->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TfrmSymbolCountWizard::FormActivate()
{
    // bDigitizerRecord is raised by RecordWithExistingCount. Coming back to the window ends that
    // recording: the page, both lists and the full opacity return, and the flag falls so that
    // later activations do nothing.
    if (!bDigitizerRecord)
        return;
    SwitchPage(pnlCount);
    pnlCount->show();
    grdExistingCounts->setEnabled(true);
    grdExistingTiles->setEnabled(true);
    // Cancels only a recording tool, which may have ended on its own by now. Another tool in its
    // place is left running.
    if (dynamic_cast<TmaRecord*>(CurrentMouseAction()))
        PointerTools()->CancelCurrentTool();
    bDigitizerRecord = false;
    setWindowOpacity(1.0);
}

// ---- Counts -----------------------------------------------------------------------------------

void TfrmSymbolCountWizard::AquireExistingCounts()
{
    // Adds to LoadExistingCounts the step of taking over the focused count.
    // LaunchSearchWithFocusedObject calls LoadExistingCounts alone and so leaves FocusedObject
    // unchanged.
    LoadExistingCounts();
    FocusedObject = FLastFocused;
}

// Refills the table while keeping the user's choice. The count is remembered by its GUID, because
// after the reload it may stand in another row; if it is gone, nothing is chosen again here.
void TfrmSymbolCountWizard::LoadExistingCounts()
{
    const int row = CurrentExistingRow();
    const QString chosen = row >= 0 ? mem_ExtgCount.Record(row).GUID : QString();
    {
        // Keeps the currentRowChanged handler from running while the rows are being replaced. The
        // block ends with this scope, so choosing the former count below does reach the handler.
        const QSignalBlocker block(grdExistingCounts->selectionModel());
        mem_ExtgCount.Placeholder = NoImage;
        TqvTreeObject* selected = nullptr;
        if (TImageForm* view = ActivatedImageForm.data())
            view->GetSelectedObject(selected);
        FLastFocused = mem_ExtgCount.AquireExistingCounts(CountJobOfPage(Page.Get()), selected);
    }
    const int again = chosen.isEmpty() ? -1 : mem_ExtgCount.FindGUID(chosen);
    if (again >= 0)
        grdExistingCounts->setCurrentIndex(mem_ExtgCount.index(again, TqvExistingCountTable::fCOUNT_NAME));
    if (TilesShown())
        LayoutTiles();
}

// Row of the chosen count in mem_ExtgCount, or -1. The comparison with Count() covers an index
// that the view still holds for a row the table no longer has.
int TfrmSymbolCountWizard::CurrentExistingRow() const
{
    if (!grdExistingCounts)
        return -1;
    const QModelIndex index = grdExistingCounts->currentIndex();
    return index.isValid() && index.row() < mem_ExtgCount.Count() ? index.row() : -1;
}

bool TfrmSymbolCountWizard::ChooseExistingCount(const QString& AGUID)
{
    const int row = mem_ExtgCount.FindGUID(AGUID);
    if (row < 0)
        return false;
    // The row is set before the box is changed, since CheckBox_NewCountClick fills the page from
    // the current row and would take row 0 if there were none. That routine also takes the sample;
    // with the box already clear it is taken directly.
    grdExistingCounts->setCurrentIndex(mem_ExtgCount.index(row, TqvExistingCountTable::fCOUNT_NAME));
    if (cbNewCount->isChecked())
    {
        cbNewCount->setChecked(false);
        CheckBox_NewCountClick();
    }
    else
        SetSampleFromExtgCount();
    return true;
}

// Null while a new count is defined, even if a row is still current. The object is looked up by
// GUID on each call, so the caller has to expect null for a count removed since the table was
// filled.
TqvTakeoffItem* TfrmSymbolCountWizard::ChosenCount() const
{
    const int row = CurrentExistingRow();
    if (row < 0 || cbNewCount->isChecked())
        return nullptr;
    return ExistingCountByGUID(mem_ExtgCount.Record(row).GUID);
}

bool TfrmSymbolCountWizard::TakeStoredSample(TqvTreeObject* ACount)
{
    const QImage sample = StoredSampleOf(ACount);
    if (sample.isNull() || sample.width() == 0 || sample.height() == 0)
        return false;
    SampleEditor->Sample.SetSample(sample);
    SampleEditor->UpdateActions();
    return true;
}

// Shows the chosen row's sample in the editor. A row without one clears the editor and offers PICK
// SAMPLE, so that the placeholder picture in the table is not taken for a sample. UPDATE
// disappears, as the editor now matches the stored state.
bool TfrmSymbolCountWizard::SetSampleFromExtgCount()
{
    const int row = CurrentExistingRow();
    if (row < 0)
        return true;
    const TqvExistingCount& r = mem_ExtgCount.Record(row);
    if (r.EMPTY_SAMPLE)
    {
        SampleEditor->ClearSample();
        btnPickSample->show();
    }
    else
    {
        btnPickSample->hide();
        SampleEditor->Sample.SetSample(r.COUNT_SAMPLE);
        SampleEditor->UpdateActions();
    }
    btnUpdate->hide();
    return true;
}

// Switches the whole page between defining a new count and choosing an existing one, following the
// state of cbNewCount. It resets name, type, colour and sample, so values meant to last have to be
// set after this call. Updates are off meanwhile to spare the user the intermediate states.
void TfrmSymbolCountWizard::CheckBox_NewCountClick()
{
    pnlDefinition->setUpdatesEnabled(false);
    if (cbNewCount->isChecked())
    {
        cbScaled->setEnabled(true);
        edFilter->setEnabled(false);
        btnClearFilter->setEnabled(false);
        SampleEditor->ClearSample();
        lblAcquire->setText(QStringLiteral("Aquire Sample Image"));
        edCountName->setEnabled(true);
        edCountName->show();
        edCountName->setText(cNewCount);
        edCountName->selectAll();
        edCountName->setFocus();
        lblCountName->hide();
        btnPickSample->show();
        SetCountType(0);
        SetSwatchColor(ColorToQColor(cNewCountTeal));
        btnColorSwatch->setEnabled(true);
    }
    else
    {
        cbScaled->setEnabled(false);
        edFilter->setEnabled(true);
        btnClearFilter->setEnabled(true);
        edCountName->clear();
        edCountName->setEnabled(false);
        edCountName->hide();
        lblAcquire->setText(QStringLiteral("Stored Sample Image"));
        btnPickSample->hide();
        btnColorSwatch->setEnabled(false);
        // An existing count needs a row: without a current one the first is taken. If the table is
        // empty, the row stays -1 and the name, type and colour below are left as they are.
        if (CurrentExistingRow() < 0 && mem_ExtgCount.Count() > 0)
            grdExistingCounts->setCurrentIndex(mem_ExtgCount.index(0, TqvExistingCountTable::fCOUNT_NAME));
        const int row = CurrentExistingRow();
        if (row >= 0)
        {
            const TqvExistingCount& r = mem_ExtgCount.Record(row);
            lblCountName->setText(r.COUNT_NAME);
            SetCountType(r.COUNT_TYPE);
            SetSwatchColor(ColorToQColor(TColor(r.COUNT_COLOR)));
        }
        lblCountName->show();
        // Comes after btnPickSample was hidden above, because it shows the button again when the
        // chosen count has no sample.
        SetSampleFromExtgCount();
        grdExistingCounts->setEnabled(true);
        grdExistingCounts->setFocus();
        grdExistingCounts->viewport()->update();
    }
    cbType->setEnabled(cbNewCount->isChecked());
    pnlDefinition->setUpdatesEnabled(true);
}

int TfrmSymbolCountWizard::CountTypeIndexValue() const { return cbType->currentIndex() < 0 ? 0 : cbType->currentIndex(); }

// Numbers outside 0 to 4 fall back to the first type: 3 selects the fourth entry, while 7 and -1
// both select entry 0.
void TfrmSymbolCountWizard::SetCountType(int AIndex) { cbType->setCurrentIndex(AIndex >= 0 && AIndex < 5 ? AIndex : 0); }

// A copy of the entries at this moment. ExistingGUID is filled whenever a row is current, even for
// a new count, so users of the definition have to look at NewCount first.
TqvCountDefinition TfrmSymbolCountWizard::CountDefinition() const
{
    TqvCountDefinition d;
    d.NewCount = cbNewCount->isChecked();
    d.Name = edCountName->text();
    d.Color = QColorToColor(FSwatchColor);
    d.Type = CountTypeIndexValue();
    d.Scaled = cbScaled->isChecked();
    d.WidthText = edWidth->text();
    d.LengthText = edLength->text();
    const int row = CurrentExistingRow();
    d.ExistingGUID = row >= 0 ? mem_ExtgCount.Record(row).GUID : QString();
    return d;
}

// Asks isHidden, not isVisible: the answer is the chosen view, and it stays the same while the
// library or another page covers the count page.
bool TfrmSymbolCountWizard::TilesShown() const { return grdExistingTiles && !grdExistingTiles->isHidden(); }

void TfrmSymbolCountWizard::ToggleGrid()
{
    if (!TilesShown())
    {
        grdExistingCounts->hide();
        grdExistingTiles->show();
        LayoutTiles();
        grdExistingTiles->setFocus();
        // The releasing F12 must not reach the tiles.
        FTileKeysOff = true;
        // Goes with FTileKeysOff: the tiles have just taken the focus, and the release of the key
        // that opened them would toggle the views straight back. The window as context object
        // drops the call if it is destroyed within the 300 ms.
        QTimer::singleShot(300, this, [this] { FTileKeysOff = false; });
    }
    else
    {
        grdExistingTiles->hide();
        grdExistingCounts->show();
        grdExistingCounts->setFocus();
    }
}

void TfrmSymbolCountWizard::LayoutTiles()
{
    // Tiles of about 100 by 100 pixels spread over the view's width.
    const QSize view = grdExistingTiles->viewport()->size();
    const int nCountDims = 100;
    const int columns = std::max(1, (view.width() - 24) / nCountDims);
    const int spare = view.width() % nCountDims;
    const int width = spare == 0 ? nCountDims + columns : nCountDims + columns / spare;
    grdExistingTiles->setGridSize(QSize(width, nCountDims));
    grdExistingTiles->setIconSize(QSize(width - 12, nCountDims - 12));
}

// Lets the user click further points for an existing count on the plan. The wizard stays open but
// turns half transparent with its page hidden, and FormActivate undoes this when the user returns
// to it.
void TfrmSymbolCountWizard::RecordWithExistingCount()
{
    const int row = CurrentExistingRow();
    if (row < 0)
        return;
    // Looked up afresh, since the count may have been removed after the table was filled. The
    // section is also bound to a page, so both are checked before anything is changed.
    TqvCount* count = ExistingCountByGUID(mem_ExtgCount.Record(row).GUID);
    TqvPage* page = Page.Get();
    if (!count || !page)
    {
        DialogService()->MessageDlg(cCountGone, mtError, mbOK);
        return;
    }
    grdExistingTiles->setEnabled(true);
    grdExistingCounts->setEnabled(false);
    bDigitizerRecord = true;
    count->SetSelected(true);
    if (MainForm)
        MainForm->sLastAutoCountObjGUID = count->GetGUID();
    // The section and the points recorded into it are one undo step.
    NewChangeGroup(QStringLiteral("New Section"));
    TqvSection* section = count->NewSection(page, QString(), false);
    // The change group opened above is posted below only if recording did not start. Once it has
    // started, the group stays open here so that the recorded points can join it.
    ARecordingSection = section;
    if (!TakeoffForm || !TakeoffForm->MaunallyCountAfterAutoCount(section))
        PostChanges();
    pnlCount->hide();
    // 130 of 255 is an opacity of about 0.51, so the plan can be seen through the window.
    setWindowOpacity(130 / 255.0);
}

// Stores the edited sample in the chosen existing count as one undo step, and then refreshes the
// table's copy so that both views show the new picture.
void TfrmSymbolCountWizard::Button_UpdateClick()
{
    btnUpdate->hide();
    const int row = CurrentExistingRow();
    TqvCount* count = row >= 0 ? ExistingCountByGUID(mem_ExtgCount.Record(row).GUID) : nullptr;
    if (!count)
        return;
    NewChangeGroup(QStringLiteral("Update Sample"));
    try
    {
        // FindOrNew gives the property already there or a new one. The cast is null when a
        // property of that name has another class, and in that case nothing is written.
        auto* property = dynamic_cast<TqvImageProperty*>(count->Properties()->FindOrNew(
            cStoredSample, TqvImageProperty::StaticClass(), QStringLiteral("ZuriZezir")));
        if (property)
        {
            TqvRasterGraphic bitmap(TBitmapClass(), SampleEditor->Sample.Bitmap());
            property->SetImage(&bitmap);
        }
    }
    catch (...)
    {
        // The group has to be closed on a failure too, or later, unrelated changes would fall into
        // it. The exception then goes on to the caller.
        PostChanges();
        throw;
    }
    PostChanges();
    mem_ExtgCount.ReloadSample(row, count);
}

void TfrmSymbolCountWizard::AddCountToLibraryClick(const QString& ACatGUID)
{
    const int row = CurrentExistingRow();
    if (row < 0)
        return;
    const TqvExistingCount& r = mem_ExtgCount.Record(row);
    LibraryPage->AddCountToCategory(ACatGUID, r.COUNT_NAME, r.COUNT_COLOR, r.COUNT_TYPE);
}

void TfrmSymbolCountWizard::TakeLibraryCount(const TqvLibCount& ACount)
{
    // The mode is switched before the library's values are set, because CheckBox_NewCountClick
    // resets name, colour and type and would wipe them if it came later.
    if (!cbNewCount->isChecked())
    {
        cbNewCount->setChecked(true);
        CheckBox_NewCountClick();
    }
    cbScaled->setChecked(ACount.SCALED);
    edWidth->setText(LibFloatText(ACount.SC_WIDTH));
    edLength->setText(LibFloatText(ACount.SC_LENGTH));
    edCountName->setText(LibNameWithoutPrefix(ACount.NAME));
    SetSwatchColor(ColorToQColor(TColor(ACount.COLOR)));
    SetCountType(ACount.TYPE);
    ShowLibrary(false);
    // The next thing to do gets the focus: NEXT with a sample at hand, otherwise PICK SAMPLE,
    // without which ValidateBeforeNavigating would refuse to go on.
    if (SampleEditor->Sample.CanEdit())
    {
        btnPickSample->hide();
        btnCountNext->setFocus();
    }
    else
    {
        btnPickSample->show();
        btnPickSample->setFocus();
    }
}

// ---- Results ----------------------------------------------------------------------------------

std::vector<TqvSearchResult> TfrmSymbolCountWizard::ShownResults() const
{
    // Copies the rows of the filter, so results hidden as invalid are left out. Unmarked ones are
    // included, with SELECTED telling them apart.
    std::vector<TqvSearchResult> shown;
    for (int r = 0; r < FRun->memResults2.rowCount(); ++r)
        shown.push_back(FRun->memResults2.Record(r));
    return shown;
}

void TfrmSymbolCountWizard::ShowBanners(bool AShow)
{
    lblPickLast->setVisible(AShow);
    lblPickLast2->setVisible(AShow);
}

// PLACE and PICK need a current row that holds a real result, told by its GUID. The list is hidden
// for an empty outcome only after FRun has results to display; before that its visibility is left
// alone.
void TfrmSymbolCountWizard::RefreshResultButtons()
{
    const int row = CurrentResult();
    const bool usable = FRun->memResults2.rowCount() > 0 && row >= 0 && !FRun->memResults2.Record(row).GUID.isEmpty();
    btnPlace->setEnabled(usable);
    btnPick->setEnabled(usable);
    if (FRun->FDisplayResultSet)
    {
        grdResults->setVisible(FRun->memResults2.rowCount() > 0);
        tbBand->setEnabled(usable);
    }
}

// A press makes the tile current and changes its mark through Marking. ARow is a row of the
// filter, and one outside it is ignored.
void TfrmSymbolCountWizard::ResultPressed(int ARow, bool AShift)
{
    if (ARow < 0 || ARow >= FRun->memResults2.rowCount())
        return;
    grdResults->setCurrentIndex(FRun->memResults2.index(ARow, TqvSearchResultTable::fImage));
    const bool first = !Marking.bFlagged;
    // A Shift range is painted once, when it is complete.
    grdResults->setUpdatesEnabled(first || !AShift);
    Marking.Press(ARow, AShift);
    grdResults->setUpdatesEnabled(true);
    // The first press after a search removes the banners, shows the size fields of a scaled count
    // and repaints the plan at once. Later plain presses go through the 200 ms timer. A Shift
    // press starts no timer; releasing Shift in the list repaints the plan through eventFilter.
    if (first)
    {
        ShowBanners(false);
        const bool scaled = cbScaled->isChecked();
        for (QWidget* w : std::initializer_list<QWidget*>{lblWidth, edWidth, lblLength, edLength})
            w->setVisible(scaled);
        UpdatePageImage(true);
    }
    else if (!AShift)
        tmrRefresh->start();
    grdResults->viewport()->update();
}

void TfrmSymbolCountWizard::Button_SelectALLClick()
{
    Marking.MarkAll();
    if (cbScaled->isChecked())
        for (QWidget* w : std::initializer_list<QWidget*>{lblWidth, edWidth, lblLength, edLength})
            w->show();
    grdResults->viewport()->update();
    UpdatePageImage(true);
}

// Places the shown results as one undo step, together with the changed regions and the window's
// place. Returns false with nothing changed if there is no page or job, and also when PlaceResults
// gave no section.
bool TfrmSymbolCountWizard::PlaceNewObjectsOnPage()
{
    const TqvCountDefinition definition = CountDefinition();
    TqvPage* page = Page.Get();
    TqvTreeObject* job = CountJobOfPage(page);
    if (!page || !job)
        return false;
    TqvSearchSettings settings;
    settings.Sample = SampleEditor->Sample.Bitmap();
    settings.Sensitivity = tbSensitivity->value();
    settings.Transparency = cbTransparency->isChecked();
    settings.Mirror = cbMirrorSearch->isChecked();
    NewChangeGroup(cNewCount);
    TqvSection* section = nullptr;
    try
    {
        // The regions that closing would store go with the placing, so that
        // one undo takes all of it back.
        if (mt_ROI.LoadedPage() == page && mt_ROI.DiffersFromPage(page))
            mt_ROI.SaveToPage(page);
        StoreWizardGeometry(job, geometry());
        section = PlaceResults(definition, page, job, ShownResults(), settings);
    }
    catch (...)
    {
        PostChanges();
        throw;
    }
    PostChanges();
    // Kept for Button_ManualClick, which goes on recording points into the section just placed.
    oLastSection = section;
    return section != nullptr;
}

// Places the results and closes the window. With false the window stays open, so the user can
// change the choice and try again.
bool TfrmSymbolCountWizard::Button_AcceptClick()
{
    // Measured on the unfiltered table: results hidden as invalid count towards the limit although
    // ShownResults would leave them out.
    if (FRun->memResults.Count() > TqvSymbolSearchRun::LargeResultSet)
    {
        DialogService()->MessageDlg(QStringLiteral("To many objects to insert in page."), mtError, mbOK);
        return false;
    }
    if (!cbNewCount->isChecked() && !ExistingCountByGUID(CountDefinition().ExistingGUID))
    {
        DialogService()->MessageDlg(cCountGone, mtError, mbOK);
        return false;
    }
    if (!PlaceNewObjectsOnPage())
        return false;
    if (MainForm)
    {
        MainForm->raise();
        MainForm->activateWindow();
    }
    // A local copy, as the refresh comes after close(), when the window is on its way to deletion.
    // Refreshing afterwards draws the plan with the placed objects and without the wizard's marks.
    QPointer<TImageForm> view = ActivatedImageForm;
    close();
    if (view)
        view->MyRefresh();
    return true;
}

void TfrmSymbolCountWizard::Button_ManualClick()
{
    if (!Button_AcceptClick())
        return;
    // Read after Button_AcceptClick has closed the window, which works because the deletion waits
    // for the event loop. Recording gets a change group of its own, so undoing the points leaves
    // the placed results; if recording does not start, the group is closed here.
    TqvSection* section = oLastSection.Get();
    if (!section || !TakeoffForm)
        return;
    NewChangeGroup(QStringLiteral("Record Points"));
    if (!TakeoffForm->MaunallyCountAfterAutoCount(section))
        PostChanges();
}

void TfrmSymbolCountWizard::SetSwatchColor(const QColor& AColor)
{
    // This colour is what CountDefinition and DrawOnBuffer use; the icon only displays it. Setting
    // the icon alone would leave the count in the old colour.
    FSwatchColor = AColor;
    btnColorSwatch->setIcon(SwatchIcon(AColor));
}

// ---- Navigation -------------------------------------------------------------------------------

bool TfrmSymbolCountWizard::CountPageShown() const { return Pages->currentWidget() == pnlCount; }
bool TfrmSymbolCountWizard::RegionPageShown() const { return Pages->currentWidget() == pnlRegion; }
bool TfrmSymbolCountWizard::ResultsPageShown() const { return Pages->currentWidget() == pnlResults; }
bool TfrmSymbolCountWizard::LibraryPageShown() const { return Pages->currentWidget() == pnlLibrary; }

void TfrmSymbolCountWizard::SwitchPage(QWidget* APage)
{
    Pages->setUpdatesEnabled(false);
    Pages->setCurrentWidget(APage);
    Pages->setUpdatesEnabled(true);
}

// Checks only the step from the count page to the region page. Going back and starting the search
// pass unchecked, since the region page was entered through this check.
bool TfrmSymbolCountWizard::ValidateBeforeNavigating(int ATag)
{
    if (ATag != cTagNext)
        return true;
    // A name of blanks counts as missing and is replaced by the default, selected so that typing
    // overwrites it.
    if (cbNewCount->isChecked() && edCountName->text().trimmed().isEmpty())
    {
        DialogService()->MessageDlg(QStringLiteral("Count Name is necessary to proceed. "), mtError, mbOK);
        edCountName->setText(cNewCount);
        edCountName->setFocus();
        edCountName->selectAll();
        return false;
    }
    if (!SampleEditor->Sample.HasSampleLayer() || !SampleEditor->Sample.CanEdit())
    {
        DialogService()->MessageDlg(QStringLiteral("No Sample Image aquired. Press [PICK SAMPLE]. "), mtError, mbOK);
        btnPickSample->show();
        btnPickSample->setFocus();
        return false;
    }
    return true;
}

void TfrmSymbolCountWizard::Next_NavigateClick(int ATag)
{
    if (!ValidateBeforeNavigating(ATag))
        return;
    switch (ATag)
    {
    case cTagNext:
    {
        // The page is switched first, because UpdateGreenRegionOnThumb does nothing unless the
        // region page is the one shown.
        SwitchPage(pnlRegion);
        UpdatePageImage(false);
        if (Page.Get())
            Thumbnail->SetPicture(Page->ImageBuffer32());
        // Copies the focused row into FRegionOfInterest before the thumbnail draws its green
        // window from it; the other way round it would show the former region.
        UpdateFocusedRegion();
        UpdateGreenRegionOnThumb();
        const bool isNew = cbNewCount->isChecked();
        // Width and length can be entered for a new count only; for an existing one they are
        // locked, hidden and skipped by the focus handling in eventFilter.
        edWidth->setReadOnly(!isNew);
        edLength->setReadOnly(!isNew);
        cbScaled->setEnabled(isNew);
        for (QWidget* w : std::initializer_list<QWidget*>{lblWidth, edWidth, lblLength, edLength})
            w->setVisible(isNew);
        RefreshRegionButtons();
        btnRegionNext->setFocus();
        break;
    }
    case cTagPrev:
        SwitchPage(pnlCount);
        SampleEditor->show();
        btnColorSwatch->show();
        if (cbNewCount->isChecked())
        {
            edCountName->show();
            edCountName->setFocus();
        }
        else
        {
            grdExistingCounts->setFocus();
            grdExistingCounts->viewport()->update();
        }
        // The region page keeps the plan view disabled, so leaving it backwards has to enable the
        // view again.
        UpdatePageImage(true);
        break;
    case cTagSearch:
    {
        SwitchPage(pnlResults);
        btnPickSample->hide();
        // Everything the run needs is copied over before it starts, except the sample, of which it
        // gets the address. The sample therefore has to stay in place while the run uses it.
        FRun->Sample = &SampleEditor->Sample;
        FRun->MirrorSearch = cbMirrorSearch->isChecked();
        FRun->Transparency = cbTransparency->isChecked();
        FRun->Sensitivity = tbSensitivity->value();
        FRun->FRegionIsSet = FRegionIsSet;
        FRun->FRegionOfInterest = FRegionOfInterest;
        FRun->RegionRecNo = mt_ROI.RecNo();
        FRun->SetPage(Page.Get());
        bool stop = true;
        FRun->ExecutePageSearch(stop);
        break;
    }
    default: break;
    }
}

// Called by FRun when a search has finished. Tiles are sized from the found picture: 40 by 40
// pixels give max(64, 76) = 76 by 84. Marking is reset, so the next press counts as the first one
// again.
void TfrmSymbolCountWizard::SearchCompleted()
{
    // Tiles as large as the first result's picture, its frame and caption.
    if (auto* tiles = dynamic_cast<TResultTileDelegate*>(grdResults->itemDelegate()))
        tiles->Tile = QSize(std::max(FRun->nImageWidth + 24, 76), FRun->nImageHeight + 44);
    // Fresh results: the banners show and nothing is marked.
    Marking.Reset();
    ShowBanners(true);
    // The sizes show with the first pick.
    for (QWidget* w : std::initializer_list<QWidget*>{lblWidth, edWidth, lblLength, edLength})
        w->hide();
    RefreshResultButtons();
    grdResults->doItemsLayout();
    tbBand->show();
    grdResults->setFocus();
    // A current tile is needed for PLACE and PICK. Setting it runs the currentChanged handler,
    // which enables them through RefreshResultButtons.
    if (FRun->memResults2.rowCount() > 0 && !grdResults->currentIndex().isValid())
        grdResults->setCurrentIndex(FRun->memResults2.index(0, TqvSearchResultTable::fImage));
}

int TfrmSymbolCountWizard::CurrentResult() const
{
    const QModelIndex index = grdResults ? grdResults->currentIndex() : QModelIndex();
    return index.isValid() ? index.row() : -1;
}

void TfrmSymbolCountWizard::ShowColorGrid(bool AShow)
{
    // The colour can be chosen for a new count only. Closing is let through in either mode, so the
    // grid cannot get stuck open.
    if (AShow && !cbNewCount->isChecked())
        return;
    pnlColorGrid->setVisible(AShow);
    for (QWidget* w : std::initializer_list<QWidget*>{btnLibrary, pnlDefinition, btnCountNext, grdExistingCounts})
        w->setEnabled(!AShow);
    btnPickSample->setEnabled(!AShow);
    if (!AShow)
    {
        if (!SampleEditor->Sample.HasSampleLayer())
            btnPickSample->show();
        // The loop above has just enabled the list again. With no existing counts it has to go
        // back to disabled, as FormShow left it.
        if (mem_ExtgCount.Count() == 0)
            grdExistingCounts->setEnabled(false);
        edCountName->setFocus();
    }
}

bool TfrmSymbolCountWizard::ColorGridShown() const { return pnlColorGrid && !pnlColorGrid->isHidden(); }

void TfrmSymbolCountWizard::ShowLibrary(bool AShow)
{
    if (AShow)
    {
        // Remembered so that closing the library returns to the page it was opened from; without
        // one the count page is shown.
        FPageBeforeLibrary = Pages->currentWidget();
        btnPickSample->hide();
        SwitchPage(pnlLibrary);
        LibraryPage->Open();
    }
    else
    {
        SwitchPage(FPageBeforeLibrary ? FPageBeforeLibrary : pnlCount);
    }
}

void TfrmSymbolCountWizard::CancelWizard()
{
    if (MainForm)
    {
        MainForm->raise();
        MainForm->activateWindow();
    }
    close();
}

// AEnabled says whether the plan view takes input: it is false while regions are being set and
// true elsewhere. The refresh makes the view draw its overlay anew.
void TfrmSymbolCountWizard::UpdatePageImage(bool AEnabled)
{
    TImageForm* view = ActivatedImageForm.data();
    if (!view)
        return;
    view->Image()->setEnabled(AEnabled);
    view->MyRefresh();
}

// ---- Keys -------------------------------------------------------------------------------------

void TfrmSymbolCountWizard::keyReleaseEvent(QKeyEvent* AEvent)
{
    if (!HandleKeyUp(AEvent->key(), AEvent->modifiers(), this))
        TqvForm::keyReleaseEvent(AEvent);
}

// Handles mouse and keys for the result list and the two count views, then offers remaining key
// releases to HandleKeyUp. True means the event is used up. The special cases stand before the
// general one, so a key served by a list does not also act on the window.
bool TfrmSymbolCountWizard::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The result grid: presses mark, the right button opens its menu.
    if (grdResults && AWatched == grdResults->viewport())
    {
        // Cast before the type is known, so the pointer may be used only in the branches below
        // that have tested for a mouse event.
        auto* mouse = static_cast<QMouseEvent*>(AEvent);
        if (AEvent->type() == QEvent::MouseButtonPress || AEvent->type() == QEvent::MouseButtonDblClick)
        {
            const QModelIndex index = grdResults->indexAt(mouse->position().toPoint());
            if (mouse->button() == Qt::LeftButton)
            {
                FShiftPressRow = -1;
                if (index.isValid())
                {
                    const bool shift = mouse->modifiers() & Qt::ShiftModifier;
                    // Asked before ResultPressed, which raises bFlagged: Shift with the first
                    // press after a search marks a single tile and is not remembered as a range.
                    if (shift && Marking.bFlagged)
                        FShiftPressRow = index.row();
                    ResultPressed(index.row(), shift);
                }
                grdResults->setFocus();
                return true;
            }
            if (mouse->button() == Qt::RightButton)
            {
                // The right button only makes the tile current; marks are left to the left button
                // and the menu.
                if (index.isValid())
                    grdResults->setCurrentIndex(index);
                mnuResults->popup(mouse->globalPosition().toPoint());
                return true;
            }
        }
        if (AEvent->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton)
        {
            // After a Shift range the pressed tile is current again.
            if (FShiftPressRow >= 0 && FShiftPressRow < FRun->memResults2.rowCount())
                grdResults->setCurrentIndex(FRun->memResults2.index(FShiftPressRow, TqvSearchResultTable::fImage));
            FShiftPressRow = -1;
            grdResults->viewport()->update();
            return true;
        }
    }
    if (AEvent->type() == QEvent::KeyPress && grdResults && AWatched == grdResults)
    {
        // Keys are handled when released.
        const int key = static_cast<QKeyEvent*>(AEvent)->key();
        // Swallowed so that the list does not use them itself, for instance to activate a tile.
        // The branch below acts when the same key comes up.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Plus || key == Qt::Key_Minus)
            return true;
    }
    if (AEvent->type() == QEvent::KeyRelease && grdResults && AWatched == grdResults)
    {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        // Repeats of a held key and Ctrl combinations are used up without effect, so that holding
        // Enter or plus acts once.
        if (key->isAutoRepeat() || !grdResults->isVisible() || (key->modifiers() & Qt::ControlModifier))
            return true;
        const bool keypad = key->modifiers() & Qt::KeypadModifier;
        if (key->key() == Qt::Key_F12)
            Button_SelectALLClick();
        else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            Button_AcceptClick();
        else if (keypad && (key->key() == Qt::Key_Plus || key->key() == Qt::Key_Minus))
        {
            FRun->AdjustTrackBar(key->key() == Qt::Key_Plus ? 1 : -1);
            // The slider merely follows the band the run has settled on. Its signals are blocked
            // so the new value is not reported as if the user had moved it.
            const QSignalBlocker block(tbBand);
            tbBand->setValue(FRun->Band());
        }
        else if (key->key() != Qt::Key_Delete)
            UpdatePageImage(true);
        return true;
    }
    // The existing counts' views: F9 records, F12 toggles, Enter goes on,
    // any other key takes the row's sample.
    if (AEvent->type() == QEvent::KeyRelease && (AWatched == grdExistingCounts || AWatched == grdExistingTiles))
    {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->isAutoRepeat())
            return true;
        if (AWatched == grdExistingTiles && FTileKeysOff)
            return true;
        if (key->key() == Qt::Key_F9)
            RecordWithExistingCount();
        else if (key->key() == Qt::Key_F12)
            ToggleGrid();
        else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            Next_NavigateClick(cTagNext);
        else
            SetSampleFromExtgCount();
        return true;
    }
    // Going into the list means choosing an existing count, so New Count is unticked. The box is
    // disabled when there are no counts, and the definition is then left alone.
    if (AEvent->type() == QEvent::FocusIn && AWatched == grdExistingCounts && cbNewCount->isChecked() &&
        cbNewCount->isEnabled())
    {
        cbNewCount->setChecked(false);
        CheckBox_NewCountClick();
    }
    if (AEvent->type() == QEvent::Resize && AWatched == grdExistingTiles && TilesShown())
    {
        // Exceptions must not leave an event handler in Qt. Here only the spacing of the tiles is
        // at stake, so the old layout simply stays.
        try
        {
            LayoutTiles();
        }
        catch (...)
        {
        }
    }
    // Width and length of an existing count cannot be entered.
    if (AEvent->type() == QEvent::FocusIn && (AWatched == edWidth || AWatched == edLength) && !cbNewCount->isChecked())
        QTimer::singleShot(0, grdResults, [this] { grdResults->setFocus(); });
    // Key preview: key releases in any of the wizard's controls.
    if (AEvent->type() == QEvent::KeyRelease && AWatched != this && isVisible())
        if (auto* w = qobject_cast<QWidget*>(AWatched); w && w->window() == this)
        {
            auto* key = static_cast<QKeyEvent*>(AEvent);
            // The receiver is passed on because HandleKeyUp treats Enter on the NEXT button
            // differently. Releases aimed at the window itself are excluded above, as
            // keyReleaseEvent handles those.
            if (!key->isAutoRepeat() && HandleKeyUp(key->key(), key->modifiers(), AWatched))
                return true;
        }
    return TqvForm::eventFilter(AWatched, AEvent);
}

// Key handling for the whole window; true means the key was used. Escape works everywhere and
// leaves one level at a time, first the colour grid, then the library, then the wizard. The
// remaining keys belong to the region page.
bool TfrmSymbolCountWizard::HandleKeyUp(int AKey, Qt::KeyboardModifiers AModifiers, QObject* AReceiver)
{
    if (AKey == Qt::Key_Escape)
    {
        if (ColorGridShown())
            ShowColorGrid(false);
        else if (LibraryPageShown())
            LibraryPage->PrevClick();
        else
            CancelWizard();
        return true;
    }
    if (!RegionPageShown())
        return false;
    if (AKey == Qt::Key_Return || AKey == Qt::Key_Enter)
    {
        // Entering this page puts the focus on NEXT. If Enter was pressed on the count page, its
        // release can arrive at that button, and acting on it would start the search before the
        // user has seen the region.
        if (AReceiver == btnRegionNext || btnRegionNext->hasFocus())
            return false;
        Next_NavigateClick(cTagSearch);
        return true;
    }
    if (AKey == Qt::Key_Delete)
    {
        miClearRegionClick();
        return true;
    }
    TMoveDirection dir;
    switch (AKey)
    {
    case Qt::Key_Up: dir = mdUp; break;
    case Qt::Key_Down: dir = mdDown; break;
    case Qt::Key_Left: dir = mdLeft; break;
    case Qt::Key_Right: dir = mdRight; break;
    default: return false;
    }
    const bool shift = AModifiers & Qt::ShiftModifier;
    const bool ctrl = AModifiers & Qt::ControlModifier;
    const bool alt = AModifiers & Qt::AltModifier;
    // Plain arrows are passed on for ordinary use in the controls; a region moves only with one of
    // the three modifier keys.
    if (!shift && !ctrl && !alt)
        return false;
    btnRegionPrev->setEnabled(false);
    btnRegionNext->setEnabled(false);
    MoveRegion(shift, ctrl, dir, alt);
    btnRegionPrev->setEnabled(true);
    btnRegionNext->setEnabled(true);
    return true;
}

// ---- Closing ----------------------------------------------------------------------------------

void TfrmSymbolCountWizard::closeEvent(QCloseEvent* AEvent)
{
    // FormCloseQuery lets pending events run, and one of them may close the window again. The flag
    // sends that second call straight to the base class, so nothing is saved twice.
    if (FClosing)
    {
        TqvForm::closeEvent(AEvent);
        return;
    }
    FClosing = true;
    FormCloseQuery();
    FormClose();
    TqvForm::closeEvent(AEvent);
}

// Saves the page's regions and the window's place. The regions go through the undo history while
// the place does not. The result is true in any case, and closeEvent does not ask for it.
bool TfrmSymbolCountWizard::FormCloseQuery()
{
    SaveSearchRegionsToPage();
    QCoreApplication::processEvents();
    // The window's place is kept but never undone.
    if (TqvSettings* s = Settings())
        WithoutUndo([&] {
            const auto store = [s](const QString& AName, int AValue) {
                // The names have to match those FormShow reads. Show_Width matters most, since a
                // missing width makes FormShow ignore the other three.
                s->SetSetting(cSettingsFolder + AName, Value(AValue), false, cDimensionsGroup,
                              TqvNumberProperty::StaticClass());
            };
            store(QStringLiteral("Show_Left"), x());
            store(QStringLiteral("Show_Top"), y());
            store(QStringLiteral("Show_Width"), width());
            store(QStringLiteral("Show_Height"), height());
        });
    return true;
}

void TfrmSymbolCountWizard::FormClose()
{
    // The plan view is repainted without the regions and results.
    bRegionPainting = false;
    // Cleared before the refresh, since DrawOnBuffer reads this flag and bRegionPainting; the
    // other way round the marks would be drawn once more and remain in the view.
    FRun->FDisplayResultSet = false;
    UpdatePageImage(true);
    PointerTools()->CancelCurrentTool();
    // RecordWithExistingCount or the region page may have left the view without input, so it is
    // enabled as a whole here, beyond the image that UpdatePageImage handles.
    if (TImageForm* view = ActivatedImageForm.data())
        view->setEnabled(true);
    InvalidateAllImageForms();
}

// ---- Localization -----------------------------------------------------------------------------

void TfrmSymbolCountWizard::Localize()
{
    TqvForm::Localize();
    // Skips a control that does not exist and hands rs the present text along with the number.
    // Buttons with the same wording share a number, as the three NEXT buttons do with 14 and the
    // three PREV buttons with 50007.
    const auto text = [](auto* AControl, int AId) {
        if (AControl)
            AControl->setText(rs(AId, AControl->text()));
    };
    text(btnCountNext, 14);
    text(btnRegionNext, 14);
    text(btnResultsNext, 14);
    text(lblWidth, 26);
    text(btnSelectAll, 36);
    text(lblCountTitle, 1068);
    text(cbScaled, 1112);
    text(cbNewCount, 4017);
    text(lblSearchFilter, 5071);
    text(btnClearFilter, 28404);
    text(btnColorGridCancel, 45009);
    text(btnCancel, 45019);
    text(lblTitle, 50000);
    text(lblHeaderText, 50001);
    text(btnPickSample, 50002);
    text(lblCountHelp, 50003);
    text(btnUpdate, 50004);
    text(lblAcquire, 50005);
    text(btnLibrary, 50006);
    text(lblLibraryTitle, 50006);
    text(btnCountPrev, 50007);
    text(btnRegionPrev, 50007);
    text(btnResultsPrev, 50007);
    text(lblRegionTitle, 50008);
    text(lblRegionText, 50009);
    text(lblLibraryText, 50010);
    text(lblFooterText, 50012);
    text(lblRegionRightClick, 50013);
    text(lblLength, 50014);
    text(lblPickLast, 50015);
    text(btnPick, 50016);
    text(btnPlace, 50017);
}

// ---- Drawing on the plan view ------------------------------------------------------------------

void TfrmSymbolCountWizard::DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert)
{
    // Draws only into the buffer of the active view. Other views may ask as well, but regions and
    // results belong to the page being searched there.
    IqvToolView* active = ActiveImageFormIfAny();
    if (!ABuffer || !active || active->Buffer() != ABuffer || !AConvert)
        return;
    // Left out while the region tool is in use, which would otherwise have the old region drawn
    // beneath the rectangle being dragged.
    if (FRegionIsSet && bRegionPainting && !SearchRegionToolIsCurrent())
        DrawRegionOfInterest(ABuffer, AConvert, mt_ROI, FRegionOfInterest, RegionPageShown());
    if (!FRun->FDisplayResultSet)
        return;
    // A row of the filter, like the loop's row below, so the two can be compared directly.
    const int current = CurrentResult();
    QPainter painter(ABuffer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int row = 0; row < FRun->memResults2.rowCount(); ++row)
    {
        const TqvSearchResult& r = FRun->memResults2.Record(row);
        if (!r.SELECTED || r.Invalid)
            continue;
        // The middle of the hit in page coordinates, converted to the buffer's. The radii below
        // are applied after the conversion, so the marks keep their size at any zoom.
        const QPointF c = AConvert(QPointF(r.X + r.Width / 2, r.Y + r.Height / 2));
        if (row == current)
        {
            // The current hit gets three discs, red, white and red, drawn from the largest to the
            // smallest so that each leaves a ring of the one before. The alpha of 0x32, 50 of 255,
            // keeps the plan readable beneath.
            for (const auto& [radius, rgba] : {std::pair{20.0, 0x32FF0000u}, std::pair{15.0, 0x32FFFFFFu},
                                               std::pair{10.0, 0x32FF0000u}})
            {
                painter.setBrush(QColor::fromRgba(rgba));
                QPolygonF circle;
                // A polygon of 24 corners stands for the circle, one corner every 15 degrees; i =
                // 6 gives a quarter turn.
                for (int i = 0; i < 24; ++i)
                    circle << c + QPointF(radius * std::cos(i * M_PI / 12), radius * std::sin(i * M_PI / 12));
                painter.drawPolygon(circle);
            }
        }
        else
        {
            // Other hits get a spot in the count's colour that fades from an alpha of 100 at the
            // centre to nothing at 20 pixels.
            QColor inner = FSwatchColor;
            inner.setAlpha(100);
            QColor outer = FSwatchColor;
            outer.setAlpha(0);
            QRadialGradient spot(c, 20);
            spot.setColorAt(0, inner);
            spot.setColorAt(1, outer);
            painter.setBrush(spot);
            painter.drawEllipse(c, 20.0, 20.0);
        }
    }
}

// ---- Regions ------------------------------------------------------------------------------------

bool TfrmSymbolCountWizard::LoadRegionsIntoTable()
{
    mt_ROI.LoadFromPage(Page.Get(), LastSearchedRegion());
    RefreshRegionButtons();
    return true;
}

// Takes the focused region from the table. An empty one becomes the whole page, in the table too,
// so a search has an area from the start. Only the table changes here; the page is written on
// closing or placing.
void TfrmSymbolCountWizard::RetrieveAutoCountRegion()
{
    TqvPage* page = Page.Get();
    if (!page)
        return;
    if (!mt_ROI.Focused().Empty())
        FRegionOfInterest = mt_ROI.Focused().Rect();
    else
    {
        FRegionOfInterest = FullPageRegion(page->ImageWidth(), page->ImageHeight());
        mt_ROI.Focused() = TqvRegionRow::FromRect(FRegionOfInterest);
    }
    FRegionIsSet = RegionIsSet(FRegionOfInterest);
}

bool TfrmSymbolCountWizard::SaveSearchRegionsToPage()
{
    TqvPage* page = Page.Get();
    // LoadedPage guards against writing one page's regions to another after a page change. With
    // nothing to save the answer is still true and no undo step is made.
    if (!page || mt_ROI.LoadedPage() != page || !mt_ROI.DiffersFromPage(page))
        return true;
    // A group of its own, only when something changes.
    NewChangeGroup(cgsAutoCountRegions);
    try
    {
        mt_ROI.SaveToPage(page);
    }
    catch (...)
    {
        PostChanges();
        throw;
    }
    PostChanges();
    return true;
}

void TfrmSymbolCountWizard::SetAutoCountRegion(const TFloatRect& ARect)
{
    // The regions of the page the region was drawn on are loaded first, so
    // the drawn rectangle replaces the focused one and survives closing.
    if (TqvPage* active = ActivePage(); active && active != Page.Get())
        Page = active;
    // A table loaded from another page would put the rectangle into the wrong page's set, so it is
    // refilled when the pages differ.
    if (mt_ROI.LoadedPage() != Page.Get())
        LoadRegionsIntoTable();
    FRegionOfInterest = OrderedRect(ARect);
    FRegionIsSet = true;
    mt_ROI.Focused() = TqvRegionRow::FromRect(FRegionOfInterest);
    if (TqvPage* page = Page.Get())
    {
        // Drawing the same region again leaves no undo step. Otherwise only the focused region is
        // written at once, so that FormShow, which reloads the table from the page, finds it.
        if (!TqvRegionTable::RegionDiffers(page, mt_ROI.RecNo(), mt_ROI.Focused()))
            return;
        NewChangeGroup(cgsAutoCountRegions);
        try
        {
            TqvRegionTable::WriteRegion(page, mt_ROI.RecNo(), mt_ROI.Focused());
        }
        catch (...)
        {
            PostChanges();
            throw;
        }
        PostChanges();
    }
}

// Makes the focused region the whole page, in the table and on both pictures. The page's stored
// regions change later, when the window closes or results are placed.
void TfrmSymbolCountWizard::SetRegionToFullPage(bool AEnablePlanView)
{
    TqvPage* page = Page.Get();
    if (!page)
        return;
    FRegionOfInterest = FullPageRegion(page->ImageWidth(), page->ImageHeight());
    mt_ROI.Focused() = TqvRegionRow::FromRect(FRegionOfInterest);
    FRegionIsSet = true;
    UpdatePageImage(AEnablePlanView);
    UpdateGreenRegionOnThumb();
    RefreshRegionButtons();
}

void TfrmSymbolCountWizard::miResetRegionClick() { SetRegionToFullPage(false); }

void TfrmSymbolCountWizard::miNewRegionClick()
{
    if (!mt_ROI.CanNewRegion())
        return;
    // A new region starts in the middle of the page. Its size is taken from the page's image
    // buffer, the picture the thumbnail shows as well.
    const QSize buffer = Page.Get() ? Page->ImageBuffer32().size() : QSize();
    mt_ROI.NewRegion(MiddleThirdRegion(buffer.width(), buffer.height()));
    UpdateFocusedRegion();
    UpdateGreenRegionOnThumb();
    RefreshRegionButtons();
}

void TfrmSymbolCountWizard::miClearRegionClick()
{
    if (!mt_ROI.CanClearRegion())
        return;
    if (DialogService()->MessageDlg(QStringLiteral("Are you sure you want to clear selected region?  "), mtWarning,
                                    mbYes | mbNo) == mrYes)
    {
        mt_ROI.ClearFocused();
        UpdateFocusedRegion();
        UpdateGreenRegionOnThumb();
    }
    // The first region may not stay empty and becomes the whole page. A later one is allowed to be
    // empty.
    if (mt_ROI.Focused().Empty() && mt_ROI.RecNo() == 1)
        SetRegionToFullPage(false);
    DrawNonFocusedRegions();
    RefreshRegionButtons();
}

void TfrmSymbolCountWizard::miClearAllRegionsClick()
{
    if (DialogService()->MessageDlg(QStringLiteral("Are you really sure you want to clear ALL of the search regions?  "),
                                    mtWarning, mbYes | mbNo) != mrYes)
        return;
    // Clears first and then gives the focused region the full page, so one usable search area
    // remains.
    mt_ROI.ClearAll();
    SetRegionToFullPage(false);
    DrawNonFocusedRegions();
    UpdateGreenRegionOnThumb();
    RefreshRegionButtons();
}

// The focused record is changed first, as UpdateFocusedRegion reads it to set FRegionOfInterest,
// from which the green window is then drawn.
void TfrmSymbolCountWizard::FocusRegion(int ARegion)
{
    mt_ROI.SetRecNo(ARegion);
    UpdateFocusedRegion();
    UpdateGreenRegionOnThumb();
    RefreshRegionButtons();
}

void TfrmSymbolCountWizard::RefreshRegionButtons()
{
    // The menu is made with the region page, so its absence means there is nothing to enable yet.
    if (!miClearRegion)
        return;
    miClearRegion->setEnabled(mt_ROI.CanClearRegion());
    miNewRegion->setEnabled(mt_ROI.CanNewRegion());
}

void TfrmSymbolCountWizard::DrawNonFocusedRegions()
{
    if (Thumbnail)
        Thumbnail->update();
}

void TfrmSymbolCountWizard::UpdateGreenRegionOnThumb()
{
    if (!RegionPageShown() || !Thumbnail)
        return;
    Thumbnail->UpdateGreenRegion(FRegionOfInterest);
}

// An empty row leaves FRegionOfInterest at the former region, so the green window keeps a place.
// The plan view is refreshed without input, which suits the region page.
void TfrmSymbolCountWizard::UpdateFocusedRegion()
{
    if (!mt_ROI.Focused().Empty())
        FRegionOfInterest = mt_ROI.Focused().Rect();
    FRegionIsSet = RegionIsSet(FRegionOfInterest);
    UpdatePageImage(false);
    DrawNonFocusedRegions();
}

// The rectangle comes in thumbnail pixels and may be turned inside out by dragging an edge past
// its opposite, hence normalized() before the conversion to page coordinates.
void TfrmSymbolCountWizard::ThumbResizing(const QRectF& ARect)
{
    const TFloatRect r = Thumbnail->Mapping().ToPage(ARect.normalized());
    FRegionOfInterest = r;
    FRegionIsSet = RegionIsSet(r);
    mt_ROI.Focused() = TqvRegionRow::FromRect(r);
    bUpdatePageImage = true;
}

// Changes the green window by key. Shift comes before Ctrl and Alt and moves the right or bottom
// edge by one pixel: from top 10 and height 40, Shift-Down takes the bottom from 50 to 51. Ctrl
// moves the whole window by nIncrease, Alt by 1.
void TfrmSymbolCountWizard::MoveRegion(bool AShift, bool ACtrl, TMoveDirection ADirection, bool AAlt)
{
    QRectF r = Thumbnail->GreenRect().normalized();
    if (AShift)
    {
        switch (ADirection)
        {
        case mdUp: r.setBottom(r.bottom() - 1); break;
        case mdDown: r.setBottom(r.bottom() + 1); break;
        case mdLeft: r.setRight(r.right() - 1); break;
        case mdRight: r.setRight(r.right() + 1); break;
        }
    }
    else if (ACtrl || AAlt)
    {
        const double step = ACtrl ? nIncrease : 1;
        switch (ADirection)
        {
        case mdUp: r.translate(0, -step); break;
        case mdDown: r.translate(0, step); break;
        case mdLeft: r.translate(-step, 0); break;
        case mdRight: r.translate(step, 0); break;
        }
    }
    else
        return;
    Thumbnail->SetGreenRect(r, mt_ROI.RecNo());
    // Steps are thumbnail pixels, so their size on the page depends on the scale; on a thumbnail a
    // tenth of the page's size, one step is ten page pixels.
    const TFloatRect page = Thumbnail->Mapping().ToPage(r);
    FRegionOfInterest = page;
    mt_ROI.Focused() = TqvRegionRow::FromRect(page);
    if (RegionIsSet(page))
        UpdatePageImage(false);
    FRegionIsSet = RegionIsSet(page);
}

// Follows the program to another page while the wizard is open. Page and view are replaced before
// the regions are loaded, because the loading reads Page, and FRegionOfInterest is set before the
// green window is drawn from it.
bool TfrmSymbolCountWizard::LoadPageIntoThumbnail()
{
    Page = ActivePage();
    ActivatedImageForm = dynamic_cast<TImageForm*>(ActiveImageFormIfAny());
    if (RegionPageShown())
        UpdatePageImage(false);
    if (Page.Get())
        Thumbnail->SetPicture(Page->ImageBuffer32());
    if (LoadRegionsIntoTable())
    {
        RetrieveAutoCountRegion();
        UpdateGreenRegionOnThumb();
        UpdateFocusedRegion();
    }
    return true;
}

// ---- The service --------------------------------------------------------------------------------

namespace
{
// Gives the rest of the program access to the wizard without its class. Calls that need an open
// window test the global first, so they can come at any time; the two launching calls create the
// window when needed.
class TqvAutoCountService : public IqvAutoCount
{
public:
    void LaunchROIExecute(TqvObject* ARecordedObject) override { TfrmSymbolCountWizard::LaunchROIExecute(ARecordedObject); }
    void Execute(TqvObject*) override { TfrmSymbolCountWizard::Execute(); }
    bool WizardExists() override { return !frmSymbolCountWizard.isNull(); }
    void CloseWizard() override
    {
        if (frmSymbolCountWizard)
            frmSymbolCountWizard->close();
    }
    bool SearchRegionToolRunning() override { return SearchRegionToolIsCurrent(); }
    void ContinueAutocounting(TqvObject* ATakeoffItem) override
    {
        TfrmSymbolCountWizard::LaunchROIExecute(ATakeoffItem);
    }
};

// Passes page changes on to an open wizard. Without a window it reports that it is not listening,
// ignores the painting switch and answers false for the thumbnail.
class TqvWizardPageSwitch : public IqvPageSwitchListener
{
public:
    bool Listening() override { return !frmSymbolCountWizard.isNull(); }
    void SetRegionPainting(bool AValue) override
    {
        if (frmSymbolCountWizard)
            frmSymbolCountWizard->bRegionPainting = AValue;
    }
    bool LoadPageIntoThumbnail() override
    {
        return frmSymbolCountWizard && frmSymbolCountWizard->LoadPageIntoThumbnail();
    }
};
} // namespace

void InstallSymbolCountWizard()
{
    // Static, because only the addresses are handed over and the objects must outlive every later
    // use. A second call passes the same two objects again.
    static TqvAutoCountService service;
    SetAutoCount(&service);
    static TqvWizardPageSwitch pageSwitch;
    SetPageSwitchListener(&pageSwitch);
}
