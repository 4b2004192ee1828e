// Command modes: what the mouse does in the viewports. A modifier at a sub-object level
// hands the host its transform modes (XFormModes); the host's standard gizmo modes move,
// rotate or scale the modifier's current sub-object selection through its Move, Rotate
// and Scale operations. Headless, a mode only records which modifier it works on.
#pragma once
#include "maxtypes.h"

class Interface;
typedef Interface IObjParam;
class Modifier;

#define SELECT_COMMAND 0x7
#define MOVE_COMMAND 0x0002
#define ROTATE_COMMAND 0x0003
#define USCALE_COMMAND 0x5
#define NUSCALE_COMMAND 0x0005
#define SQUASH_COMMAND 0x0006

class CommandMode {
 public:
  virtual ~CommandMode() = default;
  virtual int Class() = 0;
  virtual int ID() { return 0; }
  virtual void EnterMode() {}
  virtual void ExitMode() {}
};

// The standard modes over a modifier's gizmo or sub-objects.
class ModBoxCMode : public CommandMode {
 public:
  ModBoxCMode(Modifier* m, IObjParam* i) : mod(m), ip(i) {}
  Modifier* mod;
  IObjParam* ip;
};
class SelectModBoxCMode : public ModBoxCMode {
 public:
  using ModBoxCMode::ModBoxCMode;
  int Class() override { return SELECT_COMMAND; }
};
class MoveModBoxCMode : public ModBoxCMode {
 public:
  using ModBoxCMode::ModBoxCMode;
  int Class() override { return MOVE_COMMAND; }
};
class RotateModBoxCMode : public ModBoxCMode {
 public:
  using ModBoxCMode::ModBoxCMode;
  int Class() override { return ROTATE_COMMAND; }
};
class UScaleModBoxCMode : public ModBoxCMode {
 public:
  using ModBoxCMode::ModBoxCMode;
  int Class() override { return USCALE_COMMAND; }
};
class NUScaleModBoxCMode : public ModBoxCMode {
 public:
  using ModBoxCMode::ModBoxCMode;
  int Class() override { return NUSCALE_COMMAND; }
};
class SquashModBoxCMode : public ModBoxCMode {
 public:
  using ModBoxCMode::ModBoxCMode;
  int Class() override { return SQUASH_COMMAND; }
};

// The modes a sub-object level offers; null for a mode the level has not.
class XFormModes {
 public:
  CommandMode* move = nullptr;
  CommandMode* rotate = nullptr;
  CommandMode* scale = nullptr;
  CommandMode* uscale = nullptr;
  CommandMode* squash = nullptr;
  CommandMode* select = nullptr;
  XFormModes() = default;
  XFormModes(CommandMode* m, CommandMode* r, CommandMode* s, CommandMode* u, CommandMode* q, CommandMode* sel)
      : move(m), rotate(r), scale(s), uscale(u), squash(q), select(sel) {}
};
