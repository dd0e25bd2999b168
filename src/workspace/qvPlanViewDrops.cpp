/*
 * Carries tree objects from a tree list to a plan view as GUIDs in JSON, and turns their drop into
 * hyperlink notes or template actions on a section. EncodeTreeObjectsMime writes the data and
 * DecodeTreeObjectsMime reads it back; the objects themselves are looked up by GUID when they are
 * needed. TImageForm::DragEvent passes the drag events on to ImageDragOver, ImageDragDrop and
 * ImageEndDrag, which share ImageDragOverObject, the object DrawDropHint describes.
 * ForwardTreeDrag can feed the same path: it makes drag events from a tree list's mouse events and
 * sends them to the control under the pointer.
 */
#include "workspace/qvPlanViewDrops.h"

#include "model/qvChangeGroups.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvTreeObjects.h"
#include "model/qvTypes.h"
#include "pages/qvDrawList.h"
#include "pages/qvNote.h"
#include "pages/qvPage.h"
#include "pages/qvPoints.h"
#include "pages/qvSections.h"
#include "shell/qvcxTreeList.h"
#include "workspace/ImageForm.h"
#include "workspace/qvPlanView.h"
#include "workspace/sidebars/SummaryForm.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMouseAction.h"
#include "workspace/tools/qvMouseActionStack.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <memory>

const QString cTreeObjectsMimeType = QStringLiteral("application/x-quarvelle-tree-objects");

TqvTreeObject* TqvTreeObjectsDrag::DraggedObject() const
{
    return Dragged.isEmpty() ? nullptr : GUIDIndex()->Get(Dragged);
}

QList<TqvTreeObject*> TqvTreeObjectsDrag::SelectedObjects() const
{
    // GUIDs the index does not find are left out, so the result can be shorter than Selected, or
    // empty.
    QList<TqvTreeObject*> r;
    for (const QString& g : Selected)
        if (TqvTreeObject* o = GUIDIndex()->Get(g))
            r << o;
    return r;
}

bool IsSummaryControl(const QObject* AControl)
{
    // Starts with the control itself and climbs its parents, since a drag names the list inside
    // the panel as its source. A null control, the source of a drag from another program, gives
    // false.
    for (const QObject* o = AControl; o; o = o->parent())
        if (qobject_cast<const TSummaryForm*>(o))
            return true;
    return false;
}

QMimeData* EncodeTreeObjectsMime(TqvTreeObject* ADragged, const QList<TqvTreeObject*>& ASelected,
                                 const QObject* ASource)
{
    QJsonArray selected;
    for (TqvTreeObject* o : ASelected)
        if (o)
            selected.append(o->GetGUID());
    QJsonObject json;
    // With no dragged object an empty text is written, which DecodeTreeObjectsMime answers with
    // false.
    json.insert(QStringLiteral("dragged"), ADragged ? ADragged->GetGUID() : QString());
    json.insert(QStringLiteral("selected"), selected);
    json.insert(QStringLiteral("summary"), IsSummaryControl(ASource));
    auto* data = new QMimeData();
    data->setData(cTreeObjectsMimeType, QJsonDocument(json).toJson(QJsonDocument::Compact));
    return data;
}

bool DecodeTreeObjectsMime(const QMimeData* AData, TqvTreeObjectsDrag& ADrag)
{
    // Cleared first, so that a failed decoding leaves no GUIDs of an earlier drag behind.
    ADrag = TqvTreeObjectsDrag();
    if (!AData || !AData->hasFormat(cTreeObjectsMimeType))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(AData->data(cTreeObjectsMimeType));
    if (!doc.isObject())
        return false;
    const QJsonObject json = doc.object();
    ADrag.Dragged = json.value(QStringLiteral("dragged")).toString();
    for (const QJsonValue& v : json.value(QStringLiteral("selected")).toArray())
        if (v.isString())
            ADrag.Selected << v.toString();
    ADrag.FromSummary = json.value(QStringLiteral("summary")).toBool();
    // The dragged GUID alone decides: data with selected objects but no dragged one gives false,
    // although ADrag then holds what was read.
    return !ADrag.Dragged.isEmpty();
}

// ---- The plan view's side -----------------------------------------------------------------------

namespace {
// The section the view point hits on the shown page, nil when none.
TqvSection* HitSection(TImageForm* AView, const QPoint& APos)
{
    TqvPage* page = AView->Page();
    TqvDrawObjectList* list = page ? page->GetDrawList() : nullptr;
    if (!list)
        return nullptr;
    return AsSection(list->ObjectHitTest(AView->ViewToPage(QPointF(APos)), AView->ZoomScale()));
}

// A "Hyperlink" note on the page at the current tool's pointer, sized to
// its text.
void NewHyperlinkNote(TqvPage* APage, const QString& AName, const TFloatPoint& at,
                      const std::function<void(TqvPropertyList*)>& ALink)
{
    // The group opened here is posted on success and on an exception alike, so that an error
    // halfway does not leave it unposted.
    NewChangeGroup(QStringLiteral("Add Hyperlink"));
    try {
        TqvNote* note = TqvDrawObject::NewOnPage<TqvNote>(APage, APage, AName, QStringLiteral("Hyperlink"));
        if (note) {
            // ALink runs between BeginUpdate and EndUpdate, so the link set by the caller belongs
            // to the same update as the text and the points. EndUpdate is called on both ways out
            // to keep the pair balanced.
            note->BeginUpdate();
            try {
                TqvPropertyList* p = note->Properties();
                p->SetValue(QStringLiteral("HyperlinkType"), Value(QStringLiteral("Bookmark")));
                ALink(p);
                note->SetText(AName);
                // The box starts as a single point, both corners at the pointer. Automatic sizing
                // is turned on last, when the text is already set.
                note->GetPoints()->UpdateAs8PointBox({at.X, at.Y, at.X, at.Y});
                note->SetAutoSize(true);
            } catch (...) {
                note->EndUpdate();
                throw;
            }
            note->EndUpdate();
        }
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
}
}

// Decides whether a drag at APos would be taken and marks the section it would land on; DragEvent
// accepts or ignores the event by the result. A page or bookmark needs just a shown page, another
// object needs a section under the pointer and a drag action other than taNone.
bool TImageForm::ImageDragOver(const QMimeData* AData, const QPoint& APos, bool ALeaving)
{
    if (!ActivePage())
        return false;
    // A leave comes with no data and no position, so it is dealt with before anything is decoded.
    if (ALeaving) {
        SetHighlightedObject(nullptr);
        ImageDragOverObject.Clear();
        MyRefresh();
        return false;
    }
    TqvTreeObjectsDrag drag;
    const bool ours = DecodeTreeObjectsMime(AData, drag);
    TqvTreeObject* object = ours ? drag.DraggedObject() : nullptr;
    // Set before the answer is known and cleared again below on refusal. The pointer move at the
    // end must find the final state, since the hint is drawn from it.
    ImageDragOverObject = object;
    bool accept = false;
    if (FPage.Get() && object && !drag.FromSummary) {
        // A page makes a hyperlink note as a bookmark does, so it is taken
        // anywhere on the page too.
        if (AsPage(object) || object->IsType(QStringLiteral("Bookmark"))) {
            accept = true;
            SetHighlightedObject(nullptr);
        } else if (object->GetDragDropAction() != taNone) {
            TqvSection* section = HitSection(this, APos);
            accept = section != nullptr;
            // Refused beside every section: no section stays marked.
            SetHighlightedObject(section);
        }
    }
    if (!accept)
        ImageDragOverObject.Clear();
    // Like a pointer move, whose frame draws the drop hint.
    QMouseEvent move(QEvent::MouseMove, QPointF(APos), QPointF(FImage->viewport()->mapToGlobal(APos)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    MouseMove(&move);
    return accept;
}

void TImageForm::ImageEndDrag() { ImageDragOverObject.Clear(); }

void TImageForm::ImageDragDrop(const QMimeData* AData, const QPoint& APos)
{
    if (!ActivePage())
        return;
    // Cleared before the work starts, so that a frame drawn meanwhile, for example behind the
    // message box below, shows no hint.
    ImageDragOverObject.Clear();
    TqvTreeObjectsDrag drag;
    if (!DecodeTreeObjectsMime(AData, drag) || drag.FromSummary)
        return;
    TqvTreeObject* object = drag.DraggedObject();
    TqvPage* page = FPage.Get();
    if (!object || !page)
        return;
    SetFActiveImageForm(this);
    TMouseAction* tool = CurrentMouseAction();
    // The note is placed at the tool's page position, or at MousePosition when no tool is current.
    // APos is in view pixels and serves the section hit test.
    const TFloatPoint at = tool ? tool->RealMouseMovePos() : MousePosition;
    if (TqvPage* dropped = AsPage(object)) {
        const QString guid = dropped->GetGUID();
        // The lambda holds guid by reference, which is enough because NewHyperlinkNote calls it
        // before returning.
        NewHyperlinkNote(page, dropped->GetName(), at, [&guid](TqvPropertyList* p) {
            p->SetValue(QStringLiteral("HyperlinkPage"), Value(guid));
        });
        InvalidateImage();
        return;
    }
    // May be null here. A bookmark needs no section, so the check for one comes after the
    // bookmark's branch.
    TqvSection* section = HitSection(this, APos);
    if (object->IsType(QStringLiteral("Bookmark"))) {
        TqvTreeObject* job = OpenJob();
        TqvTreeObject* folder = job ? job->Items()->ByName(QStringLiteral("Bookmarks")) : nullptr;
        // The link is the bookmark's path from the job's Bookmarks folder; without an open job or
        // that folder the plain name is used.
        const QString link = folder ? object->RelativePath(folder) : object->GetName();
        NewHyperlinkNote(page, object->GetName(), at, [&link](TqvPropertyList* p) {
            p->SetValue(QStringLiteral("HyperlinkBookmark"), Value(link));
        });
        InvalidateImage();
        return;
    }
    if (object->GetDragDropAction() == taNone || !section)
        return;
    // The section and the objects are held by guarded references and asked for again on each turn,
    // because a template action or the message box may let some of them be deleted before their
    // turn comes.
    TqvGuardedRef<TqvSection> target(section);
    QList<TqvGuardedRef<TqvTreeObject>> objects;
    for (TqvTreeObject* o : drag.SelectedObjects())
        objects << TqvGuardedRef<TqvTreeObject>(o);
    // The dragged object is used alone when none of the selected ones could be found. Otherwise
    // the selection decides, whether or not it contains the dragged object.
    if (objects.isEmpty())
        objects << TqvGuardedRef<TqvTreeObject>(object);
    for (const TqvGuardedRef<TqvTreeObject>& ref : objects) {
        TqvTreeObject* o = ref.Get();
        if (!o || !target.Get())
            continue;
        // An object that names an item type but inherits from no object needs the user's consent.
        // An answer other than Yes skips this object and goes on with the next.
        if (!o->ItemType().isEmpty() && !o->InheritsFromObject()
            && DialogService()->MessageDlg(LocalizedOr(gsItemTypeNotFound, QStringLiteral("Item does not have a valid type."))
                                               + QLatin1Char('\n') + gsDoYouWantToContinue,
                                           mtWarning, mbYes | mbNo)
                   != mrYes)
            continue;
        const bool suppress = o->Properties()->GetValueBoolFlat(QStringLiteral("SUPPRESSINPUTONDRAGDROP"), false);
        // The action is read from each object, so a mixed selection can run different actions on
        // the one section.
        o->ExecuteTemplateAction(o->GetDragDropAction(), suppress, QString(), target.Get());
    }
    if (TqvSection* s = target.Get())
        SelectedObjects()->SetSelectedObject(s);
    InvalidateImage();
}

void TImageForm::DrawDropHint(const QPoint& P)
{
    TqvTreeObject* object = ImageDragOverObject.Get();
    if (!object || FFrame.isNull())
        return;
    QString caption;
    if (object->IsType(QStringLiteral("Bookmark")))
        caption = tr("Add Hyperlink:");
    else if (object->IsType(QStringLiteral("Part")))
        caption = tr("Add Part:");
    else if (object->IsType(QStringLiteral("Assembly")))
        caption = tr("Apply Assembly:");
    else if (object->IsType(QStringLiteral("Takeoff Item")))
        caption = tr("New:");
    const QString text = caption.isEmpty() ? QString() : caption + QLatin1Char(' ') + object->GetName();
    QPainter painter(&FFrame);
    QFont font(QStringLiteral("tahoma"));
    font.setPointSize(8);
    painter.setFont(font);
    const QFontMetrics fm = painter.fontMetrics();
    // With the pointer at (100, 50) and a text 60 wide and 12 high, the text starts at (120, 70)
    // and the box at (117, 67), 66 by 18 in size.
    const QPoint at = P + QPoint(20, 20);
    const QRect box = QRect(at, QSize(fm.horizontalAdvance(text), fm.height())).adjusted(-3, -3, 3, 3);
    QColor fill = QApplication::palette().color(QPalette::ToolTipBase);
    fill.setAlpha(200);
    painter.setPen(QColor(0, 0, 0, 200));
    painter.setBrush(fill);
    painter.drawRect(box);
    painter.setPen(Qt::blue);
    // drawText takes the baseline and not the top, hence the ascent added to y.
    painter.drawText(QPoint(at.x(), at.y() + fm.ascent()), text);
}

// True means that the event was dealt with here, whether the drag was accepted or refused; other
// event types give false.
bool TImageForm::DragEvent(QEvent* AEvent)
{
    switch (AEvent->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // One cast serves both events, as QDragEnterEvent derives from QDragMoveEvent.
        auto* e = static_cast<QDragMoveEvent*>(AEvent);
        // An in-process drag names its source: the summary's list is refused
        // whatever its data says.
        const bool summary = IsSummaryControl(e->source());
        // ImageDragOver stands left of the && so that it runs at each move, also when the source
        // refuses the drag.
        const bool accept = ImageDragOver(e->mimeData(), e->position().toPoint(), false) && !summary;
        if (accept)
            e->acceptProposedAction();
        else
            e->ignore();
        // An entering drag is always taken in, so that its moves come here.
        if (AEvent->type() == QEvent::DragEnter && e->mimeData() && e->mimeData()->hasFormat(cTreeObjectsMimeType))
            e->accept();
        return true;
    }
    case QEvent::DragLeave:
        // ImageDragOver unmarks the section but returns at once when there is no active page;
        // ImageEndDrag clears the dragged object in that case too.
        ImageDragOver(nullptr, QPoint(), true);
        ImageEndDrag();
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(AEvent);
        if (IsSummaryControl(e->source())) {
            ImageEndDrag();
            e->ignore();
            return true;
        }
        ImageDragDrop(e->mimeData(), e->position().toPoint());
        ImageEndDrag();
        e->acceptProposedAction();
        return true;
    }
    default: return false;
    }
}

// ---- Tree-list drags over other controls ----------------------------------------------------

namespace {
// The state of the one drag that a tree list carries over other controls. List and Target are
// QPointers because either widget may be destroyed on the way. Data is made at the first target
// and kept until Reset, so each target of a drag sees the same objects.
struct TExternalTreeDrag
{
    QPointer<TqvcxTreeList> List;
    QPointer<QWidget> Target;
    std::unique_ptr<QMimeData> Data;
    bool Accepted = false;

    void Leave()
    {
        // A target destroyed meanwhile reads as null and gets no event. Accepted falls with the
        // target, so that one control's consent does not count for the next.
        if (QWidget* t = Target.data()) {
            QDragLeaveEvent e;
            QApplication::sendEvent(t, &e);
        }
        Target = nullptr;
        Accepted = false;
    }
    void Reset()
    {
        // Comes before the data is freed, so that the target gets its leave while the data it was
        // shown still exists.
        Leave();
        Data.reset();
        List = nullptr;
    }
};

TExternalTreeDrag& ExternalTreeDrag()
{
    static TExternalTreeDrag drag;
    return drag;
}

// The control under the screen point that takes drops, outside the list.
QWidget* DropTargetAt(const QPoint& AGlobal, TqvcxTreeList* AList)
{
    // The first widget on the way up that accepts drops wins, and the search ends at the window.
    // Meeting the list itself gives none, so a parent that holds the list is not offered the
    // list's own drag.
    for (QWidget* w = QApplication::widgetAt(AGlobal); w; w = w->parentWidget()) {
        if (w == AList)
            return nullptr;
        if (w->acceptDrops())
            return w;
        if (w->isWindow())
            return nullptr;
    }
    return nullptr;
}

QMimeData* DragDataOf(TqvcxTreeList* AList)
{
    TqvcxTreeListNode* focused = AList->FocusedNode();
    TqvTreeObject* dragged = focused ? focused->GetTreeObject() : nullptr;
    QList<TqvTreeObject*> selected;
    // Owned here and freed on return. It may be null, which the loop condition covers.
    std::unique_ptr<TqvSimpleTreeObjectList> list(AList->GetSelectedObjects());
    for (int i = 0; list && i < list->Count(); ++i)
        selected << list->GetItem(i);
    return EncodeTreeObjectsMime(dragged, selected, AList);
}

// Does the work of a drag loop. One target gets an enter, then moves, then a drop or a leave; when
// the pointer passes to another control, the old one gets its leave before the new one gets its
// enter.
void ForwardTreeDrag(TqvcxTreeList* AList, QMouseEvent* AEvent, bool ARelease)
{
    TExternalTreeDrag& d = ExternalTreeDrag();
    if (d.List.data() != AList) {
        d.Reset();
        d.List = AList;
    }
    const QPoint global = AEvent->globalPosition().toPoint();
    // Over the list's own viewport there is no target, and a control entered before gets its leave
    // below.
    const bool inside = AList->viewport()->rect().contains(AList->viewport()->mapFromGlobal(global));
    QWidget* target = inside ? nullptr : DropTargetAt(global, AList);
    if (target != d.Target.data())
        d.Leave();
    if (target) {
        if (!d.Data)
            d.Data.reset(DragDataOf(AList));
        const QPoint local = target->mapFromGlobal(global);
        if (target != d.Target.data()) {
            d.Target = target;
            // The answer to the enter is not kept; the move sent right after it sets Accepted. A
            // release that arrives together with a new target therefore drops nothing.
            QDragEnterEvent e(local, Qt::CopyAction, d.Data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &e);
        }
        // Target is tested again because handling the enter may have destroyed the control.
        if (ARelease && d.Accepted && d.Target) {
            QDropEvent e(QPointF(local), Qt::CopyAction, d.Data.get(), Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &e);
            // Keeps the Reset below from sending a leave after the drop.
            d.Target = nullptr;
        } else if (!ARelease && d.Target) {
            QDragMoveEvent e(local, Qt::CopyAction, d.Data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &e);
            d.Accepted = e.isAccepted();
        }
    }
    // A target that did not get a drop gets its leave here, and the data is freed.
    if (ARelease)
        d.Reset();
}
}

void InstallTreeObjectDrags() { TqvcxTreeList::ExternalDrag = ForwardTreeDrag; }
