/*
 * Keeps a list of shutdown callbacks and runs it once, newest first, before the data tips are shut
 * down.
 */
#include "shell/win/ModuleWindows.h"

#include <vector>

#include "framework/win/Log.h"
#include "shell/win/DataTip.h"

namespace {

std::vector<PFN_MODULE_WINDOW_SHUTDOWN>& Steps()
{
    // Constructed on first use, so a registration made during static initialisation finds it
    // ready.
    static std::vector<PFN_MODULE_WINDOW_SHUTDOWN> s_steps;
    return s_steps;
}

}  // namespace

void AddModuleWindowShutdown(PFN_MODULE_WINDOW_SHUTDOWN pfn)
{
    if (!pfn)
        return;
    try {
        for (PFN_MODULE_WINDOW_SHUTDOWN p : Steps()) {
            // A second registration of the same function is ignored.
            if (p == pfn)
                return;
        }
        Steps().push_back(pfn);
    } catch (...) {
        AfxLogCurrentException("AddModuleWindowShutdown");
    }
}

void ShutdownModuleWindows()
{
    std::vector<PFN_MODULE_WINDOW_SHUTDOWN> steps;
    // Emptying the shared list first means that a repeated call runs no step twice, and a step
    // that registers another cannot disturb this loop.
    steps.swap(Steps());
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        // Caught per step, so one failure does not keep the remaining windows alive.
        try {
            (*it)();
        } catch (...) {
            AfxLogCurrentException("module window shutdown");
        }
    }
    ShutdownDataTips();
}
