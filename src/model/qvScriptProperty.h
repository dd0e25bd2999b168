#pragma once
// The script kind: its formula is script source in the Pascal-like or the
// Basic-like dialect, or the name of a file to open; its result is that text
// (the text calculation). It stores the script's type, language and parameter
// names with the property.
#include "model/qvTextProperty.h"

class TqvScriptProperty : public TqvTextProperty
{
    QV_PROPERTY_CLASS(TqvScriptProperty)
public:
    // "ScriptType", "ScriptLanguage" and "Parameters" follow the base
    // attributes; reading takes each one present.
    void SaveToXML(pugi::xml_node ANode) override;
    void SaveToNXML(pugi::xml_node ANode) override;
    void LoadFromXML(pugi::xml_node ANode) override;
    void LoadFromNXML(pugi::xml_node ANode) override;
    void GetAttributes(QStringList& AStrings) const override;
    void SetAttributes(const QStringList& AStrings) override;
    void CopyAttributesFrom(const TqvProperty* AProperty) override;

    TScriptType ScriptType() const { return FScriptType; }
    TScriptLanguage ScriptLanguage() const { return FScriptLanguage; }
    // The parameter names, separated by commas.
    QString Parameters() const { return FParameters; }
    void SetScriptType(TScriptType AValue) { SetField(FScriptType, AValue, {}); }
    void SetScriptLanguage(TScriptLanguage AValue) { SetField(FScriptLanguage, AValue, {cfNeedsInvalidate}); }
    void SetParameters(const QString& AValue) { SetField(FParameters, AValue, {}); }

protected:
    void WriteScriptAttributes(pugi::xml_node ANode) const;
    void ReadScriptAttributes(pugi::xml_node ANode);

    TScriptType FScriptType = sptEvent;
    TScriptLanguage FScriptLanguage = qvlPascal;
    QString FParameters;
};
