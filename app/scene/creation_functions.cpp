// Creating library objects the way a user drags them out in a viewport:
//
//   mouseCreate K_Moutain #([0, 0], [40, 10], [100, 50]) ctrl:false name:"Hill" height:20
//
// The pixels are those the mouse passes in the headless top view (pixel (x, y)
// lies at world (x, y, 0), scaled by unitsPerPixel:); the button goes down at the
// first and comes up at the last. ctrl:true holds Ctrl throughout. Other keyword
// arguments set parameters of the new object before the drag. Objects that take a
// third click (a height after the base) read after:#([x, y], ...): the mouse moves
// through those pixels with the button up and clicks at the last. The answer is the
// new node, or undefined when the object's creation callback discarded it.
#include <cmath>
#include <cwctype>
#include <string>
#include <vector>

#include "hostnodenames.h"
#include "inode.h"
#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "mouseman.h"
#include "plugapi.h"
#include "scene/scene_functions.h"
#include "scene/scene_values.h"

namespace {

bool IsDragKey(const std::wstring& key) {
  std::wstring lower;
  for (wchar_t ch : key) lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
  return lower == L"ctrl" || lower == L"name" || lower == L"unitsperpixel" || lower == L"after";
}

// The keyword pairs that are parameters of the object, behind a marker.
std::vector<Value*> ParameterKeywords(Value** arg_list, int count) {
  std::vector<Value*> out{&keyarg_marker_value};
  int i = 0;
  while (i < count && arg_list[i] != &keyarg_marker_value) ++i;
  for (++i; i + 1 < count; i += 2) {
    if (IsDragKey(arg_list[i]->to_name()->to_string())) continue;
    out.push_back(arg_list[i]);
    out.push_back(arg_list[i + 1]);
  }
  return out;
}

std::vector<IPoint2> Pixels(Array* pixels) {
  std::vector<IPoint2> out;
  for (int i = 0; i < pixels->size; ++i) {
    Point2 p = pixels->data[i]->to_point2();
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 1e9f || std::fabs(p.y) > 1e9f)
      throw RuntimeError(_M("mouseCreate: pixel out of range: "), pixels->data[i]);
    out.push_back(IPoint2(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))));
  }
  return out;
}

Value* MouseCreateFn(Value** arg_list, int count) {
  int positional = 0;
  while (positional < count && arg_list[positional] != &keyarg_marker_value) ++positional;
  if (positional != 2) throw ArgCountError(_M("mouseCreate"), 2, positional);
  auto* cls = dynamic_cast<ClassValue*>(arg_list[0]);
  ClassDesc* cd = cls ? cls->desc() : nullptr;
  if (!cd || (cd->SuperClassID() != GEOMOBJECT_CLASS_ID && cd->SuperClassID() != WSM_OBJECT_CLASS_ID &&
              cd->SuperClassID() != SHAPE_CLASS_ID))
    throw TypeError(_M("mouseCreate needs a creatable object class"), arg_list[0]);
  if (!is_array(arg_list[1])) throw TypeError(_M("mouseCreate"), arg_list[1], &Array_class);

  ScriptedMouseInput input;
  input.points = Pixels(static_cast<Array*>(arg_list[1]));
  if (input.points.empty()) throw RuntimeError(_M("mouseCreate needs at least one pixel"));
  Value* after = key_arg(after);
  if (!is_unsupplied(after)) {
    if (!is_array(after)) throw TypeError(_M("mouseCreate after:"), after, &Array_class);
    input.after = Pixels(static_cast<Array*>(after));
  }
  Value* ctrl = key_arg(ctrl);
  input.ctrl = !is_unsupplied(ctrl) && ctrl->to_bool();
  Value* scale = key_arg(unitsPerPixel);
  if (!is_unsupplied(scale)) {
    input.unitsPerPixel = scale->to_float();
    if (!(input.unitsPerPixel > 0.0f) || !std::isfinite(input.unitsPerPixel))
      throw RuntimeError(_M("mouseCreate: unitsPerPixel must be positive, got "), scale);
  }

  auto* obj = static_cast<Object*>(cd->Create(FALSE));
  if (!obj) throw RuntimeError(_M("Cannot create "), cd->InternalName());
  if (!obj->GetCreateMouseCallBack()) {
    obj->DeleteThis();
    throw RuntimeError(_M("No mouse creation for "), cd->InternalName());
  }
  std::vector<Value*> params = ParameterKeywords(arg_list, count);
  try {
    ApplyKeywordParams(obj, params.data(), static_cast<int>(params.size()));
  } catch (...) {
    obj->DeleteThis();
    throw;
  }
  INode* node = HostCreateByMouse(obj, input);
  if (!node) return &undefined;
  Value* name = key_arg(name);
  node->SetName((is_unsupplied(name) ? HostUniqueNodeName(cd->InternalName()) : std::wstring(name->to_string())).c_str());
  return MAXNode::intern(node);
}

}  // namespace

void InstallCreationFunctions() { RegisterGlobalFunction(L"mouseCreate", MouseCreateFn); }
