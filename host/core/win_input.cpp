// The headless host's keyboard and window order: no device, just the state that
// the host application and tests set.
#include <array>
#include <atomic>

#include "maxapi.h"
#include "win/process.h"

namespace {

std::array<std::atomic<bool>, 256>& KeyStates() {
  static std::array<std::atomic<bool>, 256> keys{};
  return keys;
}
std::atomic<bool> foregroundIsMain{true};
// What GetForegroundWindow reports while another application is in front.
HWND__* const kOtherWindow = reinterpret_cast<HWND__*>(static_cast<uintptr_t>(0x0BADF00D));

}  // namespace

SHORT GetAsyncKeyState(int vKey) {
  if (vKey < 0 || vKey >= 256) return 0;
  return KeyStates()[static_cast<size_t>(vKey)].load() ? static_cast<SHORT>(0x8000) : 0;
}

HWND GetForegroundWindow() {
  return foregroundIsMain.load() ? GetCOREInterface()->GetMAXHWnd() : kOtherWindow;
}

void HostSetKeyDown(int vKey, bool down) {
  if (vKey >= 0 && vKey < 256) KeyStates()[static_cast<size_t>(vKey)].store(down);
}

void HostSetForegroundIsMain(bool isMain) { foregroundIsMain.store(isMain); }
