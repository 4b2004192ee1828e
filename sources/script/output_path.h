// Where the script primitives write a file they are given by name.
#pragma once
#include <string>

// A relative name goes under the host's images folder, as the host's own outputs
// do; an absolute one, or any name while that folder is not set, stays as given.
std::wstring ImageOutputPath(const std::wstring& name);

// A relative name of a file to read: as given when it exists there, else under the
// images folder when it exists there (so a script reads back what it wrote).
std::wstring ImageInputPath(const std::wstring& name);
