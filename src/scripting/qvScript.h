#pragma once
// Scripts of the tree run on the program's own script engine: one script is
// one engine of its dialect with the script's source, its declared
// parameters and the constants its caller adds. The richer binding of the
// object model to scripts (script objects for items and properties, the
// global functions) builds on this.
#include "model/qvServices.h"

#include <memory>

class TqsEngine;

class TScript : public IqvScript
{
public:
    explicit TScript(TqvScriptDialect ADialect);
    ~TScript() override;
    // The script's engine, made on first use.
    TqsEngine& GetScripter();
    TqvScriptDialect Dialect() const { return FDialect; }

    void AddConstant(const QString& AName, const QVariant& AValue) override;
    // Runs the source when it is not blank: the n-th value of
    // AParameterList becomes the n-th declared parameter (missing ones empty
    // texts). A script whose engine is already running cancels the current
    // pointer tool instead and runs nothing.
    void Execute(const QStringList& AParameterList, bool AAutoRefresh = false, bool AForceEndFormulaUpdate = false,
                 bool AHideErrors = false) override;

private:
    TqvScriptDialect FDialect;
    std::unique_ptr<TqsEngine> FScripter;
};

// The script service the program installs: scripts on the engine above.
class TqvEngineScriptService : public IqvScriptService
{
public:
    std::unique_ptr<IqvScript> CreateScript(TqvScriptDialect ADialect) override;
};

// Installs the engine's script service (done by the program's start-up).
void InstallScriptService();
