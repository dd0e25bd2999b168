/*
 * Checks how a dimension is recorded, laid out, drawn, hit and confirmed on a page scaled in feet.
 * NewDimension builds an object straight from a point list, so the drawing tests need no simulated
 * clicks, while the recording tests call RecordingDone or MaxPointsRecorded themselves, as the
 * last step of a recording. Layout gives the computed geometry and text, and Draw is checked
 * through the pixels it leaves in a white or black buffer. Calls that may delete the dimension are
 * followed by a lookup through its GUID, taken beforehand, because the pointer may no longer be
 * valid.
 */
#include "model/qvPropertyKinds.h"
#include "pages/qvDimension.h"
#include "qvAnnotationTestSupport.h"

namespace {

class DimensionTest : public AnnotationFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the scale calls below already use Page.
        AnnotationFixture::SetUp();
        // 48 image pixels per foot.
        Page->SetScaleX(48);
        Page->SetScaleUnits(QStringLiteral("FT"));
    }
    TqvDimension* NewDimension(const TArrayOfFloatPoint& APoints)
    {
        auto* d = NewObject<TqvDimension>(APoints);
        // Line and text get different colours so that the pixel checks can tell one from the
        // other.
        d->SetColor(clRed);
        d->SetTextColor(clBlue);
        d->SetTextHeight(0.25);
        return d;
    }
    // Looks the object up by GUID instead of touching its pointer, so it can be asked after a call
    // that may have deleted the object.
    bool Alive(const QString& AGUID) { return GUIDIndex()->Get(AGUID) != nullptr; }
};

}

TEST_F(DimensionTest, NewDimensionIsTypedAndRecordsTwoClicksOnAScaledPage)
{
    TqvDimension* d = NewDimension({});
    EXPECT_EQ(d->Properties()->GetValueString(QStringLiteral("Type"), QString()), QStringLiteral("Dimension"));
    EXPECT_EQ(d->GetBoxMode(), bmNone);
    // A recording takes exactly two clicks, point to point, and then starts the next dimension.
    const TRecordOptions r = d->GetRecordOptions();
    EXPECT_EQ(r.MaxPoints, 2);
    EXPECT_FALSE(r.AllowRecordMorePoints);
    EXPECT_EQ(r.DefaultRecordMode, qvrmPointToPoint);
    EXPECT_EQ(r.RecordModesAllowed, TqvRecordModes{qvrmPointToPoint});
    EXPECT_EQ(r.MaxPointsAction, mpStartNew);
    EXPECT_TRUE(r.RequirePageScaled);
    EXPECT_FALSE(r.DrawPotentialLastPointLine);
    EXPECT_FALSE(r.AllowArcs);
    // A type given at creation stays.
    auto* typed = TqvDrawObject::NewOnPage<TqvDimension>(Page, Page, QString(), QStringLiteral("Scale Dimension"));
    EXPECT_EQ(typed->Properties()->GetValueString(QStringLiteral("Type"), QString()), QStringLiteral("Scale Dimension"));
}

TEST_F(DimensionTest, DrawsTheLineTicksOneScaleUnitLongAndTheScaledLength)
{
    // The 96 image pixels between the ends make 2 feet at 48 pixels per foot, the value the text
    // must show.
    TqvDimension* d = NewDimension({{100, 100}, {196, 100}});
    QImage buffer = WhiteBuffer();
    d->Draw(buffer, View(300), false);
    const QRgb red = qRgb(255, 0, 0);
    for (int x = 101; x <= 195; ++x)
        ASSERT_EQ(buffer.pixel(x, 100), red) << "x " << x;
    // The ticks run 24 image pixels either side of each end.
    for (int x : {100, 196}) {
        // Rows 77 and 123 lie 23 pixels from the line, just inside the tick's reach of 24; rows 60
        // and 140 lie 40 away, well past it. Both ticks together with their halves span 48 pixels,
        // one foot.
        EXPECT_EQ(buffer.pixel(x, 77), red) << x;
        EXPECT_EQ(buffer.pixel(x, 123), red) << x;
        EXPECT_TRUE(IsWhite(buffer, x, 60)) << x;
        EXPECT_TRUE(IsWhite(buffer, x, 140)) << x;
    }

    TqvDimensionLayout l;
    ASSERT_TRUE(d->Layout(buffer.size(), View(300), l));
    EXPECT_EQ(l.Text, d->MeasurementToString(2));
    // A nearby length must read differently, otherwise a coarse rounding could make the check
    // above pass by accident.
    EXPECT_NE(l.Text, d->MeasurementToString(1.9));
    EXPECT_EQ(l.TextPoint, (TPoint{148, 100}));
    // Text height 0.25 ft at 48 px per foot.
    EXPECT_EQ(l.FontHeight, 12);
    // Text written in the text colour above the line.
    bool blue = false;
    // Searches only above the line, around its middle at x = 148. Asking for low red as well as
    // high blue rules out white paper and the red line, and the loose limits allow for smoothed
    // glyph edges.
    for (int y = 80; y < 100 && !blue; ++y)
        for (int x = 110; x < 190 && !blue; ++x)
            blue = qBlue(buffer.pixel(x, y)) > 200 && qRed(buffer.pixel(x, y)) < 100;
    EXPECT_TRUE(blue);

    // Zoomed in twice: the same placement in buffer pixels, font twice as high.
    ASSERT_TRUE(d->Layout(QSize(300, 300), View(150), l));
    // View(150) shows half the image width in the same 300 pixels, so image point 100 lands on
    // 200, the 48 pixel tick becomes 96 and the 12 pixel font 24.
    EXPECT_EQ(l.P1, (TPoint{200, 200}));
    EXPECT_EQ(l.Ticks[0].StartPoint.Y - l.Ticks[0].EndPoint.Y, -96);
    EXPECT_EQ(l.FontHeight, 24);
}

TEST_F(DimensionTest, TextTurnsUprightAndHangsBelowItsPointWhenDrawnRightToLeft)
{
    // Angles are in tenths of a degree, counted anticlockwise. A line that would put the text
    // upside down gets a half turn added and is not wrapped: 1800 becomes 3600 and 2250 becomes
    // 4050. Its alignment changes from bottom to top with it. Straight down, at 2700, is not
    // turned.
    const struct
    {
        const char* Name;
        TFloatPoint From, To;
        int Angle;
        Qt::Alignment Align;
    } cases[] = {
        {"left to right", {100, 100}, {196, 100}, 0, Qt::AlignHCenter | Qt::AlignBottom},
        {"right to left", {196, 100}, {100, 100}, 3600, Qt::AlignHCenter | Qt::AlignTop},
        {"up to the right", {100, 196}, {196, 100}, 450, Qt::AlignHCenter | Qt::AlignBottom},
        {"down to the left", {196, 100}, {100, 196}, 4050, Qt::AlignHCenter | Qt::AlignTop},
        {"straight down", {100, 100}, {100, 196}, 2700, Qt::AlignHCenter | Qt::AlignBottom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TqvDimension* d = NewDimension({c.From, c.To});
        TqvDimensionLayout l;
        ASSERT_TRUE(d->Layout(QSize(300, 300), View(300), l));
        EXPECT_EQ(l.TextAngle, c.Angle);
        EXPECT_EQ(l.TextAlign, c.Align);
        EXPECT_EQ(l.Text, d->MeasurementToString(Distance(c.From, c.To, 48, 48)));
    }
}

TEST_F(DimensionTest, NothingIsDrawnWithoutTwoPointsOrWithBothEndsAtTheOrigin)
{
    const struct
    {
        const char* Name;
        TArrayOfFloatPoint Points;
        bool Drawn;
    } cases[] = {
        {"no points", {}, false},
        {"one point", {{50, 50}}, false},
        {"both ends at the origin", {{0, 0}, {0, 0}}, false},
        {"first and last at the origin", {{0, 0}, {100, 100}, {0, 0}}, false},
        {"only the first at the origin", {{0, 0}, {100, 100}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TqvDimension* d = NewDimension(c.Points);
        // Selected on purpose: the selection line must stay away too when there is nothing to
        // draw.
        d->SetSelected(true);
        QImage buffer = WhiteBuffer();
        d->Draw(buffer, View(300), false);
        EXPECT_EQ(buffer != WhiteBuffer(), c.Drawn);
        d->SetSelected(false);
    }
}

TEST_F(DimensionTest, SelectionShowsADottedWhiteLineUnlessHidden)
{
    TqvDimension* d = NewDimension({{100, 100}, {196, 100}});
    d->SetSelected(true);
    auto whiteOnLine = [&](bool AHide) {
        QImage buffer = WhiteBuffer();
        // On black, white pixels can only come from the selection line. The loop in this lambda
        // samples 80 pixels of the row, so a solid line would count 80 and a dotted one falls
        // between the limits below.
        buffer.fill(Qt::black);
        d->Draw(buffer, View(300), AHide);
        int white = 0;
        for (int x = 110; x < 190; ++x)
            white += buffer.pixel(x, 100) == qRgb(255, 255, 255);
        return white;
    };
    const int shown = whiteOnLine(false);
    EXPECT_GT(shown, 20);
    EXPECT_LT(shown, 60); // dotted, not solid
    EXPECT_EQ(whiteOnLine(true), 0);
}

TEST_F(DimensionTest, HitWithinFourBufferPixelsAtAnyZoom)
{
    TqvDimension* d = NewDimension({{100, 100}, {196, 100}, {196, 200}});
    // Dividing by the scale turns buffer pixels into image pixels. At scale 2 the hit lies 1.5
    // image pixels off the line and the miss 2.5; at 0.5 they lie 6 and 10 off.
    for (double scale : {1.0, 2.0, 0.5}) {
        SCOPED_TRACE(scale);
        EXPECT_TRUE(d->HitTest({150, 100 + 3 / scale}, scale));
        EXPECT_FALSE(d->HitTest({150, 100 + 5 / scale}, scale));
        // Every consecutive pair counts.
        EXPECT_TRUE(d->HitTest({196 - 3 / scale, 150}, scale));
        EXPECT_FALSE(d->HitTest({196 - 5 / scale, 150}, scale));
    }
    // A single point has no segment, so even a click right on it misses.
    EXPECT_FALSE(NewDimension({{100, 100}})->HitTest({100, 100}, 1));
}

TEST_F(DimensionTest, RecordingThatEndsAfterOneClickLeavesNoDimension)
{
    const struct
    {
        const char* Name;
        TArrayOfFloatPoint Points;
        bool Kept;
    } cases[] = {
        {"no click", {}, false},
        {"one click", {{10, 10}}, false},
        {"two clicks", {{10, 10}, {60, 10}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TqvDimension* d = NewDimension(c.Points);
        const QString guid = d->GetGUID();
        // Starts as true so that the kept case passes only if RecordingDone clears it.
        bool freed = true;
        d->RecordingDone(freed);
        EXPECT_EQ(freed, !c.Kept);
        EXPECT_EQ(Alive(guid), c.Kept);
        EXPECT_EQ(Page->Items()->ByName(QStringLiteral("New Dimension")) != nullptr, c.Kept);
        if (c.Kept)
            d->Delete();
    }
}

TEST_F(DimensionTest, ConfirmationAskedOnlyWhenTheSettingIsOnAndRefusalDeletes)
{
    const struct
    {
        const char* Name;
        bool Confirm;
        bool Answer;
        bool Asked;
        bool Kept;
    } cases[] = {
        {"setting off", false, false, false, true},
        {"confirmed", true, true, true, true},
        {"refused", true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SetSetting(QStringLiteral("ConfirmDimensions"), Value(c.Confirm), TqvCheckBoxProperty::StaticClass());
        Dialogs.Answer = c.Answer;
        Dialogs.Confirmations.clear();
        TqvDimension* d = NewDimension({{10, 10}, {60, 10}});
        const QString guid = d->GetGUID();
        // May delete the dimension when the answer is no, so from here on only the GUID is used
        // until the object is known to be alive.
        d->MaxPointsRecorded();
        EXPECT_EQ(Dialogs.Confirmations.size(), c.Asked ? 1 : 0);
        EXPECT_EQ(Alive(guid), c.Kept);
        if (c.Kept)
            d->Delete();
    }
    // Without a workspace the dimension counts as confirmed.
    SetPageObjectDialogs(nullptr);
    TqvDimension* d = NewDimension({{10, 10}, {60, 10}});
    const QString guid = d->GetGUID();
    d->MaxPointsRecorded();
    EXPECT_TRUE(Alive(guid));
}
