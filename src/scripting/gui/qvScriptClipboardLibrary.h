#pragma once
// The engine's clipboard library: the object Clipboard with AsText,
// HasFormat and Clear, over the system clipboard.
#include "platform/scripter/qsEngine.h"

class TqvScriptClipboardLibrary : public TqsLibrary
{
public:
    QString Name() const override { return QStringLiteral("Clipbrd"); }
    void Init(TqsEngine& AEngine) override;
};
