// Peak memory of a download streamed to a file: a child process (this
// program run with --child) downloads AMegabytes from a server on 127.0.0.1
// through the main thread's HTTP client into a temporary file, and its peak
// resident size (its own VmHWM, written to a file as it ends: wait4's
// ru_maxrss would carry this process's size over the spawn) is reported
// against the same child downloading 1 MB. The server writes as fast as the loopback takes it, so
// the client is the slower end: whatever the client does not write to the
// file as it arrives piles up in memory. The aim: the peak stays flat
// (under 100 MB above the 1 MB run) at 256 MB, 1 GB and 3 GB.
#include "qvBenchPeak.h"
#include "online/qvHTTP.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Serves one GET with ABytes of body, as fast as the peer reads.
class TBulkServer
{
public:
    explicit TBulkServer(qint64 ABytes) : FBytes(ABytes)
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(FSocket, 1);
        socklen_t len = sizeof(a);
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TBulkServer()
    {
        ::shutdown(FSocket, SHUT_RDWR);
        ::close(FSocket);
        FThread.join();
    }
    int Port() const { return FPort; }

private:
    void Serve()
    {
        const int peer = ::accept(FSocket, nullptr, nullptr);
        if (peer < 0)
            return;
        char head[4096];
        [[maybe_unused]] const ssize_t r = ::recv(peer, head, sizeof(head), 0);
        const std::string headers = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                    std::to_string(FBytes) + "\r\nConnection: close\r\n\r\n";
        bool ok = ::send(peer, headers.data(), headers.size(), MSG_NOSIGNAL) == ssize_t(headers.size());
        const std::vector<char> chunk(1 << 20, 'q');
        for (qint64 sent = 0; ok && sent < FBytes;) {
            const size_t n = size_t(std::min<qint64>(FBytes - sent, qint64(chunk.size())));
            const ssize_t w = ::send(peer, chunk.data(), n, MSG_NOSIGNAL);
            ok = w > 0;
            sent += w;
        }
        ::close(peer);
    }
    qint64 FBytes;
    int FSocket = -1;
    int FPort = 0;
    std::thread FThread;
};

// Runs this program as the downloading child; its peak resident size in MB
// (-1 when it failed).
double ChildPeakMB(const char* ASelf, int APort, qint64 ABytes, const QString& AFile)
{
    const std::string port = std::to_string(APort), bytes = std::to_string(ABytes);
    const QByteArray file = QFile::encodeName(AFile);
    const QByteArray peakFile = file + ".peak";
    std::vector<char*> args = {const_cast<char*>(ASelf),          const_cast<char*>("--child"),
                               const_cast<char*>(port.c_str()),   const_cast<char*>(bytes.c_str()),
                               const_cast<char*>(file.constData()), const_cast<char*>(peakFile.constData()),
                               nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, ASelf, nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    QFile peak(QFile::decodeName(peakFile));
    if (!peak.open(QIODevice::ReadOnly))
        return -1;
    const double kb = peak.readAll().trimmed().toDouble();
    peak.close();
    peak.remove();
    return kb / 1024.0;
}

const char* gSelf = nullptr;

void BM_StreamedDownloadPeak(benchmark::State& state)
{
    const qint64 bytes = state.range(0) * 1024 * 1024;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("download.bin"));
    double baseline = 0, peak = 0;
    for (auto _ : state) {
        {
            TBulkServer small(1024 * 1024);
            baseline = ChildPeakMB(gSelf, small.Port(), 1024 * 1024, file);
        }
        TBulkServer server(bytes);
        peak = ChildPeakMB(gSelf, server.Port(), bytes, file);
        QFile::remove(file);
    }
    if (peak < 0 || baseline < 0)
        state.SkipWithError("the downloading child failed");
    state.counters["peak_MB"] = peak;
    state.counters["baseline_MB"] = baseline;
    state.counters["above_baseline_MB"] = peak - baseline;
}
BENCHMARK(BM_StreamedDownloadPeak)->Arg(256)->Arg(1024)->Arg(3072)->Iterations(1)->Unit(benchmark::kSecond);

// The child: one download into the file; exit 0 when the file holds it all,
// its peak written to the last argument's file.
int RunChild(int argc, char** argv)
{
    if (argc < 6)
        return 2;
    QCoreApplication app(argc, argv);
    const qint64 bytes = QByteArray(argv[3]).toLongLong();
    TqvHTTP::MaxDownloadBytes = bytes + 1;
    QFile file(QFile::decodeName(argv[4]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 3;
    try {
        TqvHTTP http;
        http.Get(QStringLiteral("http://127.0.0.1:%1/big.bin").arg(QByteArray(argv[2]).toInt()), &file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 4;
    }
    file.close();
    QFile peak(QFile::decodeName(argv[5]));
    if (!peak.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 6;
    peak.write(QByteArray::number(OwnPeakKB()));
    return file.size() == bytes ? 0 : 5;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return RunChild(argc, argv);
    gSelf = "/proc/self/exe";
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
