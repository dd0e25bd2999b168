#pragma once
// Object paths and lookup. The path members of TqvTreeObject (FullPath,
// FindObject, FindProperty, the ancestor and descendant queries) are defined
// in qvObjectPaths.cpp; this header adds the unit routines around them.
//
// A path is a text of segments separated by "\": a child name (trimmed,
// ignoring case), ".." for the parent, "{GUID}" for any object in the GUID
// index, "*Type" for the nearest ancestor of a type, "!Func(params)" for a
// lookup function. A leading "\" (or the root's GUID as first segment) starts
// at the root; "est\Tab\..." starts at a template tab.
#include "model/qvTreeObjects.h"

#include <functional>

// The object that absolute paths start from. The root storage sets itself
// here when it is made (and nil when it goes). While none is set, an absolute
// path starts at the topmost ancestor of the object it is resolved from, so a
// detached tree still resolves within itself. A root that has been destroyed
// reads as nil.
TqvTreeObject* RootObject();
void SetRootObject(TqvTreeObject* ARoot);
// The root seen from AObject: RootObject(), else AObject's topmost ancestor.
TqvTreeObject* PathRoot(const TqvTreeObject* AObject);

// The template tab of that name (ignoring case) in the "Templates" folder of
// any storage under the root's "Storages". Children lists met unloaded are
// loaded, and the list loaded in this call is not searched until the next.
TqvTreeObject* FindTemplateTab(const QString& AName);

// The page of a draw object, nil for any other object. Installed by the page
// objects unit; used by GetAllDrawObjectChildrenOnPage.
using TqvDrawObjectPageQuery = std::function<TqvTreeObject*(const TqvTreeObject*)>;
void SetDrawObjectPageQuery(TqvDrawObjectPageQuery AQuery);

// The text RelativePath and RelativeGUIDPath give between unrelated objects.
inline constexpr char cPathNotFound[] = "Path not found!";
