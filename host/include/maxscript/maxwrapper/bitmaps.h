// Bitmaps as script values.
#pragma once
#include "maxscript/kernel/value.h"

class Bitmap;

// Wraps a host bitmap. By default the script value does not own the bitmap; when
// made with owns_bitmap true, the collector frees the bitmap through release_hook
// (installed by the bitmap layer) together with the value.
class MAXBitMap : public Value {
 public:
  explicit MAXBitMap(Bitmap* b, bool owns_bitmap = false) : bm(b), owns_(owns_bitmap) {}
  ~MAXBitMap() override;
  ValueMetaClass* tag() const override { return &MAXBitMap_class; }
  Bitmap* to_bitmap() override { return bm; }
  void sprin1(CharStream* s) override;

  static void (*release_hook)(Bitmap* b);
  static void (*print_hook)(Bitmap* b, CharStream* s);

  Bitmap* bm;

 private:
  bool owns_;
};
