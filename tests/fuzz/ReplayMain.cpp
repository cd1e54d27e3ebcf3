// Runs a fuzz target over the files named on its command line (folders: every file in them), as
// the builds without libFuzzer do with the committed seeds.
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int replay(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray bytes = file.readAll();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    return 0;
}

QStringList inputsIn(const QString& arg)
{
    if (!QFileInfo(arg).isDir())
        return {arg};
    QStringList all;
    for (const QFileInfo& f : QDir(arg).entryInfoList(QDir::Files, QDir::Name))
        all << f.filePath();
    return all;
}

} // namespace

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    int failures = 0, inputs = 0;
    for (int i = 1; i < argc; ++i)
        for (const QString& path : inputsIn(QString::fromLocal8Bit(argv[i]))) {
            failures += replay(path);
            ++inputs;
        }
    std::printf("%d inputs replayed\n", inputs);
    return failures == 0 && inputs > 0 ? 0 : 1;
}
