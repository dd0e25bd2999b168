#pragma once
// The quick search in the main window's caption strip: a 21-pixel box that
// drops down a popup with an edit over the box and three lists filled while
// the user types (templates, takeoff items of the open job, ribbon commands).
// The lists fill on the main thread in slices chained by a zero-time timer;
// each keystroke starts a new generation and rows of older ones are never
// added. The popup never takes the focus: keys typed in the box reach the
// popup's edit, so the box keeps the keyboard while the lists show.
#include "model/qvObjectGuard.h"
#include "shell/qvQuickSearchWalks.h"

#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <functional>
#include <memory>

class QLabel;
class QSizeGrip;
class TqvSearchBox;

// The settings' defaults for the popup's size and the shortcut.
constexpr int SEARCHWIDTH = 450;
constexpr int SEARCHHEIGHT = 200;
constexpr int QUICKSEARCHHOTKEY = 32;

// One row: the object or the command it stands for.
class TqvSearchRow : public QTreeWidgetItem
{
public:
    explicit TqvSearchRow(const TqvSearchMatch& AMatch);
    TqvGuardedRef<TqvTreeObject> Object;
    QPointer<QAction> Command;
    QPointer<TqvForm> Form;
};

// Draws a tree-object row's 16 x 16 icon centred in the icon cell.
class TqvSearchBoxListBoxPainter : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override;
};

// Draws a command row's glyph, or its image when it has none.
class TqvCommandsListBoxPainter : public TqvSearchBoxListBoxPainter
{
public:
    using TqvSearchBoxListBoxPainter::TqvSearchBoxListBoxPainter;
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
};

// A flat list with one column "Name", no header, whole rows selected and
// room for a 16 x 16 icon on each row.
class TqvSearchBoxListBox : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TqvSearchBoxListBox(QWidget* AParent = nullptr);
    void AddNode(const TqvSearchMatch& AMatch);
    void AddNodes(const QList<TqvSearchMatch>& AMatches);
    int RowCount() const { return topLevelItemCount(); }
    TqvSearchRow* Row(int AIndex) const { return static_cast<TqvSearchRow*>(topLevelItem(AIndex)); }
    // The focused row's index, -1 when none.
    int FocusedIndex() const;
    void FocusRow(int AIndex);
    TqvSearchRow* FocusedRow() const { return static_cast<TqvSearchRow*>(currentItem()); }
    QStringList Texts() const;
    // The selection colours (selected and inactive selection alike).
    void SetSelectionStyle(const QColor& ABack, const QColor& AText);
};

class TqvCommandsListBox : public TqvSearchBoxListBox
{
    Q_OBJECT
public:
    explicit TqvCommandsListBox(QWidget* AParent = nullptr);
};

// One list's search: Go starts a new generation, clears the list and runs
// the walk in slices until it ends or a newer generation starts.
class TqvSearchRun : public QObject
{
    Q_OBJECT
public:
    using TFactory = std::function<std::unique_ptr<TqvSearchWalk>(const QString&)>;
    TqvSearchRun(TqvSearchBoxListBox* AListBox, TFactory AFactory, QObject* AParent = nullptr);
    void Go(const QString& ASearch);
    // Stops the current generation (nothing more is added).
    void Stop();
    // From Go until the walk ends or stops.
    bool Running() const { return FActive; }
    uint64_t Generation() const { return FGeneration; }
    // Milliseconds a slice may run (8 by default; 0 gives the smallest slices).
    static int SliceBudget;
    // The longest slice of the last finished generation, in nanoseconds.
    qint64 LongestSlice() const { return FLongestSlice; }

signals:
    void Finished();

private:
    void Slice(uint64_t AGeneration);
    QPointer<TqvSearchBoxListBox> FListBox;
    TFactory FFactory;
    std::unique_ptr<TqvSearchWalk> FWalk;
    QString FSearch;
    uint64_t FGeneration = 0;
    bool FActive = false;
    qint64 FLongestSlice = 0;
    qint64 FCurrentLongest = 0;
};

// The popup: the edit at the top-left over the box, three headers in a
// 20-pixel strip and the three lists, a sizing grip at the bottom right. Its
// shape leaves the caption strip right of the edit visible.
class TqvSearchBoxPopupWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TqvSearchBoxPopupWindow(TqvSearchBox* ABox);
    // The box's own top-left corner on the screen.
    QPoint CalculatePosition() const;

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    friend class TqvSearchBox;
    void LayoutContents();
    TqvSearchBox* FBox;
};

class TqvSearchBox : public QLineEdit
{
    Q_OBJECT
public:
    explicit TqvSearchBox(QWidget* AOwner = nullptr);
    ~TqvSearchBox() override;

    // Always true: the box drops down with or without text.
    bool CanDropDown() const { return true; }
    // Drops the popup down (when it is not down) at the size of the settings.
    void DropDown();
    void ClosePopup();
    bool DroppedDown() const;

    TqvSearchBoxPopupWindow* PopupWindow() const { return FPopup; }
    QLineEdit* Edit() const { return FEdit; }
    TqvSearchBoxListBox* TemplatesListBox() const { return FTemplatesListBox; }
    TqvSearchBoxListBox* ExistingItemsListBox() const { return FExistingItemsListBox; }
    TqvSearchBoxListBox* CommandsListBox() const { return FCommandsListBox; }
    QLabel* TemplatesHeader() const { return FTemplatesHeader; }
    QLabel* ExistingItemsHeader() const { return FExistingItemsHeader; }
    QLabel* CommandsHeader() const { return FCommandsHeader; }
    TqvSearchBoxListBox* FocusedListBox() const { return FFocusedListBox; }
    void SetFocusedListBox(TqvSearchBoxListBox* AListBox);
    // Templates, existing items, commands: left to right.
    QList<TqvSearchBoxListBox*> Lists() const;
    TqvSearchRun* TemplatesSearch() const { return FTemplatesSearch; }
    TqvSearchRun* ExistingItemsSearch() const { return FExistingItemsSearch; }
    TqvSearchRun* CommandsSearch() const { return FCommandsSearch; }
    // True while any of the three searches still runs.
    bool Searching() const;

    // The selection colours of the focused list and of the others.
    QColor StyleColor() const { return FStyleColor; }
    QColor InactiveStyleColor() const { return FInactiveStyleColor; }

    // The click actions of the three lists (the focused row of each).
    void CommandsListBoxClick();
    void ExistingItemsListBoxClick();
    void TemplatesListBoxClick();

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    friend class TqvSearchBoxPopupWindow;
    void SetupPopupWindow();
    void PopupWindowShowed();
    void PopupWindowClosing();
    void PopupResized();
    void EditChange();
    // Esc, Enter and the arrows; true when the key was taken.
    bool EditKeyDown(QKeyEvent* AEvent);
    // The shortcut character in the empty edit; true when swallowed.
    bool EditKeyPress(QKeyEvent* AEvent);
    void MoveFocusedList(int AStep);
    void MoveFocusedRow(int AStep, TqvSearchBoxListBox* ADefault);
    void ListClicked(TqvSearchBoxListBox* AListBox);

    TqvSearchBoxPopupWindow* FPopup = nullptr;
    QLineEdit* FEdit = nullptr;
    QWidget* FPanel = nullptr;
    TqvCommandsListBox* FCommandsListBox = nullptr;
    TqvSearchBoxListBox* FExistingItemsListBox = nullptr;
    TqvSearchBoxListBox* FTemplatesListBox = nullptr;
    QLabel* FCommandsHeader = nullptr;
    QLabel* FExistingItemsHeader = nullptr;
    QLabel* FTemplatesHeader = nullptr;
    QSizeGrip* FGrip = nullptr;
    TqvSearchBoxListBox* FFocusedListBox = nullptr;
    QColor FStyleColor, FStyleTextColor;
    QColor FInactiveStyleColor, FInactiveStyleTextColor;
    TqvSearchRun* FCommandsSearch = nullptr;
    TqvSearchRun* FExistingItemsSearch = nullptr;
    TqvSearchRun* FTemplatesSearch = nullptr;
    bool FCopyingText = false;
};
