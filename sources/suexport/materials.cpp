// Materials of the SketchUp export: one SketchUp material per leaf host material,
// made the first time a face shows it and shared for the rest of the export.
#include "mtl.h"
#include "suexport/su_export.h"

Mtl* ResolveFaceMaterial(Mtl* mtl, int matID, bool isBack) { return mtl; }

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
  if (mesh.mapSupport(1)) {
    const TVFace& tf = mesh.mapFaces(1)[face];
    for (int k = 0; k < 3; ++k) {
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
