#pragma once
// Trimming segment sticks to areas: each stick keeps the pieces that lie
// inside the area and outside its cut-outs; pieces beyond the first become
// new sticks of the item.
class TqvArea;
class TqvAreaSection;
class TqvSection;
class TqvSegment;

// Trims every stick of ASegment (its sections at the start) to AArea and its
// cut-outs. A stick wholly outside keeps its section without points.
void TrimSegmentToAreaSection(TqvAreaSection* AArea, TqvSegment* ASegment);
// The same against all area sections of AArea at once: an end stays when it
// lies inside any of them.
void TrimSegmentToArea(TqvArea* AArea, TqvSegment* ASegment);
// Appends to ASegmentSection a point at every crossing of its first two
// points with the outline of AAreaSection (an area section or a cut-out),
// the closing edge included; nothing for fewer than two points.
void AddIntersectPoints(TqvSection* AAreaSection, TqvSection* ASegmentSection);
