// Animatable: the root of every plug-in class, with flags, sub-anims and interfaces.
#pragma once
#include "maxtypes.h"
#include "strclass.h"

class BaseInterface;
class FPInterface;
class IParamBlock2;
class Interface;
typedef Interface IObjParam;

// Animatable flags the library uses.
#define A_MOD_BEING_EDITED 64
#define A_MOD_DISABLED 32
#define A_OBJ_BEING_EDITED 128
#define A_LOCK_TARGET 0x8000000
#define A_IS_DELETED 0x4000
#define A_PLUGIN1 0x400000
#define A_PLUGIN2 0x800000
#define A_PLUGIN3 0x1000000
#define A_PLUGIN4 0x2000000

class Animatable {
 public:
  Animatable() = default;
  Animatable(const Animatable&) = delete;
  Animatable& operator=(const Animatable&) = delete;
  virtual ~Animatable() = default;

  // Objects made by the host are deleted through DeleteThis, never by delete directly.
  virtual void DeleteThis() { delete this; }
  virtual Class_ID ClassID() { return Class_ID(0, 0); }
  virtual SClass_ID SuperClassID() { return 0; }
  virtual void GetClassName(MSTR& s, bool localized = true) const { s = L""; }

  virtual int NumSubs() { return 0; }
  virtual Animatable* SubAnim(int i) { return nullptr; }
  virtual MSTR SubAnimName(int i, bool localized = true) { return MSTR(); }
  // Replaces the controller of a sub-anim; TRUE when the item took it.
  virtual BOOL AssignController(Animatable* control, int subAnim) { return FALSE; }
  // The user picked the sub-anim's track (selection keys held as the host reads them).
  virtual BOOL SelectSubAnim(int subNum) { return FALSE; }

  virtual int NumParamBlocks() { return 0; }
  virtual IParamBlock2* GetParamBlock(int i) { return nullptr; }
  virtual IParamBlock2* GetParamBlockByID(short id) { return nullptr; }

  // Opening and closing the item's rollouts while the user edits it in the command panel.
  virtual void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {}
  virtual void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {}

  virtual BaseInterface* GetInterface(Interface_ID id) { return nullptr; }
  virtual void* GetInterface(ULONG id) { return nullptr; }

  void SetAFlag(DWORD mask) { aflag_ |= mask; }
  void ClearAFlag(DWORD mask) { aflag_ &= ~mask; }
  bool TestAFlag(DWORD mask) const { return (aflag_ & mask) != 0; }

 private:
  DWORD aflag_ = 0;
};
