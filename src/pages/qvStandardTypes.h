#pragma once
// The standard takeoff types a new data folder starts with: "Area",
// "Linear", "Segment" and "Count" under "\Types", each with its quantity
// formulas, "Qty", "Price Each", "Price Total", a colour drawn from the
// colour cycle and its drawing settings, and the section and label types
// that its sections and area labels take. They are ordinary stored objects:
// the user edits, exports or deletes them like any other type.
#include <QString>

class TqvTreeObject;

// The unit texts of the standard types for a measurement type: "Metric"
// (ignoring case) gives metric units, anything else English ones.
struct TqvStandardUnits
{
    QString Area;
    QString Length;
    QString Each;
};
TqvStandardUnits StandardTypeUnits(const QString& AMeasurementType);
// The unit texts of quantities measured in a scale unit: the English ones
// for "FT" (or none), the metric ones for "M", and for any other unit that
// unit itself ("sq MM", "MM"), which unit conversions read as they stand.
TqvStandardUnits StandardUnitsForScale(const QString& AScaleUnits);
// Quantities carry the unit they were measured in: the standard quantity
// properties of the object ("Area", "Linear Total", "Takeoff", "Qty") whose
// units are one of the standard area or length texts, or the texts of
// AFromUnits (the scale unit the object leaves), take the texts of
// AScaleUnits. Any other property, and any other text, stays as it is.
void FollowScaleUnits(TqvTreeObject* AObject, const QString& AScaleUnits, const QString& AFromUnits = QString());

// Adds the standard types under the root's "\Types" when that folder has no
// child, localized by the setting "Default Measurement Type", and saves them.
// Nothing is recorded for undo. Returns whether it added them.
bool EnsureStandardTypes();

// The rest of a data folder's first-run set, each part saved and recorded
// for no undo:
// - the hidden base types under "\_Types" that the annotations look up
//   ("_All", "_Page Item", "_Note", "_Label", "_Dimension", "_Legend",
//   "_Highlighter"), each one that is missing;
// - the English and metric length units under "\_Units", with their
//   conversion factors, when that folder has no child.
// Returns whether anything was added.
bool EnsureBaseTypesAndUnits();

// Gives the storage's "Templates" folder (made when missing) one template
// tab holding a template of each standard type, when the folder has no tab.
// Returns the tab made, nil when none.
TqvTreeObject* EnsureStandardTemplates(TqvTreeObject* AStorage);
