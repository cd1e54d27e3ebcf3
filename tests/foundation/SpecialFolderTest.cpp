#include "TempProgramFolder.h"
#include "foundation/cSharedGetSpecialFolder.h"
#include "foundation/cSharedLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QString& value) : name_(name)
    {
        if (qEnvironmentVariableIsSet(name))
            old_ = qEnvironmentVariable(name);
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnv()
    {
        if (old_)
            qputenv(name_, old_->toLocal8Bit());
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    std::optional<QString> old_;
};

TEST(SpecialFolder, FoldersEndInASlashAndARootGetsTwo)
{
    TempProgramFolder home;
    ScopedEnv homeEnv("HOME", home.path());
    ScopedEnv config("XDG_CONFIG_HOME", home.file("config"));
    cSharedGetSpecialFolder folders;

    {
        ScopedEnv data("XDG_DATA_HOME", home.file("data"));
        EXPECT_EQ(folders.LocalAppsFolder(), home.file("data") + "/");
        EXPECT_EQ(folders.DesktopFolder(), home.file("Desktop") + "/");
        EXPECT_EQ(folders.MyDocsFolder(), home.file("Documents") + "/");
    }
    ScopedEnv root("XDG_DATA_HOME", "/");
    EXPECT_EQ(folders.LocalAppsFolder(), "//");
}

TEST(SpecialFolder, UnknownFolderGivesEmptyTextAndATrailEntry)
{
    TempProgramFolder program;
    cSharedLogging log(program.path());
    SetProgramLog(&log);
    EXPECT_EQ(SpecialFolders().GetSpecialFolder(99), "");
    EXPECT_TRUE(log.CurrentAction().endsWith("(5) in GetSpecialFolder of module cGetSpecialFolder"))
        << log.CurrentAction().toStdString();
    SetProgramLog(nullptr);
}

TEST(SpecialFolder, TempFolderIsPrivateAndTheSameForTheWholeRun)
{
    const QString temp = SpecialFolders().SystemTempFolder();
    ASSERT_TRUE(temp.endsWith("/"));
    EXPECT_EQ(cSharedGetSpecialFolder().SystemTempFolder(), temp);

    const QFileInfo info(temp.chopped(1));
    EXPECT_TRUE(info.isDir());
    EXPECT_FALSE(info.isSymLink());
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(info.filePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    QStringList bases = {QDir::tempPath()};
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        bases << QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    EXPECT_TRUE(bases.contains(info.absolutePath())) << info.absolutePath().toStdString();
    EXPECT_NE(info.absolutePath() + "/", temp);
}

} // namespace
