#include "scripting/qvScript.h"

#include "base/qvActionLog.h"
#include "base/qvExceptions.h"
#include "platform/scripter/qsEngine.h"

TScript::TScript(TqvScriptDialect ADialect) : FDialect(ADialect) {}

TScript::~TScript() = default;

TqsEngine& TScript::GetScripter()
{
    if (!FScripter)
        FScripter = std::make_unique<TqsEngine>(FDialect == sdBasic ? qdBasic : qdPascal);
    return *FScripter;
}

void TScript::AddConstant(const QString& AName, const QVariant& AValue)
{
    GetScripter().AddConstant(AName, TqsVariant::FromQVariant(AValue));
}

void TScript::Execute(const QStringList& AParameterList, bool, bool, bool AHideErrors)
{
    if (SourceCode.trimmed().isEmpty())
        return;
    TqsEngine& engine = GetScripter();
    if (engine.Running()) {
        PointerTools()->CancelCurrentTool();
        return;
    }
    for (qsizetype i = 0; i < ParameterList.size(); ++i)
        engine.AddConstant(ParameterList.at(i), TqsVariant(i < AParameterList.size() ? AParameterList.at(i) : QString()));
    if (!Name.isEmpty())
        AddToActionLog(QStringLiteral("Script Executed: ") + Name);
    engine.SetSource(SourceCode);
    try {
        ScriptResult = engine.Execute().ToQVariant();
    } catch (const EqvException& e) {
        if (AHideErrors)
            throw;
        DialogService()->ShowMessage(e.Message());
    }
}

std::unique_ptr<IqvScript> TqvEngineScriptService::CreateScript(TqvScriptDialect ADialect)
{
    return std::make_unique<TScript>(ADialect);
}

void InstallScriptService()
{
    static TqvEngineScriptService service;
    SetScriptService(&service);
}
