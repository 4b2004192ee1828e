// Bitmap texture maps, the double-sided material, and the map slot and opacity of the
// standard material.
#include <algorithm>

#include "imtl.h"
#include "stdmat.h"

// ---- standard material: opacity and the diffuse map
StdMat2::~StdMat2() { DeleteAllRefs(); }

void StdMat2::SetOpacity(float v, TimeValue t) {
  // Values outside 0..1 are clamped; for example, 1.5 is stored as 1. t is ignored, so the value
  // is not animated.
  opacity_ = std::clamp(v, 0.0f, 1.0f);
  NotifyDependents(FOREVER, PART_MTL, REFMSG_CHANGE);
}

void StdMat2::SetSubTexmap(int i, Texmap* m) {
  // Only sub-texmap slot 1 is accepted, and it is stored as reference 0, the diffuse map. Every
  // other slot is ignored.
  if (i != 1) return;
  ReplaceReference(0, m);
  NotifyDependents(FOREVER, PART_MTL, REFMSG_CHANGE);
}

ReferenceTarget* StdMat2::GetReference(int i) { return i == 0 ? diffuseMap_ : nullptr; }

void StdMat2::SetReference(int i, ReferenceTarget* r) {
  if (i == 0) diffuseMap_ = static_cast<Texmap*>(r);
}

// ---- bitmap texture
namespace {
ParamBlockDesc2& CropBlockDesc() {
  // Built once on first use and shared by every BitmapTex. It holds a crop rectangle of u, v,
  // width and height, each in 0..1 and defaulting to 0, 0, 1 and 1, plus an apply flag that
  // defaults to off.
  static ParamBlockDesc2 desc(0, _M("bitmapTexture"), 0, nullptr, 0,
                              bmtex_clipu, _M("clipu"), TYPE_FLOAT, 0, 0, p_default, 0.0f, p_range, 0.0f, 1.0f, p_end,
                              bmtex_clipv, _M("clipv"), TYPE_FLOAT, 0, 0, p_default, 0.0f, p_range, 0.0f, 1.0f, p_end,
                              bmtex_clipw, _M("clipw"), TYPE_FLOAT, 0, 0, p_default, 1.0f, p_range, 0.0f, 1.0f, p_end,
                              bmtex_cliph, _M("cliph"), TYPE_FLOAT, 0, 0, p_default, 1.0f, p_range, 0.0f, 1.0f, p_end,
                              bmtex_apply, _M("apply"), TYPE_BOOL, 0, 0, p_default, FALSE, p_end,
                              p_end);
  return desc;
}
}  // namespace

// The new parameter block becomes reference 0.
BitmapTex::BitmapTex() { ReplaceReference(0, new IParamBlock2(&CropBlockDesc(), this)); }

BitmapTex::~BitmapTex() {
  // The bitmap is not a reference, so it is released here explicitly, before the references are
  // dropped.
  if (bitmap_) bitmap_->DeleteThis();
  DeleteAllRefs();
}

void BitmapTex::SetMapName(const MCHAR* name) {
  // A null name becomes empty, and GetBitmap never loads an empty name.
  name_ = name ? name : _M("");
  if (bitmap_) bitmap_->DeleteThis();
  bitmap_ = nullptr;
  // Dropping the old image and clearing the flag make the next GetBitmap try the new file.
  loadTried_ = false;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

Bitmap* BitmapTex::GetBitmap(TimeValue t) {
  // Tries at most one load per name. A failed load is not retried until SetMapName is called
  // again. t is ignored.
  if (!loadTried_ && name_.Length() > 0) {
    loadTried_ = true;
    BitmapInfo bi(name_.data());
    bitmap_ = TheManager->Load(&bi);
  }
  return bitmap_;
}

void BitmapTex::RenderBitmap(TimeValue t, Bitmap* bm, float scale3D, BOOL filter) {
  if (!bm) return;
  if (Bitmap* image = GetBitmap(t)) {
    BMM_Color_64 black;
    // filter selects high-quality resizing, otherwise low quality.
    bm->CopyImage(image, filter ? COPY_IMAGE_RESIZE_HI_QUALITY : COPY_IMAGE_RESIZE_LO_QUALITY, black);
  } else {
    // Without an image, the texture is filled with mid grey at full alpha.
    bm->Fill(BMM_Color_64(0x8000, 0x8000, 0x8000, 0xFFFF));
  }
}

ReferenceTarget* BitmapTex::Clone(RemapDir& remap) {
  auto* copy = new BitmapTex();
  // This copies the name only; the copy loads its own image on first use.
  copy->SetMapName(name_.data());
  copy->uvGen_ = uvGen_;
  // The cloned parameter block replaces the fresh block the constructor made.
  copy->ReplaceReference(0, remap.CloneRef(pblock_));
  BaseClone(this, copy, remap);
  return copy;
}

BitmapTex* NewDefaultBitmapTex() { return new BitmapTex(); }

// ---- double-sided material
DoubleSidedMtl::~DoubleSidedMtl() { DeleteAllRefs(); }

void DoubleSidedMtl::SetSubMtl(int i, Mtl* m) {
  // Slot 0 serves front faces and slot 1 serves back faces, as GetDiffuse reads them. Other
  // indices are ignored.
  if (i != 0 && i != 1) return;
  ReplaceReference(i, m);
  NotifyDependents(FOREVER, PART_MTL, REFMSG_CHANGE);
}

Color DoubleSidedMtl::GetDiffuse(int mtlNum, BOOL backFace) {
  Mtl* side = subs_[backFace ? 1 : 0];
  // An empty side reports mid grey.
  return side ? side->GetDiffuse(mtlNum, backFace) : Color(0.5f, 0.5f, 0.5f);
}

void DoubleSidedMtl::SetDiffuse(Color c, TimeValue t) {
  // Only the front-face material is changed; the back side keeps its colour.
  if (subs_[0]) subs_[0]->SetDiffuse(c, t);
}

ReferenceTarget* DoubleSidedMtl::Clone(RemapDir& remap) {
  auto* copy = new DoubleSidedMtl();
  for (int i = 0; i < 2; ++i) copy->ReplaceReference(i, remap.CloneRef(subs_[i]));
  CopyInto(copy, remap);
  return copy;
}
