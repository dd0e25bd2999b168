/*
 * Offers a panel of colour swatches, a popup that hosts it, and a blocking call that shows the
 * popup and returns the choice. A pick first stores the colour in the panel and then emits
 * ColorPicked; the popup answers by ending the local event loop in which Execute waits, and
 * Execute reads the stored colour back. FLoop is non-null just while a result is awaited, so the
 * first outcome to arrive counts. FInCustomDialog marks the hides that are not a dismissal.
 */
#include "shell/qvColorPicker.h"

#include "model/qvSettings.h"

#include <QApplication>
#include <QColorDialog>
#include <QEventLoop>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

std::function<bool(QWidget* AParent, TColor& AColor)> TqvColorPicker::ChooseCustomColor;

namespace {
constexpr int cColumns = 8;
constexpr int cSwatch = 18;

// The standard grid, row by row, as RGB.
constexpr QRgb cStandardColors[] = {
    0x000000, 0x993300, 0x333300, 0x003300, 0x003366, 0x000080, 0x333399, 0x333333,
    0x800000, 0xFF6600, 0x808000, 0x008000, 0x008080, 0x0000FF, 0x666699, 0x808080,
    0xFF0000, 0xFF9900, 0x99CC00, 0x339966, 0x33CCCC, 0x3366FF, 0x800080, 0x969696,
    0xFF00FF, 0xFFCC00, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x00CCFF, 0x993366, 0xC0C0C0,
    0xFF99CC, 0xFFCC99, 0xFFFF99, 0xCCFFCC, 0xCCFFFF, 0x99CCFF, 0xCC99FF, 0xFFFFFF,
};

// QRgb has red in the high byte and TColor in the low one, so 0x993300 becomes 0x003399.
TColor FromRgb(QRgb ARgb) { return RGBToColor(qRed(ARgb), qGreen(ARgb), qBlue(ARgb)); }

// The 18-pixel pixmap has a 14x14 filled square with a 2-pixel margin around it. The mark's
// 2-pixel pen runs in that margin, so marking covers none of the colour.
QIcon SwatchIcon(TColor AColor, bool AMarked)
{
    QPixmap pixmap(cSwatch, cSwatch);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.fillRect(pixmap.rect().adjusted(2, 2, -2, -2), ColorToQColor(AColor));
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(pixmap.rect().adjusted(2, 2, -3, -3));
    if (AMarked) {
        p.setPen(QPen(Qt::black, 2));
        p.drawRect(pixmap.rect().adjusted(1, 1, -1, -1));
    }
    return QIcon(pixmap);
}
} // namespace

QList<TColor> CustomColorsFromSettings()
{
    QList<TColor> r;
    if (!Settings() || !Settings()->CustomColors)
        return r;
    for (const QString& line : Settings()->CustomColors->Colors()) {
        // Without a "=" the index is -1, so mid(0) takes the whole line as the number.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        bool ok = false;
        const uint value = line.mid(eq + 1).trimmed().toUInt(&ok, 16);
        // The hex digits are already in TColor order and are not swapped: "A=0000FF" gives 255,
        // which is red. Lines that don't parse or exceed 0xFFFFFF are skipped.
        if (ok && value <= 0xFFFFFF)
            r << TColor(value);
    }
    return r;
}

// Moves the popup left or up just far enough to fit: 200 wide at x 1900 in a work area ending at
// 1920, it goes to x 1720.
QPoint ColorPopupPosition(const QPoint& AAt, const QSize& ASize, const QRect& AWorkArea)
{
    QPoint r = AAt;
    // Right and bottom as exclusive edges.
    const int right = AWorkArea.left() + AWorkArea.width();
    const int bottom = AWorkArea.top() + AWorkArea.height();
    if (r.x() + ASize.width() > right)
        r.setX(right - ASize.width());
    if (r.y() + ASize.height() > bottom)
        r.setY(bottom - ASize.height());
    return r;
}

// ---- TqvColorPicker ---------------------------------------------------------------------------

TqvColorPicker::TqvColorPicker(bool AShowNoColor, QWidget* AParent) : QWidget(AParent), FShowNoColor(AShowNoColor)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    // FNoColor stays null without this entry, so its users must check for that.
    if (FShowNoColor) {
        FNoColor = new QPushButton(tr("No Colour"), this);
        FNoColor->setFlat(true);
        connect(FNoColor, &QPushButton::clicked, this, [this] {
            // The selection is stored before the signal, because the popup's Execute takes its
            // result from SelectedColor.
            SetSelectedColor(clNone);
            emit ColorPicked(clNone);
        });
        layout->addWidget(FNoColor);
    }
    auto* grid = new QGridLayout;
    grid->setSpacing(1);
    int i = 0;
    for (const QRgb rgb : cStandardColors) {
        // Index 10 lands in row 1, column 2.
        AddColorButton(grid, i / cColumns, i % cColumns, FromRgb(rgb));
        ++i;
    }
    layout->addLayout(grid);
    // The settings are read once here; custom colours changed later don't appear in an existing
    // picker.
    const QList<TColor> custom = CustomColorsFromSettings();
    if (!custom.isEmpty()) {
        auto* customGrid = new QGridLayout;
        customGrid->setSpacing(1);
        for (int k = 0; k < custom.size(); ++k)
            AddColorButton(customGrid, k / cColumns, k % cColumns, custom.at(k));
        layout->addLayout(customGrid);
    }
    FCustom = new QPushButton(tr("Custom..."), this);
    FCustom->setFlat(true);
    connect(FCustom, &QPushButton::clicked, this, &TqvColorPicker::PickCustom);
    layout->addWidget(FCustom);
}

void TqvColorPicker::AddColorButton(QGridLayout* ALayout, int ARow, int AColumn, TColor AColor)
{
    auto* b = new QToolButton(this);
    b->setAutoRaise(true);
    b->setIconSize(QSize(cSwatch, cSwatch));
    b->setIcon(SwatchIcon(AColor, false));
    // The property is the button's record of its colour: marking, lookup and the popup's Enter key
    // read it back.
    b->setProperty("qvColor", AColor);
    b->setToolTip(ColorToQColor(AColor).name());
    connect(b, &QToolButton::clicked, this, [this, AColor] {
        SetSelectedColor(AColor);
        emit ColorPicked(AColor);
    });
    ALayout->addWidget(b, ARow, AColumn);
    FButtons << b;
}

// Redraws every swatch so that just those equal to the colour are marked; a colour in both the
// standard and the custom grid is marked twice. A colour in neither is still kept as the
// selection, with no swatch marked. No signal is emitted.
void TqvColorPicker::SetSelectedColor(TColor AColor)
{
    FSelected = AColor;
    for (QToolButton* b : FButtons) {
        const TColor c = b->property("qvColor").toInt();
        b->setIcon(SwatchIcon(c, c == AColor));
    }
    if (FNoColor)
        FNoColor->setDefault(AColor == clNone);
}

QList<TColor> TqvColorPicker::Colors() const
{
    QList<TColor> r;
    for (QToolButton* b : FButtons)
        r << b->property("qvColor").toInt();
    return r;
}

// Returns the first match, so the standard grid wins over a custom duplicate.
QToolButton* TqvColorPicker::ColorButton(TColor AColor) const
{
    for (QToolButton* b : FButtons)
        if (b->property("qvColor").toInt() == AColor)
            return b;
    return nullptr;
}

void TqvColorPicker::PickCustom()
{
    // Emitted before the dialog opens, so that the popup can hide first without taking this for a
    // cancel.
    emit CustomColorRequested();
    // The dialog needs a real colour to start from, so "no colour" starts at black.
    TColor color = FSelected == clNone ? clBlack : FSelected;
    // The dialog's window may be closed from code while the dialog runs.
    QPointer<TqvColorPicker> self(this);
    if (ChooseCustomColor) {
        if (!ChooseCustomColor(this, color) || !self)
            return;
    } else {
        // The custom colours of the settings fill the dialog's own slots.
        const QList<TColor> custom = CustomColorsFromSettings();
        for (int k = 0; k < custom.size() && k < QColorDialog::customCount(); ++k)
            QColorDialog::setCustomColor(k, ColorToQColor(custom.at(k)));
        const QColor chosen =
            QColorDialog::getColor(ColorToQColor(color), window(), QString(), QColorDialog::DontUseNativeDialog);
        // An invalid colour means the dialog was cancelled; the selection then stays as it was and
        // nothing is emitted.
        if (!chosen.isValid() || !self)
            return;
        color = QColorToColor(chosen);
    }
    SetSelectedColor(color);
    emit ColorPicked(color);
}

// ---- TqvColorPickerPopup ----------------------------------------------------------------------

TqvColorPickerPopup::TqvColorPickerPopup(bool AShowNoColor, QWidget* AParent)
    : QFrame(AParent, Qt::Popup), FPicker(new TqvColorPicker(AShowNoColor, this))
{
    // ExecuteColorPicker deletes the popup itself after reading the result, so closing must not do
    // it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(FPicker);
    connect(FPicker, &TqvColorPicker::ColorPicked, this, [this] { Finish(true); });
    // The popup steps aside while the custom-colour dialog runs.
    connect(FPicker, &TqvColorPicker::CustomColorRequested, this, [this] {
        FInCustomDialog = true;
        hide();
    });
    // The picker connected PickCustom to this button in its own constructor, so that slot runs
    // first and this one after the dialog has returned. If a colour was chosen, Finish(true) has
    // already cleared FLoop and nothing happens here.
    connect(FPicker->CustomButton(), &QPushButton::clicked, this, [this] {
        // After the dialog: a cancelled dialog cancels the popup.
        FInCustomDialog = false;
        if (FLoop)
            Finish(false);
    });
}

// Releases a waiting Execute when the popup is destroyed under it. The loop lives on Execute's
// stack and still exists at this point.
TqvColorPickerPopup::~TqvColorPickerPopup() { Finish(false); }

void TqvColorPickerPopup::Finish(bool AAccepted)
{
    if (!FLoop)
        return;
    FAccepted = AAccepted;
    QEventLoop* loop = FLoop;
    // Cleared before quitting, so later calls, such as the one from hideEvent, cannot overwrite
    // the result.
    FLoop = nullptr;
    loop->quit();
}

void TqvColorPickerPopup::keyPressEvent(QKeyEvent* AEvent)
{
    switch (AEvent->key()) {
    case Qt::Key_Escape:
        AEvent->accept();
        Finish(false);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        AEvent->accept();
        // Enter on an entry picks it; elsewhere the marked colour stands.
        if (auto* b = qobject_cast<QToolButton*>(focusWidget()); b && b->property("qvColor").isValid())
            FPicker->SetSelectedColor(b->property("qvColor").toInt());
        else if (focusWidget() == FPicker->NoColorButton())
            FPicker->SetSelectedColor(clNone);
        Finish(true);
        return;
    default:
        QFrame::keyPressEvent(AEvent);
    }
}

void TqvColorPickerPopup::hideEvent(QHideEvent* AEvent)
{
    QFrame::hideEvent(AEvent);
    // A click outside closes the popup: dismissed.
    if (!FInCustomDialog)
        Finish(false);
}

bool TqvColorPickerPopup::Execute(const QPoint& AGlobalAt, TColor& AColor)
{
    // Marks the current colour, which is also what Enter returns if nothing else is chosen.
    FPicker->SetSelectedColor(AColor);
    ensurePolished();
    adjustSize();
    QScreen* screen = QGuiApplication::screenAt(AGlobalAt);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const auto place = [&] {
        move(screen ? ColorPopupPosition(AGlobalAt, frameGeometry().size(), screen->availableGeometry()) : AGlobalAt);
    };
    place();
    QEventLoop loop;
    FLoop = &loop;
    FAccepted = false;
    show();
    // Shown, the popup has its final size: placed again with it.
    place();
    setFocus(Qt::PopupFocusReason);
    QPointer<TqvColorPickerPopup> self(this);
    loop.exec();
    // Destroyed while waiting: no member may be touched any more, and AColor is left unchanged.
    if (!self)
        return false;
    // The loop can also end without Finish, for instance when the application quits; the pointer
    // must not outlive the local loop.
    FLoop = nullptr;
    FInCustomDialog = true; // the hide below is no dismissal
    hide();
    FInCustomDialog = false;
    if (!FAccepted)
        return false;
    AColor = FPicker->SelectedColor();
    return true;
}

bool ExecuteColorPicker(QWidget* AOwner, const QPoint& AGlobalAt, TColor& AColor, bool AShowNoColor)
{
    // On the heap: the owner's window may be destroyed while the popup
    // waits, and it deletes the popup with its other children.
    QPointer<TqvColorPickerPopup> popup = new TqvColorPickerPopup(AShowNoColor, AOwner);
    const bool picked = popup->Execute(AGlobalAt, AColor);
    // If the owner has already deleted the popup, the pointer is null and the delete does nothing.
    delete popup.data();
    return picked;
}
