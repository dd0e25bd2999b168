#pragma once
// The Takeoff tab's status text while the recording tool runs: what to click
// next and the running quantity of the object being recorded, so the
// estimator sees the length or area grow with every point.
#include <QString>

class TmaRecord;

// The tool's hint, then the recorded section's first hint quantity with its
// units (its "Hint" property's first name, else its kind's main quantity),
// then the length of the last segment when the object shows one. Empty
// without an object.
QString RecordingStatusText(TmaRecord* ATool);
// Writes the tool's status text to the Takeoff tab's status bar; nil (no
// recording runs) clears what an earlier call wrote.
void ShowRecordingStatus(TmaRecord* ATool);
// Empties the status text a recording wrote; other messages stay.
void ClearRecordingStatus();
