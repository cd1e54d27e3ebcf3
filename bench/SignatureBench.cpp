// The signature check of a 2 GB update package: its time, the growth of the heap and of the
// resident set while it runs, and the longest gap between two ticks of a 5 ms timer on the GUI
// thread meanwhile (the check runs aside, the window must answer).
#include "BenchProgram.h"
#include "net/PackageSignature.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <openssl/evp.h>

namespace {
constexpr qint64 PackageBytes = 2LL * 1024 * 1024 * 1024;

// Resident kilobytes of this process, from /proc/self/status.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

void BM_Verify2GB(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Zov2_Upd.exe"));
    {
        // A sparse file: the check still reads every byte through the map.
        QFile file(package);
        file.open(QIODevice::WriteOnly);
        file.resize(PackageBytes);
    }
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    unsigned char raw[32];
    size_t rawSize = sizeof raw;
    EVP_PKEY_get_raw_public_key(key, raw, &rawSize);
    // A well-formed signature of another message: the check reads the whole package before it
    // can refuse it.
    QByteArray signature(64, '\0');
    size_t signatureSize = 64;
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(md, reinterpret_cast<unsigned char*>(signature.data()), &signatureSize,
                   reinterpret_cast<const unsigned char*>("other"), 5);
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(key);
    PackageSignature::SetTrustedKeyForTests(QByteArray(reinterpret_cast<const char*>(raw), 32));

    double longestGapMs = 0;
    long heapGrowthKb = 0;
    long rssGrowthKb = 0;
    for (auto _ : state) {
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(5);
        QElapsedTimer sinceTick;
        qint64 longestGapNs = 0;
        long peakRss = 0;
        const long rssBefore = residentKb();
        const size_t heapBefore = mallinfo2().uordblks;
        size_t heapPeak = heapBefore;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
            sinceTick.restart();
            peakRss = std::max(peakRss, residentKb());
            heapPeak = std::max(heapPeak, mallinfo2().uordblks);
        });
        sinceTick.start();
        ticker.start();
        QString why;
        PackageSignature::VerifyAside(package, signature, &why);
        ticker.stop();
        longestGapMs = std::max(longestGapMs, longestGapNs / 1e6);
        heapGrowthKb = std::max(heapGrowthKb, long((heapPeak - heapBefore) / 1024));
        rssGrowthKb = std::max(rssGrowthKb, peakRss - rssBefore);
    }
    PackageSignature::SetTrustedKeyForTests({});
    state.counters["longest_tick_gap_ms"] = longestGapMs;
    state.counters["heap_growth_kb"] = double(heapGrowthKb);
    state.counters["rss_growth_kb"] = double(rssGrowthKb);
    std::printf("2 GB package: longest gap between 5 ms ticks %.1f ms, heap growth %ld KB, "
                "resident growth %ld KB (mapped pages of the package)\n",
                longestGapMs, heapGrowthKb, rssGrowthKb);
}
BENCHMARK(BM_Verify2GB)->Iterations(2)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
