/*
 * Gives scripts float points, lines and an owning list of nodes. Init registers four classes
 * derived from TObject, and the accessor lambdas cast the call's instance back to its C++ type
 * before working on it. Points and lines reach a script as newly made wrapper objects, so changing
 * one leaves its source as it was. Nodes go out as pointers into their TNodeList; the library
 * guards them on the way out, and the list reports a node with qsObjectFreed before freeing it.
 */
#include "scripting/qvScriptVectors.h"

#include "platform/scripter/qsErrors.h"
#include "platform/scripter/qsVariant.h"

TFLine FLine(const TFloatPoint& P1, const TFloatPoint& P2) { return {P1, P2}; }

// ---- TNodeList -----------------------------------------------------------------------

void TNodeList::CheckIndex(int AIndex)
{
    // Refuses only negative indexes. The upper bound is the caller's affair, because Delete,
    // GetNode and Insert each treat an index past the end differently.
    if (AIndex < 0)
        throw EqsError(QStringLiteral("List index out of bounds (%1)").arg(AIndex), QStringLiteral("EListError"));
}

TNodeList::~TNodeList() { Clear(); }

void TNodeList::Clear()
{
    // Script values still holding a node read as freed (nil) from now on.
    for (const std::unique_ptr<TNode>& n : fnodelist)
        qsObjectFreed(n.get());
    // The nodes die here, after the loop has reported them while their pointers were still good.
    fnodelist.clear();
}

void TNodeList::Delete(int AIndex)
{
    CheckIndex(AIndex);
    // With three nodes, Delete(2) removes the last one, Delete(3) does nothing and Delete(-1) has
    // already raised in CheckIndex.
    if (AIndex < Count()) {
        qsObjectFreed(fnodelist[size_t(AIndex)].get());
        fnodelist.erase(fnodelist.begin() + AIndex);
    }
}

TNode* TNodeList::GetNode(int AIndex) const
{
    CheckIndex(AIndex);
    return AIndex < Count() ? fnodelist[size_t(AIndex)].get() : nullptr;
}

TNode* TNodeList::Insert(int AIndex)
{
    CheckIndex(AIndex);
    // An index equal to Count is allowed and appends: with three nodes, 3 adds a fourth and 4
    // raises.
    if (AIndex > Count())
        throw EqsError(QStringLiteral("List index out of bounds (%1)").arg(AIndex), QStringLiteral("EListError"));
    // The pointer handed back is the heap node's, not the vector slot's, so it stays good when
    // later insertions move the slots.
    return fnodelist.insert(fnodelist.begin() + AIndex, std::make_unique<TNode>())->get();
}

TNode* TNodeList::New()
{
    fnodelist.push_back(std::make_unique<TNode>());
    return fnodelist.back().get();
}

// ---- The library ------------------------------------------------------------------------

namespace {
using Ctx = TqsCallContext;

// Neither cast checks the type, so nodeOf belongs only in handlers defined on the TNode class and
// listOf only in those on TNodeList.
TNode* nodeOf(Ctx& c) { return static_cast<TNode*>(c.Instance()); }
TNodeList* listOf(Ctx& c) { return static_cast<TNodeList*>(c.Instance()); }
// A node stays its list's: the run never frees it, but it is guarded, so a
// value still holding it after the list freed it reads as nil. No node (an
// index at or past the end) is nil itself.
TqsVariant nodeValue(TNode* ANode, TqsClass* ANodeClass)
{
    if (!ANode)
        return TqsVariant(nullptr, nullptr);
    qsGuardObject(ANode);
    return TqsVariant(ANode, ANodeClass);
}
} // namespace

void TatVectorsLibrary::Init(TqsEngine& E)
{
    // The classes are defined before their members because the members name one another: Location
    // needs the point wrapper, and the list's methods need the node class.
    TqsClass* object = E.FindClass(QStringLiteral("TObject"));
    TqsClass* pointWrapper = E.DefineClass(QStringLiteral("TFloatPointWrapper"), object);
    TqsClass* lineWrapper = E.DefineClass(QStringLiteral("TFLineWrapper"), object);
    TqsClass* node = E.DefineClass(QStringLiteral("TNode"), object);
    TqsClass* list = E.DefineClass(QStringLiteral("TNodeList"), object);

    // The engine holds instances as void pointers, so each class needs a destructor that restores
    // the real type before deleting.
    pointWrapper->Destructor = [](void* p) { delete static_cast<TFloatPointWrapper*>(p); };
    lineWrapper->Destructor = [](void* p) { delete static_cast<TFLineWrapper*>(p); };
    node->Destructor = [](void* p) { delete static_cast<TNode*>(p); };
    list->Destructor = [](void* p) { delete static_cast<TNodeList*>(p); };

    // Float-point wrapper: X and Y.
    auto pointField = [pointWrapper](const char* AName, float TFloatPointWrapper::*AField) {
        // One pair of accessors serves both fields through the captured member pointer. Writes are
        // narrowed to float: a script that stores 0.1 reads back about 0.1000000015.
        pointWrapper->DefineProperty(
            QLatin1String(AName), tkFloat,
            [AField](Ctx& c) { c.SetResult(TqsVariant(double(static_cast<TFloatPointWrapper*>(c.Instance())->*AField))); },
            [AField](Ctx& c) { static_cast<TFloatPointWrapper*>(c.Instance())->*AField = float(c.Value().ToDouble()); });
    };
    pointField("X", &TFloatPointWrapper::FX);
    pointField("Y", &TFloatPointWrapper::FY);

    // Line wrapper: P1x, P1y, P2x, P2y.
    struct TLineField
    {
        const char* Name;
        // Returns the address of one coordinate, so the same function serves reading and writing.
        // The coordinates are doubles here and keep full precision, unlike those of the point
        // wrapper.
        double* (*Field)(TFLine&);
    };
    const TLineField lineFields[] = {
        {"P1x", [](TFLine& l) { return &l.p1.X; }},
        {"P1y", [](TFLine& l) { return &l.p1.Y; }},
        {"P2x", [](TFLine& l) { return &l.p2.X; }},
        {"P2y", [](TFLine& l) { return &l.p2.Y; }},
    };
    for (const TLineField& f : lineFields) {
        // Copies the function pointer out of the table, which ends with Init while the accessors
        // live on in the class.
        auto field = f.Field;
        lineWrapper->DefineProperty(
            QLatin1String(f.Name), tkFloat,
            [field](Ctx& c) { c.SetResult(TqsVariant(double(*field(static_cast<TFLineWrapper*>(c.Instance())->FPLine)))); },
            [field](Ctx& c) { *field(static_cast<TFLineWrapper*>(c.Instance())->FPLine) = c.Value().ToDouble(); });
    }

    // TNode.
    node->DefineMethod(QStringLiteral("Create"), 0, tkObject, node,
                       [](Ctx& c) { c.SetResult(c.MakeObject(new TNode, c.ConstructClass())); }, true);
    // FPoint holds doubles, but a written value passes through float first, so X and Y carry the
    // same precision as a point assigned through Location.
    node->DefineProperty(QStringLiteral("X"), tkVariant,
                         [](Ctx& c) { c.SetResult(TqsVariant(double(nodeOf(c)->FPoint.X))); },
                         [](Ctx& c) { nodeOf(c)->FPoint.X = double(float(c.Value().ToDouble())); });
    node->DefineProperty(QStringLiteral("Y"), tkVariant,
                         [](Ctx& c) { c.SetResult(TqsVariant(double(nodeOf(c)->FPoint.Y))); },
                         [](Ctx& c) { nodeOf(c)->FPoint.Y = double(float(c.Value().ToDouble())); });
    node->DefineProperty(
        QStringLiteral("Location"), tkVariant,
        [pointWrapper](Ctx& c) {
            // Reading Location makes a copy. Changing X on the result moves only the wrapper; the
            // script has to assign it back to Location to move the node.
            c.SetResult(c.MakeObject(new TFloatPointWrapper(nodeOf(c)->FPoint), pointWrapper));
        },
        [pointWrapper](Ctx& c) {
            const TqsVariant& v = c.Value();
            // Anything but a live instance of the wrapper class or a descendant is refused, since
            // the cast below would read a foreign object's memory as a point.
            if (v.Type != vtObject || !v.O.Instance || !v.O.Class || !v.O.Class->InheritsFrom(pointWrapper))
                throw EqsError(QStringLiteral("Location needs a TFloatPointWrapper"), QStringLiteral("EConvertError"));
            nodeOf(c)->FPoint = static_cast<TFloatPointWrapper*>(v.O.Instance)->ObjToRec();
        },
        0, pointWrapper);

    // TNodeList.
    list->DefineMethod(QStringLiteral("Create"), 0, tkObject, list,
                       [](Ctx& c) { c.SetResult(c.MakeObject(new TNodeList, c.ConstructClass())); }, true);
    list->DefineMethod(QStringLiteral("Clear"), 0, tkNone, nullptr, [](Ctx& c) { listOf(c)->Clear(); });
    list->DefineMethod(QStringLiteral("Count"), 0, tkInteger, nullptr,
                       [](Ctx& c) { c.SetResult(TqsVariant(int64_t(listOf(c)->Count()))); });
    list->DefineMethod(QStringLiteral("Delete"), 1, tkNone, nullptr,
                       [](Ctx& c) { listOf(c)->Delete(int(c.ArgInt(0))); });
    list->DefineMethod(QStringLiteral("Insert"), 1, tkObject, node,
                       [node](Ctx& c) { c.SetResult(nodeValue(listOf(c)->Insert(int(c.ArgInt(0))), node)); });
    list->DefineMethod(QStringLiteral("New"), 0, tkObject, node,
                       [node](Ctx& c) { c.SetResult(nodeValue(listOf(c)->New(), node)); });
    // Takes one index and has no setter, so a script can change the nodes it reads but cannot
    // replace an entry.
    list->DefineProperty(
        QStringLiteral("Items"), tkObject,
        [node](Ctx& c) { c.SetResult(nodeValue(listOf(c)->GetNode(int(c.Index(0).ToInt())), node)); }, nullptr, 1, node);
    list->SetDefaultProperty(QStringLiteral("Items"));

    // The library's own functions.
    E.DefineMethod(QStringLiteral("FloatPoint"), 2, tkVariant, pointWrapper, [pointWrapper](Ctx& c) {
        c.SetResult(c.MakeObject(new TFloatPointWrapper(TFloatPoint{c.ArgFloat(0), c.ArgFloat(1)}), pointWrapper));
    });
    // Takes no arguments: both ends start at 0,0 and the script then sets P1x, P1y, P2x and P2y.
    E.DefineMethod(QStringLiteral("FLoatLine"), 0, tkObject, lineWrapper, [lineWrapper](Ctx& c) {
        c.SetResult(c.MakeObject(new TFLineWrapper(FLine(TFloatPoint{0, 0}, TFloatPoint{0, 0})), lineWrapper));
    });
}
