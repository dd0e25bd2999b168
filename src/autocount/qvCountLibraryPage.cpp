#include "autocount/qvCountLibraryPage.h"

#include "autocount/qvCountPlacing.h"
#include "base/qvBaseServices.h"
#include "shell/qvColorEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
constexpr TColor cEmptyGrey = TColor(0xB4B1B1);
constexpr TColor cOlive = TColor(0x008080);

QString LibraryPageText()
{
    return QStringLiteral(
        "The Count Library is an external database of frequenly used counts that are used daily from project to "
        "project.  Count definitions can be completely configured to your own preferences, and are very useful when "
        "defining an Auto Count. Click [NEXT] to assign current library count item.");
}

// The pictures of the name column: a ruler for scaled counts, a tally for
// unscaled ones.
QPixmap ScaledIcon(bool AScaled)
{
    QPixmap pixmap(24, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (AScaled)
    {
        p.setPen(QPen(QColor(0x30, 0x60, 0xB0), 1));
        p.setBrush(QColor(0xE8, 0xF0, 0xFF));
        p.drawRect(QRectF(1.5, 4.5, 21, 7));
        for (int x = 4; x < 22; x += 3)
            p.drawLine(QPointF(x + 0.5, 4.5), QPointF(x + 0.5, x % 2 ? 7.5 : 9));
    }
    else
    {
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1.5));
        for (int x = 4; x <= 16; x += 4)
            p.drawLine(QPointF(x, 3), QPointF(x, 13));
        p.drawLine(QPointF(2, 11), QPointF(20, 5));
    }
    return pixmap;
}

// The name column: the scaled or unscaled icon 4 pixels in and 2 down, the
// name 40 pixels in; the current row bold, white on black from 33 pixels in.
class TNameDelegate : public QStyledItemDelegate
{
public:
    TNameDelegate(std::function<bool()> ADisabled, QObject* AParent)
        : QStyledItemDelegate(AParent), FDisabled(std::move(ADisabled))
    {
    }
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        const QRect r = AOption.rect;
        const bool selected = AOption.state & QStyle::State_Selected;
        const bool disabled = FDisabled && FDisabled();
        const QPalette::ColorGroup group = disabled ? QPalette::Disabled : QPalette::Active;
        APainter->save();
        APainter->fillRect(r, disabled ? AOption.palette.color(group, QPalette::Base) : QColor(Qt::white));
        const bool scaled = AIndex.data(Qt::UserRole + 1).toBool();
        APainter->drawPixmap(r.left() + 4, r.top() + 2, ScaledIcon(scaled));
        QFont font = AOption.font;
        QColor ink = disabled ? AOption.palette.color(group, QPalette::Text) : QColor(Qt::black);
        if (selected && !disabled)
        {
            APainter->fillRect(QRect(r.left() + 33, r.top(), r.width() - 33, r.height()), Qt::black);
            font.setPointSize(11);
            font.setBold(true);
            ink = Qt::white;
        }
        else
            font.setPointSize(10);
        APainter->setFont(font);
        APainter->setPen(ink);
        APainter->drawText(r.adjusted(40, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, AIndex.data().toString());
        APainter->restore();
    }

private:
    std::function<bool()> FDisabled;
};

QString Trimmed(QLineEdit* AEdit) { return AEdit->text().trimmed(); }

bool DecimalText(const QString& AText, double& AValue)
{
    bool ok = false;
    AValue = AText.trimmed().toDouble(&ok);
    if (!ok)
        AValue = QLocale().toDouble(AText.trimmed(), &ok);
    return ok && std::isfinite(AValue);
}
} // namespace

QPixmap CountTypeIcon(int AType, QSize ASize)
{
    QPixmap pixmap(ASize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0x40, 0x40, 0x40));
    const QRectF r = QRectF(QPointF(0, 0), QSizeF(ASize)).adjusted(2, 2, -2, -2);
    const QPointF c = r.center();
    switch (AType)
    {
    case 1:
        p.drawPolygon(QPolygonF({QPointF(c.x(), r.top()), r.bottomRight(), r.bottomLeft()}));
        break;
    case 2:
        p.drawPolygon(QPolygonF({QPointF(c.x(), r.top()), QPointF(r.right(), c.y()), QPointF(c.x(), r.bottom()),
                                 QPointF(r.left(), c.y())}));
        break;
    case 3:
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 3));
        p.drawLine(QPointF(c.x(), r.top()), QPointF(c.x(), r.bottom()));
        p.drawLine(QPointF(r.left(), c.y()), QPointF(r.right(), c.y()));
        break;
    case 4: p.drawRect(r); break;
    default: p.drawEllipse(r); break;
    }
    return pixmap;
}

QPixmap ColorSwatch(const QColor& AColor, QSize ASize)
{
    QPixmap pixmap(ASize);
    pixmap.fill(AColor);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.drawRect(0, 0, ASize.width() - 1, ASize.height() - 1);
    return pixmap;
}

TqvCountLibraryPage::TqvCountLibraryPage(TqvCountLibrary* ALibrary, QWidget* AParent) : QWidget(AParent), FLib(ALibrary)
{
    lblTitle = new QLabel(QStringLiteral("Library"), this);
    QFont f = lblTitle->font();
    f.setBold(true);
    f.setPointSize(13);
    lblTitle->setFont(f);
    lblText = new QLabel(LibraryPageText(), this);
    lblText->setWordWrap(true);

    lblCountsTitle = new QLabel(QStringLiteral("     Pre-Defined Counts"), this);
    lblSearch = new QLabel(QStringLiteral("Search Filter :"), this);
    edSearch = new QLineEdit(this);
    btnClear = new QPushButton(QStringLiteral("Clear"), this);
    grdCounts = new QTableWidget(0, 3, this);
    grdCounts->horizontalHeader()->hide();
    grdCounts->verticalHeader()->hide();
    grdCounts->setColumnWidth(0, 40);
    grdCounts->setColumnWidth(1, 28);
    grdCounts->horizontalHeader()->setStretchLastSection(true);
    grdCounts->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdCounts->setSelectionMode(QAbstractItemView::SingleSelection);
    grdCounts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdCounts->setShowGrid(false);
    grdCounts->verticalHeader()->setDefaultSectionSize(22);
    grdCounts->setItemDelegateForColumn(2, new TNameDelegate([this] { return NewCountTicked && NewCountTicked(); }, grdCounts));
    grdCounts->setContextMenuPolicy(Qt::CustomContextMenu);
    grdCounts->installEventFilter(this);

    lblName = new QLabel(QStringLiteral("Count Name"), this);
    edName = new QLineEdit(this);
    edName->setMaxLength(cLibCountNameWidth - cScaledPrefix.size());
    edName->installEventFilter(this);
    btnSwatch = new QToolButton(this);
    btnSwatch->setIconSize(QSize(28, 20));
    btnColor = new QPushButton(QStringLiteral("..."), this);
    btnColor->setFixedWidth(28);
    cbType = new QComboBox(this);
    for (int i = 0; i < CountTypeNames().size(); ++i)
        cbType->addItem(QIcon(CountTypeIcon(i)), CountTypeNames()[i]);
    lblScale = new QLabel(QStringLiteral("Scale Count Objects"), this);
    cbScaled = new QCheckBox(QStringLiteral("Scaled"), this);
    lblWidth = new QLabel(QStringLiteral("Width :"), this);
    edWidth = new QLineEdit(this);
    lblLength = new QLabel(QStringLiteral("Length :"), this);
    edLength = new QLineEdit(this);
    lblScaledPicture = new QLabel(this);
    btnAdd = new QPushButton(QStringLiteral("Add"), this);
    btnEdit = new QPushButton(QStringLiteral("Edit"), this);
    btnOmit = new QPushButton(QStringLiteral("Omit"), this);
    btnApply = new QPushButton(QStringLiteral("Apply"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);

    lblCategories = new QLabel(QStringLiteral("Categories"), this);
    cbCategories = new QComboBox(this);
    edCategory = new QLineEdit(this);
    edCategory->setMaxLength(cLibCategoryNameWidth);
    edCategory->hide();
    edCategory->installEventFilter(this);
    btnCatAdd = new QPushButton(QStringLiteral("Add"), this);
    btnCatOmit = new QPushButton(QStringLiteral("Omit"), this);
    btnPrev = new QPushButton(QStringLiteral("PREV"), this);
    btnNext = new QPushButton(QStringLiteral("NEXT"), this);

    mnuCounts = new QMenu(this);
    QAction* miAdd = mnuCounts->addAction(QStringLiteral("Add"), this, [this] { AddClick(); });
    QAction* miEdit = mnuCounts->addAction(QStringLiteral("Edit"), this, [this] { EditClick(); });
    QAction* miOmit = mnuCounts->addAction(QStringLiteral("Omit"), this, [this] { OmitClick(); });
    mnuCounts->addSeparator();
    QAction* miSet = mnuCounts->addAction(QStringLiteral("SET"), this, [this] { TakeCount(); });
    connect(mnuCounts, &QMenu::aboutToShow, this, [=, this] {
        miAdd->setEnabled(btnAdd->isEnabled());
        miEdit->setEnabled(btnEdit->isEnabled());
        miOmit->setEnabled(btnOmit->isEnabled());
        miSet->setEnabled(btnNext->isEnabled());
    });
    connect(grdCounts, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& AAt) { mnuCounts->popup(grdCounts->viewport()->mapToGlobal(AAt)); });

    // Layout.
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(lblSearch);
    filterRow->addWidget(edSearch, 1);
    filterRow->addWidget(btnClear);
    auto* left = new QVBoxLayout;
    left->addWidget(lblCountsTitle);
    left->addLayout(filterRow);
    left->addWidget(grdCounts, 1);
    auto* fields = new QGridLayout;
    fields->addWidget(lblName, 0, 0);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(edName, 1);
    nameRow->addWidget(btnSwatch);
    nameRow->addWidget(btnColor);
    nameRow->addWidget(cbType);
    fields->addLayout(nameRow, 0, 1);
    fields->addWidget(lblScale, 1, 0);
    auto* scaleRow = new QHBoxLayout;
    scaleRow->addWidget(cbScaled);
    scaleRow->addWidget(lblWidth);
    scaleRow->addWidget(edWidth);
    scaleRow->addWidget(lblLength);
    scaleRow->addWidget(edLength);
    scaleRow->addWidget(lblScaledPicture);
    fields->addLayout(scaleRow, 1, 1);
    auto* countButtons = new QHBoxLayout;
    for (QPushButton* b : {btnAdd, btnEdit, btnOmit, btnApply, btnCancel})
        countButtons->addWidget(b);
    countButtons->addStretch();
    left->addLayout(fields);
    left->addLayout(countButtons);
    auto* right = new QVBoxLayout;
    right->addWidget(lblCategories);
    right->addWidget(cbCategories);
    right->addWidget(edCategory);
    auto* catButtons = new QHBoxLayout;
    catButtons->addWidget(btnCatAdd);
    catButtons->addWidget(btnCatOmit);
    right->addLayout(catButtons);
    right->addStretch();
    auto* body = new QHBoxLayout;
    body->addLayout(left, 3);
    body->addLayout(right, 1);
    auto* nav = new QHBoxLayout;
    nav->addStretch();
    nav->addWidget(btnPrev);
    nav->addWidget(btnNext);
    nav->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle);
    layout->addWidget(lblText);
    layout->addLayout(body, 1);
    layout->addLayout(nav);

    // Handlers.
    connect(edSearch, &QLineEdit::textChanged, this, [this] { ShowCounts(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { edSearch->clear(); });
    connect(cbCategories, &QComboBox::currentIndexChanged, this, [this] {
        if (FFilling)
            return;
        const QSignalBlocker block(edSearch);
        edSearch->clear();
        ShowCounts();
    });
    connect(grdCounts, &QTableWidget::currentCellChanged, this, [this] {
        if (!FFilling)
            ShowCurrent();
    });
    connect(grdCounts, &QTableWidget::cellDoubleClicked, this, [this] { TakeCount(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { EditClick(); });
    connect(btnOmit, &QPushButton::clicked, this, [this] { OmitClick(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { ApplyClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    connect(btnCatAdd, &QPushButton::clicked, this, [this] {
        if (FMode == lmCategory)
            CategoryPostClick();
        else
            CategoryAddClick();
    });
    connect(btnCatOmit, &QPushButton::clicked, this, [this] {
        if (FMode == lmCategory)
            CategoryCancelClick();
        else
            CategoryOmitClick();
    });
    connect(btnNext, &QPushButton::clicked, this, [this] { TakeCount(); });
    connect(btnPrev, &QPushButton::clicked, this, [this] { PrevClick(); });
    connect(cbScaled, &QCheckBox::clicked, this, [this](bool AOn) { ScaledClick(AOn); });
    connect(btnSwatch, &QToolButton::clicked, this, [this] { PickColor(); });
    connect(btnColor, &QPushButton::clicked, this, [this] { PickColor(); });

    FillCategories(QString());
    ShowCounts();
    SetBrowseStates();
}

// ---- Showing ------------------------------------------------------------------------------------

void TqvCountLibraryPage::FillCategories(const QString& ASelectGUID)
{
    FFilling = true;
    cbCategories->clear();
    for (const TqvLibCategory& c : FLib->mem_Categories)
        cbCategories->addItem(c.NAME, c.GUID);
    if (cbCategories->count() == 0)
    {
        cbCategories->addItem(QStringLiteral("< empty >"), QString());
        cbCategories->setEnabled(false);
    }
    else
    {
        const int at = ASelectGUID.isEmpty() ? -1 : cbCategories->findData(ASelectGUID);
        cbCategories->setCurrentIndex(at < 0 ? 0 : at);
        cbCategories->setEnabled(FMode == lmBrowse);
    }
    FFilling = false;
}

QString TqvCountLibraryPage::SelectedCategory() const { return cbCategories->currentData().toString(); }

int TqvCountLibraryPage::CurrentCount() const
{
    const int row = grdCounts->currentRow();
    return row >= 0 && row < int(FShown.size()) ? FShown[size_t(row)] : -1;
}

void TqvCountLibraryPage::SelectCount(int ACountRow)
{
    for (int r = 0; r < int(FShown.size()); ++r)
        if (FShown[size_t(r)] == ACountRow)
        {
            grdCounts->setCurrentCell(r, 2);
            return;
        }
}

void TqvCountLibraryPage::ShowCounts()
{
    const int current = CurrentCount();
    FFilling = true;
    FShown = FLib->CountsOf(SelectedCategory(), edSearch->text());
    grdCounts->setRowCount(int(FShown.size()));
    for (int r = 0; r < int(FShown.size()); ++r)
    {
        const TqvLibCount& c = FLib->mem_Counts[size_t(FShown[size_t(r)])];
        auto* colour = new QTableWidgetItem;
        colour->setData(Qt::DecorationRole, ColorSwatch(ColorToQColor(TColor(c.COLOR)), QSize(28, 16)));
        grdCounts->setItem(r, 0, colour);
        auto* type = new QTableWidgetItem;
        type->setData(Qt::DecorationRole, CountTypeIcon(c.TYPE));
        grdCounts->setItem(r, 1, type);
        auto* name = new QTableWidgetItem(LibNameWithoutPrefix(c.NAME));
        name->setData(Qt::UserRole + 1, c.NAME.contains(cScaledPrefix, Qt::CaseInsensitive));
        grdCounts->setItem(r, 2, name);
    }
    int row = 0;
    for (int r = 0; r < int(FShown.size()); ++r)
        if (FShown[size_t(r)] == current)
            row = r;
    if (!FShown.empty())
        grdCounts->setCurrentCell(row, 2);
    FFilling = false;
    ShowCurrent();
}

void TqvCountLibraryPage::ShowCurrent()
{
    if (FMode != lmBrowse)
        return;
    const int at = CurrentCount();
    const bool none = at < 0 || FLib->mem_Counts[size_t(at)].NAME.isEmpty();
    if (none)
    {
        edName->setText(QStringLiteral("< empty >"));
        SetSwatch(ColorToQColor(cEmptyGrey));
        cbType->hide();
        cbScaled->setChecked(false);
        edWidth->setText(QStringLiteral("0.0"));
        edLength->setText(QStringLiteral("0.0"));
    }
    else
    {
        const TqvLibCount& c = FLib->mem_Counts[size_t(at)];
        edName->setText(LibNameWithoutPrefix(c.NAME));
        SetSwatch(ColorToQColor(TColor(c.COLOR)));
        cbType->show();
        cbType->setCurrentIndex(c.TYPE);
        cbScaled->setChecked(c.SCALED);
        edWidth->setText(LibFloatText(c.SC_WIDTH));
        edLength->setText(LibFloatText(c.SC_LENGTH));
    }
    lblScaledPicture->setPixmap(ScaledIcon(!none && cbScaled->isChecked()));
    grdCounts->setEnabled(!none);
    lblCountsTitle->setEnabled(!none);
    btnEdit->setEnabled(!none);
    btnOmit->setEnabled(!none);
    btnNext->setEnabled(!none);
    btnCatOmit->setEnabled(none && !FLib->mem_Categories.empty());
}

void TqvCountLibraryPage::SetSwatch(const QColor& AColor)
{
    FSwatch = AColor;
    // The swatch shows its colour also while the button is disabled.
    QIcon icon;
    const QPixmap swatch = ColorSwatch(AColor);
    icon.addPixmap(swatch, QIcon::Normal);
    icon.addPixmap(swatch, QIcon::Disabled);
    btnSwatch->setIcon(icon);
}

void TqvCountLibraryPage::SetBrowseStates()
{
    FMode = lmBrowse;
    for (QWidget* w : std::initializer_list<QWidget*>{edName, cbType, cbScaled, edWidth, edLength, btnSwatch, btnColor,
                                                      btnApply, btnCancel})
        w->setEnabled(false);
    const bool haveCategories = !FLib->mem_Categories.empty();
    cbCategories->setEnabled(haveCategories);
    btnCatAdd->setEnabled(true);
    btnAdd->setEnabled(haveCategories);
    btnPrev->setEnabled(true);
    lblSearch->setEnabled(true);
    edSearch->setEnabled(true);
    btnClear->setEnabled(true);
    ShowCurrent();
    if (!haveCategories)
        btnCatOmit->setEnabled(false);
}

void TqvCountLibraryPage::Open()
{
    FillCategories(FLib->sLastCatGUID);
    ShowCounts();
    if (!FShown.empty())
        grdCounts->setCurrentCell(0, 2);
    SetBrowseStates();
    grdCounts->setFocus();
}

// ---- Counts -------------------------------------------------------------------------------------

void TqvCountLibraryPage::EnterCountMode(TMode AMode)
{
    FMode = AMode;
    for (QWidget* w : std::initializer_list<QWidget*>{edName, cbType, cbScaled, btnSwatch, btnColor, btnApply, btnCancel})
        w->setEnabled(true);
    cbType->show();
    edWidth->setEnabled(cbScaled->isChecked());
    edLength->setEnabled(cbScaled->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{cbCategories, btnCatAdd, btnCatOmit, grdCounts, btnAdd, btnEdit,
                                                      btnOmit, btnNext, btnPrev})
        w->setEnabled(false);
    edName->setFocus();
}

void TqvCountLibraryPage::AddClick()
{
    if (FMode != lmBrowse || FLib->mem_Categories.empty())
        return;
    cbScaled->setChecked(true);
    edWidth->setText(QStringLiteral("1.0"));
    edLength->setText(QStringLiteral("1.0"));
    edName->clear();
    SetSwatch(ColorToQColor(cOlive));
    cbType->setCurrentIndex(0);
    EnterCountMode(lmCountAdd);
}

void TqvCountLibraryPage::EditClick()
{
    if (FMode != lmBrowse || CurrentCount() < 0)
        return;
    ShowCurrent();
    EnterCountMode(lmCountEdit);
}

void TqvCountLibraryPage::ScaledClick(bool AChecked)
{
    edWidth->setEnabled(AChecked);
    edLength->setEnabled(AChecked);
    edWidth->setText(AChecked ? QStringLiteral("1.0") : QStringLiteral("0"));
    edLength->setText(AChecked ? QStringLiteral("1.0") : QStringLiteral("0"));
    lblScaledPicture->setPixmap(ScaledIcon(AChecked));
}

bool TqvCountLibraryPage::ApplyClick()
{
    if (FMode != lmCountAdd && FMode != lmCountEdit)
        return false;
    const QString name = Trimmed(edName);
    double width = 0, length = 0;
    if (!DecimalText(edWidth->text(), width) || !DecimalText(edLength->text(), length))
    {
        DialogService()->MessageDlg(QStringLiteral("Width and Length must be decimal numbers.  "), mtError, mbOK);
        (DecimalText(edWidth->text(), width) ? edLength : edWidth)->setFocus();
        return false;
    }
    const QString category = SelectedCategory();
    const bool scaled = cbScaled->isChecked();
    const QString stored = LibStoredName(name, scaled);
    int row = CurrentCount();
    if (FMode == lmCountAdd)
    {
        if (FLib->CountByName(category, stored) >= 0)
        {
            DialogService()->MessageDlg(QStringLiteral("Name already exist in current category.  "), mtError, mbOK);
            Save();
            edName->setFocus();
            return false;
        }
        FLib->mem_Counts.push_back({});
        row = int(FLib->mem_Counts.size()) - 1;
    }
    if (row < 0)
        return false;
    TqvLibCount& c = FLib->mem_Counts[size_t(row)];
    c.CAT_GUID = category;
    c.NAME = stored;
    c.TYPE = cbType->currentIndex();
    c.COLOR = QColorToColor(FSwatch);
    c.SCALED = scaled;
    c.SC_WIDTH = width;
    c.SC_LENGTH = length;
    Save();
    CancelClick();
    SelectCount(row);
    return true;
}

void TqvCountLibraryPage::CancelClick()
{
    SetBrowseStates();
    ShowCounts();
    if (grdCounts->isVisible())
        grdCounts->setFocus();
}

void TqvCountLibraryPage::OmitClick()
{
    const int at = CurrentCount();
    if (FMode != lmBrowse || at < 0)
        return;
    if (DialogService()->MessageDlg(QStringLiteral("Are you sure you want to delete?  "), mtWarning, mbYes | mbNo) != mrYes)
        return;
    FLib->mem_Counts.erase(FLib->mem_Counts.begin() + at);
    Save();
    ShowCounts();
}

// ---- Categories ---------------------------------------------------------------------------------

void TqvCountLibraryPage::CategoryAddClick()
{
    if (FMode != lmBrowse)
        return;
    FMode = lmCategory;
    cbCategories->hide();
    edCategory->clear();
    edCategory->show();
    btnCatAdd->setText(QStringLiteral("Post"));
    btnCatOmit->setText(QStringLiteral("Cancel"));
    btnCatOmit->setFixedWidth(67);
    btnCatOmit->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{grdCounts, btnNext, btnPrev, edName, cbType, cbScaled, edWidth,
                                                      edLength, btnSwatch, btnColor, btnAdd, btnEdit, btnOmit, btnApply,
                                                      btnCancel, edSearch, btnClear})
        w->setEnabled(false);
    edCategory->setFocus();
}

bool TqvCountLibraryPage::CategoryPostClick()
{
    if (FMode != lmCategory)
        return false;
    const QString name = Trimmed(edCategory);
    edCategory->setText(name);
    if (name.isEmpty())
    {
        edCategory->setFocus();
        return false;
    }
    if (FLib->CategoryByName(name) >= 0)
    {
        DialogService()->MessageDlg(QStringLiteral("There is a Library Category already assigned with specified    \r\n"
                                                   "name.  Please select another.   "),
                                    mtError, mbOK);
        edCategory->setFocus();
        edCategory->selectAll();
        return false;
    }
    const int at = FLib->AddCategory(name);
    FillCategories(FLib->mem_Categories[size_t(at)].GUID);
    CategoryCancelClick();
    ShowCounts();
    Save();
    return true;
}

void TqvCountLibraryPage::CategoryCancelClick()
{
    edCategory->hide();
    cbCategories->show();
    btnCatAdd->setText(QStringLiteral("Add"));
    btnCatOmit->setText(QStringLiteral("Omit"));
    btnCatOmit->setMinimumWidth(0);
    btnCatOmit->setMaximumWidth(QWIDGETSIZE_MAX);
    btnCatOmit->setFixedWidth(btnCatAdd->sizeHint().width());
    SetBrowseStates();
    ShowCounts();
    if (grdCounts->isEnabled() && grdCounts->isVisible())
        grdCounts->setFocus();
    else
        btnPrev->setFocus();
}

void TqvCountLibraryPage::CategoryOmitClick()
{
    const QString category = SelectedCategory();
    const int at = FLib->CategoryIndex(category);
    if (FMode != lmBrowse || at < 0)
        return;
    if (!FLib->CountsOf(category).empty())
    {
        btnCatOmit->setEnabled(false);
        DialogService()->MessageDlg(QStringLiteral("Category already contains count objects.  These must be deleted    "
                                                   "\r\nbefore the category can be omitted.   "),
                                    mtError, mbOK);
        return;
    }
    if (DialogService()->MessageDlg(QStringLiteral("Are you sure you want to delete category?  "), mtWarning,
                                    mbYes | mbNo) != mrYes)
        return;
    FLib->mem_Categories.erase(FLib->mem_Categories.begin() + at);
    FillCategories(QString());
    Save();
    ShowCounts();
    SetBrowseStates();
}

// ---- Taking a count -------------------------------------------------------------------------------

void TqvCountLibraryPage::TakeCount()
{
    if (FMode != lmBrowse)
        return;
    const int at = CurrentCount();
    if (FLib->CountsOf(SelectedCategory()).empty() || at < 0)
    {
        QApplication::beep();
        return;
    }
    setUpdatesEnabled(false);
    FLib->sLastCatGUID = SelectedCategory();
    const TqvLibCount count = FLib->mem_Counts[size_t(at)];
    if (OnTakeCount)
        OnTakeCount(count);
    edSearch->clear();
    setUpdatesEnabled(true);
}

void TqvCountLibraryPage::PrevClick()
{
    edSearch->clear();
    if (btnPrev->isEnabled() && OnExit)
        OnExit();
}

void TqvCountLibraryPage::AddCountToCategory(const QString& ACatGUID, const QString& AName, int64_t AColor, int AType)
{
    int row = FLib->CountByName(ACatGUID, AName);
    if (row >= 0)
    {
        if (DialogService()->MessageDlg(QStringLiteral("Count object already exists in current category.\r"
                                                       "Do you want to overwrite it?  "),
                                        mtWarning, mbYes | mbNo) != mrYes)
            return;
    }
    else
    {
        FLib->mem_Counts.push_back({ACatGUID, QString(), 0, 0, false, 0, 0});
        row = int(FLib->mem_Counts.size()) - 1;
    }
    TqvLibCount& c = FLib->mem_Counts[size_t(row)];
    c.NAME = AName.left(cLibCountNameWidth);
    c.COLOR = AColor;
    c.TYPE = AType;
    Save();
    ShowCounts();
    DialogService()->MessageDlg(QStringLiteral("Count object added to library.  "), mtInformation, mbOK);
}

// ---- Helpers ------------------------------------------------------------------------------------

void TqvCountLibraryPage::Save()
{
    FLib->sLastCatGUID = SelectedCategory();
    if (!FLib->SaveLibraryDat())
        DialogService()->MessageDlg(FLib->SaveError, mtError, mbOK);
}

void TqvCountLibraryPage::PickColor()
{
    if (FMode != lmCountAdd && FMode != lmCountEdit)
        return;
    TColor colour = QColorToColor(FSwatch);
    if (TqvColorEdit::PickColor && TqvColorEdit::PickColor(this, colour))
        SetSwatch(ColorToQColor(colour));
}

bool TqvCountLibraryPage::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::KeyPress)
    {
        const int key = static_cast<QKeyEvent*>(AEvent)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (enter && AWatched == edName && !Trimmed(edName).isEmpty())
        {
            ApplyClick();
            return true;
        }
        if (enter && AWatched == edCategory && !Trimmed(edCategory).isEmpty())
        {
            CategoryPostClick();
            return true;
        }
        if (enter && AWatched == grdCounts)
        {
            TakeCount();
            return true;
        }
    }
    if (AEvent->type() == QEvent::FocusIn && AWatched == grdCounts && OnEnterCountList)
        OnEnterCountList();
    return QWidget::eventFilter(AWatched, AEvent);
}
