#pragma once
// The engine's dialogs library beyond the standard library's message boxes:
// TOpenDialog, TSaveDialog and TColorDialog over Qt's dialogs, with the
// ofReadOnly ... option constants.
#include "platform/scripter/qsEngine.h"

class TqvScriptDialogsLibrary : public TqsLibrary
{
public:
    QString Name() const override { return QStringLiteral("Dialogs"); }
    void Init(TqsEngine& AEngine) override;
};

// Qt's name filters for a dialog's Filter ("Text files|*.txt|All|*.*").
QStringList ScriptFilterToQt(const QString& AFilter);
