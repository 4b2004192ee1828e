// Arrays of values and bit arrays.
#pragma once
#include "Geom/bitarray.h"
#include "maxscript/kernel/value.h"

// A growable array of values. data and size are public as plug-in code reads
// them directly; get and put take 0-based indices (scripts index from 1).
class Array : public Value {
 public:
  explicit Array(int initial_capacity = 0);
  ~Array() override;
  ValueMetaClass* tag() const override { return &Array_class; }

  Value* append(Value* v);
  // The element at i, or &undefined when i is outside 0..size-1.
  Value* get(int i) const;
  // Sets element i, growing the array with undefined when i is past the end.
  Value* put(int i, Value* v);

  void sprin1(CharStream* s) override;
  Value* get_property(Name* prop) override;  // count
  Value* set_property(Name* prop, Value* val) override;  // count (truncates or pads)
  Value* get_index(Value* index) override;
  Value* put_index(Value* index, Value* val) override;
  void gc_trace(std::vector<Value*>& children) override;

  Value** data = nullptr;
  int size = 0;

 private:
  void reserve(int n);
  int capacity_ = 0;
};

// A bit array; scripts see its set bits as 1-based indices (#{1..3, 5}).
class BitArrayValue : public Value {
 public:
  BitArrayValue() = default;
  explicit BitArrayValue(const BitArray& b) : bits(b) {}
  explicit BitArrayValue(int size) : bits(size) {}
  ValueMetaClass* tag() const override { return &BitArray_class; }
  BitArray& to_bitarray() override { return bits; }
  void sprin1(CharStream* s) override;
  Value* get_property(Name* prop) override;  // count (size), numberSet
  Value* get_index(Value* index) override;
  Value* put_index(Value* index, Value* val) override;  // grows to fit, as the host's does
  bool equals(Value* other) override;

  BitArray bits;
};
