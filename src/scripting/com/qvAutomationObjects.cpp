/*
 * Wraps tree objects, properties, points, lines and the selection for scripts and other automation
 * clients. A call enters through TAutoIntfObject::Invoke, which answers for a wrapper with nothing
 * behind it, and otherwise goes to the DoInvoke of the wrapper's class, where the member's DispID
 * picks the action. Arguments come as a list read by position, and a property write carries its
 * new value last. Results go back as QVariants: plain values pass through the conversion
 * functions, while objects are wrapped anew or given as nil.
 */
#include "scripting/com/qvAutomationObjects.h"

#include "base/qvNumberFormat.h"
#include "model/qvCheckBoxProperty.h"
#include "model/qvEvents.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvNumberKinds.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvScriptProperty.h"
#include "model/qvServices.h"
#include "model/qvTextProperty.h"
#include "model/qvTreeObjects.h"
#include "model/qvTypes.h"
#include "model/qvValue.h"
#include "pages/qvDrawList.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvPage.h"
#include "pages/qvPoints.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"
#include "platform/scripter/qsVariant.h"

#include <cmath>
#include <limits>

// ---- TAutoIntfObject ----------------------------------------------------------------

TAutoIntfObject::TAutoIntfObject(const TAutoInterface& AInterface) : FInterface(&AInterface) {}

TAutoIntfObject::~TAutoIntfObject()
{
    // Script values that still refer to the wrapper read as freed.
    qsObjectFreed(this);
}

// The neutral answer for a member that cannot be carried out, shaped by its declared result kind
// so that the client still gets the type it expects: a string member gives "", a double 0.0. An
// invalid QVariant stands for no value, a nullptr one for Null.
QVariant TAutoIntfObject::NilResult(const TAutoMember& AMember)
{
    switch (AMember.ResultKind) {
    case akVoid: return QVariant();
    case akString: return QString();
    case akBool: return false;
    case akLong:
    case akEnum: return 0;
    case akDouble:
    case akSingle: return 0.0;
    case akVariant: return QVariant::fromValue(nullptr);
    case akInterface: return AutoNil();
    }
    return QVariant();
}

// The DoInvoke methods for items, properties and points use their object without a null check and
// rely on the test made here. New code should therefore call Invoke and not DoInvoke.
QVariant TAutoIntfObject::Invoke(const TAutoMember& AMember, bool APut, const QVariantList& AArgs)
{
    // A write to a wrapper with nothing behind it is dropped without an error, and a read gives
    // the neutral value.
    if (!Assigned())
        return APut ? QVariant() : NilResult(AMember);
    QVariant result = DoInvoke(AMember, APut, AArgs);
    // A member declared to return an object must give a wrapper or nil, so a result of another
    // kind is replaced by nil.
    if (!APut && AMember.ResultKind == akInterface && !result.canConvert<TAutoIntfObject*>())
        return AutoNil();
    return result;
}

// ---- Conversions ----------------------------------------------------------------

namespace {
bool IsIntegerVariant(uint16_t AType) { return AType == varSmallint || AType == varInteger || AType == varShortInt; }
bool IsFloatVariant(uint16_t AType) { return AType == varSingle || AType == varDouble; }
// Pending and loading values count as nothing too, so a client reads "" or 0 from them.
// AutoVariantOf doesn't use this test and handles only Empty and Null apart.
bool IsNothing(const Value& AValue) { return AValue.IsEmptyOrNull() || VarIsPending(AValue) || VarIsLoading(AValue); }

// A decimal text with the program's decimal separator.
bool DecimalText(QString AText, double& AResult)
{
    AText = AText.trimmed();
    const QChar sep = NumberFormat().DecimalSeparator;
    if (sep != QLatin1Char('.')) {
        if (AText.contains(QLatin1Char('.')))
            return false;
        AText.replace(sep, QLatin1Char('.'));
    }
    bool ok = false;
    AResult = AText.toDouble(&ok);
    return ok && std::isfinite(AResult);
}
} // namespace

QString AutoResultAsString(const Value& AResult)
{
    if (IsNothing(AResult))
        return QString();
    const uint16_t t = AResult.VType();
    if (t == varString)
        return AResult.AsRawString();
    // True is -1 in automation, all bits set, so the text is "-1" and not "1" or "True". The float
    // and integer conversions follow the same rule.
    if (t == varBoolean)
        return AResult.AsRawBool() ? QStringLiteral("-1") : QStringLiteral("0");
    if (IsIntegerVariant(t))
        return QString::number(AResult.AsRawInt());
    if (IsFloatVariant(t))
        return qsFloatToStr(AResult.AsRawFloat());
    // Value types not handled above are left to the general conversion, and what that refuses
    // gives an empty text.
    QString text;
    return TryVarAsString(AResult, text) ? text : QString();
}

double AutoResultAsFloat(const Value& AResult)
{
    if (IsNothing(AResult))
        return 0;
    const uint16_t t = AResult.VType();
    if (t == varBoolean)
        return AResult.AsRawBool() ? -1 : 0;
    if (IsIntegerVariant(t))
        return AResult.AsRawInt();
    if (IsFloatVariant(t))
        return AResult.AsRawFloat();
    double d = 0;
    // A text goes through DecimalText alone, so it must use the program's decimal separator; an
    // unreadable one gives 0.
    if (t == varString)
        return DecimalText(AResult.AsRawString(), d) ? d : 0;
    return TryVarAsFloat(AResult, d) ? d : 0;
}

int32_t AutoResultAsInteger(const Value& AResult)
{
    if (IsNothing(AResult))
        return 0;
    const uint16_t t = AResult.VType();
    if (t == varBoolean)
        return AResult.AsRawBool() ? -1 : 0;
    if (IsIntegerVariant(t))
        return AResult.AsRawInt();
    if (IsFloatVariant(t)) {
        // Halves go to the even neighbour (the default rounding mode).
        const double r = std::nearbyint(AResult.AsRawFloat());
        // The range is tested after rounding and before the cast, because casting a double that
        // does not fit is undefined. 2147483647.4 rounds to 2147483647 and passes; 2147483647.5
        // rounds to the even 2147483648 and gives 0, as do NaN and the infinities.
        if (!std::isfinite(r) || r < double(std::numeric_limits<int32_t>::min()) ||
            r > double(std::numeric_limits<int32_t>::max()))
            return 0;
        return int32_t(r);
    }
    // A text must be a whole number: " 12 " gives 12, but "12.5" gives 0 and is not rounded as a
    // float result would be.
    if (t == varString) {
        bool ok = false;
        const int32_t i = AResult.AsRawString().trimmed().toInt(&ok);
        return ok ? i : 0;
    }
    int32_t i = 0;
    return TryVarAsInteger(AResult, i) ? i : 0;
}

// Keeps the value's own type where it can: True stays a bool here and does not become -1. Empty
// gives an invalid QVariant and Null a nullptr one, so that callers can tell them apart.
QVariant AutoVariantOf(const Value& AValue)
{
    if (AValue.IsEmpty())
        return QVariant();
    if (AValue.IsNull())
        return QVariant::fromValue(nullptr);
    const uint16_t t = AValue.VType();
    if (t == varString)
        return AValue.AsRawString();
    if (t == varBoolean)
        return AValue.AsRawBool();
    if (IsIntegerVariant(t))
        return AValue.AsRawInt();
    if (IsFloatVariant(t))
        return AValue.AsRawFloat();
    // Other value types go out as text, or as an invalid QVariant when they have no text form.
    QString text;
    return TryVarAsString(AValue, text) ? QVariant(text) : QVariant();
}

// Maps the type number a client passes to the class to create. The numbers are part of the
// interface, so changing one changes what clients get. Numbers outside 1 to 15, 0 among them, give
// a number property.
TqvClass AutoPropertyClass(int APropertyType)
{
    switch (APropertyType) {
    case 1: return TqvColorProperty::StaticClass();
    case 2: return TqvTextProperty::StaticClass();
    case 3: return TqvMemoProperty::StaticClass();
    case 4: return TqvCheckBoxProperty::StaticClass();
    case 5: return TqvPathProperty::StaticClass();
    case 6: return TqvImageProperty::StaticClass();
    case 7: return TqvLargeImageProperty::StaticClass();
    case 8: return TqvTypeProperty::StaticClass();
    case 9: return TqvScriptProperty::StaticClass();
    case 10: return TqvFileProperty::StaticClass();
    case 11: return TqvLargeFileProperty::StaticClass();
    case 12: return TqvFileNameProperty::StaticClass();
    case 13: return TqvConnectionStringProperty::StaticClass();
    case 14: return TqvSliderProperty::StaticClass();
    case 15: return TqvDimensionProperty::StaticClass();
    default: return TqvNumberProperty::StaticClass();
    }
}

namespace {
// The name must be one the type library holds, because the pointer found is dereferenced at once.
const TAutoInterface& Intf(const char* AName) { return *Quarvelle9TypeLibrary().FindInterface(QLatin1String(AName)); }

// A null object becomes nil here, so callers can pass on the result of a failed lookup as it is.
QVariant ItemResult(TqvTreeObject* AObject) { return AObject ? AutoResult<XItem>(AObject) : AutoNil(); }
QVariant PropertyResult(TqvProperty* AProperty) { return AProperty ? AutoResult<XProperty>(AProperty) : AutoNil(); }

TqvDrawObject* AsDrawObject(TqvTreeObject* AObject) { return dynamic_cast<TqvDrawObject*>(AObject); }
// Null when the object is no draw object, has no point list or the index lies outside 0 to Count -
// 1. The index stays 64 bits wide until it is checked: cut to 32 bits first, 4294967296 would turn
// into 0 and find the first point.
TqvPoint* PointAt(TqvTreeObject* AObject, int64_t AIndex)
{
    TqvDrawObject* d = AsDrawObject(AObject);
    TqvPointList* points = d ? d->GetPoints() : nullptr;
    return points && AIndex >= 0 && AIndex < points->Count() ? points->Items(int(AIndex)) : nullptr;
}
TqvProperty* PropertyByPath(TqvTreeObject* AObject, const QString& APath)
{
    return AObject->FindProperty(APath);
}
// An enumeration value within its range, else -1 (the write is ignored).
int EnumValue(const QVariant& AValue, int ACount)
{
    // With ACount 3 the values 0, 1 and 2 pass, while 3 and -4 give -1. A text that is no number
    // converts to 0 and so counts as the first value.
    const int v = AValue.toInt();
    return v >= 0 && v < ACount ? v : -1;
}

// An object name a client gives: control characters (which no name shows
// and which would reach folder names on disk) are dropped.
QString ClientObjectName(const QString& AName)
{
    // "Wall", a tab and "1" become "Wall1". Other characters stay as they are, and a name made of
    // control characters alone comes out empty.
    QString r;
    r.reserve(AName.size());
    for (QChar c : AName)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            r += c;
    return r;
}
} // namespace

// ---- XItem ----------------------------------------------------------------------------

XItem::XItem(TqvTreeObject* AItem) : TAutoIntfObject(Intf("IItem")), FItem(AItem) {}

// Invoke has checked the object, so o is used without a null test. The DispID numbers must match
// the type library's.
QVariant XItem::DoInvoke(const TAutoMember& AMember, bool APut, const QVariantList& A)
{
    TqvTreeObject* o = FItem.Get();
    // These four read an argument by position. QList::value gives an invalid QVariant for a
    // missing one, so an argument left out reads as "", 0, 0.0 or false and does not fail.
    auto S = [&](int i) { return A.value(i).toString(); };
    auto I = [&](int i) { return A.value(i).toLongLong(); };
    auto D = [&](int i) { return A.value(i).toDouble(); };
    auto B = [&](int i) { return A.value(i).toBool(); };
    switch (AMember.DispID) {
    case 201: return o->FullPath();
    // The loaded flag is tested before Items(), because Items() would load the children. Children
    // not yet loaded therefore count as 0.
    case 202: return o->GetChildListLoaded() && o->Items() ? o->Items()->Count() : 0;
    case 0: {
        // The children in memory only.
        TqvTreeObjectList* items = o->GetChildListLoaded() ? o->Items() : nullptr;
        const int64_t i = I(0);
        return ItemResult(items && i >= 0 && i < items->Count() ? items->GetItem(int(i)) : nullptr);
    }
    case 203:
        if (APut) {
            o->SetNameUnique(ClientObjectName(S(0)));
            return QVariant();
        }
        return o->GetName();
    case 204: return o->Properties() ? o->Properties()->Count() : 0;
    case 205: {
        TqvPropertyList* props = o->Properties();
        const int64_t i = I(0);
        return PropertyResult(props && i >= 0 && i < props->Count() ? static_cast<TqvProperty*>(props->GetItem(int(i))) : nullptr);
    }
    case 206:
        if (APut) {
            o->SetType(S(0));
            return QVariant();
        }
        return o->ItemType();
    case 207: {
        // A section needs both a takeoff item and an active page to lie on; without either the
        // answer is nil.
        auto* item = dynamic_cast<TqvTakeoffItem*>(o);
        auto* page = dynamic_cast<TqvPage*>(PointerTools()->ActivePage());
        if (!item || !page)
            return AutoNil();
        item->BeginUpdate();
        TqvSection* section = nullptr;
        try {
            // An empty name is replaced by "Section".
            section = item->NewSection(page, S(0).isEmpty() ? QStringLiteral("Section") : S(0), false);
        } catch (...) {
            // BeginUpdate needs its EndUpdate on the failing path too, or the item would stay in
            // its update state. The exception then goes on to the caller.
            item->EndUpdate();
            throw;
        }
        item->EndUpdate();
        // The new section gets the focus only after the update has been closed.
        if (section && page->GetDrawList())
            page->GetDrawList()->SetFocusedObject(section);
        return ItemResult(section);
    }
    case 208: return o->DoEdit(QString());
    case 209: return AsDrawObject(o) != nullptr;
    case 210:
        // A takeoff item starts a new section record and answers false. Another draw object is
        // first focused on its page, then begins recording, and answers true.
        if (auto* item = dynamic_cast<TqvTakeoffItem*>(o)) {
            item->NewSectionRecord();
            return false;
        }
        if (TqvDrawObject* d = AsDrawObject(o)) {
            if (TqvPage* page = d->GetPage(); page && page->GetDrawList())
                page->GetDrawList()->SetFocusedObject(d);
            d->BeginRecord();
            return true;
        }
        return false;
    // Nothing may use o after Delete.
    case 211: o->Delete(); return QVariant();
    case 212: return ItemResult(o->Parent());
    case 213:
    case 233: {
        TqvClass c = FindClassByType(S(0));
        // An unknown type, or one whose class is no tree object, falls back to TqvItem. New still
        // receives the type text as the client gave it.
        if (!c || !c->InheritsFrom(TqvTreeObject::StaticClass()))
            c = TqvItem::StaticClass();
        TqvTreeObject* child = TqvTreeObject::New(c, o, false, S(0), ClientObjectName(S(1)));
        // Only 233 reads the third argument; when it is true, the new child's own DoOnNew runs and
        // decides whether the child stays.
        if (AMember.DispID == 233 && B(2) && child) {
            // DoOnNew may run code that deletes the child, so from here on it is reached through
            // the guard and not through the raw pointer.
            TqvGuardedRef<TqvTreeObject> guard(child);
            bool handled = false;
            child->DoOnNew(handled, QStringLiteral("IItem.NewItem"), false, true);
            // An unhandled child is taken back: it is deleted if it still exists, and the client
            // gets nil.
            if (!handled) {
                if (guard.Get())
                    guard->Delete();
                return AutoNil();
            }
            return ItemResult(guard.Get());
        }
        return ItemResult(child);
    }
    case 214:
        if (TqvDrawObject* d = AsDrawObject(o))
            d->GetPoints()->New()->SetPoint(TFloatPoint{float(D(0)), float(D(1))});
        return QVariant();
    case 215: {
        TqvDrawObject* d = AsDrawObject(o);
        return d ? d->GetPoints()->Count() : 0;
    }
    case 216:
        // The index comes first and the coordinates follow as arguments 1 and 2. An index with no
        // point is ignored. Coordinates are narrowed to float.
        if (TqvPoint* p = PointAt(o, I(0)))
            p->SetPoint(TFloatPoint{float(D(1)), float(D(2))});
        return QVariant();
    case 217: {
        TqvPropertyList* props = o->Properties();
        // The type number comes last in the arguments but first in the call to New.
        return PropertyResult(props ? props->New(AutoPropertyClass(int(I(2))), S(0), S(1)) : nullptr);
    }
    case 218: return PropertyResult(PropertyByPath(o, S(0)));
    case 219: {
        TqvProperty* p = PropertyByPath(o, S(0));
        return p ? p->GetFormula() : QString();
    }
    case 220: {
        TqvProperty* p = PropertyByPath(o, S(0));
        // A missing property gives an empty string, while a property with an Empty result gives an
        // invalid QVariant.
        return p ? AutoVariantOf(p->GetResultValue()) : QVariant(QString());
    }
    case 221: {
        bool r = false;
        TqvProperty* p = PropertyByPath(o, S(0));
        // The && binds before the ?:, so the client's default serves both for a missing property
        // and for a result that does not convert. The three reads below work alike: asked for a
        // float with default 5, a missing property gives 5.0.
        return p && TryVarAsBoolean(p->GetResultValue(), r) ? r : B(1);
    }
    case 222: {
        double r = 0;
        TqvProperty* p = PropertyByPath(o, S(0));
        return p && TryVarAsFloat(p->GetResultValue(), r) ? r : D(1);
    }
    case 223: {
        int32_t r = 0;
        TqvProperty* p = PropertyByPath(o, S(0));
        return p && TryVarAsInteger(p->GetResultValue(), r) ? r : int32_t(I(1));
    }
    case 224: {
        QString r;
        TqvProperty* p = PropertyByPath(o, S(0));
        return p && TryVarAsString(p->GetResultValue(), r) ? r : S(1);
    }
    case 225:
        try {
            // A search that throws is answered like one that finds nothing.
            return ItemResult(o->FindObject(S(0)));
        } catch (const std::exception&) {
            return AutoNil();
        }
    case 226:
        if (TqvProperty* p = PropertyByPath(o, S(0))) {
            // A system-locked property is left alone without an error. Otherwise the inheritance
            // link is cleared before the formula is set, so the property no longer refers to a
            // parent when it takes its own formula.
            if (!p->SystemLocked()) {
                p->SetInheritedFrom(nullptr);
                p->SetFormula(S(1));
            }
        } else if (TqvPropertyList* props = o->Properties()) {
            // No property was found under that path, so the object's own list is given the name
            // and the text as a value.
            props->SetValue(S(0), Value(S(1)));
        }
        return QVariant();
    case 227: return o->GetGUID();
    case 228: {
        // Looks the GUID up among the children (loading them when needed).
        TqvTreeObjectList* items = S(0).isEmpty() ? nullptr : o->Items();
        return ItemResult(items ? items->ByGUID(S(0)) : nullptr);
    }
    case 229: {
        TqvPoint* p = PointAt(o, I(0));
        return p ? AutoResult<XPoint>(p) : AutoNil();
    }
    case 230:
        // Looks by name in this object's own list, not by path as the reading members do.
        if (TqvProperty* p = o->Properties() ? o->Properties()->ByName(S(0)) : nullptr)
            p->Delete();
        return QVariant();
    case 231:
        if (auto* item = dynamic_cast<TqvTakeoffItem*>(o))
            if (TqvSection* section = item->GetSection(int(I(0))))
                PointerTools()->ZoomToObject(section, int(I(1)));
        return QVariant();
    case 232: PointerTools()->ZoomToObject(o, int(I(0))); return QVariant();
    case 234: return o->HasChildren();
    case 235: o->ChildListNeeded(); return QVariant();
    case 236: {
        TqvProperty* p = PropertyByPath(o, S(0));
        // An existing property must already be an image property; one of another kind is left as
        // it is and the answer is false. A missing one is created as an image property.
        if (p) {
            auto* image = dynamic_cast<TqvImageProperty*>(p);
            if (!image)
                return false;
            image->SetImageFromFile(S(1));
            return true;
        }
        TqvPropertyList* props = o->Properties();
        auto* image = props ? dynamic_cast<TqvImageProperty*>(props->New(TqvImageProperty::StaticClass(), S(0), QString())) : nullptr;
        if (image)
            image->SetImageFromFile(S(1));
        // True means that an image property was there to take the file; the outcome of the loading
        // is not part of the answer.
        return image != nullptr;
    }
    case 237:
        if (APut) {
            // A write to a takeoff item goes to its sections, on another draw object to the object
            // itself, and elsewhere it does nothing.
            if (auto* item = dynamic_cast<TqvTakeoffItem*>(o))
                item->SetSectionsVisible(B(0));
            else if (TqvDrawObject* d = AsDrawObject(o))
                d->SetVisible(B(0));
            return QVariant();
        }
        // Visibility can only be written on a takeoff item: a read gives false whatever its
        // sections show.
        if (dynamic_cast<TqvTakeoffItem*>(o))
            return false;
        if (TqvDrawObject* d = AsDrawObject(o))
            return d->GetVisible();
        return false;
    case 238:
        if (APut) {
            o->SetSelected(B(0));
            return QVariant();
        }
        return o->GetSelected();
    }
    // Reached by a DispID without a case above.
    return NilResult(AMember);
}

// ---- XProperty --------------------------------------------------------------------------

XProperty::XProperty(TqvProperty* AProp) : TAutoIntfObject(Intf("IPropertyObject")), FProp(AProp) {}

namespace {
// One plain attribute: its reader and writer.
template <class Get, class Set>
QVariant Attribute(bool APut, const QVariantList& A, Get AGet, Set ASet)
{
    if (APut) {
        // The new value is the last argument. With an empty list the index is -1, for which
        // value() gives an invalid QVariant, so the setter receives "", 0 or false.
        ASet(A.value(A.size() - 1));
        return QVariant();
    }
    return QVariant(AGet());
}

// An enumerated attribute: a value outside its ACount values is ignored.
template <class Get, class Set>
QVariant EnumAttribute(bool APut, const QVariantList& A, int ACount, Get AGet, Set ASet)
{
    if (APut) {
        // A value out of range leaves the attribute unchanged and raises no error.
        if (const int v = EnumValue(A.value(A.size() - 1), ACount); v >= 0)
            ASet(v);
        return QVariant();
    }
    return int(AGet());
}

// An attribute that only one kind of property has (script, slider, image):
// on any other kind a write does nothing and a read gives ADefault.
template <class Kind, class Get, class Set>
QVariant KindAttribute(Kind* AKind, bool APut, const QVariantList& A, const QVariant& ADefault, Get AGet, Set ASet)
{
    if (APut) {
        if (AKind)
            ASet(AKind, A.value(A.size() - 1));
        return QVariant();
    }
    return AKind ? QVariant(AGet(AKind)) : ADefault;
}
} // namespace

// These macros expand to a whole case with its return and use p, APut and A from the method around
// them, so a DoInvoke that uses them must have those names. They are undefined again after XPoint.
#define QV_TEXT_ATTR(ID, GETTER, SETTER) \
    case ID: return Attribute(APut, A, [&] { return p->GETTER(); }, [&](const QVariant& v) { p->SETTER(v.toString()); });
#define QV_BOOL_ATTR(ID, GETTER, SETTER) \
    case ID: return Attribute(APut, A, [&] { return bool(p->GETTER()); }, [&](const QVariant& v) { p->SETTER(v.toBool()); });
#define QV_ENUM_ATTR(ID, COUNT, TYPE, GETTER, SETTER) \
    case ID: return EnumAttribute(APut, A, COUNT, [&] { return p->GETTER(); }, [&](int v) { p->SETTER(TYPE(v)); });
// CONVERT is an expression written in terms of v, the new value. KIND is a pointer that may be
// null, in which case DEFAULT answers a read.
#define QV_KIND_ATTR(ID, KIND, DEFAULT, GETTER, SETTER, CONVERT) \
    case ID: \
        return KindAttribute(KIND, APut, A, DEFAULT, [](auto* k) { return k->GETTER(); }, \
                             [](auto* k, const QVariant& v) { k->SETTER(CONVERT); });

QVariant XProperty::DoInvoke(const TAutoMember& AMember, bool APut, const QVariantList& A)
{
    TqvProperty* p = FProp.Get();
    // These casts are null for a property of another kind; the attributes of one kind depend on
    // that to choose between the property and the default.
    auto* script = dynamic_cast<TqvScriptProperty*>(p);
    auto* slider = dynamic_cast<TqvSliderProperty*>(p);
    auto* image = dynamic_cast<TqvImageProperty*>(p);
    switch (AMember.DispID) {
    QV_TEXT_ATTR(201, GetName, SetName)
    QV_TEXT_ATTR(202, GetFormula, SetFormula)
    QV_TEXT_ATTR(203, Units, SetUnits)
    QV_TEXT_ATTR(204, InputUnits, SetInputUnits)
    QV_TEXT_ATTR(205, Group, SetGroup)
    case 206: return p->DefaultPropertyClassIdentifier();
    // Four members give the same result in different forms. For a result of True, 207 gives "-1",
    // 208 gives -1.0, 209 gives true and 210 gives -1.
    case 207: return AutoResultAsString(p->GetResultValue());
    case 208: return AutoResultAsFloat(p->GetResultValue());
    case 209: {
        const QVariant v = AutoVariantOf(p->GetResultValue());
        // An invalid QVariant is turned into Null here, so this member gives Null for an Empty
        // result, unlike 220 of an item.
        return v.isValid() ? v : QVariant::fromValue(nullptr);
    }
    case 210: return AutoResultAsInteger(p->GetResultValue());
    case 211: return p->SystemHidden();
    case 212: return p->SystemLocked();
    QV_BOOL_ATTR(213, IsInput, SetIsInput)
    QV_ENUM_ATTR(214, 2, TInputType, InputType, SetInputType)
    QV_BOOL_ATTR(215, UserLocked, SetUserLocked)
    QV_BOOL_ATTR(216, UserHidden, SetUserHidden)
    QV_TEXT_ATTR(217, Adjust, SetAdjust)
    case 218:
        // Written out because the property keeps its decimal places as text while the client sees
        // a number: " 2 " reads as 2, an empty or non-numeric text as 0, and writing 3 stores "3".
        return Attribute(
            APut, A,
            [&] {
                bool ok = false;
                const int n = p->DecimalPlaces().trimmed().toInt(&ok);
                return ok ? n : 0;
            },
            [&](const QVariant& v) { p->SetDecimalPlaces(QString::number(v.toLongLong())); });
    QV_TEXT_ATTR(219, InputCondition, SetInputCondition)
    QV_BOOL_ATTR(220, Expression, SetExpression)
    QV_ENUM_ATTR(221, 5, TListType, ListType, SetListType)
    QV_TEXT_ATTR(222, SimpleList, SetSimpleList)
    QV_TEXT_ATTR(223, GetListText, SetList)
    QV_TEXT_ATTR(224, ListResultColumn, SetListResultColumn)
    QV_TEXT_ATTR(225, TreeList, SetTreeList)
    QV_BOOL_ATTR(226, ListFromProperty, SetListFromProperty)
    QV_BOOL_ATTR(227, ListShowSearch, SetListShowSearch)
    case 228: return p->MeetsInputCondition();
    QV_BOOL_ATTR(229, ListColumnAutoWidth, SetListColumnAutoWidth)
    QV_TEXT_ATTR(230, ListVisibleColumnsInDropdown, SetListVisibleColumnsInDropdown)
    QV_TEXT_ATTR(231, ListPropertiesToSet, SetListPropertiesToSet)
    QV_TEXT_ATTR(232, ListShowOnlyTypes, SetListShowOnlyTypes)
    QV_BOOL_ATTR(233, ListReturnFullPath, SetListReturnFullPath)
    QV_BOOL_ATTR(234, ListShow1Level, SetListShow1Level)
    QV_TEXT_ATTR(235, PluginToExecute, SetPluginToExecute)
    QV_TEXT_ATTR(236, PluginToExecuteButtonCaption, SetPluginToExecuteButtonCaption)
    QV_BOOL_ATTR(240, IsInherited, SetIsInherited)
    QV_ENUM_ATTR(241, 5, TInheritAction, InheritAction, SetInheritAction)
    QV_BOOL_ATTR(242, CalculateBefore, SetCalculateBefore)
    QV_TEXT_ATTR(243, PullFrom, SetPullFrom)
    QV_KIND_ATTR(244, image, false, Transparent, SetTransparent, v.toBool())
    case 245:
        // Written out instead of using the kind macro because the value must also pass the range
        // test: only 0 and 1 are stored.
        return KindAttribute(
            script, APut, A, 0, [](auto* k) { return int(k->ScriptType()); },
            [](auto* k, const QVariant& v) {
                if (const int e = EnumValue(v, 2); e >= 0)
                    k->SetScriptType(TScriptType(e));
            });
    case 246:
        // Like the script type above, but with three values, 0 to 2.
        return KindAttribute(
            script, APut, A, 0, [](auto* k) { return int(k->ScriptLanguage()); },
            [](auto* k, const QVariant& v) {
                if (const int e = EnumValue(v, 3); e >= 0)
                    k->SetScriptLanguage(TScriptLanguage(e));
            });
    QV_KIND_ATTR(247, script, QString(), Parameters, SetParameters, v.toString())
    case 248: {
        // A property that is no script gives Null, the same answer as a script that fails.
        if (!script)
            return QVariant::fromValue(nullptr);
        QStringList params;
        // One parameter per line, with Windows line ends accepted: "a\r\nb" gives "a" and "b". An
        // empty text gives no parameters at all, where split alone would give one empty parameter.
        if (const QString list = A.value(0).toString(); !list.isEmpty()) {
            params = list.split(QLatin1Char('\n'));
            for (QString& line : params)
                if (line.endsWith(QLatin1Char('\r')))
                    line.chop(1);
        }
        try {
            // A script in this language is run by the property itself and returns a Value to
            // convert; the other languages run through a script object that the unique_ptr frees,
            // even after an exception.
            if (script->ScriptLanguage() == qvlExecute) {
                Value result;
                script->Execute(params, result);
                return AutoVariantOf(result);
            }
            std::unique_ptr<IqvScript> run = CreatePropertyScript(script);
            run->Execute(params, false, false, true);
            // A script that set no result gives Null.
            return run->ScriptResult.isValid() ? run->ScriptResult : QVariant::fromValue(nullptr);
        } catch (const std::exception&) {
            // A failing script gives Null.
            return QVariant::fromValue(nullptr);
        }
    }
    QV_KIND_ATTR(249, slider, 0, Max, SetMax, int32_t(v.toLongLong()))
    QV_KIND_ATTR(250, slider, 0, Min, SetMin, int32_t(v.toLongLong()))
    QV_KIND_ATTR(251, slider, 0, TickFrequency, SetTickFrequency, int32_t(v.toLongLong()))
    QV_KIND_ATTR(252, slider, false, ShowTicks, SetShowTicks, v.toBool())
    case 253:
        // On a property that is no script the call does nothing.
        if (script)
            ScriptService()->OpenScriptEditor(script);
        return QVariant();
    case 254: return p->GetGUID();
    QV_BOOL_ATTR(255, ParseFormula, SetParseFormula)
    }
    return NilResult(AMember);
}

// ---- XPoint, XLine ------------------------------------------------------------------------

XPoint::XPoint(TqvPoint* APoint) : TAutoIntfObject(Intf("IPoint")), FPoint(APoint) {}

// For a point that no list owns: the shared pointer keeps it alive as long as the wrapper. FPoint
// is built from FOwned, so the class must declare FOwned first, as members are initialized in the
// order of their declaration.
XPoint::XPoint(std::shared_ptr<TqvPoint> AOwnedPoint)
    : TAutoIntfObject(Intf("IPoint")), FOwned(std::move(AOwnedPoint)), FPoint(FOwned.get())
{
}

QVariant XPoint::DoInvoke(const TAutoMember& AMember, bool APut, const QVariantList& A)
{
    TqvPoint* p = FPoint.Get();
    switch (AMember.DispID) {
    // Points hold floats but the client reads doubles, so a written 0.1 reads back as about
    // 0.100000001.
    case 201: return Attribute(APut, A, [&] { return double(p->Point().X); }, [&](const QVariant& v) { p->SetX(v.toFloat()); });
    case 202: return Attribute(APut, A, [&] { return double(p->Point().Y); }, [&](const QVariant& v) { p->SetY(v.toFloat()); });
    QV_ENUM_ATTR(203, 3, TPointType, PointType, SetPointType)
    }
    return NilResult(AMember);
}

#undef QV_TEXT_ATTR
#undef QV_BOOL_ATTR
#undef QV_ENUM_ATTR
#undef QV_KIND_ATTR

XLine::XLine(TqvPoint* APoint1, TqvPoint* APoint2) : TAutoIntfObject(Intf("ILine")), FPoint1(APoint1), FPoint2(APoint2) {}

// As with an owned XPoint, both shared pointers must be declared before the references that are
// built from them.
XLine::XLine(std::shared_ptr<TqvPoint> APoint1, std::shared_ptr<TqvPoint> APoint2)
    : TAutoIntfObject(Intf("ILine")), FOwned1(std::move(APoint1)), FOwned2(std::move(APoint2)), FPoint1(FOwned1.get()),
      FPoint2(FOwned2.get())
{
}

// DispID 201 gives the first point and any other id the second.
QVariant XLine::DoInvoke(const TAutoMember& AMember, bool, const QVariantList&)
{
    const bool first = AMember.DispID == 201;
    const std::shared_ptr<TqvPoint>& owned = first ? FOwned1 : FOwned2;
    TqvPoint* p = first ? FPoint1.Get() : FPoint2.Get();
    // Tested here because the line refers to two points, and one may be gone while the other
    // remains.
    if (!p)
        return AutoNil();
    // An owned point is passed on as a shared pointer, so the XPoint stays usable after the line
    // is gone.
    return owned ? AutoResult<XPoint>(owned) : AutoResult<XPoint>(p);
}

// ---- XSelectionList ------------------------------------------------------------------------

XSelectionList::XSelectionList() : TAutoIntfObject(Intf("ISelectionList"))
{
    // The selection is copied when the wrapper is made: what the user selects later does not
    // change this list. Without a form list it stays empty.
    TqvSimpleTreeObjectList list;
    if (IqvFormBroadcaster* forms = qvFormList())
        forms->GetSelectedObjects(&list);
    for (int i = 0; i < list.Count(); ++i)
        FList.emplace_back(list.GetItem(i));
}

XSelectionList::XSelectionList(const std::vector<TqvTreeObject*>& AObjects) : TAutoIntfObject(Intf("ISelectionList"))
{
    for (TqvTreeObject* o : AObjects)
        FList.emplace_back(o);
}

XSelectionList::~XSelectionList() = default;

QVariant XSelectionList::DoInvoke(const TAutoMember& AMember, bool, const QVariantList& A)
{
    // Only 202 asks for the count; any other id is taken as an item read by index.
    if (AMember.DispID == 202)
        return Count();
    const int64_t i = A.value(0).toLongLong();
    // The range test comes before the cast to size_t, which would turn -1 into a huge index. An
    // entry whose object is null gives nil but keeps its place, so the other indexes do not shift.
    return ItemResult(i >= 0 && i < Count() ? FList[size_t(i)].Get() : nullptr);
}
