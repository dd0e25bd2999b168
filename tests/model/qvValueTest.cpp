/*
 * Exercises the Value variant type from its empty markers through conversions, by-reference
 * graphics and streams, copying and equality, and ends with the tag list that stores such values
 * under names. Conversions report failure through their return value and hand the result back
 * through an output argument, so the tests check both. Text that holds a decimal number depends on
 * the number format installed through SetNumberFormat, which outlives a single call; tests that
 * rely on a separator therefore install one for a block and drop it again.
 */
#include "base/qvNumberFormat.h"
#include "pages/qvRasterGraphic.h"
#include "model/qvValue.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <vector>

namespace {
// Installs a number format with the given decimal separator until the end of the block. The
// destructor puts back a default-constructed format, not the one found on entry, so an inner scope
// would not restore an outer one.
struct NumberFormatScope
{
    explicit NumberFormatScope(QChar ADecimal)
    {
        TqvNumberFormat f;
        f.DecimalSeparator = ADecimal;
        // The list separator has to differ from the decimal one: a decimal ',' gives ';', while
        // '.' gives ','.
        f.ListSeparator = ADecimal == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
        SetNumberFormat(f);
    }
    ~NumberFormatScope() { SetNumberFormat(TqvNumberFormat()); }
};
}

TEST(ValueMarkers, PendingAndLoadingAreDistinctEmptyValues)
{
    const Value empty, pending = varPending(), loading = varLoading();
    // IsEmpty holds for all three, so code that must tell a pending or loading value from a plain
    // empty one has to ask VarIsPending or VarIsLoading.
    for (const Value* v : {&empty, &pending, &loading})
        EXPECT_TRUE(v->IsEmpty());
    EXPECT_FALSE(VarIsPending(empty));
    EXPECT_TRUE(VarIsPending(pending));
    EXPECT_FALSE(VarIsLoading(pending));
    EXPECT_TRUE(VarIsLoading(loading));
    EXPECT_FALSE(VarIsPending(loading));

    Value field;
    field = pending; // a copy into a field keeps the mark
    EXPECT_TRUE(VarIsPending(field));
    const Value copy(field);
    EXPECT_TRUE(VarIsPending(copy));
}

TEST(ValueConversions, FloatIntegerBooleanString)
{
    NumberFormatScope dot(QLatin1Char('.'));
    double d = 7;
    EXPECT_FALSE(TryVarAsFloat(Value("abc"), d));
    EXPECT_FALSE(TryVarAsFloat(Value(""), d));
    EXPECT_FALSE(TryVarAsFloat(Value(), d));
    EXPECT_FALSE(TryVarAsFloat(Value::Null(), d));
    // True counts as -1, not 1, when read as a number; the integer table below expects the same.
    ASSERT_TRUE(TryVarAsFloat(Value(true), d));
    EXPECT_EQ(d, -1);
    ASSERT_TRUE(TryVarAsFloat(Value("1.5e3"), d));
    EXPECT_EQ(d, 1500);

    struct IntCase { Value In; bool Ok; int32_t Out; };
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. A text with a
    // fraction such as "12.5" is refused instead of rounded, and 1e12 fails because it does not
    // fit in 32 bits.
    const IntCase ints[] = {
        {Value(2.5), true, 2}, {Value(3.5), true, 4}, {Value(-2.5), true, -2}, {Value("12"), true, 12},
        {Value("12.5"), false, 0}, {Value(true), true, -1}, {Value(1e12), false, 0}, {Value(), false, 0},
        {Value::Null(), false, 0},
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(VarToStringDef(c.In, QStringLiteral("<none>")).toStdString());
        int32_t i = 0;
        EXPECT_EQ(TryVarAsInteger(c.In, i), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(i, c.Out);
        }
    }
    EXPECT_EQ(VarToIntDef(Value("x"), 42), 42);

    struct BoolCase { Value In; bool Ok; bool Out; };
    // A text passes as a boolean when it spells true or false, here in either case, or holds a
    // number, where "2" is true and "0" false. Other words such as "yes" fail, as do empty and
    // null.
    const BoolCase bools[] = {
        {Value("TRUE"), true, true}, {Value("false"), true, false}, {Value("2"), true, true},
        {Value("0"), true, false}, {Value("yes"), false, false}, {Value(), false, false},
        {Value::Null(), false, false}, {Value(int32_t(0)), true, false},
    };
    for (const auto& c : bools) {
        bool b = false;
        EXPECT_EQ(TryVarAsBoolean(c.In, b), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(b, c.Out);
        }
    }

    // The old content shows that a failed conversion clears the output string instead of leaving
    // it alone.
    QString s = QStringLiteral("stale");
    EXPECT_FALSE(TryVarAsString(Value(), s));
    EXPECT_TRUE(s.isEmpty());
    ASSERT_TRUE(TryVarAsString(Value(true), s));
    EXPECT_EQ(s, QStringLiteral("True"));
    ASSERT_TRUE(TryVarAsString(Value::Smallint(-7), s));
    EXPECT_EQ(s, QStringLiteral("-7"));
}

TEST(ValueConversions, FloatTextFollowsTheNumberFormat)
{
    QString s;
    {
        NumberFormatScope dot(QLatin1Char('.'));
        ASSERT_TRUE(TryVarAsString(Value(0.5), s));
        EXPECT_EQ(s, QStringLiteral("0.5"));
    }
    {
        // The separator applies in both directions: 0.5 is written as "0,5" and "2,25" is read
        // back as 2.25.
        NumberFormatScope comma(QLatin1Char(','));
        ASSERT_TRUE(TryVarAsString(Value(0.5), s));
        EXPECT_EQ(s, QStringLiteral("0,5"));
        double d = 0;
        ASSERT_TRUE(TryVarAsFloat(Value("2,25"), d));
        EXPECT_EQ(d, 2.25);
    }
}

TEST(ValueConversions, TryVarAsType)
{
    Value r;
    ASSERT_TRUE(TryVarAsType(Value(true), varString, r));
    EXPECT_EQ(r.VType(), varString);
    // Converting to the string type writes the number behind True, whereas TryVarAsString gives
    // the word "True" for the same value.
    EXPECT_EQ(r.AsRawString(), QStringLiteral("-1"));

    ASSERT_TRUE(TryVarAsType(Value("12"), varSmallint, r));
    EXPECT_EQ(r.VType(), varInteger); // texts become 32-bit integers
    EXPECT_EQ(r.AsRawInt(), 12);

    ASSERT_TRUE(TryVarAsType(Value("1.5"), varSingle, r));
    EXPECT_EQ(r.VType(), varDouble);

    EXPECT_FALSE(TryVarAsType(Value(), varString, r));
    // r still held a double from the conversion before, so this shows that a failure empties the
    // result.
    EXPECT_TRUE(r.IsEmpty());
    // 40000 is above 32767, the largest 16-bit integer, and is refused rather than wrapped.
    EXPECT_FALSE(TryVarAsType(Value(int32_t(40000)), varSmallint, r));

    auto image = NewBitmapGraphic(QImage(2, 2, QImage::Format_RGB32));
    EXPECT_FALSE(TryVarAsType(GraphicAsVariant(image), varDouble, r));
}

TEST(ValueReferences, GraphicAndStreamDoNotOwnAndDoNotDangle)
{
    auto image = NewBitmapGraphic(QImage(4, 3, QImage::Format_RGB32));
    const Value g = GraphicAsVariant(image);
    EXPECT_EQ(g.VType(), varByRef);
    EXPECT_TRUE(VarIsGraphic(g));
    EXPECT_FALSE(VarIsStream(g));
    EXPECT_EQ(GraphicFromVar(g), image.get());
    QString s;
    EXPECT_FALSE(TryVarAsString(g, s));
    EXPECT_EQ(image.use_count(), 1); // the value holds no ownership

    std::shared_ptr<QIODevice> stream = std::make_shared<QBuffer>();
    const Value sv = StreamAsVariant(stream);
    EXPECT_TRUE(VarIsStream(sv));
    EXPECT_FALSE(VarIsGraphic(sv));
    EXPECT_EQ(StreamFromVar(sv), stream.get());

    // Once the owner lets go, the values read as no reference.
    image.reset();
    stream.reset();
    EXPECT_FALSE(VarIsGraphic(g));
    EXPECT_EQ(GraphicFromVar(g), nullptr);
    EXPECT_FALSE(VarIsStream(sv));
    EXPECT_FALSE(VarIsGraphic(GraphicAsVariant(nullptr)));
}

// Values of every kind copied, moved and assigned over values of every other
// kind keep their type, marker and payload; texts and references read 0 as
// numbers; a held picture lives exactly as long as the last copy.
TEST(ValueCopies, EveryKindOverEveryKind)
{
    auto held = NewBitmapGraphic(QImage(2, 2, QImage::Format_RGB32));
    TqvGraphic* const heldAddress = held.get();
    // Watches the picture without keeping it alive, so the end of the test can tell when the last
    // owner is gone.
    std::weak_ptr<TqvGraphic> heldAlive = held;
    std::vector<Value> kinds = {
        Value(), Value::Null(), varPending(), varLoading(), Value(true), Value(int32_t(-7)), Value(2.5),
        Value::Single(1.5f), Value::Smallint(3), Value(QStringLiteral("text")), Value(QString()),
        GraphicHeldAsVariant(held), GraphicAsVariant(held),
    };
    // From here the value made by GraphicHeldAsVariant, at index 11, is the only owner. The one at
    // index 12 merely refers to the same picture.
    held.reset();
    // The marker is compared through Reserved1 as well, because pending, loading and plain empty
    // values could otherwise pass for each other. The raw getters then compare each form of the
    // payload.
    auto same = [](const Value& A, const Value& B) {
        return A.VType() == B.VType() && A.Reserved1() == B.Reserved1() && A.SameAs(B) &&
               A.AsRawString() == B.AsRawString() && A.AsRawInt() == B.AsRawInt() &&
               A.AsRawFloat() == B.AsRawFloat() && A.AsRawBool() == B.AsRawBool();
    };
    for (size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(i);
        const Value& from = kinds[i];
        if (from.IsString() || from.VType() == varByRef) {
            EXPECT_EQ(from.AsRawInt(), 0);
            EXPECT_EQ(from.AsRawFloat(), 0);
            EXPECT_FALSE(from.AsRawBool());
        }
        Value copy(from);
        EXPECT_TRUE(same(copy, from));
        // The target starts as each kind in turn, including the same kind, so an assignment has to
        // replace whatever payload was there, a held picture among them.
        for (const Value& over : kinds) {
            Value assigned(over);
            assigned = from;
            EXPECT_TRUE(same(assigned, from));
            Value moved(over);
            moved = Value(from);
            EXPECT_TRUE(same(moved, from));
        }
        Value moveBuilt(std::move(copy));
        EXPECT_TRUE(same(moveBuilt, from));
        // copy was moved from just above; it must still accept a new value, and then survive being
        // assigned to itself.
        copy = moveBuilt;
        copy = copy;
        EXPECT_TRUE(same(copy, from));
    }
    EXPECT_EQ(GraphicFromVar(kinds[11]), heldAddress);
    EXPECT_EQ(GraphicFromVar(kinds[12]), heldAddress);
    {
        // The range covers index 11 alone, the owning value. Clearing kinds leaves this copy as
        // the last owner, and the end of the block releases the picture.
        std::vector<Value> copies(kinds.begin() + 11, kinds.begin() + 12);
        kinds.clear();
        EXPECT_FALSE(heldAlive.expired());
        EXPECT_EQ(GraphicFromVar(copies[0]), heldAddress);
    }
    EXPECT_TRUE(heldAlive.expired());
}

TEST(ValueEquality, CrossTypeNumbersAndTexts)
{
    // Numbers compare by value across types, and a numeric text equals its number. Texts are
    // case-sensitive, and empty is not equal to zero.
    EXPECT_EQ(Value(int32_t(2)), Value(2.0));
    EXPECT_EQ(Value("2"), Value(int32_t(2)));
    EXPECT_NE(Value("abc"), Value("ABC"));
    EXPECT_NE(Value(), Value(int32_t(0)));
    EXPECT_EQ(Value(), Value());
}

TEST(TagList, LookupAddsOnlyThroughGetTag)
{
    TqvTagList tags;
    // Reading a missing tag gives an empty value and does not create it; GetTag does. Names ignore
    // case, so "DBID" and "dbid" share one entry and the count stays at 1.
    EXPECT_TRUE(tags.GetValue(QStringLiteral("DBID")).IsEmpty());
    EXPECT_FALSE(tags.HasTag(QStringLiteral("DBID")));
    tags.GetTag(QStringLiteral("DBID"));
    EXPECT_TRUE(tags.HasTag(QStringLiteral("dbid")));
    tags.SetValue(QStringLiteral("dbid"), Value(int32_t(12)));
    EXPECT_EQ(tags.Count(), 1);
    EXPECT_EQ(tags.GetIntValue(QStringLiteral("DBID")), 12);
    EXPECT_EQ(tags.GetIntValue(QStringLiteral("Missing")), 0);
    EXPECT_EQ(tags.GetStrValue(QStringLiteral("DbId")), QStringLiteral("12"));
}

TEST(TagList, ReportAndAssign)
{
    TqvTagList tags;
    EXPECT_EQ(tags.Report(), QString());
    tags.SetValue(QStringLiteral("FolderName"), Value("Items"));
    tags.SetValue(QStringLiteral("DBID"), Value(int32_t(12)));
    EXPECT_EQ(tags.Report(), QStringLiteral("FolderName = Items\r\nDBID = 12\r\n"));

    TqvTagList copy;
    copy.SetValue(QStringLiteral("String1"), Value("old"));
    // Assign replaces the former content: the String1 tag is gone, or the two reports would
    // differ.
    copy.Assign(tags);
    EXPECT_EQ(copy.Report(), tags.Report());
    tags.SetValue(QStringLiteral("DBID"), Value(int32_t(13)));
    EXPECT_EQ(copy.GetIntValue(QStringLiteral("DBID")), 12); // a copy, not shared
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
}
