/*
 * Builds the status line for a running recording and tracks whether such a line is on display.
 * ShowRecordingStatus sets gShown and ClearRecordingStatus resets it, so a repeated clear does
 * nothing.
 */
#include "workspace/tools/qvRecordStatus.h"

#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "pages/qvSections.h"
#include "workspace/tools/qvFloatingHint.h"
#include "workspace/tools/qvRecordTool.h"

QString RecordingStatusText(TmaRecord* ATool)
{
    TqvDrawObject* object = ATool ? ATool->Item() : nullptr;
    if (!object)
        return QString();
    QStringList parts;
    const QString hint = ATool->ToolHint().trimmed();
    if (!hint.isEmpty())
        parts << hint;
    if (TqvSection* section = AsSection(object)) {
        const QStringList names = FloatingHintNames(section);
        for (const QString& name : names) {
            // Names the section has no property for are skipped, and the first one it has ends the
            // search, even if its row is empty. With names A, B and C and no property A, only B
            // can appear.
            if (!section->Properties()->ByName(name))
                continue;
            const QString row = FloatingHintRows(section, {name}).value(0).trimmed();
            if (!row.isEmpty())
                parts << name + QStringLiteral(": ") + row;
            break;
        }
    }
    const QString dimen = ATool->ToolHintDimen().trimmed();
    if (!dimen.isEmpty())
        parts << QStringLiteral("Segment: ") + dimen;
    // Empty parts were never added, so the gap appears only between texts.
    return parts.join(QStringLiteral("    "));
}

namespace {
// Whether the status bar shows a recording's text: only that is cleared when
// the recording has ended, never another command's message.
bool gShown = false;
}

void ShowRecordingStatus(TmaRecord* ATool)
{
    if (!ATool) {
        ClearRecordingStatus();
        return;
    }
    PointerTools()->TakeoffStatusMessage(RecordingStatusText(ATool));
    gShown = true;
}

void ClearRecordingStatus()
{
    if (!gShown)
        return;
    gShown = false;
    PointerTools()->TakeoffStatusMessage(QString());
}
