#include "autocount/SymbolCountWizardUnit.h"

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
#include "workspace/ImageForm.h"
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
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

QPointer<TfrmSymbolCountWizard> frmSymbolCountWizard;

namespace
{
const QString cSettingsFolder = QStringLiteral("ZuriZezir\\");
const QString cDimensionsGroup = QStringLiteral("Dialog Dimensions");
const QString cNewCount = QStringLiteral("New Count");
const QString cStoredSample = QStringLiteral("ZuriZezir sample");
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
QString LibraryText()
{
    return QStringLiteral("Select a count definition from the library, or add the current one to it.");
}

int LastSearchedRegion() { return MainForm ? MainForm->nAutoCountRegion : 0; }

int SettingInt(const QString& AName, int ADefault)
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

QIcon SwatchIcon(const QColor& AColor)
{
    QPixmap pixmap(28, 20);
    pixmap.fill(AColor);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.drawRect(0, 0, 27, 19);
    return QIcon(pixmap);
}

// The job whose counts the wizard lists: the linked job, else the page's.
TqvTreeObject* WizardJob(TqvPage* APage)
{
    if (TqvTreeObject* job = Job() ? Job()->LinkedObject() : nullptr)
        return job;
    TqvTreeObject* o = APage;
    while (o && o->Parent())
        o = o->Parent();
    return o;
}

void CollectCounts(TqvTreeObject* AParent, QList<TqvCount*>& AList)
{
    if (!AParent || !AParent->Items())
        return;
    AParent->LoadChildren();
    for (int i = 0; i < AParent->Items()->Count(); ++i)
    {
        TqvTreeObject* child = AParent->Items()->GetItem(i);
        if (auto* count = dynamic_cast<TqvCount*>(child))
            AList << count;
        else if (!dynamic_cast<TqvPage*>(child))
            CollectCounts(child, AList);
    }
}

QImage StoredSampleOf(TqvTreeObject* ACount)
{
    auto* property = ACount && ACount->Properties()
                         ? dynamic_cast<TqvImageProperty*>(ACount->Properties()->ByName(cStoredSample))
                         : nullptr;
    if (!property)
        return QImage();
    const std::shared_ptr<TqvGraphic> graphic = property->Image();
    return graphic && !graphic->Empty() ? graphic->ToImage() : QImage();
}
// A tile of the result grid: the found picture only, fitted into the tile.
class TResultTileDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize Tile{90, 90};
    void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override
    {
        QStyledItemDelegate::initStyleOption(AOption, AIndex);
        AOption->text.clear();
        AOption->features &= ~QStyleOptionViewItem::HasDisplay;
        AOption->decorationSize = Tile - QSize(8, 8);
        AOption->decorationAlignment = Qt::AlignCenter;
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return Tile; }
};
} // namespace

// ---- Creation -----------------------------------------------------------------------------

TfrmSymbolCountWizard::TfrmSymbolCountWizard(QWidget* AParent) : TqvForm(AParent, Qt::Tool)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmSymbolCountWizard"));
    setWindowTitle(QStringLiteral("  Quarvelle"));
    frmSymbolCountWizard = this;
    FormCreate();
    qApp->installEventFilter(this);
}

TfrmSymbolCountWizard::~TfrmSymbolCountWizard()
{
    qApp->removeEventFilter(this);
    if (frmSymbolCountWizard == this)
        frmSymbolCountWizard = nullptr;
    // The sample tool and the region tool work for this window only.
    TMouseAction* tool = CurrentMouseAction();
    if (dynamic_cast<TmaSearchRegion*>(tool) || dynamic_cast<TmaSampleObjectRegion*>(tool))
        tool->Cancel();
    delete FRun;
}

void TfrmSymbolCountWizard::FormCreate()
{
    NoImage = MakeNoImage();
    bRegionPainting = true;
    FRun = new TqvSymbolSearchRun();
    FRun->Owner = this;
    FRun->OnUpdatePageImage = [this](bool AEnabled) { UpdatePageImage(AEnabled); };
    FRun->OnSearchCompleted = [this] { SearchCompleted(); };
    FRun->OnCloseWizard = [this] { CancelWizard(); };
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
    ActivatedImageForm = dynamic_cast<TImageForm*>(ActiveImageFormIfAny());
    FRun->SetPage(Page.Get());
}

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
    cbType = new QComboBox(pnlDefinition);
    cbType->addItems({QStringLiteral("Count"), QStringLiteral("Triangle"), QStringLiteral("Diamond"),
                      QStringLiteral("Plus"), QStringLiteral("Square")});
    btnColorSwatch = new QToolButton(pnlDefinition);
    btnColorSwatch->setIconSize(QSize(28, 20));
    btnColorSwatch->setToolTip(QStringLiteral("Color"));
    auto* def = new QHBoxLayout(pnlDefinition);
    def->setContentsMargins(0, 0, 0, 0);
    def->addWidget(cbNewCount);
    def->addWidget(edCountName, 1);
    def->addWidget(cbScaled);
    def->addWidget(cbType);
    def->addWidget(btnColorSwatch);

    // The sample editor; its "PICK SAMPLE" is the row's.
    SampleEditor = new TSampleEditor(pnlCount);
    btnPickSample = SampleEditor->PickButton;
    SampleEditor->ToolButton_Clear->setEnabled(false);
    SampleEditor->PencilButton->setEnabled(false);
    SampleEditor->EraserButton->setEnabled(false);
    SampleEditor->actUndoBitmap->setEnabled(false);
    SampleEditor->actRedoBitmap->setEnabled(false);
    lblAcquire = new QLabel(QStringLiteral("Aquire Sample Image"), pnlCount);
    btnUpdate = new QPushButton(QStringLiteral("UPDATE"), pnlCount);
    btnUpdate->hide();
    SampleEditor->OnSampleChanged = [this] { btnUpdate->setVisible(!cbNewCount->isChecked()); };
    btnLibrary = new QPushButton(QStringLiteral("LIBRARY"), pnlCount);

    // The existing counts.
    lblSearchFilter = new QLabel(QStringLiteral("Search Filter :"), pnlCount);
    edFilter = new QLineEdit(pnlCount);
    btnClearFilter = new QPushButton(QStringLiteral("Clear"), pnlCount);
    grdExistingCounts = new QTableWidget(0, 3, pnlCount);
    grdExistingCounts->setHorizontalHeaderLabels({QStringLiteral("Color"), QStringLiteral("Type"), QStringLiteral("Name")});
    grdExistingCounts->horizontalHeader()->setStretchLastSection(true);
    grdExistingCounts->verticalHeader()->hide();
    grdExistingCounts->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdExistingCounts->setSelectionMode(QAbstractItemView::SingleSelection);
    grdExistingCounts->setEditTriggers(QAbstractItemView::NoEditTriggers);

    btnCountPrev = new QPushButton(QStringLiteral("PREV"), pnlCount);
    btnCountPrev->setEnabled(false);
    btnCountNext = new QPushButton(QStringLiteral("NEXT"), pnlCount);

    // The colour grid, hidden until the swatch is clicked.
    pnlColorGrid = new QFrame(pnlCount);
    pnlColorGrid->setFrameShape(QFrame::Box);
    auto* grid = new QGridLayout(pnlColorGrid);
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
    connect(edFilter, &QLineEdit::textChanged, this, [this](const QString& AText) {
        for (int r = 0; r < grdExistingCounts->rowCount(); ++r)
        {
            const QTableWidgetItem* name = grdExistingCounts->item(r, 2);
            grdExistingCounts->setRowHidden(
                r, !AText.isEmpty() && !(name && name->text().contains(AText, Qt::CaseInsensitive)));
        }
    });
    connect(cbNewCount, &QCheckBox::toggled, this, [this](bool AOn) {
        edCountName->setEnabled(AOn);
        btnColorSwatch->setEnabled(AOn);
        cbType->setEnabled(AOn);
        if (AOn)
            grdExistingCounts->clearSelection();
    });
    connect(grdExistingCounts, &QTableWidget::itemSelectionChanged, this, [this] {
        TqvTakeoffItem* item = ChosenCount();
        if (!item)
            return;
        const QSignalBlocker block(cbNewCount);
        cbNewCount->setChecked(false);
        edCountName->setEnabled(false);
        btnColorSwatch->setEnabled(false);
        cbType->setEnabled(false);
        SetSwatchColor(ColorToQColor(item->GetColor()));
        TakeStoredSample(item);
    });
}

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
    Thumbnail->OnResized = [this] {
        if (bUpdatePageImage)
        {
            bUpdatePageImage = false;
            UpdatePageImage(false);
        }
    };
    Thumbnail->OnLeave = [this] {
        if (RegionPageShown())
            btnRegionNext->setFocus();
    };
    Thumbnail->OnEnter = [this] { RefreshRegionButtons(); };

    auto* legend = new QGridLayout;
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
    grdResults->setItemDelegate(new TResultTileDelegate(grdResults));
    grdResults->setSpacing(4);
    connect(grdResults->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdatePageImage(true); });
    lblFoundObject = new QLabel(QStringLiteral("Found Object"), pnlResults);
    lblPickLast = new QLabel(QStringLiteral(" Pick Last "), pnlResults);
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
    connect(tbBand, &QSlider::sliderReleased, this, [this] { FRun->tb_TolderanceMouseUp(tbBand->value()); });
    btnResultsPrev = new QPushButton(QStringLiteral("PREV"), pnlResults);
    btnResultsPrev->hide();
    btnResultsNext = new QPushButton(QStringLiteral("NEXT"), pnlResults);
    btnResultsNext->hide();
    cbFollowSelection = new QCheckBox(QStringLiteral("Follow selection"), pnlResults);
    cbFollowSelection->setChecked(true);
    cbHideInvalid = new QCheckBox(QStringLiteral("Hide invalid results"), pnlResults);
    cbHideInvalid->setChecked(true);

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

void TfrmSymbolCountWizard::BuildLibraryPage()
{
    pnlLibrary = new QWidget;
    lblLibraryTitle = new QLabel(QStringLiteral("Library"), pnlLibrary);
    QFont f = lblLibraryTitle->font();
    f.setBold(true);
    f.setPointSize(13);
    lblLibraryTitle->setFont(f);
    lblLibraryText = new QLabel(LibraryText(), pnlLibrary);
    lblLibraryText->setWordWrap(true);
    btnLibraryCancel = new QPushButton(QStringLiteral("Cancel"), pnlLibrary);
    connect(btnLibraryCancel, &QPushButton::clicked, this, [this] { ShowLibrary(false); });
    auto* layout = new QVBoxLayout(pnlLibrary);
    layout->addWidget(lblLibraryTitle);
    layout->addWidget(lblLibraryText);
    layout->addStretch();
    layout->addWidget(btnLibraryCancel, 0, Qt::AlignCenter);
    Pages->addWidget(pnlLibrary);
}

// ---- The IqvAutoCount operations ---------------------------------------------------------

void TfrmSymbolCountWizard::Execute()
{
    if (!frmSymbolCountWizard)
        TqvForm::Create<TfrmSymbolCountWizard>(MainForm);
    frmSymbolCountWizard->show();
    frmSymbolCountWizard->raise();
    frmSymbolCountWizard->activateWindow();
}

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
            if (self && !self->isVisible())
                self->close();
        });
}

void TfrmSymbolCountWizard::LaunchSearchWithFocusedObject()
{
    // The count handed over: its stored sample is searched for; without one
    // the user defines the sample on the Count page with the count chosen.
    TqvTreeObject* count = RightClickedObject.Get();
    const bool haveSample = count && TakeStoredSample(count);
    if (count)
    {
        LoadExistingCounts();
        ChooseExistingCount(count->GetGUID());
    }
    if (!haveSample && !SampleEditor->Sample.HasSampleLayer())
    {
        SwitchPage(pnlCount);
        show();
        return;
    }
    SwitchPage(pnlResults);
    btnPickSample->hide();
    show();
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
    if (!FShown)
    {
        FShown = true;
        FormShow();
    }
    TqvForm::showEvent(AEvent);
}

void TfrmSymbolCountWizard::FormShow()
{
    LoadRegionsIntoTable();
    setMinimumSize(880, 666);
    if (SettingInt(QStringLiteral("Show_Width"), 0) != 0)
    {
        move(SettingInt(QStringLiteral("Show_Left"), x()), SettingInt(QStringLiteral("Show_Top"), y()));
        resize(SettingInt(QStringLiteral("Show_Width"), 880), SettingInt(QStringLiteral("Show_Height"), 666));
    }
    else
    {
        resize(880, 666);
        QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (screen)
        {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(880 / 2, 666 / 2));
        }
    }
    // A region drawn with the region tool is kept.
    if (!FRegionIsSet)
        RetrieveAutoCountRegion();
    UpdatePageImage(true);

    if (!RightClickedObject.Get())
    {
        edCountName->setText(cNewCount);
        edCountName->selectAll();
    }
    LoadExistingCounts();
    if (grdExistingCounts->rowCount() > 0)
    {
        cbNewCount->setEnabled(true);
        grdExistingCounts->setEnabled(true);
        const QString last = MainForm ? MainForm->sLastAutoCountObjGUID : QString();
        if (!RightClickedObject.Get() && !last.isEmpty() && mt_ROI.RecNo() > 1)
            ChooseExistingCount(last);
    }
    else
    {
        cbNewCount->setEnabled(false);
        grdExistingCounts->setEnabled(false);
    }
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
}

void TfrmSymbolCountWizard::changeEvent(QEvent* AEvent)
{
    TqvForm::changeEvent(AEvent);
    if (AEvent->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TfrmSymbolCountWizard::FormActivate()
{
    if (!bDigitizerRecord)
        return;
    SwitchPage(pnlCount);
    grdExistingCounts->setEnabled(true);
    if (dynamic_cast<TmaRecord*>(CurrentMouseAction()))
        PointerTools()->CancelCurrentTool();
    bDigitizerRecord = false;
    setWindowOpacity(1.0);
}

// ---- Counts -----------------------------------------------------------------------------------

void TfrmSymbolCountWizard::LoadExistingCounts()
{
    const QString chosen = ChosenCount() ? ChosenCount()->GetGUID() : QString();
    const QSignalBlocker block(grdExistingCounts);
    grdExistingCounts->setRowCount(0);
    QList<TqvCount*> counts;
    CollectCounts(WizardJob(Page.Get()), counts);
    for (TqvCount* count : counts)
    {
        const int r = grdExistingCounts->rowCount();
        grdExistingCounts->insertRow(r);
        auto* colour = new QTableWidgetItem;
        colour->setIcon(SwatchIcon(ColorToQColor(count->GetColor())));
        colour->setData(Qt::UserRole, count->GetGUID());
        grdExistingCounts->setItem(r, 0, colour);
        grdExistingCounts->setItem(r, 1, new QTableWidgetItem(count->GetSymbolType()));
        grdExistingCounts->setItem(r, 2, new QTableWidgetItem(count->GetName()));
    }
    if (!chosen.isEmpty())
        for (int r = 0; r < grdExistingCounts->rowCount(); ++r)
            if (grdExistingCounts->item(r, 0)->data(Qt::UserRole).toString() == chosen)
                grdExistingCounts->selectRow(r);
}

bool TfrmSymbolCountWizard::ChooseExistingCount(const QString& AGUID)
{
    for (int r = 0; r < grdExistingCounts->rowCount(); ++r)
        if (grdExistingCounts->item(r, 0)->data(Qt::UserRole).toString().compare(AGUID, Qt::CaseInsensitive) == 0)
        {
            cbNewCount->setChecked(false);
            grdExistingCounts->selectRow(r);
            grdExistingCounts->setCurrentCell(r, 2);
            return true;
        }
    return false;
}

TqvTakeoffItem* TfrmSymbolCountWizard::ChosenCount() const
{
    if (!grdExistingCounts)
        return nullptr;
    const QList<QTableWidgetItem*> selected = grdExistingCounts->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    const QTableWidgetItem* colour = grdExistingCounts->item(selected.first()->row(), 0);
    const QString guid = colour ? colour->data(Qt::UserRole).toString() : QString();
    return dynamic_cast<TqvTakeoffItem*>(GUIDIndex()->Get(guid));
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

void TfrmSymbolCountWizard::SetSwatchColor(const QColor& AColor)
{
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

bool TfrmSymbolCountWizard::ValidateBeforeNavigating(int ATag)
{
    if (ATag != cTagNext)
        return true;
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
        SwitchPage(pnlRegion);
        UpdatePageImage(false);
        if (Page.Get())
            Thumbnail->SetPicture(Page->ImageBuffer32());
        UpdateFocusedRegion();
        UpdateGreenRegionOnThumb();
        const bool isNew = cbNewCount->isChecked();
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
        UpdatePageImage(true);
        break;
    case cTagSearch:
    {
        SwitchPage(pnlResults);
        btnPickSample->hide();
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

void TfrmSymbolCountWizard::SearchCompleted()
{
    // Tiles as large as the first result's picture and its margin.
    if (auto* tiles = dynamic_cast<TResultTileDelegate*>(grdResults->itemDelegate()))
        tiles->Tile = QSize(FRun->nImageWidth + 12, FRun->nImageHeight + 10);
    grdResults->doItemsLayout();
    tbBand->show();
    grdResults->setFocus();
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
        if (grdExistingCounts->rowCount() == 0)
            grdExistingCounts->setEnabled(false);
        edCountName->setFocus();
    }
}

bool TfrmSymbolCountWizard::ColorGridShown() const { return pnlColorGrid && !pnlColorGrid->isHidden(); }

void TfrmSymbolCountWizard::ShowLibrary(bool AShow)
{
    if (AShow)
    {
        FPageBeforeLibrary = Pages->currentWidget();
        SwitchPage(pnlLibrary);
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

bool TfrmSymbolCountWizard::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Key preview: key releases in any of the wizard's controls.
    if (AEvent->type() == QEvent::KeyRelease && AWatched != this && isVisible())
        if (auto* w = qobject_cast<QWidget*>(AWatched); w && w->window() == this)
        {
            auto* key = static_cast<QKeyEvent*>(AEvent);
            if (!key->isAutoRepeat() && HandleKeyUp(key->key(), key->modifiers(), AWatched))
                return true;
        }
    return TqvForm::eventFilter(AWatched, AEvent);
}

bool TfrmSymbolCountWizard::HandleKeyUp(int AKey, Qt::KeyboardModifiers AModifiers, QObject* AReceiver)
{
    if (AKey == Qt::Key_Escape)
    {
        if (ColorGridShown())
            ShowColorGrid(false);
        else if (LibraryPageShown())
            ShowLibrary(false);
        else
            CancelWizard();
        return true;
    }
    if (!RegionPageShown())
        return false;
    if (AKey == Qt::Key_Return || AKey == Qt::Key_Enter)
    {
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

bool TfrmSymbolCountWizard::FormCloseQuery()
{
    SaveSearchRegionsToPage();
    QCoreApplication::processEvents();
    // The window's place is kept but never undone.
    if (TqvSettings* s = Settings())
        WithoutUndo([&] {
            const auto store = [s](const QString& AName, int AValue) {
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
    UpdatePageImage(true);
    PointerTools()->CancelCurrentTool();
    if (TImageForm* view = ActivatedImageForm.data())
        view->setEnabled(true);
    InvalidateAllImageForms();
}

// ---- Localization -----------------------------------------------------------------------------

void TfrmSymbolCountWizard::Localize()
{
    TqvForm::Localize();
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
    text(btnLibraryCancel, 45019);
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
    IqvToolView* active = ActiveImageFormIfAny();
    if (!ABuffer || !active || active->Buffer() != ABuffer || !AConvert)
        return;
    if (FRegionIsSet && bRegionPainting && !SearchRegionToolIsCurrent())
        DrawRegionOfInterest(ABuffer, AConvert, mt_ROI, FRegionOfInterest, RegionPageShown());
    if (!FRun->FDisplayResultSet)
        return;
    const int current = CurrentResult();
    QPainter painter(ABuffer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int row = 0; row < FRun->memResults2.rowCount(); ++row)
    {
        const TqvSearchResult& r = FRun->memResults2.Record(row);
        if (!r.SELECTED || r.Invalid)
            continue;
        const QPointF c = AConvert(QPointF(r.X + r.Width / 2, r.Y + r.Height / 2));
        if (row == current)
        {
            for (const auto& [radius, rgba] : {std::pair{20.0, 0x32FF0000u}, std::pair{15.0, 0x32FFFFFFu},
                                               std::pair{10.0, 0x32FF0000u}})
            {
                painter.setBrush(QColor::fromRgba(rgba));
                QPolygonF circle;
                for (int i = 0; i < 24; ++i)
                    circle << c + QPointF(radius * std::cos(i * M_PI / 12), radius * std::sin(i * M_PI / 12));
                painter.drawPolygon(circle);
            }
        }
        else
        {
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
    if (mt_ROI.LoadedPage() != Page.Get())
        LoadRegionsIntoTable();
    FRegionOfInterest = OrderedRect(ARect);
    FRegionIsSet = true;
    mt_ROI.Focused() = TqvRegionRow::FromRect(FRegionOfInterest);
    if (TqvPage* page = Page.Get())
    {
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
    mt_ROI.ClearAll();
    SetRegionToFullPage(false);
    DrawNonFocusedRegions();
    UpdateGreenRegionOnThumb();
    RefreshRegionButtons();
}

void TfrmSymbolCountWizard::FocusRegion(int ARegion)
{
    mt_ROI.SetRecNo(ARegion);
    UpdateFocusedRegion();
    UpdateGreenRegionOnThumb();
    RefreshRegionButtons();
}

void TfrmSymbolCountWizard::RefreshRegionButtons()
{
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

void TfrmSymbolCountWizard::UpdateFocusedRegion()
{
    if (!mt_ROI.Focused().Empty())
        FRegionOfInterest = mt_ROI.Focused().Rect();
    FRegionIsSet = RegionIsSet(FRegionOfInterest);
    UpdatePageImage(false);
    DrawNonFocusedRegions();
}

void TfrmSymbolCountWizard::ThumbResizing(const QRectF& ARect)
{
    const TFloatRect r = Thumbnail->Mapping().ToPage(ARect.normalized());
    FRegionOfInterest = r;
    FRegionIsSet = RegionIsSet(r);
    mt_ROI.Focused() = TqvRegionRow::FromRect(r);
    bUpdatePageImage = true;
}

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
    const TFloatRect page = Thumbnail->Mapping().ToPage(r);
    FRegionOfInterest = page;
    mt_ROI.Focused() = TqvRegionRow::FromRect(page);
    if (RegionIsSet(page))
        UpdatePageImage(false);
    FRegionIsSet = RegionIsSet(page);
}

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
    static TqvAutoCountService service;
    SetAutoCount(&service);
    static TqvWizardPageSwitch pageSwitch;
    SetPageSwitchListener(&pageSwitch);
}
