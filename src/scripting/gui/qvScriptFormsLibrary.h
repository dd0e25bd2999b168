#pragma once
// The engine's forms library: TComponent, TControl, TWinControl and TForm
// over Qt widgets, with the constants forms use (poScreenCenter, bsDialog,
// caNone, alClient, ...).
#include "platform/scripter/qsEngine.h"

class TqvScriptFormsLibrary : public TqsLibrary
{
public:
    QString Name() const override { return QStringLiteral("Forms"); }
    void Init(TqsEngine& AEngine) override;
};
