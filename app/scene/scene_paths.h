// Where the scene functions write and read files. One rule for every output: a relative
// name goes under the output folder (--out). The session points the host's output folders
// there, so the plug-in's own outputs (merged images, PSD files) land beside ours.
#pragma once
#include <filesystem>
#include <string>

// A name to write: absolute as given, relative under the output folder.
std::filesystem::path OutputPath(const std::wstring& name);
// A name to read: as given when it exists (or is absolute), else under the output folder
// when it exists there, so a script can read back what it wrote.
std::filesystem::path InputPath(const std::wstring& name);

// Whether a writer may put its file at target: nothing stands there, or a regular file
// does. A folder, a device or anything else is never replaced.
bool IsReplaceable(const std::filesystem::path& target);
