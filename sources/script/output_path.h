// Where the library writes a file it is given by name: one rule for every output.
#pragma once
#include <string>

// A relative name goes under the host's images folder, as the host's own outputs
// do; an absolute one, or any name while that folder is not set, stays as given.
std::wstring ImageOutputPath(const std::wstring& name);

// The same rule under the host's export folder, for model files the library rewrites.
std::wstring ExportOutputPath(const std::wstring& name);

// A relative name of a file to read: as given when it exists there, else under the
// images folder when it exists there (so a script reads back what it wrote).
std::wstring ImageInputPath(const std::wstring& name);
