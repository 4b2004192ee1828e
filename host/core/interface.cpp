// The headless host's core interface and log.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "hostnodenames.h"
#include "hostui.h"
#include "inode.h"
#include "maxapi.h"

namespace {
// Function-local static holding every DebugPrint line until HostClearLog.
std::vector<std::wstring>& Log() {
  static std::vector<std::wstring> log;
  return log;
}
}  // namespace

HostInterface* GetHostInterface() {
  // A single host instance: both GetCOREInterface variants return this same object.
  static HostInterface ip;
  return &ip;
}

Interface* GetCOREInterface() { return GetHostInterface(); }
Interface7* GetCOREInterface7() { return GetHostInterface(); }

void HostInterface::DisplayTempPrompt(const MCHAR* msg, int) {
  // A temporary prompt replaces the previous one. Every shown text is also appended to the
  // prompts_ history and passed to the sink.
  tempPrompt_ = msg ? msg : L"";
  prompts_.push_back(tempPrompt_);
  if (promptSink) promptSink(tempPrompt_);
}

void HostInterface::PushPrompt(const MCHAR* msg) {
  promptStack_.emplace_back(msg ? msg : L"");
  prompts_.push_back(promptStack_.back());
  if (promptSink) promptSink(promptStack_.back());
}

void HostInterface::PopPrompt() {
  // Popping neither notifies the sink nor touches the history. On an empty stack it does nothing.
  if (!promptStack_.empty()) promptStack_.pop_back();
}

void HostInterface::ReplacePrompt(const MCHAR* msg) {
  // On an empty stack, replacing acts as a push.
  if (promptStack_.empty())
    promptStack_.emplace_back(msg ? msg : L"");
  else
    promptStack_.back() = msg ? msg : L"";
  prompts_.push_back(promptStack_.back());
  if (promptSink) promptSink(promptStack_.back());
}

HWND HostInterface::GetMAXHWnd() {
  // The same static window object is returned on each call.
  static HWND__ mainWindow;
  mainWindow.className = L"MainWindow";
  return &mainWindow;
}

int HostInterface::GetSelNodeCount() { return static_cast<int>(selection.size()); }

INode* HostInterface::GetSelNode(int i) {
  // Out-of-range indices give null.
  return i >= 0 && i < GetSelNodeCount() ? selection[static_cast<size_t>(i)] : nullptr;
}

INode* HostInterface::GetINodeByName(const MCHAR* name) { return HostFindNodeByName(name); }
INode* HostInterface::CreateObjectNode(Object* obj) { return ::CreateObjectNode(obj); }

void HostInterface::SelectNode(INode* node, int clearSel) {
  // With clearSel every selected node is deselected first. A null node then just leaves the
  // selection empty.
  if (clearSel) {
    for (INode* n : selection) n->SetSelected(false);
    selection.clear();
  }
  // A node already selected is not added twice.
  if (node && std::find(selection.begin(), selection.end(), node) == selection.end()) {
    selection.push_back(node);
    node->SetSelected(true);
  }
}

void HostInterface::DeSelectNode(INode* node) {
  // Removes every occurrence, and marks the node unselected even if it was not in the list.
  selection.erase(std::remove(selection.begin(), selection.end(), node), selection.end());
  if (node) node->SetSelected(false);
}

HWND HostInterface::AddRollupPage(HWND dlg, const MCHAR* title) {
  // Records the page with its title and hands back the same dialog handle.
  rollups_.emplace_back(dlg, title ? title : L"");
  return dlg;
}

void HostInterface::DeleteRollupPage(HWND dlg) {
  rollups_.erase(std::remove_if(rollups_.begin(), rollups_.end(), [&](auto& r) { return r.first == dlg; }),
                 rollups_.end());
}

void DebugPrint(const MCHAR* fmt, ...) {
  wchar_t buf[4096];
  va_list ap;
  va_start(ap, fmt);
  // Formats into a fixed 4096-wide-char buffer. A null format prints as empty.
  int n = std::vswprintf(buf, 4096, fmt ? fmt : L"", ap);
  va_end(ap);
  if (n < 0) buf[4095] = 0;  // truncated: keep what fits
  Log().emplace_back(buf);
}

// A live reference: later DebugPrint or HostClearLog calls change what the caller sees.
const std::vector<std::wstring>& HostLog() { return Log(); }
void HostClearLog() { Log().clear(); }
