#pragma once
// The script library "Vectors": float points and lines handed to scripts as
// wrapper objects, nodes (points) and an owning list of nodes.
#include "pages/qvGeometry.h"
#include "platform/scripter/qsEngine.h"

#include <memory>
#include <vector>

struct TFLine
{
    TFloatPoint p1;
    TFloatPoint p2;
};
TFLine FLine(const TFloatPoint& P1, const TFloatPoint& P2);

class TNode
{
public:
    TFloatPoint FPoint{0, 0};
};

// Owns its nodes: removing a node or freeing the list frees them, and ends
// their lives for the scripts holding them.
class TNodeList
{
public:
    TNodeList() = default;
    TNodeList(const TNodeList&) = delete;
    TNodeList& operator=(const TNodeList&) = delete;
    ~TNodeList();
    void Clear();
    int Count() const { return int(fnodelist.size()); }
    // An index at or past the end is ignored; a negative one raises the
    // list's index error.
    void Delete(int AIndex);
    // Nil at or past the end.
    TNode* GetNode(int AIndex) const;
    TNode* Insert(int AIndex);
    TNode* New();

private:
    static void CheckIndex(int AIndex);
    std::vector<std::unique_ptr<TNode>> fnodelist;
};

struct TFloatPointWrapper
{
    float FX = 0;
    float FY = 0;
    explicit TFloatPointWrapper(const TFloatPoint& APoint) : FX(float(APoint.X)), FY(float(APoint.Y)) {}
    TFloatPoint ObjToRec() const { return TFloatPoint{FX, FY}; }
};

struct TFLineWrapper
{
    TFLine FPLine{};
    explicit TFLineWrapper(const TFLine& ALine) : FPLine(ALine) {}
    TFLine objtorec() const { return FPLine; }
};

class TatVectorsLibrary : public TqsLibrary
{
public:
    QString Name() const override { return QStringLiteral("Vectors"); }
    void Init(TqsEngine& AEngine) override;
};
