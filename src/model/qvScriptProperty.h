#pragma once
// The script kind: its formula is script source in the Pascal-like or the
// Basic-like dialect, or the name of a file to open; its result is that text
// (the text calculation). It stores the script's type, language and parameter
// names with the property.
#include "model/qvTextProperty.h"

#include <memory>

class QObject;
class TqvGraphic;

class TqvScriptProperty : public TqvTextProperty
{
    QV_PROPERTY_CLASS(TqvScriptProperty)
public:
    // A file name edit for the "Execute" language, else the script edit.
    TqvEditorKind GetEditRepositoryItemClass() const override
    {
        return FScriptLanguage == qvlExecute ? ekFilenameEdit : ekScriptEdit;
    }
    // The base script in this property's dialect (Pascal-like for
    // "Execute"), its parameter list the names of Parameters, each declared
    // as a constant holding an empty text.
    std::unique_ptr<IqvScript> CreateScript() override;
    // Runs the script with the parameter values by position (errors shown
    // to the user); AResult is its result, null first. For the "Execute"
    // language the result text names a file that is opened; AResult stays
    // null.
    void Execute(const QStringList& AParameters, Value& AResult);
    // The handler of menu items and buttons: with a sender (a click) the run
    // is queued for the next idle moment; without one the script runs
    // without parameters.
    void ExecuteEvent(QObject* ASender);
    // The picture of the sibling property "<name>_Icon"; nil without one or
    // when its result is no picture.
    std::shared_ptr<TqvGraphic> GetMenuIcon();
    // Opens the script editor on this property.
    void ExecuteScriptEditor();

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
