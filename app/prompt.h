// The listener prompt of bvnhost on a terminal: line editing and history, entries
// spanning lines while a bracket, block or string is open, Ctrl-C to clear the
// line being typed. Kept apart from the script runtime, whose names clash with
// the line-editing library's.
#pragma once
#include <functional>
#include <string>

struct PromptHooks {
  // True when the entry typed so far is unfinished and wants another line.
  std::function<bool(const std::wstring& entry)> needs_more;
  // Runs one complete entry and prints its result or error.
  std::function<void(const std::wstring& entry)> run;
  // True (once) when Ctrl-C was pressed since the last call.
  std::function<bool()> take_interrupt;
};

// Runs entries until end of input or "exit"/"quit" on a line of its own.
int RunLinePrompt(const PromptHooks& hooks);
