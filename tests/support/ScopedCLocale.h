#pragma once
#include <clocale>
#include <string>

// Sets the C library's locale for one scope, as the application does from the user's settings
// at start (strtod and printf follow it), and puts the previous one back afterwards.
// scripts/setup.sh generates the locales the tests use; Active() is false when one is missing.
class ScopedCLocale
{
public:
    explicit ScopedCLocale(const char* name) : previous_(std::setlocale(LC_ALL, nullptr))
    {
        active_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedCLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

    bool Active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};
