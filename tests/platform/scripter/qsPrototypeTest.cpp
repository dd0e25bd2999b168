// Engines made from a configured prototype: they see its classes, routines
// and constants, keep their own additions to themselves, reach their host,
// and share compiled programs with each other.
#include "platform/scripter/qsEngine.h"

#include <gtest/gtest.h>

namespace {

// Builds the set-up the derived engines start from: a class with one read-only property, a routine
// that reads the host, a constant and an object. The pointer is shared because each engine made
// from it is given the prototype itself.
std::shared_ptr<TqsEngine> MakePrototype()
{
    auto p = std::make_shared<TqsEngine>(qdPascal);
    TqsClass* point = p->DefineClass(QStringLiteral("TPointBox"));
    point->DefineProperty(QStringLiteral("X"), tkInteger, [](TqsCallContext& c) { c.SetResult(TqsVariant(int64_t(7))); }, {});
    // Reads Host of the engine that runs the script, so one routine on the prototype answers
    // differently per engine. Host has to point at a QString by the time a script calls it.
    p->DefineMethod(QStringLiteral("HostName"), 0, tkString, nullptr, [](TqsCallContext& c) {
        c.SetResult(TqsVariant(*static_cast<QString*>(c.Engine().Host)));
    });
    p->AddConstant(QStringLiteral("Base"), TqsVariant(int64_t(10)));
    // The object has no instance here. That is enough for X, whose getter returns 7 without
    // touching the instance.
    p->AddObject(QStringLiteral("Box"), nullptr, point);
    return p;
}

TEST(ScriptPrototype, DerivedEnginesShareTheSetUpAndKeepTheirOwn)
{
    std::shared_ptr<TqsEngine> proto = MakePrototype();
    QString nameA = QStringLiteral("a"), nameB = QStringLiteral("b");
    TqsEngine a(proto), b(proto);
    a.Host = &nameA;
    b.Host = &nameB;
    int box = 0;
    a.AddObject(QStringLiteral("Box"), &box, proto->FindClass(QStringLiteral("TPointBox")));
    a.AddConstant(QStringLiteral("Extra"), TqsVariant(int64_t(1)));
    // Redefines a constant the prototype already has, to show that the engine's own value wins
    // without changing the prototype's.
    a.AddConstant(QStringLiteral("Base"), TqsVariant(int64_t(20)));
    a.SetSource(QStringLiteral("Result := HostName + IntToStr(Base + Extra + Box.X);"));
    // HostName gives a; the sum is 20 from the engine's own Base, 1 from Extra and 7 from Box.X,
    // so 28.
    EXPECT_EQ(a.Execute().ToString(), QStringLiteral("a28"));
    b.SetSource(QStringLiteral("Result := HostName + IntToStr(Base);"));
    EXPECT_EQ(b.Execute().ToString(), QStringLiteral("b10"));
    TqsVariant v;
    EXPECT_FALSE(b.FindConstant(QStringLiteral("Extra"), v));
    EXPECT_FALSE(proto->FindConstant(QStringLiteral("Extra"), v));
    // The prototype still holds 10 although a set its own Base to 20.
    ASSERT_TRUE(proto->FindConstant(QStringLiteral("Base"), v));
    EXPECT_EQ(v.ToInt(), 10);
    // A routine of the engine's own shadows the prototype's, for it alone.
    b.DefineMethod(QStringLiteral("HostName"), 0, tkString, nullptr, [](TqsCallContext& c) { c.SetResult(TqsVariant(QStringLiteral("own"))); });
    b.SetSource(QStringLiteral("Result := HostName;"));
    EXPECT_EQ(b.Execute().ToString(), QStringLiteral("own"));
    a.SetSource(QStringLiteral("Result := HostName;"));
    EXPECT_EQ(a.Execute().ToString(), QStringLiteral("a"));
    // A class defined again with another ancestor becomes the engine's own.
    TqsClass* own = b.DefineClass(QStringLiteral("TPointBox"), b.FindClass(QStringLiteral("TObject")));
    EXPECT_NE(own, proto->FindClass(QStringLiteral("TPointBox")));
    EXPECT_EQ(a.FindClass(QStringLiteral("TPointBox")), proto->FindClass(QStringLiteral("TPointBox")));
}

TEST(ScriptPrototype, EnginesOfOnePrototypeShareCompiledPrograms)
{
    std::shared_ptr<TqsEngine> proto = MakePrototype();
    QString name = QStringLiteral("n");
    const QString source = QStringLiteral("Result := Base * 2 + Width;");
    {
        TqsEngine first(proto);
        first.Host = &name;
        first.AddConstant(QStringLiteral("Width"), TqsVariant(int64_t(1)));
        first.SetSource(source);
        EXPECT_EQ(first.Execute().ToInt(), 21);
    }
    // Taken after the first engine has compiled the source, so the loop below should find that
    // program and add none.
    const int cached = TqsEngine::CacheSize();
    for (int i = 0; i < 20; ++i) {
        TqsEngine e(proto);
        e.Host = &name;
        e.AddConstant(QStringLiteral("Width"), TqsVariant(int64_t(i)));
        e.SetSource(source);
        // Base * 2 is 20 and Width is i, so a shared program must still read each engine's own
        // constant: had it kept the first engine's Width, every round would give 21.
        EXPECT_EQ(e.Execute().ToInt(), 20 + i);
    }
    EXPECT_EQ(TqsEngine::CacheSize(), cached);
    // A change of the prototype gives its later engines programs of their own.
    proto->AddConstant(QStringLiteral("Added"), TqsVariant(int64_t(0)));
    TqsEngine later(proto);
    later.Host = &name;
    later.AddConstant(QStringLiteral("Width"), TqsVariant(int64_t(0)));
    later.SetSource(source);
    EXPECT_EQ(later.Execute().ToInt(), 20);
    // One new program is expected, for the changed prototype. The bound of 512 covers a cache that
    // was already full from other tests, where the count cannot grow.
    EXPECT_EQ(TqsEngine::CacheSize(), std::min(cached + 1, 512));
}

} // namespace
