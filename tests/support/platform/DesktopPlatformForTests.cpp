// Gives every test process the window system's prompter and beep, as the program's start-up does.
#include "platform/DesktopPlatform.h"

#include <gtest/gtest.h>

namespace {

class DesktopPlatform : public ::testing::Environment
{
public:
    void SetUp() override { UseDesktopPlatform(); }
};

[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new DesktopPlatform);

} // namespace
