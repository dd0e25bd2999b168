// Placing the marked results of a symbol search: one section of a new or an
// existing count on the searched page with a point at the centre of every
// marked, valid result shown, the search settings kept on the count and the
// wizard's geometry on the job, all in the change group "New Count".
#pragma once

#include "autocount/qvSearchResultTable.h"
#include "pages/qvColors.h"
#include "pages/qvGeometry.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

class TqvCount;
class TqvPage;
class TqvSection;
class TqvTreeObject;

// The count types by their index.
const QStringList& CountTypeNames();
// The index of a "Type" text (exact); any other text gives 0.
int CountTypeIndex(const QString& AType);

// The count definition of the wizard's count page.
struct TqvCountDefinition
{
    bool NewCount = true;
    QString Name = QStringLiteral("New Count");
    TColor Color = TColor(0x808000);
    int Type = 0;
    bool Scaled = true;
    QString WidthText = QStringLiteral("1.0");
    QString LengthText = QStringLiteral("1.0");
    // The existing count's GUID (existing-count mode).
    QString ExistingGUID;
};

// What the search ran with, kept on the count.
struct TqvSearchSettings
{
    QImage Sample;
    int Sensitivity = 55;
    bool Transparency = true;
    bool Mirror = true;
};

// The centre of a result's rectangle in page pixels.
TFloatPoint ResultCentre(const TqvSearchResult& AResult);

// The job a page belongs to: the open job when the page lies in it, else the
// page's ancestor directly under the root's job folder (or its top object).
TqvTreeObject* CountJobOfPage(TqvPage* APage);
// A count of the job by its GUID, nil when it no longer exists in the tree.
TqvCount* ExistingCountByGUID(const QString& AGUID);

// The wizard's left, top, width and height on the job ("ZuriZezir left" ...),
// system-locked and hidden. Runs inside the caller's change group.
void StoreWizardGeometry(TqvTreeObject* AJob, const QRect& AGeometry);

// PlaceNewObjectsOnPage, inside a group the caller opened: the count (new,
// at the bottom of the job's "Takeoff", made when missing; or the existing
// one, which must exist), one section on the page, the "ZuriZezir"
// properties and the points of AShown's marked, valid results. Returns the
// section; ACount receives the count.
TqvSection* PlaceResults(const TqvCountDefinition& ADefinition, TqvPage* APage, TqvTreeObject* AJob,
                         const std::vector<TqvSearchResult>& AShown, const TqvSearchSettings& ASettings,
                         TqvCount** ACount = nullptr);
