// What importFile checks of a model file before the importer library reads it, and the
// thread the library reads on. The library parses JSON and walks node trees by recursion,
// so a file nested deeper than any real model would overflow the stack: such files are
// refused with a reason, and the rest are read on a thread with a stack deep enough for
// every node tree the checks let through.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Deepest nesting of arrays and objects a JSON model file (glTF, or a GLB's JSON part) may have.
constexpr int kMaxModelJsonNesting = 1000;
// Deepest nesting of arrays and objects under "extras" or "extensions" in a glTF file,
// counting the value itself: the importer's time doubles with each level of these.
constexpr int kMaxModelExtrasNesting = 16;
// Deepest chain of parent and child nodes a glTF file may have.
constexpr int kMaxModelNodeDepth = 100000;

// Why the file may not go to the importer, or nothing when it may. Files that are not JSON
// or GLB pass unread (past their first bytes); so do files the checks cannot make sense of,
// which the importer then refuses on its own terms.
std::optional<std::string> ModelFileRefusal(const std::filesystem::path& path);

// Runs work on a thread whose stack holds the importer's recursion over the deepest node
// tree allowed, and waits for it. What work throws is thrown here. Returns false, with work
// not run, when no such thread can be started.
bool RunOnDeepStack(const std::function<void()>& work);
