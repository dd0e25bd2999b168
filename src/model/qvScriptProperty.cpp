/*
 * Keeps a script's type, language and parameter names beside the text property's own data, and
 * runs the script. The same three settings travel by XML, by NXML and as attribute lines, each
 * time together with the base class's part. A run enters through ExecuteEvent or Execute;
 * CreateScript builds a new script object from the settings for that run, and Execute hands back
 * its result. For the language qvlExecute no script is built, and the property's result text is
 * opened as a file instead.
 */
#include "model/qvScriptProperty.h"

#include "base/qvBaseServices.h"
#include "base/qvCommaText.h"
#include "base/qvStrings.h"
#include "model/qvEvents.h"
#include "model/qvObjectGuard.h"
#include "model/qvObjectXML.h"
#include "model/qvServices.h"

QV_IMPLEMENT_CLASS(TqvScriptProperty, TqvTextProperty)

void TqvScriptProperty::GetClassIdentifiers(QStringList& AList)
{
    AList = {QStringLiteral("ScriptProperty"), QStringLiteral("TqvScriptProperty")};
}

void TqvScriptProperty::GetPropertyClassIdentifiers(QStringList& AList)
{
    AList = {QStringLiteral("Script"), QStringLiteral("ScriptProperty"), QStringLiteral("TqvScriptProperty")};
}

bool TqvScriptProperty::UserSelectable() { return true; }

void TqvScriptProperty::WriteScriptAttributes(pugi::xml_node ANode) const
{
    // The enum's number selects the stored text, so the enum and its string table must keep the
    // same order.
    SetAttributeText(ANode, "ScriptType", ScriptTypeStrings.value(int(FScriptType)));
    SetAttributeText(ANode, "ScriptLanguage", ScriptLanguageStrings.value(int(FScriptLanguage)));
    SetAttributeText(ANode, "Parameters", FParameters);
}

// Works on the fields directly, not through the setters. A setting whose attribute is missing
// keeps the value it had.
void TqvScriptProperty::ReadScriptAttributes(pugi::xml_node ANode)
{
    if (HasAttribute(ANode, "ScriptType"))
        FScriptType = ScriptTypeFromString(AttributeText(ANode, "ScriptType"));
    if (HasAttribute(ANode, "ScriptLanguage"))
        FScriptLanguage = ScriptLanguageFromString(AttributeText(ANode, "ScriptLanguage"));
    if (HasAttribute(ANode, "Parameters"))
        FParameters = AttributeText(ANode, "Parameters");
}

void TqvScriptProperty::SaveToXML(pugi::xml_node ANode)
{
    TqvTextProperty::SaveToXML(ANode);
    WriteScriptAttributes(ANode);
}

void TqvScriptProperty::SaveToNXML(pugi::xml_node ANode)
{
    TqvTextProperty::SaveToNXML(ANode);
    WriteScriptAttributes(ANode);
}

// The settings are read before the base sets the formula, so the result is
// calculated with them.
void TqvScriptProperty::LoadFromXML(pugi::xml_node ANode)
{
    ReadScriptAttributes(ANode);
    TqvTextProperty::LoadFromXML(ANode);
}

void TqvScriptProperty::LoadFromNXML(pugi::xml_node ANode)
{
    ReadScriptAttributes(ANode);
    TqvTextProperty::LoadFromNXML(ANode);
}

void TqvScriptProperty::GetAttributes(QStringList& AStrings) const
{
    TqvTextProperty::GetAttributes(AStrings);
    // Parameters passes through EncodeCharReturns here and DecodeCharReturns in SetAttributes; a
    // change to one needs the matching change to the other.
    AStrings << QStringLiteral("ScriptType=") + ScriptTypeStrings.value(int(FScriptType))
             << QStringLiteral("ScriptLanguage=") + ScriptLanguageStrings.value(int(FScriptLanguage))
             << QStringLiteral("Parameters=") + EncodeCharReturns(FParameters);
}

void TqvScriptProperty::SetAttributes(const QStringList& AStrings)
{
    TqvTextProperty::SetAttributes(AStrings);
    // Assigned directly, as the base settings are.
    QString key, value;
    // Lines that do not split are skipped, and keys of the base class match none of the three
    // names. When a key comes twice, the last line wins.
    for (const QString& line : AStrings) {
        if (!SplitAttributeLine(line, key, value))
            continue;
        if (KeyIs(key, "ScriptType"))
            FScriptType = ScriptTypeFromString(value);
        else if (KeyIs(key, "ScriptLanguage"))
            FScriptLanguage = ScriptLanguageFromString(value);
        else if (KeyIs(key, "Parameters"))
            FParameters = DecodeCharReturns(value);
    }
}

void TqvScriptProperty::CopyAttributesFrom(const TqvProperty* AProperty)
{
    // From a source that is no script property only this base copy is made: the cast below then
    // gives null and the three script settings stay as they are.
    TqvTextProperty::CopyAttributesFrom(AProperty);
    // Without notification, as the base copies: re-inheriting from a type's
    // changed script must not end the inheritance through a before-change.
    if (const auto* s = dynamic_cast<const TqvScriptProperty*>(AProperty); s && s != this) {
        FScriptType = s->FScriptType;
        FScriptLanguage = s->FScriptLanguage;
        FParameters = s->FParameters;
    }
}

// ---- Running -------------------------------------------------------------------------------


std::unique_ptr<IqvScript> TqvScriptProperty::CreateScript()
{
    std::unique_ptr<IqvScript> script =
        CreatePropertyScriptOf(this, FScriptLanguage == qvlBasic ? sdBasic : sdPascal);
    // With FParameters "Width,Height" the list holds these two names in that order, and the loop
    // declares both as constants.
    script->ParameterList = FromCommaText(FParameters);
    for (const QString& name : script->ParameterList)
        script->AddConstant(name, QString(QLatin1String("")));
    return script;
}

void TqvScriptProperty::Execute(const QStringList& AParameters, Value& AResult)
{
    // Set before anything can return or fail, so the caller never sees an old value in AResult.
    AResult = Value::Null();
    if (FScriptLanguage == qvlExecute) {
        QString file;
        // A result that does not convert to text opens nothing, and no error is raised here.
        if (TryVarAsString(GetResultValue(), file))
            ExecuteFileCheckEmbed(file);
        return;
    }
    std::unique_ptr<IqvScript> script = CreateScript();
    // The last false is AHideErrors: an error in the script is shown to the user and not thrown,
    // so the next line still runs and takes whatever ScriptResult holds by then.
    script->Execute(AParameters, false, false, false);
    AResult = ValueFromVariant(script->ScriptResult);
}

// The queued call passes a null sender, so it takes the direct path below and is not queued again.
void TqvScriptProperty::ExecuteEvent(QObject* ASender)
{
    if (ASender) {
        // The click is finished first; the property may be gone by then.
        TqvGuardedRef<TqvScriptProperty> self(this);
        ShellServices()->RegisterIdleEvent([self] {
            if (TqvScriptProperty* p = self.Get())
                p->ExecuteEvent(nullptr);
        });
        return;
    }
    Value ignored;
    Execute(QStringList(), ignored);
}

std::shared_ptr<TqvGraphic> TqvScriptProperty::GetMenuIcon()
{
    // A property named "Run" looks for "Run_Icon" in its own list. Without a list or such a
    // sibling there is no picture.
    TqvPropertyList* list = List();
    TqvProperty* icon = list ? list->ByName(GetName() + QStringLiteral("_Icon")) : nullptr;
    return icon ? GraphicSharedFromVar(icon->GetResultValue()) : nullptr;
}

void TqvScriptProperty::ExecuteScriptEditor() { ScriptService()->OpenScriptEditor(this); }
