// The sample a count placed by the symbol count wizard keeps in its hidden
// property "ZuriZezir sample", shown in the wizard's table of existing counts.
#pragma once

#include <QImage>
#include <QString>

class TqvTreeObject;

// The sample columns of one row of the existing-counts table.
struct TExistingCountRow
{
    QString GUID;
    QImage COUNT_SAMPLE;
    bool EMPTY_SAMPLE = false;
};

// Loads the stored sample of the row's count, \Job\Takeoff\<GUID> seen from
// ARoot: its picture, or ANoImage with EMPTY_SAMPLE set when the count keeps
// none. A count that is not found leaves the row as it is. Always true.
bool RetreiveStoredSample(TqvTreeObject* ARoot, TExistingCountRow& ARow, const QImage& ANoImage);
