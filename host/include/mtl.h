// Materials as the headless host keeps them: standard materials (a named surface with a
// diffuse colour, which is all its exporters and viewers use) and multi-materials, whose
// numbered slots hold sub-materials picked by the faces' material ids. A node holds its
// material by reference, a multi-material its sub-materials; a material frees itself
// when nothing holds it any more.
#pragma once
#include "Geom/color.h"
#include "ref.h"
#include "strclass.h"

#define DMTL_CLASS_ID 0x00000002
#define MULTI_CLASS_ID 0x00000200

class Texmap;

class Mtl : public ReferenceTarget {
 public:
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }

  MSTR& GetName() { return name_; }
  void SetName(const MCHAR* name) { name_ = name ? name : _M(""); }

  // mtlNum is a face's material id: a multi-material answers for the sub-material the id
  // picks. backFace is there for two-sided materials, which this host does not have.
  virtual Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) = 0;
  virtual void SetDiffuse(Color c, TimeValue t = 0) = 0;

  // Sub-materials: none for a standard material.
  virtual int NumSubMtls() { return 0; }
  virtual Mtl* GetSubMtl(int i) { return nullptr; }
  virtual void SetSubMtl(int i, Mtl* m) {}
  virtual MSTR GetSubMtlSlotName(int i, bool localized) { return MSTR(); }

  // Transparency of a face side, 0 (opaque) to 1 (clear).
  virtual float GetXParency(int mtlNum = 0, BOOL backFace = FALSE) { return 0.0f; }
  // Map slots: a standard material's slot 1 is its diffuse map.
  virtual int NumSubTexmaps() { return 0; }
  virtual Texmap* GetSubTexmap(int i) { return nullptr; }
  virtual void SetSubTexmap(int i, Texmap* m) {}

 protected:
  // Copies the name into a clone and records the clone.
  void CopyInto(Mtl* to, RemapDir& remap) {
    to->SetName(name_.data());
    BaseClone(this, to, remap);
  }

 private:
  MSTR name_;
};

