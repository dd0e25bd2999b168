#pragma once
// The automation objects that hand model objects to scripts and to other
// programs: XItem (IItem), XProperty (IPropertyObject), XPoint (IPoint),
// XLine (ILine) and XSelectionList (ISelectionList). Each wraps its object
// through a guarded reference: once the object is freed, the wrapper answers
// every reading member with nil, empty text, 0 or false and ignores writes.
// Members are reached by the type library's table (Invoke); the script
// engine and the D-Bus service both call through it.
#include "model/qvObjectGuard.h"
#include "model/qvObjects.h"
#include "scripting/com/qvTypeLibrary.h"

#include <QMetaType>
#include <QVariant>

#include <memory>
#include <vector>

class TqvTreeObject;
class TqvProperty;
class TqvPoint;
class Value;

// A reference-counted automation object answering its interface from the
// type library.
class TAutoIntfObject
{
public:
    explicit TAutoIntfObject(const TAutoInterface& AInterface);
    virtual ~TAutoIntfObject();
    TAutoIntfObject(const TAutoIntfObject&) = delete;
    TAutoIntfObject& operator=(const TAutoIntfObject&) = delete;

    const TAutoInterface& Interface() const { return *FInterface; }
    // Whether the wrapped object still lives.
    virtual bool Assigned() const = 0;

    // Calls a member. AArgs holds one value per parameter in the member's
    // kinds (the caller fills left-out defaults); writing a property passes
    // the new value last. Interface results are new wrappers the caller
    // owns (QVariant of TAutoIntfObject*, nil for none). Exceptions of the
    // model reach the caller.
    QVariant Invoke(const TAutoMember& AMember, bool APut, const QVariantList& AArgs);
    // The result a member gives for a wrapper with nothing to wrap.
    static QVariant NilResult(const TAutoMember& AMember);

protected:
    virtual QVariant DoInvoke(const TAutoMember& AMember, bool APut, const QVariantList& AArgs) = 0;

private:
    const TAutoInterface* FInterface;
};
Q_DECLARE_METATYPE(TAutoIntfObject*)

// A wrapper handed over in a QVariant with shared ownership (the objects
// "Item", "Property" and "Section" that scripts get).
struct TqvAutomationRef
{
    std::shared_ptr<TAutoIntfObject> Object;
};
Q_DECLARE_METATYPE(TqvAutomationRef)

class XItem : public TAutoIntfObject
{
public:
    explicit XItem(TqvTreeObject* AItem);
    bool Assigned() const override { return FItem.Get() != nullptr; }
    TqvTreeObject* Item() const { return FItem.Get(); }

protected:
    QVariant DoInvoke(const TAutoMember& AMember, bool APut, const QVariantList& AArgs) override;

private:
    TqvGuardedRef<TqvTreeObject> FItem;
};

class XProperty : public TAutoIntfObject
{
public:
    explicit XProperty(TqvProperty* AProp);
    bool Assigned() const override { return FProp.Get() != nullptr; }
    TqvProperty* Prop() const { return FProp.Get(); }

protected:
    QVariant DoInvoke(const TAutoMember& AMember, bool APut, const QVariantList& AArgs) override;

private:
    TqvGuardedRef<TqvProperty> FProp;
};

class XPoint : public TAutoIntfObject
{
public:
    // A point of a draw object's list (not owned), or a free-standing point
    // that the wrapper shares with whoever made it.
    explicit XPoint(TqvPoint* APoint);
    explicit XPoint(std::shared_ptr<TqvPoint> AOwnedPoint);
    bool Assigned() const override { return FPoint.Get() != nullptr; }
    TqvPoint* Point() const { return FPoint.Get(); }

protected:
    QVariant DoInvoke(const TAutoMember& AMember, bool APut, const QVariantList& AArgs) override;

private:
    std::shared_ptr<TqvPoint> FOwned;
    TqvGuardedRef<TqvPoint> FPoint;
};

class XLine : public TAutoIntfObject
{
public:
    XLine(TqvPoint* APoint1, TqvPoint* APoint2);
    XLine(std::shared_ptr<TqvPoint> APoint1, std::shared_ptr<TqvPoint> APoint2);
    bool Assigned() const override { return FPoint1.Get() || FPoint2.Get(); }

protected:
    QVariant DoInvoke(const TAutoMember& AMember, bool APut, const QVariantList& AArgs) override;

private:
    std::shared_ptr<TqvPoint> FOwned1, FOwned2;
    TqvGuardedRef<TqvPoint> FPoint1, FPoint2;
};

class XSelectionList : public TAutoIntfObject
{
public:
    // Snapshots the selection: the broadcaster's selected objects of the most
    // recently focused form that reports one.
    XSelectionList();
    // A given list (in order).
    explicit XSelectionList(const std::vector<TqvTreeObject*>& AObjects);
    ~XSelectionList() override;
    bool Assigned() const override { return true; }
    int Count() const { return int(FList.size()); }

protected:
    QVariant DoInvoke(const TAutoMember& AMember, bool APut, const QVariantList& AArgs) override;

private:
    // Guarded: an object deleted after the snapshot reads as nil.
    std::vector<TqvGuardedRef<TqvTreeObject>> FList;
};

// The property class that IItem.NewProperty makes for a PropertyTypes value
// (a number for 0 and every value not listed).
TqvClass AutoPropertyClass(int APropertyType);

// Conversions of a property result, as the property object's ResultAs...
// members give them.
QString AutoResultAsString(const Value& AResult);
double AutoResultAsFloat(const Value& AResult);
int32_t AutoResultAsInteger(const Value& AResult);
// A model value as a variant: Empty invalid, Null a null variant.
QVariant AutoVariantOf(const Value& AValue);

// Makes the wrapper of an interface result in a variant (nil stays nil).
template <class T, class... A>
QVariant AutoResult(A&&... AArgs)
{
    return QVariant::fromValue<TAutoIntfObject*>(new T(std::forward<A>(AArgs)...));
}
inline QVariant AutoNil() { return QVariant::fromValue<TAutoIntfObject*>(nullptr); }
// Takes the wrapper out of an interface result (the caller owns it).
inline TAutoIntfObject* AutoObjectOf(const QVariant& AValue)
{
    return AValue.canConvert<TAutoIntfObject*>() ? AValue.value<TAutoIntfObject*>() : nullptr;
}
