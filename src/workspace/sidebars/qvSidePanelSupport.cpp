#include "workspace/sidebars/qvSidePanelSupport.h"

#include "model/qvSettings.h"
#include "shell/forms/ControlHelpers.h"
#include "shell/forms/qvRibbon.h"
#include "workspace/tools/qvMouseAction.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolBar>
#include <QToolButton>

void ApplyRibbonToolbarColors(QToolBar* AToolBar)
{
    if (!AToolBar)
        return;
    const QString scheme =
        Settings() ? qvColorSchemePropertyText.value(Settings()->GetColorScheme()) : QStringLiteral("Blue");
    const QColor back = TqvRibbon::SchemeBackground(scheme);
    QPalette p = AToolBar->palette();
    p.setColor(QPalette::Window, back);
    p.setColor(QPalette::Button, back);
    const QColor text = back.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    AToolBar->setPalette(p);
    AToolBar->setAutoFillBackground(true);
}

namespace {
QImage drawnImage(int AIndex)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    switch (AIndex) {
    case 28: // overlay: two stacked sheets
        p.setPen(QColor(64, 64, 64));
        p.setBrush(QColor(200, 220, 255));
        p.drawRect(QRectF(1.5, 1.5, 9, 9));
        p.setBrush(QColor(255, 240, 200, 220));
        p.drawRect(QRectF(5.5, 5.5, 9, 9));
        break;
    case 36: // recording in progress: a red square
        p.setPen(QColor(128, 0, 0));
        p.setBrush(QColor(220, 0, 0));
        p.drawRect(QRectF(3.5, 3.5, 9, 9));
        break;
    case 37: // record: a red dot
        p.setPen(QColor(128, 0, 0));
        p.setBrush(QColor(230, 30, 30));
        p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
        break;
    case 119:
    case 120: { // light bulb on and off
        const QColor glass = AIndex == 119 ? QColor(255, 230, 40) : QColor(200, 200, 200);
        p.setPen(QColor(90, 90, 90));
        p.setBrush(glass);
        p.drawEllipse(QRectF(3.5, 1.5, 9, 9));
        p.setBrush(QColor(150, 150, 150));
        p.drawRect(QRectF(5.5, 10.5, 5, 4));
        break;
    }
    default:
        return QImage();
    }
    return image;
}
}

QImage SidePanelImage(int AIndex)
{
    QImage image = ToolBarImage(AIndex);
    if (image.isNull())
        image = drawnImage(AIndex);
    return image;
}

void CheckColumnMenu(QMenu* AMenu, const QString& ACurrent)
{
    if (!AMenu)
        return;
    for (QAction* a : AMenu->actions())
        a->setChecked(a->text().compare(ACurrent, Qt::CaseInsensitive) == 0);
}

QMenu* NewColumnMenu(QWidget* AParent, const QStringList& ACaptions,
                     const std::function<void(const QString&)>& AChosen)
{
    auto* menu = new QMenu(AParent);
    for (const QString& caption : ACaptions) {
        QAction* a = menu->addAction(caption);
        a->setCheckable(true);
        QObject::connect(a, &QAction::triggered, menu, [caption, AChosen] {
            if (AChosen)
                AChosen(caption);
        });
    }
    return menu;
}

void PopupBelow(QMenu* AMenu, QToolButton* AButton)
{
    if (!AMenu || !AButton)
        return;
    PopupAt(AMenu, AButton, plBottomLeft);
    AButton->setDown(false);
    if (AButton->isCheckable())
        AButton->setChecked(false);
}
