// Saving one changed property in a folder storage that holds a tree of
// 10,000 items: only that object's record is written. The counter
// "records_written" is the number of Data.xml files whose modification time
// changed in one such save (it must be 1); "full_tree_save_ms" is the time of
// writing every record once, for scale; "vs_qsavefile" is the one-change save
// against writing that record's bytes whole with QSaveFile (goal at most 1.5).
// Beside it, the same save in an XML file storage, which rewrites its one
// file each time, paired with the plain read, parse, write and save of that
// file.
#include "qvBenchPaired.h"

#include <benchmark/benchmark.h>

#include "base/qvActionLog.h"
#include "model/qvItems.h"
#include "model/qvPropertyKinds.h"
#include "model/qvTreeLoading.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvXMLStorage.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

int64_t ModificationTimeNs(const QString& AFile)
{
    struct stat st {};
    if (stat(QFile::encodeName(AFile).constData(), &st) != 0)
        return -1;
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

QHash<QString, int64_t> RecordTimes(const QString& AFolder)
{
    QHash<QString, int64_t> times;
    QDirIterator it(AFolder, {QStringLiteral("Data.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        times.insert(f, ModificationTimeNs(f));
    }
    return times;
}

void BM_SaveOneChangedPropertyIn10000Items(benchmark::State& state)
{
    QTemporaryDir data;
    QTemporaryDir log;
    SetActionLogFolder(log.path());
    TreeHooks() = TqvTreeHooks();
    InstallTreeLoadingHooks();
    RegisterItemClasses();
    RegisterFolderStorageClass();

    auto* store = TqvTreeObject::New<TqvFolderStorage>(nullptr, false, QString(), QStringLiteral("Data"));
    store->Properties()->ByName(QStringLiteral("Folder"))->SetFormula(data.filePath(QStringLiteral("store")));
    TqvTreeObject* target = nullptr;
    for (int f = 0; f < 100; ++f) {
        TqvTreeObject* area = TqvTreeObject::New<TqvItem>(store, false, QString(), QStringLiteral("Area %1").arg(f));
        for (int i = 0; i < 100; ++i) {
            TqvTreeObject* item =
                TqvTreeObject::New<TqvItem>(area, false, QStringLiteral("Wall"), QStringLiteral("Wall %1").arg(i));
            item->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Height"), QStringLiteral("9"));
            item->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Notes"), QStringLiteral("North"));
            if (f == 50 && i == 50)
                target = item;
        }
    }
    QElapsedTimer full;
    full.start();
    store->SaveTree();
    const double fullMs = double(full.elapsed());

    TqvProperty* height = target->Properties()->ByName(QStringLiteral("Height"));
    int records = 0;
    {
        // One save, counted by the records whose time changed.
        const QHash<QString, int64_t> before = RecordTimes(data.path());
        height->SetFormula(QStringLiteral("10"));
        target->Save();
        const QHash<QString, int64_t> after = RecordTimes(data.path());
        for (auto it = after.begin(); it != after.end(); ++it)
            if (before.value(it.key(), -1) != it.value())
                ++records;
    }
    int n = 0;
    for (auto _ : state) {
        height->SetFormula(QString::number(11 + (n++ % 2)));
        target->Save();
    }
    // The anchor: the same record's bytes written whole with QSaveFile, as
    // often as the save above, timed alike beside it.
    QString recordFile;
    store->GetFolderPathToObject(target, recordFile, false);
    recordFile = QDir(recordFile).filePath(QStringLiteral("Data.xml"));
    QFile record(recordFile);
    record.open(QIODevice::ReadOnly);
    const QByteArray bytes = record.readAll();
    record.close();
    constexpr int cPaired = 300;
    QElapsedTimer paired;
    paired.start();
    for (int i = 0; i < cPaired; ++i) {
        height->SetFormula(QString::number(11 + (n++ % 2)));
        target->Save();
    }
    const double saveUs = double(paired.nsecsElapsed()) / 1000.0 / cPaired;
    const QString anchorFile = log.filePath(QStringLiteral("Data.xml"));
    paired.restart();
    for (int i = 0; i < cPaired; ++i) {
        QSaveFile f(anchorFile);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.commit();
    }
    const double anchorUs = double(paired.nsecsElapsed()) / 1000.0 / cPaired;
    state.counters["save_us"] = saveUs;
    state.counters["qsavefile_us"] = anchorUs;
    state.counters["vs_qsavefile"] = anchorUs > 0 ? saveUs / anchorUs : 0;
    state.counters["records_written"] = records;
    state.counters["full_tree_save_ms"] = fullMs;
    state.counters["tree_items"] = 10000;
    delete store;
    TreeHooks() = TqvTreeHooks();
    SetActionLogFolder(QString());
}
BENCHMARK(BM_SaveOneChangedPropertyIn10000Items)->Unit(benchmark::kMicrosecond);

// The same tree in one XML file: each save reads the file, changes one
// element and writes the file whole (through a temporary file and a
// rename). Paired in one process with the plain form of that work (the
// anchor): the same file read and parsed with pugixml, one attribute set,
// the document written out and saved whole with QSaveFile. "file_bytes" is
// the size of the file written each time; "ours ms" the save's median.
void BM_XMLStorageSaveOneChangedPropertyIn10000Items(benchmark::State& state)
{
    QTemporaryDir data;
    QTemporaryDir log;
    SetActionLogFolder(log.path());
    TreeHooks() = TqvTreeHooks();
    InstallTreeLoadingHooks();
    RegisterItemClasses();
    RegisterXMLStorageClass();

    auto* store = TqvTreeObject::New<TqvXMLStorage>(nullptr, false, QString(), QStringLiteral("Data"));
    const QString file = data.filePath(QStringLiteral("store.xml"));
    store->Properties()->ByName(QStringLiteral("FileName"))->SetFormula(file);
    TqvTreeObject* target = nullptr;
    for (int f = 0; f < 100; ++f) {
        TqvTreeObject* area = TqvTreeObject::New<TqvItem>(store, false, QString(), QStringLiteral("Area %1").arg(f));
        for (int i = 0; i < 100; ++i) {
            TqvTreeObject* item =
                TqvTreeObject::New<TqvItem>(area, false, QStringLiteral("Wall"), QStringLiteral("Wall %1").arg(i));
            item->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Height"), QStringLiteral("9"));
            item->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Notes"), QStringLiteral("North"));
            if (f == 50 && i == 50)
                target = item;
        }
    }
    QElapsedTimer full;
    full.start();
    store->SaveTree();
    const double fullMs = double(full.elapsed());

    TqvProperty* height = target->Properties()->ByName(QStringLiteral("Height"));
    const QString anchorFile = log.filePath(QStringLiteral("anchor.xml"));
    QFile::copy(file, anchorFile);
    int n = 0, turn = 0;
    TimePairs(
        state,
        [&] {
            height->SetFormula(QString::number(11 + (n++ % 2)));
            target->Save();
        },
        [&] {
            QFile in(anchorFile);
            in.open(QIODevice::ReadOnly);
            const QByteArray bytes = in.readAll();
            in.close();
            pugi::xml_document doc;
            doc.load_buffer(bytes.constData(), size_t(bytes.size()));
            doc.document_element().attribute("Turn").set_value(++turn);
            struct Writer : pugi::xml_writer
            {
                QByteArray Bytes;
                void write(const void* AData, size_t ASize) override
                {
                    Bytes.append(static_cast<const char*>(AData), qsizetype(ASize));
                }
            } writer;
            doc.save(writer, "  ");
            QSaveFile out(anchorFile);
            out.open(QIODevice::WriteOnly);
            out.write(writer.Bytes);
            out.commit();
        },
        [] {});
    state.counters["file_bytes"] = double(QFileInfo(file).size());
    state.counters["full_tree_save_ms"] = fullMs;
    state.counters["tree_items"] = 10000;
    delete store;
    TreeHooks() = TqvTreeHooks();
    SetActionLogFolder(QString());
}
BENCHMARK(BM_XMLStorageSaveOneChangedPropertyIn10000Items)->Unit(benchmark::kMillisecond)->Iterations(21);

} // namespace

BENCHMARK_MAIN();
