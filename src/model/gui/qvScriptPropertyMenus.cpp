/*
 * Turns script properties into clickable Qt actions for menus and tool buttons. Each action takes
 * its caption from the property's name and its icon from MenuIcon, and ConnectClick routes its
 * trigger to ExecuteEvent. Caption and icon are read once, at creation, so a later change to the
 * property does not reach them.
 */
#include "model/gui/qvScriptPropertyMenus.h"

#include "model/qvObjectGuard.h"
#include "model/qvScriptProperty.h"
#include "pages/qvGraphic.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace {
// The property's menu icon drawn at its own size; an empty icon without one.
QIcon MenuIcon(TqvScriptProperty* AProperty)
{
    std::shared_ptr<TqvGraphic> g = AProperty->GetMenuIcon();
    if (!g || g->Empty())
        return QIcon();
    // A picture with a zero side still gets one pixel, so 0 x 16 becomes 1 x 16: QPainter cannot
    // begin on a null pixmap.
    QPixmap pixmap(std::max(1, g->Width()), std::max(1, g->Height()));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    g->Draw(painter, QRectF(0, 0, pixmap.width(), pixmap.height()));
    painter.end();
    return QIcon(pixmap);
}

// The click handler: ExecuteEvent with the clicked object as sender.
void ConnectClick(QAction* AAction, TqvScriptProperty* AProperty)
{
    // The lambda holds the guarded reference, not the raw pointer, because the action can outlive
    // the property.
    TqvGuardedRef<TqvScriptProperty> property(AProperty);
    QObject::connect(AAction, &QAction::triggered, AAction, [property, AAction] {
        if (TqvScriptProperty* p = property.Get())
            p->ExecuteEvent(AAction);
    });
}
} // namespace

TqvScriptMenuItem::TqvScriptMenuItem(TqvScriptProperty* AProperty, QObject* AParent)
    : QAction(AProperty->GetName(), AParent)
{
    setIcon(MenuIcon(AProperty));
    ConnectClick(this, AProperty);
}

TqvScriptMenuItem* CreateMenuItem(TqvScriptProperty* AProperty, QMenu* APopupMenu)
{
    auto* item = new TqvScriptMenuItem(AProperty, APopupMenu);
    APopupMenu->addAction(item);
    return item;
}

QToolButton* CreateToolButton(TqvScriptProperty* AProperty, QWidget* AOwner)
{
    auto* button = new QToolButton(AOwner);
    auto* action = new QAction(AProperty->GetName(), button);
    action->setIcon(MenuIcon(AProperty));
    ConnectClick(action, AProperty);
    button->setDefaultAction(action);
    button->setToolButtonStyle(action->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    return button;
}
