#pragma once
// Dock forms: forms that live docked in a container of another window and
// can float as tool windows above it and dock again. Three containers, one
// class each: a sheet of a page control (plan views), a group of a
// navigation bar (side panels) and the main window's work area with its tab
// buttons (home-screen work areas). Work areas and side panels register
// with a location and an order index; the window owning the location
// creates them in index order. The floating geometry of every dock form and
// the docked state of every side panel live in the settings' docking layout.
#include "shell/forms/qvForm.h"
#include "shell/forms/qvNavBar.h"
#include "shell/forms/qvPageControl.h"

#include <QPointer>
#include <functional>

class QTimer;
class TMainForm;
class TqvPropertyList;

enum TDockingLocation { dlHomeScreen = 0, dlHomeSidebar = 1, dlEstimatingSidebar = 2, dlTemplatesSidebar = 3 };
enum TqvDockState { dsDocked = 0, dsUndocked = 1, dsDocking = 2, dsUndocking = 3 };

class TqvDockForm : public TqvForm
{
    Q_OBJECT
public:
    ~TqvDockForm() override;

    // Construction through these runs the step after the constructor (the
    // container's own: a work area docks and gets its tab buttons). Create
    // also puts "Loading <display name> ..." on the splash.
    template <class T>
    static T* Create(QWidget* ADockParent)
    {
        AnnounceDockForm(QString::fromLatin1(T::staticMetaObject.className()));
        return Construct<T>(ADockParent, false);
    }
    template <class T>
    static T* CreateNew(QWidget* ADockParent)
    {
        return Construct<T>(ADockParent, true);
    }
    // The class name without its leading "T", a blank before every later
    // character that upper-casing leaves alone ("TPagesSidebarForm":
    // "Pages Sidebar Form").
    static QString DisplayName(const QString& AClassName);
    static void AnnounceDockForm(const QString& AClassName);

    TDockingLocation DockLocation() const { return FDockLocation; }
    void SetDockLocation(TDockingLocation AValue) { FDockLocation = AValue; }
    QWidget* DockParent() const { return FDockParent; }
    bool Docked() const { return GetDocked(); }
    TqvDockState DockState() const { return FDockState; }
    std::function<void(TqvDockForm*)> OnDockStateChanged;

    // Docks into the dock parent (undocking first when docked already).
    void Dock();
    // Floats the form at its stored geometry, shown when AShow.
    void Undock(bool AShow);
    virtual bool GetDocked() const;
    // True docks; false undocks and shows.
    virtual void SetDocked(bool AValue);
    virtual void DockStateChanged() {}
    // The form's tab page or navigation group was shown or expanded.
    virtual void OnTabEnter() {}
    virtual void OnTabExit() {}
    // Frees the form (a plan view frees its tab sheet, which frees it).
    virtual void Free();
    // Focuses the form the way its container shows it.
    virtual void SetFocus();
    // Shows the form and brings it to the front.
    void ShowSecond();

    // The floating geometry kept while docked.
    int OriginalLeft = 0;
    int OriginalTop = 0;
    int OriginalClientWidth = 0;
    int OriginalClientHeight = 0;

    // Writes the floating geometry to the docking layout (not undoably);
    // runs once a move or resize has ended.
    void SaveFloatingGeometry();
    // How long after the last move or resize event the move counts as ended.
    static constexpr int cSizeMoveEndDelay = 400;

protected:
    explicit TqvDockForm(QWidget* ADockParent);
    // Runs after the constructor; the containers dock here. A form without a
    // name takes its class name without the "T" (the layout keys use it).
    virtual void Constructed();
    // True while CreateNew constructs (the containers' error texts differ).
    static bool CreatingNew();
    // The widget a docked form is a child of (the main window's work area
    // for a work area).
    virtual QWidget* DockHost() const { return FDockParent; }
    // The window a floating form stays above.
    QWidget* FloatingParent() const;
    void SetDockState(TqvDockState AValue);
    void SetDockParent(QWidget* AParent) { FDockParent = AParent; }
    // The docking layout, nil without settings.
    static TqvPropertyList* Layout();

    bool event(QEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void moveEvent(QMoveEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    // A floating form the user closes docks again; a work area also selects
    // its tab button.
    virtual void FloatingClosed();

    TDockingLocation FDockLocation = dlHomeScreen;
    QPointer<QWidget> FDockParent;
    QPointer<QWidget> OriginalParent;

private:
    template <class T>
    static T* Construct(QWidget* ADockParent, bool ANew)
    {
        const bool saved = SetCreatingNew(ANew);
        T* form = nullptr;
        try {
            form = new T(ADockParent);
            static_cast<TqvDockForm*>(form)->Constructed();
        } catch (...) {
            SetCreatingNew(saved);
            delete form;
            throw;
        }
        SetCreatingNew(saved);
        form->AfterConstruction();
        return form;
    }
    static bool SetCreatingNew(bool AValue);
    void SizeMoveChanged();
    int LayoutInt(const QString& ASuffix, int ADefault) const;

    TqvDockState FDockState = dsDocked;
    Qt::WindowFlags OriginalFlags;
    QTimer* FSizeMoveTimer = nullptr;
};

// ---- Plan views: a sheet of a page control -----------------------------------------

class TqvPageDockForm;

class TqvPageDockTabSheet : public TqvTabSheet
{
    Q_OBJECT
public:
    explicit TqvPageDockTabSheet(TqvPageControl* APageControl);
    // Activates a neighbour with a visible tab first when active; frees its
    // form; the remaining dock sheets recompute their tabs.
    ~TqvPageDockTabSheet() override;
    TqvPageDockForm* DockForm() const;

private:
    friend class TqvPageDockForm;
    QPointer<TqvPageDockForm> FDockForm;
};

class TqvPageDockForm : public TqvDockForm
{
    Q_OBJECT
public:
    explicit TqvPageDockForm(QWidget* APageControl);
    TqvPageControl* PageControl() const { return FPageControl; }
    TqvPageDockTabSheet* TabPage() const { return FTabPage; }
    void SetFocus() override;
    void Free() override;
    // False when not docked; else true when no other dock sheet of the page
    // control holds a docked form.
    bool IsLastDockedForm() const;
    // Shows each dock sheet's tab exactly when its form is docked and not
    // the only docked one.
    static void UpdateTabVisibility(TqvPageControl* APageControl);

protected:
    void DockStateChanged() override;
    void changeEvent(QEvent* AEvent) override;

private:
    static QWidget* MakeSheet(QWidget* APageControl);
    QPointer<TqvPageControl> FPageControl;
    QPointer<TqvPageDockTabSheet> FTabPage;
};

// ---- Side panels: a group of a navigation bar ----------------------------------------

class TqvSidebarDockForm : public TqvDockForm
{
    Q_OBJECT
public:
    explicit TqvSidebarDockForm(QWidget* ANavBar);
    TqvNavBar* NavBar() const { return FNavBar; }
    TqvNavBarGroup* NavBarGroup() const { return FNavBarGroup; }
    // Moves the panel into a new group of another bar.
    void SetNavBar(TqvNavBar* AValue);
    // Moves the panel into an existing group, shared with other panels.
    void SetNavBarGroup(TqvNavBarGroup* AValue);
    void SetFocus() override;
    // The form's icon in the bar's small images, -1 when none.
    int ImageListIndex = -1;
    bool Creating() const { return FCreating; }
    // The size of the pictures on the panels' tool bars.
    static constexpr int cToolIconSize = 16;

protected:
    void Constructed() override;
    void DockStateChanged() override;
    void changeEvent(QEvent* AEvent) override;

private:
    static QWidget* MakeGroup(QWidget* ANavBar);
    void HookGroup(TqvNavBarGroup* AGroup);
    // The panel's own picture (for its group's caption) and its tool bars'
    // command pictures, shown without captions.
    void ShowToolButtonIcons();
    // Detaches the panel from its group; returns whether it was docked and
    // whether it was shown.
    void MoveToGroup(TqvNavBarGroup* AGroup);
    QPointer<TqvNavBar> FNavBar;
    QPointer<TqvNavBarGroup> FNavBarGroup;
    bool FCreating = true;
};

// ---- Home-screen work areas: the main window's tabs ---------------------------------

class TqvFormDockForm : public TqvDockForm
{
    Q_OBJECT
public:
    explicit TqvFormDockForm(QWidget* AMainForm);
    ~TqvFormDockForm() override;
    // The sort key of the work area's tab buttons.
    int32_t OrderIndex() const { return FOrderIndex; }
    virtual int32_t GetDefaultIndex() const = 0;
    void SetFocus() override;

protected:
    void Constructed() override;
    QWidget* DockHost() const override;
    void DockStateChanged() override;
    void changeEvent(QEvent* AEvent) override;
    void FloatingClosed() override;

private:
    int32_t FOrderIndex = 0;
};

// ---- Registry -------------------------------------------------------------------------

// Creates the registered form on the container and stores it in the
// registered variable.
using TqvDockFormFactory = std::function<TqvDockForm*(QWidget*)>;

// Nothing in a quick run without a user interface; otherwise the form is
// pending until its location loads and the splash maximum grows by one.
// AIndex -1: after all others.
void RegisterDockForm(void* ADockForm, TqvDockFormFactory AFactory, TDockingLocation ALocation, int32_t AIndex);
template <class T>
void RegisterDockForm(T** ADockForm, TDockingLocation ALocation, int32_t AIndex)
{
    RegisterDockForm(
        ADockForm,
        [ADockForm](QWidget* AParent) -> TqvDockForm* {
            T* form = TqvDockForm::Create<T>(AParent);
            *ADockForm = form;
            return form;
        },
        ALocation, AIndex);
}
// Units with work areas or side panels add a registrar (at program set-up);
// the main block runs them once the early stage has told a quick run, before
// the main window is built.
void AddDockFormRegistrar(std::function<void()> ARegistrar);
void RunDockFormRegistrars();
// Drops every pending registration of the variable (the splash maximum
// shrinks by one for each).
void UnRegisterDockForm(void* ADockForm);
// Creates the pending forms of one location on the container in index
// order; stops when the program is told to end.
void LoadRegisteredDockForms(TDockingLocation ALocation, QWidget* ADockControl);
// How many registrations are pending (tests).
int PendingDockFormCount();

TqvDockForm* GetFormInDockParent(QWidget* ADockParent);
// New lists; the caller frees them.
TqvSimpleFormList* GetAllFormsInDockParent(QWidget* ADockParent);
TqvSimpleFormList* GetAllFormsWithLocation(TDockingLocation ALocation);
