#pragma once
// The script library "QVMisc": a list of floating-point values with text
// tags that sorts stably by value.
#include "platform/scripter/qsEngine.h"

#include <QList>
#include <QString>

struct TFloatItem
{
    double Value = 0;
    QString Tag;
};

class TFloatList
{
public:
    ~TFloatList() { Clear(); }
    int Add(double AValue, const QString& ATag);
    // Index outside 0 .. Count - 1: the list's index error.
    void Delete(int AIndex);
    void Clear();
    int Count() const { return int(FList.size()); }
    TFloatItem Get(int AIndex) const;
    // Ascending by value; equal values keep their order.
    void Sort();

private:
    void CheckIndex(int AIndex) const;
    QList<TFloatItem*> FList;
};

class TqvapMiscLibrary : public TqsLibrary
{
public:
    QString Name() const override { return QStringLiteral("QVMisc"); }
    void Init(TqsEngine& AEngine) override;
};
