/*
 * Runs the main window: a caption strip with tab buttons, a work area where the home-screen forms
 * dock, and the application menu with its recent jobs. CreateMainForm constructs the window, loads
 * the dock forms, selects a tab and then calls FormCreate, which applies the instance limit and
 * the bounds and starts the servers. Dock forms report being added, removed, docked or focused,
 * and the tab buttons follow. The first showing starts a one-second timer that leads to the update
 * check, and closing stores the window's bounds in the settings.
 */
#include "shell/MainUnit.h"

#include "base/qvActionLog.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "model/qvAlias.h"
#include "model/qvObjectPaths.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvCopyMove.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "shell/forms/qvDockForm.h"
#include "shell/forms/qvRibbon.h"
#include "shell/forms/qvSearchBox.h"
#include "shell/forms/qvTabButtons.h"
#include "shell/forms/qvStatusBar.h"
#include "workspace/TakeoffForm.h"
#include "shell/qvApplicationMenu.h"
#include "shell/qvInstanceHandover.h"
#include "shell/qvInstances.h"
#include "shell/qvProgramServices.h"
#include "shell/qvScriptHTTPServer.h"
#include "shell/qvSplash.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TMainForm* MainForm = nullptr;

namespace {
// FormCreate reads both values, so they have to be set before CreateMainForm. An empty folder
// means no instance check and no handover server; port 0 means no script server.
QString gInstancesFolder;
quint16 gScriptEndpointPort = 0;

// Splash texts of the main window's creation, localized with the window.
QString gStartingUp = QStringLiteral("Starting up...");
QString gLoadingMainForm = QStringLiteral("Loading Main Form ...");
QString gConnectingTablet = QStringLiteral("Connecting to Digitizer Tablet ...");

const QString cRecentJobs = QStringLiteral("Recent Jobs");
// How long after the window is made the usage report is sent.
constexpr int cUsageReportDelayMs = 3000;

// Nil without settings, and also when the folder is missing and ACreate is false, so a caller that
// only reads does not create it.
TqvTreeObject* recentJobsFolder(bool ACreate)
{
    TqvSettings* s = Settings();
    if (!s)
        return nullptr;
    TqvTreeObject* folder = s->Items()->ByName(cRecentJobs);
    if (!folder && ACreate)
        folder = s->Items()->FindOrNew(cRecentJobs, TqvFolder::StaticClass());
    return folder;
}

// Ties the hourglass to a scope, so the cursor is popped on an early return or an exception too.
class CursorLock
{
public:
    CursorLock() { PushCursor(crHourGlass); }
    ~CursorLock() { PopCursor(); }
};

// The window's caption strip: the ribbon's caption colours behind the tab
// buttons and the window title after the Undo button.
class TCaptionStrip : public QWidget
{
public:
    TCaptionStrip(TMainForm* AOwner) : QWidget(AOwner), FOwner(AOwner) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor back = TqvRibbon::SchemeBackground(QStringLiteral("Silver"));
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, back.lighter(106));
        g.setColorAt(1, back);
        p.fillRect(rect(), g);
        p.setPen(back.darker(115));
        p.drawLine(0, height() - 1, width(), height() - 1);
        // The list is nil once the destructor has deleted it; the strip then paints only its
        // background.
        if (TqvTabButtonList* list = FOwner->TabButtons()) {
            // Leaves 12 pixels free on both sides. With the buttons ending at 300 in a strip 1000
            // wide, the text starts at 312 and is 676 wide, ending at 988. A longer title is cut
            // with an ellipsis.
            const QRect text(list->StripRight() + 12, 0, width() - list->StripRight() - 24, height());
            p.setPen(QColor(60, 60, 60));
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                       fontMetrics().elidedText(FOwner->windowTitle(), Qt::ElideRight, text.width()));
        }
    }

private:
    TMainForm* FOwner;
};
}

// ---- Creation ----------------------------------------------------------------------

TMainForm::TMainForm(QWidget* AParent) : TqvForm(AParent)
{
    // The global is set before construction goes on, so the caption and the
    // services reach the window while it comes up.
    if (!MainForm)
        MainForm = this;
    const bool tablet = SettingBool(QStringLiteral("CONNECTTABLETONSTARTUP"), false);
    // Makes room in the splash progress for the extra tablet status set at the end of the
    // constructor.
    if (tablet)
        IncrementSplashProgressMax(1);
    SetSplashStatus(gLoadingMainForm, true);
    setObjectName(QStringLiteral("MainForm"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The caption strip with the application button, then the tab buttons,
    // the search box and the Undo button over it (children of the window).
    FCaptionStrip = new TCaptionStrip(this);
    FCaptionStrip->setObjectName(QStringLiteral("CaptionStrip"));
    FCaptionStrip->setFixedHeight(34);
    FApplicationButton = new TqvApplicationButton(FCaptionStrip);
    FApplicationButton->SetGlyph(QPixmap(QStringLiteral(":/images/ApplicationButton.png")));
    FApplicationButton->setGeometry(1, 1, 32, 32);
    layout->addWidget(FCaptionStrip);
    FTabButtons = new TqvTabButtonList(this);

    // Where the home-screen work areas dock, one over the other; the
    // selected tab button's is shown.
    FWorkArea = new QWidget(this);
    FWorkArea->setObjectName(QStringLiteral("WorkArea"));
    FWorkArea->setAutoFillBackground(true);
    QPalette pal = FWorkArea->palette();
    pal.setColor(QPalette::Window, QColor(236, 239, 243));
    FWorkArea->setPalette(pal);
    auto* docked = new QGridLayout(FWorkArea);
    docked->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FWorkArea, 1);

    // The strip is laid out again when a screen comes, goes or changes.
    for (auto signal : {&QGuiApplication::screenAdded, &QGuiApplication::screenRemoved,
                        &QGuiApplication::primaryScreenChanged})
        connect(qApp, signal, this, [this] {
            // The connection lasts until the QObject base is destroyed, which is after the
            // destructor has cleared FTabButtons, hence the test.
            if (FTabButtons)
                FTabButtons->Refresh();
        });

    FApplicationMenu = new TqvApplicationMenu(this);
    // The rows must stand in the order of the TMenuCommand values, counted from 0: MenuAction uses
    // the command as an index into FMenuActions, which is filled row by row. A row added or moved
    // on its own would give other commands the wrong action.
    const struct
    {
        TMenuCommand Command;
        const char* Caption;
        void (TMainForm::*Handler)();
    } commands[] = {
        {mcNew, "New", &TMainForm::NewClick},
        {mcOpenJob, "Open Job", &TMainForm::OpenJobClick},
        {mcPrint, "Print", &TMainForm::PrintClick},
        {mcJobProperties, "Job Properties", &TMainForm::JobPropertiesClick},
        {mcReloadJob, "Reload Job", &TMainForm::ReloadJobClick},
        {mcImport, "Import Jobs and Templates", &TMainForm::ImportClick},
        {mcCloseJob, "Close Job", &TMainForm::CloseJobClick},
        {mcExit, "Exit", &TMainForm::ExitClick},
    };
    for (const auto& c : commands) {
        auto* action = new QAction(QString::fromLatin1(c.Caption), this);
        connect(action, &QAction::triggered, this, c.Handler);
        FMenuActions << action;
        FApplicationMenu->AddCommand(action);
    }
    connect(FApplicationButton, &QToolButton::clicked, this, &TMainForm::PopupApplicationMenu);
    connect(FApplicationMenu, &TqvApplicationMenu::RecentJobClicked, this, &TMainForm::RecentJobClick);

    // Only prepared here. FormShow starts it at the first showing, and it fires once, a second
    // later.
    FTimerShow = new QTimer(this);
    FTimerShow->setSingleShot(true);
    FTimerShow->setInterval(1000);
    connect(FTimerShow, &QTimer::timeout, this, &TMainForm::TimerShow);

    if (tablet)
        // The digitizer tablet connects through the workspace, which takes
        // it up when it starts.
        SetSplashStatus(gConnectingTablet, true);
    // Has to come last, because it sets texts on the menu actions, the menu and the search box
    // made above.
    Localize();
}

TMainForm::~TMainForm()
{
    // The buttons go with the window; no refresh runs from here on.
    delete FTabButtons;
    // The base classes are still to be destroyed, and handlers such as FormRemoved and
    // FormDockStateChanged test this pointer before they touch the buttons.
    FTabButtons = nullptr;
    // A second window never took the global over, so its end must not clear the first one's.
    if (MainForm == this)
        MainForm = nullptr;
}

QLineEdit* TMainForm::SearchBox() const { return FTabButtons->SearchBox(); }

TqvSearchBox* TMainForm::QuickSearchBox() const { return FTabButtons->QuickSearchBox(); }

TMainForm* TMainForm::CreateMainForm()
{
    auto* form = new TMainForm();
    // Comes before the selections below, which need the tab buttons that FormAdded makes for the
    // forms.
    LoadRegisteredDockForms(dlHomeScreen, form);
    // The Takeoff tab comes first, its showing held meanwhile.
    if (TqvTabButtonList* list = form->TabButtons(); list && TakeoffForm) {
        TakeoffForm->SetDisableShowingChanged(true);
        // When the Takeoff form has no tab, nothing is selected here and the fallback below
        // chooses.
        if (TqvTabButton* takeoff = list->GetTabWithForm(TakeoffForm))
            list->SetSelectedButton(takeoff);
        TakeoffForm->SetDisableShowingChanged(false);
    }
    // The first work area shows until the user picks another.
    if (TqvTabButtonList* list = form->TabButtons(); list && !list->SelectedButton())
        list->SetSelectedButton(list->NextVisible(nullptr));
    SetSplashStatus(gStartingUp, false);
    // Called here rather than from the constructor, so the dock forms are already in place. The
    // window is returned even when FormCreate stopped at the instance limit; FInstanceLimitReached
    // then tells that its set-up was left undone.
    form->FormCreate();
    form->AfterConstruction();
    return form;
}

void TMainForm::SetInstancesFolder(const QString& AFolder) { gInstancesFolder = AFolder; }

void TMainForm::SetScriptEndpointPort(quint16 APort) { gScriptEndpointPort = APort; }

void TMainForm::FormCreate()
{
    if (!gInstancesFolder.isEmpty()) {
        FInstances = new TqvAppInstances(gInstancesFolder, this);
        FInstances->OnActivate = [this] { ActivateFromOtherInstance(); };
        // One instance is allowed unless the setting says otherwise. Returning here skips the
        // bounds, the usage report, both servers and the start event.
        if (!FInstances->Check(SettingInt(QStringLiteral("MAXINSTANCES"), 1))) {
            FInstanceLimitReached = true;
            return;
        }
    }
    // Bounds from the settings, but the window always starts maximized.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1024, 768);
    const int width = SettingInt(QStringLiteral("WIDTH"), 750);
    const int height = SettingInt(QStringLiteral("HEIGHT"), 550);
    // Without stored values the window is centred on the available area: on a screen of 1920 by
    // 1040 at 0,0 the default 750 by 550 gives left 585 and top 245.
    const int left = SettingInt(QStringLiteral("LEFT"), screen.x() + (screen.width() - width) / 2);
    const int top = SettingInt(QStringLiteral("TOP"), screen.y() + (screen.height() - height) / 2);
    // Set before maximizing, so that these are the bounds the window returns to when the user
    // restores it.
    setGeometry(left, top, width, height);
    setWindowState(Qt::WindowMaximized);
    // The usage report goes once the window has settled: its request (the
    // secure connection's set-up above all) is nothing the user waits for.
    QTimer::singleShot(cUsageReportDelayMs, this, [] { ProgramServices()->SendUsageReport(); });
    BringSplashToFront();
    UpdateCaption();
    // FInstances exists here, because the same test on the folder created it above.
    if (!gInstancesFolder.isEmpty()) {
        // Files opened while this instance runs come here.
        const int number = FInstances->Number() > 0 ? FInstances->Number() : int(QCoreApplication::applicationPid());
        // An instance without a positive number uses its process id, so its handover server still
        // has a number to go by.
        FHandover = new TqvHandoverServer(gInstancesFolder, number, this);
        FHandover->OnReceive = ReceiveHandedOverText;
    }
    if (gScriptEndpointPort != 0) {
        FHTTPServer = new TqvScriptHTTPServer(this);
        // When the port cannot be served, the server is dropped and the window carries on without
        // one.
        if (!FHTTPServer->Start(gScriptEndpointPort, gInstancesFolder.isEmpty() ? HandoverFolder() : gInstancesFolder)) {
            delete FHTTPServer;
            FHTTPServer = nullptr;
        }
    }
    AutomationEvents()->PostEvent(-1, QString());
}

void TMainForm::ActivateFromOtherInstance()
{
    AddToActionLog(QStringLiteral("Brought to the front by another start"));
    RestoreAndBringToFront();
}

void TMainForm::RestoreAndBringToFront()
{
    // Clears only the minimized flag and adds the maximized one. A window that is not minimized
    // keeps the state and size it has.
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    // Raising and activating work on a visible window, so it is shown first.
    show();
    raise();
    activateWindow();
}

// ---- Caption and localization ---------------------------------------------------

QString TMainForm::ProgramName()
{
    const QString v = Version();
    // Keeps the first two parts of the version: "4.1.7" becomes "4.1".
    return QStringLiteral("Quarvelle ") + EditionLabel() + QLatin1Char(' ') + v.section(QLatin1Char('.'), 0, 1);
}

void TMainForm::UpdateCaption()
{
    // During shutdown the caption is left alone, so the open job is no longer asked for its name.
    if (Destroying() || FinalizingRoot)
        return;
    QString caption = ProgramName();
    if (TqvTreeObject* job = OpenJobObject())
        caption += QStringLiteral(" - ") + job->GetName();
    setWindowTitle(caption);
}

void TMainForm::Localize()
{
    TqvForm::Localize();
    // Without the actions MenuAction would return nil and the calls below would go through it.
    if (FMenuActions.isEmpty())
        return;
    MenuAction(mcNew)->setText(rs(70, QStringLiteral("New")));
    MenuAction(mcPrint)->setText(rs(71, QStringLiteral("Print")));
    MenuAction(mcExit)->setText(rs(72, QStringLiteral("Exit")));
    MenuAction(mcOpenJob)->setText(rs(36001, QStringLiteral("Open Job")));
    MenuAction(mcCloseJob)->setText(rs(36002, QStringLiteral("Close Job")));
    MenuAction(mcReloadJob)->setText(rs(36003, QStringLiteral("Reload Job")));
    MenuAction(mcImport)->setText(rs(36004, QStringLiteral("Import Jobs and Templates")));
    FApplicationMenu->SetRecentHeader(rs(36005, QStringLiteral("Recent Jobs")));
    SearchBox()->setPlaceholderText(QStringLiteral("Search"));
    // CreateMainForm shows this text after the constructor has run Localize, so it already appears
    // in the user's language.
    gStartingUp = rs(36012, QStringLiteral("Starting up..."));
    gLoadingMainForm = rs(36013, QStringLiteral("Loading Main Form ..."));
    gConnectingTablet = rs(36014, QStringLiteral("Connecting to Digitizer Tablet ..."));
}

// An index outside the list gives nil.
QAction* TMainForm::MenuAction(TMenuCommand ACommand) const { return FMenuActions.value(int(ACommand)); }

void TMainForm::ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled)
{
    // The setting packs a key and its modifiers into 16 bits; 0 turns the hot key off.
    const int hotKey = SettingInt(QStringLiteral("QUICKSEARCHHOTKEY"), 32);
    if (hotKey == 0)
        return;
    int key = 0;
    TShiftState shift = 0;
    ShortCutToKey(uint16_t(hotKey), key, shift);
    const TShiftState mods = ssShift | ssAlt | ssCtrl;
    // Only Shift, Alt and Ctrl are compared, so other bits in the shift state do not prevent a
    // match. The modifiers must agree exactly: a hot key without Ctrl does not answer to Ctrl with
    // the same key.
    if (key == AKey && (shift & mods) == (AShift & mods)) {
        SearchBox()->setFocus(Qt::ShortcutFocusReason);
        SearchBox()->selectAll();
        QuickSearchBox()->DropDown();
    }
}

// ---- Recent jobs ------------------------------------------------------------------------

namespace {
// The job's entry at the top of the recent jobs, made when missing.
void noteRecentJob(TqvTreeObject* AFolder, TqvTreeObject* AJob)
{
    // Entries are matched by the job's path, not its name, so two jobs of the same name in
    // different places get an entry each.
    const QString path = AJob->FullPath();
    TqvTreeObject* entry = nullptr;
    TqvTreeObjectList* items = AFolder->Items();
    for (int i = 0; i < items->Count(); ++i) {
        TqvTreeObject* o = items->GetItem(i);
        if (o->Properties()->GetValueStringFlat(QStringLiteral("PATHTOJOB"), QString()) == path) {
            entry = o;
            // Moving the entry reorders the list being walked, which is harmless only because the
            // loop ends right after.
            MoveObject(entry, AFolder, maIntoTop);
            break;
        }
    }
    if (!entry) {
        entry = TqvTreeObject::NewAt(TqvItem::StaticClass(), AFolder, QString(), AJob->GetName().trimmed(), maIntoTop);
        entry->Properties()->SetValue(QStringLiteral("PathToJob"), Value(path.trimmed()));
    }
    // Written for found and new entries alike, so a description changed since the last opening
    // shows in the menu.
    entry->Properties()->SetValue(QStringLiteral("Description"),
                                  Value(AJob->Properties()->GetValueStringFlat(QStringLiteral("DESCRIPTION"), QString())));
}
}

void TMainForm::AliasLinked(TqvAlias* AAlias)
{
    // Links of other aliases are ignored; only the program's job alias adds to the recent jobs.
    TqvJobAlias* alias = Job();
    if (!alias || AAlias != alias)
        return;
    // Nil when the alias has no job linked, in which case there is nothing to note.
    TqvTreeObject* job = alias->LinkedObject();
    if (!job || !Settings())
        return;
    // The entry is kept for the next session but never undone: the next
    // Undo is the user's last edit.
    WithoutUndo([job] {
        if (TqvTreeObject* folder = recentJobsFolder(true))
            noteRecentJob(folder, job);
    });
}

void TMainForm::FillRecentJobs()
{
    // The menu is refilled from the stored entries at each popup, so clearing comes first; it is
    // left empty when there is no folder.
    FApplicationMenu->ClearRecentJobs();
    TqvTreeObject* folder = recentJobsFolder(false);
    if (!folder)
        return;
    // The children may not have been read yet, and the loop below sees only what the list holds.
    if (!folder->GetChildListLoaded())
        folder->LoadChildren();
    TqvTreeObjectList* items = folder->Items();
    for (int i = 0; i < items->Count(); ++i) {
        TqvTreeObject* o = items->GetItem(i);
        const QString path = o->Properties()->GetValueStringFlat(QStringLiteral("PATHTOJOB"), QString());
        // Temporary jobs of the archive import stay stored but unlisted.
        if (path.contains(QStringLiteral("$ACTemp")))
            continue;
        const QString description = o->Properties()->GetValueStringFlat(QStringLiteral("DESCRIPTION"), QString());
        // A job "House" with the description "Phase 2" is listed as "House - Phase 2", without one
        // as "House". The path goes along and comes back in RecentJobClick.
        FApplicationMenu->AddRecentJob(
            description.isEmpty() ? o->GetName() : o->GetName() + QStringLiteral(" - ") + description, path);
    }
}

void TMainForm::PopupApplicationMenu()
{
    FillRecentJobs();
    // 34 is the height of the caption strip, so the menu opens at its lower edge.
    FApplicationMenu->Popup(mapToGlobal(QPoint(0, 34)));
}

void TMainForm::RecentJobClick(const QString& APath)
{
    AddToActionLog(QStringLiteral("Recent Job clicked in Application Menu"));
    // An entry that names no job (gone, or never one) leaves the open job
    // open and opens nothing.
    TqvTreeObject* target = nullptr;
    // A search that throws counts as finding nothing, so a bad stored path ends in the message
    // below and not in an exception out of the click.
    try {
        target = RootObject() ? RootObject()->FindObject(APath) : nullptr;
    } catch (const std::exception&) {
        target = nullptr;
    }
    if (!target || !target->IsType(QStringLiteral("Job"))) {
        AddToActionLog(QStringLiteral("Recent job not opened, no job at: ") + APath);
        DialogService()->MessageDlg(QStringLiteral("There is no job at \"%1\".").arg(APath), mtError, mbOK);
        return;
    }
    // The window keeps painting while the jobs change: a window whose
    // updates were switched off and on again around the change was left
    // showing the closed job's empty grid and caption.
    CursorLock cursor;
    // Lets waiting events, painting among them, run before the job is closed. Other handlers may
    // run here too, so Job() is asked for again after each such call and not kept.
    QCoreApplication::processEvents();
    if (TqvJobAlias* job = Job())
        if (job->LinkedObject())
            job->Close();
    QCoreApplication::processEvents();
    // Opens by path; target served only for the check above and is not used once the old job has
    // been closed.
    if (TqvJobAlias* job = Job())
        job->Open(APath);
}

// ---- Application-menu commands ---------------------------------------------------------

void TMainForm::NewClick()
{
    AddToActionLog(QStringLiteral("New Button Clicked in Application Menu"));
    ProgramServices()->NewJobWizard();
}

void TMainForm::OpenJobClick()
{
    AddToActionLog(QStringLiteral("Open Button Clicked in Application Menu"));
    // Ends the pointer tool in use before the dialog takes over. Printing, reloading and closing
    // the job and closing the window do the same.
    PointerTools()->CancelCurrentTool();
    ProgramServices()->OpenJobDialog();
}

void TMainForm::PrintClick()
{
    AddToActionLog(QStringLiteral("Print Button Clicked in Application Menu"));
    PointerTools()->CancelCurrentTool();
    ProgramServices()->PrintDialog();
}

void TMainForm::JobPropertiesClick()
{
    if (TqvTreeObject* job = OpenJobObject())
        job->DoEdit(QString());
    else
        DialogService()->MessageDlg(QStringLiteral("No job is currently open."), mtError, mbOK);
}

void TMainForm::ReloadJobClick()
{
    AddToActionLog(QStringLiteral("Reload Job Button clicked in Application Menu"));
    PointerTools()->CancelCurrentTool();
    TqvTreeObject* job = OpenJobObject();
    if (!job)
        return;
    // The path is copied first, because after Close the job object can no longer be relied on to
    // supply it.
    const QString path = job->FullPath();
    Job()->Close();
    Job()->Open(path);
}

void TMainForm::ImportClick()
{
    AddToActionLog(QStringLiteral("Import Jobs and Templates Button clicked in Application Menu"));
    ProgramServices()->ImportJobsAndTemplates();
}

void TMainForm::CloseJobClick()
{
    AddToActionLog(QStringLiteral("Close Job Button Clicked in Application Menu"));
    PointerTools()->CancelCurrentTool();
    // Runs while the job is still linked, so it has to stay ahead of Close.
    PostChanges();
    if (TqvJobAlias* job = Job())
        job->Close();
}

void TMainForm::ExitClick()
{
    AddToActionLog(QStringLiteral("Exit clicked in Application Menu"));
    // Goes through closeEvent like the window's own close button, so FormClose runs for both.
    close();
}

// ---- Hosting the home-screen work areas ----------------------------------------------

void TMainForm::FormAdded(TqvFormDockForm* AForm)
{
    TqvRibbon* ribbon = AForm->GetRibbon();
    // A ribbon with several tabs gets a button for each visible one: three tabs with one hidden
    // make two buttons. A form with a single tab or no ribbon gets one button under its window
    // title.
    if (ribbon && ribbon->TabCount() > 1) {
        for (int i = 0; i < ribbon->TabCount(); ++i)
            if (ribbon->TabVisible(i))
                FTabButtons->New(AForm, ribbon->Tab(i));
    } else {
        FTabButtons->New(AForm, AForm->windowTitle());
    }
    if (ribbon) {
        // The buttons in the caption strip stand in for the ribbon's own tabs, which would
        // otherwise appear twice.
        ribbon->SetShowTabs(false);
        connect(ribbon, &TqvRibbon::TabsChanged, this, [this] {
            if (FTabButtons)
                FTabButtons->UpdateCaptions();
        });
    }
    CaptionAreaChanged();
}

void TMainForm::FormRemoved(TqvFormDockForm* AForm)
{
    if (Destroying() || !FTabButtons)
        return;
    // Walks downwards because removing a button shifts those after it: going up, removing index 1
    // would move the button at 2 into its place and skip it.
    for (int i = FTabButtons->Count() - 1; i >= 0; --i) {
        TqvTabButton* b = FTabButtons->GetItem(i);
        // Buttons whose form is already gone are cleared away along with those of AForm.
        if (b->Form() == AForm || !b->Form()) {
            // Taken off the list before it is deleted, so the list does not keep a pointer to a
            // dead button.
            FTabButtons->Remove(b);
            delete b;
        }
    }
    CaptionAreaChanged();
}

void TMainForm::FormDockStateChanged(TqvFormDockForm* AForm)
{
    if (!FTabButtons)
        return;
    for (int i = 0; i < FTabButtons->Count(); ++i) {
        TqvTabButton* b = FTabButtons->GetItem(i);
        // A form that is docking already counts, one that is undocking no longer does. Every
        // button is set anew, not just those of AForm.
        b->setVisible(b->Form() && (b->Form()->DockState() == dsDocked || b->Form()->DockState() == dsDocking));
    }
    TqvTabButton* selected = FTabButtons->SelectedButton();
    if (selected && selected->Form() == AForm) {
        // The loop above has already hidden this form's buttons, so the selection moves on to a
        // button of a form that is still docked or docking.
        if (AForm->DockState() == dsUndocking)
            FTabButtons->SetSelectedButton(FTabButtons->NextVisible(selected));
        else if (AForm->DockState() == dsDocked)
            selected->raise();
    }
    FTabButtons->Refresh();
    CaptionAreaChanged();
}

void TMainForm::FormFocused(TqvFormDockForm* AForm)
{
    if (FTabButtons)
        FTabButtons->SetSelectedButton(FTabButtons->GetTabWithForm(AForm));
}

void TMainForm::CaptionAreaChanged()
{
    // The strip places the title by the right end of the tab buttons, so a change to the buttons
    // moves its text as well.
    if (FCaptionStrip)
        FCaptionStrip->update();
    update();
}

void TMainForm::changeEvent(QEvent* AEvent)
{
    TqvForm::changeEvent(AEvent);
    // The strip draws the window title itself and has to be repainted when it changes.
    if (AEvent->type() == QEvent::WindowTitleChange && FCaptionStrip)
        FCaptionStrip->update();
}

// ---- Showing, messages and closing ---------------------------------------------------------

bool TMainForm::event(QEvent* AEvent)
{
    // The cast below relies on this type test. The two update messages end here; other events and
    // messages go on to the base class.
    if (AEvent->type() == TqvFormMessageEvent::EventType()) {
        const int msg = static_cast<TqvFormMessageEvent*>(AEvent)->Msg;
        if (msg == WM_SHOWAUTOUPDATE) {
            ProgramServices()->ShowAutoUpdate();
            return true;
        }
        if (msg == WM_DOAUTOUPDATE) {
            ProgramServices()->DoAutoUpdate();
            return true;
        }
    }
    return TqvForm::event(AEvent);
}

void TMainForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    // Show events come again whenever the window is shown after being hidden; FormShow must run
    // only for the first.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TMainForm::FormShow()
{
    AddToActionLog(QStringLiteral("Main Form Shown"));
    ProgramServices()->StartCrashPackageCleanUp();
    FTimerShow->start();
}

void TMainForm::TimerShow()
{
    FTimerShow->stop();
    // Either setting is enough. With neither stored the check runs, since AUTOUPDATE counts as on
    // by default.
    if (SettingBool(QStringLiteral("AUTOUPDATE"), true) || SettingBool(QStringLiteral("AUTOUPDATEALL"), false))
        ProgramServices()->CheckForUpdates();
    ShowConnectionStatus();
}

QString TMainForm::ConnectionStatusText(bool ADisconnected)
{
    return ADisconnected ? QStringLiteral("  > Internet Disconnected <") : QStringLiteral("  Internet Connected...");
}

void TMainForm::ShowConnectionStatus()
{
    // The status text sits on the Takeoff form. Until that form and its bar exist nothing is
    // shown, and TimerShow calls again after the first showing.
    if (TakeoffForm && TakeoffForm->StatusBar)
        TakeoffForm->StatusBar->SetPanelText(TTakeoffForm::spConnection, ConnectionStatusText(bInternetDisconnected));
}

void TMainForm::SetInternetDisconnected(bool AValue)
{
    // Listeners hear only of real changes; setting the same state twice emits one signal.
    if (bInternetDisconnected == AValue)
        return;
    // Stored before the display and the signal, because ShowConnectionStatus reads the field.
    bInternetDisconnected = AValue;
    ShowConnectionStatus();
    emit InternetStateChanged(AValue);
}

void TMainForm::closeEvent(QCloseEvent* AEvent)
{
    FormClose();
    TqvForm::closeEvent(AEvent);
    // A refused close emits nothing, and FClosed keeps a later close event from emitting Closed a
    // second time.
    if (AEvent->isAccepted() && !FClosed) {
        FClosed = true;
        emit Closed();
    }
}

void TMainForm::FormClose()
{
    // A "Data.xml" on the user's desktop is the user's own file: closing
    // leaves it alone.
    AddToActionLog(QStringLiteral("Main Form closed."));
    PointerTools()->CancelCurrentTool();
    AutomationEvents()->PostEvent(0, QString());
    TqvSettings* s = Settings();
    if (!s)
        return;
    // The bounds the window has when neither maximized nor minimized. Storing the current geometry
    // of a maximized window would make the full screen its normal size.
    QRect normal = normalGeometry();
    if (!normal.isValid())
        normal = geometry();
    int state = SW_SHOWNORMAL;
    // Tested first because a minimized window can carry the maximized flag as well; it is then
    // stored as minimized.
    if (isMinimized())
        state = SW_SHOWMINIMIZED;
    else if (isMaximized())
        state = SW_SHOWMAXIMIZED;
    // Storing the bounds must not become a step the user can undo. The catch block ends the
    // section before rethrowing, so each Begin has its End when a setting fails too.
    BeginNotUndoable();
    try {
        s->SetSetting(QStringLiteral("Left"), Value(normal.left()), false);
        s->SetSetting(QStringLiteral("Top"), Value(normal.top()), false);
        s->SetSetting(QStringLiteral("Width"), Value(normal.width()), false);
        s->SetSetting(QStringLiteral("Height"), Value(normal.height()), false);
        s->SetSetting(QStringLiteral("WindowState"), Value(state), false);
    } catch (...) {
        EndNotUndoable();
        throw;
    }
    EndNotUndoable();
}
