#pragma once
// The pages panel's tree list: rows painted with the page and takeoff icons,
// row buttons acting at once, and drops of items, templates and plan files.
#include <QImage>
#include <functional>

#include "shell/qvcxTreeList.h"

class TqvPage;

// The main window's toolbar pictures the rows draw with.
enum : int {
    iiScaledHorz = 142,
    iiScaledVert = 143,
    iiScaledBoth = 144,
    iiLightBulbOn = 119,
    iiLightBulbOff = 120,
    iiDigitizerOn = 71,
    iiDigitizerOff = 72,
    iiAnnotationOn = 22,
    iiRecording = 36,
    iiRecord = 37,
    iiAlignOverlay = 28,
};
// By X scaled and Y scaled (-1 when neither), and by a Boolean.
extern const int iiScaled[2][2];
extern const int iiLightBulb[2];
extern const int iiDigitizer[2];
extern const int iiAnnotation[2];

// The toolbar picture at the index; a drawn stand-in for the pictures the
// rows use when the program has none.
QImage PagesRowImage(int AIndex);

class TqvPagesTreeList : public TqvcxTreeList
{
    Q_OBJECT
public:
    explicit TqvPagesTreeList(QWidget* AOwner = nullptr);
    ~TqvPagesTreeList() override;

    enum { colName = 0, colNote = 1, colColor = 2, colIcon = 3 };
    // The left strip of a row: the record and overlay buttons.
    static constexpr int cLeftStripWidth = 17;

    // The panel's selection-changed handler, run after a middle click on a row.
    std::function<void()> OnSelectionChanged;

    // The node's object when it is a page, else the nearest ancestor node's
    // page; nil when none.
    TqvPage* GetParentPageOfNode(const TqvcxTreeListNode* ANode) const;
    // The texts a row writes: its name (a folder with its pages count) and
    // its quantity (empty for a zero or unassigned value).
    QString RowNameText(const TqvcxTreeListNode* ANode) const;
    QString RowQuantityText(const TqvcxTreeListNode* ANode) const;
    // The recording tool records the node's takeoff item and the node's
    // parent is the active page.
    bool RecordingOnActivePage(const TqvcxTreeListNode* ANode) const;
    // Where the last mouse button went down, in viewport coordinates.
    QPoint MouseDownPos() const { return FMouseDownPos; }
    // The column under a viewport point, -1 when none.
    int ColumnAt(const QPoint& APos) const;

    // ---- Drops ------------------------------------------------------------------
    void ValidateDragHitSpot(TqvcxTreeListNode* ADragNode, TqvcxTreeListNode* AHitNode,
                             THitSpots& AllowedSpots) override;
    void ValidateDragFiles(const QStringList& AFileList, bool& Allow) override;
    void ValidateDragFilesHitSpot(TqvcxTreeListNode* AHitNode, THitSpots& AllowedSpots) override;
    void FilesDropped(const QStringList& AList, TqvTreeObject* AParent, THitSpot AHitSpot) override;
    // A drag over the list: from another tree list (the templates panel) a
    // part or assembly onto a takeoff item or section; from this list the
    // node drag of the base.
    void DragOver(QObject* ASource, const QPoint& APos, bool ALeaving, bool& Accept) override;
    // The drop: a template from another tree list, takeoff items reordered
    // under their page, anything else moved by the base.
    void DragDrop(QObject* ASource, const QPoint& APos) override;
    // Whether a drag from ASource over APos is a template drop.
    bool AcceptsTemplateFrom(QObject* ASource, const QPoint& APos) const;
    // Copies the template under the target and runs the copy's new-object
    // handling ("Pages Sidebar") and its "OnApplied" script.
    void DropTemplate(TqvTreeObject* ATemplate, TqvTreeObject* ATarget);

protected:
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    bool viewportEvent(QEvent* AEvent) override;
    void drawRow(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
    void dragMoveEvent(QDragMoveEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;

private:
    // The row buttons; true when the press was taken.
    bool RowMouseDown(const QPoint& APos);
    bool LeftStripClick(TqvcxTreeListNode* ANode, TqvTreeObject* AObject);
    bool IconClick(TqvcxTreeListNode* ANode, TqvTreeObject* AObject);
    bool ColorClick(TqvcxTreeListNode* ANode, TqvTreeObject* AObject);
    bool NoteClick(TqvTreeObject* AObject);
    // Takeoff items dropped within their page: the nodes move and every
    // item under the page gets its place as page key.
    void MoveTakeoffNodes(TqvcxTreeListNode* ATarget, THitSpot ASpot);
    QRect CellRect(int AColumn, const QRect& ARow) const;

    QPoint FMouseDownPos;
    // The pointer over the viewport; (-1, -1) when outside.
    QPoint FMousePos{-1, -1};
    // A file drag over a row that takes files only as white space.
    bool FFilesOnWhiteSpace = false;
};
