// The script functions that reach the program's windows: picks on the plan,
// the plan view's zoom and repaint, recording, keys, windows, the
// acknowledgement sound, the action-log viewer, the item chooser, the script
// editor and blank pages. Windows and picks are reached through
// IqvScriptWindows, recording through the pointer tools.
#include "scripting/qvScriptFunctions.h"

#include "base/qvActionLog.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvScriptProperty.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "pages/qvDrawList.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvPageTools.h"
#include "pages/qvRasterGraphic.h"
#include "pages/qvTakeoffItems.h"
#include "platform/scripter/qsErrors.h"
#include "scripting/qvScript.h"
#include "scripting/qvScriptWindows.h"

#include <QImage>
#include <cmath>

namespace ScriptFunctions {

namespace {
// Marks a point that was not picked. The pick functions store it before asking, and scripts see it
// as -1 from the ResultPoint functions.
const TFloatPoint cNoPoint{-1, -1};

// Both coordinates must differ from -1, so a half-filled point such as (-1, 250) counts as not
// picked.
bool isSet(const TFloatPoint& P) { return P.X != -1 && P.Y != -1; }

// Writes a coordinate back into the script's own argument. Scripts may omit these arguments and
// read the ResultPoint functions instead, so only passed ones are written.
void setIfPassed(TqsCallContext& C, int AIndex, double AValue)
{
    if (Passed(C, AIndex))
        C.SetArg(AIndex, TqsVariant(AValue));
}

QString hintAt(const TqsCallContext& C, int AIndex) { return Passed(C, AIndex) ? C.ArgString(AIndex) : QString(); }

using TTwoPointPick = bool (IqvScriptWindows::*)(const QString&, double&, double&, double&, double&);

// GetLine and GetRect: both result points start at (-1, -1); the result is
// 1 only when all four coordinates were picked.
void pickTwo(TScript& S, TqsCallContext& C, TTwoPointPick APick)
{
    // Both points are reset before the pick, so a cancelled one cannot leave the points of an
    // earlier call for the script to read.
    S.ResultPoint = cNoPoint;
    S.ResultPoint2 = cNoPoint;
    double x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    // The hint is argument 4, behind the four coordinates. On failure the local values are dropped
    // and both stored points remain unset.
    if ((ScriptWindows()->*APick)(hintAt(C, 4), x1, y1, x2, y2)) {
        S.ResultPoint = {x1, y1};
        S.ResultPoint2 = {x2, y2};
    }
    if (!isSet(S.ResultPoint) || !isSet(S.ResultPoint2)) {
        C.SetResult(TqsVariant(int64_t(0)));
        return;
    }
    setIfPassed(C, 0, S.ResultPoint.X);
    setIfPassed(C, 1, S.ResultPoint.Y);
    setIfPassed(C, 2, S.ResultPoint2.X);
    setIfPassed(C, 3, S.ResultPoint2.Y);
    C.SetResult(TqsVariant(int64_t(1)));
}

void strokes(const QList<TqvKeyStroke>& AStrokes)
{
    for (const TqvKeyStroke& k : AStrokes)
        ScriptWindows()->SendKeyStroke(k.VirtualKey, k.Down);
}
}

void RefreshImage(TScript&, TqsCallContext&) { ScriptWindows()->RefreshImage(); }

void BeepAcknowledged(TScript&, TqsCallContext&)
{
    // The sound is on unless the setting turns it off: a missing settings object and a missing
    // entry both lead to the beep.
    TqvSettings* settings = Settings();
    if (!settings || settings->GetSettingAsBoolean(QStringLiteral("BEEPACKNOWLEDGED"), true))
        ScriptWindows()->BeepAcknowledged();
}

void TypeKeys(TScript&, TqsCallContext& C) { strokes(TypeKeysStrokes(C.ArgString(0))); }

void TypeKey(TScript&, TqsCallContext& C)
{
    const int key = int(C.ArgInt(0));
    // Press and release are sent as a pair in this order, so the key does not stay down.
    strokes({{key, true}, {key, false}});
}

// Sends only the press; the script has to call KeyUp with the same key to release it.
void KeyDown(TScript&, TqsCallContext& C) { ScriptWindows()->SendKeyStroke(int(C.ArgInt(0)), true); }
void KeyUp(TScript&, TqsCallContext& C) { ScriptWindows()->SendKeyStroke(int(C.ArgInt(0)), false); }

void FocusWindow(TScript&, TqsCallContext& C) { ScriptWindows()->FocusWindow(int(C.ArgInt(0))); }

void FindWindow(TScript&, TqsCallContext& C)
{
    // Omitted filters become empty strings and the match is not exact unless the fourth argument
    // is passed as True.
    const QString contains = Passed(C, 1) ? C.ArgString(1) : QString();
    const QString exclude = Passed(C, 2) ? C.ArgString(2) : QString();
    const bool exact = Passed(C, 3) && C.ArgBool(3);
    C.SetResult(TqsVariant(int64_t(ScriptWindows()->FindWindow(C.ArgString(0), contains, exclude, exact))));
}

void FocusMainWindow(TScript&, TqsCallContext&) { ScriptWindows()->FocusMainWindow(); }

void GetPoint(TScript& S, TqsCallContext& C)
{
    // Only the first result point is reset and filled here. The second keeps what the last GetLine
    // or GetRect stored, so scripts should not read it after a GetPoint.
    S.ResultPoint = cNoPoint;
    double x = -1, y = -1;
    if (ScriptWindows()->GetPoint(hintAt(C, 2), x, y))
        S.ResultPoint = {x, y};
    if (!isSet(S.ResultPoint)) {
        C.SetResult(TqsVariant(int64_t(0)));
        return;
    }
    setIfPassed(C, 0, S.ResultPoint.X);
    setIfPassed(C, 1, S.ResultPoint.Y);
    C.SetResult(TqsVariant(int64_t(1)));
}

void GetLine(TScript& S, TqsCallContext& C) { pickTwo(S, C, &IqvScriptWindows::GetLine); }
void GetRect(TScript& S, TqsCallContext& C) { pickTwo(S, C, &IqvScriptWindows::GetRect); }

// The four readers hand out the coordinates kept in the script by the last pick, so they also
// serve scripts that passed no variables. After a cancelled pick they give -1.
void ResultPointX(TScript& S, TqsCallContext& C) { C.SetResult(TqsVariant(double(S.ResultPoint.X))); }
void ResultPointY(TScript& S, TqsCallContext& C) { C.SetResult(TqsVariant(double(S.ResultPoint.Y))); }
void ResultPointX2(TScript& S, TqsCallContext& C) { C.SetResult(TqsVariant(double(S.ResultPoint2.X))); }
void ResultPointY2(TScript& S, TqsCallContext& C) { C.SetResult(TqsVariant(double(S.ResultPoint2.Y))); }

void EditScriptProperty(TScript& S, TqsCallContext& C)
{
    // The lookup goes through PropertyAt, so an empty path means the script's own object.
    // Properties of another kind have no script editor and are ignored.
    auto* property = dynamic_cast<TqvScriptProperty*>(PropertyAt(S, C.ArgString(0), C.ArgString(1)));
    if (!property)
        return;
    // Errors of the editor stay out of the script.
    try {
        property->ExecuteScriptEditor();
    } catch (...) {
    }
}

void StartRecording(TScript&, TqsCallContext& C)
{
    // The failure result is set first, so the early return below reports 0; only a recording that
    // has begun replaces it with 1.
    C.SetResult(TqsVariant(int64_t(0)));
    ScriptWindows()->FocusMainWindow();
    TqvTreeObject* object = nullptr;
    // Without an argument the focused object of the active page is used. A passed path that finds
    // nothing does not fall back to it, so a wrong path cannot record into another object.
    if (Passed(C, 0))
        object = ObjectAt(C.ArgString(0));
    else if (auto* page = dynamic_cast<TqvPage*>(PointerTools()->ActivePage()); page && page->GetDrawList())
        object = page->GetDrawList()->GetFocusedObject();
    auto* draw = dynamic_cast<TqvDrawObject*>(object);
    if (!draw)
        return;
    // The change group is opened only after the object is known to be usable, and before focus and
    // recording, so a refused call leaves no empty group.
    NewChangeGroup(QStringLiteral("Record Points"));
    if (TqvDrawObjectList* list = TqvPage::GetDrawList(draw->GetPage()))
        list->SetFocusedObject(draw);
    draw->BeginRecord();
    C.SetResult(TqsVariant(int64_t(1)));
}

void StopRecording(TScript&, TqsCallContext&)
{
    // Without this test a script could cancel some other tool that the user has active.
    if (ScriptWindows()->RecordingToolInStack())
        PointerTools()->CancelCurrentTool();
}

void ZoomToItem(TScript&, TqsCallContext& C)
{
    TqvTreeObject* object = ObjectAt(C.ArgString(0));
    // Only draw objects and takeoff items can be zoomed to; for anything else the view stays as it
    // is and the result is 0.
    if (!dynamic_cast<TqvDrawObject*>(object) && !TqvTakeoffItem::From(object)) {
        C.SetResult(TqsVariant(int64_t(0)));
        return;
    }
    // The second argument is optional and 30 stands in for it.
    ScriptWindows()->ZoomToItem(object, Passed(C, 1) ? int(C.ArgInt(1)) : 30);
    C.SetResult(TqsVariant(int64_t(1)));
}

void SelectItemDialog(TScript&, TqsCallContext& C)
{
    // An omitted or empty third argument, and also a path that finds nothing, passes a null root
    // to the dialog. A dialog that returns no object gives the script an empty string.
    TqvTreeObject* root = Passed(C, 2) && !C.ArgString(2).isEmpty() ? ObjectAt(C.ArgString(2)) : nullptr;
    TqvTreeObject* chosen = ScriptWindows()->SelectItemDialog(hintAt(C, 0), hintAt(C, 1), root);
    C.SetResult(TqsVariant(GuidOf(chosen)));
}

// Builds a white one-bit picture in memory, adds it as a page at the bottom of the job's "Pages"
// folder and gives the page's GUID. Without a job, or if no page results, it returns without
// setting a result.
void NewBlankPage(TScript&, TqsCallContext& C)
{
    TqvTreeObject* job = Job() ? Job()->LinkedObject() : nullptr;
    if (!job)
        return;
    const double dpi = C.ArgFloat(3);
    int w = 0, h = 0;
    // Arguments 1 and 2 with the dpi become pixel counts in w and h. A non-empty return text is
    // the reason for refusing, which is logged and then raised as a script error.
    const QString refused = BlankPagePixels(C.ArgFloat(1), C.ArgFloat(2), dpi, w, h);
    if (!refused.isEmpty()) {
        AddToActionLog(QStringLiteral("NewBlankPage refused: ") + refused);
        throw EqsError(refused);
    }
    // A black-and-white picture filled with white.
    QImage image(w, h, QImage::Format_Mono);
    // QImage signals a failed allocation by a null image, not by an exception, so it has to be
    // tested before it is filled.
    if (image.isNull())
        throw EqsError(QStringLiteral("Cannot make a blank page of %1 by %2 pixels").arg(w).arg(h));
    // In a mono image a pixel is an index into this table. White stands at index 1, so fill(1)
    // makes the page white; swapping the entries would make it black.
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(1);
    // QImage stores its resolution per metre and an inch is 0.0254 m: 200 dpi gives 200 / 0.0254 =
    // 7874.02, stored as 7874.
    const int dotsPerMeter = int(std::lround(std::round(dpi) / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // The children must be loaded before FindOrNew looks for the folder, or an existing "Pages"
    // folder could be missed and a second one made.
    if (!job->GetChildListLoaded())
        job->LoadChildren();
    TqvTreeObject* pages = job->Items()->FindOrNew(QStringLiteral("Pages"), TqvFolder::StaticClass());
    TqvPage* page = nullptr;
    {
        // The picture is moved into the graphic, so image must not be used afterwards. The graphic
        // lives only in this block and is gone before the page is scaled.
        TqvRasterGraphic graphic(TTiffGraphicClass(), std::move(image));
        page = AddPage(pages, maIntoBottom, C.ArgString(0), &graphic);
    }
    if (!page)
        return;
    AutoScalePage(page, C.ArgString(4));
    C.SetResult(TqsVariant(GuidOf(page)));
}

void ShowActionLog(TScript&, TqsCallContext&) { ScriptWindows()->ShowActionLog(); }

} // namespace ScriptFunctions
