// The scene side of the listener: registers scene functions, node properties,
// the library's classes and published interfaces with the script runtime.
#pragma once

// Call once the plug-in module is loaded (its classes are listed from its descriptors).
void InstallSceneFunctions();

#include <string>
// importFile and exportFile; relative output paths go under outDir.
void InstallMeshIO(const std::string& outDir);
