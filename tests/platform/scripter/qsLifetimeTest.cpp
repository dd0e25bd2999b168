// Object lifetime in scripts: a value holding an object that was freed (by
// the script or by the host) reads as nil and never reaches freed memory.
// These tests also run under AddressSanitizer.
#include <gtest/gtest.h>

#include "platform/scripter/qsEngine.h"
#include "qsTestSupport.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qsLifetimeTestFile {

namespace {

struct LifetimeCase
{
    const char* Name;
    const char* Source;
    const char* Result;
};

class ScriptLifetime : public ::testing::TestWithParam<LifetimeCase>
{
};

TEST_P(ScriptLifetime, FreedObjectsReadAsNil)
{
    const LifetimeCase& c = GetParam();
    const QString result = qsRunText(qdPascal, c.Source);
    // An error result is "line:column message": the message is what counts.
    if (QByteArray(c.Result).endsWith("freed"))
        EXPECT_TRUE(result.endsWith(QString::fromUtf8(c.Result))) << c.Name << ": " << result.toStdString();
    else
        EXPECT_EQ(result, QString::fromUtf8(c.Result)) << c.Name;
}

const LifetimeCase kCases[] = {
    {"exception message after free",
     "var E: Exception; begin E := Exception.Create('x'); E.Free; Result := E.Message; end.",
     "Object has been freed"},
    {"exception raised after free",
     "var E: Exception; begin E := Exception.Create('x'); E.Free; raise E; end.", "Object has been freed"},
    {"freed exception is nil",
     "var E: Exception; begin E := Exception.Create('x'); E.Free; Result := (not Assigned(E)) and (E = nil); end.",
     "True"},
    {"second free does nothing",
     "var E: Exception; begin E := Exception.Create('x'); E.Free; E.Free; Result := 'ok'; end.", "ok"},
    {"string list freed through its ancestor's destructor",
     "var L: TStringList; begin L := TStringList.Create; L.Add('a'); L.Free; Result := Assigned(L); end.", "False"},
    {"string list count after free",
     "var L: TStringList; begin L := TStringList.Create; L.Free; Result := L.Count; end.",
     "Object has been freed"},
    {"every copy of a freed object is nil",
     "var A, B: TStringList; begin A := TStringList.Create; B := A; A.Free; Result := Assigned(B); end.", "False"},
    {"string list left to the engine", "var L: TStringList; begin L := TStringList.Create; L.Add('a'); Result := L.Count; end.",
     "1"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScriptLifetime, ::testing::ValuesIn(kCases),
                         [](const auto& AInfo) { return "Case" + std::to_string(AInfo.index); });

// A host object that the program deletes while a script holds it.
struct HostThing
{
    QString Name = QStringLiteral("thing");
};

TEST(ScriptLifetimeHost, ObjectDeletedByTheProgramReadsAsNil)
{
    for (TqsDialect dialect : {qdPascal, qdBasic}) {
        TqsEngine e(dialect);
        TqsClass* cls = e.DefineClass(QStringLiteral("THostThing"));
        cls->DefineProperty(QStringLiteral("Name"), tkString,
                            [](TqsCallContext& c) { c.SetResult(TqsVariant(static_cast<HostThing*>(c.Instance())->Name)); },
                            nullptr);
        e.DefineMethod(QStringLiteral("MakeThing"), 0, tkObject, cls, [cls](TqsCallContext& c) {
            auto* t = new HostThing;
            qsGuardObject(t);
            c.SetResult(TqsVariant(static_cast<void*>(t), cls));
        });
        // The program deletes its object: every value holding it ends.
        e.DefineMethod(QStringLiteral("DeleteThing"), 1, tkNone, nullptr, [](TqsCallContext& c) {
            void* p = qsLiveInstance(c.Arg(0));
            qsObjectFreed(p);
            delete static_cast<HostThing*>(p);
        });
        e.SetSource(dialect == qdPascal
                        ? QStringLiteral("var T: Variant; begin T := MakeThing; Result := T.Name; DeleteThing(T); "
                                         "Result := Result + BoolToStr(Assigned(T), True); Result := T.Name; end.")
                        : QStringLiteral("T = MakeThing\nResult = T.Name\nDeleteThing T\nResult = T.Name"));
        try {
            e.Execute();
            ADD_FAILURE() << "a deleted host object was read";
        } catch (const EqsScriptError& err) {
            EXPECT_TRUE(err.Message().contains(QStringLiteral("Object has been freed"))) << qsErrorText(err).toStdString();
        }
    }
}

} // namespace

} // namespace qsLifetimeTestFile
