// The bitmap texture map and its UV generator, and the double-sided material.
#pragma once
#include "imtl.h"
#include "iparamb2.h"
#include <vector>

#include "mtl.h"

#define BMTEX_CLASS_ID 0x240
#define DOUBLESIDED_CLASS_ID 0x210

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
  void SetSubMtlAndName(int mtlid, Mtl* m, const MSTR& subMtlName);
  void GetSubMtlAndName(int mtlid, Mtl*& m, MSTR& subMtlName);

  int NumSubMtls() override { return static_cast<int>(subs_.size()); }
  Mtl* GetSubMtl(int i) override;
  void SetSubMtl(int i, Mtl* m) override;
  MSTR GetSubMtlSlotName(int i, bool localized) override;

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

// Tiling of a map's texture coordinates.
class StdUVGen {
 public:
  float GetUScl(TimeValue t) const { return u_; }
  float GetVScl(TimeValue t) const { return v_; }
  void SetUScale(float s, TimeValue t) { u_ = s; }
  void SetVScale(float s, TimeValue t) { v_ = s; }

 private:
  float u_ = 1.0f, v_ = 1.0f;
};

// The bitmap texture's parameter block: the crop rectangle as fractions of the image
// (u, v from its top-left corner, width, height) and whether it is applied.
enum { bmtex_clipu = 0, bmtex_clipv = 1, bmtex_clipw = 2, bmtex_cliph = 3, bmtex_apply = 6 };

class BitmapTex : public Texmap {
 public:
  BitmapTex();
  ~BitmapTex() override;
  Class_ID ClassID() override { return Class_ID(BMTEX_CLASS_ID, 0); }
  void SetMapName(const MCHAR* name);
  const MCHAR* GetMapName() { return name_.data(); }
  // The image, loaded on first use; null when the file cannot be read.
  Bitmap* GetBitmap(TimeValue t);
  StdUVGen* GetUVGen() { return &uvGen_; }
  int NumParamBlocks() { return 1; }
  IParamBlock2* GetParamBlock(int i) { return i == 0 ? pblock_ : nullptr; }
  int NumRefs() override { return 1; }
  ReferenceTarget* GetReference(int i) override { return i == 0 ? pblock_ : nullptr; }
  void SetReference(int i, ReferenceTarget* r) override {
    if (i == 0) pblock_ = static_cast<IParamBlock2*>(r);
  }
  // The image stretched over bm; mid grey without an image.
  void RenderBitmap(TimeValue t, Bitmap* bm, float scale3D = 1.0f, BOOL filter = FALSE) override;
  ReferenceTarget* Clone(RemapDir& remap) override;

 private:
  MSTR name_;
  Bitmap* bitmap_ = nullptr;
  bool loadTried_ = false;
  StdUVGen uvGen_;
  IParamBlock2* pblock_ = nullptr;
};

BitmapTex* NewDefaultBitmapTex();

// Two materials, one for each side of a face: sub-material 0 in front, 1 behind.
class DoubleSidedMtl : public Mtl {
 public:
  ~DoubleSidedMtl() override;
  Class_ID ClassID() override { return Class_ID(DOUBLESIDED_CLASS_ID, 0); }
  int NumSubMtls() override { return 2; }
  Mtl* GetSubMtl(int i) override { return i == 0 || i == 1 ? subs_[i] : nullptr; }
  void SetSubMtl(int i, Mtl* m) override;
  Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) override;
  void SetDiffuse(Color c, TimeValue t = 0) override;
  int NumRefs() override { return 2; }
  ReferenceTarget* GetReference(int i) override { return GetSubMtl(i); }
  void SetReference(int i, ReferenceTarget* r) override {
    if (i == 0 || i == 1) subs_[i] = static_cast<Mtl*>(r);
  }
  ReferenceTarget* Clone(RemapDir& remap) override;

 private:
  Mtl* subs_[2] = {nullptr, nullptr};
};
