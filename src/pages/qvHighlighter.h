#pragma once
// A highlighter: a translucent felt-tip mark on a page, either a thick stroke
// along its points ("Line") or a filled polygon ("Solid"). The mode is stored
// as the text of "Highlighter Mode" and follows the recording mode.
#include "pages/qvDrawObjects.h"

enum TqvHighlighterMode { hmLine = 0, hmSolid = 1 };
extern const char* const HighlighterModeString[2];

QString HighlighterModeToString(TqvHighlighterMode AMode);
// The first mode whose text sounds like AMode (same four-character Soundex
// code); hmLine when none does.
TqvHighlighterMode StringToHighlighterMode(const QString& AMode);

class TqvHighlighter : public TqvDrawObject
{
    QV_CLASS(TqvHighlighter)
public:
    TqvHighlighter();

    // Overrides, in their fixed order.
    void OnNew() override;
    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;
    void DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection) override;
    bool GetClosed() const override { return FMode == hmSolid; }
    void RecordingModeChanged(TqvRecordMode ARecordMode) override;
    TRecordOptions ClassRecordOptionsOf() const override { return ClassRecordOptions(); }
    bool HitTest(const TFloatPoint& APoint, double AScale) override;
    QString MouseHintText() override { return QString(); }

    static TRecordOptions ClassRecordOptions();

    TqvHighlighterMode Mode() const { return FMode; }
    void SetMode(TqvHighlighterMode AMode);
    // The stroke width in image pixels: "Line Width" as is in the units "px",
    // else in scale units times the page's horizontal scale. A width that is
    // 0, negative or missing counts as 1 unit.
    double PenWidth();

private:
    TqvHighlighterMode FMode = hmLine;
};
