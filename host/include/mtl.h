// Materials as the headless host keeps them: a named surface with a diffuse
// colour, which is all its exporters and viewers use. A node holds its material
// by reference; the material frees itself when no node or script holds it.
#pragma once
#include "color.h"
#include "ref.h"
#include "strclass.h"

#define DMTL_CLASS_ID 0x00000002

class Mtl : public ReferenceTarget {
 public:
  Class_ID ClassID() override { return Class_ID(DMTL_CLASS_ID, 0); }
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }

  MSTR& GetName() { return name_; }
  void SetName(const MCHAR* name) { name_ = name ? name : _M(""); }
  // mtlNum and backFace are there for sub-materials and two-sided materials, which
  // this host does not have.
  Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) { return diffuse_; }
  void SetDiffuse(Color c, TimeValue t = 0) { diffuse_ = c; }

 private:
  MSTR name_;
  Color diffuse_{0.5f, 0.5f, 0.5f};
};

// A new standard material (what the material editor's default slot makes).
inline Mtl* NewDefaultStdMat() { return new Mtl(); }
