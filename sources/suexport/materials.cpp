// Materials of the SketchUp export: one SketchUp material per leaf host material,
// made the first time a face shows it and shared for the rest of the export, with its
// colour, opacity and, when it has a map, a texture image written through a JPEG file.
#include <algorithm>

#include "bitmap.h"
#include "engines/bitmap_side.h"
#include "imtl.h"
#include "maxapi.h"
#include "mtl.h"
#include "stdmat.h"
#include "suexport/su_export.h"
#include "util/temp_file.h"

namespace {

// Parameter ids of the host's bitmap texture block: its crop rectangle (u, v from the
// top-left corner, width, height, as fractions of the image) and whether it applies.
// The SDK does not publish them; the bitmap texture has always numbered them so.
enum : ParamID { kCropU = 0, kCropV = 1, kCropW = 2, kCropH = 3, kCropApply = 6 };

const Class_ID kTexmapWrapperClassId(0x6EC3730C, 0);
// Texture images larger than this on a side are not written (the option is not checked
// when it is set).
constexpr int kMaxImageSize = 8192;

// A wrapping map stands for its first sub-map (one step only).
Texmap* UnwrapTexmap(Texmap* tex) {
  if (tex->ClassID() == kTexmapWrapperClassId && tex->NumSubTexmaps() > 0 && tex->GetSubTexmap(0))
    return tex->GetSubTexmap(0);
  return tex;
}

// The part (u, v, w, h as fractions) of the image; null when it holds no pixel.
Bitmap* CropBitmap(Bitmap* bmp, float u, float v, float w, float h) {
  int W = bmp->Width(), H = bmp->Height();
  int x0 = static_cast<int>(W * u), y0 = static_cast<int>(H * v);
  int cw = static_cast<int>(W * w), ch = static_cast<int>(H * h);
  // Keep the rectangle inside the image so that every row read is a whole run.
  x0 = std::clamp(x0, 0, W);
  y0 = std::clamp(y0, 0, H);
  cw = std::min(cw, W - x0);
  ch = std::min(ch, H - y0);
  if (cw < 1 || ch < 1) return nullptr;
  BitmapInfo bi;
  bi.SetWidth(static_cast<WORD>(cw));
  bi.SetHeight(static_cast<WORD>(ch));
  bi.SetType(BMM_TRUE_32);
  bi.SetGamma(1.0f);
  Bitmap* out = TheManager->Create(&bi);
  if (!out) return nullptr;
  std::vector<BMM_Color_64> row(static_cast<size_t>(cw));
  for (int r = 0; r < ch; ++r) {
    bmp->GetLinearPixels(x0, y0 + r, cw, row.data());
    out->PutPixels(0, r, cw, row.data());
  }
  return out;
}

Bitmap* RenderTexmapToBitmap(Texmap* tex, int width, int height) {
  if (!bvn::FitsBitmapSide(width) || !bvn::FitsBitmapSide(height)) return nullptr;
  BitmapInfo bi;
  bi.SetWidth(static_cast<WORD>(width));
  bi.SetHeight(static_cast<WORD>(height));
  bi.SetGamma(1.0f);
  bi.SetType(BMM_TRUE_32);
  Bitmap* bm = TheManager->Create(&bi);
  if (bm) tex->RenderBitmap(GetCOREInterface()->GetTime(), bm, 1.0f, TRUE);
  return bm;
}

// Writes the image stretched to size x size as a JPEG of its own and gives it to the material.
void WriteTexture(SUMaterialRef material, Bitmap* bmp, int size) {
  if (!bvn::FitsBitmapSide(size)) return;
  TempFile file(L".jpg");
  if (!file.ok()) return;
  BitmapInfo bi;
  bi.SetWidth(static_cast<WORD>(size));
  bi.SetHeight(static_cast<WORD>(size));
  bi.SetType(BMM_TRUE_32);
  bi.SetName(file.path().c_str());
  Bitmap* out = TheManager->Create(&bi);
  if (!out) return;
  out->CopyImage(bmp, COPY_IMAGE_RESIZE_HI_QUALITY, BMM_Color_64(), &bi);
  bool written = out->OpenOutput(&bi) == BMMRES_SUCCESS;
  if (written) {
    written = out->Write(&bi, static_cast<DWORD>(BMM_SINGLEFRAME)) == BMMRES_SUCCESS;
    out->Close(&bi);
  }
  out->DeleteThis();
  if (!written) return;  // the material stays untextured
  SUTextureRef texture = SU_INVALID;
  if (SUTextureCreateFromFile(&texture, ToUtf8(file.path().c_str()).c_str(), 1.0, 1.0) == SU_ERROR_NONE)
    SUMaterialSetTexture(material, texture);
}

void AddTexture(Mtl* m, MatInfo& info, int imageSize) {
  Texmap* tex = bvn::SuMaterialClasses::IsStandard(m->ClassID()) ? m->GetSubTexmap(1)
                                                                   : (m->NumSubTexmaps() > 0 ? m->GetSubTexmap(0) : nullptr);
  if (!tex || imageSize < 1 || imageSize > kMaxImageSize) return;
  tex = UnwrapTexmap(tex);
  TimeValue t = GetCOREInterface()->GetTime();
  Bitmap* bmp = nullptr;
  Bitmap* made = nullptr;
  if (tex->ClassID() == Class_ID(BMTEX_CLASS_ID, 0)) {
    auto* bt = static_cast<BitmapTex*>(tex);
    if (Bitmap* image = bt->GetBitmap(t)) {
      bmp = image;
      info.uScale = bt->GetUVGen()->GetUScl(t);
      info.vScale = bt->GetUVGen()->GetVScl(t);
      IParamBlock2* pb = bt->GetParamBlock(0);
      float u = 0, v = 0, w = 1, h = 1;
      int apply = 0;
      Interval valid = FOREVER;
      if (pb) {
        pb->GetValue(kCropU, t, u, valid);
        pb->GetValue(kCropV, t, v, valid);
        pb->GetValue(kCropW, t, w, valid);
        pb->GetValue(kCropH, t, h, valid);
        pb->GetValue(kCropApply, t, apply, valid);
      }
      if (apply && (made = CropBitmap(image, u, v, w, h))) bmp = made;
    }
  }
  if (!bmp) bmp = made = RenderTexmapToBitmap(tex, imageSize, imageSize);
  if (bmp) WriteTexture(info.material, bmp, imageSize);
  if (made) made->DeleteThis();
}

}  // namespace

Mtl* ResolveFaceMaterial(Mtl* mtl, int matID, bool isBack) { return bvn::SuResolveFaceMaterial(mtl, matID, isBack); }

MatInfo GetMaterialInfo(Mtl* mtl, int matID, bool isBack, MaterialMap& matMap, int imageSize) {
  Mtl* m = ResolveFaceMaterial(mtl, matID, isBack);
  auto found = matMap.find(m);
  if (found != matMap.end()) return found->second;
  MatInfo info;
  SUMaterialCreate(&info.material);
  SUMaterialSetName(info.material, ToUtf8(m->GetName().data()).c_str());
  Color diffuse = m->GetDiffuse(0, FALSE);
  SUColor color{static_cast<SUByte>(static_cast<int>(diffuse.r * 255.0f)),
                static_cast<SUByte>(static_cast<int>(diffuse.g * 255.0f)),
                static_cast<SUByte>(static_cast<int>(diffuse.b * 255.0f)), 255};
  SUMaterialSetColor(info.material, &color);
  SUMaterialSetOpacity(info.material, 1.0 - static_cast<double>(m->GetXParency(0, FALSE)));
  AddTexture(m, info, imageSize);
  matMap[m] = info;
  return info;
}

void SetFaceMaterials(SUGeometryInputRef input, size_t faceIndex, Mesh& mesh, int face, const std::vector<int>& vertMap,
                      Mtl* mtl, MaterialMap& matMap, int imageSize) {
  int matID = mesh.faces[face].getMatID();
  MatInfo front = GetMaterialInfo(mtl, matID, false, matMap, imageSize);
  MatInfo back = GetMaterialInfo(mtl, matID, true, matMap, imageSize);
  SUMaterialInput in1{}, in2{};
  in1.num_uv_coords = in2.num_uv_coords = 3;
  if (mesh.mapSupport(1) && face < mesh.Map(1).getNumFaces()) {
    const TVFace& tf = mesh.mapFaces(1)[face];
    for (int k = 0; k < 3; ++k) {
      if (tf.t[k] >= static_cast<DWORD>(mesh.getNumMapVerts(1))) continue;  // a broken map face reads nothing
      UVVert tp = mesh.mapVerts(1)[tf.t[k]];
      in1.uv_coords[k] = SUPoint2D{tp.x * front.uScale, tp.y * front.vScale};
      in2.uv_coords[k] = SUPoint2D{tp.x * back.uScale, tp.y * back.vScale};
      in1.vertex_indices[k] = in2.vertex_indices[k] = static_cast<size_t>(vertMap[mesh.faces[face].v[k]]);
    }
  }
  in1.material = front.material;
  in2.material = back.material;
  SUGeometryInputFaceSetFrontMaterial(input, faceIndex, &in1);
  SUGeometryInputFaceSetBackMaterial(input, faceIndex, &in2);
}
