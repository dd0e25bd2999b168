#pragma once
// The select tool: the tool at the bottom of the stack whenever no other
// tool runs. A press selects what it hits; a held move hands the drag to a
// drag tool (qvDragTools); hovering a section shows its quantities in a
// floating hint; a double click deletes a point, inserts one on an outline
// or opens the properties of what was hit. Esc clears the selection and
// passes through unhandled (see TMouseAction::KeyDown).
#include "pages/qvPoints.h"
#include "workspace/tools/qvMouseAction.h"

class TqvPage;
class TqvTreeObject;

class TmaNone : public TMouseAction
{
public:
    TmaNone() = default;

    void OnMouseMove(bool& Handled) override;
    void OnMouseDown(bool& Handled) override;
    void OnMouseUp() override;
    void CreateFloatingHint() override;
    bool SavePreviousAction() override { return false; }
    void DoubleClick(bool& Handled) override;
    void KeyDown(int& Key, TShiftState Shift, bool& Handled) override;
    QString ToolHint() override { return QString(); }
};

// The job that owns the page (its nearest ancestor of type "Job", else the
// top of its tree); nil without a page.
TqvTreeObject* JobOfPage(TqvPage* APage);
// Clears the selection of that job.
void ClearJobSelection(TqvPage* APage);
// The object whose properties a click or the menu edits: a section stands
// for its nearest ancestor of type "Takeoff Item" when it has one.
TqvTreeObject* ObjectToEdit(TqvTreeObject* AObject);
// Edits the object (its "OnEdit" script or the properties dialog) with the
// default page "Image".
void EditOnPlan(TqvTreeObject* AObject);
// Inserts a point of that kind into the object's outline at the edge that
// ends before point AIndex, at APoint, as one change group "Add Point": the
// object leaves box mode and is selected (a cut-out's section too). The
// point, or nil without an object.
TqvPoint* InsertPointOnEdge(TqvDrawObject* AObject, int AIndex, const TFloatPoint& APoint, TPointType AType);
