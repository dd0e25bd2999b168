/*
 * Carries out the members of the IQuarvelle automation interface. DoInvoke switches on the
 * dispatch number, reads the arguments by position and calls the engine, the replaceable windows
 * object or one of the longer methods before it. Objects are looked up by path from the root at
 * each call and go back as wrappers, so nothing found is kept between calls. Members that wait for
 * the user hold a WaitingCall, and its count is shared by the whole process, while the BeginUpdate
 * flag belongs to each TQuarvelle. Several writes call RequireJobFor before they touch an object,
 * and longer changes post their group on failure too.
 */
#include "scripting/com/qvQuarvelle.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvStrings.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvFormulaTags.h"
#include "model/qvItems.h"
#include "model/qvJobDialogService.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "model/qvTypes.h"
#include "model/qvValue.h"
#include "pages/qvArea.h"
#include "pages/qvDrawList.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvPageTools.h"
#include "pages/qvPoints.h"
#include "pages/qvRasterGraphic.h"
#include "pages/qvSections.h"
#include "pages/qvSegment.h"
#include "pages/qvTakeoffItems.h"
#include "scripting/qvScriptWindows.h"
#include "storage/qvRoot.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QSet>

#include <cmath>

namespace {
IqvQuarvelleWindows& defaultWindows()
{
    static IqvQuarvelleWindows w;
    return w;
}
// Returned by reference so that SetQuarvelleWindows can swap the pointer. It starts at the default
// object and goes back to it on nil, so callers use it unchecked.
IqvQuarvelleWindows*& windows()
{
    static IqvQuarvelleWindows* w = &defaultWindows();
    return w;
}

// A count and not a flag, because such a member can start while another is still open; it is zero
// again only when the outermost has returned.
int gWaitingCalls = 0;
// Counts a member that waits for the user while it runs.
class WaitingCall
{
public:
    WaitingCall() { ++gWaitingCalls; }
    ~WaitingCall() { --gWaitingCalls; }
    // A copy would count down a second time without having counted up.
    WaitingCall(const WaitingCall&) = delete;
    WaitingCall& operator=(const WaitingCall&) = delete;
};

const TAutoInterface& quarvelleInterface()
{
    // The lookup is dereferenced unchecked: the type library must contain IQuarvelle before the
    // first TQuarvelle is constructed.
    return *Quarvelle9TypeLibrary().FindInterface(QStringLiteral("IQuarvelle"));
}

TqvTreeObject* rootObject() { return Root(); }

TqvTreeObject* findObject(const QString& APath)
{
    TqvTreeObject* root = rootObject();
    return root ? root->FindObject(APath) : nullptr;
}

// The object path and the property name as one property path.
QString propertyPath(const QString& AItemPath, const QString& AName)
{
    // A path that already ends in a backslash gets no second one: "\Job\" and "Width" give
    // "\Job\Width", the same as "\Job" and "Width".
    if (AItemPath.endsWith(QLatin1Char('\\')))
        return AItemPath + AName;
    return AItemPath + QLatin1Char('\\') + AName;
}

TqvProperty* findProperty(const QString& AItemPath, const QString& AName)
{
    TqvTreeObject* root = rootObject();
    return root ? root->FindProperty(propertyPath(AItemPath, AName)) : nullptr;
}

QVariant itemResult(TqvTreeObject* AObject) { return AObject ? AutoResult<XItem>(AObject) : AutoNil(); }

// Nil both for a path that leads nowhere and for an object that is not a draw object, so callers
// need one test.
TqvDrawObject* drawObject(const QString& APath) { return dynamic_cast<TqvDrawObject*>(findObject(APath)); }

void cancelTool() { PointerTools()->CancelCurrentTool(); }

bool jobOpen()
{
    // The alias exists with or without a job; a job is open only while the alias links to one.
    TqvJobAlias* job = Job();
    return job && job->LinkedObject();
}

std::shared_ptr<TqvPoint> freePoint(double X, double Y)
{
    auto p = std::make_shared<TqvPoint>();
    // Points hold floats, so a double is rounded to the nearest float here and does not always
    // read back exactly.
    p->SetPoint(TFloatPoint{float(X), float(Y)});
    return p;
}

// X and Y of a line's point (Point1 or Point2) through the line's own
// members, widened to double.
bool linePoint(TAutoIntfObject* ALine, const char* AMember, double& X, double& Y)
{
    const TAutoMember* m = ALine->Interface().FindMember(QLatin1String(AMember));
    if (!m)
        return false;
    // The wrapper returned by the call is owned here and freed on every way out, also when X or Y
    // is missing.
    std::unique_ptr<TAutoIntfObject> point(AutoObjectOf(ALine->Invoke(*m, false, {})));
    if (!point)
        return false;
    const TAutoMember* mx = point->Interface().FindMember(QStringLiteral("X"));
    const TAutoMember* my = point->Interface().FindMember(QStringLiteral("Y"));
    if (!mx || !my)
        return false;
    X = point->Invoke(*mx, false, {}).toDouble();
    Y = point->Invoke(*my, false, {}).toDouble();
    return true;
}

TAutoIntfObject* lineArg(const QVariant& AValue)
{
    // The pointer is only borrowed, unlike the point wrapper in linePoint, so the caller must not
    // delete it.
    TAutoIntfObject* o = AutoObjectOf(AValue);
    return o && o->Interface().Name == QLatin1String("ILine") ? o : nullptr;
}
} // namespace

void RequireJobFor(const TqvTreeObject* AObject)
{
    // Nil passes, so callers can hand in the result of a lookup directly. With no job linked, only
    // the alias and the objects below it are refused; objects elsewhere in the tree stay writable.
    TqvJobAlias* job = Job();
    if (!AObject || !job || job->LinkedObject())
        return;
    if (AObject == job || AObject->HasAsParent(job))
        throw EqvNoJob();
}

IqvQuarvelleWindows* QuarvelleWindows() { return windows(); }
void SetQuarvelleWindows(IqvQuarvelleWindows* AWindows) { windows() = AWindows ? AWindows : &defaultWindows(); }

TQuarvelle::TQuarvelle() : TAutoIntfObject(quarvelleInterface()) {}

TQuarvelle::~TQuarvelle() = default;

int TQuarvelle::WaitingCalls() { return gWaitingCalls; }

bool TQuarvelle::ReadsOnly(const QString& AMember)
{
    // A member that is not listed counts as a write, so a new reading member has to be added here
    // to be answered while the program is busy. Names are compared with case, and a name covers
    // both reading and setting, as with Zoom.
    static const QSet<QString> reads{
        QStringLiteral("GetItem"), QStringLiteral("SelectedItem"), QStringLiteral("SelectedPage"),
        QStringLiteral("GetProperty"), QStringLiteral("GetPropertyFormula"), QStringLiteral("GetPropertyResult"),
        QStringLiteral("GetPropertyResultAsBoolean"), QStringLiteral("GetPropertyResultAsFloat"),
        QStringLiteral("GetPropertyResultAsInteger"), QStringLiteral("GetPropertyResultAsString"),
        QStringLiteral("BeginFormulaUpdate"), QStringLiteral("EndFormulaUpdate"), QStringLiteral("PointCount"),
        QStringLiteral("Root"), QStringLiteral("Handle"), QStringLiteral("SelectionList"),
        QStringLiteral("CompareVersion"), QStringLiteral("GetJobTotal"), QStringLiteral("IsJobOpen"),
        QStringLiteral("CurrentViewport"), QStringLiteral("CurrentVersion"), QStringLiteral("Zoom")};
    return reads.contains(AMember);
}

bool TQuarvelle::WaitsForUser(const QString& AMember, const QVariantList& AArgs)
{
    // Members outside the waiting list never wait; for two of those inside it the arguments
    // decide.
    if (!AutoWaitingMembers().contains(AMember))
        return false;
    // Has to agree with the test for the dialog in SaveScreenShot. A left out argument reads as
    // empty or false, so a call without arguments waits for a file name.
    if (AMember == QLatin1String("SaveScreenShot"))
        return AArgs.value(1).toBool() || AArgs.value(0).toString().isEmpty();
    if (AMember == QLatin1String("NewItemEx"))
        return AArgs.value(3).toBool();
    return true;
}

bool TQuarvelle::OpenJob(const QString& APath)
{
    AddToActionLog(QStringLiteral("OpenJob(\"") + APath + QStringLiteral("\") Called from COM"));
    // The tool is cancelled before the path is looked at, so a refused path ends it as well.
    cancelTool();
    TqvJobAlias* job = Job();
    if (!job)
        return false;
    // A path that names no job leaves the open job as it is: closing it
    // first would leave the client writing into the unlinked alias, and
    // opening a folder as the job would let it write into that folder.
    TqvTreeObject* target = nullptr;
    try {
        target = findObject(APath);
    } catch (const std::exception&) {
        target = nullptr;
    }
    // Refused are the alias itself, anything above it such as the root, and anything below it,
    // since closing the open job would pull such a target away. Of the rest only objects of type
    // "Job" are accepted.
    if (!target || target == job || job->HasAsParent(target) || target->HasAsParent(job) ||
        !target->IsType(QStringLiteral("Job")))
        return false;
    bool opened = false;
    try {
        // The link names the object itself: a path through "\\Job" would
        // lead nowhere once the open job is closed.
        const QString path = target->FullPath();
        // From here on a failure no longer brings the former job back: it is closed, and the
        // answer is false.
        if (job->LinkedObject())
            job->Close();
        job->Open(path);
        // Success is read from the link, because Open can return without an exception and still
        // leave the alias unlinked.
        opened = job->LinkedObject() != nullptr;
    } catch (const std::exception&) {
        opened = false;
    }
    // The link is stored like any change; no group stays open.
    PostChanges();
    return opened;
}

void TQuarvelle::BeginUpdate()
{
    // Brackets do not nest: a second BeginUpdate on the same object does nothing, and the first
    // EndUpdate ends the bracket. That includes the EndUpdate at the end of Layout.
    if (FBeginUpdateCalled)
        return;
    if (IqvFormBroadcaster* forms = qvFormList())
        forms->BeginUpdate();
    FBeginUpdateCalled = true;
}

void TQuarvelle::EndUpdate()
{
    if (IqvFormBroadcaster* forms = qvFormList())
        forms->EndUpdate();
    FBeginUpdateCalled = false;
}

double TQuarvelle::GetJobTotal(const QString& APropertyName, const QString& AItemType)
{
    double total = 0;
    // Without an open job or a takeoff folder the total is 0, which a caller cannot tell from a
    // true total of 0.
    TqvTreeObject* takeoff = findObject(QStringLiteral("\\Job\\Takeoff"));
    if (!takeoff)
        return total;
    TqvSimpleTreeObjectList list;
    takeoff->GetAllChildrenOfType(AItemType, &list, true);
    // Objects without a property list are skipped. Two objects with 10 and 2.5 in the named
    // property give 12.5.
    for (int i = 0; i < list.Count(); ++i)
        if (TqvTreeObject* o = list.GetItem(i); o && o->Properties())
            total += o->Properties()->GetValueFloat(APropertyName, 0);
    return total;
}

TqvTreeObject* TQuarvelle::NewBlankPage(const QString& AName, int AWidth, int AHeight, int ADPI, const QString& AScale)
{
    TqvTreeObject* job = Job() ? Job()->LinkedObject() : nullptr;
    if (!job || !job->Items())
        return nullptr;
    // Sizes are inches: a size given in pixels by mistake would make a
    // picture too large to hold.
    int w = 0, h = 0;
    // The text is the reason for a refusal and is empty when the size is accepted; only then are w
    // and h used.
    const QString refused = BlankPagePixels(AWidth, AHeight, ADPI, w, h);
    if (!refused.isEmpty()) {
        AddToActionLog(QStringLiteral("NewBlankPage(%1, %2, %3) refused: ").arg(AWidth).arg(AHeight).arg(ADPI) + refused);
        throw EqvBadArgument(refused);
    }
    // 1. A white 1-bit picture at ADPI.
    QImage image(w, h, QImage::Format_Mono);
    // QImage gives a null image when the memory cannot be had, so this can happen even for a size
    // that was accepted.
    if (image.isNull())
        throw EqvBadArgument(QStringLiteral("A blank page of %1 x %2 pixels cannot be made.").arg(w).arg(h));
    // A 1-bit image stores indexes into this table: 0 is black and 1 is white, which is why
    // filling with 1 makes the page white.
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(1);
    TqvRasterGraphic graphic(TTiffGraphicClass(), image);
    // The resolution ties pixels to inches: 2400 pixels at 300 dpi are 8 inches. It is set before
    // the page is made from the picture.
    graphic.SetDpi(ADPI, ADPI);
    // 2., 3. Page, picture and scale are posted together.
    TqvTreeObject* pages = job->Items()->FindOrNew(QStringLiteral("Pages"), TqvFolder::StaticClass());
    TqvPage* page = nullptr;
    try {
        page = AddPage(pages, maIntoBottom, AName, &graphic);
        if (page)
            AutoScalePage(page, AScale);
    } catch (...) {
        // Posts what was done so far, so that the group does not stay open and collect later,
        // unrelated changes; the caller still gets the error.
        PostChanges();
        throw;
    }
    PostChanges();
    return page;
}

bool TQuarvelle::SaveScreenShot(const QString& AFileName, bool APrompt)
{
    // 1.
    if (!PointerTools()->ActivePage())
        return false;
    // 2.
    AddToActionLog(QStringLiteral("Save Screenshot from COM"));
    // Without a file name there is nowhere to save, so the dialog comes up even if the caller did
    // not ask for it.
    const bool ask = APrompt || AFileName.isEmpty();
    // 4. Without the dialog the extension decides; any other saves nothing.
    if (!ask) {
        static const QStringList known{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("tif"),
                                       QStringLiteral("bmp")};
        // Only the part after the last dot counts, in any case: "Plan.2.TIF" passes, while
        // "plan.png" and "plan" answer false.
        if (!known.contains(QFileInfo(AFileName).suffix().toLower()))
            return false;
    }
    WaitingCall waiting;
    return QuarvelleWindows()->SaveScreenShot(AFileName, ask);
}

bool TQuarvelle::SaveScreenShotEx(const QString& AFileName, bool APrompt, int AMaxPixelDim)
{
    if (!PointerTools()->ActivePage())
        return false;
    // 2000 itself is allowed; 2001 brings the message and saves nothing.
    if (AMaxPixelDim > 2000) {
        DialogService()->MessageDlg(QStringLiteral("MaxPixelDim cannot be larger than 2000 pixels.  "), mtError, mbOK);
        return false;
    }
    AddToActionLog(QStringLiteral("Save Screenshot from COM (SaveScreenShotEx)"));
    WaitingCall waiting;
    return QuarvelleWindows()->SaveScreenShotEx(AFileName, APrompt, AMaxPixelDim);
}

bool TQuarvelle::RefreshStorages(const QString& AStorage)
{
    // 1.
    if (jobOpen()) {
        // The job is closed before anything is unloaded, so that the alias keeps no link into
        // objects that go away. The root and the storages are looked up only after the pending
        // events have run, since those may change the tree.
        Job()->Close();
        QCoreApplication::processEvents();
    }
    // 2.
    TqvTreeObject* root = rootObject();
    TqvTreeObject* storages = root && root->Items() ? root->Items()->ByName(QStringLiteral("Storages")) : nullptr;
    // Nothing to refresh counts as success.
    if (!storages)
        return true;
    // 3.
    if (!AStorage.isEmpty()) {
        TqvTreeObjectList* items = storages->Items();
        for (int i = 0; items && i < items->Count(); ++i) {
            TqvTreeObject* s = items->GetItem(i);
            // The loop goes on after a match, so every storage of that name is reloaded. A name
            // that matches none still answers true.
            if (s->GetName().compare(AStorage, Qt::CaseInsensitive) != 0)
                continue;
            s->Unload();
            s->LoadChildrenList();
        }
        return true;
    }
    // 4.
    storages->Unload();
    // Loads the list only if it is not there already after the unload.
    if (!storages->GetChildListLoaded())
        storages->LoadChildrenList();
    // Fetched after the reload, so the loop runs over the new list and not over one from before
    // the unload.
    TqvTreeObjectList* items = storages->Items();
    for (int i = 0; items && i < items->Count(); ++i)
        items->GetItem(i)->LoadChildrenList();
    return true;
}

QVariant TQuarvelle::PickPoint(const QString& AHint)
{
    WaitingCall waiting;
    double x = -1, y = -1;
    // -1 stands for no point. A pick with exactly -1 in either coordinate therefore answers nil,
    // even when the window reports success.
    if (!ScriptWindows()->GetPoint(AHint, x, y) || x == -1 || y == -1)
        return AutoNil();
    return AutoResult<XPoint>(freePoint(x, y));
}

QVariant TQuarvelle::PickTwo(bool ARect, const QString& AHint)
{
    WaitingCall waiting;
    double x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    const bool picked = ARect ? ScriptWindows()->GetRect(AHint, x1, y1, x2, y2)
                              : ScriptWindows()->GetLine(AHint, x1, y1, x2, y2);
    // One missing coordinate is enough for nil, so a client never gets a line with only one end
    // picked.
    if (!picked || x1 == -1 || y1 == -1 || x2 == -1 || y2 == -1)
        return AutoNil();
    return AutoResult<XLine>(freePoint(x1, y1), freePoint(x2, y2));
}

bool TQuarvelle::Layout(bool ADraw, bool ATwoWay, const QVariantList& A)
{
    // AItem, SpanLine | sSpanHint, RunLine | sRunHint, bIncludeFirst,
    // bIncludeLast, nSpacing, AArea
    const QString itemPath = A.value(0).toString();
    // The drawing members take two lines here. The others take hint texts in the same places,
    // which are read further down. A wrong object gives nil and ends the call before the bracket
    // is opened.
    TAutoIntfObject* span = ADraw ? lineArg(A.value(1)) : nullptr;
    TAutoIntfObject* run = ADraw ? lineArg(A.value(2)) : nullptr;
    // 1.
    if (itemPath.trimmed().isEmpty() || (ADraw && (!span || !run)))
        return false;
    // 2. Whatever follows, the bracket is closed at the end.
    BeginUpdate();
    struct EndBracket
    {
        TQuarvelle* Self;
        ~EndBracket() { Self->EndUpdate(); }
    } endBracket{this};
    // 3.
    QuarvelleWindows()->RaiseMainWindow();
    // 4.
    TqvTreeObject* item = findObject(itemPath);
    const QString areaPath = A.value(6).toString();
    // The area is optional: a blank path, a missing object and an object that is not an area
    // section all give nil, and the layout goes on without an area.
    TqvAreaSection* area = areaPath.trimmed().isEmpty() ? nullptr : dynamic_cast<TqvAreaSection*>(findObject(areaPath));
    // 5.
    auto* segment = dynamic_cast<TqvSegment*>(item);
    // Covers a missing item as well, since the cast of nil is nil.
    if (!segment)
        return false;
    // 6.
    const bool first = A.value(3).toBool(), last = A.value(4).toBool();
    const double spacing = A.value(5).toDouble();
    const QString member = ADraw ? (ATwoWay ? QStringLiteral("DrawTwoWayLayout") : QStringLiteral("DrawOneWayLayout"))
                                 : (ATwoWay ? QStringLiteral("GetTwoWayLayout") : QStringLiteral("GetOneWayLayout"));
    double s1x = 0, s1y = 0, s2x = 0, s2y = 0, r1x = 0, r1y = 0, r2x = 0, r2y = 0;
    // The points are read before the change group begins, so a line that cannot be read leaves no
    // group behind.
    if (ADraw && !(linePoint(span, "Point1", s1x, s1y) && linePoint(span, "Point2", s2x, s2y) &&
                   linePoint(run, "Point1", r1x, r1y) && linePoint(run, "Point2", r2x, r2y)))
        return false;
    // Only the members with hints wait for the user. The pointer lets the count start on a
    // condition and still last until the method returns.
    std::unique_ptr<WaitingCall> waiting;
    if (!ADraw)
        waiting = std::make_unique<WaitingCall>();
    NewChangeGroup(ATwoWay ? QStringLiteral("Two Way Layout") : QStringLiteral("One Way Layout"));
    AddToActionLog(QStringLiteral("Joist Script (COM) function Executed: ") + member);
    try {
        if (ADraw && ATwoWay)
            segment->DrawTwoWayLayout(s1x, s1y, s2x, s2y, r1x, r1y, r2x, r2y, first, last, spacing, area);
        else if (ADraw)
            segment->DrawOneWayLayout(s1x, s1y, s2x, s2y, r1x, r1y, r2x, r2y, first, last, spacing, area);
        else if (ATwoWay)
            segment->GetTwoWayLayout(A.value(1).toString(), A.value(2).toString(), first, last, spacing, area);
        else
            segment->GetOneWayLayout(A.value(1).toString(), A.value(2).toString(), first, last, spacing, area);
    } catch (...) {
        // A layout that fails halfway has its changes posted too, before the error goes on to the
        // caller.
        PostChanges();
        throw;
    }
    PostChanges();
    return true;
}

QVariant TQuarvelle::DoInvoke(const TAutoMember& AMember, bool APut, const QVariantList& A)
{
    // An index past the end of the list gives an invalid QVariant, so a left out argument reads as
    // an empty text, 0 or false without a check in each case.
    auto S = [&](int i) { return A.value(i).toString(); };
    auto I = [&](int i) { return A.value(i).toLongLong(); };
    auto D = [&](int i) { return A.value(i).toDouble(); };
    auto B = [&](int i) { return A.value(i).toBool(); };
    // The numbers are the dispatch ids of the type library; a changed id there must be changed
    // here as well.
    switch (AMember.DispID) {
    case 201: {
        WaitingCall waiting;
        QuarvelleWindows()->About();
        return QVariant();
    }
    case 204: return OpenJob(S(0));
    case 205:
        // A failing lookup answers nil here like a missing object, instead of an error.
        try {
            return itemResult(findObject(S(0)));
        } catch (const std::exception&) {
            return AutoNil();
        }
    case 206:
        AddToActionLog(QStringLiteral("CloseJob Called from COM"));
        cancelTool();
        // Posted while the job is still linked, so that its pending changes do not outlast it.
        PostChanges();
        if (jobOpen())
            Job()->Close();
        return QVariant();
    case 207: {
        IqvFormBroadcaster* forms = qvFormList();
        return itemResult(forms ? dynamic_cast<TqvTreeObject*>(forms->SelectedObject()) : nullptr);
    }
    case 208: return itemResult(dynamic_cast<TqvTreeObject*>(PointerTools()->ActivePage()));
    case 209: {
        AddToActionLog(QStringLiteral("OpenJobEx Called from COM"));
        cancelTool();
        WaitingCall waiting;
        JobDialogs()->OpenJob();
        return QVariant();
    }
    case 210: {
        auto* item = dynamic_cast<TqvTakeoffItem*>(findObject(S(0)));
        if (!item)
            return AutoNil();
        // Nil without an active page; the section is then still requested, only without a page,
        // and gets no focus.
        auto* page = dynamic_cast<TqvPage*>(PointerTools()->ActivePage());
        TqvSection* section = nullptr;
        item->BeginUpdate();
        try {
            section = item->NewSection(page, S(1).isEmpty() ? QStringLiteral("Section") : S(1), false);
        } catch (...) {
            // The item's update bracket is opened by hand, so it has to be closed on the way out
            // of an error too.
            item->EndUpdate();
            throw;
        }
        item->EndUpdate();
        if (section && page && page->GetDrawList())
            page->GetDrawList()->SetFocusedObject(section);
        return itemResult(section);
    }
    case 211: {
        TqvProperty* p = findProperty(S(0), S(1));
        return p ? AutoResult<XProperty>(p) : AutoNil();
    }
    case 212: {
        TqvProperty* p = findProperty(S(0), S(1));
        return p ? p->GetFormula() : QString();
    }
    case 213: {
        TqvProperty* p = findProperty(S(0), S(1));
        // A missing property answers an empty text and not nil.
        return p ? AutoVariantOf(p->GetResultValue()) : QVariant(QString());
    }
    case 214: {
        bool r = false;
        TqvProperty* p = findProperty(S(0), S(1));
        // The third argument is the answer both when the property is missing and when its result
        // cannot be converted. The three cases after this one work the same way: a missing
        // property with 2.5 as third argument gives 2.5 from the float version.
        return p && TryVarAsBoolean(p->GetResultValue(), r) ? r : B(2);
    }
    case 215: {
        double r = 0;
        TqvProperty* p = findProperty(S(0), S(1));
        return p && TryVarAsFloat(p->GetResultValue(), r) ? r : D(2);
    }
    case 216: {
        int32_t r = 0;
        TqvProperty* p = findProperty(S(0), S(1));
        return p && TryVarAsInteger(p->GetResultValue(), r) ? r : int32_t(I(2));
    }
    case 217: {
        QString r;
        TqvProperty* p = findProperty(S(0), S(1));
        return p && TryVarAsString(p->GetResultValue(), r) ? r : S(2);
    }
    case 218:
        // Checked before any write. A path that names no object passes and then ends without a
        // change.
        RequireJobFor(findObject(S(0)));
        if (TqvProperty* p = findProperty(S(0), S(1))) {
            // A locked property is left as it is, and the caller gets no sign of it.
            if (!p->SystemLocked()) {
                // The inheritance is cut first, so that the formula belongs to this property
                // alone.
                p->SetInheritedFrom(nullptr);
                p->SetFormula(S(2));
            }
        } else if (TqvTreeObject* o = findObject(S(0)); o && o->Properties()) {
            // With no such property on the object yet, the text is handed to the property list as
            // a value and not as a formula.
            o->Properties()->SetValue(S(1), Value(S(2)));
        }
        return QVariant();
    case 219:
    case 238: {
        TqvTreeObject* parent = findObject(S(0));
        if (!parent)
            return AutoNil();
        RequireJobFor(parent);
        TqvClass c = FindClassByType(S(1));
        // An unknown type, or one whose class is not a tree object, becomes a plain TqvItem that
        // still gets the requested type name.
        if (!c || !c->InheritsFrom(TqvTreeObject::StaticClass()))
            c = TqvItem::StaticClass();
        TqvTreeObject* child = TqvTreeObject::New(c, parent, false, S(1), S(2));
        if (AMember.DispID == 219) {
            PostChanges();
            return itemResult(child);
        }
        // Without the user's part the child goes back at once, and posting the change is left to
        // the caller.
        if (!B(3) || !child)
            return itemResult(child);
        // The new item is posted before the user is asked, so no change group stays open while the
        // window is up.
        PostChanges();
        // The item can be deleted while the user is being asked. The guard then gives nil, which
        // keeps the code below from touching a freed object.
        TqvGuardedRef<TqvTreeObject> guard(child);
        bool handled = false;
        WaitingCall waiting;
        child->DoOnNew(handled, QStringLiteral("IItem.NewItem"), true, true);
        // Not handled means the new item is not wanted, so it is removed again and the answer is
        // nil.
        if (!handled) {
            if (guard.Get())
                guard->Delete();
            return AutoNil();
        }
        return itemResult(guard.Get());
    }
    case 220:
        if (TqvTreeObject* o = findObject(S(0))) {
            RequireJobFor(o);
            o->Delete();
            return true;
        }
        return false;
    case 221:
        RequireJobFor(findObject(S(0)));
        if (TqvProperty* p = findProperty(S(0), S(1))) {
            p->Delete();
            return true;
        }
        return false;
    case 222: BeginUpdate(); return QVariant();
    case 223: EndUpdate(); return QVariant();
    case 224:
    case 225: return QVariant();
    case 226:
        if (TqvDrawObject* d = drawObject(S(0)))
            d->GetPoints()->New()->SetPoint(TFloatPoint{float(D(1)), float(D(2))});
        return QVariant();
    case 227: {
        TqvDrawObject* d = drawObject(S(0));
        return d ? d->GetPoints()->Count() : 0;
    }
    case 228:
        if (TqvDrawObject* d = drawObject(S(0))) {
            const int64_t i = I(1);
            // Indexes start at 0: with 4 points, 0 to 3 are valid and others are ignored. The test
            // runs on the 64-bit value, so a huge index cannot wrap into the valid range by the
            // cast to int.
            if (i >= 0 && i < d->GetPoints()->Count())
                d->GetPoints()->Items(int(i))->SetPoint(TFloatPoint{float(D(2)), float(D(3))});
        }
        return QVariant();
    case 229: return itemResult(rootObject());
    case 230: cancelTool(); return QVariant();
    // The window handle is cut to 32 bits for the interface.
    case 231: return qint32(QuarvelleWindows()->MainWindowHandle());
    case 232: NewChangeGroup(S(0)); return QVariant();
    case 233: PostChanges(); return QVariant();
    case 235: return AutoResult<XSelectionList>();
    case 236: {
        TqvTreeObject* root = S(2).isEmpty() ? nullptr : findObject(S(2));
        WaitingCall waiting;
        return itemResult(ScriptWindows()->SelectItemDialog(S(0), S(1), root));
    }
    case 237: return CompareVersions2(S(0), S(1), 4);
    case 239: {
        TqvTreeObject* o = findObject(S(0));
        TqvTreeObject* parent = findObject(S(1));
        if (!o || !parent)
            return AutoNil();
        RequireJobFor(parent);
        // The third argument includes the subitems and the fourth leaves out the sections. With
        // both left out the copy is made as new and without subitems.
        int options = ccAsNew;
        if (!B(2))
            options |= ccIgnoreSubitems;
        if (B(3))
            options |= ccSkipSections;
        return itemResult(o->CreateCopy(parent, options));
    }
    case 240: return itemResult(NewBlankPage(S(0), int(I(1)), int(I(2)), int(I(3)), S(4)));
    case 241: {
        AddToActionLog(QStringLiteral("NewJobEx Called from COM"));
        WaitingCall waiting;
        return JobDialogs()->NewJob(S(0));
    }
    case 242: return PickPoint(S(0));
    case 243: return PickTwo(false, S(0));
    case 244: return PickTwo(true, S(0));
    case 245:
        if (APut) {
            try {
                // The new value is the last argument. Clients use percent and the windows object a
                // factor: 150 is set as 1.5 and read back as 150. A failure to set is dropped.
                QuarvelleWindows()->SetZoom(D(A.size() - 1) / 100);
            } catch (const std::exception&) {
            }
            return QVariant();
        }
        try {
            double scale = 0;
            // 0 tells the caller that there is no zoom to read, as does an error.
            return QuarvelleWindows()->GetZoom(scale) ? scale * 100 : 0.0;
        } catch (const std::exception&) {
            return 0.0;
        }
    case 246: return GetJobTotal(S(0), S(1));
    case 247: return jobOpen();
    case 248:
        if (TqvTreeObject* o = findObject(S(0)))
            o->SetSelected(B(1));
        return QVariant();
    case 249: return SaveScreenShot(S(0), B(1));
    case 250: {
        auto* page = dynamic_cast<TqvPage*>(PointerTools()->ActivePage());
        // Without an active page the answer is a line with both ends at (-1, -1) and not nil, so
        // clients can read the points in either case.
        if (!page)
            return AutoResult<XLine>(freePoint(-1, -1), freePoint(-1, -1));
        const TFloatRect r = page->ZoomRect();
        return AutoResult<XLine>(freePoint(r.Left, r.Top), freePoint(r.Right, r.Bottom));
    }
    case 251: return CurrentVersion4;
    // The flags are drawing and two-way, in that order; the argument list is passed on whole
    // because its second and third places differ in type.
    case 252: return Layout(true, false, A);
    case 253: return Layout(true, true, A);
    case 254: return Layout(false, false, A);
    case 255: return Layout(false, true, A);
    case 256: return RefreshStorages(S(0));
    case 257: return SaveScreenShotEx(S(0), B(1), int(I(2)));
    }
    // Reached only by members without a case above.
    return NilResult(AMember);
}

// ---- The program's own object ----------------------------------------------------------

namespace {
// Kept in a function so that it is constructed at first use, whatever the order in which other
// statics are set up.
std::shared_ptr<TQuarvelle>& programObject()
{
    static std::shared_ptr<TQuarvelle> o;
    return o;
}
} // namespace

// Nil until InstallQuarvelleObject has run. The pointer does not keep the object alive;
// QuarvelleCom shares ownership for callers that hold on to it.
TQuarvelle* AQuarvelle() { return programObject().get(); }

void InstallQuarvelleObject()
{
    // A repeated call keeps the existing object, so its update bracket and the pointers already
    // handed out stay valid.
    if (!programObject())
        programObject() = std::make_shared<TQuarvelle>();
}

std::shared_ptr<TAutoIntfObject> QuarvelleCom() { return programObject(); }
