// A copy that no package installed writes its menu entry and icon into the user's data folder.
#include "shell/ProgramMenuEntry.h"
#include "shell/ProgramIcon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns an empty string when the file cannot be opened, so a missing entry fails the later
// contains checks instead of stopping the test.
QString Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(ProgramMenuEntryTest, APortableCopyGetsItsEntryAndIconUnlessOneIsInstalled)
{
    QTemporaryDir root;
    const QString entry = "/applications/example.kestrelon.Brevant.desktop";
    const QString icon = "/icons/hicolor/48x48/apps/example.kestrelon.Brevant.png";
    // A system data folder holding the entry under the same name, as a package would install it;
    // the file is left empty, since only its presence is tested.
    const QString installed = root.filePath("usr/share");
    ASSERT_TRUE(QDir().mkpath(installed + "/applications"));
    QFile(installed + entry).open(QIODevice::WriteOnly);

    const struct
    {
        const char* name;
        QStringList dataDirs;
        QString executable;
        bool written;
    } cases[] = {
        {"portable", {root.filePath("none")}, "/home/u/Brevant/Zov2", true},
        {"installed", {root.filePath("none"), installed}, "/usr/bin/Zov2", false},
        {"a name no entry carries", {}, "/home/u/a\nb/Zov2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own home folder, named after the case, so no case sees another's
        // files.
        const QString home = root.filePath(c.name);
        // Write reports success even in the cases where it writes nothing.
        EXPECT_TRUE(ProgramMenuEntry::Write(home, c.dataDirs, c.executable, ProgramIcon()));
        EXPECT_EQ(QFileInfo::exists(home + entry), c.written);
        // The icon comes and goes with the entry: both are written, or neither.
        EXPECT_EQ(QFileInfo::exists(home + icon), c.written);
    }

    const QString home = root.filePath("portable");
    const QString text = Read(home + entry);
    EXPECT_TRUE(text.contains("\nName=Brevant\n"));
    EXPECT_TRUE(text.contains("\nIcon=example.kestrelon.Brevant\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/home/u/Brevant/Zov2\"\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("--autostart"));
    // One default ProgramIcon yields both a 48- and a 128-pixel icon.
    EXPECT_EQ(QImage(home + icon).size(), QSize(48, 48));
    EXPECT_EQ(QImage(home + "/icons/hicolor/128x128/apps/example.kestrelon.Brevant.png").size(),
              QSize(128, 128));

    // Another copy started later names itself.
    EXPECT_TRUE(ProgramMenuEntry::Write(home, {}, "/opt/other/Zov2", ProgramIcon()));
    // The existing entry is rewritten to point at the newer executable.
    EXPECT_TRUE(Read(home + entry).contains("\nExec=\"/opt/other/Zov2\"\n"));
}

} // namespace
