/*
 * Runs a modal dialog that edits the properties of one tree object on three pages: an input grid,
 * a form panel and an advanced grid. Edits go straight into the object, so OK and Cancel differ in
 * what happens to the change groups: FormClose either joins them into one step or cancels back to
 * the group that FormShow opened. Execute sets FItem before showing the form, calls FormClose
 * after it and then runs the object's script. Switching pages goes through SetActivePage, which
 * commits open editors, and PageControlPageChange, which loads and sizes the page. Position and
 * last page live in a settings folder.
 */
#include "editing/PropertiesForm.h"

#include "base/gui/qvFormWindows.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "editing/qvInputGrid.h"
#include "editing/qvInputPanel.h"
#include "editing/qvPropertyCommands.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "model/qvTreeObjects.h"
#include "model/qvTypes.h"
#include "shell/qvImageLists.h"
#include "shell/qvHelpVideos.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {
// Names every change group the dialog opens, so the groups look alike whether they come from the
// start, from a stored window position or from the grid's posts.
const QString cEditProperties = QStringLiteral("Edit Properties");
const QString cFolderName = QStringLiteral("Properties Dialog");

// The folder box's list is built each time it drops down.
class TqvFolderComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> OnPopup;
    void showPopup() override
    {
        // An empty std::function throws when called, hence the test. The handler runs before the
        // base class opens the popup, so the popup shows the new entries.
        if (OnPopup)
            OnPopup();
        QComboBox::showPopup();
    }
};

// The screen containing the point or, for a point outside them all, the one whose rectangle is
// closest. This matters for saved positions on a monitor that is no longer connected. Null when
// there is no screen at all.
QScreen* ScreenNearest(const QPoint& APoint)
{
    if (QScreen* s = QGuiApplication::screenAt(APoint))
        return s;
    QScreen* best = QGuiApplication::primaryScreen();
    qint64 bestDistance = -1;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        // The distance along an axis is zero while the point lies within the screen's extent. A
        // point 30 pixels left of and 40 above a screen gives 30*30 + 40*40 = 2500. Squares are
        // enough for comparing, and 64 bits keep them from overflowing.
        const qint64 dx = APoint.x() < g.left() ? g.left() - APoint.x() : std::max(0, APoint.x() - g.right());
        const qint64 dy = APoint.y() < g.top() ? g.top() - APoint.y() : std::max(0, APoint.y() - g.bottom());
        const qint64 d = dx * dx + dy * dy;
        // The -1 means that nothing has been measured yet. On equal distances the earlier screen
        // stays.
        if (bestDistance < 0 || d < bestDistance) {
            best = s;
            bestDistance = d;
        }
    }
    return best;
}

QRect ScreenRect()
{
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

// Searches from the newest group back and returns null when the group is no longer in the list.
// The dialog keeps handles instead of pointers because groups can be deleted while it is open.
TChangeGroup* GroupOfHandle(uint32_t AHandle)
{
    TChangeGroupList* list = ChangeGroupList();
    for (int i = list->Count() - 1; i >= 0; --i)
        if (list->Item(i)->ChangeGroupHandle() == AHandle)
            return list->Item(i);
    return nullptr;
}
} // namespace

TqvPropertyGridCommands& PropertyGridCommands()
{
    // One set of commands serves all dialogs, created on first use. Its entries may be empty, so
    // KeyPreview tests them before calling.
    static TqvPropertyGridCommands commands;
    return commands;
}

// ---- Layout -----------------------------------------------------------------------------------

QRect TPropertiesDialogLayout::Advanced(int L, int T, int W, int H, const QRect& ADesktop)
{
    return ForceRectOntoDesktopWorkArea(QRect(L, T, W, H), ADesktop);
}

QRect TPropertiesDialogLayout::Form(int L, int T, int W, int H, int AHeight)
{
    // Centres a form 520 wide on the Advanced rectangle; 260 is half that width. With L=200,
    // T=100, W=900, H=700 and a height of 300 the result is left 200+450-260 = 390 and top
    // 100+350-150 = 300. A very tall form would get a negative top, which is raised to 0.
    const int top = std::max(0, T + H / 2 - AHeight / 2);
    return QRect(L + W / 2 - 260, top, 520, AHeight);
}

QRect TPropertiesDialogLayout::Inputs(int L, int T, int W, int H, int AWidth, int AHeight, const QRect& ADesktop)
{
    // The height is capped before centring, so a long grid sits centred at 500 pixels and scrolls.
    const int h = std::min(AHeight, 500);
    return ForceRectOntoDesktopWorkArea(QRect(L + W / 2 - AWidth / 2, T + H / 2 - h / 2, AWidth, h), ADesktop);
}

QPoint TPropertiesDialogLayout::CentredAdvancedCorner(const QRect& ABounds, int W0, int H0)
{
    // The reverse of the centring above: finds the corner an Advanced window of W0 by H0 needs to
    // share the centre of ABounds. Bounds of 390, 300, 520 by 300 with 900 by 700 give 390+260-450
    // = 200 and 300+150-350 = 100, the corner the Form example started from.
    return QPoint(ABounds.left() + ABounds.width() / 2 - W0 / 2, ABounds.top() + ABounds.height() / 2 - H0 / 2);
}

// ---- Creation ---------------------------------------------------------------------------------

TPropertiesForm::TPropertiesForm(QWidget* APopupParent)
    : TqvForm(APopupParent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    // The constructor builds and connects the controls without touching an item, as Execute sets
    // FItem afterwards; loading waits for FormShow.
    setObjectName(QStringLiteral("PropertiesForm"));
    resize(880, 529);

    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    tsInput = new QWidget(PageControl);
    tsInput->setObjectName(QStringLiteral("tsInput"));
    tsBasic = new QWidget(PageControl);
    tsBasic->setObjectName(QStringLiteral("tsBasic"));
    tsAdvanced = new QWidget(PageControl);
    tsAdvanced->setObjectName(QStringLiteral("tsAdvanced"));
    PageControl->addWidget(tsInput);
    PageControl->addWidget(tsBasic);
    PageControl->addWidget(tsAdvanced);

    // The Advanced page: toolbar, grid, inheritance path.
    tbShowMode = new QToolButton(tsAdvanced);
    tbShowMode->setObjectName(QStringLiteral("tbShowMode"));
    tbShowMode->setPopupMode(QToolButton::InstantPopup);
    tbShowMode->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* modes = new QMenu(tbShowMode);
    // The menu index is cast straight to TPropertiesShowMode, so the order of
    // PropertiesShowModeStrings has to match the enum.
    for (int i = 0; i < PropertiesShowModeStrings.size(); ++i) {
        QAction* a = modes->addAction(PropertiesShowModeStrings[i]);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] {
            SetShowMode(TPropertiesShowMode(i));
            LoadProperties(FItem.Get(), QStringLiteral("Name"));
        });
    }
    // A click toggles the mark of a checkable action by itself, so all marks are set from the
    // grid's actual mode each time the menu opens.
    connect(modes, &QMenu::aboutToShow, this, [this, modes] {
        const QList<QAction*> actions = modes->actions();
        for (int i = 0; i < actions.size(); ++i)
            actions[i]->setChecked(i == int(cxTreeList1->ShowMode()));
    });
    tbShowMode->setMenu(modes);
    tbRefresh = new QToolButton(tsAdvanced);
    tbRefresh->setObjectName(QStringLiteral("tbRefresh"));
    tbRefresh->setIcon(ProgramIcon(QStringLiteral("view-refresh")));
    tbRefresh->setText(QStringLiteral("Refresh"));
    connect(tbRefresh, &QToolButton::clicked, this, [this] { LoadProperties(FItem.Get(), QString()); });
    cxTreeList1 = new TqvPropertyGrid(tsAdvanced);
    txtInheritancePath = new QLineEdit(tsAdvanced);
    txtInheritancePath->setObjectName(QStringLiteral("txtInheritancePath"));
    txtInheritancePath->setReadOnly(true);
    txtInheritancePath->setFrame(false);
    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(0, 0, 0, 0);
    tools->addWidget(tbShowMode);
    tools->addWidget(tbRefresh);
    tools->addStretch();
    auto* advanced = new QVBoxLayout(tsAdvanced);
    advanced->setContentsMargins(0, 0, 0, 0);
    advanced->setSpacing(2);
    advanced->addLayout(tools);
    advanced->addWidget(cxTreeList1, 1);
    advanced->addWidget(txtInheritancePath);
    // CloseQuery reads this flag to decide whether to ask about saving.
    cxTreeList1->OnChangesMade = [this] { ChangesMade = true; };
    // Applying a type can change which properties the item has, so the Advanced grid is reloaded
    // and the focus put back on Type.
    cxTreeList1->OnTypeChanged = [this] {
        ApplyTypeNow();
        if (ActivePage() == tsAdvanced)
            LoadProperties(FItem.Get(), QStringLiteral("Type"));
    };
    cxTreeList1->OnInheritancePathChanged = [this] {
        if (TqvTreeObject* o = FItem.Get())
            txtInheritancePath->setText(o->GetInheritancePath());
    };
    cxTreeList1->IsActivePage = [this] { return ActivePage() == tsAdvanced; };
    // The grid's posted groups leave the dialog's edits in a group of their own.
    cxTreeList1->OnPosted = [] { NewChangeGroup(cEditProperties); };
    SetShowMode(smNormal);
    Commands = new TqvPropertyCommands(this, tools);

    // The Inputs page.
    InputGrid = new TqvInputGrid(tsInput);
    auto* inputs = new QVBoxLayout(tsInput);
    inputs->setContentsMargins(0, 0, 0, 0);
    inputs->addWidget(InputGrid->TreeList());
    InputGrid->OnItemLoaded = [this](TqvInputGrid*) { InputGridItemLoaded(); };
    InputGrid->OnValueChanged = [this](TqvProperty* AProperty) { InputGridValueChanged(AProperty); };

    // The Form page.
    InputPanel = new TqvInputPanel(tsBasic);
    auto* basic = new QVBoxLayout(tsBasic);
    basic->setContentsMargins(0, 0, 0, 0);
    basic->addWidget(InputPanel);
    InputPanel->OnValueChanged = [this](QObject*, TqvProperty* AProperty) { InputPanelValueChanged(AProperty); };

    // The folder box of a new item.
    NewFolderPanel = new QFrame(this);
    NewFolderPanel->setObjectName(QStringLiteral("NewFolderPanel"));
    auto* folderLabel = new QLabel(QStringLiteral("Folder:"), NewFolderPanel);
    auto* folderBox = new TqvFolderComboBox(NewFolderPanel);
    folderBox->OnPopup = [this] { FillFolderList(); };
    cmbNewFolder = folderBox;
    cmbNewFolder->setObjectName(QStringLiteral("cmbNewFolder"));
    cmbNewFolder->setEditable(true);
    auto* folder = new QHBoxLayout(NewFolderPanel);
    folder->addWidget(folderLabel);
    folder->addWidget(cmbNewFolder, 1);
    NewFolderPanel->hide();

    // The bottom panel: page buttons, video, OK and Cancel.
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    btnInput = new QPushButton(QStringLiteral("Input"), Panel2);
    btnInput->setObjectName(QStringLiteral("btnInput"));
    btnInput->setToolTip(QStringLiteral("Show input properties editor"));
    btnBasic = new QPushButton(QStringLiteral("Form"), Panel2);
    btnBasic->setObjectName(QStringLiteral("btnBasic"));
    btnBasic->setToolTip(QStringLiteral("Show properties in a basic form"));
    btnAdvanced = new QPushButton(QStringLiteral("Advanced"), Panel2);
    btnAdvanced->setObjectName(QStringLiteral("btnAdvanced"));
    btnAdvanced->setToolTip(QStringLiteral("Show advanced properties editor"));
    // The exclusive group keeps a single page button down. PageControlPageChange also sets the
    // matching button, as pages change by code as well as by a click.
    auto* pages = new QButtonGroup(this);
    pages->setExclusive(true);
    for (QPushButton* b : {btnInput, btnBasic, btnAdvanced}) {
        b->setCheckable(true);
        // Auto-default would let Enter press a button in a dialog; what Enter does is decided by
        // KeyPreview instead.
        b->setAutoDefault(false);
        pages->addButton(b);
    }
    connect(btnInput, &QPushButton::clicked, this, [this] {
        AddToActionLog(QStringLiteral("Properties Dialog: Input button clicked"));
        SetActivePage(tsInput);
    });
    connect(btnBasic, &QPushButton::clicked, this, [this] {
        AddToActionLog(QStringLiteral("Properties Dialog: Form button clicked"));
        SetActivePage(tsBasic);
    });
    connect(btnAdvanced, &QPushButton::clicked, this, [this] {
        AddToActionLog(QStringLiteral("Properties Dialog: Advanced button clicked"));
        SetActivePage(tsAdvanced);
    });
    btnShowMeHow = new QPushButton(QStringLiteral("Video"), Panel2);
    btnShowMeHow->setObjectName(QStringLiteral("btnShowMeHow"));
    btnShowMeHow->setAutoDefault(false);
    btnOk = new QPushButton(QStringLiteral("OK"), Panel2);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), Panel2);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, [this] { Confirm(); });
    // Cancel goes through CloseQuery, so it asks first when there are changes.
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseQuery(); });
    auto* bottom = new QHBoxLayout(Panel2);
    bottom->setContentsMargins(6, 4, 6, 4);
    bottom->addWidget(btnInput);
    bottom->addWidget(btnBasic);
    bottom->addWidget(btnAdvanced);
    bottom->addWidget(btnShowMeHow);
    bottom->addStretch();
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PageControl, 1);
    layout->addWidget(NewFolderPanel);
    layout->addWidget(Panel2);

    // A move or resize ends when no other follows for a moment.
    FSizeMoveTimer = new QTimer(this);
    FSizeMoveTimer->setSingleShot(true);
    FSizeMoveTimer->setInterval(300);
    connect(FSizeMoveTimer, &QTimer::timeout, this, [this] { ExitSizeMove(); });
    // The idle checks of the Form page's flags.
    FActionsTimer = new QTimer(this);
    // Runs from the first show until EndWithResult stops it.
    FActionsTimer->setInterval(50);
    connect(FActionsTimer, &QTimer::timeout, this, [this] { UpdateActions(); });
}

TPropertiesForm::~TPropertiesForm()
{
    // EndWithResult removes the filter too, but a form destroyed by an exception has not been
    // there. Removing a filter that is not installed does nothing.
    qApp->removeEventFilter(this);
    // The pending idle call holds a pointer to this form, so it must not outlive it.
    if (FReloadOnIdleEvent)
        CancelIdleEvent(FReloadOnIdleEvent);
}

void TPropertiesForm::Localize()
{
    TqvForm::Localize();
    // Until FItem is set there is no name for the title, so FormShow sets the title again.
    if (FItem.Get())
        setWindowTitle(rs(30000, QStringLiteral("Properties - [%s]")).replace(QStringLiteral("%s"), FItem->GetName()));
    btnInput->setText(rs(30029, QStringLiteral("Input")));
    btnInput->setToolTip(rs(30030, QStringLiteral("Show input properties editor")));
    btnAdvanced->setText(rs(30031, QStringLiteral("Advanced")));
    btnAdvanced->setToolTip(rs(30032, QStringLiteral("Show advanced properties editor")));
    btnBasic->setText(rs(30033, QStringLiteral("Form")));
    btnBasic->setToolTip(rs(30034, QStringLiteral("Show properties in a basic form")));
    tbShowMode->setToolTip(rs(30028, QStringLiteral("Show Mode")));
}

// ---- Opening ----------------------------------------------------------------------------------

bool TPropertiesForm::Execute(TqvTreeObject* AItem, QWidget* APopupParent, const QString& ADefaultPageSetting)
{
    if (!AItem)
        return false;
    // A suppressed dialog counts as confirmed; nothing runs.
    if (AItem->SuppressEditProperties())
        return true;
    // The dialog or the scripts it triggers may delete the item; the guarded reference then
    // becomes null, and the later steps test it before use.
    TqvGuardedRef<TqvTreeObject> item(AItem);
    std::unique_ptr<TPropertiesForm> form(TqvForm::Create<TPropertiesForm>(APopupParent));
    form->NewFolderPanel->setVisible(AItem->NeedsNewFolder);
    AItem->FShowInPropertiesDialog = true;
    // From here on every way out has to pass through finish, which releases this lock. An exit
    // that skipped it would leave type application locked for the whole program.
    LockApplyType(true);
    bool result = false;
    uint32_t callerGroup = 0;
    // The closing work for success and failure alike: clear the item's dialog flag, apply the
    // types of the inheritors, release the lock, then post. callerGroup is captured by reference,
    // so finish sees the value that is read from the form later.
    auto finish = [&] {
        TqvCursorScope cursor(crHourGlass);
        // What the inheritors' types and the queued applications change
        // belongs to the dialog's step (or to the caller's open group).
        TChangeGroup* last = ChangeGroupList()->Last();
        const bool open = last && last->Open();
        if (!open)
            NewChangeGroup(cEditProperties);
        try {
            if (TqvTreeObject* o = item.Get()) {
                o->FShowInPropertiesDialog = false;
                TqvSimpleTreeObjectList* inheritors = o->GetInheritFromMe();
                for (int i = inheritors->Count() - 1; i >= 0; --i)
                    inheritors->GetItem(i)->ApplyType(false);
            }
        } catch (...) {
            // Released here as well, because a failing ApplyType would otherwise leave the lock
            // held.
            LockApplyType(false);
            throw;
        }
        LockApplyType(false);
        // When the dialog joined a caller's group, posting is left to the caller. Otherwise the
        // group is posted, and it is deleted if it was opened here and holds neither changes nor
        // undo steps.
        if (!callerGroup) {
            PostChanges();
            // A group that took nothing leaves no entry behind.
            TChangeGroup* g = ChangeGroupList()->Last();
            if (g && !open && g->Count() == 0 && !HasUndoSteps(g))
                ChangeGroupList()->Delete(g);
        }
    };
    try {
        form->FItem = AItem;
        form->DefaultPageSetting = ADefaultPageSetting;
        // Showing the form triggers showEvent and with it FormShow, which needs FItem and
        // DefaultPageSetting already set.
        result = form->ShowModal() == mrOk;
        // The handles are copied out now, because the form is destroyed before the script runs.
        callerGroup = form->FCallerGroup;
        const uint32_t ownGroup = form->FUndoToChangeGroup;
        // Has to run while the form still exists: it reads the modal result and the group handles
        // to keep or cancel the edits.
        form->FormClose();
        form.reset();
        if (result && item.Get()) {
            // The follow-up script's changes join the dialog's undo step.
            if (!callerGroup)
                if (TChangeGroup* g = GroupOfHandle(ownGroup))
                    if (ChangeGroupList()->Last() == g && !g->Open())
                        g->Reopen();
            TqvPropertyList* props = item->Properties();
            // PropertiesChanged takes precedence over OnPropertiesChanged; an item with both runs
            // the first one alone, and an item with neither runs nothing.
            const QString script = props->ByName(QStringLiteral("PropertiesChanged"))
                                       ? QStringLiteral("PropertiesChanged")
                                       : QStringLiteral("OnPropertiesChanged");
            if (props->ByName(script)) {
                TChangeGroup* last = ChangeGroupList()->Last();
                if (!last || !last->Open())
                    NewChangeGroup(cEditProperties);
                item->ExecuteScript(script, QStringList());
            }
        }
    } catch (...) {
        // The form goes first, so the closing work runs without its window. The reset does nothing
        // if the form was already gone when the script failed.
        form.reset();
        finish();
        throw;
    }
    finish();
    return result;
}

void TPropertiesForm::showEvent(QShowEvent* AEvent)
{
    // Show events can come again, for example after the window was hidden, while loading and
    // opening the change group must happen once.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
    TqvForm::showEvent(AEvent);
    // Installed on the application so that keys are seen before the focused control gets them. Qt
    // keeps a single entry if the same filter is installed again.
    qApp->installEventFilter(this);
    FActionsTimer->start();
}

void TPropertiesForm::FormShow()
{
    TqvTreeObject* item = FItem.Get();
    if (!item)
        return;
    setWindowTitle(rs(30000, QStringLiteral("Properties - [%s]")).replace(QStringLiteral("%s"), item->GetName()));
    QPoint mouse;
    GetCursorPos(mouse);
    // The dialog opens on the monitor where the mouse is, not on the one where it was last closed.
    QScreen* monitor = ScreenNearest(mouse);
    if (TqvSettings* s = Settings()) {
        TqvTreeObject* folder = s->Items()->ByName(cFolderName);
        // Creating the settings folder is not an edit of the user, so it is kept out of the undo
        // list.
        if (!folder)
            WithoutUndo([&] { folder = s->Items()->FindOrNew(cFolderName, TqvFolder::StaticClass()); });
        FPropertyFolder = folder;
    }
    AddToActionLog(QStringLiteral("Properties Dialog show for item: ") + item->FullPath());
    // While this is false, SetActivePage would switch pages without loading or sizing them. It is
    // turned on once the start page has been chosen.
    FPageChangeAttached = false;

    // The dialog's group. A caller's open group is joined: the caller posts it.
    if (TChangeGroup* last = ChangeGroupList()->Last(); last && last->Open() && !last->Name.isEmpty()) {
        FCallerGroup = last->ChangeGroupHandle();
        FCallerGroupName = last->Name;
    }
    // The handle marks the point Cancel returns to. It has to be taken after looking for the
    // caller's group, because the new group then becomes the last one.
    FUndoToChangeGroup = NewChangeGroup(cEditProperties);

    // The start page.
    QWidget* start = tsInput;
    const QString forced =
        item->Properties()->GetValueStringFlat(QStringLiteral("DEFAULTPROPERTIESVIEW"), QString()).trimmed();
    // The item's own wish beats the remembered page: "basic" or "form" opens the Form page and
    // "advanced" the Advanced page. Any other text keeps the Inputs page and also stops the
    // remembered page from being looked up.
    if (!forced.isEmpty()) {
        if (forced.compare(QLatin1String("basic"), Qt::CaseInsensitive) == 0 ||
            forced.compare(QLatin1String("form"), Qt::CaseInsensitive) == 0)
            start = tsBasic;
        else if (forced.compare(QLatin1String("advanced"), Qt::CaseInsensitive) == 0)
            start = tsAdvanced;
    } else if (!DefaultPageSetting.isEmpty() && FPropertyFolder.Get()) {
        // The flat lookup takes an upper-case name without blanks. For the setting "New Item" it
        // asks for DEFAULTPAGE_NEWITEM, which btnOkClick stored as "DefaultPage_New Item". A
        // missing value, or "Input", leaves the Inputs page.
        const QString remembered = FPropertyFolder->Properties()->GetValueStringFlat(
            QStringLiteral("DEFAULTPAGE_") + QString(DefaultPageSetting).remove(QLatin1Char(' ')).toUpper(), QString());
        if (remembered.compare(QLatin1String("basic"), Qt::CaseInsensitive) == 0)
            start = tsBasic;
        else if (remembered.compare(QLatin1String("advanced"), Qt::CaseInsensitive) == 0)
            start = tsAdvanced;
    }
    PageControl->setCurrentWidget(start);

    setMinimumWidth(450);
    if (monitor)
        setMaximumHeight(monitor->geometry().height());
    FPageChangeAttached = true;
    SetShowMode(smNormal);
    // The Advanced grid is filled whatever the start page is, so that switching to it later needs
    // no load.
    LoadProperties(item, QStringLiteral("Name"));
    SetColumns();
    // Called directly, since the start page was set without SetActivePage. It loads the input grid
    // when that page is active, which the check below relies on.
    PageControlPageChange();
    // An item without inputs (a job, a legend's or highlighter's defaults)
    // would open on an empty Inputs page: it opens on its properties unless
    // the item asks for the Inputs page itself.
    if (ActivePage() == tsInput && forced.isEmpty()) {
        bool inputs = false;
        // Stops at the first node that carries a property. Nodes without one do not count as
        // inputs.
        for (TqvcxTreeListNode* n = InputGrid->TreeList()->Root()->GetNodeItem(0); n && !inputs; n = n->GetNext())
            inputs = n->GetDataAsProperty() != nullptr;
        if (!inputs)
            SetActivePage(tsAdvanced);
    }
    if (monitor)
        MoveToMonitor(monitor);
    ForceFormOntoDesktopWorkArea(this);
    // Records the opening position, so that ExitSizeMove does not take it for a move by the user.
    FLastBounds = frameGeometry();
    if (NewFolderPanel->isVisibleTo(this))
        if (TqvJobAlias* job = Job())
            cmbNewFolder->setEditText(
                static_cast<TqvTreeObject*>(job)->Properties()->GetValueString(QStringLiteral("LastTakeoffFolderUsed"),
                                                                               QString()));
}

// ---- Pages ------------------------------------------------------------------------------------

QWidget* TPropertiesForm::ActivePage() const { return PageControl->currentWidget(); }

void TPropertiesForm::SetActivePage(QWidget* APage)
{
    // Commits the text of an open cell first; the page being opened would otherwise load the old
    // value.
    CloseEditors();
    // Choosing the page that is already active still loads and sizes it again.
    if (ActivePage() == APage) {
        if (FPageChangeAttached)
            PageControlPageChange();
        return;
    }
    PageControl->setCurrentWidget(APage);
    if (FPageChangeAttached)
        PageControlPageChange();
}

// The saved rectangle of the Advanced page, moved to the dialog's current monitor. The other pages
// are centred on it, so one stored position serves all three. Without a settings folder the size
// is 900 by 700 at the default corner.
QRect TPropertiesForm::AdvancedRectOnMonitor() const
{
    TqvPropertyList* s = FPropertyFolder.Get() ? FPropertyFolder->Properties() : nullptr;
    const QRect screenRect = ScreenRect();
    const int W = s ? s->GetValueIntFlat(QStringLiteral("WIDTH"), 900) : 900;
    const int H = s ? s->GetValueIntFlat(QStringLiteral("HEIGHT"), 700) : 700;
    int L = s ? s->GetValueIntFlat(QStringLiteral("LEFT"), TPropertiesDialogLayout::DefaultLeft(screenRect))
              : TPropertiesDialogLayout::DefaultLeft(screenRect);
    int T = s ? s->GetValueIntFlat(QStringLiteral("TOP"), TPropertiesDialogLayout::DefaultTop(screenRect))
              : TPropertiesDialogLayout::DefaultTop(screenRect);
    // Carried to the dialog's monitor.
    QScreen* m1 = screen();
    QScreen* m2 = ScreenNearest(QPoint(L, T));
    if (m1 && m2) {
        // Keeps the offset within the monitor. A saved left of 2020 on a screen starting at 1920
        // becomes 100 on a screen starting at 0.
        L = L - m2->geometry().left() + m1->geometry().left();
        T = T - m2->geometry().top() + m1->geometry().top();
    }
    return QRect(L, T, W, H);
}

void TPropertiesForm::SetBounds(const QRect& ARect)
{
    // While the count is above zero, moveEvent and resizeEvent do not start the timer, so a
    // position set by code is not stored as the user's. A counter allows such sections to nest.
    ++FSettingBounds;
    const QRect frame = frameGeometry();
    const int dw = frame.width() - width();
    const int dh = frame.height() - height();
    // ARect includes the window frame, whereas resize takes the inner size, so the frame is
    // subtracted: with a frame adding 16 pixels, a width of 520 becomes resize(504). move() counts
    // from the frame and needs no correction.
    resize(std::max(1, ARect.width() - dw), std::max(1, ARect.height() - dh));
    move(ARect.topLeft());
    FLastBounds = frameGeometry();
    --FSettingBounds;
}

int TPropertiesForm::InputsHeight() const
{
    TqvInputGridTree* tree = InputGrid->TreeList();
    // A row is at least the font height plus 6. The first row's own hint wins when it is larger,
    // and it is asked for only if the tree has rows.
    const int rowHeight = std::max(tree->fontMetrics().height() + 6, tree->Root()->Count() > 0 ? tree->sizeHintForRow(0) : 0);
    const int frame = frameGeometry().height() - height();
    const int folder = NewFolderPanel->isVisibleTo(this) ? NewFolderPanel->sizeHint().height() : 0;
    // Adds up everything stacked in the window. Ten rows of 22, a header of 24, a bottom panel of
    // 40, a frame of 30 and no folder box give 220+24+40+30+0+1 = 315.
    return tree->GetRealVisibleCount() * rowHeight + tree->header()->sizeHint().height() + Panel2->sizeHint().height() +
           frame + folder + 1;
}

void TPropertiesForm::PageControlPageChange()
{
    QWidget* page = ActivePage();
    AddToActionLog(QStringLiteral("Entered PageChange Event: ") + page->objectName());
    // The stored Advanced rectangle is read for every page, as the other two are centred on it.
    const QRect adv = AdvancedRectOnMonitor();
    const int L = adv.left(), T = adv.top(), W = adv.width(), H = adv.height();
    // The grid is not loaded here: LoadProperties has filled it, and the Object... notifications
    // keep it up to date. It is laid out anew at its final size.
    if (page == tsAdvanced) {
        btnAdvanced->setChecked(true);
        SetShowMeHow();
        SetBounds(TPropertiesDialogLayout::Advanced(L, T, W, H, DesktopRect()));
        cxTreeList1->scrollToTop();
        cxTreeList1->doItemsLayout();
        cxTreeList1->viewport()->update();
    } else if (page == tsBasic) {
        btnBasic->setChecked(true);
        LoadBasicPanels();
        // Brings the control heights up to date before they are measured on the next line.
        layout()->activate();
        // Frame height less panel height is what surrounds the panel; the bottom of the lowest
        // editor and 40 pixels are added to it. A frame of 560, a panel of 420 and a bottom of 300
        // give 560-420+300+40 = 480.
        const int h = frameGeometry().height() - InputPanel->height() + InputPanel->MaxBottom() + 40;
        SetBounds(TPropertiesDialogLayout::Form(L, T, W, H, h));
    } else {
        btnInput->setChecked(true);
        TqvInputGridTree* tree = InputGrid->TreeList();
        tree->hide();
        // The handler is taken off during the load, so InputGridItemLoaded does not resize the
        // window just before the bounds are set below. The state of a moved-from std::function is
        // unspecified, hence the explicit nullptr.
        auto loaded = std::move(InputGrid->OnItemLoaded);
        InputGrid->OnItemLoaded = nullptr;
        InputGrid->Load(FItem.Get());
        InputGrid->OnItemLoaded = std::move(loaded);
        const int w = FPropertyFolder.Get()
                          ? FPropertyFolder->Properties()->GetValueIntFlat(QStringLiteral("INPUTGRID_WIDTH"), 520)
                          : 520;
        SetBounds(TPropertiesDialogLayout::Inputs(L, T, W, H, w, InputsHeight(), DesktopRect()));
        tree->show();
        tree->setFocus();
        if (tree->Root()->Count() > 0) {
            // Clears the current cell, so the search for a value cell does not continue from an
            // earlier position.
            tree->setCurrentIndex(QModelIndex());
            // The first value is ready to type into; a picker (a colour, a
            // picture) waits to be asked for, not dropped over the dialog.
            if (tree->FocusNextValueCell()) {
                TqvcxTreeListNode* node = tree->FocusedNode();
                TqvProperty* p = node ? node->GetDataAsProperty() : nullptr;
                const TqvEditorKind kind = p ? p->GetEditRepositoryItemClass() : ekPlain;
                if (kind != ekColorEdit && kind != ekImageEdit)
                    tree->edit(tree->currentIndex());
            }
        }
        update();
    }
    // The correction may move the window once more. It is counted as a move by code, and the
    // result becomes the new reference for ExitSizeMove.
    ++FSettingBounds;
    ForceFormOntoDesktopWorkArea(this);
    FLastBounds = frameGeometry();
    --FSettingBounds;
}

void TPropertiesForm::LoadBasicPanels()
{
    SetShowMeHow();
    InputPanel->Load(FItem.Get());
    // The focus is moved just when the page is showing, so that loading the panel does not pull it
    // from another page.
    if (ActivePage() == tsBasic)
        InputPanel->FocusEditorWithName(QStringLiteral("Name"));
}

void TPropertiesForm::SetShowMeHow()
{
    TqvTreeObject* item = FItem.Get();
    // An item without the property, or no item at all, passes -1.
    SetShowMeHowButtonVisible(btnShowMeHow,
                              item ? item->Properties()->GetValueIntFlat(QStringLiteral("VORNETUBEVIDEOID"), -1) : -1);
}

// The panel raises flags instead of acting itself, and this timer call picks them up. A reload is
// put off further to an idle event; cancelling a pending one first makes several requests end in a
// single reload.
void TPropertiesForm::UpdateActions()
{
    if (InputPanel->NeedsReload) {
        InputPanel->NeedsReload = false;
        if (FReloadOnIdleEvent)
            CancelIdleEvent(FReloadOnIdleEvent);
        FReloadOnIdleEvent = RegisterIdleEvent(this, [this](QObject*) {
            // Cleared before the reload, so that neither a new request nor the destructor cancels
            // an event that has already run.
            FReloadOnIdleEvent = 0;
            ReloadBasicPanels();
        });
    }
    if (InputPanel->NeedsFocusNextControl) {
        focusNextChild();
        InputPanel->NeedsFocusNextControl = false;
    }
}

void TPropertiesForm::ReloadBasicPanels()
{
    TqvTreeObject* item = FItem.Get();
    // An idle call can arrive when the form is being destroyed or the item is gone.
    if (Destroying() || !item)
        return;
    SetShowMeHow();
    QString loaded;
    // Builds the same text form as GetInputPropertyNames, one name per line with a line break
    // after each, such as "Name\r\nWidth\r\n". Equal texts mean that the same editors are needed,
    // so refreshing the values is enough and focus and layout stay.
    for (const QString& n : InputPanel->LoadedPropertyNames())
        loaded += n + QStringLiteral("\r\n");
    if (loaded == item->Properties()->GetInputPropertyNames(true)) {
        InputPanel->RefreshEditValues();
        return;
    }
    TqvPropertyList* s = FPropertyFolder.Get() ? FPropertyFolder->Properties() : nullptr;
    const QRect frame = frameGeometry();
    const QRect screenRect = ScreenRect();
    const int W = s ? s->GetValueIntFlat(QStringLiteral("WIDTH"), frame.width()) : frame.width();
    const int H = s ? s->GetValueIntFlat(QStringLiteral("HEIGHT"), frame.height()) : frame.height();
    const int L = s ? s->GetValueIntFlat(QStringLiteral("LEFT"), (screenRect.width() - W) / 2) : (screenRect.width() - W) / 2;
    const int T = s ? s->GetValueIntFlat(QStringLiteral("TOP"), (screenRect.height() - H) / 2) : (screenRect.height() - H) / 2;
    // Loading replaces the editors, so the focus is remembered by name and given to the new editor
    // of that name.
    const QString focused = InputPanel->GetFocusedEditorName();
    InputPanel->Load(item);
    InputPanel->FocusEditorWithName(focused);
    layout()->activate();
    const int h = frameGeometry().height() - InputPanel->height() + InputPanel->MaxBottom() + 40;
    SetBounds(QRect(L + W / 2 - 260, T + H / 2 - h / 2, 520, h));
}

void TPropertiesForm::InputGridItemLoaded()
{
    if (ActivePage() != tsInput)
        return;
    const QRect r = frameGeometry();
    // Keeps the corner and the width and fits the height to the visible rows, up to the same 500
    // pixels the layout allows.
    SetBounds(QRect(r.left(), r.top(), r.width(), std::min(InputsHeight(), 500)));
}

// ---- Values changed on the Form and Inputs pages ------------------------------------------

void TPropertiesForm::ApplyTypeNow()
{
    if (TqvTreeObject* item = FItem.Get())
        item->ApplyType(true);
}

// Shared by the Form and Inputs pages. A value the user changed becomes the item's own instead of
// an inherited one, the dialog counts as changed, and a new Type is applied at once.
void TPropertiesForm::InputPanelValueChanged(TqvProperty* AProperty)
{
    if (AProperty)
        AProperty->SetIsInherited(false);
    ChangesMade = true;
    if (AProperty && AProperty->GetName() == QLatin1String("Type"))
        ApplyTypeNow();
}

void TPropertiesForm::InputGridValueChanged(TqvProperty* AProperty) { InputPanelValueChanged(AProperty); }

// ---- The grid's operations ------------------------------------------------------------------

void TPropertiesForm::LoadProperties(TqvTreeObject* AObject, const QString& FocusProp)
{
    SetShowMeHow();
    // The second argument names the property to focus; the Refresh button passes an empty one.
    cxTreeList1->LoadProperties(AObject, FocusProp);
}

void TPropertiesForm::SetColumns() { cxTreeList1->SetColumns(FPropertyFolder.Get()); }

void TPropertiesForm::SetShowMode(TPropertiesShowMode AMode)
{
    cxTreeList1->SetShowMode(AMode);
    // value() yields an empty text for an index outside the list, where the subscript operator
    // would fail.
    tbShowMode->setText(QStringLiteral("Show: ") + PropertiesShowModeStrings.value(int(AMode)));
}

// This and the following Object... methods pass the model's notifications to the Advanced grid, so
// changes made by scripts or commands show up without a reload. Objects that are not properties
// are filtered out by the casts.
void TPropertiesForm::ObjectAdded(TqvObject* AObject)
{
    if (auto* p = dynamic_cast<TqvProperty*>(AObject))
        cxTreeList1->PropertyAdded(p);
}

void TPropertiesForm::ObjectChanged(TqvObject* AObject)
{
    if (auto* p = dynamic_cast<TqvProperty*>(AObject))
        cxTreeList1->PropertyChanged(p);
}

void TPropertiesForm::ObjectMoved(TqvObject* AObject) { cxTreeList1->ObjectMovedTo(AObject); }

void TPropertiesForm::ObjectOrderChanged(TqvObject* AObject)
{
    auto* p = dynamic_cast<TqvProperty*>(AObject);
    // The order matters only for the edited item's own properties, not for those of other objects.
    if (p && FItem.Get() && p->Owner() == FItem.Get())
        cxTreeList1->PropertyOrderChanged();
}

void TPropertiesForm::ObjectRemoved(TqvObject* AObject)
{
    auto* p = dynamic_cast<TqvProperty*>(AObject);
    if (!p)
        return;
    cxTreeList1->PropertyRemoved(p);
    InputPanel->ChangedPropertyList()->Remove(p);
    // Remembered as a bare address: btnOkClick compares changed properties with this set before
    // using them, so a pointer to a removed property in one of the lists is skipped, not
    // dereferenced.
    FRemovedProperties.insert(p);
}

// Has to be paired with DoEndUpdate, which closes the grid's update and repaints it.
void TPropertiesForm::DoBeginUpdate() { cxTreeList1->MyBeginUpdate(); }

void TPropertiesForm::DoEndUpdate()
{
    cxTreeList1->MyEndUpdate();
    cxTreeList1->viewport()->update();
}

// ---- Size and position ----------------------------------------------------------------------

void TPropertiesForm::moveEvent(QMoveEvent* AEvent)
{
    TqvForm::moveEvent(AEvent);
    // Starting a running timer restarts its 300 ms, so ExitSizeMove runs once after the last event
    // of a drag. Moves made by code, before showing or while closing are left out.
    if (!FSettingBounds && isVisible() && !FClosing)
        FSizeMoveTimer->start();
}

void TPropertiesForm::resizeEvent(QResizeEvent* AEvent)
{
    TqvForm::resizeEvent(AEvent);
    if (!FSettingBounds && isVisible() && !FClosing)
        FSizeMoveTimer->start();
}

void TPropertiesForm::ExitSizeMove()
{
    FSizeMoveTimer->stop();
    TqvTreeObject* folder = FPropertyFolder.Get();
    // Nothing is written when the window is back where it was last recorded, or when there is no
    // settings folder.
    if (!folder || frameGeometry() == FLastBounds)
        return;
    FLastBounds = frameGeometry();
    TqvPropertyList* s = folder->Properties();
    const QRect r = frameGeometry();
    auto store = [s](const QString& AName, int AValue, const QString& AGroup = QString()) {
        s->SetValue(AName, Value(AValue), TqvNumberProperty::StaticClass(), AGroup, false);
    };
    // The stored position must not become an undo step of the user. The catch block repeats the
    // closing calls, as an exception would otherwise leave recording switched off and the dialog
    // without a group of its own.
    BeginNotUndoable();
    try {
        if (ActivePage() == tsAdvanced) {
            store(QStringLiteral("Left"), r.left());
            store(QStringLiteral("Top"), r.top());
            store(QStringLiteral("Width"), r.width());
            store(QStringLiteral("Height"), r.height());
        } else {
            // On the smaller pages the Advanced size is left alone, and just its corner is shifted
            // so that both share a centre. Without a stored size the present one is used, which
            // yields the window's own corner.
            const int W0 = s->GetValueIntFlat(QStringLiteral("WIDTH"), r.width());
            const int H0 = s->GetValueIntFlat(QStringLiteral("HEIGHT"), r.height());
            const QPoint corner = TPropertiesDialogLayout::CentredAdvancedCorner(r, W0, H0);
            store(QStringLiteral("Left"), corner.x());
            store(QStringLiteral("Top"), corner.y());
            if (ActivePage() == tsInput)
                store(QStringLiteral("InputGrid_Width"), r.width(), QStringLiteral("Input Grid"));
        }
    } catch (...) {
        EndNotUndoable();
        PostChanges();
        NewChangeGroup(cEditProperties);
        throw;
    }
    EndNotUndoable();
    PostChanges();
    // Later edits need an open group again. FormClose joins all groups since FUndoToChangeGroup,
    // so this split does not show in the undo list.
    NewChangeGroup(cEditProperties);
}

// ---- Folder box -------------------------------------------------------------------------------

void TPropertiesForm::FillFolderList()
{
    cmbNewFolder->clear();
    TqvTreeObject* item = FItem.Get();
    TqvTreeObject* job = item ? item->ParentOfType(QStringLiteral("Job"), false) : nullptr;
    TqvTreeObject* takeoff = job ? job->Items()->ByName(QStringLiteral("Takeoff")) : nullptr;
    // An item outside a job, or a job without a Takeoff folder, leaves the list empty; the box
    // still accepts typed text.
    if (!takeoff)
        return;
    // Lists each folder before its subfolders, so Walls comes before a folder Exterior inside it.
    // Children are loaded at each level first. A std::function is used because a plain lambda
    // cannot name itself for the recursion.
    std::function<void(TqvTreeObject*)> walk = [&](TqvTreeObject* AParent) {
        AParent->LoadChildren();
        for (int i = 0; i < AParent->Items()->Count(); ++i) {
            TqvTreeObject* c = AParent->Items()->GetItem(i);
            if (!c->IsType(QStringLiteral("Folder")))
                continue;
            cmbNewFolder->addItem(c->RelativePath(takeoff));
            walk(c);
        }
    };
    walk(takeoff);
}

// ---- Confirming and closing -----------------------------------------------------------------

void TPropertiesForm::btnOkClick()
{
    // Stores what outlives the dialog: auto-list entries, remembered values, the new item's folder
    // and the page in use. The edits themselves are already in the item. Confirm calls it after
    // the open editors have been committed.
    AddToActionLog(QStringLiteral("Properties Dialog: Ok button clicked"));
    TqvTreeObject* item = FItem.Get();
    if (!item)
        return;
    if (TqvTreeObject* job = item->ParentOfType(QStringLiteral("Job"), false)) {
        // FindOrNew reads the job's child list when a name is missing; a full
        // reload of the children here would put their stored values back
        // over the dialog's unsaved edits.
        TqvTreeObject* remember = job->Items()->FindOrNew(QStringLiteral("RememberValues"), TqvItem::StaticClass());
        TqvTreeObject* autoLists = job->Items()->FindOrNew(QStringLiteral("AutoLists"), TqvItem::StaticClass());
        auto handle = [&](TqvProperty* P) {
            // The set is asked before P is used, as P may point to a property that has been
            // removed.
            if (!P || FRemovedProperties.contains(P))
                return;
            if (P->ListType() == ltAutoList) {
                TqvProperty* memo = autoLists->Properties()->ByName(P->GetName());
                if (!memo)
                    memo = autoLists->Properties()->New(TqvMemoProperty::StaticClass(), P->GetName(), QString());
                // The pattern tries \r\n first, so a Windows line break counts as one. Empty lines
                // are dropped, including the one after the trailing break written below.
                QStringList lines =
                    memo->GetResultText().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
                // Case is ignored: with "oak" in the list, "Oak" adds no second line.
                if (!lines.contains(P->GetFormula(), Qt::CaseInsensitive)) {
                    lines << P->GetFormula();
                    memo->SetFormula(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
                }
            }
            if (P->RememberValue())
                remember->Properties()->SetValue(P->GetName(), Value(P->GetFormula()), TqvTextProperty::StaticClass());
        };
        // Each page keeps its own list of changed properties. One changed on two pages is handled
        // twice without harm: its auto-list line is already found, and the same remembered text is
        // written again.
        TqvSimplePropertyList* grid = ChangedPropertyList();
        for (int i = 0; i < grid->Count(); ++i)
            handle(grid->GetItem(i));
        TqvSimplePropertyList* form = InputPanel->ChangedPropertyList();
        for (int i = 0; i < form->Count(); ++i)
            handle(form->GetItem(i));
        for (TqvProperty* p : InputGrid->ChangedPropertyList())
            handle(p);
    }
    if (NewFolderPanel->isVisibleTo(this)) {
        QString text = cmbNewFolder->currentText();
        // One leading backslash is removed, so "\Walls" is stored as "Walls".
        if (text.startsWith(QLatin1Char('\\')))
            text.remove(0, 1);
        // Handed to the item as its wanted location. The same text is kept on the job as the
        // suggestion for the next new item.
        item->NewLocation = text;
        if (TqvJobAlias* job = Job())
            static_cast<TqvTreeObject*>(job)->Properties()->SetValue(QStringLiteral("LastTakeoffFolderUsed"),
                                                                     Value(text), TqvTextProperty::StaticClass(),
                                                                     QStringLiteral("Other"), false);
    }
    // Callers that pass no page setting neither read nor store a remembered page.
    if (!DefaultPageSetting.isEmpty() && FPropertyFolder.Get()) {
        const QString page = ActivePage() == tsBasic      ? QStringLiteral("Basic")
                             : ActivePage() == tsAdvanced ? QStringLiteral("Advanced")
                                                          : QStringLiteral("Input");
        FPropertyFolder->Properties()->SetValue(QStringLiteral("DefaultPage_") + DefaultPageSetting, Value(page),
                                                TqvTextProperty::StaticClass(),
                                                QStringLiteral("Default Settings Page"));
    }
}

void TPropertiesForm::CloseEditors()
{
    // Commits cells still being edited in the two grids. It has to run before changed values are
    // read, pages switched or ChangesMade tested.
    cxTreeList1->CloseEditor();
    CommitOpenEditor(InputGrid->TreeList(), InputGrid->TreeList()->Editing());
}

void TPropertiesForm::EndWithResult(int AResult)
{
    // Set before the modal result, because closeEvent lets the window close only when it finds
    // this flag. It also stops key handling and the storing of the position.
    FClosing = true;
    FSizeMoveTimer->stop();
    FActionsTimer->stop();
    qApp->removeEventFilter(this);
    SetModalResult(AResult);
}

void TPropertiesForm::Confirm()
{
    CloseEditors();
    // Takes the focus from an editor on the Form page before the changed properties are read.
    btnOk->setFocus();
    btnOkClick();
    EndWithResult(mrOk);
}

bool TPropertiesForm::CloseQuery()
{
    // A value still being typed counts as a change, so the editors are committed before the flag
    // is tested.
    CloseEditors();
    if (ChangesMade) {
        const int answer = DialogService()->MessageDlg(QStringLiteral("Do you want to save changes?"), mtWarning,
                                                       mbYes | mbNo | mbCancel);
        if (answer == mrYes) {
            Confirm();
            return true;
        }
        // Yes saves and No discards. Any other answer returns false and leaves the dialog open.
        if (answer != mrNo)
            return false;
        btnCancel->setFocus();
    }
    EndWithResult(mrCancel);
    return true;
}

void TPropertiesForm::closeEvent(QCloseEvent* AEvent)
{
    if (FClosing) {
        TqvForm::closeEvent(AEvent);
        return;
    }
    // The window's close button is turned into the same question as Cancel. The real close follows
    // from EndWithResult, with FClosing set.
    AEvent->ignore();
    CloseQuery();
}

void TPropertiesForm::FormClose()
{
    TqvCursorScope cursor(crHourGlass);
    auto refresh = [] {
        if (FormList())
            FormList()->RefreshForms();
    };
    try {
        if (ModalResult() == mrOk) {
            // The dialog's edits are one undo step: its own, or the caller's.
            JoinChangeGroups(FUndoToChangeGroup, FCallerGroup ? FCallerGroup : FUndoToChangeGroup);
            if (TChangeGroup* g = GroupOfHandle(FCallerGroup ? FCallerGroup : FUndoToChangeGroup)) {
                if (FCallerGroup)
                    g->Name = FCallerGroupName;
                // Reopening is limited to the newest group. The dialog's own is posted just below,
                // whereas a caller's stays open for the caller to go on with.
                if (ChangeGroupList()->Last() == g)
                    g->Reopen();
            }
            if (!FCallerGroup)
                PostChanges();
        } else {
            AddToActionLog(QStringLiteral("Properties Dialog: Dialog Canceled"));
            // Takes back everything since the handle from FormShow. The caller's earlier changes
            // lie before it and stay; its group is reopened so that it can continue.
            CancelChangesTo(FUndoToChangeGroup);
            if (TChangeGroup* g = FCallerGroup ? GroupOfHandle(FCallerGroup) : nullptr)
                if (ChangeGroupList()->Last() == g)
                    g->Reopen();
        }
    } catch (...) {
        // The forms are refreshed on failure too, as part of the changes may already have been
        // made or undone.
        refresh();
        throw;
    }
    refresh();
}

// ---- Keys ---------------------------------------------------------------------------------------

bool TPropertiesForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::KeyPress && !FClosing) {
        // The application filter also sees events for objects that are not widgets, such as native
        // windows; those give null here and are passed on.
        auto* w = qobject_cast<QWidget*>(AWatched);
        // Keys of this dialog's own controls only, not of a box it opened.
        if (w && (w == this || isAncestorOf(w)) && w->window() == this)
            return KeyPreview(static_cast<QKeyEvent*>(AEvent), w);
    }
    return TqvForm::eventFilter(AWatched, AEvent);
}

bool TPropertiesForm::KeyPreview(QKeyEvent* AEvent, QWidget* AReceiver)
{
    const int key = AEvent->key();
    // Enter on the number pad carries the keypad modifier. Masking it out makes both Enter keys
    // behave alike in the comparisons below.
    const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    QWidget* page = ActivePage();
    if (enter) {
        if (page == tsInput && mods == Qt::NoModifier) {
            TqvInputGridTree* tree = InputGrid->TreeList();
            TqvcxTreeListNode* last = tree->Model()->GetExtremeLastChild();
            // Enter on the last row finishes the dialog. On other rows the key falls through to
            // the grid, and an empty tree has no last row to compare with.
            if (last && tree->FocusedNode() == last) {
                Confirm();
                return true;
            }
        }
        if (page == tsBasic) {
            const QList<TqvProperty*>& loaded = InputPanel->LoadedProperties();
            // The same rule for the Form page: the editor of the last loaded property confirms,
            // the others keep the key. This branch returns in both cases, so the Ctrl+Enter test
            // below serves the other two pages.
            if (!loaded.isEmpty() && InputPanel->GetFocusedProperty() == loaded.last()) {
                Confirm();
                return true;
            }
            return false;
        }
        if (mods == Qt::ControlModifier) {
            Confirm();
            return true;
        }
        return false;
    }
    if (page == tsAdvanced) {
        TqvPropertyGridCommands& commands = PropertyGridCommands();
        // An open cell editor copies and pastes its own text, and Esc
        // cancels its edit rather than the dialog.
        const bool cellEditor =
            cxTreeList1->Editing() && AReceiver && cxTreeList1->viewport()->isAncestorOf(AReceiver);
        if (mods & Qt::ControlModifier) {
            std::function<void(TPropertiesForm*)>* command = nullptr;
            if (key == Qt::Key_Down)
                command = &commands.MoveDown;
            else if (key == Qt::Key_Up)
                command = &commands.MoveUp;
            else if ((key == Qt::Key_C || key == Qt::Key_V) && mods == Qt::ControlModifier) {
                if (!cellEditor)
                    command = key == Qt::Key_C ? &commands.Copy : &commands.Paste;
            }
            // Skips both an unassigned key and a command that has not been installed; the key then
            // goes on to the control.
            if (command && *command) {
                (*command)(this);
                return true;
            }
        }
        if (key == Qt::Key_Escape && !cellEditor) {
            CloseQuery();
            return true;
        }
        return false;
    }
    // Elsewhere Esc is the Cancel button's, unless an editor takes it.
    if (key == Qt::Key_Escape && !InputGrid->TreeList()->Editing()) {
        CloseQuery();
        return true;
    }
    return false;
}

// ---- The model's property editing -------------------------------------------------------------

bool TqvPropertiesFormEditing::EditProperties(TqvObject* AItem, const QString& ADefaultPageSetting)
{
    auto* object = dynamic_cast<TqvTreeObject*>(AItem);
    // Objects that are not tree objects have no properties dialog and count as not confirmed.
    if (!object)
        return false;
    return TPropertiesForm::Execute(object, QApplication::activeWindow(), ADefaultPageSetting);
}

void InstallPropertyEditing()
{
    // Static, because its address is handed over and has to stay valid after this function
    // returns.
    static TqvPropertiesFormEditing editing;
    SetPropertyEditing(&editing);
}
