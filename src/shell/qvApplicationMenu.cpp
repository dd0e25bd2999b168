/*
 * Paints a tool button with a centred pixmap and builds a popup frame with two columns: command
 * buttons bound to actions, and a list of recent jobs. Each list entry carries its path as item
 * data beside the text it shows. A mouse click on an entry and a call from code both end in
 * ClickRecentJob, which hides the menu and hands the path out by signal.
 */
#include "shell/qvApplicationMenu.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QVBoxLayout>

// ---- TqvApplicationButton --------------------------------------------------------

TqvApplicationButton::TqvApplicationButton(QWidget* AParent) : QToolButton(AParent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Application menu"));
}

void TqvApplicationButton::SetGlyph(const QPixmap& AGlyph)
{
    FGlyph = AGlyph;
    update();
}

QRect TqvApplicationButton::GlyphRect() const
{
    // The size is in device-independent pixels, as width() and height() are. A 64x64 pixmap with
    // pixel ratio 2 counts as 32x32, so in a 56x50 button it starts at (12, 9).
    const QSize s = FGlyph.deviceIndependentSize().toSize();
    return QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

void TqvApplicationButton::paintEvent(QPaintEvent*)
{
    // The frame of the style's tool button (hover and press), then the glyph
    // unscaled, so it shows exactly as drawn.
    QStylePainter p(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // With icon and text blanked the style paints just the frame, so nothing of its own can show
    // beside or under the glyph.
    option.icon = QIcon();
    option.text.clear();
    p.drawComplexControl(QStyle::CC_ToolButton, option);
    if (!FGlyph.isNull())
        p.drawPixmap(GlyphRect().topLeft(), FGlyph);
}

// ---- TqvApplicationMenu ------------------------------------------------------------

TqvApplicationMenu::TqvApplicationMenu(QWidget* AParent) : QFrame(AParent, Qt::Popup)
{
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* commands = new QWidget(this);
    FCommandsLayout = new QVBoxLayout(commands);
    FCommandsLayout->setContentsMargins(0, 0, 0, 0);
    FCommandsLayout->setSpacing(2);
    // The stretch stays the last item and pushes the buttons to the top; AddCommand relies on it
    // being there.
    FCommandsLayout->addStretch(1);
    layout->addWidget(commands);

    auto* pane = new QWidget(this);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(8, 0, 0, 0);
    FRecentHeader = new QLabel(pane);
    QFont bold = FRecentHeader->font();
    bold.setBold(true);
    FRecentHeader->setFont(bold);
    FRecentJobs = new QListWidget(pane);
    FRecentJobs->setFrameShape(QFrame::NoFrame);
    FRecentJobs->setMinimumWidth(320);
    paneLayout->addWidget(FRecentHeader);
    paneLayout->addWidget(FRecentJobs, 1);
    layout->addWidget(pane, 1);
    connect(FRecentJobs, &QListWidget::itemClicked, this, [this](QListWidgetItem* AItem) {
        ClickRecentJob(FRecentJobs->row(AItem));
    });
}

void TqvApplicationMenu::AddCommand(QAction* AAction)
{
    auto* button = new QToolButton(this);
    button->setDefaultAction(AAction);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(30);
    // The menu goes before the command runs: a command may open a dialog.
    connect(button, &QToolButton::triggered, this, [this] { hide(); });
    // Inserts ahead of the trailing stretch: with one button present the count is 2, so the new
    // one goes in at index 1, after that button.
    FCommandsLayout->insertWidget(FCommandsLayout->count() - 1, button);
    FCommands << AAction;
}

void TqvApplicationMenu::SetRecentHeader(const QString& AText) { FRecentHeader->setText(AText); }
QString TqvApplicationMenu::RecentHeader() const { return FRecentHeader->text(); }
void TqvApplicationMenu::ClearRecentJobs() { FRecentJobs->clear(); }

void TqvApplicationMenu::AddRecentJob(const QString& AText, const QString& APath)
{
    // Constructing the item with the list as parent appends it and gives the list ownership, so
    // ClearRecentJobs also deletes it.
    auto* item = new QListWidgetItem(AText, FRecentJobs);
    item->setData(Qt::UserRole, APath);
    item->setToolTip(APath);
}

int TqvApplicationMenu::RecentJobCount() const { return FRecentJobs->count(); }

QString TqvApplicationMenu::RecentJobText(int AIndex) const
{
    // The list returns null for an index out of range, which becomes an empty string here.
    QListWidgetItem* item = FRecentJobs->item(AIndex);
    return item ? item->text() : QString();
}

QString TqvApplicationMenu::RecentJobPath(int AIndex) const
{
    QListWidgetItem* item = FRecentJobs->item(AIndex);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void TqvApplicationMenu::ClickRecentJob(int AIndex)
{
    if (AIndex < 0 || AIndex >= FRecentJobs->count())
        return;
    // The path is copied before the signal, so a slot may clear or refill the list.
    const QString path = RecentJobPath(AIndex);
    hide();
    emit RecentJobClicked(path);
}

void TqvApplicationMenu::Popup(const QPoint& AGlobalPos)
{
    // Entries may have been added since the last showing, so the size is fitted to the contents
    // before the menu is placed.
    adjustSize();
    move(AGlobalPos);
    show();
}
