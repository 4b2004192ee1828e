// Undo and redo of restore records.
#include "hold.h"

Hold theHold;

Hold::~Hold() { ClearStacks(); }

void Hold::Begin() {
  // Nested Begin calls only count depth. Just the outermost one discards leftover pending records.
  if (depth_++ == 0) pending_.clear();
}

void Hold::Put(RestoreObj* rob) {
  if (!rob) return;
  // Outside a hold the record is deleted at once, so the caller must not use rob after Put.
  if (!Holding()) {
    delete rob;
    return;
  }
  pending_.emplace_back(rob);
}

void Hold::Accept(const MCHAR* name) {
  if (depth_ == 0) return;
  // Only the outermost Accept commits. An empty group leaves no undo entry, and a commit empties
  // the redo stack.
  if (--depth_ > 0) return;
  if (pending_.empty()) return;
  for (auto& r : pending_) r->EndHold();
  undo_.push_back(Entry{MSTR(name), std::move(pending_)});
  pending_.clear();
  redo_.clear();
}

void Hold::Cancel() {
  if (depth_ == 0) return;
  // Cancel closes every nesting level at once and restores pending records newest first.
  depth_ = 0;
  restoring_ = 1;
  for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) (*it)->Restore(FALSE);
  restoring_ = 0;
  pending_.clear();
}

bool Hold::Undo() {
  // Refused while a hold is open. Records restore in reverse order, then the entry moves to redo.
  if (undo_.empty() || depth_ > 0) return false;
  Entry e = std::move(undo_.back());
  undo_.pop_back();
  restoring_ = 1;
  for (auto it = e.records.rbegin(); it != e.records.rend(); ++it) (*it)->Restore(TRUE);
  restoring_ = 0;
  redo_.push_back(std::move(e));
  return true;
}

bool Hold::Redo() {
  if (redo_.empty() || depth_ > 0) return false;
  Entry e = std::move(redo_.back());
  redo_.pop_back();
  redoing_ = 1;
  // Redo replays records in their original order.
  for (auto& r : e.records) r->Redo();
  redoing_ = 0;
  undo_.push_back(std::move(e));
  return true;
}

void Hold::ClearStacks() {
  pending_.clear();
  undo_.clear();
  redo_.clear();
  depth_ = 0;
}
