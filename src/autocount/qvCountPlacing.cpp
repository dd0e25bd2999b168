/*
 * Turns the chosen results of a symbol search into a count with points in the job's tree.
 * PlaceResults first makes or finds the count, then opens a section on the page, writes the search
 * settings as hidden properties and adds the points last. The job it needs can come from
 * CountJobOfPage, and ExistingCountByGUID resolves the count when none is to be made. Put and
 * LockAndHide do the property work here and in StoreWizardGeometry, and a null property passes
 * through both without harm.
 */
#include "autocount/qvCountPlacing.h"

#include "model/qvAlias.h"
#include "model/qvCheckBoxProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "pages/qvCount.h"
#include "pages/qvPage.h"
#include "pages/qvPoints.h"
#include "pages/qvRasterGraphic.h"
#include "pages/qvSections.h"
#include "storage/qvRoot.h"
#include "shell/MainUnit.h"

namespace
{
const QString cGroup = QStringLiteral("ZuriZezir");

// Climbs the parent chain until it meets the root. An object cut off from the tree runs out of
// parents first and gives false, as does a null object.
bool InTree(TqvTreeObject* AObject)
{
    TqvTreeObject* root = Root();
    for (TqvTreeObject* o = AObject; o; o = o->Parent())
        if (o == root)
            return true;
    return false;
}

// The walk starts at AObject itself, so an object counts as its own ancestor.
bool IsAncestor(TqvTreeObject* AAncestor, TqvTreeObject* AObject)
{
    for (TqvTreeObject* o = AObject; o; o = o->Parent())
        if (o == AAncestor)
            return true;
    return false;
}

// A property made with its class and group when missing; its formula set.
TqvProperty* Put(TqvTreeObject* AObject, const QString& AName, TqvClass AClass, const QString& AGroup,
                 const QString& AFormula)
{
    TqvProperty* p = AObject->Properties()->FindOrNew(AName, AClass, AGroup);
    // SetFormula is called only when the text differs, so storing the same value again sets
    // nothing.
    if (p && p->GetFormula() != AFormula)
        p->SetFormula(AFormula);
    return p;
}

void LockAndHide(TqvProperty* AProperty)
{
    if (!AProperty)
        return;
    if (!AProperty->SystemLocked())
        AProperty->SetSystemLocked(true);
    if (!AProperty->SystemHidden())
        AProperty->SetSystemHidden(true);
}
} // namespace

const QStringList& CountTypeNames()
{
    static const QStringList names = {QStringLiteral("Count"), QStringLiteral("Triangle"), QStringLiteral("Diamond"),
                                      QStringLiteral("Plus"), QStringLiteral("Square")};
    return names;
}

// The search is case-sensitive: "Diamond" gives 2, while "diamond" is not found (-1) and becomes
// 0, the same index as "Count".
int CountTypeIndex(const QString& AType)
{
    const int i = CountTypeNames().indexOf(AType);
    return i < 0 ? 0 : i;
}

TFloatPoint ResultCentre(const TqvSearchResult& AResult)
{
    // Dividing by 2.0 keeps the half pixel of an odd size: X 10 with Width 5 gives 12.5.
    return {AResult.X + AResult.Width / 2.0, AResult.Y + AResult.Height / 2.0};
}

TqvTreeObject* CountJobOfPage(TqvPage* APage)
{
    TqvTreeObject* open = Job() ? Job()->LinkedObject() : nullptr;
    if (open && (!APage || IsAncestor(open, APage)))
        return open;
    TqvTreeObject* root = Root();
    // Climbs until the grandparent is the root. With root, folder, job, page as the chain, it
    // stops at the job. The null checks end the walk for a page that is outside the tree.
    TqvTreeObject* o = APage;
    while (o && o->Parent() && o->Parent() != root && o->Parent()->Parent() != root)
        o = o->Parent();
    // A page directly under the root or outside the tree has no such ancestor. The open job is
    // then taken, and without one the topmost object reached, which is null for a null page.
    return o && o->Parent() && o->Parent() != root ? o : (open ? open : o);
}

TqvCount* ExistingCountByGUID(const QString& AGUID)
{
    if (AGUID.isEmpty() || !GUIDIndex())
        return nullptr;
    auto* count = dynamic_cast<TqvCount*>(GUIDIndex()->Get(AGUID));
    // A hit in the index is not enough: the object must be a count and must still hang below the
    // root.
    return count && InTree(count) ? count : nullptr;
}

void StoreWizardGeometry(TqvTreeObject* AJob, const QRect& AGeometry)
{
    if (!AJob || !AJob->Properties())
        return;
    const std::pair<const char*, int> values[] = {
        {"ZuriZezir left", AGeometry.left()},
        {"ZuriZezir top", AGeometry.top()},
        {"ZuriZezir width", AGeometry.width()},
        {"ZuriZezir height", AGeometry.height()}};
    for (const auto& [name, value] : values)
        LockAndHide(Put(AJob, QString::fromLatin1(name), TqvNumberProperty::StaticClass(), cGroup, QString::number(value)));
}

TqvSection* PlaceResults(const TqvCountDefinition& ADefinition, TqvPage* APage, TqvTreeObject* AJob,
                         const std::vector<TqvSearchResult>& AShown, const TqvSearchSettings& ASettings,
                         TqvCount** ACount)
{
    if (!APage || !AJob)
        return nullptr;
    TqvCount* count = nullptr;
    if (ADefinition.NewCount)
    {
        TqvTreeObject* takeoff = AJob->Items()->FindOrNew(QStringLiteral("Takeoff"), TqvFolder::StaticClass());
        // An index outside the list falls back to the first name, so Type 7 makes a "Count".
        const QString type = CountTypeNames().value(ADefinition.Type, CountTypeNames().first());
        count = dynamic_cast<TqvCount*>(
            TqvTreeObject::NewAt(TqvCount::StaticClass(), takeoff, type, ADefinition.Name, maIntoBottom));
        // Leaving here keeps ACount and the remembered GUID unchanged, but a "Takeoff" folder made
        // above remains.
        if (!count)
            return nullptr;
        count->SetColor(ADefinition.Color);
        // An unscaled count gets an empty group name and the size "1.0" by "1.0", whatever the
        // definition's texts hold: WidthText "3.5" is then ignored.
        const QString group = ADefinition.Scaled ? QStringLiteral("Size") : QString();
        Put(count, QStringLiteral("Scaled"), TqvCheckBoxProperty::StaticClass(), group,
            ADefinition.Scaled ? QStringLiteral("True") : QStringLiteral("False"));
        Put(count, QStringLiteral("Length"), TqvNumberProperty::StaticClass(), group,
            ADefinition.Scaled ? ADefinition.LengthText : QStringLiteral("1.0"));
        Put(count, QStringLiteral("Width"), TqvNumberProperty::StaticClass(), group,
            ADefinition.Scaled ? ADefinition.WidthText : QStringLiteral("1.0"));
    }
    else
    {
        count = ExistingCountByGUID(ADefinition.ExistingGUID);
        if (!count)
            return nullptr;
        count->SetSelected(true);
    }
    // The GUID and ACount are set before the section is made, so both name the count even when the
    // returned section is null.
    if (MainForm)
        MainForm->sLastAutoCountObjGUID = count->GetGUID();
    if (ACount)
        *ACount = count;

    TqvSection* section = count->NewSection(APage, QString(), false);

    // The search settings kept on the count.
    TqvProperty* sample =
        count->Properties()->FindOrNew(QStringLiteral("ZuriZezir sample"), TqvImageProperty::StaticClass(), cGroup);
    // The cast gives null for a missing property or one of another class, and the sample is then
    // not stored.
    if (auto* image = dynamic_cast<TqvImageProperty*>(sample))
    {
        TqvRasterGraphic bitmap(TBitmapClass(), ASettings.Sample);
        image->SetImage(&bitmap);
    }
    LockAndHide(sample);
    LockAndHide(Put(count, QStringLiteral("ZuriZezir sensitivity"), TqvNumberProperty::StaticClass(), cGroup,
                    QString::number(ASettings.Sensitivity)));
    // These two flags are written as "-1" and "0", unlike "Scaled" above with "True" and "False".
    // On an existing count the settings of this search replace the earlier ones.
    LockAndHide(Put(count, QStringLiteral("ZuriZezir transparency"), TqvCheckBoxProperty::StaticClass(), cGroup,
                    ASettings.Transparency ? QStringLiteral("-1") : QStringLiteral("0")));
    LockAndHide(Put(count, QStringLiteral("ZuriZezir mirror"), TqvCheckBoxProperty::StaticClass(), cGroup,
                    ASettings.Mirror ? QStringLiteral("-1") : QStringLiteral("0")));

    if (section)
    {
        TqvPointList* points = section->GetPoints();
        // A result needs both conditions, so a marked but invalid one gets no point. If none
        // qualifies, the section stays without new points.
        for (const TqvSearchResult& r : AShown)
            if (r.SELECTED && !r.Invalid)
                points->New()->SetPoint(ResultCentre(r));
    }
    return section;
}
