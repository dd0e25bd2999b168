/*
 * Feeds the lines of a text property to datasets as rows. Each dataset carries an AfterOpen
 * callback that leads to the list's AfterOpen, which reads the property at that moment, so no text
 * is taken before a dataset is opened. The list holds one dataset of its own and closes it when
 * the property changes; MakeDataSet hands out further ones that the list does not keep.
 */
#include "storage/qvSimpleList.h"

#include "model/qvObjectGuard.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"

#include <QThread>

namespace {
constexpr int cMaxItemLength = 255;

TqvDataSet* NewItemDataSet()
{
    auto* ds = new TqvDataSet();
    ds->Fields = {QStringLiteral("Item")};
    ds->MaxFieldLength = cMaxItemLength;
    return ds;
}
}

QV_IMPLEMENT_CLASS(TqvSimpleList, TqvList)

void TqvSimpleList::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Simple List") << QStringLiteral("SimpleList") << QStringLiteral("TqvSimpleList");
}

TqvSimpleList::TqvSimpleList() : FMemData(NewItemDataSet())
{
    FMemData->AfterOpen = [this](TqvDataSet* ADataSet) { AfterOpen(ADataSet); };
}

TqvSimpleList::~TqvSimpleList() = default;

void TqvSimpleList::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvTreeObject::DoUpdateRapidFireVariables(AProperty);
    // Closing lets the next open read the new text. Should AfterOpen's own reading of the property
    // lead back here, the flag keeps the dataset being filled open.
    if (AProperty && AProperty->NameFlatIs(QStringLiteral("LIST")) && !FSettingData)
        FMemData->Close();
}

TqvDataSet* TqvSimpleList::MakeDataSet()
{
    TqvDataSet* ds = NewItemDataSet();
    // The dataset refers back to its list: once the list is gone it opens
    // empty.
    TqvGuardedRef<TqvSimpleList> list(this);
    ds->AfterOpen = [list](TqvDataSet* ADataSet) {
        if (TqvSimpleList* l = list.Get())
            l->AfterOpen(ADataSet);
    };
    ds->AfterPost = [](TqvDataSet*) { QThread::yieldCurrentThread(); };
    return ds;
}

bool TqvSimpleList::ParseFormulas()
{
    TqvProperty* p = Properties()->ByNameFlat(QStringLiteral("LIST"));
    return p ? p->ParseFormula() : true;
}

void TqvSimpleList::SetParseFormulas(bool AValue)
{
    TqvProperty* p =
        Properties()->FindOrNew(QStringLiteral("List"), TqvMemoProperty::StaticClass(), QStringLiteral("Item"));
    p->SetParseFormula(AValue);
}

void TqvSimpleList::AfterOpen(TqvDataSet* ADataSet)
{
    if (!ADataSet)
        return;
    // The destructor clears the flag on the early returns below and on an exception too.
    struct Setting
    {
        bool& Flag;
        explicit Setting(bool& AFlag) : Flag(AFlag) { Flag = true; }
        ~Setting() { Flag = false; }
    } setting(FSettingData);
    TqvProperty* p = Properties()->ByNameFlat(QStringLiteral("LIST"));
    if (!p)
        return;
    QString text = p->ResultAsString();
    if (text.isEmpty())
        return;
    // Pairs go first, else "\r\n" would count as two breaks. "a\r\nb\r" becomes "a\nb\n", loses
    // its last break and gives the rows a and b; a lone break gives one empty row.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A final line break ends the last line; it starts no empty one.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    for (const QString& line : text.split(QLatin1Char('\n')))
        ADataSet->AppendRecord({line});
    ADataSet->First();
}
