// bvn.mergeImgs inputs output vertical [joint:] [jointMode:] [outSize:]
//
// Joins image files side by side (vertical false) or top to bottom into `output`,
// cross-fading seams of `joint` pixels; see engines/image_merge.h. Inputs that
// cannot be loaded, an empty list or a joint that leaves an image no strip raise
// a runtime error naming the file or the value, and nothing is written.
//
// The host's colour-management setting that the merge switches while writing has
// no counterpart in this host, so the write goes straight through.
#include <climits>

#include <cwctype>

#include "engines/image_merge.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/bitmaps.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "maxscript/foundation/numbers.h"
#include "maxscript/foundation/3dmath.h"
#include "script/merge_primitives.h"
#include "script/output_path.h"
#include "util/text_utils.h"

namespace {

Primitive mergeImgs_pf(_M("mergeImgs"), _M("bvn"), mergeImgs_cf);

// Script names compare without regard to case.
bool SameName(const MCHAR* a, const MCHAR* b) {
  for (; *a && *b; ++a, ++b)
    if (std::towlower(*a) != std::towlower(*b)) return false;
  return *a == *b;
}

bvn::JointMode JointModeOf(Value* v) {
  const MCHAR* name = v->to_string();
  if (SameName(name, _M("normal"))) return bvn::JointMode::Normal;
  if (SameName(name, _M("loop"))) return bvn::JointMode::Loop;
  return bvn::JointMode::Trim;
}

Value* KeyArgOrDefault(Value** arg_list, int count, const MCHAR* key, Value* def) {
  return _get_key_arg_or_default(arg_list, count, Name::intern(key), def);
}

// outSize counts only when both components are positive; each is truncated.
void ReadOutSize(Value* v, bvn::MergeOptions& o) {
  const Point2 size = v->to_point2();
  if (!(size.x > 0.0f && size.y > 0.0f)) return;
  if (size.x >= static_cast<float>(INT_MAX) || size.y >= static_cast<float>(INT_MAX)) {
    throw RuntimeError(_M("bvn.mergeImgs: outSize too large: "), v);
  }
  o.outWidth = static_cast<int>(size.x);
  o.outHeight = static_cast<int>(size.y);
}

}  // namespace

Value* mergeImgs_cf(Value** arg_list, int count) {
  check_arg_count_with_keys(bvn.mergeImgs, 3, count);
  if (!is_array(arg_list[0])) throw TypeError(_M("bvn.mergeImgs"), arg_list[0], &Array_class);

  const Array* list = static_cast<Array*>(arg_list[0]);
  std::vector<std::wstring> inputs;
  for (int i = 0; i < list->size; ++i) inputs.emplace_back(ImageInputPath(list->data[i]->to_string()));
  const std::wstring output = ImageOutputPath(arg_list[1]->to_string());

  bvn::MergeOptions options;
  options.vertical = arg_list[2]->to_bool() != FALSE;
  options.joint = KeyArgOrDefault(arg_list, count, _M("joint"), new Integer(0))->to_int();
  options.mode = JointModeOf(KeyArgOrDefault(arg_list, count, _M("jointMode"), Name::intern(_M("normal"))));
  ReadOutSize(KeyArgOrDefault(arg_list, count, _M("outSize"), new Point2Value(0.0f, 0.0f)), options);

  const bvn::Status result = bvn::MergeImageFiles(inputs, output, options);
  if (!result) throw RuntimeError(_M("bvn.mergeImgs: "), Utf8ToWide(result.detail.c_str()).c_str());
  return &ok;
}
