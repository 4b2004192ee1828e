// Scene nodes as script values.
#pragma once
#include "maxscript/kernel/value.h"

class INode;

// Wraps a scene node. The scene owns the node; when it deletes one it calls
// MAXNode::node_deleted so that wrappers still held by scripts raise the host's
// deleted-object error instead of reaching freed memory. Properties and methods
// of nodes come from the hooks on MAXNode_class, which the scene layer installs.
class MAXNode : public Value {
 public:
  explicit MAXNode(INode* n);
  ~MAXNode() override;
  static MAXNode* intern(INode* n) { return new MAXNode(n); }
  ValueMetaClass* tag() const override { return &MAXNode_class; }
  INode* to_node() override;  // raises the deleted-object error for a deleted node
  void sprin1(CharStream* s) override;
  bool equals(Value* other) override;
  bool is_deleted() const { return node == nullptr; }

  // Marks every wrapper of n as deleted.
  static void node_deleted(INode* n);
  // How a node prints ("$Box001"); set by the scene layer, which knows node names.
  static void (*print_hook)(INode* n, CharStream* s);

  INode* node;
};

// Raises the host's runtime error when the node value's node was deleted.
void deletion_check(MAXNode* v);
