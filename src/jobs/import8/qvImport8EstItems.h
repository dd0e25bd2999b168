#pragma once
// The version-8 estimating item: one ".est" file, holding a takeoff item,
// part, assembly or folder of a job, or a template, with its typed
// properties and, for takeoff items, its measured sections as point lists on
// pages. Read only; the enumerations are kept as plain integers, so a value
// outside the names below survives unchanged.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TMyTreeNode;

enum Tqv8ItemType : int32_t { itNone = 0, itPart = 1, itAssembly = 2, itFolder = 3 };
enum Tqv8PartType : int32_t { ptOther = 0, ptMaterial = 1, ptLabor = 2, ptEquipment = 3, ptSubcontract = 4 };
enum Tqv8DigitizerType : int32_t { dgArea = 0, dgLinear = 1, dgSegment = 2, dgCount = 3, dgNone = 4 };
enum Tqv8NodeType : int32_t { ntNormal = 0, ntArc = 1, ntArcChild = 2 };
enum Tqv8ArcNodeType : int32_t { anSegments = 0, anDegrees = 1 };
enum Tqv8ValueType : int32_t { vtNumber = 0, vtText = 1, vtFill = 2, vtTemplate = 3, vtDigitizerType = 4,
                               vtItemType = 5, vtPartType = 6, vtExpressionBasic = 7, vtExpressionPascal = 8 };
enum Tqv8InputType : int32_t { inp8None = 0, inp8StoreLocal = 1, inp8StoreParent = 2 };

// A list that owns its elements; New appends a fresh one.
template <class T>
class Tqv8OwningList
{
public:
    T* New()
    {
        FItems.push_back(std::make_unique<T>());
        return FItems.back().get();
    }
    int Count() const { return int(FItems.size()); }
    T* operator[](int AIndex) const { return FItems.at(size_t(AIndex)).get(); }
    void Delete(int AIndex) { FItems.erase(FItems.begin() + AIndex); }
    void Clear() { FItems.clear(); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<std::unique_ptr<T>> FItems;
};

struct Tqv8Node
{
    QString GUID;
    double X = 0;
    double Y = 0;
    Tqv8NodeType NodeType = ntNormal;
    Tqv8ArcNodeType ArcNodeType = anSegments;
    int32_t ArcSegmentCount = 0;
    int32_t ArcDegreesPerNode = 0;
};
using Tqv8NodeList = Tqv8OwningList<Tqv8Node>;

struct Tqv8Section
{
    QString GUID;
    QString PageGUID;
    QString AttachedToSectionGUID;
    bool Subtract = false;
    Tqv8NodeList Nodes;
    QString LabelGUID;
};
using Tqv8SectionList = Tqv8OwningList<Tqv8Section>;

struct Tqv8Property
{
    QString GUID;
    QString Name;
    QString Formula;
    bool Locked = false;
    bool PermanentLocked = false;
    int32_t Digits = 0;
    bool Reserved = false;
    QString Units;
    Tqv8ValueType ValueType = vtNumber;
    QString Category;
    QString Adjust;
    Tqv8InputType InputType = inp8None;
    // The drop-down choices, each line ended by CR LF.
    QString ListItems;
};
using Tqv8PropertyList = Tqv8OwningList<Tqv8Property>;

class Tqv8EstimatingItem
{
public:
    Tqv8EstimatingItem() = default;
    Tqv8EstimatingItem(const Tqv8EstimatingItem&) = delete;
    Tqv8EstimatingItem& operator=(const Tqv8EstimatingItem&) = delete;

    // Reads an ".est" file; whatever fails leaves the item with what was read
    // until then. Finally the owning node's text becomes the item's name.
    void LoadFromFile(const QString& AFileName);
    // Why the last LoadFromFile stopped early (names the file); empty when
    // it read the file whole or the file was missing.
    QString LoadError;

    QString Name;
    QString GUID;
    Tqv8ItemType ItemType = itNone;
    Tqv8PartType PartType = ptOther;
    Tqv8DigitizerType DigitizerType = dgArea;
    int32_t DrawColor = 0;
    bool Visible = false;
    QString ParentGUID;
    TMyTreeNode* Node = nullptr;
    QString FileName;
    Tqv8SectionList Sections;
    Tqv8PropertyList Properties;
    int32_t OrderIndex = 0;
    bool Encrypted = false;
};
