#pragma once
// Shared by the script-function tests: running a source or an expression in
// either dialect, and a fixture with a small job (House, its Takeoff folder)
// in a real root with the scripted dialog service installed.
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "model/qvAlias.h"
#include "model/qvItems.h"
#include "platform/scripter/qsErrors.h"
#include "scripting/qvScript.h"
#include "scripting/qvScriptFunctions.h"
#include "storage/qvRoot.h"

#include <gtest/gtest.h>

class BroadcastRecorder : public IqvFormBroadcaster
{
public:
    void BeginUpdate() override { Calls << QStringLiteral("BeginUpdate"); }
    void EndUpdate() override { Calls << QStringLiteral("EndUpdate"); }
    void RefreshForms() override { Calls << QStringLiteral("RefreshForms"); }
    QStringList Calls;
};

// Runs one source in a dialect and gives its result; errors reach the test.
inline QVariant RunScript(TqsDialect ADialect, const QString& ASource)
{
    TScript s(ADialect == qdBasic ? &TatBasicScripter : &TatPascalScripter);
    s.SourceCode = ASource;
    s.Execute(QStringList(), false, false, true);
    return s.ScriptResult;
}

// "Result := <expr>;" in Pascal, "Result = <expr>" in Basic (single quotes
// become double quotes).
inline QVariant Eval(TqsDialect ADialect, QString AExpression)
{
    if (ADialect == qdBasic)
        return RunScript(ADialect, QStringLiteral("Result = ") + AExpression.replace(QLatin1Char('\''), QLatin1Char('"')));
    return RunScript(ADialect, QStringLiteral("Result := ") + AExpression + QLatin1Char(';'));
}

class ScriptFunctionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeRoot(Data.path());
        // A small job: House with a takeoff folder of two walls and a door.
        Jobs = TqvTreeObject::New<TqvFolder>(Root(), false, QString(), QStringLiteral("Jobs"));
        House = TqvTreeObject::New<TqvItem>(Jobs, false, QStringLiteral("Job"), QStringLiteral("House"));
        Takeoff = TqvTreeObject::New<TqvFolder>(House, false, QString(), QStringLiteral("Takeoff"));
        Job()->Open(House);
    }
    void TearDown() override
    {
        SetFormBroadcaster(nullptr);
        FinalizeRoot();
    }
    TqvTreeObject* NewItem(TqvTreeObject* AParent, const QString& AName, const QString& AType = QString())
    {
        return TqvTreeObject::New<TqvItem>(AParent, false, AType, AName);
    }
    QString Path(const TqvTreeObject* AObject) const { return AObject->FullPath(); }

    TempDataDir Data;
    ScriptedDialogService Dialogs;
    TqvTreeObject* Jobs = nullptr;
    TqvTreeObject* House = nullptr;
    TqvTreeObject* Takeoff = nullptr;
};

inline const TqsDialect cDialects[] = {qdPascal, qdBasic};
