// Scripts of the tree on the program's own engine: the service the start-up
// installs, dialects, declared parameters, constants, errors and the action
// log.
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "base/qvExceptions.h"
#include "model/qvNumberProperty.h"
#include "model/qvPropertyKinds.h"
#include "model/qvTreeObjects.h"
#include "scripting/qvScript.h"

#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvScriptTestFile {

namespace {

// Runs scripts through whatever service ScriptService() returns and checks their results, errors
// and log entries. Make creates a script for a dialect and gives it its source. The tests then set
// names, parameters or constants before Execute, and afterwards read ScriptResult, the recorded
// messages or the log text. The last test reaches the engine through a number property instead.
// The log folder setting is cleared in TearDown, while the temporary folder still exists, because
// members are destroyed only after it.
class ScriptTest : public ::testing::Test
{
protected:
    void SetUp() override { SetActionLogFolder(Log.path()); }
    void TearDown() override { SetActionLogFolder(QString()); }
    static std::unique_ptr<IqvScript> Make(TqvScriptDialect ADialect, const QString& ASource)
    {
        std::unique_ptr<IqvScript> s = ScriptService()->CreateScript(ADialect);
        s->SourceCode = ASource;
        return s;
    }
    TempDataDir Log;
    ScriptedDialogService Dialogs;
};

TEST_F(ScriptTest, TheProgramRunsScriptsOnItsEngine)
{
    // Fatal, because the cases below would say nothing about this engine if another service were
    // installed.
    ASSERT_NE(dynamic_cast<TqvEngineScriptService*>(ScriptService()), nullptr);
    const struct
    {
        TqvScriptDialect Dialect;
        const char* Source;
        QVariant Result;
    } cases[] = {
        {sdPascal, "Result := 6 * 7;", 42},
        {sdBasic, "Result = 6 * 7", 42},
        {sdPascal, "Result := Width + ' x ' + Height;", QStringLiteral("3 x ")},
        {sdBasic, "Result = Width & \" x \" & Height", QStringLiteral("3 x ")},
        {sdPascal, "Result := ItemPath;", QStringLiteral("\\Jobs\\North")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        auto s = Make(c.Dialect, QString::fromUtf8(c.Source));
        s->ParameterList = {QStringLiteral("Width"), QStringLiteral("Height")};
        s->AddConstant(QStringLiteral("ItemPath"), QStringLiteral("\\Jobs\\North"));
        // One value is passed for two declared parameters: Width gets "3" and Height stays empty,
        // which gives "3 x ". The final true makes a script error throw and so fail the test.
        s->Execute({QStringLiteral("3")}, false, false, true);
        // Compared as text, so 42 matches whether the engine returns an integer or a
        // floating-point variant.
        EXPECT_EQ(s->ScriptResult.toString(), c.Result.toString());
    }
}

TEST_F(ScriptTest, ErrorsReachTheCallerOrAMessageBox)
{
    auto s = Make(sdPascal, QStringLiteral("Result := Missing;"));
    EXPECT_THROW(s->Execute({}, false, false, true), EqvException);
    // Checked between the two runs: an error that is thrown must not be shown as well.
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
    s->Execute({});
    ASSERT_EQ(Dialogs.Messages.size(), 1);
    EXPECT_TRUE(Dialogs.Messages.first().contains(QStringLiteral("Missing"))) << Dialogs.Messages.first().toStdString();
}

TEST_F(ScriptTest, BlankSourceRunsNothingAndNamedRunsAreLogged)
{
    auto blank = Make(sdPascal, QStringLiteral("  \n "));
    blank->Name = QStringLiteral("Blank");
    blank->Execute({});
    EXPECT_TRUE(blank->ScriptResult.isNull());
    auto named = Make(sdBasic, QStringLiteral("Result = 1"));
    named->Name = QStringLiteral("OnNew");
    named->Execute({});
    // Read after both runs, so the log already holds the OnNew entry when Blank is found absent.
    EXPECT_FALSE(GetActionLogText().contains(QStringLiteral("Script Executed: Blank")));
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Script Executed: OnNew")));
}

// A formula in expression mode runs through the installed engine.
TEST_F(ScriptTest, ExpressionModeFormulasRunOnTheEngine)
{
    std::unique_ptr<TqvTreeObject> item(TqvTreeObject::New<TqvTreeObject>(nullptr));
    auto* p = static_cast<TqvNumberProperty*>(
        item->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Qty"), QStringLiteral("Result := 2 + 3;")));
    p->SetExpression(true);
    EXPECT_DOUBLE_EQ(p->ResultAsFloat(), 5.0);
    p->SetExpressionType(etBasic);
    // The property has already given 5, so getting 8 also shows that the earlier result is not
    // reused.
    p->SetFormula(QStringLiteral("Result = 4 * 2"));
    EXPECT_DOUBLE_EQ(p->ResultAsFloat(), 8.0);
}

} // namespace

} // namespace qvScriptTestFile
