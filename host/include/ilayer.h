// Layers: every node lies on one, reached through the node's layer reference.
// The default layer is named "0".
#pragma once
#include "ref.h"
#include "strclass.h"

#define NODE_LAYER_REF 6
#define LAYER_CLASS_ID 0x10F0

class ILayer : public ReferenceTarget {
 public:
  SClass_ID SuperClassID() override { return LAYER_CLASS_ID; }
  virtual const MSTR& GetName() const = 0;
};

// The host's layer of that name (made on first use; layers live for the session).
ILayer* HostLayerNamed(const MSTR& name);
