// Hover hints and textures of draw objects: the last segment's length (an
// arc counts whole), hint scripts that run once until invalidated, and the
// texture picture on white.
#include "model/qvImageProperty.h"
#include "model/qvScriptProperty.h"
#include "model/qvTextProperty.h"
#include "pages/qvGraphic.h"
#include "pages/qvRasterGraphic.h"
#include "qvAnnotationTestSupport.h"

#include <memory>

namespace {

class MouseHintTest : public AnnotationFixture
{
protected:
    void SetUp() override
    {
        AnnotationFixture::SetUp();
        // The base SetUp has to run first, because Page is dereferenced here.
        Page->SetScaleX(100);
    }
};

}

TEST_F(MouseHintTest, ShapeEndingInAnArcHintsTheArcsLengthNotTheChord)
{
    auto* arc = NewObject<TqvTestShape>({{0, 0}, {100, 0}, {150, 50}, {200, 0}});
    // Items counts from zero, so index 2 is (150, 50). With its neighbours (100, 0) and (200, 0)
    // it gives a half circle of radius 50, about 157 long over a chord of 100.
    arc->GetPoints()->Items(2)->SetPointType(ptArc);
    arc->GetPoints()->Items(2)->SetArcSegmentCount(20);
    arc->GetPoints()->ValidateArcs();
    ASSERT_GT(arc->GetPoints()->Count(TPointTypes{ptArcChild}), 0);
    // The generated arc from (100, 0) to (200, 0) as drawn.
    TArrayOfFloatPoint pts;
    arc->GetPoints()->GetPoints(pts, cAllPointTypes);
    double along = 0;
    // Starting at 2 makes pts[1] to pts[2] the first step summed, which leaves out the straight
    // segment from (0, 0) to (100, 0).
    for (size_t i = 2; i < pts.size(); ++i)
        along += Distance(pts[i - 1], pts[i]);
    // Two straight lines through (150, 50) would add up to only about 141, so passing 150 proves
    // that the generated arc points were measured.
    ASSERT_GT(along, 150);

    // Straight shapes of known length serve as references, so the test does not depend on the
    // wording or units of the hint.
    auto* sameLength = NewObject<TqvTestShape>({{0, 0}, {along, 0}});
    auto* chord = NewObject<TqvTestShape>({{0, 0}, {100, 0}});
    // Without this check two empty texts would pass as equal in the next line.
    EXPECT_FALSE(arc->MouseHintText().isEmpty());
    EXPECT_EQ(arc->MouseHintText(), sameLength->MouseHintText());
    EXPECT_NE(arc->MouseHintText(), chord->MouseHintText());
    // Kinds without the dimension hint, and objects off any page, show none.
    chord->RecordOptions.ShowDimensionHint = false;
    EXPECT_EQ(chord->MouseHintText(), QString());
}

TEST_F(MouseHintTest, HintScriptRunsOnceUntilInvalidated)
{
    auto* shape = NewObject<TqvTestShape>({{0, 0}, {100, 0}});
    shape->Properties()->SetValue(QStringLiteral("OnGetMouseHintText"), Value(QStringLiteral("Result := 'Wall';")),
                                  TqvScriptProperty::StaticClass());
    // The returned texts are dropped on purpose: what counts is how many runs Scripts has recorded
    // after two requests.
    shape->MouseHintText();
    shape->MouseHintText();
    EXPECT_EQ(Scripts.Runs.size(), 1);
    shape->InvalidateMouseHintText();
    shape->MouseHintText();
    EXPECT_EQ(Scripts.Runs.size(), 2);

    // Any other property answers with its result each time.
    auto* plain = NewObject<TqvTestShape>({{0, 0}, {100, 0}});
    plain->Properties()->SetValue(QStringLiteral("OnGetMouseHintText"), Value(QStringLiteral("Beam")),
                                  TqvTextProperty::StaticClass());
    EXPECT_EQ(plain->MouseHintText(), QStringLiteral("Beam"));
    EXPECT_EQ(Scripts.Runs.size(), 2);
}

TEST_F(MouseHintTest, TextureIsThePictureOnWhite)
{
    auto* shape = NewObject<TqvTestShape>({{0, 0}, {100, 0}});
    EXPECT_EQ(shape->GetTexture(false), nullptr);
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(255, 0, 0, 255));
    // A fully transparent pixel, so that the white laid under the picture shows through.
    picture.setPixel(1, 0, qRgba(0, 0, 0, 0));
    TqvImageProperty::New(TqvImageProperty::StaticClass(), shape->Properties(), QStringLiteral("Texture Image"),
                          NewBitmapGraphic(picture).get());
    // The caller owns the returned image, hence the unique_ptr.
    std::unique_ptr<QImage> plain(shape->GetTexture(false));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), QSize(2, 1));
    EXPECT_EQ(plain->pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(plain->pixel(1, 0), qRgb(255, 255, 255));

    shape->SetColor(clBlue);
    std::unique_ptr<QImage> tinted(shape->GetTexture(true));
    ASSERT_TRUE(tinted);
    // The tint must change the red pixel yet leave it opaque; the exact blend is left open.
    EXPECT_NE(tinted->pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(tinted->pixel(0, 0)), 255);
}
