// Nodes and bitmaps as script values.
#include <unordered_map>
#include "maxscript/maxscript.h"

namespace {
// Every live wrapper by node, so deleting a node reaches all of them.
std::unordered_multimap<INode*, MAXNode*>& wrappers() {
  // Allocated with new and never deleted, so wrapper destructors that run while statics are torn
  // down can still reach the map.
  static auto* w = new std::unordered_multimap<INode*, MAXNode*>();
  return *w;
}
}  // namespace

// Each hook starts null; sprin1 and the bitmap destructor then fall back to fixed text or to
// releasing nothing.
void (*MAXNode::print_hook)(INode* n, CharStream* s) = nullptr;
void (*MAXBitMap::release_hook)(Bitmap* b) = nullptr;
void (*MAXBitMap::print_hook)(Bitmap* b, CharStream* s) = nullptr;

MAXNode::MAXNode(INode* n) : node(n) {
  // A wrapper of a null node is never indexed, and several wrappers may share one node in the
  // multimap.
  if (n) wrappers().emplace(n, this);
}

MAXNode::~MAXNode() {
  // A node that was deleted has already had its entries dropped by node_deleted, so there is
  // nothing left to erase.
  if (!node) return;
  auto range = wrappers().equal_range(node);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == this) {
      wrappers().erase(it);
      break;
    }
  }
}

void MAXNode::node_deleted(INode* n) {
  auto range = wrappers().equal_range(n);
  for (auto it = range.first; it != range.second; ++it) it->second->node = nullptr;
  wrappers().erase(n);
}

INode* MAXNode::to_node() {
  deletion_check(this);
  return node;
}

void MAXNode::sprin1(CharStream* s) {
  if (!node) s->puts(L"<Deleted scene node>");
  else if (print_hook) print_hook(node, s);
  else s->puts(L"$<node>");
}

bool MAXNode::equals(Value* other) {
  // Two distinct wrappers are equal only while they wrap the same live node; a wrapper whose node
  // is gone equals only itself.
  return other == this || (is_node(other) && node && static_cast<MAXNode*>(other)->node == node);
}

MAXBitMap::~MAXBitMap() {
  if (owns_ && bm && release_hook) release_hook(bm);
}

void MAXBitMap::sprin1(CharStream* s) {
  if (bm && print_hook) print_hook(bm, s);
  else s->puts(L"BitMap");
}
