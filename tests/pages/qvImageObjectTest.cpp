/*
 * Checks the picture annotation: a box of eight points into which a picture is fitted, over a
 * background that starts invisible. The tests build the box through the point list, then look at
 * the pixels drawn, at the hit area, and at how the points follow when a corner moves. Picture,
 * background and selection frame all come from the same Draw call, so each test turns on just the
 * parts it wants to see.
 */
#include "model/qvImageProperty.h"
#include "pages/qvImageObject.h"
#include "pages/qvRasterGraphic.h"
#include "qvAnnotationTestSupport.h"

namespace {

class ImageObjectTest : public AnnotationFixture
{
protected:
    // An image object boxed from (ALeft, ATop) to (ARight, ABottom).
    TqvImage* NewImage(const TFloatRect& ABox)
    {
        auto* o = NewObject<TqvImage>();
        // Gives the object its eight points without any recording. Point 2 is the top right
        // corner, 3 the middle of the right side, 4 the bottom right corner and 5 the middle of
        // the bottom; later checks rely on this order.
        o->GetPoints()->UpdateAs8PointBox(ABox);
        return o;
    }
    static void SetPicture(TqvImage* AObject, int AWidth, int AHeight, QRgb AColor)
    {
        QImage picture(AWidth, AHeight, QImage::Format_RGB32);
        picture.fill(AColor);
        TqvImageProperty::New(TqvImageProperty::StaticClass(), AObject->Properties(), QStringLiteral("Image"),
                              NewBitmapGraphic(picture).get());
    }
};

}

TEST_F(ImageObjectTest, NewImageObjectHasAnInvisibleBackgroundAndAnEightPointBox)
{
    TqvImage* o = NewImage(FloatRect(100, 100, 200, 200));
    EXPECT_EQ(o->Properties()->GetValueString(QStringLiteral("Type"), QString()), QStringLiteral("Image"));
    // 255 is fully transparent and 0 opaque, which is why the Draw below, with no picture set,
    // leaves the buffer white.
    EXPECT_EQ(o->GetTransparency(), 255);
    EXPECT_EQ(o->GetBoxMode(), bm8Point);
    ASSERT_EQ(o->GetPoints()->Count(), 8);
    // The point list keeps the eight points as a box.
    EXPECT_EQ(o->GetPoints()->GetBoxMode(), bm8Point);
    EXPECT_EQ(o->GetPoints()->Items(3)->Point(), (TFloatPoint{200, 150}));
    // A "Box Mode" property still decides.
    TqvImage* plain = NewObject<TqvImage>();
    plain->SetBoxMode(bmNone);
    EXPECT_EQ(plain->GetBoxMode(), bmNone);

    QImage buffer = WhiteBuffer();
    o->Draw(buffer, View(300), false);
    EXPECT_EQ(buffer, WhiteBuffer());

    const TRecordOptions r = o->GetRecordOptions();
    EXPECT_EQ(r.MaxPoints, 4);
    EXPECT_FALSE(r.AllowRecordMorePoints);
    EXPECT_EQ(r.DefaultRecordMode, qvrm8PointBox);
    EXPECT_EQ(r.RecordModesAllowed, TqvRecordModes{qvrm8PointBox});
    EXPECT_EQ(r.MaxPointsAction, mpDone);
    EXPECT_FALSE(r.RequirePageScaled || r.DrawPotentialLastPointLine || r.AllowArcs);
}

TEST_F(ImageObjectTest, PictureIsFittedCentredWithItsAspectRatio)
{
    TqvImage* o = NewImage(FloatRect(100, 100, 200, 200));
    // The box is 100 x 100, so the width sets the scale: 100 / 200 = 0.5, giving a height of 50.
    // The 50 left over is split evenly, 25 above and 25 below.
    SetPicture(o, 200, 100, qRgb(200, 0, 0));
    for (double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        QImage buffer = WhiteBuffer(int(300 * zoom));
        o->Draw(buffer, View(300), false);
        auto at = [&](int x, int y) { return buffer.pixel(int(x * zoom), int(y * zoom)); };
        // Drawn 100 x 50 from y 125 to 175.
        EXPECT_EQ(at(150, 150), qRgb(200, 0, 0));
        EXPECT_EQ(at(101, 126), qRgb(200, 0, 0));
        EXPECT_EQ(at(198, 173), qRgb(200, 0, 0));
        // The strips above and below the picture stay white, as the background is still fully
        // transparent.
        EXPECT_EQ(at(150, 110), qRgb(255, 255, 0xFF));
        EXPECT_EQ(at(150, 190), qRgb(255, 255, 0xFF));
    }
    // A visible background fills the rest of the box.
    o->SetColor(clBlue);
    // The colour alone would change nothing while the transparency is 255.
    o->SetTransparency(0);
    QImage buffer = WhiteBuffer();
    o->Draw(buffer, View(300), false);
    EXPECT_EQ(buffer.pixel(150, 110), qRgb(0, 0, 255));
    EXPECT_EQ(buffer.pixel(150, 150), qRgb(200, 0, 0));
    EXPECT_TRUE(IsWhite(buffer, 150, 205));
}

TEST_F(ImageObjectTest, SelectionFramesTheBoxUnlessHidden)
{
    TqvImage* o = NewImage(FloatRect(100, 100, 200, 200));
    o->SetSelected(true);
    QImage buffer = WhiteBuffer();
    // With true the frame is left out although the object is selected. The buffer is still white
    // afterwards, so it serves for the second Draw.
    o->Draw(buffer, View(300), true);
    EXPECT_EQ(buffer, WhiteBuffer());
    o->Draw(buffer, View(300), false);
    int black = 0, white = 0;
    // Walks 80 pixels of the top edge, keeping 10 away from each corner. Asking for more than 20
    // of each colour shows the mix without tying the test to exact dot lengths.
    for (int x = 110; x < 190; ++x) {
        black += buffer.pixel(x, 100) == qRgb(0, 0, 0);
        white += IsWhite(buffer, x, 100);
    }
    // A dotted white line over a black frame.
    EXPECT_GT(black, 20);
    EXPECT_GT(white, 20);
    EXPECT_TRUE(IsWhite(buffer, 150, 150));
}

TEST_F(ImageObjectTest, HitInsideTheBoxEdgesIncluded)
{
    TqvImage* o = NewImage(FloatRect(100, 100, 200, 200));
    const struct
    {
        // The 1 passed to HitTest gives no margin here: x 200 is still in the box, 200.5 is out.
        TFloatPoint P;
        bool Hit;
    } cases[] = {{{150, 150}, true}, {{100, 100}, true}, {{200, 200}, true}, {{200, 150}, true},
                 {{200.5, 150}, false}, {{150, 99.5}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(o->HitTest(c.P, 1), c.Hit) << c.P.X << "," << c.P.Y;
    // No box yet.
    EXPECT_FALSE(NewObject<TqvImage>()->HitTest({-1, -1}, 1));
}

TEST_F(ImageObjectTest, BoxPointsAreNotLeftInAnUpdateAfterReboxing)
{
    TqvImage* o = NewImage(FloatRect(100, 100, 200, 200));
    TqvPointList* points = o->GetPoints();
    for (int i = 0; i < points->Count(); ++i)
        EXPECT_FALSE(points->Items(i)->Updating()) << "point " << i;
    // The list has an update state of its own besides those of its points, so it is checked
    // separately.
    EXPECT_FALSE(points->Updating());
    // So a later move of a corner boxes the others again.
    points->Items(4)->SetPoint({300, 300});
    // The opposite corner stays at (100, 100), so the box now runs from 100 to 300 both ways and
    // the side middles land on 200.
    EXPECT_EQ(points->Items(3)->Point(), (TFloatPoint{300, 200}));
    EXPECT_EQ(points->Items(5)->Point(), (TFloatPoint{200, 300}));
    EXPECT_EQ(points->Items(2)->Point(), (TFloatPoint{300, 100}));
}
