// Scene functions around the SketchUp export: exportFile through a library exporter
// class (exportFile "x.skp" #noPrompt using:K_SuExport selectedOnly:true), instance and
// copy of nodes, and skp2glb to look at a written model in a glTF viewer.
#include <filesystem>

#include "impexp.h"
#include "hostnodenames.h"
#include "inode.h"
#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "object.h"
#include "plugapi.h"
#include "scene/scene_functions.h"
#include "scene/scene_values.h"
#include "scene/scene_paths.h"
#include "scene/skp_glb.h"

namespace fs = std::filesystem;

namespace {

int Positional(Value** a, int c) {
  int n = 0;
  while (n < c && a[n] != &keyarg_marker_value) ++n;
  return n;
}

// The library's exporter for a file type, from using: or from the file's extension.
ClassDesc* ExporterFor(Value* usingValue, const fs::path& path) {
  if (usingValue != &unsupplied) {
    auto* cls = dynamic_cast<ClassValue*>(usingValue);
    if (!cls || !cls->desc() || cls->desc()->SuperClassID() != SCENE_EXPORT_CLASS_ID)
      throw TypeError(_M("exportFile using: needs an exporter class, got "), usingValue);
    return cls->desc();
  }
  std::wstring ext = utf8_to_wide(path.extension().string());
  if (!ext.empty() && ext[0] == L'.') ext.erase(0, 1);
  for (ClassDesc* cd : HostClassDescs()) {
    if (cd->SuperClassID() != SCENE_EXPORT_CLASS_ID) continue;
    auto* exporter = static_cast<SceneExport*>(cd->Create(FALSE));
    bool match = false;
    for (int i = 0; exporter && i < exporter->ExtCount() && !match; ++i) match = EqualNoCase(exporter->Ext(i), ext);
    if (exporter) exporter->DeleteThis();
    if (match) return cd;
  }
  return nullptr;
}

}  // namespace

bool IsLibraryExport(Value** a, int c) {
  if (c < 1 || a[0] == &keyarg_marker_value || !is_string(a[0])) return false;
  if (_get_key_arg(a, c, Name::intern(_M("using"))) != &unsupplied) return true;
  return ExporterFor(&unsupplied, OutputPath(a[0]->to_string())) != nullptr;
}

// exportFile name [#noPrompt] [using:class] [selectedOnly:bool]: true when written.
Value* LibraryExport(Value** a, int c) {
  int n = Positional(a, c);
  for (int i = 1; i < n; ++i)
    if (!is_name(a[i])) throw ArgCountError(_M("exportFile"), 1, n);
  fs::path path = OutputPath(a[0]->to_string());
  ClassDesc* cd = ExporterFor(_get_key_arg(a, c, Name::intern(_M("using"))), path);
  if (!cd) throw RuntimeError(_M("exportFile: no exporter for "), a[0]);
  Value* sel = _get_key_arg(a, c, Name::intern(_M("selectedOnly")));
  bool selectedOnly = sel != &unsupplied && sel->to_bool();
  bool noPrompt = false;
  for (int i = 1; i < n; ++i) noPrompt = noPrompt || EqualNoCase(a[i]->to_string(), L"noPrompt");
  std::error_code ec;
  fs::create_directories(path.parent_path().empty() ? fs::path(".") : path.parent_path(), ec);
  auto* exporter = static_cast<SceneExport*>(cd->Create(FALSE));
  int r = exporter->DoExport(utf8_to_wide(path.string()).c_str(), GetHostExpInterface(), GetCOREInterface(), noPrompt ? TRUE : FALSE,
                             selectedOnly ? SCENE_EXPORT_SELECTED : 0);
  exporter->DeleteThis();
  return r == IMPEXP_SUCCESS ? &true_value : &false_value;
}

namespace {

// The next free name of the form <base><3 digits> (Box001 -> Box002).
std::wstring NextName(const std::wstring& name) {
  std::wstring base = name;
  while (!base.empty() && std::iswdigit(static_cast<wint_t>(base.back()))) base.pop_back();
  return HostUniqueNodeName(base);
}

INode* NewNodeLike(INode* from, Object* obj) {
  INode* node = CreateObjectNode(obj, NextName(from->GetName()).c_str());
  node->SetNodeTM(0, from->GetNodeTM(0));
  node->SetObjOffsetPos(from->GetObjOffsetPos());
  node->SetObjOffsetRot(from->GetObjOffsetRot());
  node->SetObjOffsetScale(from->GetObjOffsetScale());
  node->SetMtl(from->GetMtl());
  node->SetLayerName(from->LayerName());
  node->SetWireColor(from->GetWireColor());
  return node;
}

// instance node: a new node sharing the node's object (and so its modifiers).
Value* InstanceFn(Value** a, int c) {
  int n = Positional(a, c);
  if (n != 1) throw ArgCountError(_M("instance"), 1, n);
  INode* from = a[0]->to_node();
  if (!from->GetObjectRef()) throw RuntimeError(_M("instance: the node holds no object: "), a[0]);
  return MAXNode::intern(NewNodeLike(from, from->GetObjectRef()));
}

// copy node: a new node with its own copy of the object.
Value* CopyFn(Value** a, int c) {
  int n = Positional(a, c);
  if (n != 1) throw ArgCountError(_M("copy"), 1, n);
  INode* from = a[0]->to_node();
  Object* obj = from->GetObjectRef();
  Object* copy = obj ? static_cast<Object*>(CloneRefHierarchy(obj)) : nullptr;
  if (obj && !copy) throw RuntimeError(_M("copy: this object cannot be copied: "), a[0]);
  return MAXNode::intern(NewNodeLike(from, copy));
}

// skp2glb "in.skp" "out.glb": true when written; a file that is not a model raises an error.
Value* SkpToGlbFn(Value** a, int c) {
  int n = Positional(a, c);
  if (n != 2) throw ArgCountError(_M("skp2glb"), 2, n);
  fs::path in = InputPath(a[0]->to_string());
  fs::path out = OutputPath(a[1]->to_string());
  std::error_code ec;
  fs::create_directories(out.parent_path().empty() ? fs::path(".") : out.parent_path(), ec);
  std::string error;
  if (!ConvertSkpToGlb(in.string(), out.string(), error)) {
    std::wstring w(error.begin(), error.end());
    throw RuntimeError(_M("skp2glb: "), w.c_str());
  }
  return &true_value;
}

}  // namespace

void InstallSceneExport() {
  RegisterGlobalFunction(_M("instance"), InstanceFn);
  RegisterGlobalFunction(_M("copy"), CopyFn);
  RegisterGlobalFunction(_M("skp2glb"), SkpToGlbFn);
}
