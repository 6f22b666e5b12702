// What the module does with its windows when it is unloaded: every window
// of the module still alive is destroyed and the module's window classes
// are unregistered, so that no message ever reaches code that is no longer
// mapped. The module entry calls ShutdownModuleWindows at process detach;
// windows of other parts (the keyboard wizard) register their own step.
#pragma once

typedef void (*PFN_MODULE_WINDOW_SHUTDOWN)();

// Adds a step that destroys a part's windows (run once each, newest first).
void AddModuleWindowShutdown(PFN_MODULE_WINDOW_SHUTDOWN pfn);

// The unload hook: the registered steps, then the data tips.
void ShutdownModuleWindows();
