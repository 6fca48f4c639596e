// Runs a piece of clean-up however the scope ends, so that a failed
// assertion still leaves the prefix as the next test expects it.
#pragma once

#include <functional>

// Declared after the targets of links, it runs before they go: Wine cannot
// see a link whose target is gone, nor remove it.
struct AtScopeExit {
    std::function<void()> run;
    ~AtScopeExit() {
        if (run) run();
    }
};
