#pragma once
// The main window's caption strip: one tab button per home-screen work area
// (or per visible ribbon tab of a work area with several), ordered by the
// work areas' order index and laid out from x 35, then the search box and
// the "Undo" button. Selecting a button shows its work area docked in the
// main window and activates the same-named tab of the work area's ribbon.
#include <QColor>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QMenu;
class QPushButton;
class QWindow;
class TqvFormDockForm;
class TqvRibbonTab;
class TqvSearchBox;
class TqvTabButtonList;

class TqvTabButton : public QWidget
{
    Q_OBJECT
public:
    // AOwner: the main window, which is also the parent.
    explicit TqvTabButton(QWidget* AOwner);
    ~TqvTabButton() override;

    // Text colours: normal and under the pointer.
    static const QColor cTextColor;
    static const QColor cHotTextColor;
    // The selected tab's face and edge, the hovered tab's face.
    static const QColor cSelectedColor;
    static const QColor cSelectedEdgeColor;
    static const QColor cHotColor;

    bool Selected() const { return FSelected; }
    void SetSelected(bool AValue);
    // The unselected bounds; a selected button is drawn 2 pixels larger on
    // its top, left and right.
    QRect Position() const { return FPosition; }
    void SetPosition(const QRect& APosition);
    void Reposition();
    // The caption's width + 16.
    int CalculateWidth() const;
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    TqvTabButtonList* ButtonList() const { return FButtonList; }
    TqvFormDockForm* Form() const { return FForm; }
    TqvRibbonTab* Tab() const { return FTab; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& ACaption);
    bool MouseIn() const { return FMouseIn; }
    QMenu* TabPopupMenu() const { return FTabPopupMenu; }
    void UndockMenuItemClick();

    // Starts moving the window with the mouse (replaced by tests).
    static std::function<bool(QWindow*)> StartWindowMove;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void enterEvent(QEnterEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;

private:
    friend class TqvTabButtonList;
    int FUpdateCount = 0;
    bool FSelected = false;
    QMenu* FTabPopupMenu = nullptr;
    QPointer<TqvFormDockForm> FForm;
    QPointer<TqvRibbonTab> FTab;
    TqvTabButtonList* FButtonList = nullptr;
    QRect FPosition;
    bool FMouseIn = false;
    QString FCaption;
};

class TqvTabButtonList
{
public:
    // Creates the search box and the Undo button on the main window.
    explicit TqvTabButtonList(QWidget* AParent);
    ~TqvTabButtonList();

    int Count() const { return int(FItems.size()); }
    TqvTabButton* GetItem(int AIndex) const { return FItems.value(AIndex); }
    int IndexOf(const TqvTabButton* AButton) const;
    // A button for the form with the caption, or standing for the ribbon tab.
    TqvTabButton* New(TqvFormDockForm* AForm, const QString& ACaption);
    TqvTabButton* New(TqvFormDockForm* AForm, TqvRibbonTab* ATab);
    void Add(TqvTabButton* AButton);
    // Takes the button out of the list (the caller frees it).
    void Remove(TqvTabButton* AButton);

    // The first button whose caption equals the text ignoring case.
    TqvTabButton* ByCaption(const QString& ACaption) const;
    // The form's button for its ribbon's active tab (several tabs), else its
    // first button; nil when the form has none.
    TqvTabButton* GetTabWithForm(TqvFormDockForm* AForm) const;
    TqvTabButton* Next(TqvTabButton* ATab, bool AWrap) const;
    // The next visible button after ATab, wrapping; nil when none is visible.
    TqvTabButton* NextVisible(TqvTabButton* ATab) const;
    TqvTabButton* LastVisible() const;
    int CountVisible() const;

    // Sorts by order index and lays out the buttons, the search box and the
    // Undo button.
    void Refresh();
    void UpdateCaptions();
    TqvTabButton* SelectedButton() const { return FSelectedButton; }
    void SetSelectedButton(TqvTabButton* AButton);
    void UndoButtonClick();
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }

    QLineEdit* SearchBox() const;
    TqvSearchBox* QuickSearchBox() const { return FSearchBox; }
    QPushButton* UndoButton() const { return FUndoButton; }
    // The right edge of the Undo button: the window title is drawn after it.
    int StripRight() const;

private:
    bool ParentDestroying() const;
    QList<TqvTabButton*> FItems;
    TqvTabButton* FSelectedButton = nullptr;
    QPointer<QWidget> FParent;
    int FUpdateCount = 0;
    QPushButton* FUndoButton = nullptr;
    TqvSearchBox* FSearchBox = nullptr;
};
