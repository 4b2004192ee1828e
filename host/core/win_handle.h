// Kernel objects behind the platform layer's HANDLEs. Every handle points to one
// of these; CloseHandle dispatches on the kind.
#pragma once
#include <sys/types.h>
#include <cstdint>
#include <string>
#include "win/wintypes.h"

namespace bvn_win {

enum class HandleKind : uint32_t { Section = 0x53454354, Process = 0x50524F43, Thread = 0x54485244 };

struct KernelObject {
  explicit KernelObject(HandleKind k) : kind(k) {}
  virtual ~KernelObject() = default;
  HandleKind kind;
};

// Closes what a section handle holds; defined with the sections.
void CloseSection(KernelObject* object);
// Closes a process or thread handle; defined with the processes.
void CloseProcessObject(KernelObject* object);
// Looks up a live handle of the given kind; nullptr when the handle is unknown.
KernelObject* FindHandle(HANDLE handle, HandleKind kind);
HANDLE RegisterHandle(KernelObject* object);
// Forgets the handle; returns the object, or nullptr when it was not registered.
KernelObject* UnregisterHandle(HANDLE handle);

void SetError(DWORD error);

}  // namespace bvn_win
