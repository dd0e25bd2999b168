/*
 * Finds the plugins in the object tree below the "Plugins" folder and hands them to the installed
 * IqvPluginBars, which shows them as ribbon buttons and menu entries. Three passes share one
 * recursive pattern: start-up places buttons, an event runs scripts, and a menu is refilled. They
 * go through walkChildren, which works on guarded references because a script may delete objects
 * during the walk. Outside the passes, a TqvPlugin keeps its own button in step when one of its
 * properties changes or is removed.
 */
#include "scripting/plugins/qvPlugins.h"

#include "model/qvClassRegistryOnce.h"
#include "model/qvObjectGuard.h"
#include "model/qvProperties.h"
#include "model/qvScriptProperty.h"
#include "model/qvSettings.h"
#include "model/qvValue.h"
#include "storage/qvRoot.h"

namespace {
IqvPluginBars gDefaultBars;
IqvPluginBars* gBars = &gDefaultBars;

// Property names compared as flat names: upper case, blanks removed.
QString flatName(const QString& AName)
{
    QString r = AName.toUpper();
    r.remove(QLatin1Char(' '));
    return r;
}

// The object's children as guarded references: a script run on the way may
// delete or add objects.
QList<TqvGuardedRef<TqvTreeObject>> guardedChildrenOf(TqvTreeObject* AObject)
{
    // The list is a snapshot taken before any step runs. An object added to this parent during the
    // walk is not visited, and one deleted meanwhile reads as null and is skipped by walkChildren.
    QList<TqvGuardedRef<TqvTreeObject>> r;
    AObject->ChildListNeeded();
    TqvTreeObjectList* items = AObject->Items();
    for (int i = 0; items && i < items->Count(); ++i)
        r.append(TqvGuardedRef<TqvTreeObject>(items->GetItem(i)));
    return r;
}

template <class F>
void walkChildren(TqvTreeObject* AObject, F AStep)
{
    for (const TqvGuardedRef<TqvTreeObject>& child : guardedChildrenOf(AObject))
        if (TqvTreeObject* o = child.Get())
            AStep(o);
}
}

// ---- TqvPlugin ---------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvPlugin, TqvTreeObject)

void TqvPlugin::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Plugin") << QStringLiteral("TqvPlugin");
}

TqvPlugin::~TqvPlugin() { DeleteToolbarButton(); }

bool TqvPlugin::PlacementProperty(const TqvProperty* AProperty) const
{
    const QString& f = AProperty->NameFlat();
    return f == QLatin1String(cPluginOnRibbonBar) || f == QLatin1String(cPluginRibbonTab)
           || f == QLatin1String(cPluginRibbonGroup);
}

void TqvPlugin::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvTreeObject::DoUpdateRapidFireVariables(AProperty);
    // A temporary copy (a package export writes one) places no button.
    if (StartingUp || !AProperty || Temporary())
        return;
    const QString& f = AProperty->NameFlat();
    // Caption and pictures are brought up to date only on a button that exists; a later placement
    // starts from the new values anyway.
    if (f == QLatin1String("NAME")) {
        if (ToolbarItem())
            PluginBars()->UpdateCaption(this);
    } else if (f == QLatin1String("ICON") || f == QLatin1String(cPluginLargeIcon)) {
        if (ToolbarItem())
            PluginBars()->UpdateGlyphs(this);
    } else if (PlacementProperty(AProperty)) {
        // A changed tab or group means another place in the ribbon, so the button is taken away
        // and made anew. With ONRIBBONBAR false it just stays away.
        DeleteToolbarButton();
        if (PluginFlag(this, QLatin1String(cPluginOnRibbonBar)))
            CreateToolbarButton();
    }
}

void TqvPlugin::PropertyRemoved(TqvProperty* AProperty)
{
    TqvTreeObject::PropertyRemoved(AProperty);
    if (!AProperty || !PlacementProperty(AProperty))
        return;
    DeleteToolbarButton();
    if (PluginFlag(this, QLatin1String(cPluginOnRibbonBar)))
        CreateToolbarButton();
}

void TqvPlugin::CreateToolbarButton()
{
    // A temporary copy (the clipboard's, a dialog's) is no plugin of the
    // program's: it gets no button.
    if (!Temporary())
        PluginBars()->CreateToolbarButton(this);
}

void TqvPlugin::DeleteToolbarButton()
{
    QAction* button = ToolbarItem();
    if (!button)
        return;
    // The reference is cleared before the button is removed, so ToolbarItem() no longer hands out
    // a button that is being freed; the local pointer carries it to the bars.
    FToolbarItem.clear();
    PluginBars()->RemoveToolbarButton(button);
}

// The cast makes the click do nothing when "Run" is missing or is not a script property.
void TqvPlugin::ExecuteEvent(QObject* Sender)
{
    Q_UNUSED(Sender);
    // Inside the click, at once.
    if (auto* run = dynamic_cast<TqvScriptProperty*>(Properties()->ByName(QStringLiteral("Run"))))
        run->ExecuteEvent(nullptr);
}

void TqvPlugin::SetUpPopupMenuItem(QObject* APopupMenu) { PluginBars()->AddMenuItem(this, APopupMenu); }

// ---- Reading a plugin ------------------------------------------------------------------------

bool IsPlugin(const TqvTreeObject* AObject) { return AObject && AObject->IsType(QStringLiteral("Plugin")); }

bool PluginFlag(TqvTreeObject* AObject, const QString& AFlatName)
{
    TqvProperty* p = AObject ? AObject->Properties()->ByNameFlat(AFlatName) : nullptr;
    if (!p)
        return false;
    bool result = false;
    try {
        // A value that does not convert and one whose evaluation throws both count as false, so a
        // plugin with a broken formula is passed over and the walk goes on to the next.
        if (!TryVarAsBoolean(p->GetResultValue(), result))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    return result;
}

QString PluginText(TqvTreeObject* AObject, const QString& AFlatName)
{
    TqvProperty* p = AObject ? AObject->Properties()->ByNameFlat(AFlatName) : nullptr;
    if (!p)
        return QString();
    try {
        return VarToStringDef(p->GetResultValue(), QString());
    } catch (const std::exception&) {
        return QString();
    }
}

// ---- The windows' seam -----------------------------------------------------------------------

IqvPluginBars* PluginBars() { return gBars; }
// Only the pointer is kept, so the installed object must outlive its use here or be replaced
// first.
void SetPluginBars(IqvPluginBars* ABars) { gBars = ABars ? ABars : &gDefaultBars; }

// ---- Walking the plugins ---------------------------------------------------------------------

TqvTreeObject* PluginsFolder()
{
    TqvTreeObject* root = Root();
    if (!root)
        return nullptr;
    root->ChildListNeeded();
    return root->Items()->ByName(QStringLiteral("Plugins"));
}

QList<TqvTreeObject*> PluginSubtree()
{
    QList<TqvTreeObject*> r;
    // A std::function, because the lambda has to call itself by name. The capture by reference
    // holds, as the whole walk ends before this function returns.
    std::function<void(TqvTreeObject*)> add = [&](TqvTreeObject* AObject) {
        r.append(AObject);
        walkChildren(AObject, add);
    };
    if (TqvTreeObject* folder = PluginsFolder())
        walkChildren(folder, add);
    // These are plain pointers without guards: a caller that runs scripts while going through the
    // list must guard them itself. The "Plugins" folder is not in the list.
    return r;
}

void InitializePlugin(TqvTreeObject* AObject)
{
    if (!AObject)
        return;
    // Reading the flag or placing the button may lead to the object's deletion; the guard tells
    // afterwards whether its children can still be walked.
    TqvGuardedRef<TqvTreeObject> self(AObject);
    // A button needs a real TqvPlugin as well as the type "Plugin". An object of another class
    // typed "Plugin" gets no button, though it can still have a menu entry and run on events.
    if (auto* plugin = dynamic_cast<TqvPlugin*>(AObject); plugin && IsPlugin(plugin)
                                                            && PluginFlag(plugin, QLatin1String(cPluginOnRibbonBar)))
        plugin->CreateToolbarButton();
    if (self.Get())
        walkChildren(AObject, [](TqvTreeObject* AChild) { InitializePlugin(AChild); });
}

void FireEventPlugin(TqvTreeObject* AObject, const QString& AEvent)
{
    if (!AObject)
        return;
    TqvGuardedRef<TqvTreeObject> self(AObject);
    // The event's name is also the name of the property that switches it on: an event "On Start"
    // runs the plugins whose ONSTART is true. The script may delete its own plugin, hence the
    // guard check that follows.
    if (IsPlugin(AObject) && PluginFlag(AObject, flatName(AEvent)))
        AObject->ExecuteScript(QStringLiteral("Run"), QStringList());
    if (self.Get())
        walkChildren(AObject, [&AEvent](TqvTreeObject* AChild) { FireEventPlugin(AChild, AEvent); });
}

void SetupPluginPopupMenuItem(QObject* APopupMenu, TqvTreeObject* AObject)
{
    if (!AObject)
        return;
    if (IsPlugin(AObject) && PluginFlag(AObject, QLatin1String(cPluginOnImageMenu)))
        PluginBars()->AddMenuItem(AObject, APopupMenu);
    walkChildren(AObject, [APopupMenu](TqvTreeObject* AChild) { SetupPluginPopupMenuItem(APopupMenu, AChild); });
}

void InitializePlugins()
{
    if (TqvTreeObject* folder = PluginsFolder())
        walkChildren(folder, [](TqvTreeObject* AChild) { InitializePlugin(AChild); });
}

void FireEventPlugins(const QString& AEvent)
{
    if (TqvTreeObject* folder = PluginsFolder())
        walkChildren(folder, [&AEvent](TqvTreeObject* AChild) { FireEventPlugin(AChild, AEvent); });
}

void SetupPluginMenuItems(QObject* APluginMenu)
{
    if (!APluginMenu)
        return;
    // Clearing first keeps the entries from doubling each time the same menu is set up, and it
    // also empties the menu of plugins when the folder is gone.
    PluginBars()->ClearMenuItems(APluginMenu);
    if (TqvTreeObject* folder = PluginsFolder())
        walkChildren(folder, [APluginMenu](TqvTreeObject* AChild) { SetupPluginPopupMenuItem(APluginMenu, AChild); });
}

void RegisterPluginClass() { RegisterQvClassOnce(TqvPlugin::StaticClass()); }
