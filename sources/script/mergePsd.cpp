// bvn.mergePsd file bitmaps names
//
// Writes the bitmaps as the layers of one PSD document, bottom first, named from
// `names` ("Layer" where names runs short). The document takes the first bitmap's
// size and the deepest bitmap's bits per channel. An empty bitmap list and a file
// that could not be written raise a runtime error rather than answer ok.
#include <algorithm>

#include "maxscript/maxscript.h"
#include "psd/psd_document.h"
#include "script/merge_primitives.h"

namespace {

Primitive mergePsd_pf(_M("mergePsd"), _M("bvn"), mergePsd_cf);

struct LayerSource {
  Bitmap* bitmap;
  std::wstring name;
};

}  // namespace

Value* mergePsd_cf(Value** arg_list, int count) {
  check_arg_count(bvn.mergePsd, 3, count);
  const std::wstring file = arg_list[0]->to_string();
  if (!is_array(arg_list[1])) throw TypeError(_M("bvn.mergePsd"), arg_list[1], &Array_class);
  if (!is_array(arg_list[2])) throw TypeError(_M("bvn.mergePsd"), arg_list[2], &Array_class);
  const Array* bitmaps = static_cast<Array*>(arg_list[1]);
  const Array* names = static_cast<Array*>(arg_list[2]);
  if (bitmaps->size == 0) throw RuntimeError(_M("bvn.mergePsd: no bitmaps to write"));

  uint32_t bits = 8;
  std::vector<LayerSource> layers;
  for (int i = 0; i < bitmaps->size; ++i) {
    Value* element = bitmaps->data[i];
    if (!is_bitmap(element)) throw TypeError(_M("bvn.mergePsd"), element, &MAXBitMap_class);
    Bitmap* bm = element->to_bitmap();
    if (!bm) throw RuntimeError(_M("bvn.mergePsd: bitmap has no image: "), element);
    bits = std::max(bits, PsdBitsOfBitmap(*bm));
    layers.push_back({bm, i < names->size ? std::wstring(names->data[i]->to_string()) : std::wstring(_M("Layer"))});
  }

  PsdDocument document(file, static_cast<uint32_t>(layers[0].bitmap->Width()),
                       static_cast<uint32_t>(layers[0].bitmap->Height()), bits);
  for (const LayerSource& layer : layers) {
    const psd::Status st = document.AddLayer(*layer.bitmap, layer.name);
    if (!st.ok) throw RuntimeError(_M("bvn.mergePsd: "), utf8_to_wide(st.Text()).c_str());
  }
  const psd::Status st = document.Write();
  if (!st.ok) {
    throw RuntimeError(_M("bvn.mergePsd: cannot write "), (L"\"" + file + L"\": " + utf8_to_wide(st.Text())).c_str());
  }
  return &ok;
}
