/*
 * Backs a tree list with a Qt item model whose nodes stand for tree objects. Cell values are not
 * in the nodes but in one TqvColumnCells per column, at a slot number the node draws from the
 * model. A node fills its slot from the object's properties, at once or when a value is first
 * asked for, and views hear of changes unless a bulk update holds the signals back for one reset.
 * In record mode ArrangeRecords takes the nodes out and places them anew by filter, sort and
 * grouping. Row numbers are stored in the nodes, so moving rows must end in Renumber.
 */
#include "shell/qvTreeListModel.h"

#include "base/qvFormatFloat.h"
#include "base/qvNumberFormat.h"
#include "base/qvStrings.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "model/qvValue.h"

#include <QHash>
#include <algorithm>
#include <bit>

// Leaves AResult untouched whenever it returns false. Empty text fails for every type, even for
// QString, so a caller has to settle what an empty cell means first.
bool TryTextAsType(const QString& AText, QMetaType::Type AType, QVariant& AResult)
{
    if (AText.isEmpty())
        return false;
    switch (AType) {
    case QMetaType::QString:
        AResult = AText;
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        double d = 0;
        if (!TryStrToFloat(AText.trimmed(), d))
            return false;
        // A Float column gets a double as well, which the cells can then keep among their plain
        // numbers instead of as a variant.
        AResult = d;
        return true;
    }
    case QMetaType::Int:
    case QMetaType::LongLong: {
        bool ok = false;
        const qlonglong n = AText.trimmed().toLongLong(&ok);
        if (!ok)
            return false;
        AResult = AType == QMetaType::Int ? QVariant(int(n)) : QVariant(n);
        return true;
    }
    case QMetaType::Bool: {
        bool b = false;
        if (!TryVarAsBoolean(Value(AText), b))
            return false;
        AResult = b;
        return true;
    }
    default: {
        QVariant v(AText);
        // Converted in a variant of its own, because a failed conversion may change it and AResult
        // must stay as it was.
        if (!v.convert(QMetaType(AType)))
            return false;
        AResult = v;
        return true;
    }
    }
}

// ---- TqvcxTreeListColumn -----------------------------------------------------------

bool TqvcxTreeListColumn::IsNumeric() const
{
    switch (ValueType) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool TqvcxTreeListColumn::ReadCell(TqvTreeObject* AObject, QVariant& AValue) const
{
    // The caption doubles as the name of the property, so changing a caption changes what the
    // column reads. Without an object or such a property the value is invalid, which empties the
    // cell.
    TqvProperty* p = AObject ? TqvPropertyList::ByName(AObject->Properties(), Caption) : nullptr;
    if (!p) {
        AValue = QVariant();
        return true;
    }
    QString text = p->GetResultText();
    const bool number = p->InheritsFrom(TqvNumberProperty::StaticClass());
    if (text.isEmpty()) {
        // A cleared value leaves the cell at once: a number without a value
        // is 0, as its empty formula is; a cleared text is the empty text,
        // no figure for a number column's summaries.
        if (!number) {
            AValue = ValueType == QMetaType::QString ? QVariant(QString()) : QVariant();
            return true;
        }
        // Goes through the conversion below like other text, so the cell gets a 0 of the column's
        // own type.
        text = QStringLiteral("0");
    }
    // The result text may carry thousand separators, which would stop the conversion: with "," as
    // separator "1,234.5" becomes "1234.5".
    if (number)
        text.remove(NumberFormat().ThousandSeparator);
    if (!TryTextAsType(text, ValueType, AValue))
        AValue = QVariant();
    return true;
}

QVariant TqvcxTreeListColumn::CellValue(TqvTreeObject* AObject) const
{
    QVariant v;
    return ReadCell(AObject, v) ? v : QVariant();
}

namespace {

// The value as a number; false for anything that is not one (an empty cell,
// a text that does not read as a number).
bool CellNumber(const QVariant& AValue, double& ANumber)
{
    switch (AValue.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        ANumber = AValue.toDouble();
        return true;
    case QMetaType::QString:
        return TryStrToFloat(AValue.toString().trimmed(), ANumber);
    default:
        return false;
    }
}

// A node without an object never counts, so the searches for an insert position pass over it.
bool OrderNotBelow(const TqvcxTreeListNode* ANode, double AOrderIndex)
{
    const TqvTreeObject* o = ANode->GetTreeObject();
    return o && o->GetOrderIndex() >= AOrderIndex;
}
}

// ---- TqvColumnCells -----------------------------------------------------------------

QVariant TqvColumnCells::Get(int ASlot) const
{
    // The cast turns a negative slot into a huge number, so this one test covers both ends. A slot
    // the column never stored is simply empty.
    if (size_t(ASlot) >= Kinds.size())
        return QVariant();
    const size_t i = size_t(ASlot);
    switch (Kinds[i]) {
    case ckDouble:
        return Numbers[i];
    case ckInt:
        // Integers lie in the number vector as their bits, not as converted values, so a 64-bit
        // integer beyond 2^53 comes back exact. The kind decides how the bits are read; reading
        // them as a double would give nonsense.
        return int(std::bit_cast<qint64>(Numbers[i]));
    case ckLongLong:
        return qlonglong(std::bit_cast<qint64>(Numbers[i]));
    case ckBool:
        return Numbers[i] != 0;
    case ckString:
        return Texts[i];
    case ckOther:
        return Others[i];
    case ckGUID:
        return GUIDs[i].Text();
    default:
        return QVariant();
    }
}

void TqvColumnCells::Set(int ASlot, const QVariant& AValue)
{
    const size_t i = size_t(ASlot);
    if (i >= Kinds.size()) {
        // The two vectors grow together, so a slot that has a kind also has a number. Texts,
        // Others and GUIDs may be shorter and are indexed only after the kind says the entry
        // exists.
        Kinds.resize(i + 1, ckEmpty);
        Numbers.resize(i + 1);
    }
    const uint8_t was = Kinds[i];
    // The entry of the old kind is emptied first. Once the kind changes nothing leads to it any
    // more, and it would hold its memory until the column is cleared or the kind comes back.
    if (was == ckString)
        Texts[i] = QString();
    else if (was == ckOther)
        Others[i] = QVariant();
    else if (was == ckGUID)
        GUIDs[i] = TqvGUIDText();
    switch (AValue.typeId()) {
    case QMetaType::UnknownType:
        Kinds[i] = ckEmpty;
        break;
    case QMetaType::Double:
        Kinds[i] = ckDouble;
        // The type was checked by the case, so the stored value can be read directly without a
        // conversion.
        Numbers[i] = *static_cast<const double*>(AValue.constData());
        break;
    case QMetaType::Int:
        Kinds[i] = ckInt;
        Numbers[i] = std::bit_cast<double>(qint64(*static_cast<const int*>(AValue.constData())));
        break;
    case QMetaType::LongLong:
        Kinds[i] = ckLongLong;
        Numbers[i] = std::bit_cast<double>(qint64(*static_cast<const qlonglong*>(AValue.constData())));
        break;
    case QMetaType::Bool:
        Kinds[i] = ckBool;
        Numbers[i] = *static_cast<const bool*>(AValue.constData()) ? 1 : 0;
        break;
    case QMetaType::QString:
        Kinds[i] = ckString;
        // Text storage exists only in columns that hold text. Taking the capacity of Kinds, which
        // ReserveNodes may have raised, makes it grow in one step for a fill: with room for 1000
        // rows the first text makes 1000 entries.
        if (Texts.size() <= i)
            Texts.resize(std::max(i + 1, Kinds.capacity()));
        Texts[i] = *static_cast<const QString*>(AValue.constData());
        break;
    default:
        Kinds[i] = ckOther;
        if (Others.size() <= i)
            Others.resize(i + 1);
        // Keeps types without a kind of their own, such as dates, as whole variants.
        Others[i] = AValue;
        break;
    }
}

void TqvColumnCells::SetGUID(int ASlot, const TqvGUIDText& AGUID)
{
    // Frees a text or variant the slot still holds; for a slot past the end it does nothing, and
    // the vectors grow below.
    Drop(ASlot);
    const size_t i = size_t(ASlot);
    if (i >= Kinds.size()) {
        Kinds.resize(i + 1, ckEmpty);
        Numbers.resize(i + 1);
    }
    if (GUIDs.size() <= i)
        GUIDs.resize(std::max(i + 1, Kinds.capacity()));
    GUIDs[i] = AGUID;
    Kinds[i] = ckGUID;
}

// The number is left as it is, since the kind ckEmpty already hides it.
void TqvColumnCells::Drop(int ASlot)
{
    const size_t i = size_t(ASlot);
    if (i >= Kinds.size())
        return;
    if (Kinds[i] == ckString)
        Texts[i] = QString();
    else if (Kinds[i] == ckOther)
        Others[i] = QVariant();
    else if (Kinds[i] == ckGUID)
        GUIDs[i] = TqvGUIDText();
    Kinds[i] = ckEmpty;
}

// Reads a cell as a number without building a variant, for the summaries. Booleans and GUIDs are
// not numbers here, while a text counts when it reads as one.
bool TqvColumnCells::Number(int ASlot, double& ANumber) const
{
    if (size_t(ASlot) >= Kinds.size())
        return false;
    const size_t i = size_t(ASlot);
    switch (Kinds[i]) {
    case ckDouble:
        ANumber = Numbers[i];
        return true;
    case ckInt:
    case ckLongLong:
        // An integer beyond 2^53 is rounded here, so a summary may be inexact where Get is not.
        ANumber = double(std::bit_cast<qint64>(Numbers[i]));
        return true;
    case ckString:
        return TryStrToFloat(Texts[i].trimmed(), ANumber);
    case ckOther:
        return CellNumber(Others[i], ANumber);
    default:
        return false;
    }
}

// ---- TqvcxTreeListNode -------------------------------------------------------------

namespace {
// The free list of node blocks. Blocks are made 512 at a time and never
// given back: a list refilled takes its blocks again. Under the address
// sanitizer every node is its own allocation, so a stale node is caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool cPoolNodes = false;
#else
constexpr bool cPoolNodes = true;
#endif
// A free block holds the link to the next one in its own first bytes, so the list costs no memory.
// The link overwrites what the node had there.
struct TFreeNode
{
    TFreeNode* Next;
};
// Shared by all models and not locked, so nodes have to be made and freed on one thread.
TFreeNode* gFreeNodes = nullptr;

void MakeNodeBlocks()
{
    constexpr size_t cBlocks = 512;
    // The block size is rounded up to a multiple of the strictest alignment, so that every block
    // in the chunk starts aligned. With an alignment of 16 a node of 120 bytes takes (120 + 15) /
    // 16 * 16 = 128.
    constexpr size_t cSize = (sizeof(TqvcxTreeListNode) + alignof(std::max_align_t) - 1)
                             / alignof(std::max_align_t) * alignof(std::max_align_t);
    auto* chunk = static_cast<char*>(::operator new(cBlocks * cSize));
    // Pushed from the last block to the first, so the list hands them out in rising addresses and
    // nodes made one after another lie side by side.
    for (size_t i = cBlocks; i-- > 0;) {
        auto* f = reinterpret_cast<TFreeNode*>(chunk + i * cSize);
        f->Next = gFreeNodes;
        gFreeNodes = f;
    }
}
}

void* TqvcxTreeListNode::operator new(size_t ASize)
{
    // An object of another size, such as a derived class, would not fit the blocks. operator
    // delete makes the same test, so memory goes back to where it came from; the two must be
    // changed together.
    if (!cPoolNodes || ASize != sizeof(TqvcxTreeListNode))
        return ::operator new(ASize);
    if (!gFreeNodes)
        MakeNodeBlocks();
    TFreeNode* f = gFreeNodes;
    gFreeNodes = f->Next;
    return f;
}

void TqvcxTreeListNode::operator delete(void* APointer, size_t ASize)
{
    if (!APointer)
        return;
    if (!cPoolNodes || ASize != sizeof(TqvcxTreeListNode)) {
        ::operator delete(APointer);
        return;
    }
    auto* f = static_cast<TFreeNode*>(APointer);
    f->Next = gFreeNodes;
    gFreeNodes = f;
}

TqvcxTreeListNode::TqvcxTreeListNode(TqvTreeListModel* AModel, TqvcxTreeListNode* AParent)
    : FModel(AModel), FParent(AParent)
{
}

TqvcxTreeListNode* TqvcxTreeListNode::GetNodeItem(int Index) const
{
    return Index >= 0 && Index < Count() ? FChildren[size_t(Index)].get() : nullptr;
}

// Counts the ancestors less one: the root is at -1, its children at 0.
int TqvcxTreeListNode::Level() const
{
    int n = -1;
    for (const TqvcxTreeListNode* p = FParent; p; p = p->FParent)
        ++n;
    return n;
}

// Steps through the tree in display order: the first child, else the next sibling, else the next
// sibling of the nearest ancestor that has one. The sibling is found by FIndex, so a wrong row
// number would skip or repeat nodes.
TqvcxTreeListNode* TqvcxTreeListNode::GetNext() const
{
    if (!FChildren.empty())
        return FChildren.front().get();
    for (const TqvcxTreeListNode* n = this; n->FParent; n = n->FParent)
        if (n->FIndex + 1 < n->FParent->Count())
            return n->FParent->FChildren[size_t(n->FIndex + 1)].get();
    return nullptr;
}

void TqvcxTreeListNode::SetTreeObject(TqvTreeObject* Value)
{
    FTreeObject = Value;
    UpdateValues();
}

// The tree object wins when a node has both an object and a property.
TqvObject* TqvcxTreeListNode::Data() const
{
    if (TqvTreeObject* o = GetTreeObject())
        return o;
    return GetDataAsProperty();
}

TqvClass TqvcxTreeListNode::DataClass() const
{
    const TqvObject* d = Data();
    return d ? d->ClassType() : nullptr;
}

TqvcxTreeListNode::~TqvcxTreeListNode()
{
    // When all nodes go, the model empties its cells in one step, and giving back each slot would
    // visit every column for every node.
    if (FSlot >= 0 && FModel && !FModel->FDroppingAll)
        FModel->ReleaseSlot(FSlot);
}

QVariant TqvcxTreeListNode::Values(int AIndex) const
{
    // Reading may draw the slot, so it has to come before the test of FSlot.
    ReadPendingValues();
    if (FSlot < 0 || AIndex < 0 || !FModel || size_t(AIndex) >= FModel->FCells.size())
        return QVariant();
    return FModel->FCells[size_t(AIndex)].Get(FSlot);
}

void TqvcxTreeListNode::ReadPendingValues() const
{
    if (!FValuesPending)
        return;
    // Cleared before the read, so that a property which asks this node for a value while it is
    // read does not start the read again.
    FValuesPending = false;
    ReadColumns(false);
}

// Copies the object's values into the node's slot. With ASummariesOnly just the summarized columns
// among the first 64 are read, since FColumnsRead has one bit for each of those; the others wait
// for ReadPendingValues.
void TqvcxTreeListNode::ReadColumns(bool ASummariesOnly) const
{
    TqvTreeObject* o = GetTreeObject();
    const int columns = FModel ? FModel->ColumnCount() : 0;
    if (!o || columns == 0)
        return;
    // The slot is drawn at the first read, so a node without an object, or in a list without
    // columns, takes none.
    if (FSlot < 0)
        FSlot = FModel->NewSlot();
    if (FModel->FCells.size() < size_t(columns))
        FModel->FCells.resize(size_t(columns));
    FColumnsRead = 0;
    for (int i = 0; i < columns; ++i) {
        const TqvcxTreeListColumn* c = FModel->FColumns[size_t(i)].get();
        if (ASummariesOnly && (i >= 64 || !FModel->Summarized(i)))
            continue;
        if (i < 64)
            FColumnsRead |= uint64_t(1) << i;
        QVariant v;
        // A column with Tag 1 is not read from the object, so what SetValues put there stays.
        if (c->Tag != 1 && c->ReadCell(o, v))
            FModel->FCells[size_t(i)].Set(FSlot, v);
    }
}

// Finds the cells to write, drawing a slot and adding columns as needed. The pointer is good only
// until FCells grows again, so it must be used at once.
TqvColumnCells* TqvcxTreeListNode::CellsToSet(int AIndex)
{
    if (AIndex < 0 || !FModel)
        return nullptr;
    if (FSlot < 0)
        FSlot = FModel->NewSlot();
    if (size_t(AIndex) >= FModel->FCells.size())
        FModel->FCells.resize(size_t(AIndex) + 1);
    return &FModel->FCells[size_t(AIndex)];
}

void TqvcxTreeListNode::SetValues(int AIndex, const QVariant& AValue)
{
    // A value set stays over what the object would give.
    ReadPendingValues();
    if (TqvColumnCells* cells = CellsToSet(AIndex)) {
        cells->Set(FSlot, AValue);
        FModel->NodeChanged(this);
    }
}

void TqvcxTreeListNode::SetGUIDValue(int AIndex, const TqvGUIDText& AGUID)
{
    // The pending read has to come first; done later it would overwrite the GUID set here.
    ReadPendingValues();
    if (TqvColumnCells* cells = CellsToSet(AIndex)) {
        cells->SetGUID(FSlot, AGUID);
        FModel->NodeChanged(this);
    }
}

void TqvcxTreeListNode::UpdateValues()
{
    TqvTreeObject* o = GetTreeObject();
    if (!o)
        return;
    const bool onDemand = FModel && FModel->ValuesOnDemand;
    // On demand only the summarized columns are read now, because footers and group rows need them
    // from rows nobody has looked at. The pending flag leaves the rest to the first Values call.
    ReadColumns(onDemand);
    FValuesPending = onDemand;
    // Taken from the object, not from the child nodes, so a node can show its button before its
    // children are added.
    FHasButton = FModel && FModel->ShowPlusIfTreeObjectHasChildren && o->HasChildren();
    if (FModel)
        FModel->NodeChanged(this);
}

// Looks at a child, then at all below it, before the next child. A null object matches the first
// node that has none, unlike FindTreeObject, which returns null for it.
TqvcxTreeListNode* TqvcxTreeListNode::FindChildWithTreeObject(const TqvTreeObject* ATreeObject, bool Recursive) const
{
    for (const auto& c : FChildren) {
        if (c->GetTreeObject() == ATreeObject)
            return c.get();
        if (Recursive)
            if (TqvcxTreeListNode* n = c->FindChildWithTreeObject(ATreeObject, true))
                return n;
    }
    return nullptr;
}

void TqvcxTreeListNode::SortByTreeObjectName()
{
    if (!FModel)
        return;
    FModel->SortChildren(
        this,
        [](const TqvcxTreeListNode* a, const TqvcxTreeListNode* b) {
            // A node without an object compares as an empty name.
            const TqvTreeObject* oa = a->GetTreeObject();
            const TqvTreeObject* ob = b->GetTreeObject();
            return CompareNatural(oa ? oa->GetName() : QString(), ob ? ob->GetName() : QString()) < 0;
        },
        false);
}

void TqvcxTreeListNode::SetDataAsProperty(TqvProperty* Value) { FProperty = Value; }

void TqvcxTreeListNode::Traverse(const std::function<void(TqvcxTreeListNode*)>& AFunction)
{
    // Begins at this node but goes on to the end of the tree, not just through the subtree. The
    // step is taken after the call, so the function must not delete the node it is given.
    for (TqvcxTreeListNode* n = this; n; n = n->GetNext())
        AFunction(n);
}

// ---- TqvTreeListModel ------------------------------------------------------------------

TqvTreeListModel::TqvTreeListModel(QObject* AParent)
    : QAbstractItemModel(AParent), FRoot(std::make_unique<TqvcxTreeListNode>(this, nullptr))
{
}

TqvTreeListModel::~TqvTreeListModel()
{
    // The nodes go without telling anybody: the list is going too.
    OnNodeRemoving = nullptr;
    // The nodes die with the members, after this body. The flag keeps their destructors from
    // returning slots to vectors that may be gone by then.
    FDroppingAll = true;
}

void TqvTreeListModel::ReserveNodes(int ACount)
{
    if (ACount <= 0)
        return;
    if (FCells.size() < size_t(ColumnCount()))
        FCells.resize(size_t(ColumnCount()));
    // Only capacity is set aside, no slot is handed out. Released slots are not deducted, so the
    // room may be more than needed.
    const size_t room = size_t(FSlotCount) + size_t(ACount);
    for (TqvColumnCells& c : FCells) {
        c.Kinds.reserve(room);
        c.Numbers.reserve(room);
    }
}

int TqvTreeListModel::NewSlot()
{
    // Released slots are used again first, which keeps the cell vectors from growing when rows
    // come and go.
    if (!FFreeSlots.empty()) {
        const int slot = FFreeSlots.back();
        FFreeSlots.pop_back();
        return slot;
    }
    return FSlotCount++;
}

void TqvTreeListModel::ReleaseSlot(int ASlot)
{
    // The cells are emptied before the slot is offered again, or its next owner would start with
    // this node's values.
    for (TqvColumnCells& c : FCells)
        c.Drop(ASlot);
    FFreeSlots.push_back(ASlot);
}

// Slot numbers start again at 0 after this, so no node may still hold one.
void TqvTreeListModel::DropAllCells()
{
    for (TqvColumnCells& c : FCells) {
        c.Kinds.clear();
        c.Numbers.clear();
        c.Texts.clear();
        c.Others.clear();
        c.GUIDs.clear();
    }
    FFreeSlots.clear();
    FSlotCount = 0;
}

bool TqvTreeListModel::Summarized(int AColumn) const
{
    const TqvcxTreeListColumn* c = Column(AColumn);
    // Any one summary is enough: footer, further footer lines, group row or group footer. These
    // columns are read even for rows not yet shown.
    return c && (c->FooterKind != fsNone || !c->MoreFooterSummaries.isEmpty() || c->GroupSummary.Kind != fsNone ||
                 c->GroupFooterSummary.Kind != fsNone);
}

bool TqvTreeListModel::NodeNumber(const TqvcxTreeListNode* ANode, int AColumn, double& ANumber) const
{
    // A summary of a column the node has not read yet reads its values.
    if (ANode->FValuesPending && (AColumn < 0 || AColumn >= 64 || !(ANode->FColumnsRead & (uint64_t(1) << AColumn))))
        ANode->ReadPendingValues();
    // A negative column turns into a huge number in the cast and fails the range test.
    return ANode->FSlot >= 0 && size_t(AColumn) < FCells.size()
           && FCells[size_t(AColumn)].Number(ANode->FSlot, ANumber);
}

// Rows before AFrom are taken to be right already, so a caller passes the first row that shifted.
void TqvTreeListModel::Renumber(TqvcxTreeListNode* AParent, int AFrom)
{
    for (int i = std::max(0, AFrom); i < AParent->Count(); ++i)
        AParent->FChildren[size_t(i)]->FIndex = i;
}

TqvcxTreeListNode* TqvTreeListModel::AddNode(TqvcxTreeListNode* AParent, TqvTreeObject* AObject, int ABefore)
{
    if (!AParent)
        AParent = FRoot.get();
    // A position that is negative or past the end appends.
    const int row = ABefore < 0 || ABefore > AParent->Count() ? AParent->Count() : ABefore;
    const bool signal = !BulkUpdating();
    if (signal)
        beginInsertRows(IndexOfNode(AParent), row, row);
    // Made without a model, so that nothing can draw a slot or signal before the node is in its
    // parent's list and has its row number.
    auto node = std::make_unique<TqvcxTreeListNode>(nullptr, AParent);
    TqvcxTreeListNode* n = node.get();
    AParent->FChildren.insert(AParent->FChildren.begin() + row, std::move(node));
    Renumber(AParent, row);
    // Filled before the views hear of it, so no change signal is needed.
    n->FModel = this;
    n->FTreeObject = AObject;
    // Remembers the order of adding, to which ArrangeRecords returns when no sort applies.
    if (RecordMode && AParent == FRoot.get())
        n->FRecordIndex = FNextRecordIndex++;
    if (AObject) {
        // Raising the count silences NodeChanged, since a change signal must not come between the
        // begin and end of an insertion. BeginBulkUpdate would not do, as it might open a model
        // reset there.
        const auto filling = FBulkCount;
        ++FBulkCount;
        n->UpdateValues();
        FBulkCount = filling;
    }
    if (signal)
        endInsertRows();
    return n;
}

void TqvTreeListModel::NotifyRemoving(TqvcxTreeListNode* ANode)
{
    // Children are reported before their parent, while the whole subtree is still in place.
    for (const auto& c : ANode->FChildren)
        NotifyRemoving(c.get());
    if (OnNodeRemoving)
        OnNodeRemoving(ANode);
}

void TqvTreeListModel::DeleteNode(TqvcxTreeListNode* ANode)
{
    if (!ANode || ANode->IsRoot())
        return;
    // The handler runs before the removal begins, so it can still use the node and ask the model
    // for rows.
    NotifyRemoving(ANode);
    TqvcxTreeListNode* parent = ANode->Parent();
    const int row = ANode->Index();
    const bool signal = !BulkUpdating();
    if (signal)
        beginRemoveRows(IndexOfNode(parent), row, row);
    parent->FChildren.erase(parent->FChildren.begin() + row);
    Renumber(parent, row);
    if (signal)
        endRemoveRows();
}

void TqvTreeListModel::MoveNode(TqvcxTreeListNode* ANode, int ABefore)
{
    if (!ANode || ANode->IsRoot())
        return;
    TqvcxTreeListNode* parent = ANode->Parent();
    const int from = ANode->Index();
    const int dest = ABefore < 0 || ABefore > parent->Count() ? parent->Count() : ABefore;
    // Both positions mean the node stays where it is, and Qt does not allow a move onto itself to
    // be announced.
    if (dest == from || dest == from + 1)
        return;
    const bool signal = !BulkUpdating();
    if (signal) {
        const QModelIndex p = IndexOfNode(parent);
        beginMoveRows(p, from, from, p, dest);
    }
    std::unique_ptr<TqvcxTreeListNode> node = std::move(parent->FChildren[size_t(from)]);
    parent->FChildren.erase(parent->FChildren.begin() + from);
    // ABefore counts with the node still in the list, as beginMoveRows expects, so a move down
    // shifts by one once the node is taken out. Moving row 1 before row 4 inserts it at 3.
    const int to = dest > from ? dest - 1 : dest;
    parent->FChildren.insert(parent->FChildren.begin() + to, std::move(node));
    Renumber(parent, std::min(from, to));
    if (signal)
        endMoveRows();
}

void TqvTreeListModel::Clear()
{
    const bool signal = !BulkUpdating();
    if (signal)
        beginResetModel();
    // The handler is called for the root too, after all nodes below it, although the root itself
    // stays.
    NotifyRemoving(FRoot.get());
    for (const auto& n : FFilteredOut)
        NotifyRemoving(n.get());
    // Every node goes: the cells are emptied at once, not slot by slot.
    FDroppingAll = true;
    FRoot->FChildren.clear();
    FFilteredOut.clear();
    FDroppingAll = false;
    // The root outlives the clearing, so its slot is dropped by hand; otherwise it would share the
    // number with a new node.
    if (FRoot->FSlot >= 0)
        FRoot->FSlot = -1;
    DropAllCells();
    FNextRecordIndex = 0;
    if (signal)
        endResetModel();
}

void TqvTreeListModel::NodeChanged(TqvcxTreeListNode* ANode)
{
    // Within a bulk update the closing reset makes the views read everything again.
    if (BulkUpdating() || !ANode || ANode->IsRoot() || ColumnCount() == 0)
        return;
    emit dataChanged(IndexOfNode(ANode, 0), IndexOfNode(ANode, ColumnCount() - 1));
}

QModelIndex TqvTreeListModel::IndexOfNode(const TqvcxTreeListNode* ANode, int AColumn) const
{
    if (!ANode || ANode->IsRoot())
        return QModelIndex();
    // The index carries the bare node pointer, so it must not be used after the node is deleted.
    return createIndex(ANode->Index(), AColumn, const_cast<TqvcxTreeListNode*>(ANode));
}

TqvcxTreeListNode* TqvTreeListModel::NodeOfIndex(const QModelIndex& AIndex) const
{
    // An index of another model, such as a proxy, holds a foreign pointer and is refused.
    if (!AIndex.isValid() || AIndex.model() != this)
        return nullptr;
    return static_cast<TqvcxTreeListNode*>(AIndex.internalPointer());
}

// ---- Columns ------------------------------------------------------------------------------

TqvcxTreeListColumn* TqvTreeListModel::Column(int AIndex) const
{
    return AIndex >= 0 && AIndex < ColumnCount() ? FColumns[size_t(AIndex)].get() : nullptr;
}

int TqvTreeListModel::ColumnIndex(const TqvcxTreeListColumn* AColumn) const
{
    for (int i = 0; i < ColumnCount(); ++i)
        if (FColumns[size_t(i)].get() == AColumn)
            return i;
    return -1;
}

TqvcxTreeListColumn* TqvTreeListModel::AddColumn(const QString& AName)
{
    const int c = ColumnCount();
    const bool signal = !BulkUpdating();
    if (signal)
        beginInsertColumns(QModelIndex(), c, c);
    // Appended at the end, so the cells of the other columns keep their places. Nodes already
    // there have not read the new column until their values are updated.
    FColumns.push_back(ColumnClass ? ColumnClass() : std::make_unique<TqvcxTreeListColumn>());
    FColumns.back()->Caption = AName;
    if (signal)
        endInsertColumns();
    return FColumns.back().get();
}

void TqvTreeListModel::DeleteColumn(TqvcxTreeListColumn* AColumn)
{
    const int c = ColumnIndex(AColumn);
    if (c < 0)
        return;
    const bool signal = !BulkUpdating();
    if (signal)
        beginRemoveColumns(QModelIndex(), c, c);
    FColumns.erase(FColumns.begin() + c);
    // The nodes' values move with their columns.
    if (size_t(c) < FCells.size())
        FCells.erase(FCells.begin() + c);
    // Ended before ArrangeRecords, which opens a reset of its own.
    if (signal)
        endRemoveColumns();
    // Group rows name their column by index: they are made again.
    if (RecordMode)
        ArrangeRecords();
}

QVariant TqvTreeListModel::FooterValue(int AColumn) const
{
    const TqvcxTreeListColumn* c = Column(AColumn);
    return c ? SummaryValue(AColumn, c->FooterKind) : QVariant();
}

// Computes one summary over the data rows below AScope, or over the whole tree without one. Group
// and footer rows are passed over, and records hidden by the filter are not in the tree, so they
// do not count.
QVariant TqvTreeListModel::SummaryValue(int AColumn, TqvFooterKind AKind, const TqvcxTreeListNode* AScope) const
{
    if (!Column(AColumn) || AKind == fsNone)
        return QVariant();
    if (!AScope)
        AScope = FRoot.get();
    int rows = 0, numbers = 0;
    double sum = 0, lo = 0, hi = 0;
    const TqvcxTreeListNode* stop = nullptr;
    // The node after the scope's subtree ends the walk.
    for (const TqvcxTreeListNode* n = AScope; n && n->FParent; n = n->FParent)
        if (n->FIndex + 1 < n->FParent->Count()) {
            stop = n->FParent->FChildren[size_t(n->FIndex + 1)].get();
            break;
        }
    for (const TqvcxTreeListNode* n = AScope->GetNext(); n && n != stop; n = n->GetNext()) {
        if (n->FKind != nkData)
            continue;
        // Rows are counted whether or not the cell holds a number. The cells 2, empty and 4 give
        // count 3, sum 6 and average 6 / 2 = 3.
        ++rows;
        double d = 0;
        if (!NodeNumber(n, AColumn, d))
            continue;
        lo = numbers == 0 ? d : std::min(lo, d);
        hi = numbers == 0 ? d : std::max(hi, d);
        sum += d;
        ++numbers;
    }
    switch (AKind) {
    case fsCount:
        // The only result that is an int; the text functions tell a count by that and show it
        // without the column's number format.
        return rows;
    case fsSum:
        // Without any number the sum is 0, while minimum, maximum and average are empty.
        return sum;
    case fsMin:
        return numbers ? QVariant(lo) : QVariant();
    case fsMax:
        return numbers ? QVariant(hi) : QVariant();
    case fsAverage:
        return numbers ? QVariant(sum / numbers) : QVariant();
    default:
        return QVariant();
    }
}

QString TqvTreeListModel::SummaryText(const QVariant& AValue, const QString& AFormat)
{
    if (!AValue.isValid())
        return QString();
    if (AValue.typeId() == QMetaType::Int)
        return QString::number(AValue.toInt());
    return AFormat.isEmpty() ? FloatToStr(AValue.toDouble()) : FormatFloat(AFormat, AValue.toDouble());
}

QString TqvTreeListModel::FooterText(int AColumn, int ALine) const
{
    if (ALine == 0)
        return FooterText(AColumn);
    const TqvcxTreeListColumn* c = Column(AColumn);
    if (!c || ALine < 1 || ALine > c->MoreFooterSummaries.size())
        return QString();
    const TqvSummaryItem& item = c->MoreFooterSummaries.at(ALine - 1);
    return SummaryText(SummaryValue(AColumn, item.Kind), item.Format);
}

int TqvTreeListModel::FooterLineCount() const
{
    // There is at least one line, also without columns. A column with two further summaries asks
    // for three.
    int lines = 1;
    for (const auto& c : FColumns)
        lines = std::max(lines, int(c->MoreFooterSummaries.size()) + 1);
    return lines;
}

QString TqvTreeListModel::FooterText(int AColumn) const
{
    const QVariant v = FooterValue(AColumn);
    if (!v.isValid())
        return QString();
    if (v.typeId() == QMetaType::Int)
        return QString::number(v.toInt());
    const TqvcxTreeListColumn* c = Column(AColumn);
    // A valid value proves that the column exists, so c needs no test here.
    return FormatFloat(c->FooterFormat, v.toDouble());
}

void TqvTreeListModel::ClearColumns()
{
    while (!FColumns.empty()) {
        // Taken from the end, so that the indexes of the remaining columns hold during each step.
        const int c = ColumnCount() - 1;
        const bool signal = !BulkUpdating();
        if (signal)
            beginRemoveColumns(QModelIndex(), c, c);
        FColumns.pop_back();
        if (signal)
            endRemoveColumns();
    }
}

// ---- Bulk loads ------------------------------------------------------------------------------

void TqvTreeListModel::BeginBulkUpdate()
{
    // Nested updates share one reset: only the outermost call opens it. Every call needs its
    // EndBulkUpdate, or the views stay inside the reset.
    if (FBulkCount++ == 0)
        beginResetModel();
}

void TqvTreeListModel::EndBulkUpdate()
{
    // An end without a begin is ignored; a negative count would keep the next update from opening
    // its reset.
    if (FBulkCount <= 0)
        return;
    if (--FBulkCount == 0)
        endResetModel();
}

// ---- Helpers ------------------------------------------------------------------------------------

TqvcxTreeListNode* TqvTreeListModel::FindData(const TqvObject* AData, TqvcxTreeListNode* AStart) const
{
    if (!AData)
        return nullptr;
    // The search includes AStart and runs on to the end of the tree, not just through its subtree.
    for (TqvcxTreeListNode* n = AStart ? AStart : FRoot.get(); n; n = n->GetNext())
        if (n->Data() == AData)
            return n;
    return nullptr;
}

TqvcxTreeListNode* TqvTreeListModel::FindTreeObject(const TqvTreeObject* ATreeObject, TqvcxTreeListNode* AStart) const
{
    if (!ATreeObject)
        return nullptr;
    for (TqvcxTreeListNode* n = AStart ? AStart : FRoot.get(); n; n = n->GetNext())
        if (n->GetTreeObject() == ATreeObject)
            return n;
    return nullptr;
}

void TqvTreeListModel::GetAllWithData(const TqvObject* AData, QList<TqvcxTreeListNode*>& AList) const
{
    if (!AData)
        return;
    // Visits the nodes in the tree only; records held back in FFilteredOut are not found.
    for (TqvcxTreeListNode* n = FRoot->GetNext(); n; n = n->GetNext())
        if (n->Data() == AData)
            AList << n;
}

void TqvTreeListModel::GetAllWithTreeObject(const TqvTreeObject* ATreeObject, QList<TqvcxTreeListNode*>& AList) const
{
    if (!ATreeObject)
        return;
    for (TqvcxTreeListNode* n = FRoot->GetNext(); n; n = n->GetNext())
        if (n->GetTreeObject() == ATreeObject)
            AList << n;
}

TqvcxTreeListNode* TqvTreeListModel::GetExtremeLastChild() const
{
    TqvcxTreeListNode* n = FRoot->LastChild();
    while (n && n->LastChild())
        n = n->LastChild();
    return n;
}

TqvcxTreeListNode* TqvTreeListModel::AddObjectNode(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject)
{
    // The parent node is made first, so that the children have a node to go under. Outside a bulk
    // update each node announces its own insertion, which is slow for a large subtree.
    TqvcxTreeListNode* node = AddNode(AParentNode, AObject);
    if (TqvTreeObjectList* items = TqvTreeObject::GetItems(AObject))
        for (int i = 0; i < items->Count(); ++i)
            AddObjectNode(node, items->GetItem(i));
    return node;
}

void TqvTreeListModel::UpdateValues()
{
    BeginBulkUpdate();
    for (TqvcxTreeListNode* n = FRoot->GetNext(); n; n = n->GetNext())
        n->UpdateValues();
    // Hidden records are brought up to date too, since a later filter is tested against their
    // texts. The filter and order themselves are not applied again here.
    for (const auto& n : FFilteredOut)
        n->UpdateValues();
    EndBulkUpdate();
}

// Adds a node for the object under each node that shows its parent or an alias of the parent, so
// one object may get several nodes. The last one made is returned, or null when no parent is
// shown.
TqvcxTreeListNode* TqvTreeListModel::TreeObjectAdded(TqvTreeObject* AObject, TqvTreeObject* TreeRootObject)
{
    if (!AObject || !AObject->Parent() || !AObject->HasAsParent(TreeRootObject))
        return nullptr;
    // Nodes the object already has are removed first, so a repeated call does not show it twice.
    TreeObjectRemoved(AObject);
    TqvTreeObject* parent = AObject->Parent();
    QList<TqvcxTreeListNode*> parents;
    if (parent == TreeRootObject)
        parents << FRoot.get();
    else
        GetAllWithTreeObject(parent, parents);
    for (TqvObject* alias : *parent->GetAliases())
        GetAllWithTreeObject(AsTreeObject(alias), parents);

    TqvcxTreeListNode* result = nullptr;
    const double order = AObject->GetOrderIndex();
    for (TqvcxTreeListNode* p : parents) {
        // The node goes before the first sibling whose order index is not below its own: with
        // siblings at 1, 2 and 4 an object at 3 goes to row 2. An index of -1 or less means no
        // order, and the node is appended.
        int before = -1;
        if (order > -1)
            for (int i = 0; i < p->Count(); ++i)
                if (OrderNotBelow(p->Item(i), order)) {
                    before = i;
                    break;
                }
        result = AddNode(p, AObject, before);
    }
    // Only a child list already loaded is followed, so adding an object does not load its subtree.
    if (!parents.isEmpty() && AObject->GetChildListLoaded())
        if (TqvTreeObjectList* items = AObject->Items())
            for (int i = 0; i < items->Count(); ++i)
                TreeObjectAdded(items->GetItem(i), TreeRootObject);
    return result;
}

void TqvTreeListModel::TreeObjectRemoved(const TqvTreeObject* AObject)
{
    QList<TqvcxTreeListNode*> nodes;
    GetAllWithTreeObject(AObject, nodes);
    // Last found first: a later node may lie inside an earlier one's subtree.
    for (qsizetype i = nodes.size() - 1; i >= 0; --i)
        DeleteNode(nodes[i]);
    // Walked backwards, so that erasing does not shift the entries still to be tested. Records
    // whose object is gone are cleared out along the way.
    for (size_t i = FFilteredOut.size(); i-- > 0;)
        if (FFilteredOut[i]->GetTreeObject() == AObject || !FFilteredOut[i]->GetTreeObject()) {
            NotifyRemoving(FFilteredOut[i].get());
            FFilteredOut.erase(FFilteredOut.begin() + qsizetype(i));
        }
}

void TqvTreeListModel::TreeObjectChanged(const TqvTreeObject* AObject)
{
    QList<TqvcxTreeListNode*> nodes;
    GetAllWithTreeObject(AObject, nodes);
    // Only the values are read again; in record mode the row keeps its place until ArrangeRecords
    // runs.
    for (TqvcxTreeListNode* n : nodes)
        n->UpdateValues();
}

void TqvTreeListModel::TreeObjectOrderChanged(const TqvTreeObject* AObject)
{
    QList<TqvcxTreeListNode*> nodes;
    GetAllWithTreeObject(AObject, nodes);
    const double order = AObject ? AObject->GetOrderIndex() : 0;
    for (TqvcxTreeListNode* n : nodes) {
        TqvcxTreeListNode* p = n->Parent();
        int before = -1;
        // The node itself is skipped, but its row still counts, as MoveNode expects. If the orders
        // 1, 5, 4, 6 have the node at row 1, the first other one not below 5 is at row 3, and the
        // node ends at row 2. None found leaves -1, the end.
        for (int i = 0; i < p->Count(); ++i) {
            TqvcxTreeListNode* c = p->Item(i);
            if (c != n && OrderNotBelow(c, order)) {
                before = i;
                break;
            }
        }
        MoveNode(n, before);
    }
}

// ---- The item model ----------------------------------------------------------------------------

QModelIndex TqvTreeListModel::index(int ARow, int AColumn, const QModelIndex& AParent) const
{
    const TqvcxTreeListNode* p = AParent.isValid() ? NodeOfIndex(AParent) : FRoot.get();
    if (!p || AColumn < 0 || AColumn >= ColumnCount())
        return QModelIndex();
    TqvcxTreeListNode* n = p->Item(ARow);
    return n ? createIndex(ARow, AColumn, n) : QModelIndex();
}

QModelIndex TqvTreeListModel::parent(const QModelIndex& AIndex) const
{
    const TqvcxTreeListNode* n = NodeOfIndex(AIndex);
    // A top-level node has the root as its parent, which gives the invalid index Qt uses for the
    // top.
    return n ? IndexOfNode(n->Parent()) : QModelIndex();
}

int TqvTreeListModel::rowCount(const QModelIndex& AParent) const
{
    // Rows hang under column 0 only, as Qt's views expect.
    if (AParent.isValid() && AParent.column() != 0)
        return 0;
    const TqvcxTreeListNode* p = AParent.isValid() ? NodeOfIndex(AParent) : FRoot.get();
    return p ? p->Count() : 0;
}

int TqvTreeListModel::columnCount(const QModelIndex&) const { return ColumnCount(); }

bool TqvTreeListModel::hasChildren(const QModelIndex& AParent) const
{
    if (!AParent.isValid())
        return FRoot->Count() > 0;
    const TqvcxTreeListNode* n = NodeOfIndex(AParent);
    // Answers by the button, not by the child count, so a view offers to expand a node whose
    // children are yet to be added.
    return AParent.column() == 0 && n && n->HasButton();
}

QVariant TqvTreeListModel::data(const QModelIndex& AIndex, int ARole) const
{
    TqvcxTreeListNode* n = NodeOfIndex(AIndex);
    if (!n)
        return QVariant();
    const TqvcxTreeListColumn* c = Column(AIndex.column());
    // Group and footer rows have no cells of their own; their texts are worked out at each call.
    if (n->FKind != nkData) {
        if (ARole != Qt::DisplayRole && ARole != Qt::EditRole)
            return ARole == Qt::TextAlignmentRole && n->FKind == nkGroupFooter && c && c->Alignment
                       ? QVariant(int(c->Alignment | Qt::AlignVCenter))
                       : QVariant();
        // The same text is given for every column.
        if (n->FKind == nkGroup)
            return GroupRowText(n);
        // The scope is the group the footer stands in; the footer itself is no data row and does
        // not count.
        return c ? SummaryText(SummaryValue(AIndex.column(), c->GroupFooterSummary.Kind, n->Parent()),
                               c->GroupFooterSummary.Format)
                 : QVariant();
    }
    switch (ARole) {
    case Qt::DisplayRole:
        if (c && c->GetDisplayText)
            return c->GetDisplayText(n, n->Values(AIndex.column()));
        return n->Values(AIndex.column());
    case Qt::EditRole:
        return n->Values(AIndex.column());
    case Qt::TextAlignmentRole:
        return c && c->Alignment ? QVariant(int(c->Alignment | Qt::AlignVCenter)) : QVariant();
    default:
        return QVariant();
    }
}

QVariant TqvTreeListModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    const TqvcxTreeListColumn* c = AOrientation == Qt::Horizontal ? Column(ASection) : nullptr;
    if (!c)
        return QVariant();
    switch (ARole) {
    case Qt::DisplayRole:
        // The caption has to stay the property's name, so a heading that reads differently goes
        // into HeaderText.
        return c->HeaderText.isEmpty() ? c->Caption : c->HeaderText;
    case Qt::TextAlignmentRole:
        return c->HeaderAlignment ? QVariant(int(c->HeaderAlignment)) : QVariant();
    case Qt::ToolTipRole:
        return c->HeaderHint.isEmpty() ? QVariant() : QVariant(c->HeaderHint);
    case cHeaderIconRole:
        return c->HeaderIcon.isNull() ? QVariant() : QVariant::fromValue(c->HeaderIcon);
    default:
        return QVariant();
    }
}

void TqvTreeListModel::SetColumnHeader(int AColumn, const QString& AText, const QIcon& AIcon, const QString& AHint,
                                       Qt::Alignment AAlignment)
{
    TqvcxTreeListColumn* c = Column(AColumn);
    if (!c)
        return;
    c->HeaderText = AText;
    c->HeaderIcon = AIcon;
    c->HeaderHint = AHint;
    c->HeaderAlignment = AAlignment;
    emit headerDataChanged(Qt::Horizontal, AColumn, AColumn);
}

Qt::ItemFlags TqvTreeListModel::flags(const QModelIndex& AIndex) const
{
    if (!AIndex.isValid())
        return Qt::NoItemFlags;
    const TqvcxTreeListColumn* c = Column(AIndex.column());
    const TqvcxTreeListNode* n = NodeOfIndex(AIndex);
    // Records and group footers hold no rows: the view lays them out
    // without asking.
    const Qt::ItemFlags leaf = RecordMode && n && n->FKind != nkGroup ? Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    if (n && n->FKind != nkData)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | leaf;
    // Only a column that can name the properties to edit makes its cells editable.
    if (c && c->GetPropertiesForEdit)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | leaf;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | leaf;
}

void TqvTreeListModel::SortChildren(TqvcxTreeListNode* AParent, const TNodeLess& ALess, bool ARecursive)
{
    const bool signal = !BulkUpdating();
    // Sent before the persistent indexes are taken, because views may create some in answer to it.
    if (signal)
        emit layoutAboutToBeChanged();
    const QModelIndexList before = signal ? persistentIndexList() : QModelIndexList();
    QList<TqvcxTreeListNode*> nodes;
    // The nodes behind the persistent indexes are kept, since rows change while nodes do not. The
    // indexes rebuilt from them keep selection and expanded rows on the same nodes.
    for (const QModelIndex& i : before)
        nodes << NodeOfIndex(i);
    std::function<void(TqvcxTreeListNode*)> sortChildren = [&](TqvcxTreeListNode* p) {
        // Stable, so nodes that compare equal keep their order. ALess must be false for equal
        // nodes, as the sort requires.
        std::stable_sort(p->FChildren.begin(), p->FChildren.end(),
                         [&](const auto& a, const auto& b) { return ALess(a.get(), b.get()); });
        Renumber(p, 0);
        if (ARecursive)
            for (const auto& c : p->FChildren)
                sortChildren(c.get());
    };
    sortChildren(AParent);
    if (signal) {
        QModelIndexList after;
        for (int i = 0; i < before.size(); ++i)
            after << IndexOfNode(nodes[i], before[i].column());
        changePersistentIndexList(before, after);
        emit layoutChanged();
    }
}

void TqvTreeListModel::sort(int AColumn, Qt::SortOrder AOrder)
{
    if (RecordMode) {
        // A column out of range means no sort, and the records return to the order they were added
        // in.
        RecordSortColumn = AColumn >= 0 && AColumn < ColumnCount() ? AColumn : -1;
        RecordSortOrder = AOrder;
        ArrangeRecords();
        return;
    }
    if (AColumn < 0 || AColumn >= ColumnCount())
        return;
    SortChildren(
        FRoot.get(),
        [&](const TqvcxTreeListNode* a, const TqvcxTreeListNode* b) {
            // Values that cannot be ordered against each other are neither less nor greater, so
            // they count as equal in both directions.
            const QPartialOrdering c = QVariant::compare(a->Values(AColumn), b->Values(AColumn));
            return AOrder == Qt::AscendingOrder ? c == QPartialOrdering::Less : c == QPartialOrdering::Greater;
        },
        true);
}

// ---- Records ------------------------------------------------------------------------------------

QList<TqvcxTreeListNode*> TqvTreeListModel::Records() const
{
    // Gives all records, shown or hidden, in the order they were added, whatever the current sort,
    // filter or grouping.
    QList<TqvcxTreeListNode*> result;
    for (TqvcxTreeListNode* n = FRoot->GetNext(); n; n = n->GetNext())
        if (n->FKind == nkData)
            result << n;
    for (const auto& n : FFilteredOut)
        result << n.get();
    const auto byRecordIndex = [](const TqvcxTreeListNode* a, const TqvcxTreeListNode* b) {
        return a->FRecordIndex < b->FRecordIndex;
    };
    if (!std::is_sorted(result.begin(), result.end(), byRecordIndex))
        std::stable_sort(result.begin(), result.end(), byRecordIndex);
    return result;
}

QList<int> TqvTreeListModel::GroupByColumns() const
{
    QList<int> result;
    for (int i = 0; i < ColumnCount(); ++i)
        if (FColumns[size_t(i)]->GroupIndex >= 0)
            result << i;
    // GroupIndex gives the nesting, lowest outermost; equal indexes stay in column order. With
    // index 1 on column 0 and 0 on column 2 the result is 2, 0.
    std::stable_sort(result.begin(), result.end(),
                     [this](int a, int b) { return FColumns[size_t(a)]->GroupIndex < FColumns[size_t(b)]->GroupIndex; });
    return result;
}

QString TqvTreeListModel::CellDisplayText(const TqvcxTreeListNode* ANode, int AColumn) const
{
    const TqvcxTreeListColumn* c = Column(AColumn);
    if (!ANode || !c)
        return QString();
    const QVariant v = ANode->Values(AColumn);
    // The callback takes a node it may change, hence the cast.
    if (c->GetDisplayText)
        return c->GetDisplayText(const_cast<TqvcxTreeListNode*>(ANode), v);
    return v.toString();
}

QString TqvTreeListModel::GroupRowText(const TqvcxTreeListNode* AGroup) const
{
    if (!AGroup || AGroup->FKind != nkGroup)
        return QString();
    const TqvcxTreeListColumn* g = Column(AGroup->FGroupColumn);
    // Gives for example "Status: Open  (Hours: 12; Cost: 300)". Summaries without a value are left
    // out, and the brackets with them when none remains.
    QString text = (g ? g->Caption : QString()) + QStringLiteral(": ") + AGroup->FGroupText;
    QStringList summaries;
    for (int i = 0; i < ColumnCount(); ++i) {
        const TqvcxTreeListColumn* c = FColumns[size_t(i)].get();
        if (c->GroupSummary.Kind == fsNone)
            continue;
        const QString s = SummaryText(SummaryValue(i, c->GroupSummary.Kind, AGroup), c->GroupSummary.Format);
        if (!s.isEmpty())
            summaries << c->Caption + QStringLiteral(": ") + s;
    }
    if (!summaries.isEmpty())
        text += QStringLiteral("  (") + summaries.join(QStringLiteral("; ")) + QLatin1Char(')');
    return text;
}

// Rebuilds the rows of record mode from scratch: takes all records out, filters, sorts, then
// places them under new group rows. The record nodes and their cells survive, while group and
// footer nodes are made anew, so pointers to those are stale afterwards.
void TqvTreeListModel::ArrangeRecords()
{
    const bool signal = !BulkUpdating();
    if (signal)
        beginResetModel();
    // Take every record out of the tree; group and footer rows go.
    std::vector<std::unique_ptr<TqvcxTreeListNode>> records;
    std::function<void(TqvcxTreeListNode*)> take = [&](TqvcxTreeListNode* AParent) {
        for (auto& c : AParent->FChildren) {
            if (c->FKind == nkData) {
                // The list keeps an empty pointer here until it is cleared below.
                records.push_back(std::move(c));
                continue;
            }
            // Emptying the group has to come before NotifyRemoving, which walks the group's
            // children and would meet the empty pointers. The handler thus hears only of group and
            // footer rows, not of the records.
            take(c.get());
            NotifyRemoving(c.get());
        }
        AParent->FChildren.clear();
    };
    take(FRoot.get());
    for (auto& n : FFilteredOut)
        records.push_back(std::move(n));
    FFilteredOut.clear();
    // Starting from the order of adding makes the result independent of the last arrangement: ties
    // in the sort fall back to it.
    const auto byRecordIndex = [](const auto& a, const auto& b) { return a->FRecordIndex < b->FRecordIndex; };
    // Records are mostly in their order already (a fill, a filter cleared).
    if (!std::is_sorted(records.begin(), records.end(), byRecordIndex))
        std::stable_sort(records.begin(), records.end(), byRecordIndex);

    // Filter on the display texts of the customizable columns.
    const QString filter = RecordFilter.trimmed();
    std::vector<std::unique_ptr<TqvcxTreeListNode>> shown;
    shown.reserve(records.size());
    for (auto& r : records) {
        // An empty filter matches everything. Otherwise the columns are tried until one text holds
        // the filter, ignoring case.
        bool match = filter.isEmpty();
        for (int i = 0; !match && i < ColumnCount(); ++i)
            if (FColumns[size_t(i)]->Customizable)
                match = CellDisplayText(r.get(), i).contains(filter, Qt::CaseInsensitive);
        if (match)
            shown.push_back(std::move(r));
        else {
            // The former parent may be a group row that no longer exists, so the hidden record
            // points to the root instead, without being in its list.
            r->FParent = FRoot.get();
            r->FIndex = 0;
            FFilteredOut.push_back(std::move(r));
        }
    }

    const int sortColumn = RecordSortColumn >= 0 && RecordSortColumn < ColumnCount() ? RecordSortColumn : -1;
    const auto compare = [](const QVariant& a, const QVariant& b) {
        // Empty cells sort first; numbers by value, texts naturally.
        if (!a.isValid() || !b.isValid())
            return a.isValid() == b.isValid() ? 0 : (a.isValid() ? 1 : -1);
        double da = 0, db = 0;
        // Two texts that both read as numbers compare by value, so "9" comes before "10". One that
        // does not makes the pair compare as text.
        if (CellNumber(a, da) && CellNumber(b, db))
            return da < db ? -1 : (da > db ? 1 : 0);
        return CompareNatural(a.toString(), b.toString());
    };
    if (sortColumn >= 0) {
        const bool down = RecordSortOrder == Qt::DescendingOrder;
        std::stable_sort(shown.begin(), shown.end(), [&](const auto& a, const auto& b) {
            const int c = compare(a->Values(sortColumn), b->Values(sortColumn));
            // Descending turns the test round instead of reversing the result, so equal records
            // keep the order of adding both ways.
            return down ? c > 0 : c < 0;
        });
    }

    const QList<int> groupBy = GroupByColumns();
    bool groupFooters = false;
    // One column with a group footer summary is enough for a footer row in each group, at every
    // level.
    for (const auto& c : FColumns)
        groupFooters = groupFooters || c->GroupFooterSummary.Kind != fsNone;
    using TNodes = std::vector<std::unique_ptr<TqvcxTreeListNode>>;
    // Places the given records under AParent, one grouping column per level. Past the last
    // grouping column the records themselves become the rows, which without grouping happens at
    // once under the root.
    std::function<void(TqvcxTreeListNode*, TNodes&, int)> place = [&](TqvcxTreeListNode* AParent, TNodes& ANodes,
                                                                       int ALevel) {
        if (ALevel >= groupBy.size()) {
            for (auto& n : ANodes) {
                n->FParent = AParent;
                AParent->FChildren.push_back(std::move(n));
            }
            Renumber(AParent, 0);
            return;
        }
        const int column = groupBy[ALevel];
        // Groups by display text, ordered by their first record's value
        // (descending when the records are sorted down by this column).
        QHash<QString, int> index;
        std::vector<TNodes> buckets;
        QStringList texts;
        QList<QVariant> firsts;
        for (auto& n : ANodes) {
            const QString text = CellDisplayText(n.get(), column);
            auto it = index.find(text);
            if (it == index.end()) {
                it = index.insert(text, int(buckets.size()));
                buckets.emplace_back();
                texts << text;
                firsts << n->Values(column);
            }
            // Records go into their bucket in the order they come, so each group keeps the sort
            // made above.
            buckets[size_t(*it)].push_back(std::move(n));
        }
        // Only the numbers of the buckets are sorted, so that buckets, texts and firsts stay in
        // step.
        std::vector<int> order(buckets.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        const bool down = sortColumn == column && RecordSortOrder == Qt::DescendingOrder;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            int c = compare(firsts[a], firsts[b]);
            // Groups with equal first values but different texts are put in order by their text.
            if (c == 0)
                c = CompareNatural(texts[a], texts[b]);
            return down ? c > 0 : c < 0;
        });
        for (int b : order) {
            auto group = std::make_unique<TqvcxTreeListNode>(this, AParent);
            group->FKind = nkGroup;
            group->FGroupColumn = column;
            group->FGroupText = texts[b];
            group->FHasButton = true;
            // The plain pointer stays good after the move below, since the list takes over the
            // node and not a copy of it.
            TqvcxTreeListNode* g = group.get();
            AParent->FChildren.push_back(std::move(group));
            place(g, buckets[size_t(b)], ALevel + 1);
            if (groupFooters) {
                // Added after the group's own rows, so the footer is the last row of its group;
                // the numbering is then done again to include it.
                auto footer = std::make_unique<TqvcxTreeListNode>(this, g);
                footer->FKind = nkGroupFooter;
                g->FChildren.push_back(std::move(footer));
                Renumber(g, 0);
            }
        }
        Renumber(AParent, 0);
    };
    place(FRoot.get(), shown, 0);
    if (signal)
        endResetModel();
}
