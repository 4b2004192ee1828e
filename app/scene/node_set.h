// A set of scene nodes, as `selection`, `objects`, `$name*` and `$` with several nodes
// selected give it: scripts read it as an array, and a property assigned to it is assigned
// to each node, as the host's object sets do (`$.pos = [0, 0, 50]` moves every selected
// node). A property read from it is its first node's, as `$` read before it was a set.
#pragma once
#include "maxscript/foundation/arrays.h"
#include "maxscript/foundation/strings.h"
#include "maxscript/kernel/value.h"

class NodeSetValue : public Array {
 public:
  Value* get_property(Name* prop) override {
    if (same_name(prop->to_string(), L"count") || size == 0) return Array::get_property(prop);
    return data[0]->get_property(prop);
  }
  Value* set_property(Name* prop, Value* val) override {
    if (same_name(prop->to_string(), L"count")) return Array::set_property(prop, val);
    for (int i = 0; i < size; ++i) data[i]->set_property(prop, val);
    return val;
  }
};
