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
  virtual MSTR GetSubMtlSlotName(int i) { return MSTR(); }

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

// The standard material.
class StdMat2 : public Mtl {
 public:
  ~StdMat2() override;
  Class_ID ClassID() override { return Class_ID(DMTL_CLASS_ID, 0); }
  Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) override { return diffuse_; }
  void SetDiffuse(Color c, TimeValue t = 0) override { diffuse_ = c; }
  // Opacity 0 (clear) to 1 (opaque); transparency is its complement.
  float GetOpacity(TimeValue t) { return opacity_; }
  void SetOpacity(float v, TimeValue t);
  float GetXParency(int mtlNum = 0, BOOL backFace = FALSE) override { return 1.0f - opacity_; }
  // Slot 1 holds the diffuse map; the other slots stay empty on this host.
  int NumSubTexmaps() override { return 2; }
  Texmap* GetSubTexmap(int i) override { return i == 1 ? diffuseMap_ : nullptr; }
  void SetSubTexmap(int i, Texmap* m) override;
  int NumRefs() override { return 1; }
  ReferenceTarget* GetReference(int i) override;
  void SetReference(int i, ReferenceTarget* r) override;
  ReferenceTarget* Clone(RemapDir& remap) override;

 private:
  Color diffuse_{0.5f, 0.5f, 0.5f};
  float opacity_ = 1.0f;
  Texmap* diffuseMap_ = nullptr;
};

// A multi-material: slot i holds sub-material i (or nothing) under a slot name, and is
// what faces with material id i show. Ids at or past the slot count wrap round, as they
// do on faces whose ids run past the list.
class MultiMtl : public Mtl {
 public:
  ~MultiMtl() override;
  Class_ID ClassID() override { return Class_ID(MULTI_CLASS_ID, 0); }

  // Slot count; new slots are empty, dropped slots release their sub-materials.
  void SetNumSubMtls(int n);
  void SetSubMtlAndName(int mtlid, Mtl* m, MSTR& subMtlName);
  void GetSubMtlAndName(int mtlid, Mtl*& m, MSTR& subMtlName);

  int NumSubMtls() override { return static_cast<int>(subs_.size()); }
  Mtl* GetSubMtl(int i) override;
  void SetSubMtl(int i, Mtl* m) override;
  MSTR GetSubMtlSlotName(int i) override;

  // The diffuse colour of the sub-material that id mtlNum picks (grey for an empty slot).
  Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) override;
  // Sets the colour of the first sub-material, as the host's multi-material does.
  void SetDiffuse(Color c, TimeValue t = 0) override;

  int NumRefs() override { return NumSubMtls(); }
  ReferenceTarget* GetReference(int i) override { return GetSubMtl(i); }
  void SetReference(int i, ReferenceTarget* r) override;
  ReferenceTarget* Clone(RemapDir& remap) override;

 private:
  struct Slot {
    Mtl* mtl = nullptr;
    MSTR name;
  };
  std::vector<Slot> subs_;
};

// A new standard material (what the material editor's default slot makes).
StdMat2* NewDefaultStdMat();
// A new multi-material with no slots.
MultiMtl* NewDefaultMultiMtl();
