// The bitmap texture map and its UV generator, and the double-sided material.
#pragma once
#include "imtl.h"
#include "iparamb2.h"
#include "mtl.h"

#define BMTEX_CLASS_ID Class_ID(0x240, 0)
#define DOUBLESIDED_CLASS_ID Class_ID(0x210, 0)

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
  Class_ID ClassID() override { return BMTEX_CLASS_ID; }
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
  Class_ID ClassID() override { return DOUBLESIDED_CLASS_ID; }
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
