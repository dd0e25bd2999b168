/*
 * Draws the tabs in the main window's caption strip and shows the docked form that belongs to the
 * selected one. A press on a tab goes to the list's SetSelectedButton, which settles the selection
 * flags first and then lets each button show or hide its form. Refresh sorts the buttons by their
 * forms' order and places them from left to right, with the search box and the Undo button behind
 * the last one. List and buttons point at each other, and whichever is destroyed first clears the
 * link. Updates nest, and layout and painting wait for the outermost EndUpdate.
 */
#include "shell/forms/qvTabButtons.h"

#include "shell/forms/qvSearchBox.h"

#include "base/qvActionLog.h"
#include "base/qvWindows.h"
#include "model/qvChangeGroups.h"
#include "shell/forms/qvDockForm.h"
#include "shell/forms/qvRibbon.h"
#include "shell/qvIdleEvents.h"
#include "shell/qvImageLists.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QWindow>
#include <algorithm>

const QColor TqvTabButton::cTextColor(21, 66, 139);
const QColor TqvTabButton::cHotTextColor(35, 132, 186);
const QColor TqvTabButton::cSelectedColor(250, 251, 253);
const QColor TqvTabButton::cSelectedEdgeColor(160, 176, 198);
const QColor TqvTabButton::cHotColor(222, 231, 243);

// Held in a variable so that the way a window drag starts can be replaced. The default returns
// false for a null window handle.
std::function<bool(QWindow*)> TqvTabButton::StartWindowMove = [](QWindow* AWindow) {
    return AWindow && AWindow->startSystemMove();
};

namespace {
constexpr int cStripLeft = 35;
constexpr int cButtonTop = 5;
constexpr int cButtonBottom = 35;
constexpr int cCornerRadius = 5;
// The Undo button's picture in the main window's tool-bar images.
constexpr int cUndoImage = 158;

QPainterPath tabShape(int AWidth, int AHeight)
{
    // Top corners rounded, bottom square.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, AWidth + 1, AHeight), cCornerRadius, cCornerRadius);
    QPainterPath bottom;
    bottom.addRect(QRectF(0, cCornerRadius, AWidth, AHeight - cCornerRadius));
    return path.united(bottom);
}

// The Undo button's hint names the step an undo takes back, read when the
// hint is about to show.
class UndoHint : public QObject
{
public:
    using QObject::QObject;
    // Returning false lets the tool-tip event go on to the button, which then shows the text set
    // here.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::ToolTip)
            if (auto* button = qobject_cast<QWidget*>(AWatched))
                button->setToolTip(QStringLiteral("Undo ") + UndoTargetName());
        return false;
    }
};

// Restores the cursor and unlocks the broadcaster also when undoing raises.
class UndoScope
{
public:
    UndoScope()
    {
        PushCursor(crHourGlass);
        if (FormList())
            FormList()->LockMessages(true);
    }
    // Messages are unlocked before the forms refresh. The refresh has its own catch because an
    // exception leaving a destructor would end the program.
    ~UndoScope()
    {
        PopCursor();
        if (FormList()) {
            FormList()->LockMessages(false);
            try {
                FormList()->RefreshForms();
            } catch (...) {
                HandleApplicationException(std::current_exception());
            }
        }
    }
};
}

// ---- TqvTabButton ------------------------------------------------------------------

TqvTabButton::TqvTabButton(QWidget* AOwner) : QWidget(AOwner)
{
    FTabPopupMenu = new QMenu(this);
    QAction* undock = FTabPopupMenu->addAction(QStringLiteral("Undock"));
    QObject::connect(undock, &QAction::triggered, this, [this] { UndockMenuItemClick(); });
    setGeometry(0, cButtonTop, 40, 38);
    QFont f(QStringLiteral("Tahoma"));
    f.setStyleHint(QFont::SansSerif);
    f.setBold(true);
    f.setPointSize(10);
    setFont(f);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

// Leaves the list so that it keeps no dangling pointer. When the list went first, its destructor
// has already nulled FButtonList.
TqvTabButton::~TqvTabButton()
{
    if (FButtonList)
        FButtonList->Remove(this);
}

void TqvTabButton::SetCaption(const QString& ACaption)
{
    if (FCaption == ACaption)
        return;
    FCaption = ACaption;
    update();
}

// The caption is drawn centred, so the 16 extra pixels give 8 on each side.
int TqvTabButton::CalculateWidth() const { return fontMetrics().horizontalAdvance(FCaption) + 16; }

void TqvTabButton::SetPosition(const QRect& APosition)
{
    // FPosition keeps the unselected slot and Reposition derives the geometry from it, so repeated
    // selecting never adds up. A slot at 35, 5 of 66 x 30 becomes 33, 3 of 70 x 32 when selected;
    // the bottom edge stays.
    FPosition = APosition;
    Reposition();
}

void TqvTabButton::Reposition()
{
    // Moving a child never activates the window or changes the z-order.
    setGeometry(FSelected ? FPosition.adjusted(-2, -2, 2, 0) : FPosition);
}

// Changes this button and its form only; the list's SetSelectedButton keeps the other buttons in
// step.
void TqvTabButton::SetSelected(bool AValue)
{
    if (AValue) {
        FSelected = true;
        Reposition();
        raise();
        if (FForm) {
            FForm->SetActiveRibbonTab(FCaption);
            FForm->show();
            // Raised again because showing the form may have put it over the button.
            raise();
            FForm->setFocus();
        }
    } else {
        FSelected = false;
        Reposition();
        if (FForm && FForm->Docked()) {
            // Several buttons can stand for one form, one per ribbon tab. The form is hidden only
            // when the list's selected button belongs to another form, so the list must have set
            // its new selection before this runs.
            TqvTabButton* selected = FButtonList ? FButtonList->SelectedButton() : nullptr;
            if (!selected || selected->Form() != FForm)
                FForm->hide();
        }
    }
    update();
}

void TqvTabButton::BeginUpdate() { ++FUpdateCount; }

// A surplus call is harmless, as the count stops at zero. The repaint makes up for the paint
// events dropped while the count was above zero.
void TqvTabButton::EndUpdate()
{
    if (FUpdateCount > 0)
        --FUpdateCount;
    if (FUpdateCount == 0)
        update();
}

void TqvTabButton::UndockMenuItemClick()
{
    if (FForm)
        FForm->SetDocked(false);
}

void TqvTabButton::paintEvent(QPaintEvent*)
{
    if (FUpdateCount > 0)
        return;
    // 0 is idle, 1 hot, 2 selected, 3 selected and hot. 2 and 3 share the same background and
    // differ only in the text colour.
    const int state = FSelected ? (FMouseIn ? 3 : 2) : (FMouseIn ? 1 : 0);
    QPainter p(this);
    if (state > 0) {
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel shift puts the one-pixel outline on pixel centres. The extra height
        // pushes the bottom line below the widget, where it is clipped, so the tab looks open
        // towards the form.
        const QPainterPath shape = tabShape(width() - 1, height() + 1).translated(0.5, 0.5);
        p.setPen(state >= 2 ? cSelectedEdgeColor : cHotColor.darker(110));
        p.setBrush(state >= 2 ? cSelectedColor : cHotColor);
        p.drawPath(shape);
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    // An idle button paints nothing: the caption strip shows through.
    p.setPen(FMouseIn ? cHotTextColor : cTextColor);
    p.setFont(font());
    p.drawText(QRect(0, 7, width(), height() - 7), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, FCaption);
}

void TqvTabButton::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The mask cuts off the rounded corners, for painting and for the mouse. The parent is
    // repainted because it shows in the areas the mask leaves free.
    setMask(QRegion(tabShape(width(), height()).toFillPolygon().toPolygon()));
    if (parentWidget())
        parentWidget()->update();
}

// A right press opens the menu without selecting the tab; other buttons select it and may start a
// window drag.
void TqvTabButton::mousePressEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() == Qt::RightButton) {
        FTabPopupMenu->popup(AEvent->globalPosition().toPoint());
        return;
    }
    if (FButtonList)
        FButtonList->SetSelectedButton(this);
    // A press on a tab drags the restored window like one on its caption.
    QWidget* w = window();
    if (w && !w->isMaximized() && StartWindowMove)
        StartWindowMove(w->windowHandle());
}

void TqvTabButton::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return;
    QWidget* w = window();
    if (!w)
        return;
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
}

void TqvTabButton::enterEvent(QEnterEvent* AEvent)
{
    QWidget::enterEvent(AEvent);
    FMouseIn = true;
    update();
}

void TqvTabButton::leaveEvent(QEvent* AEvent)
{
    QWidget::leaveEvent(AEvent);
    FMouseIn = false;
    update();
}

// ---- TqvTabButtonList ----------------------------------------------------------------

TqvTabButtonList::TqvTabButtonList(QWidget* AParent) : FParent(AParent)
{
    // Both the search box and the Undo button are children of the parent window, and both must
    // exist before the Refresh at the end, which positions them.
    FSearchBox = new TqvSearchBox(AParent);
    // Not a tab stop: the window's first focus goes elsewhere.
    FSearchBox->setFocusPolicy(Qt::ClickFocus);
    FSearchBox->setGeometry(cStripLeft + 5, 7, 70, 21);
    FSearchBox->show();
    FSearchBox->raise();

    FUndoButton = new QPushButton(QStringLiteral("Undo"), AParent);
    FUndoButton->setObjectName(QStringLiteral("UndoButton"));
    FUndoButton->setIcon(ToolBarImages().Icon(cUndoImage));
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(9);
    f.setBold(true);
    FUndoButton->setFont(f);
    FUndoButton->setFocusPolicy(Qt::NoFocus);
    FUndoButton->installEventFilter(new UndoHint(FUndoButton));
    FUndoButton->show();
    FUndoButton->raise();
    QObject::connect(FUndoButton, &QPushButton::clicked, FUndoButton, [this] {
        // Exceptions must not travel through Qt's signal delivery, so they are reported here.
        try {
            UndoButtonClick();
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    });
    Refresh();
}

TqvTabButtonList::~TqvTabButtonList()
{
    // The buttons belong to the main window and outlive the list.
    for (TqvTabButton* b : FItems)
        b->FButtonList = nullptr;
}

// Guards the layout calls: while the parent is being torn down, the search box and the Undo button
// may already be gone.
bool TqvTabButtonList::ParentDestroying() const
{
    auto* form = qobject_cast<TqvForm*>(FParent.data());
    return !FParent || (form && form->Destroying());
}

int TqvTabButtonList::IndexOf(const TqvTabButton* AButton) const
{
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems[i] == AButton)
            return i;
    return -1;
}

TqvTabButton* TqvTabButtonList::New(TqvFormDockForm* AForm, const QString& ACaption)
{
    auto* b = new TqvTabButton(FParent);
    b->FForm = AForm;
    b->SetCaption(ACaption);
    // Set before Add, because the Refresh in there gives a place only to buttons that are not
    // hidden. Without a form the button starts hidden.
    b->setVisible(AForm && (AForm->DockState() == dsDocked || AForm->DockState() == dsDocking));
    Add(b);
    return b;
}

TqvTabButton* TqvTabButtonList::New(TqvFormDockForm* AForm, TqvRibbonTab* ATab)
{
    QString caption;
    if (TqvRibbon* ribbon = AForm ? AForm->GetRibbon() : nullptr)
        caption = ribbon->TabCaption(ribbon->IndexOfTab(ATab));
    TqvTabButton* b = New(AForm, caption);
    b->FTab = ATab;
    return b;
}

void TqvTabButtonList::Add(TqvTabButton* AButton)
{
    FItems.append(AButton);
    AButton->FButtonList = this;
    // A button added during an update gets the one BeginUpdate it missed, to match the EndUpdate
    // that the list will send it.
    if (FUpdateCount > 0)
        AButton->BeginUpdate();
    if (!ParentDestroying())
        Refresh();
}

// Takes the button out without deleting it. If it was the selected one, nothing is selected
// afterwards; no neighbour takes over.
void TqvTabButtonList::Remove(TqvTabButton* AButton)
{
    if (!FItems.removeOne(AButton))
        return;
    AButton->FButtonList = nullptr;
    if (FSelectedButton == AButton)
        FSelectedButton = nullptr;
    if (!ParentDestroying())
        Refresh();
}

TqvTabButton* TqvTabButtonList::ByCaption(const QString& ACaption) const
{
    for (TqvTabButton* b : FItems)
        if (b->Caption().compare(ACaption, Qt::CaseInsensitive) == 0)
            return b;
    return nullptr;
}

// Prefers the button whose caption equals that of the form's active ribbon tab. With a single tab,
// or no match, the form's first button is returned.
TqvTabButton* TqvTabButtonList::GetTabWithForm(TqvFormDockForm* AForm) const
{
    QString wanted;
    TqvRibbon* ribbon = AForm ? AForm->GetRibbon() : nullptr;
    if (ribbon && ribbon->TabCount() > 1)
        wanted = ribbon->TabCaption(ribbon->ActiveTabIndex());
    TqvTabButton* first = nullptr;
    for (TqvTabButton* b : FItems) {
        if (b->Form() != AForm)
            continue;
        if (!first)
            first = b;
        if (!wanted.isEmpty() && b->Caption() == wanted)
            return b;
    }
    return first;
}

TqvTabButton* TqvTabButtonList::Next(TqvTabButton* ATab, bool AWrap) const
{
    if (FItems.isEmpty())
        return nullptr;
    // IndexOf gives -1 for null or an unknown button, so the walk then starts at the first one.
    const int i = IndexOf(ATab) + 1;
    if (i < FItems.size())
        return FItems[i];
    return AWrap ? FItems.first() : nullptr;
}

// With A, hidden B and C, A leads to C and C wraps round to A. When ATab is the only visible
// button, the walk comes back to it.
TqvTabButton* TqvTabButtonList::NextVisible(TqvTabButton* ATab) const
{
    if (CountVisible() == 0)
        return nullptr;
    TqvTabButton* b = Next(ATab, true);
    // One walk round the list at most.
    for (int n = 0; b && n < FItems.size(); ++n) {
        if (!b->isHidden())
            return b;
        b = Next(b, true);
    }
    return LastVisible();
}

TqvTabButton* TqvTabButtonList::LastVisible() const
{
    for (auto i = FItems.size() - 1; i >= 0; --i)
        if (!FItems[i]->isHidden())
            return FItems[i];
    return nullptr;
}

int TqvTabButtonList::CountVisible() const
{
    // isHidden is the button's own flag, so the count is right even while the main window itself
    // is not on the screen.
    return int(std::count_if(FItems.begin(), FItems.end(), [](TqvTabButton* b) { return !b->isHidden(); }));
}

void TqvTabButtonList::Refresh()
{
    if (Updating() || ParentDestroying())
        return;
    // The stable sort keeps buttons of the same form in their present order; a button without a
    // form sorts as 0.
    std::stable_sort(FItems.begin(), FItems.end(), [](TqvTabButton* A, TqvTabButton* B) {
        return (A->Form() ? A->Form()->OrderIndex() : 0) < (B->Form() ? B->Form()->OrderIndex() : 0);
    });
    // Hidden buttons take no room. Widths 60 and 80 give tabs at 35 and 95, the search box at 180
    // and the Undo button at 255.
    int x = cStripLeft;
    for (TqvTabButton* b : FItems) {
        if (b->isHidden())
            continue;
        const int w = b->CalculateWidth();
        b->SetPosition(QRect(x, cButtonTop, w, cButtonBottom - cButtonTop));
        x += w;
    }
    // The search box keeps its own height.
    FSearchBox->setGeometry(x + 5, 7, 70, 21);
    const int undoWidth = FParent->fontMetrics().horizontalAdvance(QStringLiteral("Undo")) + 40;
    FUndoButton->setGeometry(FSearchBox->geometry().right() + 1 + 5, 7, undoWidth, 21);
    FSearchBox->raise();
    FUndoButton->raise();
    // The selected button is raised last, as its enlarged edges overlap its neighbours and its
    // form has just come to the front.
    if (FSelectedButton) {
        if (FSelectedButton->Form())
            FSelectedButton->Form()->raise();
        FSelectedButton->raise();
    }
    FSearchBox->update();
    FUndoButton->update();
}

void TqvTabButtonList::UpdateCaptions()
{
    bool tabCaptionChanged = false;
    // Holds back painting while captions change. The outermost EndUpdate then lays the strip out
    // again with the new widths.
    BeginUpdate();
    for (TqvTabButton* b : FItems) {
        TqvFormDockForm* form = b->Form();
        if (!form)
            continue;
        TqvRibbon* ribbon = form->GetRibbon();
        if (ribbon && ribbon->TabCount() > 1) {
            const QString caption = ribbon->TabCaption(ribbon->IndexOfTab(b->Tab()));
            if (b->Tab() && caption != b->Caption()) {
                b->SetCaption(caption);
                tabCaptionChanged = true;
            }
        } else {
            b->SetCaption(form->windowTitle());
        }
        b->update();
    }
    EndUpdate();
    if (tabCaptionChanged)
        Refresh();
}

// Null clears the selection, which also hides the docked forms. The first loop only changes flags
// and geometry and leaves the forms alone.
void TqvTabButtonList::SetSelectedButton(TqvTabButton* AButton)
{
    if (AButton && AButton == FSelectedButton && AButton->Selected())
        return;
    for (TqvTabButton* b : FItems) {
        if (b == AButton)
            continue;
        const bool was = b->FSelected;
        b->FSelected = false;
        if (was) {
            b->update();
            b->Reposition();
        }
    }
    if (AButton) {
        const bool was = AButton->FSelected;
        AButton->FSelected = true;
        AButton->raise();
        if (!was)
            AButton->Reposition();
    }
    // Must be set before the SetSelected calls, which compare forms with the selected button. The
    // new form is shown first and the old ones are hidden after it, so the area is not left empty
    // in between.
    FSelectedButton = AButton;
    if (AButton)
        AButton->SetSelected(true);
    for (TqvTabButton* b : FItems)
        if (b != AButton)
            b->SetSelected(false);
}

QLineEdit* TqvTabButtonList::SearchBox() const { return FSearchBox; }

void TqvTabButtonList::UndoButtonClick()
{
    AddToActionLog(QStringLiteral("Undo Button clicked."));
    {
        UndoScope scope;
        CancelChanges();
    }
    FSearchBox->setFocus();
}

void TqvTabButtonList::BeginUpdate()
{
    // Only the outermost call reaches the buttons, so each one holds a single count from the list
    // however deep the nesting is.
    if (++FUpdateCount == 1)
        for (TqvTabButton* b : FItems)
            b->BeginUpdate();
}

void TqvTabButtonList::EndUpdate()
{
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount > 0)
        return;
    // The buttons are still held here, so they repaint once, at their final places.
    Refresh();
    for (TqvTabButton* b : FItems)
        b->EndUpdate();
}

// The first x to the right of the Undo button, as QRect's right edge is inclusive. It follows the
// last Refresh.
int TqvTabButtonList::StripRight() const { return FUndoButton->geometry().right() + 1; }
