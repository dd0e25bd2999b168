/*
 * Turns a small search line into a drop-down that searches templates, existing items and commands
 * side by side. The keyboard stays with the box: keyPressEvent opens the popup, offers each key to
 * EditKeyDown and EditKeyPress, and feeds the rest to the popup's own edit, whose text change
 * restarts three TqvSearchRun objects. Each run works in short slices on the event loop and fills
 * its own list. Enter acts on the current row of the focused list, and the popup closes before the
 * command or object is launched. FCopyingText keeps text set by code from starting a search.
 */
#include "shell/forms/qvSearchBox.h"

#include "base/qvTypedCharacter.h"
#include "base/qvWindows.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "pages/qvGraphic.h"
#include "pages/qvTakeoffItems.h"
#include "shell/forms/qvDockForm.h"
#include "shell/forms/qvForm.h"
#include "shell/qvKeyRouting.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRegion>
#include <QSizeGrip>
#include <QTimer>

namespace {
// The strip right of the edit that the popup's shape leaves out, relative
// to the popup (the caption strip shows through it).
const QRect cCutOut(QPoint(68, 0), QPoint(1000, 20));
constexpr int cEditWidth = 70;
// Matches the height of the cut-out above, whose rows 0 to 20 are both included and make 21.
constexpr int cEditHeight = 21;
constexpr int cHeaderHeight = 20;

bool isShortcut(const QKeyEvent* AEvent, int AShortCut)
{
    if (AShortCut <= 0)
        return false;
    int key = 0;
    TShiftState shift = 0;
    ShortCutToKey(uint16_t(AShortCut), key, shift);
    // Both sides are reduced to Shift, Alt and Ctrl, so other bits of the shift state do not spoil
    // a match. A shortcut of zero or less has already been turned away as none.
    const TShiftState mods = ssShift | ssAlt | ssCtrl;
    return KeyEventVirtualKey(AEvent) == key && (KeyEventShift(AEvent) & mods) == (shift & mods);
}

// The popup's edit: keys typed in the box are fed to it.
class TInnerEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    // keyPressEvent is protected in QLineEdit. Calling it directly lets the edit handle a key
    // although it never has the focus.
    void Feed(QKeyEvent* AEvent) { keyPressEvent(AEvent); }
};
}

// ---- Rows and painters ---------------------------------------------------------------------

TqvSearchRow::TqvSearchRow(const TqvSearchMatch& AMatch)
    : Object(AMatch.Object), Command(AMatch.Command), Form(AMatch.Form)
{
    if (AMatch.Object)
        setText(0, AMatch.Object->GetName());
    else if (AMatch.Command) {
        // The ampersand marks the mnemonic in an action's text: "&Open" is listed as "Open".
        QString caption = AMatch.Command->text();
        setText(0, caption.remove(QLatin1Char('&')));
    }
}

void TqvSearchBoxListBoxPainter::initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const
{
    QStyledItemDelegate::initStyleOption(AOption, AIndex);
    // Every row has room for a 16 x 16 icon, drawn by paint.
    AOption->features |= QStyleOptionViewItem::HasDecoration;
    AOption->decorationSize = QSize(16, 16);
    // With the space reserved and the icon empty, the base class paints background and text only,
    // and the texts line up whether or not a row has a picture.
    AOption->icon = QIcon();
}

namespace {
// The cast relies on the rows being TqvSearchRow objects, as AddNode and AddNodes make them. The
// lists are flat, so the index's row is the top-level number.
TqvSearchRow* rowOf(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex)
{
    auto* tree = qobject_cast<const QTreeWidget*>(AOption.widget);
    if (!tree)
        return nullptr;
    return static_cast<TqvSearchRow*>(tree->topLevelItem(AIndex.row()));
}

QRect iconCell(const QStyleOptionViewItem& AOption, const QStyledItemDelegate* ADelegate, const QModelIndex& AIndex)
{
    // paint receives the option without the changes of initStyleOption, so the decoration is asked
    // for again here; otherwise the style would reserve no place for it. The icon is centred in
    // that place: a cell of 20 x 18 at (4, 10) puts it at (6, 11).
    QStyleOptionViewItem opt = AOption;
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    opt.features |= QStyleOptionViewItem::HasDecoration;
    opt.decorationSize = QSize(16, 16);
    Q_UNUSED(ADelegate);
    Q_UNUSED(AIndex);
    const QRect cell = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, w);
    return QRect(cell.left() + (cell.width() - 16) / 2, cell.top() + (cell.height() - 16) / 2, 16, 16);
}
}

void TqvSearchBoxListBoxPainter::paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
                                        const QModelIndex& AIndex) const
{
    QStyledItemDelegate::paint(APainter, AOption, AIndex);
    TqvSearchRow* row = rowOf(AOption, AIndex);
    TqvTreeObject* o = row ? row->Object.Get() : nullptr;
    if (!o)
        return;
    try {
        if (TqvGraphic* icon = o->Icon())
            icon->Draw(*APainter, QRectF(iconCell(AOption, this, AIndex)));
    } catch (const std::exception&) {
        // A picture that cannot be drawn leaves the cell empty.
    }
}

void TqvCommandsListBoxPainter::paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
                                       const QModelIndex& AIndex) const
{
    QStyledItemDelegate::paint(APainter, AOption, AIndex);
    TqvSearchRow* row = rowOf(AOption, AIndex);
    QAction* a = row ? row->Command.data() : nullptr;
    // A QAction's icon stands for both the glyph and the image-list entry.
    if (a && !a->icon().isNull())
        a->icon().paint(APainter, iconCell(AOption, this, AIndex));
}

// ---- TqvSearchBoxListBox ------------------------------------------------------------------------

TqvSearchBoxListBox::TqvSearchBoxListBox(QWidget* AParent) : QTreeWidget(AParent)
{
    setColumnCount(1);
    setHeaderLabels({QStringLiteral("Name")});
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setIconSize(QSize(16, 16));
    // The box keeps the keyboard; the lists only take clicks.
    setFocusPolicy(Qt::NoFocus);
    setItemDelegate(new TqvSearchBoxListBoxPainter(this));
}

void TqvSearchBoxListBox::AddNode(const TqvSearchMatch& AMatch) { addTopLevelItem(new TqvSearchRow(AMatch)); }

void TqvSearchBoxListBox::AddNodes(const QList<TqvSearchMatch>& AMatches)
{
    if (AMatches.isEmpty())
        return;
    QList<QTreeWidgetItem*> rows;
    rows.reserve(AMatches.size());
    for (const TqvSearchMatch& m : AMatches)
        rows << new TqvSearchRow(m);
    // One insertion for the whole batch spares the view an update for each row.
    addTopLevelItems(rows);
}

int TqvSearchBoxListBox::FocusedIndex() const
{
    QTreeWidgetItem* item = currentItem();
    return item ? indexOfTopLevelItem(item) : -1;
}

void TqvSearchBoxListBox::FocusRow(int AIndex)
{
    // Callers rely on this check: they ask for row 0 without looking whether the list is empty.
    if (AIndex < 0 || AIndex >= RowCount())
        return;
    setCurrentItem(topLevelItem(AIndex));
    scrollToItem(topLevelItem(AIndex));
}

QStringList TqvSearchBoxListBox::Texts() const
{
    QStringList r;
    for (int i = 0; i < RowCount(); ++i)
        r << topLevelItem(i)->text(0);
    return r;
}

void TqvSearchBoxListBox::SetSelectionStyle(const QColor& ABack, const QColor& AText)
{
    QPalette p = palette();
    // The popup does not take activation, so its lists are normally drawn in the inactive colours;
    // setting both groups gives the same look either way.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Highlight, ABack);
        p.setColor(g, QPalette::HighlightedText, AText);
    }
    setPalette(p);
}

TqvCommandsListBox::TqvCommandsListBox(QWidget* AParent) : TqvSearchBoxListBox(AParent)
{
    // Takes the place of the painter set by the base constructor, which stays a child of the list
    // and is freed with it.
    setItemDelegate(new TqvCommandsListBoxPainter(this));
}

// ---- TqvSearchRun ---------------------------------------------------------------------------------

int TqvSearchRun::SliceBudget = 8;

TqvSearchRun::TqvSearchRun(TqvSearchBoxListBox* AListBox, TFactory AFactory, QObject* AParent)
    : QObject(AParent), FListBox(AListBox), FFactory(std::move(AFactory))
{
}

void TqvSearchRun::Go(const QString& ASearch)
{
    // A new generation: slices of the old one find their number stale and
    // add nothing.
    ++FGeneration;
    FSearch = ASearch;
    FWalk.reset();
    FActive = true;
    FCurrentLongest = 0;
    if (FListBox)
        FListBox->clear();
    // The number is captured by value for the comparison in Slice. When "a" and "ab" are typed
    // quickly, the first as generation 1 and the second as 2, the slice queued for "a" finds 2 in
    // FGeneration and returns.
    const uint64_t generation = FGeneration;
    QTimer::singleShot(0, this, [this, generation] { Slice(generation); });
}

void TqvSearchRun::Stop()
{
    // A slice that is already queued stays queued, but the new number makes it return at once. A
    // stopped search therefore emits no Finished.
    ++FGeneration;
    FActive = false;
    FWalk.reset();
}

void TqvSearchRun::Slice(uint64_t AGeneration)
{
    if (AGeneration != FGeneration)
        return;
    if (!FListBox) {
        FActive = false;
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // The walk is made in the first slice, so that keystrokes typed faster
    // than the event loop runs build no walk at all.
    if (!FWalk)
        FWalk = FFactory(FSearch);
    // Rows go in by small batches inside the walk, so adding them counts
    // against the slice's deadline too.
    QList<TqvSearchMatch> found;
    TqvSearchBoxListBox* list = FListBox;
    auto emitRow = [&found, list](const TqvSearchMatch& AMatch) {
        found << AMatch;
        // If one slice finds 150 matches, two batches of 64 go in here and the remaining 22 after
        // the step.
        if (found.size() >= 64) {
            list->AddNodes(found);
            found.clear();
        }
    };
    bool done = true;
    try {
        // Step gets 8 milliseconds by default and returns false while there is more to do. The
        // next slice then goes on with the same FWalk, and between the two the event loop can
        // handle keys and painting.
        done = FWalk->Step(QDeadlineTimer(SliceBudget), emitRow);
    } catch (const std::exception&) {
        // A child list that fails to load ends this search with what it found.
        done = true;
    }
    FListBox->AddNodes(found);
    FCurrentLongest = std::max(FCurrentLongest, clock.nsecsElapsed());
    if (!done) {
        QTimer::singleShot(0, this, [this, AGeneration] { Slice(AGeneration); });
        return;
    }
    // The run is put back to idle before Finished is emitted, and nothing follows the signal, so a
    // slot may call Go without its new state being overwritten.
    FWalk.reset();
    FActive = false;
    // In nanoseconds, and taken over only when a search ends by itself; a stopped or replaced
    // search leaves the earlier figure.
    FLongestSlice = FCurrentLongest;
    // A row that became current while the search was still running is kept; only a list without
    // one gets its first row.
    if (FListBox->RowCount() > 0 && FListBox->FocusedIndex() < 0)
        FListBox->FocusRow(0);
    emit Finished();
}

// ---- TqvSearchBoxPopupWindow ------------------------------------------------------------------

TqvSearchBoxPopupWindow::TqvSearchBoxPopupWindow(TqvSearchBox* ABox)
    : QWidget(ABox, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                                  Qt::WindowStaysOnTopHint),
      FBox(ABox)
{
    setObjectName(QStringLiteral("SearchBoxPopup"));
    // Together with the window flags this leaves the activation with the box's window, so typing
    // goes on reaching the box.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
}

// The popup's top left corner lies on the box's, so its edit covers the box and the user seems to
// go on typing in the same field.
QPoint TqvSearchBoxPopupWindow::CalculatePosition() const { return FBox->mapToGlobal(QPoint(0, 0)); }

void TqvSearchBoxPopupWindow::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    LayoutContents();
    // Sizing the hidden popup, as SetupPopupWindow does, is not stored as a setting; a resize
    // while it is shown is.
    if (isVisible())
        FBox->PopupResized();
}

void TqvSearchBoxPopupWindow::LayoutContents()
{
    // Three equal columns, rounded down. A popup of 602 x 400 gets columns of 200 at 0, 200 and
    // 400, with two pixels left over at the right; the lists start at 21 + 20 = 41 and are 359
    // high.
    const int third = width() / 3;
    FBox->FPanel->setGeometry(rect());
    FBox->FEdit->setGeometry(0, 0, cEditWidth, cEditHeight);
    const int top = cEditHeight;
    const int listTop = top + cHeaderHeight;
    const int listHeight = std::max(0, height() - listTop);
    TqvSearchBoxListBox* lists[] = {FBox->FTemplatesListBox, FBox->FExistingItemsListBox, FBox->FCommandsListBox};
    QLabel* headers[] = {FBox->FTemplatesHeader, FBox->FExistingItemsHeader, FBox->FCommandsHeader};
    for (int i = 0; i < 3; ++i) {
        lists[i]->setGeometry(i * third, listTop, third, listHeight);
        headers[i]->setGeometry(i * third, top, lists[i]->width(), cHeaderHeight);
    }
    FBox->FGrip->move(width() - FBox->FGrip->width(), height() - FBox->FGrip->height());
    // The grip overlaps the commands list in the corner and has to lie above it to be caught by
    // the mouse.
    FBox->FGrip->raise();
    // The caption strip right of the edit stays visible (set on every resize).
    setMask(QRegion(rect()).subtracted(QRegion(cCutOut)));
}

// ---- TqvSearchBox -----------------------------------------------------------------------------

TqvSearchBox::TqvSearchBox(QWidget* AOwner) : QLineEdit(AOwner)
{
    setObjectName(QStringLiteral("SearchBox"));
    setPlaceholderText(QStringLiteral("Search"));
    setFixedHeight(cEditHeight);

    FPopup = new TqvSearchBoxPopupWindow(this);
    FPanel = new QWidget(FPopup);
    auto* edit = new TInnerEdit(FPanel);
    FEdit = edit;
    FEdit->setObjectName(QStringLiteral("SearchEdit"));
    FEdit->setFocusPolicy(Qt::NoFocus);
    FEdit->setClearButtonEnabled(false);
    FEdit->setPlaceholderText(QStringLiteral("Search"));
    connect(FEdit, &QLineEdit::textChanged, this, &TqvSearchBox::EditChange);

    auto header = [this](const QString& ACaption) {
        auto* l = new QLabel(ACaption, FPanel);
        l->setAlignment(Qt::AlignCenter);
        QFont f(QStringLiteral("Arial"));
        // A font whose size was set in pixels reports a point size of -1, and the headers then use
        // 9.
        f.setPointSize(font().pointSize() > 0 ? font().pointSize() : 9);
        l->setFont(f);
        return l;
    };
    FTemplatesHeader = header(QStringLiteral("Templates"));
    FExistingItemsHeader = header(QStringLiteral("Existing Items"));
    FCommandsHeader = header(QStringLiteral("Commands"));
    FTemplatesListBox = new TqvSearchBoxListBox(FPanel);
    FTemplatesListBox->setObjectName(QStringLiteral("TemplatesListBox"));
    FExistingItemsListBox = new TqvSearchBoxListBox(FPanel);
    FExistingItemsListBox->setObjectName(QStringLiteral("ExistingItemsListBox"));
    FCommandsListBox = new TqvCommandsListBox(FPanel);
    FCommandsListBox->setObjectName(QStringLiteral("CommandsListBox"));
    for (TqvSearchBoxListBox* l : Lists())
        connect(l, &QTreeWidget::itemClicked, this, [this, l] { ListClicked(l); });
    FGrip = new QSizeGrip(FPanel);

    const QPalette system = QApplication::palette();
    FStyleColor = system.color(QPalette::Active, QPalette::Highlight);
    FStyleTextColor = system.color(QPalette::Active, QPalette::HighlightedText);
    // A list that is not the focused one marks its current row in plain window colours, so that
    // only one list seems to hold the selection.
    FInactiveStyleColor = system.color(QPalette::Active, QPalette::Window);
    FInactiveStyleTextColor = system.color(QPalette::Active, QPalette::WindowText);
    for (TqvSearchBoxListBox* l : Lists())
        l->SetSelectionStyle(FInactiveStyleColor, FInactiveStyleTextColor);

    FTemplatesSearch = new TqvSearchRun(FTemplatesListBox, &NewTemplatesSearch, this);
    FExistingItemsSearch = new TqvSearchRun(FExistingItemsListBox, &NewExistingItemsSearch, this);
    FCommandsSearch = new TqvSearchRun(FCommandsListBox, &NewCommandsSearch, this);

    FPopup->resize(SEARCHWIDTH, SEARCHHEIGHT);
    // Called directly, because a hidden window gets its resize event only when it is shown. It
    // places the panel, edit, headers, lists and grip, so it must come after all of them are made.
    FPopup->LayoutContents();
}

TqvSearchBox::~TqvSearchBox()
{
    // The popup, a window of its own, is the box's child and goes with it.
    qApp->removeEventFilter(this);
}

QList<TqvSearchBoxListBox*> TqvSearchBox::Lists() const
{
    return {FTemplatesListBox, FExistingItemsListBox, FCommandsListBox};
}

bool TqvSearchBox::DroppedDown() const { return FPopup->isVisible(); }

bool TqvSearchBox::Searching() const
{
    return FTemplatesSearch->Running() || FExistingItemsSearch->Running() || FCommandsSearch->Running();
}

void TqvSearchBox::SetupPopupWindow()
{
    FPopup->resize(SettingInt(QStringLiteral("SEARCHWIDTH"), SEARCHWIDTH),
                   SettingInt(QStringLiteral("SEARCHHEIGHT"), SEARCHHEIGHT));
}

void TqvSearchBox::DropDown()
{
    if (DroppedDown() || !CanDropDown())
        return;
    SetupPopupWindow();
    // Worked out at each opening, as the box may have moved on the screen since the last one.
    FPopup->move(FPopup->CalculatePosition());
    FPopup->show();
    FPopup->raise();
    PopupWindowShowed();
    // A click outside the box and the popup closes it.
    qApp->installEventFilter(this);
}

void TqvSearchBox::PopupWindowShowed()
{
    // setText emits textChanged; the flag makes EditChange ignore it, so carrying the box's text,
    // selection and cursor over starts no search.
    FCopyingText = true;
    FEdit->setText(text());
    if (hasSelectedText())
        FEdit->setSelection(selectionStart(), int(selectedText().size()));
    else
        FEdit->setCursorPosition(cursorPosition());
    FCopyingText = false;
}

void TqvSearchBox::ClosePopup()
{
    // Closing twice does no harm. This matters because hiding the popup or moving the focus can
    // lead back here through focusOutEvent.
    if (!DroppedDown())
        return;
    qApp->removeEventFilter(this);
    PopupWindowClosing();
    FPopup->hide();
}

void TqvSearchBox::PopupWindowClosing()
{
    // Stopped first, so that no queued slice goes on adding rows after the popup has closed.
    for (TqvSearchRun* r : {FTemplatesSearch, FExistingItemsSearch, FCommandsSearch})
        r->Stop();
    clear();
    if (FEdit->hasSelectedText())
        setSelection(FEdit->selectionStart(), int(FEdit->selectedText().size()));
    FCopyingText = true;
    FEdit->clear();
    FCopyingText = false;
    update();
}

void TqvSearchBox::PopupResized()
{
    TqvSettings* s = Settings();
    if (!s)
        return;
    // The popup's size is stored outside the undo history. Begin and End must stay paired, so the
    // handler below ends the block before it passes the exception on.
    BeginNotUndoable();
    try {
        s->SetSetting(QStringLiteral("SearchWidth"), Value(FPopup->width()), false);
        s->SetSetting(QStringLiteral("SearchHeight"), Value(FPopup->height()), false);
    } catch (...) {
        EndNotUndoable();
        throw;
    }
    EndNotUndoable();
}

void TqvSearchBox::EditChange()
{
    if (FCopyingText || !DroppedDown())
        return;
    const QString search = FEdit->text();
    FCommandsSearch->Go(search);
    FExistingItemsSearch->Go(search);
    FTemplatesSearch->Go(search);
    if (!FFocusedListBox)
        SetFocusedListBox(FTemplatesListBox);
    if (FFocusedListBox->FocusedIndex() < 0)
        FFocusedListBox->FocusRow(0);
}

// Makes AListBox the list that Enter and the arrow keys work on and recolours all three to show
// it. The row number goes along with the move, so Left and Right keep the height at which the user
// was.
void TqvSearchBox::SetFocusedListBox(TqvSearchBoxListBox* AListBox)
{
    if (AListBox == FFocusedListBox)
        return;
    const int previous = FFocusedListBox ? FFocusedListBox->FocusedIndex() : -1;
    FFocusedListBox = AListBox;
    for (TqvSearchBoxListBox* l : Lists())
        if (l == AListBox)
            l->SetSelectionStyle(FStyleColor, FStyleTextColor);
        else
            l->SetSelectionStyle(FInactiveStyleColor, FInactiveStyleTextColor);
    // A shorter list gets its last row: coming from row 7 to a list of 4 rows selects row 3. An
    // empty list becomes the focused one without a current row.
    if (AListBox && previous >= 0 && AListBox->RowCount() > 0)
        AListBox->FocusRow(std::min(previous, AListBox->RowCount() - 1));
}

void TqvSearchBox::MoveFocusedList(int AStep)
{
    TqvSearchBoxListBox* order[] = {FTemplatesListBox, FExistingItemsListBox, FCommandsListBox};
    int i = -1;
    for (int k = 0; k < 3; ++k)
        if (order[k] == FFocusedListBox)
            i = k;
    // Goes round at both ends. The added 3 keeps the left operand from going negative: from list 0
    // a step of -1 gives (0 - 1 + 3) % 3 = 2, and from list 2 a step of 1 gives 0. With no focused
    // list either direction starts at the templates.
    SetFocusedListBox(i < 0 ? FTemplatesListBox : order[(i + AStep + 3) % 3]);
    if (FFocusedListBox->FocusedIndex() < 0)
        FFocusedListBox->FocusRow(0);
}

void TqvSearchBox::MoveFocusedRow(int AStep, TqvSearchBoxListBox* ADefault)
{
    if (!FFocusedListBox)
        SetFocusedListBox(ADefault);
    TqvSearchBoxListBox* l = FFocusedListBox;
    const int i = l->FocusedIndex();
    // Stops at the first and last row instead of going round. An empty list has no current row, so
    // clamp is not reached with an upper bound of -1, and FocusRow(0) does nothing.
    l->FocusRow(i < 0 ? 0 : std::clamp(i + AStep, 0, l->RowCount() - 1));
}

// Returns true when the key is used up. Arrow keys move the list or row but return false, so they
// also reach the popup's edit and move its cursor there. Enter is used up even when no list is
// focused.
bool TqvSearchBox::EditKeyDown(QKeyEvent* AEvent)
{
    switch (AEvent->key()) {
    case Qt::Key_Escape:
        ClosePopup();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (FFocusedListBox == FCommandsListBox)
            CommandsListBoxClick();
        else if (FFocusedListBox == FExistingItemsListBox)
            ExistingItemsListBoxClick();
        else if (FFocusedListBox == FTemplatesListBox)
            TemplatesListBoxClick();
        return true;
    case Qt::Key_Right:
        MoveFocusedList(1);
        return false;
    case Qt::Key_Left:
        MoveFocusedList(-1);
        return false;
    case Qt::Key_Down:
        MoveFocusedRow(1, FTemplatesListBox);
        return false;
    case Qt::Key_Up:
        MoveFocusedRow(-1, FCommandsListBox);
        return false;
    default:
        return false;
    }
}

bool TqvSearchBox::EditKeyPress(QKeyEvent* AEvent)
{
    // The shortcut counts only while the popup's edit is empty; after that its key is ordinary
    // input. With the popup already open DropDown does nothing, and the key is still swallowed.
    if (AEvent->text().isEmpty() || !FEdit->text().isEmpty())
        return false;
    if (!isShortcut(AEvent, SettingInt(QStringLiteral("QUICKSEARCHHOTKEY"), QUICKSEARCHHOTKEY)))
        return false;
    DropDown();
    return true;
}

void TqvSearchBox::keyPressEvent(QKeyEvent* AEvent)
{
    if (!DroppedDown()) {
        // Typing opens the popup; the shortcut in the empty box only opens it.
        const bool typing = !TypedCharacter(AEvent).isNull();
        // A closed box treats keys that type no character, such as the arrows, like any line edit.
        if (!typing) {
            QLineEdit::keyPressEvent(AEvent);
            return;
        }
        if (text().isEmpty() && EditKeyPress(AEvent)) {
            AEvent->accept();
            return;
        }
        // The character that opens the popup is not lost: it goes on through the lines below and
        // is fed to the popup's edit as the start of the search.
        DropDown();
    }
    AEvent->accept();
    if (EditKeyDown(AEvent))
        return;
    if (EditKeyPress(AEvent))
        return;
    // The cast holds because the constructor makes FEdit a TInnerEdit.
    static_cast<TInnerEdit*>(FEdit)->Feed(AEvent);
}

void TqvSearchBox::mousePressEvent(QMouseEvent* AEvent)
{
    // The base class places the cursor first, so that PopupWindowShowed copies the position just
    // clicked.
    QLineEdit::mousePressEvent(AEvent);
    DropDown();
}

void TqvSearchBox::resizeEvent(QResizeEvent* AEvent)
{
    QLineEdit::resizeEvent(AEvent);
    // The box keeps its height whatever its container asks.
    if (height() != cEditHeight)
        setFixedHeight(cEditHeight);
}

void TqvSearchBox::focusOutEvent(QFocusEvent* AEvent)
{
    QLineEdit::focusOutEvent(AEvent);
    // The popup itself may come active on some platforms: that keeps it
    // open; focus in another control or another window closes it.
    QWidget* focus = QApplication::focusWidget();
    QWidget* active = QApplication::activeWindow();
    const bool elsewhere = (focus && focus != this && focus->window() != FPopup) ||
                           (!focus && active != FPopup && active != window());
    // A menu opened over the box takes the focus with the popup reason, and that does not close
    // the search.
    if (AEvent->reason() != Qt::PopupFocusReason && elsewhere)
        ClosePopup();
}

bool TqvSearchBox::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::MouseButtonPress && DroppedDown()) {
        // The filter sits on the application, so it also sees presses delivered to objects that
        // are not widgets; the cast gives null for these and they are passed over. The press is
        // not used up, so the click that closes the popup still does its usual work.
        auto* w = qobject_cast<QWidget*>(AWatched);
        if (w && w != this && w->window() != FPopup)
            ClosePopup();
    }
    return QLineEdit::eventFilter(AWatched, AEvent);
}

void TqvSearchBox::ListClicked(TqvSearchBoxListBox* AListBox)
{
    SetFocusedListBox(AListBox);
    if (AListBox == FCommandsListBox)
        CommandsListBoxClick();
    else if (AListBox == FExistingItemsListBox)
        ExistingItemsListBoxClick();
    else
        TemplatesListBoxClick();
}

// ---- Click actions ------------------------------------------------------------------------------

void TqvSearchBox::CommandsListBoxClick()
{
    TqvSearchRow* row = FCommandsListBox->FocusedRow();
    // A guarded pointer of its own, because the focus change and the closing below run other code
    // that may free the action; it is tested again before the trigger.
    QPointer<QAction> action = row ? row->Command : nullptr;
    if (!action)
        return;
    // A home-screen work area comes to the front first (its tab selects).
    if (auto* dock = qobject_cast<TqvFormDockForm*>(row->Form.data()))
        dock->SetFocus();
    // The popup stays on top of other windows, so it is closed before the command can open a
    // dialog beneath it.
    ClosePopup();
    if (action)
        action->trigger();
}

void TqvSearchBox::ExistingItemsListBoxClick()
{
    TqvSearchRow* row = FExistingItemsListBox->FocusedRow();
    // The cast gives null for a missing row, a missing object and an object that is no takeoff
    // item, and each of these leaves the popup open.
    auto* item = dynamic_cast<TqvTakeoffItem*>(row ? row->Object.Get() : nullptr);
    if (!item)
        return;
    // Closing the popup runs other code, so the item is held by a guard and used only if the guard
    // still has it afterwards.
    TqvGuardedRef<TqvTreeObject> guard(item);
    ClosePopup();
    if (guard.Get())
        // "New Section" and "Record Points", then the recording tool.
        TqvTakeoffItem::NewSectionRecord(item);
}

void TqvSearchBox::TemplatesListBoxClick()
{
    TqvSearchRow* row = FTemplatesListBox->FocusedRow();
    TqvGuardedRef<TqvTreeObject> guard(row ? row->Object.Get() : nullptr);
    if (!guard.Get())
        return;
    ClosePopup();
    // Read from the guard a second time, because the object may have gone while the popup was
    // closing. Its launch property is read only after this test.
    TqvTreeObject* o = guard.Get();
    if (!o)
        return;
    const bool suppress = o->Properties()->GetValueBoolFlat(QStringLiteral("SUPPRESSINPUTONLAUNCH"), false);
    // The launch is one "Launch" step, as from the templates panel.
    InCommandGroup(QStringLiteral("Launch"),
                   [o, suppress] { o->ExecuteTemplateAction(o->GetLaunchAction(), suppress, QString()); });
}
