/*
 * Builds tree objects from version-8 estimating items. Both import paths create the object through
 * New8Object, store it in the node's AItem and fill it through Apply8Properties. The job path
 * walks the nodes below by itself and also makes sections and points, for which the page list must
 * be filled beforehand; it fills the section label list as it goes. The template path handles one
 * node per call and finds the parent object through the parent node's AItem, so parents must be
 * processed before their children.
 */
#include "jobs/import8/qvImport8Objects.h"

#include "base/qvWindows.h"
#include "jobs/import8/qvImport8Tree.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"
#include "model/qvTreeObjects.h"
#include "pages/qvArea.h"
#include "pages/qvCount.h"
#include "pages/qvLinear.h"
#include "pages/qvPage.h"
#include "pages/qvSections.h"
#include "pages/qvSegment.h"
#include "pages/qvTakeoffItems.h"

#include <QRegularExpression>

// ---- GUID lists ---------------------------------------------------------------------------------

void Tqv8GUIDList::Add(const QString& AGUID, TqvTreeObject* AObject)
{
    // The upper-case key makes the lookup ignore case. The test is needed because insert would
    // replace the earlier object. The list does not own the objects, so its pointers are good only
    // as long as those live.
    const QString key = AGUID.toUpper();
    if (!FMap.contains(key))
        FMap.insert(key, AObject);
}

TqvTreeObject* Tqv8GUIDList::Find(const QString& AGUID) const
{
    return FMap.value(AGUID.toUpper(), nullptr);
}

// ---- Class, type, properties ---------------------------------------------------------------------

TqvClass Import8ClassOf(const Tqv8EstimatingItem& AItem)
{
    // The digitizer type alone decides the class; parts, assemblies and folders that are not drawn
    // all become plain items and are told apart by Import8TypeOf.
    switch (AItem.DigitizerType) {
    case dgArea: return TqvArea::StaticClass();
    case dgLinear: return TqvLinear::StaticClass();
    case dgSegment: return TqvSegment::StaticClass();
    case dgCount: return TqvCount::StaticClass();
    default: return TqvItem::StaticClass();
    }
}

QString Import8TypeOf(const Tqv8EstimatingItem& AItem)
{
    // Drawn items get no type, since their class already tells them apart. The test relies on the
    // four digitizer values lying together from dgArea to dgCount.
    if (AItem.DigitizerType >= dgArea && AItem.DigitizerType <= dgCount)
        return QString();
    switch (AItem.ItemType) {
    case itPart: {
        // PartType is the index here: 2 gives "Labor", while a value outside 0 to 4, such as 7,
        // gives "Part".
        static const char* const parts[] = {"Other", "Material", "Labor", "Equipment", "Subcontract"};
        return AItem.PartType >= 0 && AItem.PartType <= 4 ? QString::fromLatin1(parts[AItem.PartType])
                                                          : QStringLiteral("Part");
    }
    case itAssembly: return QStringLiteral("Assembly");
    case itFolder: return QStringLiteral("Folder");
    default: return QString();
    }
}

TqvTreeObject* New8Object(TqvTreeObject* AParent, const Tqv8EstimatingItem& AItem)
{
    return TqvTreeObject::New(Import8ClassOf(AItem), AParent, false, Import8TypeOf(AItem), AItem.Name);
}

// Must agree with Apply8Properties, which renames the property "Type" to "Type~"; otherwise
// formulas would refer to a name that is not there. The closing bracket is part of the match, so
// "[TypeCode]" stays, and a second pass over "[Type~]" changes nothing.
QString Import8Formula(const QString& AFormula)
{
    QString r = AFormula;
    return r.replace(QStringLiteral("[Type]"), QStringLiteral("[Type~]"), Qt::CaseInsensitive);
}

namespace {
// The property kind of a version-8 value type; nil when it has none.
TqvClass PropertyClassOf(const Tqv8Property& AProperty, bool ATemplate)
{
    // Comes before the value type, so a template's description becomes a memo even when its value
    // type has no counterpart.
    if (ATemplate && AProperty.Name.compare(QLatin1String("Description"), Qt::CaseInsensitive) == 0)
        return TqvMemoProperty::StaticClass();
    switch (AProperty.ValueType) {
    case vtNumber: return TqvNumberProperty::StaticClass();
    // Expressions are text properties too; Apply8Properties sets the expression flag and language
    // on them afterwards.
    case vtText:
    case vtTemplate:
    case vtExpressionBasic:
    case vtExpressionPascal: return TqvTextProperty::StaticClass();
    default: return nullptr;
    }
}
} // namespace

void Apply8Properties(TqvTreeObject* AObject, const Tqv8EstimatingItem& AItem, bool ATemplate)
{
    TqvPropertyList* props = AObject->Properties();
    for (const auto& source : AItem.Properties) {
        const Tqv8Property& p = *source;
        // "Type" is the type property here.
        const QString name = p.Name.compare(QLatin1String("Type"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Type~")
                                                                                            : p.Name;
        if (name.trimmed().isEmpty())
            continue;
        // A property the object already has keeps its units, locks, input settings and list, and
        // takes over only the formula. That holds even when the value type has no counterpart,
        // since the kind is looked up only for a new property.
        TqvProperty* property = props->ByName(name);
        if (!property) {
            const TqvClass kind = PropertyClassOf(p, ATemplate);
            if (!kind)
                continue; // no counterpart: the formula goes with it
            property = props->New(kind, name, QString());
            // A memo description is never made an expression, whatever its value type says.
            if (!ATemplate || kind != TqvMemoProperty::StaticClass()) {
                if (p.ValueType == vtExpressionBasic || p.ValueType == vtExpressionPascal) {
                    property->SetExpression(true);
                    property->SetExpressionType(p.ValueType == vtExpressionBasic ? etBasic : etPascal);
                }
            }
            property->SetUnits(p.Units);
            property->SetAdjust(p.Adjust);
            property->SetDecimalPlaces(QString::number(p.Digits));
            // inp8None gets the local input type but is not marked as input by the next step. Any
            // other unlisted value leaves the new property's input type as it was created, also
            // not marked as input.
            if (p.InputType == inp8None || p.InputType == inp8StoreLocal)
                property->SetInputType(inpStoreLocal);
            else if (p.InputType == inp8StoreParent)
                property->SetInputType(inpStoreParent);
            property->SetIsInput(p.InputType == inp8StoreLocal || p.InputType == inp8StoreParent);
            property->SetGroup(p.Category);
            property->SetUserLocked(p.Locked);
            property->SetSystemLocked(p.PermanentLocked);
            property->SetSystemHidden(p.Reserved);
            if (!p.ListItems.isEmpty()) {
                property->SetListType(ltSimpleList);
                property->SetSimpleList(p.ListItems);
            }
        }
        // Reached for new and existing properties alike, and for a new one after its expression
        // flag and language are set.
        property->SetFormula(Import8Formula(p.Formula));
    }
    // Runs after the loop, so the item's own index wins over a source property named "OrderIndex".
    TqvProperty* order = props->SetValue(QStringLiteral("OrderIndex"), Value(double(AItem.OrderIndex)),
                                         TqvNumberProperty::StaticClass());
    if (order) {
        order->SetSystemHidden(true);
        order->SetStorageDefinition(true);
    }
}

// ---- Job and template objects ------------------------------------------------------------------------

void TImport8ItemProcessing::Proccess8EstItemNode(TqvTreeObject* AParent, TMyTreeNode* ATreeNode,
                                                  Tqv8GUIDList& SectionLabelList,
                                                  const Tqv8GUIDList& OriginalGUIDPageList)
{
    // Works depth first: the object is made before its children, which are created under it.
    // Cancelling undoes nothing; objects and sections made so far stay in the tree.
    Tqv8EstimatingItem* item = ATreeNode->GetEst8Item();
    const int nodeCount = ATreeNode->Tree()->Count();
    TqvTreeObject* object = New8Object(AParent, *item);
    ATreeNode->AItem = object;
    bool cancelled = false;
    // The sections within an update of the item; the properties after it.
    if (TqvTakeoffItem* takeoff = TqvTakeoffItem::From(object)) {
        // Each BeginUpdate here is paired with an EndUpdate on the normal and the exception path;
        // without the one in the handler, a failure would leave the item in its update state.
        takeoff->BeginUpdate();
        try {
            takeoff->SetColor(item->DrawColor);
            // The item's sections by GUID, for attaching subtracted ones. Unlike Tqv8GUIDList, it
            // compares GUIDs with their case, and the first section under a GUID is kept.
            QHash<QString, TqvSection*> made;
            for (int i = 0; i < item->Sections.Count() && !cancelled; ++i) {
                const Tqv8Section& s = *item->Sections[i];
                UpdateLastImportLine(QStringLiteral("    Processing %1 (Section %2) of %3 estimating items")
                                         .arg(ATreeNode->AbsoluteIndex())
                                         .arg(i)
                                         .arg(nodeCount));
                // Tested right after the progress call, so a cancel set during that call takes
                // effect before the next section is made.
                if (CancelImport) {
                    cancelled = true;
                    break;
                }
                TqvPage* page = AsPage(OriginalGUIDPageList.Find(s.PageGUID));
                if (!page)
                    DebugMessage(QStringLiteral("Original page not found in Proccess8EstItemNode"));
                // A subtracted section finds its base only if the base came earlier in the list.
                // Otherwise base is null and it is made as an ordinary section directly under the
                // item.
                TqvSection* base = s.Subtract ? made.value(s.AttachedToSectionGUID, nullptr) : nullptr;
                TqvDrawObject* drawn =
                    base ? TqvDrawObject::NewOnPage(base->GetSubtractSectionClassOf(), base, page, QString(), QString())
                         : TqvDrawObject::NewOnPage(takeoff->SectionClass(), takeoff, page, QString(), QString());
                auto* section = AsSection(drawn);
                if (!section)
                    continue;
                section->SetVisible(item->Visible);
                // The label list is filled while sections are made, so it is complete only when
                // the whole job has been processed. Sections without a label are left out, as they
                // would all share the empty key.
                if (!s.LabelGUID.isEmpty())
                    SectionLabelList.Add(s.LabelGUID, section);
                if (!made.contains(s.GUID))
                    made.insert(s.GUID, section);
                TqvPointList* points = section->GetPoints();
                // The points' update lies inside the section's, and the two are ended in reverse
                // order on both paths.
                section->BeginUpdate();
                points->BeginUpdate();
                // A lower order index gives a higher value: index 0 gives 2147483647 and index 5
                // gives 2147483642. All sections of one item share the value. The subtraction is
                // done in double, so a negative index cannot overflow an integer.
                try {
                    // Items made first draw on top, as they did.
                    section->Properties()->SetValue(QStringLiteral("ZOrder"),
                                                    Value(2147483647.0 - double(item->OrderIndex)),
                                                    TqvNumberProperty::StaticClass());
                    for (const auto& n : s.Nodes) {
                        TqvPoint* point = points->New();
                        point->SetArcSegmentCount(n->ArcSegmentCount);
                        point->SetArcDegreesPerPoint(n->ArcDegreesPerNode);
                        point->SetPoint({n->X, n->Y});
                        // The number is cast as it is, so TPointType must number its values like
                        // the version-8 node types. A value outside the range leaves the type the
                        // new point came with.
                        if (n->NodeType >= ntNormal && n->NodeType <= ntArcChild)
                            point->SetPointType(TPointType(n->NodeType));
                        // The same holds for the arc type: only these two values are carried over,
                        // by number.
                        if (n->ArcNodeType == anSegments || n->ArcNodeType == anDegrees)
                            point->SetArcPointType(TArcPointType(n->ArcNodeType));
                    }
                } catch (...) {
                    points->EndUpdate();
                    section->EndUpdate();
                    throw;
                }
                points->EndUpdate();
                section->EndUpdate();
            }
        } catch (...) {
            takeoff->EndUpdate();
            throw;
        }
        takeoff->EndUpdate();
    }
    // Tested only here, after EndUpdate has run. A cancelled item keeps the sections it has but
    // gets no properties and no children.
    if (cancelled)
        return;
    Apply8Properties(object, *item, false);
    for (int i = 0; i < ATreeNode->Count(); ++i) {
        TMyTreeNode* child = ATreeNode->Item(i);
        UpdateLastImportLine(
            QStringLiteral("    Processing %1 of %2 estimating items").arg(child->AbsoluteIndex()).arg(nodeCount));
        // A cancel inside a child's call returns only from that call; each level above then stops
        // at this test. CancelImport must therefore stay set until the outermost call has
        // returned.
        if (CancelImport)
            return;
        Proccess8EstItemNode(object, child, SectionLabelList, OriginalGUIDPageList);
    }
}

TqvTreeObject* TImport8ItemProcessing::Proccess8TemplateItemNode(TqvTreeObject* ABaseItem, TMyTreeNode* ATreeNode)
{
    // A top-level node has no parent node. A parent node without an object yet also leads to
    // ABaseItem, so a child processed too early would land at the top level.
    TqvTreeObject* parent = ATreeNode->Parent() ? ATreeNode->Parent()->AItem : ABaseItem;
    if (!parent)
        parent = ABaseItem;
    Tqv8EstimatingItem* item = ATreeNode->GetEst8Item();
    TqvTreeObject* object = New8Object(parent, *item);
    ATreeNode->AItem = object;
    // The properties are set within one update, which is ended before an exception is passed on.
    // The object and the node's link to it remain in that case.
    object->BeginUpdate();
    try {
        Apply8Properties(object, *item, true);
    } catch (...) {
        object->EndUpdate();
        throw;
    }
    object->EndUpdate();
    return object;
}
