#pragma once
// Turning version-8 estimating items into objects of the tree: the class
// and type of each item, its properties, and for a job its sections with
// their points on the imported pages; for templates the items alone. The
// import wizard derives from TImport8ItemProcessing, which reports progress
// through UpdateLastImportLine and stops when CancelImport is set.
#include "jobs/import8/qvImport8EstItems.h"
#include "model/qvObjects.h"

#include <QHash>
#include <QString>

class TqvTreeObject;
class TMyTreeNode;

// Objects by version-8 GUID (case ignored): the job's pages by page-data
// GUID, the sections by the GUID of the note that labels them. The first
// object added under a GUID is the one found.
class Tqv8GUIDList
{
public:
    void Add(const QString& AGUID, TqvTreeObject* AObject);
    TqvTreeObject* Find(const QString& AGUID) const;
    int Count() const { return int(FMap.size()); }
    void Clear() { FMap.clear(); }

private:
    QHash<QString, TqvTreeObject*> FMap;
};

// The class of the new object and its type (empty: none).
TqvClass Import8ClassOf(const Tqv8EstimatingItem& AItem);
QString Import8TypeOf(const Tqv8EstimatingItem& AItem);
// Creates the object under AParent with that class, type and the item's name.
TqvTreeObject* New8Object(TqvTreeObject* AParent, const Tqv8EstimatingItem& AItem);
// The item's properties and "OrderIndex" on the object; ATemplate makes a
// "Description" a memo property.
void Apply8Properties(TqvTreeObject* AObject, const Tqv8EstimatingItem& AItem, bool ATemplate);
// A version-8 formula with every "[Type]" (any case) as "[Type~]".
QString Import8Formula(const QString& AFormula);

class TImport8ItemProcessing
{
public:
    virtual ~TImport8ItemProcessing() = default;

    // Creates the job object of the node under AParent and, in order, the
    // objects of the nodes below it.
    void Proccess8EstItemNode(TqvTreeObject* AParent, TMyTreeNode* ATreeNode, Tqv8GUIDList& SectionLabelList,
                              const Tqv8GUIDList& OriginalGUIDPageList);
    // Creates the template object of one node under its parent node's object,
    // or under ABaseItem for a top-level node; returns it.
    TqvTreeObject* Proccess8TemplateItemNode(TqvTreeObject* ABaseItem, TMyTreeNode* ATreeNode);

    // Replaces the last line of the import log.
    virtual void UpdateLastImportLine(const QString& AString) {}
    bool CancelImport = false;
};
