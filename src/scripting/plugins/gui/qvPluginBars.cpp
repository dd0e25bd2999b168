/*
 * Gives plugins their places in the user interface: a button on a work area's ribbon and an entry
 * in a popup menu. CreateToolbarButton follows the plugin's two ribbon texts from the main
 * window's tab button to the form, its ribbon, a tab and a group, and stops quietly where a link
 * is missing. The resulting QAction is owned by the form but remembered by the plugin, and since
 * either may go first, the handlers reach the plugin through guarded references. The menu entries
 * are recognised by their class when they are cleared. InstallPluginBars has to run before the
 * rest of the program can reach any of this through the interface.
 */
#include "scripting/plugins/gui/qvPluginBars.h"

#include "base/qvStrings.h"
#include "model/qvObjectGuard.h"
#include "model/qvProperties.h"
#include "model/qvScriptProperty.h"
#include "model/qvValue.h"
#include "pages/qvGraphic.h"
#include "shell/MainUnit.h"
#include "shell/forms/qvDockForm.h"
#include "shell/forms/qvRibbon.h"
#include "shell/forms/qvTabButtons.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

const char* const cPluginCategory = "Plugins";

namespace {
// Draws a graphic into a pixmap of its own size. A missing or empty graphic and a failed drawing
// all give a null pixmap, which the icon functions below read as "no picture".
QPixmap graphicPixmap(TqvGraphic* AGraphic)
{
    try {
        if (!AGraphic || AGraphic->Empty())
            return QPixmap();
        QPixmap pixmap(std::max(1, AGraphic->Width()), std::max(1, AGraphic->Height()));
        // A new pixmap has undefined contents, so it is cleared before a picture with transparent
        // parts is drawn over it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        AGraphic->Draw(painter, QRectF(0, 0, pixmap.width(), pixmap.height()));
        return pixmap;
    } catch (const std::exception&) {
        return QPixmap();
    }
}

// The name unique among every object below AOwner (case ignored): AName,
// else AName followed by 2, 3, ...
QString uniqueBelow(const QObject* AOwner, const QString& AName)
{
    const QList<QObject*> all = AOwner->findChildren<QObject*>();
    auto taken = [&all](const QString& AText) {
        for (const QObject* o : all)
            if (o->objectName().compare(AText, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // With "btnA" and "BTNA2" already taken, "btnA" fails, n = 2 fails because case is ignored,
    // and n = 3 gives "btnA3".
    QString candidate = AName;
    for (int n = 2; taken(candidate); ++n)
        candidate = AName + QString::number(n);
    return candidate;
}

// The work area's ribbon tab for RIBBONTAB: its only tab, else the last one
// captioned exactly so; nil when none.
TqvRibbonTab* chooseTab(TqvRibbon* ARibbon, const QString& ACaption)
{
    // A single tab takes the button whatever its caption is; the caption matters from two tabs on.
    if (ARibbon->TabCount() == 1)
        return ARibbon->Tab(0);
    TqvRibbonTab* found = nullptr;
    for (int i = 0; i < ARibbon->TabCount(); ++i)
        if (ARibbon->TabCaption(i) == ACaption)
            found = ARibbon->Tab(i);
    return found;
}

// Finds the group by its exact caption, the last one winning when several match, and makes it when
// there is none. AOwner is the range in which a new group's object name must be unique, which is
// wider than the tab.
TqvRibbonGroup* chooseGroup(QWidget* AOwner, TqvRibbonTab* ATab, const QString& ACaption)
{
    TqvRibbonGroup* found = nullptr;
    for (TqvRibbonGroup* g : ATab->Groups())
        if (g->Caption() == ACaption)
            found = g;
    if (found)
        return found;
    found = ATab->AddGroup(ACaption);
    found->setObjectName(uniqueBelow(AOwner, QStringLiteral("dxBar") + MakeValidCompName(ACaption)));
    return found;
}
}

// Qt reads a single "&" as the mark of an accelerator key, so "Cut & Fill" becomes "Cut && Fill"
// to keep its sign.
QString PluginButtonCaption(const QString& AName)
{
    QString r = AName;
    r.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return r;
}

QIcon PluginSmallIcon(TqvTreeObject* APlugin)
{
    const QPixmap p = graphicPixmap(APlugin ? APlugin->Icon() : nullptr);
    return p.isNull() ? QIcon() : QIcon(p);
}

// Falls back to the small icon when the plugin has no large icon property, when its value is not a
// picture, when reading it raises, or when the picture is empty.
QIcon PluginLargeIcon(TqvTreeObject* APlugin)
{
    TqvProperty* large = APlugin ? APlugin->Properties()->ByNameFlat(QLatin1String(cPluginLargeIcon)) : nullptr;
    QPixmap p;
    if (large) {
        // A failure in reading the value must not stop the button from being made; p simply stays
        // null.
        try {
            const Value v = large->GetResultValue();
            if (VarIsGraphic(v))
                p = graphicPixmap(GraphicFromVar(v));
        } catch (const std::exception&) {
        }
    }
    if (p.isNull())
        return PluginSmallIcon(APlugin);
    // From here on APlugin cannot be null: p is filled only when the property was found, and that
    // needs a plugin.
    QIcon icon(p);
    // The small picture stays for the places that draw small icons.
    const QPixmap small = graphicPixmap(APlugin->Icon());
    if (!small.isNull())
        icon.addPixmap(small);
    return icon;
}

// Can be called again for a plugin that already has its button: the action is reused, its caption,
// icon and name are set anew, and a group that already shows it gets no second button.
void TqvPluginBars::CreateToolbarButton(TqvPlugin* APlugin)
{
    // 1.
    if (!APlugin || !MainForm || MainForm->Destroying() || !MainForm->TabButtons())
        return;
    // 2., 3.
    const QString tabCaption = PluginText(APlugin, QLatin1String(cPluginRibbonTab));
    if (tabCaption.isEmpty())
        return;
    // The same text serves twice: here it picks the work area, and further down it picks the tab
    // on that area's ribbon.
    TqvTabButton* tabButton = MainForm->TabButtons()->ByCaption(tabCaption);
    TqvFormDockForm* form = tabButton ? tabButton->Form() : nullptr;
    if (!form || form->Destroying())
        return;
    TqvRibbon* ribbon = form->GetRibbon();
    if (!ribbon)
        return;
    // 4.
    const QString groupCaption = PluginText(APlugin, QLatin1String(cPluginRibbonGroup));
    if (groupCaption.isEmpty())
        return;
    // 5., 6. The form owns its buttons' actions; the button refers back to
    // the plugin through a guarded reference.
    QAction* button = APlugin->ToolbarItem();
    // The signals are connected only when the action is made; connecting on every call would run
    // the plugin several times for one click.
    if (!button) {
        button = new QAction(form);
        APlugin->SetToolbarItem(button);
        TqvGuardedRef<TqvPlugin> plugin(APlugin);
        // When the form is destroyed it takes its child actions along; this tells a plugin that is
        // still alive that its button is gone.
        QObject::connect(button, &QObject::destroyed, [plugin] {
            if (TqvPlugin* p = plugin.Get())
                p->ToolbarItemDestroy();
        });
        QObject::connect(button, &QAction::triggered, button, [plugin, button] {
            if (TqvPlugin* p = plugin.Get())
                p->ExecuteEvent(button);
        });
    }
    // 7.
    button->setProperty("category", QString::fromLatin1(cPluginCategory));
    // The caption has to be set before the object name, which is built from the button's text.
    UpdateCaption(APlugin);
    UpdateGlyphs(APlugin);
    SetUniqueCompName(button, QStringLiteral("btn") + MakeValidCompName(button->text()));
    // 8.
    TqvRibbonTab* tab = chooseTab(ribbon, tabCaption);
    if (!tab)
        return;
    // 9., 10.
    TqvRibbonGroup* group = chooseGroup(form, tab, groupCaption);
    group->setVisible(true);
    if (!group->ButtonOf(button)) {
        QToolButton* b = group->AddAction(button);
        b->setObjectName(button->objectName() + QStringLiteral("Button"));
    }
    if (QToolButton* b = group->ButtonOf(button)) {
        b->setVisible(true);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    }
}

// Takes the button off the ribbon and lets it go. The form is found through the action's parent,
// so the search must come before the parent is cleared.
void TqvPluginBars::RemoveToolbarButton(QAction* AButton)
{
    if (!AButton)
        return;
    // Every group showing the button drops it; a group left without buttons
    // goes too.
    if (auto* form = qobject_cast<QWidget*>(AButton->parent()))
        for (TqvRibbonTab* tab : form->findChildren<TqvRibbonTab*>())
            for (TqvRibbonGroup* group : tab->Groups())
                if (group->Actions().contains(AButton)) {
                    group->RemoveAction(AButton);
                    if (group->Actions().isEmpty())
                        tab->RemoveGroup(group);
                }
    // Nothing reaches the plugin from here on; freed once the click that
    // may have led here has returned.
    AButton->disconnect();
    // Disconnecting has also cut the handler for destroyed, so this deletion does not call back
    // into the plugin. Without a parent, the action is no longer among the form's children and its
    // end rests on deleteLater alone.
    AButton->setParent(nullptr);
    AButton->deleteLater();
}

// Does nothing while the plugin has no button, which is why CreateToolbarButton stores the action
// in the plugin before calling this.
void TqvPluginBars::UpdateCaption(TqvPlugin* APlugin)
{
    QAction* button = APlugin ? APlugin->ToolbarItem() : nullptr;
    if (!button)
        return;
    const QString caption = PluginButtonCaption(APlugin->GetName());
    button->setText(caption);
    // The ribbon button shows the icon text: the doubled "&" shows as one.
    button->setIconText(caption);
}

void TqvPluginBars::UpdateGlyphs(TqvPlugin* APlugin)
{
    if (QAction* button = APlugin ? APlugin->ToolbarItem() : nullptr)
        button->setIcon(PluginLargeIcon(APlugin));
}

void TqvPluginBars::ClearMenuItems(QObject* AMenu)
{
    auto* menu = qobject_cast<QMenu*>(AMenu);
    if (!menu)
        return;
    // The list is a copy, so taking entries out of the menu does not disturb the loop.
    const QList<QAction*> actions = menu->actions();
    for (qsizetype i = actions.size() - 1; i >= 0; --i)
        if (auto* item = qobject_cast<TqvPluginMenuItem*>(actions[i])) {
            // The entry leaves the menu at once but is freed later, as its own triggered signal
            // may still be running.
            menu->removeAction(item);
            item->deleteLater();
        }
}

void TqvPluginBars::AddMenuItem(TqvTreeObject* APlugin, QObject* AMenu)
{
    auto* menu = qobject_cast<QMenu*>(AMenu);
    if (!menu || !APlugin)
        return;
    // The caption as it stands: an "&" makes the next letter the accelerator.
    auto* item = new TqvPluginMenuItem(APlugin->GetName(), menu);
    item->setIcon(PluginSmallIcon(APlugin));
    menu->addAction(item);
    // A plugin without a script property named "Run" still gets its entry, but a click on it
    // starts nothing.
    if (auto* run = dynamic_cast<TqvScriptProperty*>(APlugin->Properties()->ByName(QStringLiteral("Run")))) {
        // Queued for the next idle moment by the property itself.
        TqvGuardedRef<TqvScriptProperty> property(run);
        // The property may be freed while the menu is open; the guarded reference then yields null
        // and the click is dropped.
        QObject::connect(item, &QAction::triggered, item, [property, item] {
            if (TqvScriptProperty* p = property.Get())
                p->ExecuteEvent(item);
        });
    }
}

void InstallPluginBars()
{
    // A function static lives until the program ends, so the installed pointer stays valid, and a
    // second call installs the same object.
    static TqvPluginBars bars;
    SetPluginBars(&bars);
}
