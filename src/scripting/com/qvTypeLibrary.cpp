#include "scripting/com/qvTypeLibrary.h"

#include <QHash>

namespace {

// ---- Building the table ----------------------------------------------------------
// A parameter "Name: Type" or "Name: Type = default".
TAutoParam P(const char* AName, const char* AType)
{
    TAutoParam p;
    p.Name = QLatin1String(AName);
    p.TypeName = QLatin1String(AType);
    p.Kind = AutoTypeKindOf(p.TypeName);
    return p;
}
TAutoParam P(const char* AName, const char* AType, const QVariant& ADefault)
{
    TAutoParam p = P(AName, AType);
    p.HasDefault = true;
    p.Default = ADefault;
    return p;
}
const QVariant cNoText = QVariant(QString());

TAutoMember M(int ADispID, const char* AName, TAutoMemberKind AKind, std::vector<TAutoParam> AParams,
              const char* AResult = "")
{
    TAutoMember m;
    m.DispID = ADispID;
    m.Name = QLatin1String(AName);
    m.Kind = AKind;
    m.Params = std::move(AParams);
    m.ResultTypeName = QLatin1String(AResult);
    m.ResultKind = m.ResultTypeName.isEmpty() ? akVoid : AutoTypeKindOf(m.ResultTypeName);
    return m;
}
// A method, a read-only and a read-write property.
TAutoMember Method(int ADispID, const char* AName, std::vector<TAutoParam> AParams = {}, const char* AResult = "")
{
    return M(ADispID, AName, amMethod, std::move(AParams), AResult);
}
TAutoMember Get(int ADispID, const char* AName, const char* AResult, std::vector<TAutoParam> AParams = {})
{
    return M(ADispID, AName, amPropertyRead, std::move(AParams), AResult);
}
TAutoMember Prop(int ADispID, const char* AName, const char* AResult)
{
    return M(ADispID, AName, amPropertyReadWrite, {}, AResult);
}

TAutoInterface IQuarvelle()
{
    TAutoInterface i{QStringLiteral("IQuarvelle"), QStringLiteral("{6B3F0C21-5D4E-4A7B-9C1D-2E8F3A4B5C01}"), aiDual,
                     QStringLiteral("Dispatch interface for the Quarvelle automation object"), {}};
    const char* S = "BSTR";
    const char* B = "VARIANT_BOOL";
    i.Members = {
        Method(201, "About"),
        Method(204, "OpenJob", {P("Path", S)}, B),
        Method(205, "GetItem", {P("FullPath", S)}, "IItem"),
        Method(206, "CloseJob"),
        Method(207, "SelectedItem", {}, "IItem"),
        Method(208, "SelectedPage", {}, "IItem"),
        Method(209, "OpenJobEx"),
        Method(210, "NewSection", {P("ParentPath", S), P("SectionName", S, cNoText)}, "IItem"),
        Method(211, "GetProperty", {P("ItemPath", S), P("PropertyName", S)}, "IPropertyObject"),
        Method(212, "GetPropertyFormula", {P("ItemPath", S), P("PropertyName", S)}, S),
        Method(213, "GetPropertyResult", {P("ItemPath", S), P("PropertyName", S)}, "VARIANT"),
        Method(214, "GetPropertyResultAsBoolean", {P("ItemPath", S), P("PropertyName", S), P("Default", B, false)}, B),
        Method(215, "GetPropertyResultAsFloat", {P("ItemPath", S), P("PropertyName", S), P("Default", "double", 0.0)}, "double"),
        Method(216, "GetPropertyResultAsInteger", {P("ItemPath", S), P("PropertyName", S), P("Default", "long", 0)}, "long"),
        Method(217, "GetPropertyResultAsString", {P("ItemPath", S), P("PropertyName", S), P("Default", S, cNoText)}, S),
        Method(218, "SetPropertyFormula", {P("ItemPath", S), P("PropertyName", S), P("Value", S)}),
        Method(219, "NewItem", {P("ParentPath", S), P("ItemType", S), P("AName", S, cNoText)}, "IItem"),
        Method(220, "DeleteItem", {P("ItemPath", S)}, B),
        Method(221, "DeleteProperty", {P("ItemPath", S), P("PropertyName", S)}, B),
        Method(222, "BeginUpdate"),
        Method(223, "EndUpdate"),
        Method(224, "BeginFormulaUpdate"),
        Method(225, "EndFormulaUpdate"),
        Method(226, "NewPoint", {P("ItemPath", S), P("X", "double"), P("Y", "double")}),
        Method(227, "PointCount", {P("ItemPath", S)}, "long"),
        Method(228, "SetPoint", {P("ItemPath", S), P("PointIndex", "long"), P("X", "double"), P("Y", "double")}),
        Method(229, "Root", {}, "IItem"),
        Method(230, "CancelTool"),
        Method(231, "Handle", {}, "HRESULT"),
        Method(232, "NewChangeGroup", {P("GroupName", S)}),
        Method(233, "PostChanges"),
        Method(235, "SelectionList", {}, "ISelectionList"),
        Method(236, "SelectItemDialog", {P("Header", S, cNoText), P("Title", S, cNoText), P("RootItemID", S, cNoText)}, "IItem"),
        Method(237, "CompareVersion", {P("VersionA", S), P("VersionB", S)}, "long"),
        Method(238, "NewItemEx", {P("ParentPath", S), P("ItemType", S), P("AName", S, cNoText), P("EditProperties", B, false)}, "IItem"),
        Method(239, "CopyItem", {P("ItemPath", S), P("NewParent", S), P("IncludeChildren", B, false), P("SkipSections", B, true)}, "IItem"),
        Method(240, "NewBlankPage", {P("AName", S), P("AWidth", "long"), P("AHeight", "long"), P("ADPI", "long"), P("AScale", S)}, "IItem"),
        Method(241, "NewJobEx", {P("JobName", S, cNoText)}, B),
        Method(242, "GetPoint", {P("ToolHint", S)}, "IPoint"),
        Method(243, "GetLine", {P("ToolHint", S)}, "ILine"),
        Method(244, "GetRect", {P("ToolHint", S)}, "ILine"),
        Prop(245, "Zoom", "double"),
        Method(246, "GetJobTotal", {P("PropertyName", S), P("ItemType", S, cNoText)}, "double"),
        Method(247, "IsJobOpen", {}, B),
        Method(248, "SetSelected", {P("ItemPath", S), P("Value", B)}),
        Method(249, "SaveScreenShot", {P("FileName", S), P("Prompt", B)}, B),
        Method(250, "CurrentViewport", {}, "ILine"),
        Method(251, "CurrentVersion", {}, S),
        Method(252, "DrawOneWayLayout", {P("AItem", S), P("SpanLine", "ILine"), P("RunLine", "ILine"), P("bIncludeFirst", B),
                                         P("bIncludeLast", B), P("nSpacing", "double"), P("AArea", S)}, B),
        Method(253, "DrawTwoWayLayout", {P("AItem", S), P("SpanLine", "ILine"), P("RunLine", "ILine"), P("bIncludeFirst", B),
                                         P("bIncludeLast", B), P("nSpacing", "double"), P("AArea", S)}, B),
        Method(254, "GetOneWayLayout", {P("AItem", S), P("sSpanHint", S), P("sRunHint", S), P("bIncludeFirst", B),
                                        P("bIncludeLast", B), P("nSpacing", "double"), P("AArea", S)}, B),
        Method(255, "GetTwoWayLayout", {P("AItem", S), P("sSpanHint", S), P("sRunHint", S), P("bIncludeFirst", B),
                                        P("bIncludeLast", B), P("nSpacing", "double"), P("AArea", S)}, B),
        Method(256, "RefreshStorages", {P("Storage", S)}, B),
        Method(257, "SaveScreenShotEx", {P("FileName", S), P("Prompt", B), P("MaxPixelDim", "long")}, B),
    };
    for (TAutoMember& m : i.Members) {
        if (m.Name == QLatin1String("About"))
            m.HelpString = QStringLiteral("Shows the Quarvelle About Box");
        else if (m.Name == QLatin1String("GetItem"))
            m.HelpString = QStringLiteral("Returns the specified Item");
    }
    return i;
}

TAutoInterface IQuarvelleEvents()
{
    TAutoInterface i{QStringLiteral("IQuarvelleEvents"), QStringLiteral("{6B3F0C21-5D4E-4A7B-9C1D-2E8F3A4B5C02}"), aiDispatch,
                     QStringLiteral("Events interface for the Quarvelle automation object"), {}};
    i.Members = {Method(201, "OnClose"), Method(202, "OnJobOpen"), Method(203, "OnJobClose")};
    const std::pair<int, const char*> withPath[] = {
        {204, "OnItemDelete"},        {205, "OnItemChange"},   {206, "OnNewItem"},
        {207, "OnDoneRecording"},     {208, "OnDoneRecordingDigitizer"},
        {209, "OnSelectedPageChanged"}, {210, "OnNewJob"},     {211, "OnCopyItem"}};
    for (const auto& [id, name] : withPath)
        i.Members.push_back(Method(id, name, {P("ItemPath", "BSTR")}));
    i.Members.push_back(Method(212, "OnDigitizerSectionDelete", {P("ParentGUID", "BSTR")}));
    i.Members.push_back(Method(215, "OnNewChangeGroup", {P("Name", "BSTR")}));
    i.Members.push_back(Method(216, "OnPostChanges", {P("Name", "BSTR")}));
    return i;
}

TAutoInterface IItem()
{
    TAutoInterface i{QStringLiteral("IItem"), QStringLiteral("{6B3F0C21-5D4E-4A7B-9C1D-2E8F3A4B5C04}"), aiDual,
                     QStringLiteral("Dispatch interface for Item Object"), {}};
    const char* S = "BSTR";
    const char* B = "VARIANT_BOOL";
    i.Members = {
        Method(201, "FullPath", {}, S),
        Method(202, "ChildCount", {}, "long"),
        Get(0, "ChildItem", "IItem", {P("Index", "long")}),
        Prop(203, "Name", S),
        Method(204, "PropertyCount", {}, "long"),
        Get(205, "PropertyItem", "IPropertyObject", {P("Index", "long")}),
        Prop(206, "ItemType", S),
        Method(207, "NewSection", {P("AName", S, cNoText)}, "IItem"),
        Method(208, "Edit", {P("ShowAdvanced", B, true)}, B),
        Method(209, "CanRecord", {}, B),
        Method(210, "DoRecord", {}, B),
        Method(211, "Delete"),
        Method(212, "ParentItem", {}, "IItem"),
        Method(213, "NewItem", {P("ItemType", S), P("AName", S, cNoText)}, "IItem"),
        Method(214, "NewPoint", {P("X", "double"), P("Y", "double")}),
        Method(215, "PointCount", {}, "long"),
        Method(216, "SetPoint", {P("PointIndex", "long"), P("X", "double"), P("Y", "double")}),
        Method(217, "NewProperty", {P("PropertyName", S), P("AFormula", S, cNoText), P("PropertyType", "PropertyTypes", 0)},
               "IPropertyObject"),
        Method(218, "GetProperty", {P("PropertyName", S)}, "IPropertyObject"),
        Method(219, "GetPropertyFormula", {P("PropertyName", S)}, S),
        Method(220, "GetPropertyResult", {P("PropertyName", S)}, "VARIANT"),
        Method(221, "GetPropertyResultAsBoolean", {P("PropertyName", S), P("Default", B, false)}, B),
        Method(222, "GetPropertyResultAsFloat", {P("PropertyName", S), P("Default", "double", 0.0)}, "double"),
        Method(223, "GetPropertyResultAsInteger", {P("PropertyName", S), P("Default", "long", 0)}, "long"),
        Method(224, "GetPropertyResultAsString", {P("PropertyName", S), P("Default", S, cNoText)}, S),
        Method(225, "GetItem", {P("ItemPath", S)}, "IItem"),
        Method(226, "SetPropertyFormula", {P("PropertyName", S), P("Value", S)}),
        Method(227, "GUID", {}, S),
        Method(228, "GetItemByGUID", {P("aGUID", S)}, "IItem"),
        Method(229, "GetPoint", {P("PointIndex", "long")}, "IPoint"),
        Method(230, "DeleteProperty", {P("PropertyName", S)}),
        Method(231, "ZoomToSection", {P("SectionIndex", "long"), P("Margin", "long", 30)}),
        Method(232, "ZoomTo", {P("Margin", "long", 30)}),
        Method(233, "NewItemEx", {P("ItemType", S), P("AName", S, cNoText), P("EditProperties", B, false)}, "IItem"),
        Method(234, "HasChildren", {}, B),
        Method(235, "LoadChildren"),
        Method(236, "SetImagePropertyFromFile", {P("APropertyName", S), P("AFile", S)}, B),
        Prop(237, "Visible", B),
        Prop(238, "Selected", B),
    };
    for (TAutoMember& m : i.Members)
        if (m.Name == QLatin1String("HasChildren"))
            m.ResultName = QStringLiteral("Param1");
    return i;
}

TAutoInterface IPropertyObject()
{
    TAutoInterface i{QStringLiteral("IPropertyObject"), QStringLiteral("{6B3F0C21-5D4E-4A7B-9C1D-2E8F3A4B5C06}"), aiDual, QString(), {}};
    const char* S = "BSTR";
    const char* B = "VARIANT_BOOL";
    i.Members = {
        Prop(201, "Name", S),
        Prop(202, "Formula", S),
        Prop(203, "Units", S),
        Prop(204, "InputUnits", S),
        Prop(205, "Group", S),
        Method(206, "PropertyType", {}, S),
        Method(207, "ResultAsString", {}, S),
        Method(208, "ResultAsFloat", {}, "double"),
        Method(209, "ResultAsVariant", {}, "VARIANT"),
        Method(210, "ResultAsInteger", {}, "long"),
        Method(211, "SystemHidden", {}, B),
        Method(212, "SystemLocked", {}, B),
        Prop(213, "IsInput", B),
        Prop(214, "InputType", "InputTypes"),
        Prop(215, "UserLocked", B),
        Prop(216, "UserHidden", B),
        Prop(217, "Adjust", S),
        Prop(218, "DecimalPlaces", "long"),
        Prop(219, "InputCondition", S),
        Prop(220, "Expression", B),
        Prop(221, "ListType", "ListTypes"),
        Prop(222, "SimpleList", S),
        Prop(223, "List", S),
        Prop(224, "ListResultColumn", S),
        Prop(225, "TreeList", S),
        Prop(226, "ListFromProperty", B),
        Prop(227, "ListShowSearch", B),
        Method(228, "MeetsInputCondition", {}, B),
        Prop(229, "ListColumnAutoWidth", B),
        Prop(230, "ListVisibleColumnsInDropdown", S),
        Prop(231, "ListPropertiesToSet", S),
        Prop(232, "ListShowOnlyTypes", S),
        Prop(233, "ListReturnFullPath", B),
        Prop(234, "ListShow1Level", B),
        Prop(235, "PluginToExecute", S),
        Prop(236, "PluginToExecuteButtonCaption", S),
        Prop(240, "IsInherited", B),
        Prop(241, "InheritAction", "InheritActions"),
        Prop(242, "CalculateBeforeInherit", B),
        Prop(243, "InheritPullFrom", S),
        Prop(244, "ImageTransparent", B),
        Prop(245, "ScriptType", "ScriptTypes"),
        Prop(246, "ScriptLanguage", "ScriptLanguages"),
        Prop(247, "ScriptParameters", S),
        Method(248, "ExecuteScript", {P("ParamList", S, cNoText)}, "VARIANT"),
        Prop(249, "SliderMax", "long"),
        Prop(250, "SliderMin", "long"),
        Prop(251, "SliderTickFrequency", "long"),
        Prop(252, "SliderShowTicks", B),
        Method(253, "EditScript"),
        Method(254, "GUID", {}, S),
        Prop(255, "ParseFormula", B),
    };
    for (TAutoMember& m : i.Members)
        if (m.Name == QLatin1String("List"))
            m.HelpString = QStringLiteral("Full Path to a List object");
    return i;
}

TAutoInterface IPoint()
{
    return {QStringLiteral("IPoint"), QStringLiteral("{6B3F0C21-5D4E-4A7B-9C1D-2E8F3A4B5C08}"), aiDual, QString(),
            {Prop(201, "X", "single"), Prop(202, "Y", "single"), Prop(203, "PointType", "PointTypes")}};
}

TAutoInterface ISelectionList()
{
    return {QStringLiteral("ISelectionList"), QStringLiteral("{6B3F0C21-5D4E-4A7B-9C1D-2E8F3A4B5C15}"), aiDual, QString(),
            {Get(0, "Items", "IItem", {P("Index", "long")}), Get(202, "Count", "long")}};
}

TAutoInterface ILine()
{
    return {QStringLiteral("ILine"), QStringLiteral("{6B3F0C21-5D4E-4A7B-9C1D-2E8F3A4B5C17}"), aiDual, QString(),
            {Get(201, "Point1", "IPoint"), Get(202, "Point2", "IPoint")}};
}

TAutoEnum E(const char* AName, const char* AGUID, std::initializer_list<const char*> ANames)
{
    TAutoEnum e{QLatin1String(AName), QLatin1String(AGUID), {}};
    int32_t v = 0;
    for (const char* n : ANames)
        e.Values.push_back({QLatin1String(n), v++});
    return e;
}

TAutoTypeLibrary MakeLibrary()
{
    TAutoTypeLibrary l;
    l.Name = QStringLiteral("Quarvelle9");
    l.GUID = QStringLiteral("{6B3F0C21-5D4E-4A7B-9C1D-2E8F3A4B5C00}");
    l.HelpString = QStringLiteral("Quarvelle9 Library");
    l.Target = QStringLiteral("win32");
    l.Interfaces = {IQuarvelle(), IQuarvelleEvents(), IItem(), IPropertyObject(), IPoint(), ISelectionList(), ILine()};
    l.Classes = {
        {QStringLiteral("Quarvelle"), QStringLiteral("{6B3F0C21-5D4E-4A7B-9C1D-2E8F3A4B5C03}"), QStringLiteral("IQuarvelle"),
         QStringLiteral("IQuarvelleEvents"), {QStringLiteral("appobject"), QStringLiteral("creatable"), QStringLiteral("predeclid")},
         QStringLiteral("Quarvelle automation object")},
        {QStringLiteral("Item"), QStringLiteral("{6B3F0C21-5D4E-4A7B-9C1D-2E8F3A4B5C05}"), QStringLiteral("IItem"), QString(), {},
         QStringLiteral("Item Object")},
        {QStringLiteral("PropertyObject"), QStringLiteral("{6B3F0C21-5D4E-4A7B-9C1D-2E8F3A4B5C07}"), QStringLiteral("IPropertyObject"),
         QString(), {}, QString()},
        {QStringLiteral("SelectionList"), QStringLiteral("{6B3F0C21-5D4E-4A7B-9C1D-2E8F3A4B5C16}"), QStringLiteral("ISelectionList"),
         QString(), {}, QString()},
    };
    l.Enums = {
        E("PropertyTypes", "{6B3F0C21-5D4E-4A7B-9C1D-2E8F3A4B5C09}",
          {"ptNumber", "ptColor", "ptText", "ptMemo", "ptCheckBox", "ptPath", "ptImage", "ptLargeImage", "ptType", "ptScript",
           "ptFile", "ptLargeFile", "ptFileName", "ptConnectionString", "ptSlider", "ptDimension"}),
        E("InputTypes", "{6B3F0C21-5D4E-4A7B-9C1D-2E8F3A4B5C10}", {"inpStoreLocal", "inpStoreParent"}),
        E("ListTypes", "{6B3F0C21-5D4E-4A7B-9C1D-2E8F3A4B5C11}", {"ltSimpleList", "ltList", "ltTreeList", "ltExecutePlugin", "ltAutoList"}),
        E("InheritActions", "{6B3F0C21-5D4E-4A7B-9C1D-2E8F3A4B5C12}",
          {"iaNormal", "iaIgnore", "iaInheritFormula", "iaInheritResult", "iaFlatten"}),
        E("ScriptTypes", "{6B3F0C21-5D4E-4A7B-9C1D-2E8F3A4B5C13}", {"stEvent", "stMethod"}),
        E("ScriptLanguages", "{6B3F0C21-5D4E-4A7B-9C1D-2E8F3A4B5C14}", {"slPascal", "slBasic", "slExecute"}),
        E("PointTypes", "{6B3F0C21-5D4E-4A7B-9C1D-2E8F3A4B5C18}", {"ptNormal", "ptArc", "ptArcChild"}),
    };
    const std::pair<TAutoTypeEntryKind, const char*> order[] = {
        {atInterface, "IQuarvelle"}, {atInterface, "IQuarvelleEvents"}, {atClass, "Quarvelle"}, {atInterface, "IItem"},
        {atClass, "Item"}, {atInterface, "IPropertyObject"}, {atClass, "PropertyObject"}, {atInterface, "IPoint"},
        {atEnum, "PropertyTypes"}, {atEnum, "InputTypes"}, {atEnum, "ListTypes"}, {atEnum, "InheritActions"},
        {atEnum, "ScriptTypes"}, {atEnum, "ScriptLanguages"}, {atInterface, "ISelectionList"}, {atClass, "SelectionList"},
        {atInterface, "ILine"}, {atEnum, "PointTypes"}};
    for (const auto& [kind, name] : order)
        l.Order.push_back({kind, QLatin1String(name)});
    return l;
}

QString Escaped(const QString& AText) { return AText.toHtmlEscaped(); }

} // namespace

int TAutoMember::OptionalCount() const
{
    int n = 0;
    for (auto it = Params.rbegin(); it != Params.rend() && it->HasDefault; ++it)
        ++n;
    return n;
}

const TAutoMember* TAutoInterface::FindMember(const QString& AName) const
{
    for (const TAutoMember& m : Members)
        if (m.Name.compare(AName, Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

const TAutoMember* TAutoInterface::FindDispID(int ADispID) const
{
    for (const TAutoMember& m : Members)
        if (m.DispID == ADispID)
            return &m;
    return nullptr;
}

const TAutoInterface* TAutoTypeLibrary::FindInterface(const QString& AName) const
{
    for (const TAutoInterface& i : Interfaces)
        if (i.Name == AName)
            return &i;
    return nullptr;
}

const TAutoEnum* TAutoTypeLibrary::FindEnum(const QString& AName) const
{
    for (const TAutoEnum& e : Enums)
        if (e.Name == AName)
            return &e;
    return nullptr;
}

const TAutoTypeLibrary& Quarvelle9TypeLibrary()
{
    static const TAutoTypeLibrary l = MakeLibrary();
    return l;
}

TAutoTypeKind AutoTypeKindOf(const QString& ATypeName)
{
    static const QHash<QString, TAutoTypeKind> kinds = {
        {QStringLiteral("BSTR"), akString},      {QStringLiteral("VARIANT_BOOL"), akBool}, {QStringLiteral("long"), akLong},
        {QStringLiteral("HRESULT"), akLong},     {QStringLiteral("double"), akDouble},     {QStringLiteral("single"), akSingle},
        {QStringLiteral("VARIANT"), akVariant},  {QStringLiteral("IItem"), akInterface},   {QStringLiteral("IPropertyObject"), akInterface},
        {QStringLiteral("IPoint"), akInterface}, {QStringLiteral("ILine"), akInterface},   {QStringLiteral("ISelectionList"), akInterface},
        {QStringLiteral("PropertyTypes"), akEnum}, {QStringLiteral("InputTypes"), akEnum}, {QStringLiteral("ListTypes"), akEnum},
        {QStringLiteral("InheritActions"), akEnum}, {QStringLiteral("ScriptTypes"), akEnum},
        {QStringLiteral("ScriptLanguages"), akEnum}, {QStringLiteral("PointTypes"), akEnum}};
    if (ATypeName.isEmpty())
        return akVoid;
    return kinds.value(ATypeName, akVariant);
}

QString AutoDBusSignature(TAutoTypeKind AKind)
{
    switch (AKind) {
    case akVoid: return QString();
    case akString: return QStringLiteral("s");
    case akBool: return QStringLiteral("b");
    case akLong:
    case akEnum: return QStringLiteral("i");
    case akDouble:
    case akSingle: return QStringLiteral("d");
    case akVariant: return QStringLiteral("v");
    case akInterface: return QStringLiteral("o");
    }
    return QStringLiteral("v");
}

namespace {
QString DefaultText(const TAutoParam& AParam)
{
    switch (AParam.Kind) {
    case akBool: return AParam.Default.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case akDouble:
    case akSingle: return QString::number(AParam.Default.toDouble(), 'f', 1);
    default: return AParam.Default.toString();
    }
}
QString Annotation(const QString& AIndent, const QString& AName, const QString& AValue)
{
    return AIndent + QStringLiteral("<annotation name=\"") + QLatin1String(cAutoDBusAnnotationPrefix) + AName +
           QStringLiteral("\" value=\"") + Escaped(AValue) + QStringLiteral("\"/>\n");
}
QString Arg(const QString& AIndent, const QString& AName, TAutoTypeKind AKind, const QString& ADirection,
            const QString& ATypeName, const TAutoParam* AParam)
{
    QString head = AIndent + QStringLiteral("<arg name=\"") + AName + QStringLiteral("\" type=\"") + AutoDBusSignature(AKind) +
                   QStringLiteral("\" direction=\"") + ADirection + QLatin1Char('"');
    QString inner;
    if (AKind == akInterface || AKind == akEnum)
        inner += Annotation(AIndent + QStringLiteral("  "), QStringLiteral("Type"), ATypeName);
    if (AParam && AParam->HasDefault)
        inner += Annotation(AIndent + QStringLiteral("  "), QStringLiteral("Default"), DefaultText(*AParam));
    if (inner.isEmpty())
        return head + QStringLiteral("/>\n");
    return head + QStringLiteral(">\n") + inner + AIndent + QStringLiteral("</arg>\n");
}
} // namespace

QString AutoDBusInterfaceXML(const TAutoInterface& AInterface, const QString& AIndent)
{
    const QString i1 = AIndent + QStringLiteral("  ");
    const QString i2 = i1 + QStringLiteral("  ");
    QString x = AIndent + QStringLiteral("<interface name=\"") + QLatin1String(cAutoDBusInterfacePrefix) + AInterface.Name +
                QStringLiteral("\">\n");
    x += Annotation(i1, QStringLiteral("GUID"), AInterface.GUID);
    if (!AInterface.HelpString.isEmpty())
        x += Annotation(i1, QStringLiteral("HelpString"), AInterface.HelpString);
    const bool events = AInterface.Kind == aiDispatch;
    for (const TAutoMember& m : AInterface.Members) {
        if (m.IsPlainProperty()) {
            x += i1 + QStringLiteral("<property name=\"") + m.Name + QStringLiteral("\" type=\"") + AutoDBusSignature(m.ResultKind) +
                 QStringLiteral("\" access=\"") + (m.Writable() ? QStringLiteral("readwrite") : QStringLiteral("read")) +
                 QStringLiteral("\">\n");
            x += Annotation(i2, QStringLiteral("DispId"), QString::number(m.DispID));
            if (m.ResultKind == akInterface || m.ResultKind == akEnum)
                x += Annotation(i2, QStringLiteral("Type"), m.ResultTypeName);
            if (!m.HelpString.isEmpty())
                x += Annotation(i2, QStringLiteral("HelpString"), m.HelpString);
            x += i1 + QStringLiteral("</property>\n");
            continue;
        }
        const QString tag = events ? QStringLiteral("signal") : QStringLiteral("method");
        x += i1 + QLatin1Char('<') + tag + QStringLiteral(" name=\"") + m.Name + QStringLiteral("\">\n");
        for (const TAutoParam& p : m.Params)
            x += Arg(i2, p.Name, p.Kind, events ? QStringLiteral("out") : QStringLiteral("in"), p.TypeName, &p);
        if (m.ResultKind != akVoid)
            x += Arg(i2, m.ResultName, m.ResultKind, QStringLiteral("out"), m.ResultTypeName, nullptr);
        x += Annotation(i2, QStringLiteral("DispId"), QString::number(m.DispID));
        if (m.IsProperty())
            x += Annotation(i2, QStringLiteral("Property"), m.IsDefault() ? QStringLiteral("default") : QStringLiteral("read"));
        if (!m.HelpString.isEmpty())
            x += Annotation(i2, QStringLiteral("HelpString"), m.HelpString);
        x += i1 + QStringLiteral("</") + tag + QStringLiteral(">\n");
    }
    x += AIndent + QStringLiteral("</interface>\n");
    return x;
}

QString AutoDBusLibraryXML(const TAutoTypeLibrary& ALibrary)
{
    QString x = QStringLiteral(
        "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n");
    x += QStringLiteral("<!-- %1 %2.%3 (%4), locale %5, %6 -->\n")
             .arg(ALibrary.Name)
             .arg(ALibrary.MajorVersion)
             .arg(ALibrary.MinorVersion)
             .arg(ALibrary.HelpString)
             .arg(ALibrary.LCID)
             .arg(ALibrary.GUID);
    x += QStringLiteral("<!-- Made from the program's type library table; do not edit. -->\n<node>\n");
    for (const TAutoTypeEntry& t : ALibrary.Order)
        if (t.Kind == atInterface)
            x += AutoDBusInterfaceXML(*ALibrary.FindInterface(t.Name));
    x += QStringLiteral("</node>\n");
    return x;
}

const QStringList& AutoWaitingMembers()
{
    static const QStringList members{
        QStringLiteral("About"), QStringLiteral("OpenJobEx"), QStringLiteral("SelectItemDialog"),
        QStringLiteral("NewItemEx"), QStringLiteral("NewJobEx"), QStringLiteral("GetPoint"), QStringLiteral("GetLine"),
        QStringLiteral("GetRect"), QStringLiteral("SaveScreenShot"), QStringLiteral("GetOneWayLayout"),
        QStringLiteral("GetTwoWayLayout"), QStringLiteral("SaveScreenShotEx")};
    return members;
}

QString AutoEnumerationHeader(const TAutoTypeLibrary& ALibrary)
{
    QString h = QStringLiteral("#pragma once\n// The enumerations of the %1 automation library (made from its table).\n"
                               "//\n"
                               "// Members of IQuarvelle that may wait for the user (a dialog or a pick on\n"
                               "// the plan view) reply only when the user is done: call them without the\n"
                               "// bus's 25 s time-out (QDBusAbstractInterface::setTimeout(%1::NoTimeout),\n"
                               "// or an asynchronous call), they are listed in %1::WaitingMembers. While\n"
                               "// such a call, a modal window or a script is open, calls that change the\n"
                               "// job get the error %1::BusyError; calls that only read are answered.\n"
                               "namespace %1 {\n"
                               "inline constexpr int NoTimeout = 2147483647;\n"
                               "inline constexpr const char* BusyError = \"org.quarvelle.%1.Error.Busy\";\n"
                               "inline constexpr const char* WaitingMembers[] = {").arg(ALibrary.Name);
    const QStringList& waiting = AutoWaitingMembers();
    for (qsizetype i = 0; i < waiting.size(); ++i)
        h += (i ? QStringLiteral(", \"") : QStringLiteral("\"")) + waiting[i] + QLatin1Char('"');
    h += QStringLiteral("};\n");
    for (const TAutoTypeEntry& t : ALibrary.Order) {
        if (t.Kind != atEnum)
            continue;
        const TAutoEnum* e = ALibrary.FindEnum(t.Name);
        h += QStringLiteral("enum %1 : int {").arg(e->Name);
        for (size_t i = 0; i < e->Values.size(); ++i)
            h += (i ? QStringLiteral(", ") : QStringLiteral(" ")) + e->Values[i].Name + QStringLiteral(" = ") +
                 QString::number(e->Values[i].Value);
        h += QStringLiteral(" };\n");
    }
    h += QStringLiteral("} // namespace %1\n").arg(ALibrary.Name);
    return h;
}
