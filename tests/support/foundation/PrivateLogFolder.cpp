// Points the program log of a test process at a folder of its own, so no test writes beside the
// test programs and parallel test processes never share a log file.
#include "foundation/cSharedLogging.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class PrivateLogFolder : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder_ = std::make_unique<QTemporaryDir>();
        Log().setProgramFolder(folder_->path());
    }
    void TearDown() override
    {
        // What the log still holds at exit would go to a folder that is gone.
        Log().setNOLOGGING(true);
        folder_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> folder_;
};

[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new PrivateLogFolder);

} // namespace
