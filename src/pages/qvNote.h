#pragma once
// A note: a text box on a page, held as an eight-point box, filled with its
// colour, framed with its border colour and holding text whose height follows
// the page scale. It can size itself to its text and centre itself on its
// parent draw object (a note under a section is that section's label).
#include "pages/qvDrawObjects.h"

#include <QPainterPath>

enum TqvAlignH { aLeft = 0, aRight = 1, aCenter = 2, aJustify = 3 };

// The alignment a "TextAlignment" text reads as (ignoring case); anything
// unknown is left.
TqvAlignH TextToAlignH(const QString& AText);

// The glyph outlines of AText laid out in ARect (page units) with a font of
// AFontName and height AFontHeight pixels, aligned to the top and
// horizontally by AAlign. CR LF and CR break lines as LF does.
QPainterPath NoteTextOutlines(const QString& AText, const QString& AFontName, int AFontHeight, const QRectF& ARect,
                              TqvAlignH AAlign);

class TqvNote : public TqvDrawObject
{
    QV_CLASS(TqvNote)
public:
    TqvNote();

    // Overrides, in their fixed order.
    void DoChanged(TChangedFlags AFlags) override;
    void OnNew() override;
    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;
    void PropertyRemoved(TqvProperty* AProperty) override;
    void DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection) override;
    TBoxMode GetBoxMode() override { return bm8Point; }
    TRecordOptions ClassRecordOptionsOf() const override { return ClassRecordOptions(); }
    void RecordingDone(bool& GotFreed) override;
    int DefaultTransparencyOf() const override { return DefaultTransparency(); }
    void DrawHighlight(QImage& ABuffer, const TFloatRect& AViewRect) override;
    void AdjustMovePosition(const TFloatPoint& AMousePosition) override;
    bool HitTest(const TFloatPoint& APoint, double AScale) override;
    void PrepareDraw() override;

    static TRecordOptions ClassRecordOptions();
    static int DefaultTransparency();

    QString GetText();
    void SetText(const QString& AValue);
    TqvAlignH GetTextAlignment();
    void SetTextAlignment(TqvAlignH AValue);
    bool GetAutoSize();
    void SetAutoSize(bool AValue);
    bool GetAutoCenter();
    void SetAutoCenter(bool AValue);
    TColor GetBorderColor();
    void SetBorderColor(TColor AValue);

    // Font height in pixels and border width in page units, from the text
    // height in "px" or scaled by the page's vertical scale.
    int FontHeight();
    double BorderWidth();

    void DoAutoSize();
    void DoAutoCenter();
    void FixPoints();

private:
    // The index of the corner opposite point 0: 2 while the box has four points.
    int CornerIndex();
    // The box in buffer pixels, rounded.
    QRect BufferBox(const QImage& ABuffer, const TFloatRect& AViewRect);
    const Value& Cached(Value& ACache, const char* AName);
    // The text's outlines in page units, laid out again only when what
    // shapes them changes: laying out is most of a note's drawing time.
    const QPainterPath& TextOutlines(int AFontHeight, const QRectF& ARect);

    Value FText = varPending();
    Value FTextAlignment = varPending();
    Value FAutoSize = varPending();
    Value FAutoCenter = varPending();
    Value FBorderColor = varPending();
    bool FAutoSized = false;
    bool FAutoSizeing = false;
    bool FAutoCentered = false;
    bool FAutoCentering = false;
    struct TOutlinesKey
    {
        QString Text;
        QString FontName;
        int FontHeight = 0;
        QRectF Rect;
        TqvAlignH Align = aLeft;
        bool operator==(const TOutlinesKey&) const = default;
    };
    TOutlinesKey FOutlinesKey;
    QPainterPath FOutlines;
    bool FOutlinesValid = false;
};
