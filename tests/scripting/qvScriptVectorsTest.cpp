// The "Vectors" and "QVMisc" script libraries in both dialects: node lists,
// point and line wrappers, the float list's stable sort, and that objects a
// script leaves unfreed go with the run (the sanitizer build checks leaks).
#include "ScriptedDialogService.h"
#include "platform/scripter/qsErrors.h"
#include "scripting/qvScript.h"
#include "scripting/qvScriptMisc.h"
#include "scripting/qvScriptVectors.h"

#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvScriptVectorsTestFile {

namespace {

QString RunVectorScript(TqsDialect ADialect, const QString& ASource)
{
    TScript s(ADialect == qdBasic ? &TatBasicScripter : &TatPascalScripter);
    s.SourceCode = ASource;
    s.Execute(QStringList(), false, false, true);
    return s.ScriptResult.toString();
}

TEST(ScriptVectors, NodeListIgnoresTheEndAndRejectsNegativeIndexes)
{
    EXPECT_EQ(RunVectorScript(qdPascal, "var l: TNodeList; n: TNode; begin l := TNodeList.Create; n := l.New; n.X := 1.5; "
                            "l.Insert(0).Y := 2; l.Delete(l.Count); "
                            "Result := IntToStr(l.Count) + ' ' + BoolToStr(Assigned(l.Items[2]), True) + ' ' + "
                            "FloatToStr(l.Items[1].X) + ' ' + FloatToStr(l.Items[0].Y); l.Free; end."),
              QStringLiteral("2 False 1.5 2"));
    EXPECT_EQ(RunVectorScript(qdBasic, "Set l = TNodeList.Create\nl.New\nl.New\nl.Delete 0\nl.Clear\nResult = l.Count"),
              QStringLiteral("0"));
    for (const char* call : {"l.Delete(-1)", "l.Insert(-1)", "l.Insert(1)", "n := l.Items[-1]"}) {
        SCOPED_TRACE(call);
        EXPECT_THROW(RunVectorScript(qdPascal, QStringLiteral("var l: TNodeList; n: TNode; begin l := TNodeList.Create; ") +
                                       QLatin1String(call) + QStringLiteral("; end.")),
                     EqvException);
    }
    // The error is the list's index error, which scripts can catch.
    EXPECT_EQ(RunVectorScript(qdPascal, "var l: TNodeList; begin l := TNodeList.Create; try l.Delete(-1); "
                            "except on E: EListError do Result := 'caught'; end; end."),
              QStringLiteral("caught"));
}

TEST(ScriptVectors, NodesTheListFreedAndNodesPastTheEndAreNil)
{
    // A node held by the script after its list deleted it reads as nil and
    // is never written (the sanitizer build reports a write to freed memory).
    struct Case
    {
        const char* Steps;
        const char* Expected;
    } cases[] = {
        {"n := l.New; l.Delete(3); Result := BoolToStr(n = nil, True) + BoolToStr(Assigned(n), True);", "TrueFalse"},
        {"n := l.Items[1]; l.Clear; Result := BoolToStr(n = nil, True);", "True"},
        {"n := l.Items[2]; l.Free; l := nil; Result := BoolToStr(n = nil, True);", "True"},
        {"n := l.New; l.Delete(3); try n.X := 5; Result := 'written'; except Result := 'refused'; end;", "refused"},
        {"n := l.Items[0]; l.Delete(1); Result := BoolToStr(n = nil, True) + FloatToStr(n.X);", "False1"},
        {"Result := BoolToStr(l.Items[3] = nil, True) + BoolToStr(nil = l.Items[5], True);", "TrueTrue"},
        {"n := l.Items[3]; Result := BoolToStr(n = nil, True) + BoolToStr(n <> nil, True);", "TrueFalse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Steps);
        EXPECT_EQ(RunVectorScript(qdPascal, QStringLiteral("var l: TNodeList; n: TNode; begin l := TNodeList.Create; "
                                                     "l.New.X := 1; l.New.X := 2; l.New.X := 3; ") +
                                          QLatin1String(c.Steps) + QStringLiteral(" end.")),
                  QLatin1String(c.Expected));
    }
    EXPECT_EQ(RunVectorScript(qdBasic, "Set l = TNodeList.Create\nl.New\nSet n = l.Items(0)\nl.Clear\n"
                                 "Result = CStr(n Is Nothing) & CStr(l.Items(1) Is Nothing)"),
              QStringLiteral("TrueTrue"));
}

TEST(ScriptVectors, LocationAndWrappersCarryTheCoordinates)
{
    EXPECT_EQ(RunVectorScript(qdPascal, "var n: TNode; a, b: TFloatPointWrapper; begin n := TNode.Create; n.X := 3; n.Y := 4; "
                            "a := n.Location; b := n.Location; "
                            "Result := BoolToStr(a = b, True) + ' ' + FloatToStr(a.X) + ',' + FloatToStr(b.Y); end."),
              QStringLiteral("False 3,4"));
    EXPECT_EQ(RunVectorScript(qdBasic, "Set n = TNode.Create\nn.Location = FloatPoint(7, 8)\nSet l = FLoatLine\n"
                           "Result = VarToStr(n.X) & \",\" & VarToStr(n.Y) & \" \" & VarToStr(l.P1x + l.P1y + l.P2x + l.P2y)"),
              QStringLiteral("7,8 0"));
}

TEST(ScriptVectors, FloatListSortsStablyByValue)
{
    const QString pascal = QStringLiteral(
        "var l: TFloatList; i: Integer; s: string; begin l := TFloatList.Create; "
        "l.Add(3, 'a'); l.Add(1, 'b'); l.Add(3, 'c'); l.Add(2, 'd'); l.Add(5); l.Delete(4); l.Sort; "
        "for i := 0 to l.Count - 1 do s := s + FloatToStr(l.GetFloat(i)) + l.GetTag(i) + ' '; Result := s; end.");
    const QString basic = QStringLiteral(
        "Set l = TFloatList.Create\nl.Add 3, \"a\"\nl.Add 1, \"b\"\nl.Add 3, \"c\"\nl.Add 2, \"d\"\nl.Sort\n"
        "s = \"\"\nFor i = 0 To l.Count - 1\ns = s & VarToStr(l.GetFloat(i)) & l.GetTag(i) & \" \"\nNext\nResult = s");
    EXPECT_EQ(RunVectorScript(qdPascal, pascal), QStringLiteral("1b 2d 3a 3c "));
    EXPECT_EQ(RunVectorScript(qdBasic, basic), QStringLiteral("1b 2d 3a 3c "));
    EXPECT_THROW(RunVectorScript(qdPascal, "var l: TFloatList; begin l := TFloatList.Create; l.GetTag(0); end."), EqvException);

    // Fewer than two entries, and the comparison bound.
    TFloatList one;
    one.Add(4, QStringLiteral("x"));
    one.Sort();
    EXPECT_EQ(one.Get(0).Tag, QStringLiteral("x"));
}

TEST(ScriptVectors, UnfreedObjectsGoWithTheRunButNodesStayTheLists)
{
    // Lists, nodes, wrappers and float lists left by the script are freed at
    // the end of the run; the nodes handed out by a list are freed by it
    // alone (the sanitizer build reports a leak or a double free).
    EXPECT_EQ(RunVectorScript(qdPascal, "var l: TNodeList; n: TNode; f: TFloatList; w: TFloatPointWrapper; begin "
                            "l := TNodeList.Create; n := l.New; n := l.Insert(0); w := n.Location; "
                            "n := TNode.Create; f := TFloatList.Create; f.Add(1, 'x'); w := FloatPoint(1, 2); "
                            "FLoatLine; Result := 'ok'; end."),
              QStringLiteral("ok"));
    EXPECT_EQ(RunVectorScript(qdBasic, "Set l = TNodeList.Create\nSet n = l.New\nn.Free\nResult = l.Count"), QStringLiteral("1"));
}

} // namespace

} // namespace qvScriptVectorsTestFile
