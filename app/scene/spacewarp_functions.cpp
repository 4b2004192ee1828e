// Binding objects to world-space-modifier objects (space warps):
//
//   bindSpaceWarp obj sbox     -- true when the binding stands
//   unbindSpaceWarp obj sbox   -- takes obj's bindings to sbox off again
//
// The space warp's object makes the modifier (WSMObject::CreateWSMMod); it goes on top of
// the object's stack and the host's modifier-added listeners hear of it, so a plug-in
// may refuse it (then the answer is false).
#include "inode.h"
#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "modstack.h"
#include "scene/scene_functions.h"
#include "scene/scene_values.h"
#include "simpmod.h"

namespace {

void NeedTwo(const MCHAR* fn, Value** a, int c) {
  int n = 0;
  while (n < c && a[n] != &keyarg_marker_value) ++n;
  if (n != 2) throw ArgCountError(fn, 2, n);
}

WSMObject* SpaceWarpOf(const MCHAR* fn, INode* warpNode) {
  Object* ref = warpNode->GetObjectRef();
  Object* base = ref ? ref->FindBaseObject() : nullptr;
  if (!base || base->SuperClassID() != WSM_OBJECT_CLASS_ID)
    throw RuntimeError(fn, (std::wstring(L": not a space warp: ") + warpNode->GetName()).c_str());
  return static_cast<WSMObject*>(base);
}

bool StackHolds(INode* node, Modifier* mod) {
  Object* ref = node->GetObjectRef();
  if (!ref || ref->SuperClassID() != GEN_DERIVOB_CLASS_ID) return false;
  auto* stack = static_cast<IDerivedObject*>(ref);
  for (int i = 0; i < stack->NumModifiers(); ++i)
    if (stack->GetModifier(i) == mod) return true;
  return false;
}

Value* BindSpaceWarpFn(Value** a, int c) {
  NeedTwo(_M("bindSpaceWarp"), a, c);
  INode* node = a[0]->to_node();
  INode* warpNode = a[1]->to_node();
  if (node == warpNode) throw RuntimeError(_M("bindSpaceWarp: a space warp cannot be bound to itself"));
  WSMObject* warp = SpaceWarpOf(_M("bindSpaceWarp"), warpNode);
  Modifier* mod = warp->CreateWSMMod(warpNode);
  if (!mod) throw RuntimeError(_M("bindSpaceWarp: the space warp makes no binding: "), warpNode->GetName());
  // The binding refers to the space warp's node: one that depends on the bound node
  // would close a loop. The binding nobody holds is dropped.
  try {
    RefuseDependencyLoop(mod, ModifierHolderOf(node), L"bindSpaceWarp");
  } catch (...) {
    mod->MaybeAutoDelete();
    throw;
  }
  // A listener that refuses the binding deletes the modifier: only its address is looked for.
  HostAddModifier(node, mod, GetCOREInterface()->GetTime());
  return StackHolds(node, mod) ? static_cast<Value*>(&true_value) : &false_value;
}

Value* UnbindSpaceWarpFn(Value** a, int c) {
  NeedTwo(_M("unbindSpaceWarp"), a, c);
  INode* node = a[0]->to_node();
  INode* warpNode = a[1]->to_node();
  Object* ref = node->GetObjectRef();
  if (!ref || ref->SuperClassID() != GEN_DERIVOB_CLASS_ID) return &ok;
  auto* stack = static_cast<IDerivedObject*>(ref);
  for (int i = stack->NumModifiers() - 1; i >= 0; --i) {
    auto* bound = dynamic_cast<SimpleWSMMod*>(stack->GetModifier(i));
    if (bound && bound->nodeRef == warpNode) stack->DeleteModifier(i);
  }
  node->InvalidateWS();
  return &ok;
}

}  // namespace

void InstallSpaceWarpFunctions() {
  RegisterGlobalFunction(_M("bindSpaceWarp"), BindSpaceWarpFn);
  RegisterGlobalFunction(_M("unbindSpaceWarp"), UnbindSpaceWarpFn);
}
