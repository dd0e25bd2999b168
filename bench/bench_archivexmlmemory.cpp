// Peak memory and time of reading a job archive's tree up to the import
// dialog (the archive opened, "XMLData.XML" read and parsed), each in a
// child process (this program run with --child) that reports its own peak
// resident size (VmHWM, which starts anew with the child's own address
// space, whatever the parent holds), given above that of a child reading a
// one-item archive:
// - the archive the writer makes of a job of 10,000 and 100,000 items (three
//   properties and a note of about a kilobyte each; 100,000 give about
//   140 MB of XML): read whole, the aim is a peak of at most three times
//   its XML text;
// - a 130 KB archive of 127 MB of tiny elements: refused before its text is
//   parsed, the aim is a peak under 50 MB above the baseline and well under
//   a second;
// - the 100,000-item archive imported whole through the dialog's OK (its
//   tree passes the old 128 MB limit).
#include "qvBenchPeak.h"
#include "qvBenchMain.h"
#include "qvBenchJobArchive.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <zip.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct TChildRun
{
    double PeakMB = -1;
    double Seconds = 0;
    int Exit = -1;
};

// Runs this program as the reading child on AArchive; the child writes its
// own peak to a file beside the archives.
TChildRun ReadInChild(const QString& AArchive)
{
    const QString peakFile = BenchJobScene().Out.filePath(QStringLiteral("child-peak.txt"));
    QFile::remove(peakFile);
    const QByteArray file = QFile::encodeName(AArchive);
    const QByteArray peak = QFile::encodeName(peakFile);
    std::vector<char*> args = {const_cast<char*>("/proc/self/exe"), const_cast<char*>("--child"),
                               const_cast<char*>(file.constData()), const_cast<char*>(peak.constData()), nullptr};
    TChildRun run;
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, args.data(), environ) != 0)
        return run;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return run;
    run.Seconds = double(clock.elapsed()) / 1000.0;
    run.Exit = WEXITSTATUS(status);
    QFile f(peakFile);
    if (f.open(QIODevice::ReadOnly))
        run.PeakMB = f.readAll().trimmed().toDouble() / 1024.0;
    return run;
}

// An archive of one entry, the tree AText.
QString WriteTree(const QString& AFileName, const QByteArray& AText)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(AFileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_source_t* s = zip_source_buffer(z, AText.constData(), zip_uint64_t(AText.size()), 0);
    zip_file_add(z, "XMLData.XML", s, ZIP_FL_ENC_UTF_8);
    zip_close(z);
    return AFileName;
}

qint64 TreeBytes(const QString& AArchive)
{
    zip_t* z = zip_open(QFile::encodeName(AArchive).constData(), ZIP_RDONLY, nullptr);
    zip_stat_t st;
    const qint64 size = z && zip_stat(z, "XMLData.XML", 0, &st) == 0 ? qint64(st.size) : -1;
    if (z)
        zip_close(z);
    return size;
}

double BaselineMB()
{
    static double baseline = -1;
    if (baseline < 0)
        baseline = ReadInChild(WriteTree(BenchJobScene().Out.filePath(QStringLiteral("one.VorneJob")),
                                         "<Item Name='J'><Items><Item Name='a'/></Items></Item>"))
                       .PeakMB;
    return baseline;
}

void Report(benchmark::State& state, const QString& AArchive, const TChildRun& ARun)
{
    const double xml = double(TreeBytes(AArchive)) / (1024 * 1024);
    state.counters["archive_KB"] = double(QFile(AArchive).size()) / 1024;
    state.counters["xml_MB"] = xml;
    state.counters["peak_MB"] = ARun.PeakMB;
    state.counters["above_baseline_MB"] = ARun.PeakMB - BaselineMB();
    state.counters["peak_per_xml"] = (ARun.PeakMB - BaselineMB()) / xml;
    state.counters["child_s"] = ARun.Seconds;
    state.counters["refused"] = ARun.Exit == 1;
}

void BM_ReadWrittenTree(benchmark::State& state)
{
    const QString& archive = BenchJob(TqvBenchItems::Measured, int(state.range(0)), 20).Archive;
    TChildRun run;
    for (auto _ : state)
        run = ReadInChild(archive);
    if (run.Exit != 0)
        state.SkipWithError("the tree was not read");
    Report(state, archive, run);
}
BENCHMARK(BM_ReadWrittenTree)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

// The writer's archive of 100,000 items imported through the dialog's OK
// comes back whole (the old tree limit refused it).
void BM_ImportWrittenTree(benchmark::State& state)
{
    const int items = int(state.range(0));
    const QString& archive = BenchJob(TqvBenchItems::Measured, items, 20).Archive;
    int imported = 0;
    for (auto _ : state) {
        TqvTreeObject* copy = BenchImportJob(archive, QStringLiteral("Copy %1").arg(items));
        for (int f = 0; copy && f < copy->Items()->Count(); ++f) {
            TqvTreeObject* floor = copy->Items()->GetItem(f);
            floor->LoadChildrenList();
            imported += floor->Items()->Count();
        }
    }
    if (imported != items)
        state.SkipWithError("the import did not make the whole job");
    state.counters["items"] = imported;
    state.counters["xml_MB"] = double(TreeBytes(archive)) / (1024 * 1024);
}
BENCHMARK(BM_ImportWrittenTree)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_RefusePackedTinyElements(benchmark::State& state)
{
    // 127 MB of empty elements pack into about 130 KB.
    const QByteArray text = "<Item Name='J'><Items>" + QByteArray("<Item/>").repeated(127 * 1024 * 1024 / 7) +
                            "</Items></Item>";
    const QString archive = WriteTree(BenchJobScene().Out.filePath(QStringLiteral("tiny.VorneJob")), text);
    TChildRun run;
    for (auto _ : state)
        run = ReadInChild(archive);
    Report(state, archive, run);
}
BENCHMARK(BM_RefusePackedTinyElements)->Iterations(1)->Unit(benchmark::kSecond);

// The child: 0 when the tree was read, 1 when it was refused (the reason on
// stderr); its own peak goes to the file argv[3] either way.
int RunChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int result = 2;
    try {
        TqvArchiveTreeReader reader;
        reader.Open(QFile::decodeName(argv[2]));
        result = reader.LoadXML() ? 0 : 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        result = 1;
    }
    QFile peak(QFile::decodeName(argv[3]));
    if (peak.open(QIODevice::WriteOnly))
        peak.write(QByteArray::number(OwnPeakKB()));
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 3 && std::strcmp(argv[1], "--child") == 0)
        return RunChild(argc, argv);
    return RunDrawingBenchmarks<QApplication>(argc, argv, [] { FinalizeRoot(); });
}
