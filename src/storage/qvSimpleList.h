#pragma once
// The simple list: the lines of its memo property "List" as the rows of a
// one-column dataset (field "Item", up to 255 characters).
#include "storage/qvADOList.h"

#include <memory>

class TqvSimpleList : public TqvList
{
    QV_CLASS(TqvSimpleList)
public:
    TqvSimpleList();
    ~TqvSimpleList() override;

    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;
    // A closed dataset that reads the list's lines when opened; it must not
    // be opened after the list is freed (it then stays empty).
    TqvDataSet* MakeDataSet() override;

    // The "List" property's parse-formula flag; true without "List".
    bool ParseFormulas();
    // Creates "List" as a memo property when missing.
    void SetParseFormulas(bool AValue);
    // Fills an opened dataset with the lines.
    void AfterOpen(TqvDataSet* ADataSet);
    TqvDataSet* MemData() const { return FMemData.get(); }

private:
    std::unique_ptr<TqvDataSet> FMemData;
    bool FSettingData = false;
};
