/*
 * Collects item types into a sorted list and shows them in an editable combo box with icons.
 * AddBelow walks a folder depth first and InsertSorted puts each name in its place, so no sort is
 * needed at the end. The combo box takes its items from FEntries in the same order, and the
 * delegate relies on that when TypeObject turns a row number back into a type.
 */
#include "editing/editors/qvTypePopupEdit.h"

#include "model/qvTreeObjects.h"
#include "pages/qvGraphic.h"
#include "storage/qvRoot.h"

#include <QLineEdit>
#include <QPainter>

namespace {
constexpr int cRowHeight = 18;
constexpr int cDropDownRows = 30;

// Ignoring case as the stored names compare: upper case, so that "_" sorts
// after the letters.
int CompareNames(const QString& A, const QString& B) { return QString::compare(A.toUpper(), B.toUpper()); }

bool Listed(const QList<TqvTypeEntry>& AEntries, const QString& AName)
{
    for (const TqvTypeEntry& e : AEntries)
        if (CompareNames(e.Name, AName) == 0)
            return true;
    return false;
}

// Before the first entry that sorts after the name: equal names keep their
// arrival order.
void InsertSorted(QList<TqvTypeEntry>& AEntries, const QString& AName, TqvTreeObject* AType)
{
    // With "Date" and "Text" listed, "date" passes "Date" as equal and stops at "Text", so it goes
    // in at 1. With no later name, i ends at the size and the entry is appended.
    qsizetype i = 0;
    while (i < AEntries.size() && CompareNames(AEntries.at(i).Name, AName) <= 0)
        ++i;
    AEntries.insert(i, TqvTypeEntry{AName, TqvGuardedRef<TqvTreeObject>(AType)});
}

void AddBelow(QList<TqvTypeEntry>& AEntries, TqvTreeObject* AFolder)
{
    if (!AFolder)
        return;
    AFolder->ChildListNeeded();
    for (int i = 0; i < TqvObjectList::Count(AFolder->Items()); ++i) {
        TqvTreeObject* type = AFolder->Items()->GetItem(i);
        const QString name = type->GetName();
        InsertSorted(AEntries, name, type);
        // "_Date" gives a second entry "Date" for the same type object, unless that name is
        // already listed when the walk gets here.
        if (name.startsWith(QLatin1Char('_')) && !Listed(AEntries, name.mid(1)))
            InsertSorted(AEntries, name.mid(1), type);
        AddBelow(AEntries, type);
    }
}
} // namespace

QList<TqvTypeEntry> TypePopupEntries(TqvTreeObject* ARoot)
{
    QList<TqvTypeEntry> r;
    if (!ARoot || !ARoot->Items())
        return r;
    ARoot->ChildListNeeded();
    // Types goes first, so its entries stand before equal names from _Types.
    AddBelow(r, ARoot->Items()->ByName(QStringLiteral("Types")));
    AddBelow(r, ARoot->Items()->ByName(QStringLiteral("_Types")));
    return r;
}

// ---- TqvTypePopupEdit ---------------------------------------------------------------------------

TqvTypePopupEdit::TqvTypePopupEdit(QWidget* AParent) : QComboBox(AParent)
{
    setEditable(true);
    // Typed text must not become an item: an extra row would no longer match FEntries.
    setInsertPolicy(NoInsert);
    setMaxVisibleItems(cDropDownRows);
    setItemDelegate(new TqvTypeItemDelegate(this));
    FProperties.OnChanged = [this] { PropertiesChanged(); };
}

void TqvTypePopupEdit::PropertiesChanged()
{
    if (QLineEdit* edit = lineEdit())
        edit->setReadOnly(FProperties.ReadOnly());
    // The list is built once; later settings change just the read-only state.
    if (FBuilt)
        return;
    FBuilt = true;
    FEntries = TypePopupEntries(Root());
    // The first item added to an empty combo box becomes current and overwrites the edit text, so
    // the text is kept and put back. The combo box's signals are blocked meanwhile, so its
    // listeners do not take the refill for a change.
    const QString text = currentText();
    const QSignalBlocker block(this);
    clear();
    for (const TqvTypeEntry& e : FEntries)
        addItem(e.Name);
    setEditText(text);
}

TqvTreeObject* TqvTypePopupEdit::TypeObject(int AIndex) const
{
    return AIndex >= 0 && AIndex < FEntries.size() ? FEntries.at(AIndex).Type.Get() : nullptr;
}

void TqvTypePopupEdit::showPopup()
{
    // A read-only line edit alone would still let a pick from the list change the value.
    if (FProperties.ReadOnly())
        return;
    QComboBox::showPopup();
}

// ---- TqvTypeItemDelegate ------------------------------------------------------------------------

TqvTypeItemDelegate::TqvTypeItemDelegate(TqvTypePopupEdit* AEdit) : QStyledItemDelegate(AEdit), FEdit(AEdit) {}

QSize TqvTypeItemDelegate::sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
    return QSize(QStyledItemDelegate::sizeHint(AOption, AIndex).width() + 20, cRowHeight);
}

void TqvTypeItemDelegate::paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
                                const QModelIndex& AIndex) const
{
    const QRect r = AOption.rect;
    const bool selected = AOption.state & QStyle::State_Selected;
    APainter->fillRect(r, AOption.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    // A type that is gone gives nil; its row keeps the name, without an icon.
    if (TqvTreeObject* type = FEdit->TypeObject(AIndex.row())) {
        try {
            if (TqvGraphic* icon = type->Icon())
                icon->Draw(*APainter, QRectF(r.left() + 1, r.top() + (r.height() - 16) / 2, 16, 16));
        } catch (const std::exception&) {
            // A picture that cannot be drawn leaves its place empty.
        }
    }
    APainter->setPen(AOption.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    APainter->drawText(r.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, AIndex.data().toString());
}
