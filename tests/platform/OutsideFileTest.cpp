// The reader of files from elsewhere: only regular files, never a blocking open, never past its cap.
#include "platform/OutsideFile.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using OutsideFile::Refusal;

// Each test gets its own fresh temporary directory, and every file it names is made inside it, so
// no test sees another's files.
class OutsideFileTest : public ::testing::Test
{
protected:
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Creates or truncates the named file and writes all the bytes, failing if the open fails or
    // fewer bytes are written.
    void Write(const char* name, const QByteArray& bytes) const
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // QTemporaryDir deletes the directory and everything in it when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(OutsideFileTest, ARegularFileAndALinkToOneAreReadWhole)
{
    // The text is 17 bytes repeated 1000 times, so 17000 bytes, and the cap passed below is
    // exactly that size: a file at the cap is still read whole.
    const QByteArray text = QByteArray("BEGIN:VCALENDAR\r\n").repeated(1000);
    Write("plain.ics", text);
    // On this platform QFile::link makes a symbolic link; the link is followed and read like its
    // target.
    ASSERT_TRUE(QFile::link(Path("plain.ics"), Path("link.ics")));
    for (const char* name : {"plain.ics", "link.ics"}) {
        const OutsideFile::Read read = OutsideFile::ReadAll(Path(name), text.size());
        EXPECT_EQ(read.Why, Refusal::None) << name;
        EXPECT_EQ(read.Bytes, text) << name;
    }
    // An empty file under a cap of 10 comes back with no refusal and no bytes, so being empty is
    // not a reason to refuse.
    Write("empty.ics", {});
    const OutsideFile::Read empty = OutsideFile::ReadAll(Path("empty.ics"), 10);
    EXPECT_EQ(empty.Why, Refusal::None);
    EXPECT_TRUE(empty.Bytes.isEmpty());
}

TEST_F(OutsideFileTest, AnythingButARegularFileIsRefusedUnread)
{
    // These links point at devices, so the target's type decides, not the link or its name; a read
    // of /dev/zero would never reach an end.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), Path("zero.ics")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/urandom"), Path("random.ics")));
    // A FIFO without a writer: a blocking open would wait for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo.ics")).constData(), 0600), 0);
    // A folder whose name looks like a file's is still refused as a folder.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.ics")));
    QLocalServer socket;
    socket.setSocketOptions(QLocalServer::UserAccessOption);
    // Listening on a path creates a local socket there, which only the owner may use.
    ASSERT_TRUE(socket.listen(Path("socket.ics")));
    const struct
    {
        const char* name;
        const char* reason;
    } cases[] = {
        {"zero.ics", "it is a device, not a file"},   {"random.ics", "it is a device, not a file"},
        {"fifo.ics", "it is a pipe, not a file"},     {"folder.ics", "it is a folder, not a file"},
        {"socket.ics", "it is a socket, not a file"},
    };
    for (const auto& c : cases) {
        // The cap of 1 MB is far above anything here, so each refusal must come from the kind of
        // entry: NotAFile, a reason naming that kind, and no bytes.
        const OutsideFile::Read read = OutsideFile::ReadAll(Path(c.name), 1 << 20);
        EXPECT_EQ(read.Why, Refusal::NotAFile) << c.name;
        EXPECT_EQ(read.Reason, QString::fromLatin1(c.reason)) << c.name;
        EXPECT_TRUE(read.Bytes.isEmpty()) << c.name;
    }
    // A path that does not exist is refused as CannotOpen, apart from NotAFile.
    const OutsideFile::Read missing = OutsideFile::ReadAll(Path("missing.ics"), 1 << 20);
    EXPECT_EQ(missing.Why, Refusal::CannotOpen);
    EXPECT_EQ(missing.Reason, "it cannot be opened");
}

TEST_F(OutsideFileTest, AFileBeyondTheCapIsRefusedEvenWhenItsSizeSaysLess)
{
    // A 3 MB file against a 2 MB cap is refused with the cap given in MB; the same file with a cap
    // of exactly 3 MB is read in full.
    Write("big.ics", QByteArray(3 << 20, 'x'));
    const OutsideFile::Read big = OutsideFile::ReadAll(Path("big.ics"), 2 << 20);
    EXPECT_EQ(big.Why, Refusal::TooLarge);
    EXPECT_EQ(big.Reason, "it is larger than 2 MB");
    EXPECT_TRUE(big.Bytes.isEmpty());
    EXPECT_EQ(OutsideFile::ReadAll(Path("big.ics"), 3 << 20).Bytes.size(), 3 << 20);
    // A file whose size reads as 0 while it holds more, as a file that grows while it is read.
    const OutsideFile::Read grown = OutsideFile::ReadAll(QStringLiteral("/proc/self/status"), 64);
    EXPECT_EQ(grown.Why, Refusal::TooLarge);
    EXPECT_EQ(grown.Reason, "it is larger than 64 bytes");
    EXPECT_FALSE(OutsideFile::ReadAll(QStringLiteral("/proc/self/status"), 1 << 20).Bytes.isEmpty());
}

} // namespace
