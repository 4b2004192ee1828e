// render outputFile:"x.png" [outputWidth:640] [outputHeight:480]
//
// Renders the scene as the renderer sees it: the pre-render notification goes out, every
// visible, renderable geometry node is evaluated (plug-ins may evaluate differently while
// rendering) and drawn flat-shaded in its material's diffuse colour (or its wire colour)
// by the project's rasteriser, then the post-render notification goes out, also when the
// picture cannot be written. Relative output names go under the output folder.
#include <cmath>
#include <filesystem>
#include <string>

#include "bitmap.h"
#include "inode.h"
#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "mtl.h"
#include "notify.h"
#include "raster/raster.h"
#include "scene/scene_functions.h"
#include "scene/scene_paths.h"
#include "triobj.h"

namespace fs = std::filesystem;

namespace {

raster::Vec3 NodeColour(INode* node) {
  if (Mtl* m = node->GetMtl()) {
    Color c = m->GetDiffuse();
    return {c.r, c.g, c.b};
  }
  DWORD w = node->GetWireColor();  // 0x00BBGGRR
  // Bytes split from the low end as red, green, blue and scaled to 0..1, so 0x0000FF80 gives red
  // 128/255, green 1 and blue 0.
  return {float(w & 0xFF) / 255.0f, float((w >> 8) & 0xFF) / 255.0f, float((w >> 16) & 0xFF) / 255.0f};
}

void AddNode(INode* node, TimeValue t, raster::Scene& scene) {
  // Hidden or non-renderable nodes are dropped before any evaluation.
  if (node->IsHidden(0, TRUE) || !node->Renderable()) return;
  Object* obj = node->EvalWorldState(t).obj;
  // Objects of any other superclass, or geometry that cannot become a triangle mesh, are skipped.
  if (!obj || obj->SuperClassID() != GEOMOBJECT_CLASS_ID || !obj->IsRenderable() ||
      !obj->CanConvertToType(triObjectClassID))
    return;
  Object* conv = obj->ConvertToType(t, triObjectClassID);
  if (!conv) return;
  const Mesh& mesh = static_cast<TriObject*>(conv)->mesh;
  // The object transform after space warps, so corners land in world space.
  const Matrix3 tm = node->GetObjTMAfterWSM(t);
  const raster::Vec3 colour = NodeColour(node);
  for (int f = 0; f < mesh.numFaces; ++f) {
    raster::Triangle tri;
    bool valid = true;
    for (int k = 0; k < 3; ++k) {
      const DWORD v = mesh.faces[f].v[k];
      // A corner past numVerts marks the face invalid; later corners are zero-filled and the face
      // is not pushed, so one bad index drops only that face.
      if (v >= DWORD(mesh.numVerts)) valid = false;
      const Point3 p = valid ? mesh.verts[v] * tm : Point3(0, 0, 0);
      tri.corners[k] = {p.x, p.y, p.z};
    }
    tri.colour = colour;
    if (valid) scene.triangles.push_back(tri);
  }
  // ConvertToType may return the evaluated object itself, which is not deleted here; only a
  // separate conversion is.
  if (conv != obj) conv->DeleteThis();
}

WORD Channel(float c) {
  // Maps 0..1 to 0..65535 with rounding and clamps outside it; NaN fails c > 0 and gives 0. 0.5
  // gives 32767.5 + 0.5, so 32768.
  if (!(c > 0.0f)) return 0;
  if (c >= 1.0f) return 65535;
  return static_cast<WORD>(c * 65535.0f + 0.5f);
}

void WritePicture(const raster::Picture& pic, const fs::path& path, const std::wstring& name) {
  BitmapInfo bi;
  bi.SetSize(pic.width, pic.height);
  bi.SetType(BMM_TRUE_32);
  Bitmap* bm = TheManager->Create(&bi);
  if (!bm) throw RuntimeError(_M("render: cannot create the picture"));
  std::vector<BMM_Color_64> row(static_cast<size_t>(pic.width));
  for (int y = 0; y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) {
      // Three floats per pixel in row order, so pixel (x, y) starts at (y * width + x) * 3.
      const float* p = &pic.rgb[(size_t(y) * size_t(pic.width) + size_t(x)) * 3];
      row[size_t(x)] = BMM_Color_64(Channel(p[0]), Channel(p[1]), Channel(p[2]), 65535);
    }
    bm->PutPixels(0, y, pic.width, row.data());
  }
  if (!IsReplaceable(path)) throw RuntimeError(_M("render: not a file, left as it is: "), name.c_str());
  // Through a temporary name, so a failed write leaves no partial picture behind.
  fs::path tmp = path.parent_path() / (path.stem().string() + ".partial" + path.extension().string());
  BitmapInfo out(utf8_to_wide(tmp.string()).c_str());
  BMMRES r = bm->OpenOutput(&out);
  if (r == BMMRES_SUCCESS) r = bm->Write(&out);
  // Output is closed and the bitmap freed whether or not the write succeeded.
  bm->Close(&out);
  bm->DeleteThis();
  std::error_code ec;
  // The rename comes only after a successful write; on any failure the temporary is removed, so
  // the old file or nothing remains at path.
  if (r == BMMRES_SUCCESS) fs::rename(tmp, path, ec);
  if (r != BMMRES_SUCCESS || ec) {
    fs::remove(tmp, ec);
    throw RuntimeError(_M("render: cannot write "), name.c_str());
  }
}

int SizeArg(Value* v, int fallback, const MCHAR* what) {
  // An omitted size takes the fallback; a given one must be 16 to 8192 pixels.
  if (v == &unsupplied) return fallback;
  int n = v->to_int();
  if (n < 16 || n > 8192) throw RuntimeError(what, v, _M(" (16 to 8192 pixels)"));
  return n;
}

// Sends the post-render notification however the render ends.
class RenderSession {
 public:
  // The constructor broadcasts pre-render and the destructor post-render, also while unwinding
  // from a throw.
  RenderSession() { BroadcastNotification(NOTIFY_PRE_RENDER); }
  ~RenderSession() { BroadcastNotification(NOTIFY_POST_RENDER); }
  RenderSession(const RenderSession&) = delete;
  RenderSession& operator=(const RenderSession&) = delete;
};

Value* RenderFn(Value** arg_list, int count) {
  int positional = 0;
  while (positional < count && arg_list[positional] != &keyarg_marker_value) ++positional;
  // render takes keyword arguments only; any positional one is a count error.
  if (positional != 0) throw ArgCountError(_M("render"), 0, positional);
  Value* file = key_arg(outputFile);
  if (file == &unsupplied) throw RuntimeError(_M("render needs outputFile:"));
  const std::wstring name = file->to_string();
  if (name.empty()) throw RuntimeError(_M("render: outputFile is empty"));
  const int width = SizeArg(key_arg(outputWidth), 640, _M("render: bad outputWidth: "));
  const int height = SizeArg(key_arg(outputHeight), 480, _M("render: bad outputHeight: "));
  fs::path path = OutputPath(name);

  raster::Picture picture;
  {
    RenderSession session;
    const TimeValue t = GetCOREInterface()->GetTime();
    raster::Scene scene;
    for (INode* node : HostSceneNodes()) AddNode(node, t, scene);
    picture = raster::Draw(scene, width, height);
  }
  WritePicture(picture, path, name);
  return &ok;
}

}  // namespace

void InstallRenderFunctions() {
  RegisterGlobalFunction(_M("render"), RenderFn);
}
