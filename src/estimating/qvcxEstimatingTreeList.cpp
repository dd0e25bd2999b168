/*
 * Supplies the estimating grid's columns, its handling of template drags, and the functions that
 * turn a cell into text or an editor. Columns store their units settings in a marked block that
 * reading accepts only whole. A drag is classified once on entering, and the move and drop events
 * follow that decision. Starting an editor may open a change group, whose handle goes back to the
 * caller, who must post or cancel it.
 */
#include "estimating/qvcxEstimatingTreeList.h"

#include "base/qvBaseServices.h"
#include "base/qvFormatFloat.h"
#include "base/qvLocalize.h"
#include "base/qvNumberFormat.h"
#include "model/qvChangeGroups.h"
#include "model/qvEditProperties.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"
#include "model/qvTreeObjects.h"
#include "workspace/sidebars/TemplatesSidebarForm.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {
// The settings block of an estimating column starts with this mark.
constexpr quint32 cEstimatingColumnMark = 0x51564531; // "QVE1"
}

bool TqvcxEstimatingTreeListColumn::ReadCell(TqvTreeObject* AObject, QVariant& AValue) const
{
    if (!IsUnitsColumn)
        return TqvcxTreeListColumn::ReadCell(AObject, AValue);
    TqvProperty* p = AObject ? TqvPropertyList::ByName(AObject->Properties(), UnitForColumn) : nullptr;
    AValue = p ? QVariant(p->GetUnits()) : QVariant();
    // A missing object or property also answers true, with an invalid value that
    // EstimatingCellText shows as empty.
    return true;
}

void TqvcxEstimatingTreeListColumn::WriteExtra(QDataStream& AStream) const
{
    // The mark comes first, and ReadExtra reads the fields in this same order and with these
    // types; a change to one side must be made to both.
    AStream << cEstimatingColumnMark << ShowUnits << IsUnitsColumn << UnitForColumn;
}

void TqvcxEstimatingTreeListColumn::ReadExtra(QDataStream& AStream)
{
    quint32 mark = 0;
    AStream >> mark;
    if (mark != cEstimatingColumnMark)
        return;
    // Read into locals first, so a block that ends early leaves the column's settings as they were
    // instead of half replaced.
    bool show = false, units = false;
    QString unitFor;
    AStream >> show >> units >> unitFor;
    if (AStream.status() != QDataStream::Ok)
        return;
    ShowUnits = show;
    IsUnitsColumn = units;
    UnitForColumn = unitFor;
}

TqvcxEstimatingTreeListColumn* AsEstimatingColumn(TqvcxTreeListColumn* AColumn)
{
    return dynamic_cast<TqvcxEstimatingTreeListColumn*>(AColumn);
}

TqvcxTreeList::TColumnClass TqvcxEstimatingTreeList::GetTreeListColumnClass() const
{
    return [] { return std::make_unique<TqvcxEstimatingTreeListColumn>(); };
}

QString ColumnValueTypeName(QMetaType::Type AType)
{
    switch (AType) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("Float");
    case QMetaType::Int:
    // Both integer widths share one name, so a LongLong column written as Integer comes back from
    // ColumnValueTypeOf as Int.
    case QMetaType::LongLong:
        return QStringLiteral("Integer");
    case QMetaType::Bool:
        return QStringLiteral("Boolean");
    default:
        return QStringLiteral("String");
    }
}

QMetaType::Type ColumnValueTypeOf(const QString& AName)
{
    // Case and outer blanks do not matter: " Currency " gives Double. An unknown or empty name
    // falls through to text.
    const QString n = AName.trimmed().toLower();
    if (n == QLatin1String("float") || n == QLatin1String("currency"))
        return QMetaType::Double;
    if (n == QLatin1String("integer"))
        return QMetaType::Int;
    if (n == QLatin1String("boolean"))
        return QMetaType::Bool;
    return QMetaType::QString;
}

// ---- Template drags ---------------------------------------------------------------------------

namespace {
bool isTemplateDrag(const QDropEvent* AEvent)
{
    return AEvent->mimeData() && AEvent->mimeData()->hasFormat(QString::fromLatin1(TTemplatesTreeList::cTemplateMimeType));
}
}

void TqvcxEstimatingTreeList::dragEnterEvent(QDragEnterEvent* AEvent)
{
    // The handler is part of the test because dragMoveEvent calls OnDragOver without checking it
    // again. Each new drag sets the flag afresh, so one that left without dropping has no effect
    // on the next.
    FTemplateDrag = isTemplateDrag(AEvent) && OnDragOver;
    if (!FTemplateDrag) {
        TqvcxTreeList::dragEnterEvent(AEvent);
        return;
    }
    AEvent->setDropAction(Qt::CopyAction);
    // Qt sends move events only after the enter event is accepted; whether the drop is allowed is
    // then settled on each move.
    AEvent->accept();
}

void TqvcxEstimatingTreeList::dragMoveEvent(QDragMoveEvent* AEvent)
{
    if (!FTemplateDrag) {
        TqvcxTreeList::dragMoveEvent(AEvent);
        return;
    }
    // Starts as refused, so a handler that sets nothing rejects the drop.
    bool accept = false;
    OnDragOver(this, AEvent->source(), AEvent->position().toPoint(), accept);
    AEvent->setDropAction(accept ? Qt::CopyAction : Qt::IgnoreAction);
    AEvent->setAccepted(accept);
}

void TqvcxEstimatingTreeList::dropEvent(QDropEvent* AEvent)
{
    if (!FTemplateDrag) {
        TqvcxTreeList::dropEvent(AEvent);
        return;
    }
    // The flag is reset and the event answered before the handler runs, as template actions may
    // take long or open dialogs.
    FTemplateDrag = false;
    AEvent->setDropAction(Qt::CopyAction);
    AEvent->accept();
    if (OnDragDrop)
        OnDragDrop(this, AEvent->source(), AEvent->position().toPoint());
}

QString EstimatingCellText(TqvcxTreeListColumn* AColumn, const QVariant& AValue)
{
    if (!AValue.isValid())
        return QString();
    if (AColumn->IsNumeric() && !AColumn->FooterFormat.isEmpty()) {
        bool ok = false;
        const double d = AValue.toDouble(&ok);
        // A value that is not a number, such as "abc" in a numeric column, skips the format and is
        // shown as plain text below.
        if (ok)
            return FormatFloat(AColumn->FooterFormat, d);
    }
    if (AValue.typeId() == QMetaType::Double)
        return FloatToStr(AValue.toDouble());
    return AValue.toString();
}

TqvEditProperties* EstimatingCellEditProperties(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode,
                                                uint32_t& AEditGroup)
{
    TqvcxEstimatingTreeListColumn* ec = AsEstimatingColumn(AColumn);
    TqvTreeObject* o = ANode ? ANode->GetTreeObject() : nullptr;
    if (!o || (ec && ec->IsUnitsColumn))
        return nullptr;
    TqvProperty* p = TqvPropertyList::ByName(o->Properties(), AColumn->Caption);
    if (p && (p->UserLocked() || p->SystemLocked()))
        return nullptr;
    // The question comes before any group is opened, so declining changes nothing. Any answer but
    // Yes, including closing the box, counts as declining.
    if (p && p->IsInherited()) {
        const int answer = DialogService()->MessageDlgEx(
            QStringLiteral("Editing this property will cause it to no longer be inherited.\nDo you want to continue?"),
            mtWarning, mbYes | mbNo, mbYes);
        if (answer != mrYes)
            return nullptr;
    }
    // A property the object already owns opens no group here; CellEdited opens one when the value
    // is written.
    if (!p || p->IsInherited()) {
        // Made, or made the object's own, inside the edit's group.
        if (AEditGroup)
            CancelChangeGroup(AEditGroup);
        AEditGroup = NewChangeGroup(cgsPropertyChange);
        if (!p)
            p = o->Properties()->New(AColumn->IsNumeric() ? TqvNumberProperty::StaticClass()
                                                          : TqvTextProperty::StaticClass(),
                                     AColumn->Caption, QString());
        else
            p->SetIsInherited(false);
    }
    // The editor sits in the cell, which the column aligns (right for numbers).
    return p ? p->GetFormulaEditProperties() : nullptr;
}

TqvEditorKind EstimatingCellEditorKind(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode)
{
    TqvcxEstimatingTreeListColumn* ec = AsEstimatingColumn(AColumn);
    TqvTreeObject* o = ANode ? ANode->GetTreeObject() : nullptr;
    if (!o || (ec && ec->IsUnitsColumn))
        return ekPlain;
    // The lookup matches the one made for editing, but a missing property is only reported as
    // ekPlain and not created, so drawing leaves the model unchanged.
    const TqvProperty* p = TqvPropertyList::ByName(o->Properties(), AColumn->Caption);
    return p ? p->FormulaEditKind() : ekPlain;
}
