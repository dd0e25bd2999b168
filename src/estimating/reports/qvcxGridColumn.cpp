#include "estimating/reports/qvcxGridColumn.h"

#include "base/qvExceptions.h"
#include "base/qvFetchAhead.h"
#include "base/qvNumberFormat.h"
#include "model/qvCheckBoxProperty.h"
#include "model/qvNumberProperty.h"
#include "model/qvObjectGuard.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"
#include "model/qvTreeObjects.h"
#include "shell/qvcxTreeList.h"

namespace {
const quint32 cComponentMark = 0x51564743; // "QVGC"

// The decimal places of a number property as a count from 0 to 15; -1 when
// its text is no such count.
int PlacesOf(const QString& AText)
{
    if (AText.size() == 1 && AText[0] >= QLatin1Char('0') && AText[0] <= QLatin1Char('9'))
        return AText[0].unicode() - '0';
    bool ok = false;
    const int places = AText.trimmed().toInt(&ok);
    return ok && places >= 0 && places <= 15 ? places : -1;
}

// A large takeoff lies far out of the caches, and each row reads its item's
// properties through three pointers (item, property list, its array): a
// row waits for memory more than it computes. Fetching ahead, one level of
// the chain per row (the item four rows ahead, its property list three
// ahead, the list's array two ahead, the properties the next row), lets the
// memory come while the rows before are filled. Reads nothing that could
// change the objects.
void reportRowsFetchAhead(const QList<TqvObject*>& AItems, int ARow)
{
    const qsizetype n = AItems.size();
    if (ARow + 4 < n)
        FetchLineAhead(AItems[ARow + 4]);
    if (ARow + 3 < n)
        if (const TqvPropertyList* p = static_cast<TqvTreeObject*>(AItems[ARow + 3])->OwnProperties())
            FetchLineAhead(p);
    if (ARow + 2 < n)
        if (const TqvPropertyList* p = static_cast<TqvTreeObject*>(AItems[ARow + 2])->OwnProperties())
            FetchLineAhead(p->List().constData());
    if (ARow + 1 < n)
        if (const TqvPropertyList* p = static_cast<TqvTreeObject*>(AItems[ARow + 1])->OwnProperties())
            for (const TqvObject* property : p->List())
                FetchLinesAhead(property, 128);
}
}

TqvcxGridColumn* AsGridColumn(TqvcxTreeListColumn* AColumn) { return dynamic_cast<TqvcxGridColumn*>(AColumn); }

namespace qvcxGridColumnFile {
// A fill's count of records and its step, called every cStepRecords.
struct TFill
{
    static constexpr int cStepRecords = 256;
    const TqvReportFillStep* Step = nullptr;
    int Records = 0;
    int Total = 0;
    bool Stopped = false;
};

void AddRows(TqvcxTreeList* AGrid, int AKeyColumn, TqvTreeObject* AObject, TFill* AFill)
{
    if (!AObject)
        return;
    TqvcxTreeListNode* n = AGrid->Model()->AddNode(nullptr, AObject);
    n->SetGUIDValue(AKeyColumn, AObject->GUIDText());
    if (AFill && ++AFill->Records % TFill::cStepRecords == 0 && !(*AFill->Step)(AFill->Records, AFill->Total))
        AFill->Stopped = true;
    if (TqvTreeObjectList* items = AObject->Items())
        for (int i = 0; i < items->Count() && !(AFill && AFill->Stopped); ++i) {
            reportRowsFetchAhead(items->List(), i);
            AddRows(AGrid, AKeyColumn, items->GetItem(i), AFill);
        }
}
} // namespace qvcxGridColumnFile

void AddReportRows(TqvcxTreeList* AGrid, int AKeyColumn, TqvTreeObject* AObject)
{
    qvcxGridColumnFile::AddRows(AGrid, AKeyColumn, AObject, nullptr);
}

namespace {
// The objects in the lists' trees: the rows a fill adds for them.
int ObjectsInTree(TqvTreeObjectList* AItems)
{
    int n = 0;
    for (int i = 0; i < AItems->Count(); ++i) {
        ++n;
        if (TqvTreeObjectList* below = AItems->GetItem(i)->Items())
            n += ObjectsInTree(below);
    }
    return n;
}
}

bool AddReportTreeRows(TqvcxTreeList* AGrid, int AKeyColumn, TqvTreeObjectList* AItems,
                       const TqvReportFillStep& AStep)
{
    if (!AItems)
        return true;
    // Room for every row at once: the cells and the guards of a large
    // takeoff are not grown step by step.
    const int rows = ObjectsInTree(AItems);
    AGrid->Model()->ReserveNodes(rows);
    ReserveObjectGuards(rows);
    qvcxGridColumnFile::TFill fill;
    fill.Step = &AStep;
    fill.Total = rows;
    qvcxGridColumnFile::TFill* counted = AStep ? &fill : nullptr;
    for (int i = 0; i < AItems->Count() && !fill.Stopped; ++i)
        qvcxGridColumnFile::AddRows(AGrid, AKeyColumn, AItems->GetItem(i), counted);
    return !fill.Stopped;
}

bool ResultAsCell(const Value& AResult, QMetaType::Type AType, QVariant& ACell)
{
    switch (AType) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QDateTime: {
        double d = 0;
        if (!TryVarAsFloat(AResult, d))
            return false;
        ACell = d;
        return true;
    }
    case QMetaType::Int:
    case QMetaType::LongLong: {
        int32_t n = 0;
        if (!TryVarAsInteger(AResult, n))
            return false;
        ACell = n;
        return true;
    }
    case QMetaType::Bool: {
        bool b = false;
        if (!TryVarAsBoolean(AResult, b))
            return false;
        ACell = b;
        return true;
    }
    default: {
        QString s;
        if (!TryVarAsString(AResult, s))
            return false;
        ACell = s;
        return true;
    }
    }
}

void TqvcxGridColumn::SetValueTypeName(const QString& AName)
{
    const QString n = AName.trimmed().toLower();
    if (n == QLatin1String("float") || n == QLatin1String("double")) {
        FValueTypeName = QStringLiteral("Float");
        ValueType = QMetaType::Double;
    } else if (n == QLatin1String("currency")) {
        FValueTypeName = QStringLiteral("Currency");
        ValueType = QMetaType::Double;
    } else if (n == QLatin1String("integer")) {
        FValueTypeName = QStringLiteral("Integer");
        ValueType = QMetaType::Int;
    } else if (n == QLatin1String("boolean")) {
        FValueTypeName = QStringLiteral("Boolean");
        ValueType = QMetaType::Bool;
    } else if (n == QLatin1String("datetime")) {
        FValueTypeName = QStringLiteral("DateTime");
        ValueType = QMetaType::QDateTime;
    } else {
        FValueTypeName = QStringLiteral("String");
        ValueType = QMetaType::QString;
    }
}

bool TqvcxGridColumn::ReadCell(TqvTreeObject* AObject, QVariant& AValue) const
{
    AValue = ReportCell(AObject);
    return true;
}

QVariant TqvcxGridColumn::ReportCell(TqvTreeObject* AObject) const
{
    if (!AObject)
        return QVariant();
    TqvPropertyList* properties = AObject->Properties();
    if (IsUnitsColumn) {
        QString units;
        TryVarAsString(properties->GetUnitsDef(Formula, Value(QString())), units);
        return units;
    }
    QVariant cell;
    if (!Formula.isEmpty()) {
        TqvClass kind = TqvTextProperty::StaticClass();
        if (IsNumericOrDate())
            kind = TqvNumberProperty::StaticClass();
        else if (ValueType == QMetaType::Bool)
            kind = TqvCheckBoxProperty::StaticClass();
        // A result that is not of the column's type (an error text in a
        // numeric column) leaves the cell empty, out of every summary.
        if (!ResultAsCell(properties->CalculateAs(kind, Formula), ValueType, cell))
            return QVariant();
        return cell;
    }
    TqvProperty* p = CaptionProperty(properties);
    if (!p)
        return QVariant();
    const Value result = p->GetResultValue();
    // A number property shows its result rounded to its decimal places,
    // the same on every fill.
    if (p->InheritsFrom(TqvNumberProperty::StaticClass()) && result.IsNumeric()) {
        const int places = PlacesOf(p->DecimalPlaces());
        double d = 0;
        if (places >= 0 && TryVarAsFloat(result, d)) {
            // Fixed point with N decimals, no thousands separator ("0.00"):
            // a numeric column holds that number, a text column that text.
            if (IsNumeric())
                return ResultAsCell(Value(RoundToPlaces(d, places)), ValueType, cell) ? cell : QVariant();
            const QString text = FloatToFixed(d, places);
            if (!TryTextAsType(text, ValueType, cell))
                return QVariant();
            return cell;
        }
    }
    if (!ResultAsCell(result, ValueType, cell))
        return QVariant();
    return cell;
}

TqvProperty* TqvcxGridColumn::CaptionProperty(TqvPropertyList* AList) const
{
    if (!AList)
        return nullptr;
    if (FCaptionKeyOf.constData() != Caption.constData() || FCaptionKeyOf != Caption) {
        FCaptionKeyOf = Caption;
        FCaptionKey = InternText(StripSpacesUpper(Caption));
        FCaptionHint = -1;
    }
    if (FCaptionHint >= 0 && FCaptionHint < AList->Count()) {
        const QString& flat = AList->GetItem(FCaptionHint)->NameFlat();
        if (flat.constData() == FCaptionKey.constData() && flat.size() == FCaptionKey.size())
            return static_cast<TqvProperty*>(AList->GetItem(FCaptionHint));
    }
    TqvProperty* p = AList->ByName(Caption);
    if (p)
        for (int i = AList->Count() - 1; i >= 0; --i)
            if (AList->GetItem(i) == p) {
                FCaptionHint = i;
                break;
            }
    return p;
}

void TqvcxGridColumn::WriteComponent(QDataStream& AStream, bool AVisible, int AWidth) const
{
    AStream << cComponentMark << Name << Caption << FValueTypeName << AVisible << qint32(AWidth)
            << qint32(FooterKind) << FooterFormat << qint32(MoreFooterSummaries.size());
    for (const TqvSummaryItem& m : MoreFooterSummaries)
        AStream << qint32(m.Kind) << m.Format;
    AStream << qint32(GroupSummary.Kind) << GroupSummary.Format << qint32(GroupFooterSummary.Kind)
            << GroupFooterSummary.Format << qint32(Alignment) << EditClassName << Formula << IsUnitsColumn
            << ShowUnits;
}

void TqvcxGridColumn::ReadComponent(QDataStream& AStream, bool& AVisible, int& AWidth)
{
    const auto kindOf = [](qint32 AValue) {
        return AValue >= fsNone && AValue <= fsAverage ? TqvFooterKind(AValue) : fsNone;
    };
    const auto check = [&AStream] {
        if (AStream.status() != QDataStream::Ok)
            throw EqvException(QStringLiteral("Invalid column data"));
    };
    quint32 mark = 0;
    QString name, caption, type;
    qint32 width = 0, footer = 0, more = 0;
    bool visible = true;
    AStream >> mark;
    check();
    if (mark != cComponentMark)
        throw EqvException(QStringLiteral("Invalid column data"));
    AStream >> name >> caption >> type >> visible >> width >> footer >> FooterFormat >> more;
    check();
    if (more < 0 || more > 16)
        throw EqvException(QStringLiteral("Invalid column data"));
    MoreFooterSummaries.clear();
    for (int i = 0; i < more; ++i) {
        qint32 kind = 0;
        QString format;
        AStream >> kind >> format;
        MoreFooterSummaries << TqvSummaryItem{kindOf(kind), format};
    }
    qint32 group = 0, groupFooter = 0, alignment = 0;
    AStream >> group >> GroupSummary.Format >> groupFooter >> GroupFooterSummary.Format >> alignment >> EditClassName
        >> Formula >> IsUnitsColumn >> ShowUnits;
    check();
    Name = name;
    Caption = caption;
    SetValueTypeName(type);
    FooterKind = kindOf(footer);
    GroupSummary.Kind = kindOf(group);
    GroupFooterSummary.Kind = kindOf(groupFooter);
    Alignment = Qt::Alignment(alignment) & Qt::AlignHorizontal_Mask;
    AVisible = visible;
    AWidth = width;
}
