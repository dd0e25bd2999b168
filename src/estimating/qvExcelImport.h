#pragma once
// Linked template workbooks: a prepared workbook's marked cell comments
// become takeoff items of the open job, and the workbook is told which item
// each comment stands for.
//
// A comment takes part when its key=value lines (the alternative text of its
// shape, else its own text) hold QVData exactly "True". Its item is
// Takeoff\<workbook file>\<sheet>\[TargetFolder, else Folder]\<Name>, each
// level found by name or created; the item's class comes from DigitizerType
// (0 Area, 1 Linear, 2 Segment, 3 Count, any other whole number Folder). Its
// number property PropertyName ("Qty", group "Item") gets the formula
// PropertyFormula ("[Takeoff]"); a PropertyName of the item's own record
// ("Name", "GUID", "Type", "OrderIndex"), of an event script, or of a
// property the item holds that is no number property refuses the whole
// import. The comment gains Path = the item's GUID,
// its cell the value 0, and the workbook's "QV9Connected" becomes false.
#include <QString>

class TqvTreeObject;

// A name read from a workbook as one object name: "\" and control
// characters become "_", the ends are trimmed, and a name of dots only has
// its dots replaced (".." would name the parent).
QString ImportedObjectName(const QString& AText);

// Imports the workbook into the open job in the change group "Import Excel
// Templates", the job in one update and the broadcaster's messages locked.
// Every marked comment is checked before anything is made: a bad one, a
// legacy workbook or an unreadable one refuses the whole import with a
// message, the job and the file untouched. Errors are shown and logged as
// "Error Importing from Excel", a line break and the message. Returns
// whether the import ran to its end. Without an open job nothing happens.
bool ImportExcelTemplate(const QString& AFileName);
