// The host's undo system: restore records collected between Begin and Accept.
#pragma once
#include <memory>
#include <vector>
#include "strclass.h"

class RestoreObj {
 public:
  virtual ~RestoreObj() = default;
  // isUndo is TRUE when the user undoes (save redo state first), FALSE when the hold is cancelled.
  virtual void Restore(int isUndo) = 0;
  virtual void Redo() = 0;
  virtual int Size() { return 1; }
  virtual void EndHold() {}
  virtual MSTR Description() { return MSTR(L"RestoreObj"); }
};

class Hold {
 public:
  ~Hold();
  void Begin();
  // Records are kept only while holding and not suspended; otherwise they are deleted.
  void Put(RestoreObj* rob);
  void Accept(const MCHAR* name);
  void Accept(int nameID) { Accept(L""); }
  void Cancel();
  int Holding() const { return depth_ > 0 && suspend_ == 0; }
  void Suspend() { ++suspend_; }
  void Resume() { if (suspend_ > 0) --suspend_; }
  int IsSuspended() const { return suspend_ > 0; }
  int Restoring() const { return restoring_; }
  int Redoing() const { return redoing_; }
  int RestoreOrRedoing() const { return restoring_ || redoing_; }

  // Host side: the undo stack.
  bool Undo();
  bool Redo();
  int UndoCount() const { return static_cast<int>(undo_.size()); }
  int RedoCount() const { return static_cast<int>(redo_.size()); }
  MSTR UndoName() const { return undo_.empty() ? MSTR() : undo_.back().name; }
  void ClearStacks();

 private:
  struct Entry {
    MSTR name;
    std::vector<std::unique_ptr<RestoreObj>> records;
  };
  int depth_ = 0;
  int suspend_ = 0;
  int restoring_ = 0;
  int redoing_ = 0;
  std::vector<std::unique_ptr<RestoreObj>> pending_;
  std::vector<Entry> undo_;
  std::vector<Entry> redo_;
};

extern Hold theHold;
