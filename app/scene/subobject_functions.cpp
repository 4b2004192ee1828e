// Sub-object editing from scripts, as a user does it in the modify panel and viewports:
//
//   modPanel.setCurrentObject $Wall.modifiers[1]   -- open the modifier in the panel
//                                                  (script_scene.cpp calls OpenInModifyPanel)
//   subObjectLevel = 1                             -- its first sub-object level
//   setSubObjectSelection $Door.modifiers[1] #{2, 4}   -- pick sub-objects 2 and 4
//   move $Wall.modifiers[1] [-600, -600, 0]        -- move the sub-object selection
//   rotate $Wall.modifiers[1] 45 [0, 0, 1]         -- turn it about its centre
//
// Moves and rotations are in world space, each one undoable step, and need the modifier
// to be the panel's current object at a sub-object level. Sub-object numbers are 1-based
// (a K_Scale corner n is number n + 1). move and rotate of a node move or turn the node.
#include <cmath>
#include <vector>

#include "hostsubobj.h"
#include "inode.h"
#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "modstack.h"
#include "scene/scene_functions.h"
#include "scene/scene_values.h"

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

int PositionalCount(Value** a, int c) {
  int n = 0;
  while (n < c && a[n] != &keyarg_marker_value) ++n;
  return n;
}

void WantArgs(const MCHAR* fn, Value** a, int c, int wanted) {
  int n = PositionalCount(a, c);
  if (n != wanted) throw ArgCountError(fn, wanted, n);
}

Modifier* ModifierArg(Value* v) {
  auto* r = dynamic_cast<RefTargValue*>(v);
  auto* mod = r ? dynamic_cast<Modifier*>(r->target()) : nullptr;
  if (!mod) throw TypeError(_M("Expected a modifier, got "), v);
  return mod;
}

INode* FindNodeHolding(INode* node, Modifier* mod) {
  if (!node) return nullptr;
  if (HostFindModContext(node, mod)) return node;
  for (int i = 0; i < node->NumberOfChildren(); ++i)
    if (INode* found = FindNodeHolding(node->GetChildNode(i), mod)) return found;
  return nullptr;
}

// The modifier must be the panel's current object at a sub-object level.
Modifier* EditedAtLevel(Value* v, const MCHAR* fn) {
  Modifier* mod = ModifierArg(v);
  HostInterface* ip = GetHostInterface();
  if (ip->GetCurEditObject() != mod) throw RuntimeError(_M("Not the modify panel's current object: "), v);
  if (ip->GetSubObjectLevel() <= 0) throw RuntimeError(_M("No sub-object level is active for "), v);
  return mod;
}

Value* GetSubObjectLevel() {
  if (!GetHostInterface()->GetCurEditObject()) return &undefined;
  return Integer::intern(GetHostInterface()->GetSubObjectLevel());
}

Value* SetSubObjectLevel(Value* v) {
  HostInterface* ip = GetHostInterface();
  auto* mod = dynamic_cast<Modifier*>(ip->GetCurEditObject());
  if (!mod) throw RuntimeError(_M("subObjectLevel needs a modifier open in the modify panel: "), v);
  int level = v->to_int();
  if (level < 0 || level > mod->NumSubObjTypes()) throw RuntimeError(_M("No such sub-object level: "), v);
  ip->SetSubObjectLevel(level);
  return v;
}

Value* SetSubObjectSelectionFn(Value** a, int c) {
  WantArgs(L"setSubObjectSelection", a, c, 2);
  EditedAtLevel(a[0], L"setSubObjectSelection");
  std::vector<ULONG> ids;
  auto add = [&](Value* v) {
    int n = v->to_int();
    if (n < 1) throw RuntimeError(_M("Sub-object numbers start at 1: "), v);
    ids.push_back(static_cast<ULONG>(n - 1));
  };
  if (auto* arr = dynamic_cast<Array*>(a[1])) {
    for (int i = 0; i < arr->size; ++i) add(arr->data[i]);
  } else if (dynamic_cast<BitArrayValue*>(a[1])) {
    const BitArray& bits = a[1]->to_bitarray();
    for (int i = 0; i < bits.GetSize(); ++i)
      if (bits[i]) ids.push_back(static_cast<ULONG>(i));
  } else {
    add(a[1]);
  }
  HostSelectSubObjects(ids, false);
  return &ok;
}

Value* GetSubObjectCenterFn(Value** a, int c) {
  WantArgs(L"getSubObjectCenter", a, c, 1);
  EditedAtLevel(a[0], L"getSubObjectCenter");
  Point3 centre;
  if (!HostSubObjectCenter(centre)) return &undefined;
  return new Point3Value(centre);
}

bool Finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

Value* MoveFn(Value** a, int c) {
  WantArgs(L"move", a, c, 2);
  Point3 offset = a[1]->to_point3();
  if (!Finite(offset)) throw RuntimeError(_M("Not a finite offset: "), a[1]);
  if (a[0]->is_kind_of(class_tag(MAXNode))) {
    INode* node = a[0]->to_node();
    TimeValue t = GetCOREInterface()->GetTime();
    Matrix3 tm = node->GetNodeTM(t);
    tm.Translate(offset);
    node->SetNodeTM(t, tm);
    return &ok;
  }
  EditedAtLevel(a[0], L"move");
  HostMoveSubObjects(offset);
  return &ok;
}

// rotate thing angle axis: angle in degrees, counter-clockwise looking down the axis.
Value* RotateFn(Value** a, int c) {
  WantArgs(L"rotate", a, c, 3);
  double degrees = a[1]->to_double();
  Point3 axis = a[2]->to_point3();
  if (!std::isfinite(degrees) || !Finite(axis) || axis.Length() == 0.0f)
    throw RuntimeError(_M("Not a rotation: "), a[2]);
  Quat q(Normalize(axis), static_cast<float>(degrees * kDegToRad));
  if (a[0]->is_kind_of(class_tag(MAXNode))) {
    INode* node = a[0]->to_node();
    TimeValue t = GetCOREInterface()->GetTime();
    Matrix3 tm = node->GetNodeTM(t), rot;
    q.MakeMatrix(rot);
    Point3 pos = tm.GetTrans();
    tm.NoTrans();
    tm = tm * rot;
    tm.SetTrans(pos);
    node->SetNodeTM(t, tm);
    return &ok;
  }
  EditedAtLevel(a[0], L"rotate");
  HostRotateSubObjects(q);
  return &ok;
}

}  // namespace

void OpenInModifyPanel(Value* v) {
  auto* r = dynamic_cast<RefTargValue*>(v);
  auto* mod = r ? dynamic_cast<Modifier*>(r->target()) : nullptr;
  INode* node = mod ? FindNodeHolding(GetCOREInterface()->GetRootNode(), mod) : nullptr;
  if (!node) {
    GetHostInterface()->SetCurEditObject(nullptr);
    return;
  }
  GetCOREInterface()->SelectNode(node, 1);
  GetHostInterface()->SetCurEditObject(mod, node);
}

void InstallSubObjectFunctions() {
  RegisterGlobalAccessor(_M("subObjectLevel"), GetSubObjectLevel, SetSubObjectLevel);
  RegisterGlobalFunction(_M("setSubObjectSelection"), SetSubObjectSelectionFn);
  RegisterGlobalFunction(_M("getSubObjectCenter"), GetSubObjectCenterFn);
  RegisterGlobalFunction(_M("move"), MoveFn);
  RegisterGlobalFunction(_M("rotate"), RotateFn);
}
