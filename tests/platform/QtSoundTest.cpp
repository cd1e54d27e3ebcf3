/*
 * Checks that QtSound tells real RIFF WAVE files from files that only carry a .wav name, that it
 * plays a valid one, and that construction, Stop and Beep work even with no audio output.
 * silentWav builds a minimal PCM file in memory and writeFile stores bytes in a temporary folder
 * for the checks.
 */
#include "platform/QtSound.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// A short silent mono 8 kHz 16-bit WAV file.
QByteArray silentWav(int samples)
{
    auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    auto le16 = [](quint16 v) {
        QByteArray b(2, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    // Two bytes per 16-bit sample: 800 samples give 1600 data bytes and a RIFF size of 36 + 1600 =
    // 1636, where 36 counts WAVE, the 24-byte fmt chunk and the 8-byte data header.
    const quint32 dataSize = quint32(samples * 2);
    QByteArray wav = "RIFF" + le32(36 + dataSize) + "WAVE";
    wav += "fmt " + le32(16) + le16(1) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16);
    wav += "data" + le32(dataSize) + QByteArray(int(dataSize), '\0');
    return wav;
}

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

TEST(QtSound, PlaysOnlyWaveFilesAndWorksWithoutAnOutputDevice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool playable;
    } cases[] = {
        {"silence.wav", silentWav(800), true},
        {"text.wav", "just some text, not a sound", false},
        {"short.wav", "RIFF", false},
        {"aiff.wav", QByteArray("FORM\0\0\0\0AIFF", 12), false},
    };
    QtSound sound;
    EXPECT_GE(sound.OutputCount(), 0);
    for (const auto& c : cases) {
        const QString file = writeFile(dir, c.name, c.bytes);
        EXPECT_EQ(QtSound::LooksLikeWav(file), c.playable) << c.name;
        if (c.playable)
            EXPECT_TRUE(sound.PlayWav(file)) << c.name;
    }
    EXPECT_FALSE(QtSound::LooksLikeWav(dir.filePath(QStringLiteral("missing.wav"))));
    sound.Stop();
    sound.Beep();
}

} // namespace
