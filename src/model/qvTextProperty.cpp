/*
 * Computes the results of the text-like property kinds and registers the identifiers each answers
 * to. The base Calculate turns a formula into text or a script result and appends the Adjust text;
 * the other kinds inherit it unchanged, except the type kind. That one first gets a name the same
 * way, then looks up the type object and follows its inheritance chain to make sure the owner is
 * not in it.
 */
#include "model/qvTextProperty.h"

#include "model/qvNumberProperty.h"
#include "model/qvObjectPaths.h"
#include "model/qvTreeObjects.h"

#include <QSet>

const QString cTypeLoopbackError = QStringLiteral("error (loopback)");

namespace {
// Replaces the list's former content rather than adding to it. The identifiers are read as
// Latin-1, so other characters cannot be used in them.
void SetTextIds(QStringList& AList, std::initializer_list<const char*> AIds)
{
    AList.clear();
    for (const char* s : AIds)
        AList << QString::fromLatin1(s);
}
}

QV_IMPLEMENT_CLASS(TqvTextProperty, TqvProperty)
void TqvTextProperty::GetClassIdentifiers(QStringList& AList) { SetTextIds(AList, {"TextProperty", "TqvTextProperty"}); }
void TqvTextProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetTextIds(AList, {"Text", "TextProperty", "TqvTextProperty"}); }
bool TqvTextProperty::UserSelectable() { return true; }

void TqvTextProperty::Calculate(const QString& AValue, Value& AResult)
{
    if (FExpression)
        CalculateExpressionMode(this, AValue, AResult);
    else
        AResult = Value(AValue);
    // The Adjust text is a plain suffix: "Wall" with Adjust "-A" gives "Wall-A". A script result
    // that is not a string, such as a number, is left alone and keeps its kind.
    if (AResult.IsString() && !Extra().FAdjust.isEmpty())
        AResult = Value(AResult.AsRawString() + Extra().FAdjust);
}

QV_IMPLEMENT_CLASS(TqvMemoProperty, TqvTextProperty)
void TqvMemoProperty::GetClassIdentifiers(QStringList& AList) { SetTextIds(AList, {"MemoProperty", "TqvMemoProperty"}); }
void TqvMemoProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetTextIds(AList, {"Memo", "MemoProperty", "TqvMemoProperty"}); }
bool TqvMemoProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvPathProperty, TqvTextProperty)
void TqvPathProperty::GetClassIdentifiers(QStringList& AList) { SetTextIds(AList, {"PathProperty", "TqvPathProperty"}); }
void TqvPathProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetTextIds(AList, {"Path", "PathProperty", "TqvPathProperty"}); }
bool TqvPathProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvTypeProperty, TqvPathProperty)
void TqvTypeProperty::GetClassIdentifiers(QStringList& AList) { SetTextIds(AList, {"TypeProperty", "TqvTypeProperty"}); }
void TqvTypeProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetTextIds(AList, {"Type", "TypeProperty", "TqvTypeProperty"}); }
bool TqvTypeProperty::UserSelectable() { return true; }

namespace {
// The object the path "\Types\!Find(AName)" names from AOwner, for a name
// without "\", resolved as the path would be (the root's child "Types",
// then its "Find" function given the name up to its first ")") without
// making and splitting that text.
TqvTreeObject* TypeOfName(TqvTreeObject* AOwner, const QString& AName)
{
    // Each step may come up empty (no root, no items, no "Types" child), and the name then simply
    // resolves to no type.
    TqvTreeObject* root = PathRoot(AOwner);
    TqvTreeObjectList* items = root ? root->Items() : nullptr;
    TqvTreeObject* types = items ? items->ByName(QStringLiteral("Types")) : nullptr;
    if (!types)
        return nullptr;
    // The cut mirrors how a path ends the function's argument: for "Door (big) left" the lookup
    // gets "Door (big".
    const qsizetype close = AName.indexOf(QLatin1Char(')'));
    return types->ExecuteFindObjectFunction(QStringLiteral("Find"), close < 0 ? AName : AName.left(close));
}
}

// The result is the type's name, not the object; the lookup serves the loopback test alone. A name
// that resolves to nothing is therefore returned as it is, without an error.
void TqvTypeProperty::Calculate(const QString& AValue, Value& AResult)
{
    TqvTreeObject* owner = Owner();
    if (AValue == QLatin1String("..")) {
        // Without an owner or a parent nothing is assigned, and AResult keeps what the caller
        // passed in.
        if (owner && owner->Parent())
            AResult = Value(owner->Parent()->GetName());
    } else {
        TqvTextProperty::Calculate(AValue, AResult);
    }
    // Read in place: AResult is the caller's own value, which the lookups
    // below cannot reach.
    QString scratch;
    // The name may refer to the text inside AResult, so AResult must not be assigned while the
    // name is still needed. The scratch text is declared outside the expression to outlive it when
    // the result is not a string.
    const QString& name = AResult.IsString() ? AResult.AsRawString() : (scratch = VarToStringDef(AResult, QString()));
    if (name.isEmpty() || !owner)
        return;
    TqvTreeObject* type = name.contains(QLatin1Char('\\')) ? owner->FindObject(name) : TypeOfName(owner, name);
    // The type and the types it inherits from: the owner among them would
    // make the owner inherit from itself.
    QSet<TqvTreeObject*> seen;
    // The set of visited types ends the walk when types inherit from each other in a ring that
    // does not include the owner; without it the loop would not end.
    for (TqvTreeObject* o = type; o && !seen.contains(o); o = o->InheritsFromObject()) {
        // Example: the owner is A and its type B inherits from A. The first pass records B, the
        // second meets A and reports the loopback. An owner naming itself is caught on the first
        // pass.
        if (o == owner) {
            AResult = Value(cTypeLoopbackError);
            return;
        }
        seen.insert(o);
    }
}

QV_IMPLEMENT_CLASS(TqvFileNameProperty, TqvTextProperty)
void TqvFileNameProperty::GetClassIdentifiers(QStringList& AList) { SetTextIds(AList, {"FileNameProperty", "TqvFileNameProperty"}); }
void TqvFileNameProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetTextIds(AList, {"File Name", "FileName", "FileNameProperty", "TqvFileNameProperty"}); }
bool TqvFileNameProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvFolderProperty, TqvTextProperty)
void TqvFolderProperty::GetClassIdentifiers(QStringList& AList) { SetTextIds(AList, {"FolderProperty", "TqvFolderProperty"}); }
void TqvFolderProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetTextIds(AList, {"Folder", "FolderProperty", "TqvFolderProperty"}); }
bool TqvFolderProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvFontNameProperty, TqvTextProperty)
void TqvFontNameProperty::GetClassIdentifiers(QStringList& AList) { SetTextIds(AList, {"FontNameProperty", "TqvFontNameProperty"}); }
void TqvFontNameProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetTextIds(AList, {"Font Name", "FontNameProperty", "TqvFontNameProperty"}); }
bool TqvFontNameProperty::UserSelectable() { return true; }

QV_IMPLEMENT_CLASS(TqvConnectionStringProperty, TqvTextProperty)
void TqvConnectionStringProperty::GetClassIdentifiers(QStringList& AList) { SetTextIds(AList, {"ConnectionStringProperty", "TqvConnectionStringProperty"}); }
void TqvConnectionStringProperty::GetPropertyClassIdentifiers(QStringList& AList) { SetTextIds(AList, {"Connection String", "ConnectionString", "ConnectionStringProperty", "TqvConnectionStringProperty"}); }
bool TqvConnectionStringProperty::UserSelectable() { return true; }
