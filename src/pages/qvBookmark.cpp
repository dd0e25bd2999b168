/*
 * Reads and writes the bookmark's rectangles and snapshot through its property list, and tracks
 * one floating snapshot window that it does not own. The window is opened through the page object
 * dialogs service and held by a guarded pointer. A connection to its destroyed signal leads back
 * to SnapshotWindowClosed, which resets both handles so that the next request opens a new window.
 */
#include "pages/qvBookmark.h"

#include "model/qvNumberProperty.h"
#include "model/qvPageObjectDialogs.h"
#include "model/qvProperties.h"
#include "model/qvValue.h"

#include <QObject>

namespace {
// What a missing side reads as.
constexpr int32_t cNoValue = 2147483647;
}

QV_IMPLEMENT_CLASS(TqvBookmark, TqvTreeObject)
void TqvBookmark::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Bookmark") << QStringLiteral("TqvBookmark");
}

// The connected lambda captures this and has no context object, so Qt would not drop it with the
// bookmark. A window that outlives the bookmark would otherwise call into freed memory.
TqvBookmark::~TqvBookmark() { QObject::disconnect(FSnapshotWindowClosing); }

bool TqvBookmark::GetLocationRect(TFloatRect& ARect)
{
    TqvPropertyList* p = Properties();
    const double left = p->GetValueFloatFlat(QStringLiteral("LOCATIONLEFT"), cNoValue);
    const double right = p->GetValueFloatFlat(QStringLiteral("LOCATIONRIGHT"), cNoValue);
    const double top = p->GetValueFloatFlat(QStringLiteral("LOCATIONTOP"), cNoValue);
    const double bottom = p->GetValueFloatFlat(QStringLiteral("LOCATIONBOTTOM"), cNoValue);
    // Written as a negated comparison so that NaN is rejected along with the marker and larger
    // values. ARect is left untouched on failure.
    for (double v : {left, right, top, bottom})
        if (!(v < cNoValue))
            return false;
    ARect = FloatRect(left, top, right, bottom);
    return true;
}

TqvGraphic* TqvBookmark::GetSnapshotGraphic()
{
    TqvProperty* p = Properties()->ByName(QStringLiteral("Snapshot"));
    return p ? GraphicFromVar(p->GetResultValue()) : nullptr;
}

bool TqvBookmark::GetSnapshotWindowRect(TRect& ARect)
{
    TqvPropertyList* p = Properties();
    const int32_t left = p->GetValueIntFlat(QStringLiteral("SNAPSHOTWINDOWLEFT"), cNoValue);
    const int32_t right = p->GetValueIntFlat(QStringLiteral("SNAPSHOTWINDOWRIGHT"), cNoValue);
    const int32_t top = p->GetValueIntFlat(QStringLiteral("SNAPSHOTWINDOWTOP"), cNoValue);
    const int32_t bottom = p->GetValueIntFlat(QStringLiteral("SNAPSHOTWINDOWBOTTOM"), cNoValue);
    // One missing side is enough to reject the rectangle, and ARect then keeps its old value.
    for (int32_t v : {left, right, top, bottom})
        if (v == cNoValue)
            return false;
    ARect = Rect(left, top, right, bottom);
    return true;
}

void TqvBookmark::SetSnapshotWindowRect(const TRect& ARect)
{
    // Passed with each side so that a property that has to be created becomes a number property.
    const TqvClass number = TqvNumberProperty::StaticClass();
    TqvPropertyList* p = Properties();
    p->SetValue(QStringLiteral("SnapshotWindowLeft"), Value(ARect.Left), number);
    p->SetValue(QStringLiteral("SnapshotWindowRight"), Value(ARect.Right), number);
    p->SetValue(QStringLiteral("SnapshotWindowTop"), Value(ARect.Top), number);
    p->SetValue(QStringLiteral("SnapshotWindowBottom"), Value(ARect.Bottom), number);
}

void TqvBookmark::ShowSnapshotWindow()
{
    if (FSnapshotWindow) {
        PageObjectDialogs()->ShowSnapshotWindow(FSnapshotWindow.data());
        return;
    }
    QObject* window = PageObjectDialogs()->OpenSnapshotWindow(this);
    // No window was opened, so the handles stay as they are and a later call tries again.
    if (!window)
        return;
    QObject::disconnect(FSnapshotWindowClosing);
    FSnapshotWindow = window;
    // The window frees itself when closed; the guarded handle then reads nil
    // and the next request opens a new one.
    FSnapshotWindowClosing = QObject::connect(window, &QObject::destroyed, [this] { SnapshotWindowClosed(); });
}

void TqvBookmark::SnapshotWindowClosed()
{
    // Also works when called while the window still exists: it is forgotten, not closed, and its
    // later destruction no longer calls back.
    QObject::disconnect(FSnapshotWindowClosing);
    FSnapshotWindowClosing = {};
    FSnapshotWindow.clear();
}
