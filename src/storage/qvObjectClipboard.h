#pragma once
// The object clipboard: copying puts references on the system clipboard as
// plain text (object GUIDs, or owner GUID + "\" + property name, one per
// line); pasting resolves the lines against the live tree and makes deep
// copies at the target inside one change group.
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"

#include <QString>

// The clipboard text behind a small service, so that the model reaches the
// system clipboard without widgets. The default uses the application's
// clipboard when a GUI application exists, else a text kept in the process.
class IqvClipboardService
{
public:
    virtual ~IqvClipboardService() = default;
    virtual QString Text();
    virtual void SetText(const QString& AText);

private:
    QString FText;
};
IqvClipboardService* ClipboardService();
void SetClipboardService(IqvClipboardService* AService);

void CopyObjects(const TqvSimpleTreeObjectList* AList);
void CopyProperties(const TqvSimplePropertyList* AList);

// Appends the objects (properties) the clipboard lines name, in line order;
// lines that name nothing are skipped. The second forms return a new list
// that the caller frees.
void GetClipboardObjects(TqvSimpleTreeObjectList* AList);
TqvSimpleTreeObjectList* GetClipboardObjects();
void GetClipboardProperties(TqvSimplePropertyList* AList);
TqvSimplePropertyList* GetClipboardProperties();

// Copies of the clipboard objects as siblings after AObject (PasteAt) or as
// children of AObject (PasteInto), in one "Paste" change group; the first
// copy, nil when nothing was pasted.
TqvTreeObject* PasteAt(TqvTreeObject* AObject, bool SkipSections = false, bool PasteTakeoffItemIfSection = false);
TqvTreeObject* PasteInto(TqvTreeObject* AObject, bool SkipSections = false,
                         bool PasteTakeoffItemIfSection = false);

// Copies of the clipboard properties after AProp in its list and group, or
// into AObject's properties in the group AGroup; the first copy or nil.
TqvProperty* PastePropertiesAt(TqvProperty* AProp);
TqvProperty* PastePropertiesAt(TqvTreeObject* AObject, const QString& AGroup);
