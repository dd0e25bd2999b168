/*
 * Gathers helpers that work on what the caller passes in and keep no state of their own. The row
 * moves share one path: SelectedRows collects the rows, InMoveGroup opens and posts the change
 * group, and Move skips pairs that cannot be moved. The four moves differ in the target they look
 * for and in the direction they take the rows, which decides the order the rows end up in. The
 * pictures come from the program's own set first and are drawn by code second.
 */
#include "workspace/sidebars/qvSidePanelSupport.h"

#include "base/qvBaseServices.h"
#include "base/qvExceptionText.h"
#include "base/qvLocalize.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "pages/qvDrawObjects.h"
#include "shell/qvcxTreeList.h"
#include "shell/qvTreeListModel.h"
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
    // Without settings the bar is painted in the "Blue" scheme.
    const QString scheme =
        Settings() ? qvColorSchemePropertyText.value(Settings()->GetColorScheme()) : QStringLiteral("Blue");
    const QColor back = TqvRibbon::SchemeBackground(scheme);
    QPalette p = AToolBar->palette();
    p.setColor(QPalette::Window, back);
    p.setColor(QPalette::Button, back);
    // Lightness runs from 0 to 255, so a background at 127 gets white text and one at 128 black.
    const QColor text = back.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    AToolBar->setPalette(p);
    // The palette's background shows just when the widget fills itself with it.
    AToolBar->setAutoFillBackground(true);
}

namespace {
// Gives a null image for an index it has no drawing for, which SidePanelImage passes on to its
// caller.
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
        // The half-pixel offsets centre the one-pixel pen on pixel rows and columns, which keeps
        // the edges sharp under antialiasing.
        p.drawRect(QRectF(1.5, 1.5, 9, 9));
        // An alpha of 220 lets the rear sheet show faintly through the front one.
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
    // setChecked emits toggled but not triggered, so marking the current column does not run the
    // choice handler of NewColumnMenu.
    for (QAction* a : AMenu->actions())
        a->setChecked(a->text().compare(ACurrent, Qt::CaseInsensitive) == 0);
}

QMenu* NewColumnMenu(QWidget* AParent, const QStringList& ACaptions,
                     const std::function<void(const QString&)>& AChosen)
{
    // AParent owns the menu; with a null parent the caller has to free it.
    auto* menu = new QMenu(AParent);
    for (const QString& caption : ACaptions) {
        QAction* a = menu->addAction(caption);
        a->setCheckable(true);
        // Caption and callback are captured by copy, so they outlive this call. An empty callback
        // is allowed and makes the choice do nothing.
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
    // A button that opened the menu would otherwise stay drawn as pressed, and a checkable one as
    // checked.
    AButton->setDown(false);
    if (AButton->isCheckable())
        AButton->setChecked(false);
}

namespace {
// The selected rows in tree order (with AOuterOnly, those without a
// selected ancestor).
QList<TqvcxTreeListNode*> SelectedRows(TqvcxTreeList* AList, bool AOuterOnly)
{
    QList<TqvcxTreeListNode*> r;
    // Starts after the root, which is no row. The rows are collected in full before a move begins,
    // so the walk does not depend on what the moves do to the tree. Rows without an object are
    // left out.
    for (TqvcxTreeListNode* n = AList->Root()->GetNext(); n; n = n->GetNext())
        if (AList->NodeSelected(n) && n->GetTreeObject() && (!AOuterOnly || !AList->ParentSelected(n)))
            r << n;
    return r;
}

template <class F>
void InMoveGroup(const QString& AGroup, F&& AMoves)
{
    NewChangeGroup(AGroup);
    try {
        AMoves();
    } catch (const std::exception& e) {
        // Posted on failure too, so the group is closed and the moves made before the exception
        // stay; the message comes after that.
        PostChanges();
        DialogService()->MessageDlg(ExceptionText(e), mtError, mbOK);
        return;
    }
    PostChanges();
}

// A missing object or target, or a target that is the object itself, is passed over silently.
void Move(TqvTreeObject* AObject, TqvTreeObject* ADest, TMoveAction AAction)
{
    if (AObject && ADest && AObject != ADest)
        MoveObject(AObject, ADest, AAction);
}
} // namespace

void MoveSelectedRowsUp(TqvcxTreeList* AList)
{
    const QList<TqvcxTreeListNode*> nodes = SelectedRows(AList, false);
    InMoveGroup(cgsMoveItemsUp, [&] {
        // From the top down: in A, B, C with B and C selected, B goes above A before C looks for
        // its neighbour. A row without a neighbour above stays.
        for (TqvcxTreeListNode* n : nodes) {
            TqvcxTreeListNode* prev = n->Parent() ? n->Parent()->Item(n->Index() - 1) : nullptr;
            if (prev)
                Move(n->GetTreeObject(), prev->GetTreeObject(), maAbove);
        }
    });
}

void MoveSelectedRowsDown(TqvcxTreeList* AList)
{
    const QList<TqvcxTreeListNode*> nodes = SelectedRows(AList, false);
    InMoveGroup(cgsMoveItemsDown, [&] {
        // From the bottom up, the mirror of moving up: in A, B, C with A and B selected, B goes
        // below C before A is handled.
        for (qsizetype i = nodes.size() - 1; i >= 0; --i) {
            TqvcxTreeListNode* n = nodes[i];
            TqvcxTreeListNode* next = n->Parent() ? n->Parent()->Item(n->Index() + 1) : nullptr;
            if (next)
                Move(n->GetTreeObject(), next->GetTreeObject(), maBelow);
        }
    });
}

void MoveSelectedRowsLeft(TqvcxTreeList* AList)
{
    // Just the outermost selected rows, since a selected child travels along with its selected
    // ancestor and must not leave it.
    const QList<TqvcxTreeListNode*> nodes = SelectedRows(AList, true);
    InMoveGroup(cgsMoveItemLeft, [&] {
        // Each row is put below the same parent, so the last goes first: X and Y leaving F give F,
        // Y and then F, X, Y. A row at the top level has the root as parent and stays.
        for (qsizetype i = nodes.size() - 1; i >= 0; --i) {
            TqvcxTreeListNode* parent = nodes[i]->Parent();
            if (parent && !parent->IsRoot())
                Move(nodes[i]->GetTreeObject(), parent->GetTreeObject(), maBelow);
        }
    });
}

void MoveSelectedRowsRight(TqvcxTreeList* AList)
{
    const QList<TqvcxTreeListNode*> nodes = SelectedRows(AList, true);
    InMoveGroup(cgsMoveItemRight, [&] {
        for (TqvcxTreeListNode* n : nodes) {
            TqvcxTreeListNode* parent = n->Parent();
            // Looks at the siblings above from the nearest upward: a row at index 4 tries 3, 2, 1,
            // 0 and takes the first folder. Without one it stays. Going through the rows top down
            // and adding at the folder's bottom keeps their order.
            for (int i = parent ? n->Index() - 1 : -1; i >= 0; --i) {
                TqvTreeObject* sibling = parent->Item(i)->GetTreeObject();
                if (sibling && sibling->IsType(QStringLiteral("Folder"))) {
                    Move(n->GetTreeObject(), sibling, maIntoBottom);
                    break;
                }
            }
        }
    });
}

void PickDrawObjectColor(TqvDrawObject* ADraw, const std::function<bool(TColor&)>& APick)
{
    TqvProperty* colour = ADraw->Properties()->ByName(QStringLiteral("Color"));
    if (colour && colour->IsInherited()
        && DialogService()->MessageDlg(
               LocalizedOr(gsColorInherit,
                           QStringLiteral("Color is inherited from type. Are you sure you want to change the color?")),
               mtConfirmation, mbYes | mbNo)
            != mrYes)
        return;
    // APick works on a copy, so a false result leaves the object and its inheritance untouched.
    TColor c = ADraw->GetColor();
    if (APick(c)) {
        ADraw->SetColor(c);
        // Looked up again, as the first lookup may have found no such property before the colour
        // was set.
        if (TqvProperty* p = ADraw->Properties()->ByName(QStringLiteral("Color")))
            p->SetIsInherited(false);
    }
}
