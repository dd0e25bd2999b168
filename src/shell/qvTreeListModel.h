#pragma once
// The node tree behind the program's tree list, and the item model that shows
// it. One object may have several nodes (under each alias of its parent); a
// node holds guarded references, so a node whose object died reads as having
// none. Column values are filled from the object's properties by column
// caption. Everything here runs without a window: the list (qvcxTreeList.h)
// adds the view, the selection and the mouse.
#include "model/qvEditProperties.h"
#include "model/qvGUIDText.h"
#include "model/qvObjectGuard.h"

#include <QAbstractItemModel>
#include <QDataStream>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TqvTreeObject;
class TqvProperty;
class TqvTreeListModel;
class TqvcxTreeListNode;
class TqvEditProperties;

// What a column's footer cell sums up over every row.
enum TqvFooterKind { fsNone = 0, fsSum = 1, fsMin = 2, fsMax = 3, fsCount = 4, fsAverage = 5 };

// One summary of a column: its kind and number picture (FormatFloat).
struct TqvSummaryItem
{
    TqvFooterKind Kind = fsNone;
    QString Format;
    bool operator==(const TqvSummaryItem&) const = default;
};

// What a node stands for in a grid of records: a record (data row), a group
// row over the records whose group column shows one text, or the footer row
// at the end of a group.
enum TqvNodeKind { nkData = 0, nkGroup = 1, nkGroupFooter = 2 };

// A column shows the property its caption names; with tag 1 its owner fills
// it and the properties do not. Grids of special columns derive from this
// class (TqvcxTreeList::GetTreeListColumnClass).
class TqvcxTreeListColumn
{
public:
    virtual ~TqvcxTreeListColumn() = default;
    QString Caption;
    // The column's own name (a columns editor names the columns it adds).
    QString Name;
    int Tag = 0;
    // The type the values are converted to (a text, a number, ...).
    QMetaType::Type ValueType = QMetaType::QString;
    // The footer cell's summary and its number picture (FormatFloat), which
    // also formats the column's numeric cells where a grid shows them so.
    TqvFooterKind FooterKind = fsNone;
    QString FooterFormat;
    // Further footer summaries, one line of the footer each.
    QList<TqvSummaryItem> MoreFooterSummaries;
    // Grouping in a grid of records: the column's place among the group-by
    // columns (-1: not grouped), the summary its values give on each group
    // row and the one they give in each group's footer row.
    int GroupIndex = -1;
    TqvSummaryItem GroupSummary;
    TqvSummaryItem GroupFooterSummary;
    // Whether the header's menu offers to hide, sort or group it (a column
    // of the grid's own, such as one holding record keys, is not offered).
    bool Customizable = true;
    // The cells' horizontal alignment (none: the view's default).
    Qt::Alignment Alignment;
    // The class name of the column's own editor settings ("" none).
    QString EditClassName;
    // What the header shows (not stored with the layout): a caption other
    // than the property's name, a picture centred in the section, the
    // caption's alignment (none: the header's default) and a tip.
    QString HeaderText;
    QIcon HeaderIcon;
    Qt::Alignment HeaderAlignment;
    QString HeaderHint;
    // In-place editing of the column's cells: the editor settings of a
    // node's cell (nil: not editable) and the host's write-back of the
    // edited text into its property.
    std::function<TqvEditProperties*(TqvcxTreeListNode*)> GetPropertiesForEdit;
    std::function<void(TqvcxTreeListNode*, const QString&)> OnEdited;
    // The editor family of a node's cell for drawing it outside the grid
    // (a printout); unlike GetPropertiesForEdit it never changes the tree.
    std::function<TqvEditorKind(TqvcxTreeListNode*)> GetEditorKind;
    // The text a cell shows for its value (unset: the value as it is).
    std::function<QString(TqvcxTreeListNode*, const QVariant&)> GetDisplayText;

    // Whether the value type is a number (integer, floating or currency).
    bool IsNumeric() const;
    // The cell of the object into AValue: the property named by the
    // caption, its result text (thousands separators dropped from numbers)
    // converted to the value type (TryTextAsType); empty when the object
    // lacks the property or a text does not convert, so no stale value
    // stays behind. An empty result is 0 for a number property and the
    // empty text for any other. False, AValue untouched, would leave the
    // cell as it is.
    virtual bool ReadCell(TqvTreeObject* AObject, QVariant& AValue) const;
    // The cell of the object as ReadCell gives it; empty where ReadCell
    // would keep the cell's value.
    QVariant CellValue(TqvTreeObject* AObject) const;
    // The settings a derived class adds, streamed with the column's record.
    virtual void WriteExtra(QDataStream& AStream) const { Q_UNUSED(AStream); }
    virtual void ReadExtra(QDataStream& AStream) { Q_UNUSED(AStream); }
};

// The text converted to a value of the type; false when it does not convert.
// Numbers are read in the injected number format, never the process locale;
// a Boolean from the words True and False (any case) or a number (true when
// not zero); an empty text never converts, to any type.
bool TryTextAsType(const QString& AText, QMetaType::Type AType, QVariant& AResult);

// The header's picture of a column (a QIcon), drawn centred by the tree
// list's header.
constexpr int cHeaderIconRole = Qt::UserRole + 1;

// The values of one column over the nodes, by each node's slot in the
// model: numbers and Booleans unboxed, texts in an array of their own made
// when the first one comes, values of any other type as they are.
struct TqvColumnCells
{
    enum TKind : uint8_t { ckEmpty, ckDouble, ckInt, ckLongLong, ckBool, ckString, ckOther, ckGUID };
    std::vector<uint8_t> Kinds;
    std::vector<double> Numbers; // a double, or the bits of an integer
    std::vector<QString> Texts;
    std::vector<QVariant> Others;
    // GUIDs kept in their packed form; read, they are their texts.
    std::vector<TqvGUIDText> GUIDs;
    QVariant Get(int ASlot) const;
    void Set(int ASlot, const QVariant& AValue);
    void SetGUID(int ASlot, const TqvGUIDText& AGUID);
    void Drop(int ASlot);
    // The cell as a number (see TqvTreeListModel::SummaryValue).
    bool Number(int ASlot, double& ANumber) const;
};

class TqvcxTreeListNode
{
public:
    TqvcxTreeListNode(TqvTreeListModel* AModel, TqvcxTreeListNode* AParent);
    ~TqvcxTreeListNode();
    // Nodes come from blocks of many and go back to a free list for the
    // next fill (a grid refilled with 100,000 rows allocates nothing).
    static void* operator new(size_t ASize);
    static void operator delete(void* APointer, size_t ASize);
    TqvcxTreeListNode(const TqvcxTreeListNode&) = delete;
    TqvcxTreeListNode& operator=(const TqvcxTreeListNode&) = delete;

    TqvTreeListModel* Model() const { return FModel; }
    TqvcxTreeListNode* Parent() const { return FParent; }
    bool IsRoot() const { return !FParent; }
    int Count() const { return int(FChildren.size()); }
    // The child at Index, typed (nil out of range).
    TqvcxTreeListNode* GetNodeItem(int Index) const;
    TqvcxTreeListNode* Item(int Index) const { return GetNodeItem(Index); }
    TqvcxTreeListNode* LastChild() const { return FChildren.empty() ? nullptr : FChildren.back().get(); }
    int Index() const { return FIndex; }
    // The sibling before and after this node; nil at either end and for the root.
    TqvcxTreeListNode* PrevSibling() const { return FParent && FIndex > 0 ? FParent->Item(FIndex - 1) : nullptr; }
    TqvcxTreeListNode* NextSibling() const { return FParent ? FParent->Item(FIndex + 1) : nullptr; }
    int Level() const;
    // The next node in tree order (children first), nil after the last.
    TqvcxTreeListNode* GetNext() const;

    // The object the node stands for; nil when none or when it died.
    TqvTreeObject* GetTreeObject() const { return FTreeObject.Get(); }
    // Binds the node to the object and fills its values.
    void SetTreeObject(TqvTreeObject* Value);
    // Property grids bind nodes to properties instead.
    TqvProperty* GetDataAsProperty() const { return FProperty.Get(); }
    void SetDataAsProperty(TqvProperty* Value);
    // The object or property the node stands for, and its class (nil without).
    TqvObject* Data() const;
    TqvClass DataClass() const;

    QVariant Values(int AIndex) const;
    void SetValues(int AIndex, const QVariant& AValue);
    // Sets the value to the GUID's text, kept packed until it is read.
    void SetGUIDValue(int AIndex, const TqvGUIDText& AGUID);
    // Refills the values from the object (see the unit's comment); in a
    // model with ValuesOnDemand the columns no summary reads wait for their
    // first read.
    void UpdateValues();
    // Whether the node shows an expand button.
    bool HasButton() const { return FHasButton || !FChildren.empty(); }
    // In a grid of records: what the node is, and for a group row the column
    // it groups by and the text its records show there.
    TqvNodeKind Kind() const { return FKind; }
    int GroupColumn() const { return FGroupColumn; }
    const QString& GroupText() const { return FGroupText; }
    // The record's position in the order records were added.
    int RecordIndex() const { return FRecordIndex; }

    // The first child bound to the object; with Recursive depth first.
    TqvcxTreeListNode* FindChildWithTreeObject(const TqvTreeObject* ATreeObject, bool Recursive) const;
    // Sorts the children by their objects' names, in natural order.
    void SortByTreeObjectName();
    // Calls AFunction for this node and every node after it in tree order.
    void Traverse(const std::function<void(TqvcxTreeListNode*)>& AFunction);

private:
    // The cells of column AIndex, ready for this node's slot (nil without a
    // model or for a negative index).
    TqvColumnCells* CellsToSet(int AIndex);
    // Reads the columns UpdateValues left for their first read.
    void ReadPendingValues() const;
    void ReadColumns(bool ASummariesOnly) const;
    friend class TqvTreeListModel;
    TqvTreeListModel* FModel;
    TqvcxTreeListNode* FParent;
    std::vector<std::unique_ptr<TqvcxTreeListNode>> FChildren;
    TqvGuardedRef<TqvTreeObject> FTreeObject;
    TqvGuardedRef<TqvProperty> FProperty;
    // The node's place in the model's column cells (-1: no values yet).
    mutable int FSlot = -1;
    int FIndex = 0; // position among the siblings, kept by the model
    bool FHasButton = false;
    // Columns of the object not read yet (ValuesOnDemand); the columns
    // read already, bit i for column i (the first 64).
    mutable bool FValuesPending = false;
    mutable uint64_t FColumnsRead = 0;
    TqvNodeKind FKind = nkData;
    int FGroupColumn = -1;
    QString FGroupText;
    int FRecordIndex = 0;
};

class TqvTreeListModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit TqvTreeListModel(QObject* AParent = nullptr);
    ~TqvTreeListModel() override;

    // ---- Nodes --------------------------------------------------------------
    TqvcxTreeListNode* Root() const { return FRoot.get(); }
    // A new node for AObject (nil: an unbound node) under AParent (nil: the
    // root), before the child at ABefore (-1 or out of range: last).
    TqvcxTreeListNode* AddNode(TqvcxTreeListNode* AParent, TqvTreeObject* AObject, int ABefore = -1);
    // Deletes the node and its subtree.
    void DeleteNode(TqvcxTreeListNode* ANode);
    // Places the node before its sibling at ABefore (-1: last).
    void MoveNode(TqvcxTreeListNode* ANode, int ABefore);
    void Clear();
    // Tells the views that the node's values changed.
    void NodeChanged(TqvcxTreeListNode* ANode);
    // Every node that is deleted passes here first (the list drops its own
    // references to it).
    std::function<void(TqvcxTreeListNode*)> OnNodeRemoving;

    QModelIndex IndexOfNode(const TqvcxTreeListNode* ANode, int AColumn = 0) const;
    TqvcxTreeListNode* NodeOfIndex(const QModelIndex& AIndex) const;

    // ---- Columns --------------------------------------------------------------
    int ColumnCount() const { return int(FColumns.size()); }
    TqvcxTreeListColumn* Column(int AIndex) const;
    int ColumnIndex(const TqvcxTreeListColumn* AColumn) const;
    TqvcxTreeListColumn* AddColumn(const QString& AName);
    // Makes the columns AddColumn adds (unset: plain columns).
    std::function<std::unique_ptr<TqvcxTreeListColumn>()> ColumnClass;
    // Frees one column.
    void DeleteColumn(TqvcxTreeListColumn* AColumn);
    // The footer cell's value of the column by its kind over every node:
    // sums, minimums, maximums and averages leave out values that are no
    // number, a count counts every row; invalid when there is nothing.
    QVariant FooterValue(int AColumn) const;
    // The footer cell's text: the value by the column's footer format.
    QString FooterText(int AColumn) const;
    // Frees every column, last first.
    void ClearColumns();
    // The summary of the column's values over the records below AScope (nil:
    // every record shown): sums, minimums, maximums and averages leave out
    // values that are no number, a count counts the records; invalid when
    // there is nothing. Group and group footer rows are never counted.
    QVariant SummaryValue(int AColumn, TqvFooterKind AKind, const TqvcxTreeListNode* AScope = nullptr) const;
    // A summary value as text: a count as an integer, a number by the format
    // (its shortest form when the format is empty).
    static QString SummaryText(const QVariant& AValue, const QString& AFormat);
    // The footer's further lines: line 0 is the column's FooterKind, line
    // n its (n-1)th further summary; empty when the column has none there.
    QString FooterText(int AColumn, int ALine) const;
    // The most summaries any column shows in the footer (at least 1).
    int FooterLineCount() const;

    // ---- Records: a flat grid of records, grouped, sorted and filtered ----
    // With RecordMode set every node added at the root is a record; a call
    // of ArrangeRecords puts the records in order, leaves out those the
    // filter does not match and places them below group rows by the
    // group-by columns (GroupIndex), each group closed by a footer row when
    // a column has a group footer summary.
    bool RecordMode = false;
    int RecordSortColumn = -1;
    Qt::SortOrder RecordSortOrder = Qt::AscendingOrder;
    // Shown are the records where a customizable column's text contains it
    // (case ignored); empty shows all.
    QString RecordFilter;
    void ArrangeRecords();
    // Every record in the order added, those filtered out included.
    QList<TqvcxTreeListNode*> Records() const;
    // The group-by columns in grouping order.
    QList<int> GroupByColumns() const;
    // The text of a group row: "<caption>: <text>" and its summaries.
    QString GroupRowText(const TqvcxTreeListNode* AGroup) const;
    // The text a record shows in a column (its display text).
    QString CellDisplayText(const TqvcxTreeListNode* ANode, int AColumn) const;

    // Show an expand button for an object with children not loaded as nodes.
    bool ShowPlusIfTreeObjectHasChildren = true;
    // A node bound to an object reads at once only the columns a footer,
    // group or group footer summary reads, the others when a cell of the
    // node is first read (shown, sorted, exported): a grid of many rows,
    // most of them in collapsed folders, calculates what it shows and what
    // its sums need.
    bool ValuesOnDemand = false;
    // Whether a summary of the grid reads the column.
    bool Summarized(int AColumn) const;

    // ---- Bulk loads ------------------------------------------------------------
    // Between these no view hears of single changes; one reset at the end.
    void BeginBulkUpdate();
    void EndBulkUpdate();
    bool BulkUpdating() const { return FBulkCount > 0; }

    // ---- Helpers over the nodes ---------------------------------------------------
    // The first node from AStart (nil: the root) on in tree order that stands
    // for AData (an object or a property); nil when none.
    TqvcxTreeListNode* FindData(const TqvObject* AData, TqvcxTreeListNode* AStart = nullptr) const;
    // The first node from AStart on bound to the object; nil for nil.
    TqvcxTreeListNode* FindTreeObject(const TqvTreeObject* ATreeObject, TqvcxTreeListNode* AStart = nullptr) const;
    // Appends every node (the root excluded) standing for AData, in tree order.
    void GetAllWithData(const TqvObject* AData, QList<TqvcxTreeListNode*>& AList) const;
    void GetAllWithTreeObject(const TqvTreeObject* ATreeObject, QList<TqvcxTreeListNode*>& AList) const;
    // The root's last child, its last child and so on; nil when empty.
    TqvcxTreeListNode* GetExtremeLastChild() const;
    // A node for the object under AParentNode (nil: the root), then one for
    // each of its children in list order; returns the object's node.
    TqvcxTreeListNode* AddObjectNode(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject);
    // Refills every node's values.
    void UpdateValues();

    // Answers to the form broadcaster's notifications; the owner calls them.
    // Nodes under every node of the parent and of each alias of the parent,
    // placed by order index; returns the last node made (nil when none).
    TqvcxTreeListNode* TreeObjectAdded(TqvTreeObject* AObject, TqvTreeObject* TreeRootObject);
    // Deletes every node of the object, last found first.
    void TreeObjectRemoved(const TqvTreeObject* AObject);
    void TreeObjectChanged(const TqvTreeObject* AObject);
    // Re-places every node of the object among its siblings by order index.
    void TreeObjectOrderChanged(const TqvTreeObject* AObject);

    // ---- The item model ---------------------------------------------------------------
    QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& AIndex) const override;
    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;
    // Sets what the column's header shows (HeaderText, HeaderIcon,
    // HeaderHint, HeaderAlignment) and repaints the header.
    void SetColumnHeader(int AColumn, const QString& AText, const QIcon& AIcon = QIcon(),
                         const QString& AHint = QString(), Qt::Alignment AAlignment = Qt::Alignment());
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
    void sort(int AColumn, Qt::SortOrder AOrder = Qt::AscendingOrder) override;
    // Makes room in every column's cells for ACount more nodes, so that a
    // fill of many rows does not grow them step by step.
    void ReserveNodes(int ACount);

private:
    void NotifyRemoving(TqvcxTreeListNode* ANode);
    static void Renumber(TqvcxTreeListNode* AParent, int AFrom);
    // Sorts the children of AParent (and with ARecursive of every node below)
    // keeping the views' indexes on their nodes.
    using TNodeLess = std::function<bool(const TqvcxTreeListNode*, const TqvcxTreeListNode*)>;
    void SortChildren(TqvcxTreeListNode* AParent, const TNodeLess& ALess, bool ARecursive);
    friend class TqvcxTreeListNode;
    std::unique_ptr<TqvcxTreeListNode> FRoot;
    std::vector<std::unique_ptr<TqvcxTreeListColumn>> FColumns;
    int FBulkCount = 0;
    // Records left out by the filter, and the next record's position.
    std::vector<std::unique_ptr<TqvcxTreeListNode>> FFilteredOut;
    int FNextRecordIndex = 0;
    // The nodes' values, one entry per column index that ever held one.
    std::vector<TqvColumnCells> FCells;
    std::vector<int> FFreeSlots;
    int FSlotCount = 0;
    // Set while every node goes at once: no slot is given back one by one.
    bool FDroppingAll = false;
    int NewSlot();
    void ReleaseSlot(int ASlot);
    void DropAllCells();
    bool NodeNumber(const TqvcxTreeListNode* ANode, int AColumn, double& ANumber) const;
};
