// A string list the host makes, handed to a program script through its
// engine, is read and changed by the script in both dialects and survives
// the run (the run frees only what it made).
#include "qvScriptFunctionsTestSupport.h"
#include "platform/scripter/qsStdLib.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvScriptHostListTestFile {

TEST(ScriptHostList, ProgramScriptReadsAndChangesTheHostsList)
{
    const struct
    {
        TScripterClass Class;
        const char* Source;
    } runs[] = {
        {&TatPascalScripter, "var l: TStringList; begin Result := Rooms.Count; Rooms.Add('Attic'); Rooms.Sort;"
                             " l := TStringList.Create; l.Add('own'); Rooms.Free; end."},
        {&TatBasicScripter, "Result = Rooms.Count\nRooms.Add \"Attic\"\nRooms.Sort\nSet l = TStringList.Create\nRooms.Free"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.Source);
        TqsStringList rooms(QStringList({"Kitchen", "Bath"}));
        TScript s(r.Class);
        qsAddStringList(*s.GetScripter(), QStringLiteral("Rooms"), &rooms);
        s.SourceCode = QLatin1String(r.Source);
        s.Execute(QStringList(), false, false, true);
        EXPECT_EQ(s.ScriptResult.toInt(), 2);
        EXPECT_EQ(rooms.Items, QStringList({"Attic", "Bath", "Kitchen"}));
        EXPECT_TRUE(s.StringListList.isEmpty());
    }
}

} // namespace qvScriptHostListTestFile
