// bvn.mergePsd file bitmaps names
//
// Writes the bitmaps as the layers of one PSD document, bottom first, named from
// `names` ("Layer" where names runs short). The document takes the first bitmap's
// size and the deepest bitmap's bits per channel. An empty bitmap list and a file
// that could not be written raise a runtime error rather than answer ok.
#include <algorithm>
#include <new>

#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/bitmaps.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "maxscript/foundation/numbers.h"
#include "maxscript/foundation/3dmath.h"
#include "psd/psd_document.h"
#include "script/merge_primitives.h"
#include "script/output_path.h"
#include "util/text_utils.h"

namespace {

Primitive mergePsd_pf(_M("mergePsd"), _M("bvn"), mergePsd_cf);

struct LayerSource {
  Bitmap* bitmap;
  std::wstring name;
};

// The document holds every layer's compressed channels until it is written; a
// failure on the way (memory running out in any of its threads included) leaves
// no file behind and reaches the script as a runtime error.
void WriteDocument(const std::wstring& file, const std::vector<LayerSource>& layers, uint32_t bits) {
  bvn::Status st;
  try {
    bvn::PsdDocument document(file, static_cast<uint32_t>(layers[0].bitmap->Width()),
                         static_cast<uint32_t>(layers[0].bitmap->Height()), bits);
    for (const LayerSource& layer : layers) {
      st = document.AddLayer(*layer.bitmap, layer.name);
      if (!st) throw RuntimeError(_M("bvn.mergePsd: "), Utf8ToWide(st.detail.c_str()).c_str());
    }
    st = document.Write();
  } catch (const std::bad_alloc&) {
    throw RuntimeError(_M("bvn.mergePsd: out of memory; nothing was written"));
  }
  if (!st) {
    throw RuntimeError(_M("bvn.mergePsd: cannot write "), (L"\"" + file + L"\": " + Utf8ToWide(st.detail.c_str())).c_str());
  }
}

}  // namespace

Value* mergePsd_cf(Value** arg_list, int count) {
  check_arg_count(bvn.mergePsd, 3, count);
  const std::wstring file = ImageOutputPath(arg_list[0]->to_string());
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
    Bitmap* bm = static_cast<MAXBitMap*>(element)->bm;
    if (!bm) throw RuntimeError(_M("bvn.mergePsd: bitmap has no image: "), element);
    bits = std::max(bits, bvn::PsdBitsOfBitmap(*bm));
    layers.push_back({bm, i < names->size ? std::wstring(names->data[i]->to_string()) : std::wstring(_M("Layer"))});
  }

  WriteDocument(file, layers, bits);
  return &ok;
}
