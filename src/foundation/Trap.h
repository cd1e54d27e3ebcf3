#pragma once
#include "runtime/RuntimeError.h"

#include <exception>
#include <utility>

// The failure convention: a procedure that traps its own failures adds one trail entry to the
// log ("description (number) in Proc of module Module") and goes on with its next step.
void AddTrailEntry(const RuntimeError& error, const char* procedure, const char* module);
// The same with the text after the number left to the caller (" erasing /x/y", or "" to
// end at the closing parenthesis); `blankBeforeNumber` false writes "description(5)".
void AddTrailEntry(const RuntimeError& error, const char* procedure, const char* module,
                   const QString& suffix, bool blankBeforeNumber = true);
// Any other exception, expressed in the run time's terms.
RuntimeError AsRuntimeError(const std::exception& e);

// Runs one step; a failure in it adds the trail entry and the step counts as not done.
// Returns true when the step ran to its end.
template <typename Step> bool Trap(const char* procedure, const char* module, Step&& step)
{
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const RuntimeError& e) {
        AddTrailEntry(e, procedure, module);
    } catch (const std::exception& e) {
        AddTrailEntry(AsRuntimeError(e), procedure, module);
    }
    return false;
}
