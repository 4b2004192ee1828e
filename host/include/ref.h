// References: numbered links from makers to targets, change notification and cloning.
#pragma once
#include <map>
#include <vector>
#include "animtbl.h"
#include "ioapi.h"

typedef unsigned int RefMessage;
typedef ULONGLONG PartID;

enum RefResult { REF_FAIL = 0, REF_SUCCEED = 1, REF_DONTCARE = 2, REF_STOP = 3, REF_INVALID = 4 };

// Part identifiers.
#define PART_TOPO (1 << 0)
#define PART_GEOM (1 << 1)
#define PART_TEXMAP (1 << 2)
#define PART_MTL (1 << 3)
#define PART_SELECT (1 << 4)
#define PART_SUBSEL_TYPE (1 << 5)
#define PART_DISPLAY (1 << 6)
#define PART_VERTCOLOR (1 << 7)
#define PART_GFX_DATA (1 << 8)
#define PART_DISP_APPROX (1 << 9)
#define PART_EXTENSION (1 << 13)
#define PART_TM_CHAN 0x400
#define PART_MTL_CHAN 0x80000000
#define PART_OBJECT_TYPE 0x800
#define PART_TM 0x1000
#define PART_OBJ (PART_TOPO | PART_GEOM)
#define PART_ALL 0x800037FF

// Messages.
#define REFMSG_LOOPTEST 0x00000010
#define REFMSG_TARGET_DELETED 0x00000020
#define REFMSG_MODAPP_DELETING 0x00000021
#define REFMSG_EVAL 0x00000030
#define REFMSG_RESET_ORIGIN 0x00000040
#define REFMSG_CHANGE 0x00000050
#define REFMSG_FLAGDEPENDENTS 0x00000070
#define REFMSG_TARGET_SELECTIONCHANGE 0x00000080
#define REFMSG_BEGIN_EDIT 0x00000090
#define REFMSG_END_EDIT 0x000000A0
#define REFMSG_DISABLE 0x000000B0
#define REFMSG_ENABLE 0x000000C0
#define REFMSG_TURNON 0x000000D0
#define REFMSG_TURNOFF 0x000000E0
#define REFMSG_SUBANIM_STRUCTURE_CHANGED 0x102
#define REFMSG_CONTROLREF_CHANGE 0xFA
#define REFMSG_NODE_LINK 0xF6
#define REFMSG_NODE_NAMECHANGE 0xF7
#define REFMSG_MOD_DISPLAY_ON 0xF2
#define REFMSG_MOD_DISPLAY_OFF 0xF3
#define REFMSG_NODE_MATERIAL_CHANGED 0x235
#define REFMSG_REF_DELETED 0x103

class ReferenceTarget;
class ReferenceMaker;
class RemapDir;
typedef ReferenceMaker* RefMakerHandle;
typedef ReferenceTarget* RefTargetHandle;

class ReferenceMaker : public Animatable {
 public:
  ~ReferenceMaker() override;

  virtual int NumRefs() { return 0; }
  virtual ReferenceTarget* GetReference(int i) { return nullptr; }

  // Replaces reference i, keeping the dependents lists of the old and new targets in step.
  // Fails, changing nothing, when newtarg depends on this maker already: the reference
  // would close a loop that every evaluation and notification would go round for ever.
  RefResult ReplaceReference(int which, ReferenceTarget* newtarg, BOOL delOld = TRUE);
  // Drops every reference this maker holds.
  RefResult DeleteAllRefs();
  RefResult DeleteReference(int i) { return ReplaceReference(i, nullptr); }

  virtual RefResult NotifyRefChanged(const Interval& changeInt, ReferenceTarget* hTarget,
                                     PartID& partID, RefMessage message, BOOL propagate) {
    return REF_SUCCEED;
  }
  virtual BOOL IsRealDependency(ReferenceTarget* rtarg) { return TRUE; }
  virtual bool IsReferenceTarget() { return false; }

  // Called by the reference system; plug-ins store the pointer.
  virtual void SetReference(int i, ReferenceTarget* rtarg) {}

  // The maker's own data in a scene file. The host saves the references and parameter blocks
  // itself, so a class writes only what it keeps outside them. Load runs after the references
  // are set.
  virtual IOResult Save(ISave* isave) { return IO_OK; }
  virtual IOResult Load(ILoad* iload) { return IO_OK; }

 private:
  friend class ReferenceTarget;
  // Targets this maker references (one entry per reference), so that a maker
  // destroyed without DeleteAllRefs still leaves no dangling dependent behind.
  std::vector<ReferenceTarget*> held_;
  void Forget(ReferenceTarget* t);
};

class ReferenceTarget : public ReferenceMaker {
 public:
  ~ReferenceTarget() override;
  bool IsReferenceTarget() override { return true; }

  // Sends a message to everything referencing this target.
  RefResult NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message,
                             SClass_ID sclass = 0, BOOL propagate = TRUE,
                             ReferenceTarget* fromRef = nullptr);

  // REF_FAIL when this target is hmaker or depends on it (through references, directly or
  // not), so that hmaker referencing it would close a loop; REF_SUCCEED otherwise.
  RefResult TestForLoop(const Interval& refInterval, RefMakerHandle hmaker);

  virtual ReferenceTarget* Clone(RemapDir& remap) { return nullptr; }
  // Copies what the base classes hold (nothing the plug-in sees) and records the clone.
  virtual void BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap);

  // Deletes the target once nothing references it any more.
  virtual RefResult MaybeAutoDelete();
  RefResult DeleteMe();
  virtual RefResult AutoDelete();

  const std::vector<ReferenceMaker*>& Dependents() const { return dependents_; }
  int DependentCount() const { return static_cast<int>(dependents_.size()); }

 private:
  friend class ReferenceMaker;
  void AddDependent(ReferenceMaker* m) { dependents_.push_back(m); }
  void RemoveDependent(ReferenceMaker* m);
  std::vector<ReferenceMaker*> dependents_;
  bool deleting_ = false;
};

// Maps originals to their clones during a clone, so shared targets are cloned once.
class RemapDir {
 public:
  virtual ~RemapDir() = default;
  virtual ReferenceTarget* FindMapping(ReferenceTarget* from);
  virtual void AddEntry(ReferenceTarget* hfrom, ReferenceTarget* hto);
  virtual ReferenceTarget* CloneRef(ReferenceTarget* oldTarg);
  template <class T>
  T* CloneRef(T* oldTarg) {
    return static_cast<T*>(CloneRef(static_cast<ReferenceTarget*>(oldTarg)));
  }
  virtual void DeleteThis() { delete this; }

 private:
  std::map<ReferenceTarget*, ReferenceTarget*> map_;
};

RemapDir& NewDefaultRemapDir(BOOL use_A_WORK2_flag = FALSE);
typedef RemapDir DefaultRemapDir;

// Clones a target with a fresh remap directory.
ReferenceTarget* CloneRefHierarchy(ReferenceTarget* rm);
