#pragma once
// Tree objects dragged from the program's tree lists onto a plan view travel
// as an internal MIME type holding their GUIDs: the dragged node's object,
// the objects of every selected node in order, and whether the drag comes
// from the takeoff summary's tree list (whose drops the plan view refuses).
#include <QList>
#include <QString>
#include <QStringList>

class QMimeData;
class QObject;
class TqvTreeObject;

// The MIME type of dragged tree objects.
extern const QString cTreeObjectsMimeType;

struct TqvTreeObjectsDrag
{
    QString Dragged;
    QStringList Selected;
    bool FromSummary = false;
    // The dragged object and the selected ones, as far as they are loaded.
    TqvTreeObject* DraggedObject() const;
    QList<TqvTreeObject*> SelectedObjects() const;
};

// New MIME data (the caller owns it) for a drag of ADragged with the
// selection ASelected, started from the control ASource.
QMimeData* EncodeTreeObjectsMime(TqvTreeObject* ADragged, const QList<TqvTreeObject*>& ASelected,
                                 const QObject* ASource);
// False when the data holds no dragged tree objects.
bool DecodeTreeObjectsMime(const QMimeData* AData, TqvTreeObjectsDrag& ADrag);
// True when the control is (inside) the takeoff summary side panel.
bool IsSummaryControl(const QObject* AControl);

// Node drags of the program's tree lists go on over its other controls: a
// control that takes drops gets the drag's enter, moves, leave and drop with
// the dragged objects' MIME data (installed with the plan views).
void InstallTreeObjectDrags();
