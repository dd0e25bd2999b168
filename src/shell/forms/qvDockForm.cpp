/*
 * Moves forms between a host inside another window and a floating window of their own, and
 * remembers where they float. The base class takes each change through a transitional state to a
 * final one; derived classes react to those states to update page sheets, navigation-bar groups or
 * the main window's tab buttons. The floating geometry is kept in the docking layout under the
 * form's object name, so that name must be settled before the form docks. A registry collects form
 * factories at set-up and later creates the forms of one location in index order.
 */
#include "shell/forms/qvDockForm.h"

#include "app/gui/qvProgramStartup.h"
#include "base/qvExceptions.h"
#include "base/qvWindows.h"
#include "model/qvChangeGroups.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "shell/MainUnit.h"
#include "shell/forms/qvNavBar.h"
#include "shell/forms/qvRibbon.h"
#include "shell/forms/qvTabButtons.h"
#include "shell/qvImageLists.h"
#include "shell/qvSplash.h"
#include "storage/qvRoot.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QGridLayout>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <vector>

namespace {
// Read while a form is being constructed, so it must be set before the form is made and put back
// afterwards.
bool gCreatingNew = false;


// A layout keeps the form fitted to its host. Without a grid or box layout the form gets the
// host's present size once, and nothing here follows later changes.
void addToHost(QWidget* AHost, QWidget* AForm)
{
    if (auto* grid = qobject_cast<QGridLayout*>(AHost->layout()))
        grid->addWidget(AForm, 0, 0);
    else if (auto* box = qobject_cast<QBoxLayout*>(AHost->layout()))
        box->addWidget(AForm, 1);
    else
        AForm->setGeometry(AHost->rect());
}

// Null for a null widget as well as for one of another type, so callers need a single test.
TMainForm* mainFormOf(QWidget* AWidget) { return qobject_cast<TMainForm*>(AWidget); }
}

// ---- TqvDockForm ----------------------------------------------------------------------

TqvDockForm::TqvDockForm(QWidget* ADockParent) : TqvForm(nullptr)
{
    FDockParent = ADockParent;
    // Until it docks the form floats, owned by the window of its container.
    OriginalFlags = Qt::Tool;
    if (QWidget* p = FloatingParent())
        setParent(p, OriginalFlags);
    else
        setWindowFlags(OriginalFlags);
    FSizeMoveTimer = new QTimer(this);
    FSizeMoveTimer->setSingleShot(true);
    FSizeMoveTimer->setInterval(cSizeMoveEndDelay);
    connect(FSizeMoveTimer, &QTimer::timeout, this, [this] {
        // The state is tested again because docking may have begun during the delay, and the
        // geometry inside a host must not overwrite the floating one.
        if (FDockState == dsUndocked)
            SaveFloatingGeometry();
    });
}

TqvDockForm::~TqvDockForm() = default;

// Has to run on the fully built object: inside a base constructor metaObject() would still name
// the base class. An unnamed form takes its class name without the first letter, so THelpForm
// becomes HelpForm.
void TqvDockForm::Constructed()
{
    if (objectName().isEmpty())
        setObjectName(QString::fromLatin1(metaObject()->className()).mid(1));
}

// Returns the previous value so that the caller can restore it and nested creations do not disturb
// each other.
bool TqvDockForm::SetCreatingNew(bool AValue)
{
    const bool old = gCreatingNew;
    gCreatingNew = AValue;
    return old;
}

bool TqvDockForm::CreatingNew() { return gCreatingNew; }

// Drops a leading T of either case and puts a space before each later character that equals its
// own upper case: "THelpForm" gives "Help Form". Digits pass that test too, so "TForm2" gives
// "Form 2", and a run of capitals is split into single letters.
QString TqvDockForm::DisplayName(const QString& AClassName)
{
    QString name = AClassName;
    if (name.startsWith(QLatin1Char('T'), Qt::CaseInsensitive))
        name.remove(0, 1);
    QString r;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (i > 0 && c != QLatin1Char(' ') && c.toUpper() == c)
            r += QLatin1Char(' ');
        r += c;
    }
    return r;
}

void TqvDockForm::AnnounceDockForm(const QString& AClassName)
{
    SetSplashStatus(QStringLiteral("Loading ") + DisplayName(AClassName) + QStringLiteral(" ..."), true);
}

QWidget* TqvDockForm::FloatingParent() const { return FDockParent ? FDockParent->window() : nullptr; }

// Read from the real parent, not from FDockState: the answer changes at the setParent call within
// Dock and Undock, while the state changes before and after it.
bool TqvDockForm::GetDocked() const
{
    QWidget* host = DockHost();
    return host && parentWidget() == host;
}

void TqvDockForm::SetDocked(bool AValue)
{
    if (AValue)
        Dock();
    else
        Undock(true);
}

// Null when there are no settings; callers then fall back on defaults or skip the write.
TqvPropertyList* TqvDockForm::Layout()
{
    TqvSettings* s = Settings();
    if (!s)
        return nullptr;
    // Finding the layout may create it: that is no user change.
    BeginNotUndoable();
    TqvPropertyList* r = nullptr;
    withFinally([&] { r = s->DockingLayoutProperties(); }, [] { EndNotUndoable(); });
    return r;
}

// The key is the object name plus the suffix, such as "HelpFormLeft". A form given another object
// name no longer finds its stored place.
int TqvDockForm::LayoutInt(const QString& ASuffix, int ADefault) const
{
    TqvPropertyList* layout = Layout();
    return layout ? layout->GetValueInt(objectName() + ASuffix, ADefault) : ADefault;
}

void TqvDockForm::SetDockState(TqvDockState AValue)
{
    if (AValue == FDockState)
        return;
    // Stored before anyone is told, because the DockStateChanged overrides read the new state
    // through DockState(). The derived classes react first, the outside handler last.
    FDockState = AValue;
    DockStateChanged();
    if (OnDockStateChanged)
        OnDockStateChanged(this);
}

void TqvDockForm::Dock()
{
    // A docked form goes through a complete undock first, so the steps below start from a floating
    // window and record a window's flags, not those of an embedded child.
    if (GetDocked())
        Undock(true);
    SetDockState(dsDocking);
    PushCursor(crHourGlass);
    withFinally(
        [this] {
            hide();
            // Parent and flags must be noted before setParent replaces them; Undock needs both to
            // rebuild the window. For the geometry a stored layout value wins over the present
            // one: with 120 stored for Left and the form at x = 300, OriginalLeft becomes 120.
            OriginalParent = parentWidget();
            OriginalFlags = windowFlags();
            OriginalLeft = LayoutInt(QStringLiteral("Left"), x());
            OriginalTop = LayoutInt(QStringLiteral("Top"), y());
            OriginalClientWidth = LayoutInt(QStringLiteral("Width"), width());
            OriginalClientHeight = LayoutInt(QStringLiteral("Height"), height());
            SetDisableShowingChanged(true);
            withFinally(
                [this] {
                    QWidget* host = DockHost();
                    setParent(host, Qt::Widget);
                    if (host)
                        addToHost(host, this);
                    // A form minimized while it floated would carry that state into the host, so
                    // just this one bit is cleared.
                    if (windowState() & Qt::WindowMinimized)
                        setWindowState(windowState() & ~Qt::WindowMinimized);
                },
                [this] { SetDisableShowingChanged(false); });
        },
        [this] {
            // Set in the cleanup step so that a failure above does not leave the form in
            // dsDocking, a state in which event() swallows its paint events.
            SetDockState(dsDocked);
            PopCursor();
        });
}

// Does nothing for a form that is not docked. With AShow false the form gets its floating parent
// and geometry back but stays hidden.
void TqvDockForm::Undock(bool AShow)
{
    if (!GetDocked())
        return;
    SetDockState(dsUndocking);
    PushCursor(crHourGlass);
    withFinally(
        [this, AShow] {
            hide();
            QWidget* floating = OriginalParent ? OriginalParent.data() : FloatingParent();
            Qt::WindowFlags flags = OriginalFlags;
            // Qt::Tool includes the Qt::Window bit and passes this test. Flags without that bit
            // would make the form a child embedded in its new parent, so they are replaced.
            if (!(flags & Qt::Window))
                flags = Qt::Tool;
            setParent(floating, flags);
            // Pending events are handled before the window appears. Other code may run here while
            // the state is still dsUndocking.
            if (AShow)
                QCoreApplication::processEvents();
            if (AShow)
                ShowSecond();
            // The state is still dsUndocking here, so SizeMoveChanged does not take a move or
            // resize delivered now for one made by the user. The values noted by Dock serve where
            // the layout has none.
            move(LayoutInt(QStringLiteral("Left"), OriginalLeft), LayoutInt(QStringLiteral("Top"), OriginalTop));
            resize(LayoutInt(QStringLiteral("Width"), OriginalClientWidth),
                   LayoutInt(QStringLiteral("Height"), OriginalClientHeight));
            if (AShow) {
                raise();
                activateWindow();
            }
        },
        [this] {
            SetDockState(dsUndocked);
            PopCursor();
        });
}

void TqvDockForm::ShowSecond()
{
    show();
    raise();
}

// The form is gone when this returns; the caller must not use the pointer again.
void TqvDockForm::Free() { delete this; }

void TqvDockForm::SetFocus()
{
    // Keyboard focus alone would not bring a floating window to the front, so the window is
    // activated first.
    if (isWindow())
        activateWindow();
    setFocus();
}

// Writes the position and size in the same terms that move() and resize() take in Undock. Without
// settings nothing is stored, and the write is kept out of the undo history.
void TqvDockForm::SaveFloatingGeometry()
{
    TqvPropertyList* layout = Layout();
    if (!layout)
        return;
    const QString name = objectName();
    BeginNotUndoable();
    withFinally(
        [&] {
            layout->SetValue(name + QStringLiteral("Left"), Value(x()));
            layout->SetValue(name + QStringLiteral("Top"), Value(y()));
            layout->SetValue(name + QStringLiteral("Width"), Value(width()));
            layout->SetValue(name + QStringLiteral("Height"), Value(height()));
        },
        [] { EndNotUndoable(); });
}

void TqvDockForm::SizeMoveChanged()
{
    // Only the user's moves of the floating window count; the geometry is
    // written once they have stopped.
    if (FDockState == dsUndocked && isWindow() && isVisible())
        FSizeMoveTimer->start();
}

bool TqvDockForm::event(QEvent* AEvent)
{
    // No painting half-way through docking or undocking.
    if (AEvent->type() == QEvent::Paint && (FDockState == dsDocking || FDockState == dsUndocking))
        return true;
    return TqvForm::event(AEvent);
}

void TqvDockForm::closeEvent(QCloseEvent* AEvent)
{
    // Closing a floating form that has a container is refused and docks it back instead. A docked
    // form, one being destroyed or one without a container takes the normal close.
    if (isWindow() && !Destroying() && FDockParent) {
        AEvent->ignore();
        FloatingClosed();
        return;
    }
    TqvForm::closeEvent(AEvent);
}

void TqvDockForm::FloatingClosed() { Dock(); }

void TqvDockForm::moveEvent(QMoveEvent* AEvent)
{
    TqvForm::moveEvent(AEvent);
    SizeMoveChanged();
}

void TqvDockForm::resizeEvent(QResizeEvent* AEvent)
{
    TqvForm::resizeEvent(AEvent);
    SizeMoveChanged();
}

// ---- Plan views -----------------------------------------------------------------------

TqvPageDockTabSheet::TqvPageDockTabSheet(TqvPageControl* APageControl) : TqvTabSheet(APageControl) {}

TqvPageDockTabSheet::~TqvPageDockTabSheet()
{
    TqvPageControl* pc = PageControl();
    // Another page is made active while this sheet still has its place among the pages: the next
    // one forward, else one backward.
    if (pc && pc->ActivePage() == this) {
        TqvTabSheet* next = pc->FindNextPage(this, true);
        if (!next)
            next = pc->FindNextPage(this, false);
        if (next)
            pc->SetActivePage(next);
    }
    // The sheet owns its form, docked or floating.
    if (TqvPageDockForm* form = FDockForm) {
        // Cleared before the delete, so DockForm() hands out no pointer to a form that is being
        // destroyed.
        FDockForm = nullptr;
        delete form;
    }
    if (pc) {
        // Detaching comes before the update, which walks the control's pages and must not meet
        // this half-destroyed sheet.
        Detach();
        TqvPageDockForm::UpdateTabVisibility(pc);
    }
}

TqvPageDockForm* TqvPageDockTabSheet::DockForm() const { return FDockForm; }

// Runs while the base class's argument is being made, so a wrong parent throws before any part of
// the form exists.
QWidget* TqvPageDockForm::MakeSheet(QWidget* APageControl)
{
    auto* pc = qobject_cast<TqvPageControl*>(APageControl);
    if (!pc)
        throw EqvException(QStringLiteral("TqvPageDockForm.Create required TRzPageControl"));
    return new TqvPageDockTabSheet(pc);
}

TqvPageDockForm::TqvPageDockForm(QWidget* APageControl) : TqvDockForm(MakeSheet(APageControl))
{
    // The cast holds because MakeSheet made this very sheet. Sheet and form are then linked both
    // ways: the sheet deletes the form, and the form drives the sheet's caption and visibility.
    FTabPage = static_cast<TqvPageDockTabSheet*>(DockParent());
    FPageControl = FTabPage->PageControl();
    FTabPage->FDockForm = this;
    connect(FTabPage, &TqvTabSheet::SheetShown, this, [this] { OnTabEnter(); });
    connect(FTabPage, &TqvTabSheet::SheetHidden, this, [this] { OnTabExit(); });
}

void TqvPageDockForm::changeEvent(QEvent* AEvent)
{
    TqvDockForm::changeEvent(AEvent);
    if (AEvent->type() == QEvent::WindowTitleChange && FTabPage) {
        QString caption = windowTitle();
        // A single & in a tab caption would mark a shortcut letter; doubled it shows as itself.
        // The title "R&D" becomes " R&&D ".
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        FTabPage->SetCaption(QLatin1Char(' ') + caption + QLatin1Char(' '));
    }
}

void TqvPageDockForm::SetFocus()
{
    if (!GetDocked()) {
        TqvDockForm::SetFocus();
        return;
    }
    if (FPageControl && FTabPage)
        FPageControl->SetActivePage(FTabPage);
}

void TqvPageDockForm::Free()
{
    // Deleting the sheet deletes the form with it and picks a new active page. Deleting the form
    // alone would leave an empty sheet behind.
    if (FTabPage)
        delete FTabPage.data();
    else
        delete this;
}

// True when this form is docked and no other sheet holds a docked one. With A and B docked both
// answer false; once B floats, A answers true and B still false.
bool TqvPageDockForm::IsLastDockedForm() const
{
    if (!GetDocked() || !FPageControl)
        return false;
    for (int i = 0; i < FPageControl->PageCount(); ++i) {
        auto* sheet = qobject_cast<TqvPageDockTabSheet*>(FPageControl->Page(i));
        if (sheet && sheet != FTabPage && sheet->DockForm() && sheet->DockForm()->GetDocked())
            return false;
    }
    return true;
}

// A tab shows when its form is docked beside at least one other docked form. A single docked plan
// view therefore shows no tab, and a second one brings both tabs up.
void TqvPageDockForm::UpdateTabVisibility(TqvPageControl* APageControl)
{
    if (!APageControl)
        return;
    for (int i = 0; i < APageControl->PageCount(); ++i)
        if (auto* sheet = qobject_cast<TqvPageDockTabSheet*>(APageControl->Page(i))) {
            TqvPageDockForm* form = sheet->DockForm();
            sheet->SetTabVisible(form && form->GetDocked() && !form->IsLastDockedForm());
        }
}

void TqvPageDockForm::DockStateChanged()
{
    if (FPageControl && FTabPage) {
        // The page is left before the form is taken out of it, so the control does not stay on a
        // sheet that is about to be empty.
        if (DockState() == dsUndocking && FPageControl->ActivePage() == FTabPage) {
            TqvTabSheet* next = FPageControl->FindNextPage(FTabPage, true);
            if (!next)
                next = FPageControl->FindNextPage(FTabPage, false);
            if (next)
                FPageControl->SetActivePage(next);
        }
        // Visibility depends on GetDocked, which changes half-way through a transition, so it is
        // worked out in the two final states.
        if (DockState() == dsDocked || DockState() == dsUndocked)
            UpdateTabVisibility(FPageControl);
        if (DockState() == dsDocked) {
            FPageControl->SetActivePage(FTabPage);
            // A plan view back in its sheet shows there.
            show();
        } else if (DockState() == dsUndocked) {
            FTabPage->SetTabVisible(false);
        }
    }
    TqvDockForm::DockStateChanged();
}

// ---- Side panels ----------------------------------------------------------------------

QWidget* TqvSidebarDockForm::MakeGroup(QWidget* ANavBar)
{
    // Gives the panel a new group of its own in the bar and returns the group's inner control,
    // which becomes the dock parent.
    auto* bar = qobject_cast<TqvNavBar*>(ANavBar);
    if (!bar)
        throw EqvException(QStringLiteral("TqvSidebarDockForm Create required TdxNavBar"));
    TqvNavBarGroup* group = bar->AddGroup();
    group->SetShowControl(true);
    return group->Control();
}

TqvSidebarDockForm::TqvSidebarDockForm(QWidget* ANavBar) : TqvDockForm(MakeGroup(ANavBar))
{
    // The base class received just the group's inner control, so the group is found again as that
    // control's parent. If it is not, group and bar stay null, and most later steps test for that.
    FNavBarGroup = qobject_cast<TqvNavBarGroup*>(DockParent()->parentWidget());
    FNavBar = FNavBarGroup ? FNavBarGroup->NavBar() : nullptr;
    // While set, changes of state are not written to the layout, so building a panel does not
    // overwrite its stored state. A form made as new starts with this off, and its first docking
    // is stored.
    FCreating = !CreatingNew();
    HookGroup(FNavBarGroup);
}

void TqvSidebarDockForm::HookGroup(TqvNavBarGroup* AGroup)
{
    if (!AGroup)
        return;
    connect(AGroup, &TqvNavBarGroup::GroupExpanded, this, [this] { OnTabEnter(); });
    connect(AGroup, &TqvNavBarGroup::GroupCollapsed, this, [this] { OnTabExit(); });
}

void TqvSidebarDockForm::Constructed()
{
    TqvDockForm::Constructed();
    if (FNavBarGroup)
        FNavBarGroup->SetCaption(windowTitle());
    // Comes before the icon is looked at below, because it may give the form its window icon.
    ShowToolButtonIcons();
    // A form made as new has no stored state to return to: it takes its home location and docks at
    // once. Otherwise the panel is not docked here.
    if (CreatingNew()) {
        FDockLocation = dlHomeSidebar;
        Dock();
        return;
    }
    if (!windowIcon().isNull() && FNavBar && FNavBarGroup) {
        ImageListIndex = FNavBar->AddSmallImage(windowIcon());
        FNavBarGroup->SetSmallImageIndex(ImageListIndex);
        FNavBarGroup->SetLargeImageIndex(ImageListIndex);
    } else {
        ImageListIndex = -1;
    }
    FCreating = false;
}

void TqvSidebarDockForm::ShowToolButtonIcons()
{
    // A panel without an icon of its own shows its picture in its group's
    // caption.
    if (!testAttribute(Qt::WA_SetWindowIcon))
        if (const QIcon icon = SidePanelIcon(objectName()); !icon.isNull())
            setWindowIcon(icon);
    // Searches nested children too, but finds just the toolbars that exist by now; one added later
    // keeps its own style.
    for (QToolBar* bar : findChildren<QToolBar*>()) {
        AttachCommandIcons(bar->actions());
        bar->setIconSize(QSize(cToolIconSize, cToolIconSize));
        // Pictures keep a narrow panel's row of buttons short; the captions
        // show as the buttons' tips.
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
}

void TqvSidebarDockForm::changeEvent(QEvent* AEvent)
{
    TqvDockForm::changeEvent(AEvent);
    if (AEvent->type() == QEvent::WindowTitleChange && FNavBarGroup)
        FNavBarGroup->SetCaption(windowTitle());
}

void TqvSidebarDockForm::DockStateChanged()
{
    // Stores "Docked" or "Undocked" under the object name plus "DockState". The transitional
    // states are not written.
    auto writeState = [this](const char* AState) {
        if (FCreating)
            return;
        TqvPropertyList* layout = Layout();
        if (!layout)
            return;
        // Like the geometry, the layout is no user change to undo: undoing
        // it would restore the stored layout without moving the panel.
        BeginNotUndoable();
        withFinally(
            [&] { layout->SetValue(objectName() + QStringLiteral("DockState"), Value(QString::fromLatin1(AState))); },
            [] { EndNotUndoable(); });
    };
    if (DockState() == dsDocked) {
        writeState("Docked");
        if (FNavBar && FNavBarGroup) {
            FNavBar->SetActiveGroup(FNavBarGroup);
            // The panel must be showing before the group is laid out again, since a group that
            // shows no panel is hidden by that step.
            show();
            FNavBar->UpdateGroup(FNavBarGroup, false);
        }
    } else if (DockState() == dsUndocked) {
        if (FNavBar && FNavBarGroup)
            FNavBar->UpdateGroup(FNavBarGroup, false);
        writeState("Undocked");
    }
    TqvDockForm::DockStateChanged();
}

void TqvSidebarDockForm::SetFocus()
{
    if (!GetDocked()) {
        TqvDockForm::SetFocus();
        return;
    }
    if (FDockParent)
        FDockParent->window()->setFocus();
    if (FNavBar && FNavBarGroup)
        FNavBar->SetActiveGroup(FNavBarGroup);
}

// Puts the panel under another group without a change of dock state: no state handlers run and
// nothing is written to the layout. AGroup must not be null.
void TqvSidebarDockForm::MoveToGroup(TqvNavBarGroup* AGroup)
{
    const bool docked = GetDocked();
    // Read before hide() changes it. isHidden() tells about the panel itself: one inside a hidden
    // parent is not visible but still counts as shown, and is shown again after the move.
    const bool shown = !isHidden();
    hide();
    FNavBarGroup = AGroup;
    FDockParent = AGroup->Control();
    if (docked) {
        setParent(AGroup->Control(), Qt::Widget);
        addToHost(AGroup->Control(), this);
    } else {
        setParent(FloatingParent(), windowFlags());
    }
    if (shown)
        show();
}

// Moves the panel into a fresh group of another bar. Null or the present bar is ignored.
void TqvSidebarDockForm::SetNavBar(TqvNavBar* AValue)
{
    if (!AValue || AValue == FNavBar)
        return;
    TqvNavBar* oldBar = FNavBar;
    TqvNavBarGroup* oldGroup = FNavBarGroup;
    // The index is carried over as a number, with no picture added to the new bar, so it must
    // stand for the same picture there; -1 means none.
    const int image = oldGroup ? oldGroup->SmallImageIndex() : -1;
    FNavBar = AValue;
    TqvNavBarGroup* group = AValue->AddGroup();
    group->SetShowControl(true);
    HookGroup(group);
    group->SetCaption(windowTitle());
    MoveToGroup(group);
    group->SetSmallImageIndex(image);
    group->SetLargeImageIndex(image);
    AValue->SetActiveGroup(group);
    // The old group stays; the re-layout hides it when it shows no panel.
    if (oldBar && oldGroup)
        oldBar->UpdateGroup(oldGroup, false);
    AValue->UpdateGroup(group, false);
}

// Moves the panel into a group that already exists, whose caption and pictures are left as they
// are. Null or the present group is ignored.
void TqvSidebarDockForm::SetNavBarGroup(TqvNavBarGroup* AValue)
{
    if (!AValue || AValue == FNavBarGroup)
        return;
    AValue->SetShowControl(true);
    FNavBar = AValue->NavBar();
    MoveToGroup(AValue);
    if (FNavBar)
        FNavBar->SetActiveGroup(AValue);
}

// ---- Home-screen work areas ------------------------------------------------------------

namespace {
QWidget* requireMainForm(QWidget* AParent, bool ANew)
{
    if (!qobject_cast<TMainForm*>(AParent))
        throw EqvException(ANew ? QStringLiteral("TqvFormDockForm.CreateNew required TMainForm")
                                : QStringLiteral("TqvFormDockForm.Create required TMainForm"));
    return AParent;
}
}

TqvFormDockForm::TqvFormDockForm(QWidget* AMainForm) : TqvDockForm(requireMainForm(AMainForm, CreatingNew())) {}

TqvFormDockForm::~TqvFormDockForm()
{
    // The derived parts of the form are already destroyed here, so the main window may use the
    // pointer to find its entry but not to call into the derived class.
    if (TMainForm* main = mainFormOf(FDockParent))
        main->FormRemoved(this);
}

void TqvFormDockForm::Constructed()
{
    TqvDockForm::Constructed();
    // The order index is set before docking because Dock already reports to the main window
    // through FormDockStateChanged, and it does so before FormAdded announces the form.
    FOrderIndex = GetDefaultIndex();
    Dock();
    if (TMainForm* main = mainFormOf(FDockParent))
        main->FormAdded(this);
}

// The dock parent is the main window, but the form sits in its work area. Work-area forms thus
// share one host, and GetDocked compares the parent with that host.
QWidget* TqvFormDockForm::DockHost() const
{
    TMainForm* main = mainFormOf(FDockParent);
    return main ? main->WorkArea() : nullptr;
}

void TqvFormDockForm::DockStateChanged()
{
    TqvRibbon* ribbon = GetRibbon();
    if (ribbon && ribbon->TabCount() > 1)
        // Docked, the main window's tab buttons stand for the tab headers.
        ribbon->SetShowTabs(DockState() == dsUndocked);
    TqvDockForm::DockStateChanged();
    if (TMainForm* main = mainFormOf(FDockParent))
        main->FormDockStateChanged(this);
}

void TqvFormDockForm::changeEvent(QEvent* AEvent)
{
    TqvDockForm::changeEvent(AEvent);
    if (AEvent->type() != QEvent::WindowTitleChange)
        return;
    TMainForm* main = mainFormOf(FDockParent);
    TqvTabButtonList* list = main ? main->TabButtons() : nullptr;
    TqvTabButton* button = list ? list->GetTabWithForm(this) : nullptr;
    TqvRibbon* ribbon = GetRibbon();
    // The button takes the window title when the form has no ribbon or at most one ribbon tab.
    // With more tabs the buttons stand for the tab headers, and the title must not overwrite them.
    // Comparing first saves a needless refresh.
    if (button && (!ribbon || ribbon->TabCount() <= 1) && button->Caption() != windowTitle()) {
        button->SetCaption(windowTitle());
        list->Refresh();
    }
}

void TqvFormDockForm::SetFocus()
{
    if (GetDocked())
        if (TMainForm* main = mainFormOf(FDockParent))
            main->FormFocused(this);
    TqvDockForm::SetFocus();
}

void TqvFormDockForm::FloatingClosed()
{
    // The form has to be back in the work area before its button is selected.
    Dock();
    TMainForm* main = mainFormOf(FDockParent);
    if (TqvTabButtonList* list = main ? main->TabButtons() : nullptr)
        list->SetSelectedButton(list->GetTabWithForm(this));
}

// ---- Registry -------------------------------------------------------------------------

namespace {
struct TRegisteredForm
{
    // Serves as a key for UnRegisterDockForm; it is compared and not dereferenced here.
    void* DockForm;
    TqvDockFormFactory Factory;
    TDockingLocation Location;
    int32_t Index;
};

// Made by the first registration and freed when loading takes out the last entry, so null means
// that nothing is pending.
std::vector<TRegisteredForm>* gRegisteredForms = nullptr;

bool terminationRequested() { return RootTerminationRequested && RootTerminationRequested(); }
}

void RegisterDockForm(void* ADockForm, TqvDockFormFactory AFactory, TDockingLocation ALocation, int32_t AIndex)
{
    if (IsQuickApp)
        return;
    if (!gRegisteredForms)
        gRegisteredForms = new std::vector<TRegisteredForm>;
    gRegisteredForms->push_back({ADockForm, std::move(AFactory), ALocation, AIndex});
    // Each registered form counts as one step of the splash progress; unregistering takes that
    // step back.
    IncrementSplashProgressMax(1);
}

void UnRegisterDockForm(void* ADockForm)
{
    if (!gRegisteredForms)
        return;
    // Runs backwards so that erasing an entry does not shift those still to be visited. Every
    // entry with this key goes, not just the first.
    for (auto i = gRegisteredForms->size(); i-- > 0;)
        if ((*gRegisteredForms)[i].DockForm == ADockForm) {
            gRegisteredForms->erase(gRegisteredForms->begin() + std::ptrdiff_t(i));
            DecrementSplashProgressMax();
        }
}

namespace {
std::vector<std::function<void()>>& registrars()
{
    // Made on first use, so registrars can be added during static initialization whatever the
    // order of the source files.
    static std::vector<std::function<void()>> list;
    return list;
}
}

void AddDockFormRegistrar(std::function<void()> ARegistrar) { registrars().push_back(std::move(ARegistrar)); }

void RunDockFormRegistrars()
{
    // The list is not emptied, so a second run calls the registrars again. A registrar must not
    // add another one, since growing the vector would break this loop.
    for (const auto& r : registrars())
        r();
}

int PendingDockFormCount() { return gRegisteredForms ? int(gRegisteredForms->size()) : 0; }

// Takes the entries of one location out of the registry first and creates their forms afterwards.
// A factory that calls back into the registry therefore does not meet the entries being loaded.
void LoadRegisteredDockForms(TDockingLocation ALocation, QWidget* ADockControl)
{
    if (!gRegisteredForms)
        return;
    // Keyed by the six-digit index; -1 sorts after all others.
    std::vector<std::pair<QString, TRegisteredForm>> pending;
    for (auto it = gRegisteredForms->begin(); it != gRegisteredForms->end();) {
        if (it->Location != ALocation) {
            ++it;
            continue;
        }
        // Padding makes text order match number order: 90 becomes "000090" and sorts before
        // "000100", while plain "90" would sort after "100". An index of -1 becomes "099999".
        const int32_t index = it->Index == -1 ? 99999 : it->Index;
        pending.emplace_back(QStringLiteral("%1").arg(index, 6, 10, QLatin1Char('0')), std::move(*it));
        it = gRegisteredForms->erase(it);
    }
    if (gRegisteredForms->empty()) {
        delete gRegisteredForms;
        gRegisteredForms = nullptr;
    }
    // A stable sort keeps forms with equal indexes in the order they were registered.
    std::stable_sort(pending.begin(), pending.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    for (auto& entry : pending) {
        // The location is set after the factory returns, so a form cannot rely on it during its
        // construction. A factory may return null.
        TqvDockForm* form = entry.second.Factory(ADockControl);
        if (form)
            form->SetDockLocation(ALocation);
        // Asked after each form, so a shutdown during loading stops here. The entries left over
        // are dropped, as they are no longer in the registry.
        if (terminationRequested())
            return;
    }
}

// Returns the first match in form-list order, or null. A floating form counts too, because it
// keeps its dock parent.
TqvDockForm* GetFormInDockParent(QWidget* ADockParent)
{
    TqvFormList* list = FormList();
    for (int i = 0; list && i < list->Count(); ++i)
        if (auto* f = qobject_cast<TqvDockForm*>(list->GetItem(i)); f && f->DockParent() == ADockParent)
            return f;
    return nullptr;
}

// The caller owns the returned list, which is empty rather than null when nothing matches.
// Floating forms are included.
TqvSimpleFormList* GetAllFormsInDockParent(QWidget* ADockParent)
{
    auto* r = new TqvSimpleFormList;
    TqvFormList* list = FormList();
    for (int i = 0; list && i < list->Count(); ++i)
        if (auto* f = qobject_cast<TqvDockForm*>(list->GetItem(i)); f && f->DockParent() == ADockParent)
            r->Add(f);
    return r;
}

// Matches by location instead of container, so forms in different parents can end up in one list.
// The caller owns the list here too.
TqvSimpleFormList* GetAllFormsWithLocation(TDockingLocation ALocation)
{
    auto* r = new TqvSimpleFormList;
    TqvFormList* list = FormList();
    for (int i = 0; list && i < list->Count(); ++i)
        if (auto* f = qobject_cast<TqvDockForm*>(list->GetItem(i)); f && f->DockLocation() == ALocation)
            r->Add(f);
    return r;
}
