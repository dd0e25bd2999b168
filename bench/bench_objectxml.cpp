// Loading a tree of 10,000 items from object XML (every "Item" made from its
// class, every property read), against a plain pugixml parse and walk of the
// same text that touches every element, attribute and text.
#include <benchmark/benchmark.h>

#include "base/qvActionLog.h"
#include "model/qvObjectXML.h"
#include "model/qvPropertyKinds.h"
#include "model/qvTreeLoading.h"

#include <QTemporaryDir>
#include <memory>

namespace {

class TqvBenchItem : public TqvTreeObject
{
    QV_CLASS(TqvBenchItem)
};
QV_IMPLEMENT_CLASS(TqvBenchItem, TqvTreeObject)
void TqvBenchItem::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Item");
}

void SaveTreeXML(TqvTreeObject* AObject, pugi::xml_node ANode)
{
    AObject->SaveToNXML(ANode, false);
    if (AObject->Items()->Count() == 0)
        return;
    pugi::xml_node items = ANode.append_child("Items");
    for (int i = 0; i < AObject->Items()->Count(); ++i)
        SaveTreeXML(AObject->Items()->GetItem(i), items.append_child("Item"));
}

// 100 folders of 100 items, each item with a few properties of its own.
QString MakeTreeXML()
{
    TqvTreeObject* root = TqvTreeObject::New<TqvBenchItem>(nullptr, false, QString(), QStringLiteral("Job"));
    for (int f = 0; f < 100; ++f) {
        TqvTreeObject* folder = TqvTreeObject::New<TqvBenchItem>(root, false, QString(), QStringLiteral("Area %1").arg(f));
        for (int i = 0; i < 100; ++i) {
            TqvTreeObject* item =
                TqvTreeObject::New<TqvBenchItem>(folder, false, QStringLiteral("Wall"), QStringLiteral("Wall %1").arg(i));
            TqvPropertyList* p = item->Properties();
            p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Length"), QString::number(i * 1.5))
                ->SetUnits(QStringLiteral("ft"));
            p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Height"), QStringLiteral("9"))->SetIsInput(true);
            p->New(TqvTextProperty::StaticClass(), QStringLiteral("Notes"), QStringLiteral("North side & <trim>"));
        }
    }
    pugi::xml_document doc;
    SaveTreeXML(root, doc.append_child("Item"));
    delete root;
    return XMLDocumentText(doc, true);
}

void LoadTreeXML(pugi::xml_node ANode, TqvTreeObject* AParent, TqvTreeObject*& ARoot, int& ACount)
{
    TqvTreeObject* o = TqvTreeObject::CreateFromNXML(ANode);
    if (!o)
        return;
    ++ACount;
    o->BeginLoading();
    if (AParent)
        AParent->Items()->Add(o);
    else
        ARoot = o;
    o->LoadFromNXML(ANode);
    for (pugi::xml_node c : ANode.child("Items").children("Item"))
        LoadTreeXML(c, o, ARoot, ACount);
    o->EndLoading();
    o->SetLoaded(true);
    o->SetChildListLoaded(true);
}

struct Setup
{
    Setup()
    {
        SetActionLogFolder(Log.path());
        InstallTreeLoadingHooks();
        RegisterQvClass(TqvBenchItem::StaticClass());
        Text = MakeTreeXML();
        Bytes = Text.toUtf8();
    }
    QTemporaryDir Log;
    QString Text;
    QByteArray Bytes;
};
Setup& Data()
{
    static Setup s;
    return s;
}

void BM_LoadTreeFromObjectXML(benchmark::State& state)
{
    const QByteArray& bytes = Data().Bytes;
    int count = 0;
    for (auto _ : state) {
        auto doc = std::make_unique<pugi::xml_document>();
        doc->load_buffer(bytes.constData(), size_t(bytes.size()), cqvXMLParseOptions, pugi::encoding_utf8);
        TqvTreeObject* root = nullptr;
        count = 0;
        LoadTreeXML(doc->document_element(), nullptr, root, count);
        benchmark::DoNotOptimize(root);
        doc.reset();
        state.PauseTiming();
        delete root;
        state.ResumeTiming();
    }
    state.counters["objects"] = count;
}
BENCHMARK(BM_LoadTreeFromObjectXML)->Unit(benchmark::kMillisecond);

size_t Walk(pugi::xml_node ANode)
{
    size_t n = strlen(ANode.name()) + strlen(ANode.value());
    for (pugi::xml_attribute a : ANode.attributes())
        n += strlen(a.name()) + strlen(a.value());
    for (pugi::xml_node c : ANode.children())
        n += Walk(c);
    return n;
}

void BM_PugixmlParseAndWalk(benchmark::State& state)
{
    const QByteArray& bytes = Data().Bytes;
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(bytes.constData(), size_t(bytes.size()), cqvXMLParseOptions, pugi::encoding_utf8);
        benchmark::DoNotOptimize(Walk(doc));
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_PugixmlParseAndWalk)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
