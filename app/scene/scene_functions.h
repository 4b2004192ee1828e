// The scene side of the listener: registers scene functions, node properties,
// the library's classes and published interfaces with the script runtime.
#pragma once

// Call once the plug-in module is loaded (its classes are listed from its descriptors).
void InstallSceneFunctions();
