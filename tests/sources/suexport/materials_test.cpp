// Materials written by the SketchUp export: the leaf material of each face side,
// colour, opacity, texture images with tiling and crop, and the temporary image file.
#include <cstdlib>

#include <fstream>
#include <sstream>

#include "bitmap.h"
#include "scenefile.h"
#include "stdmat.h"
#include "suexport_fixture.h"
#include "util/temp_file.h"

using namespace sutest;

namespace {

// Shares helpers that build a textured square, write test images, and read names and texture
// pixels back from the exported model; each test exports through the base fixture and then
// inspects model.
class Materials : public SuExportTest {
 protected:
  // A square of two triangles with texture coordinates (0,0) (1,0) (1,1) (0,1), and
  // material ids per triangle.
  INode* Square(Mtl* m, int id0 = 0, int id1 = 0) {
    // Both triangles share the edge from 0 to 2, which is hidden on each side, and they take the
    // given material ids.
    TriObject* obj = MakeMesh({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
                              {{0, 1, 2, {true, true, false}, 1, id0}, {0, 2, 3, {false, true, true}, 1, id1}});
    Mesh& mesh = obj->GetMesh();
    mesh.setMapSupport(1);
    mesh.setNumMapVerts(1, 4);
    // The fourth map vertex is (0.5, 0.5); the tiling test looks for it scaled to (1.0, 1.5).
    const UVVert uv[4] = {UVVert(0.0f, 0.0f, 0.0f), UVVert(1.0f, 0.0f, 0.0f), UVVert(1.0f, 1.0f, 0.0f), UVVert(0.5f, 0.5f, 0.0f)};
    for (int i = 0; i < 4; ++i) mesh.mapVerts(1)[i] = uv[i];
    for (int f = 0; f < 2; ++f)
      for (int k = 0; k < 3; ++k) mesh.mapFaces(1)[f].t[k] = mesh.faces[f].v[k];
    INode* node = CreateObjectNode(obj, L"Square");
    node->SetMtl(m);
    return node;
  }
  // The default grey is 0.5 on each channel; tests that check colour pass their own.
  static StdMat2* Named(const wchar_t* name, Color c = Color(0.5f, 0.5f, 0.5f)) {
    StdMat2* m = NewDefaultStdMat();
    m->SetName(name);
    m->SetDiffuse(c);
    return m;
  }
  // Creates a string, fills it with the name, copies at most 128 bytes out as UTF-8 and then
  // releases the string.
  std::string NameOfMaterial(SUMaterialRef m) {
    SUStringRef s = SU_INVALID;
    SUStringCreate(&s);
    SUMaterialGetName(m, &s);
    char buf[128];
    size_t n = 0;
    SUStringGetUTF8(s, sizeof buf, buf, &n);
    SUStringRelease(&s);
    return buf;
  }
  // Looks at the first face of the first definition; callers reset the scene first, so that face
  // belongs to the square.
  std::pair<std::string, std::string> SidesOfFirstFace() {
    SUFaceRef face = Faces(EntitiesOf(Definitions()[0]))[0];
    SUMaterialRef front = SU_INVALID, back = SU_INVALID;
    SUFaceGetFrontMaterial(face, &front);
    SUFaceGetBackMaterial(face, &back);
    return {NameOfMaterial(front), NameOfMaterial(back)};
  }
  // An image file: the left half black, the right half white.
  std::string HalfImage(int w, int h, const std::string& name) {
    BitmapInfo bi;
    bi.SetSize(w, h);
    bi.SetType(BMM_TRUE_32);
    Bitmap* bm = TheManager->Create(&bi);
    std::vector<BMM_Color_64> row(static_cast<size_t>(w));
    // Columns with x below w / 2 are black and the rest white, all opaque: for w = 200, columns 0
    // to 99 are black.
    for (int x = 0; x < w; ++x) row[static_cast<size_t>(x)] = x < w / 2 ? BMM_Color_64(0, 0, 0, 0xFFFF) : BMM_Color_64(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    for (int y = 0; y < h; ++y) bm->PutPixels(0, y, w, row.data());
    // The image is written under Path(name), and the same path is returned for use as a map name.
    std::wstring path = std::filesystem::path(Path(name)).wstring();
    bi.SetName(path.c_str());
    bm->OpenOutput(&bi);
    bm->Write(&bi);
    bm->Close(&bi);
    bm->DeleteThis();
    return Path(name);
  }
  // The first material's texture: its size and the mean grey of the image it holds.
  void TextureOf(SUMaterialRef mat, size_t& w, size_t& h, double& mean) {
    // These ASSERTs return from this helper only, leaving w, h and mean as the caller set them.
    SUTextureRef tex = SU_INVALID;
    ASSERT_EQ(SUMaterialGetTexture(mat, &tex), SU_ERROR_NONE);
    double s = 0, t = 0;
    SUTextureGetDimensions(tex, &w, &h, &s, &t);
    std::string copy = Path("texture_copy.jpg");
    // The texture is written to a file and read back through the bitmap manager, so the mean is
    // taken from what the model stores.
    ASSERT_EQ(SUTextureWriteToFile(tex, copy.c_str()), SU_ERROR_NONE);
    std::wstring wcopy = std::filesystem::path(copy).wstring();
    BitmapInfo bi(wcopy.c_str());
    Bitmap* bm = TheManager->Load(&bi);
    ASSERT_NE(bm, nullptr);
    double sum = 0;
    std::vector<BMM_Color_64> row(static_cast<size_t>(bm->Width()));
    for (int y = 0; y < bm->Height(); ++y) {
      bm->GetLinearPixels(0, y, bm->Width(), row.data());
      // Only red is summed, scaled to 0..1 by 65535; for grey images this is the grey level, so a
      // half black, half white image gives 0.5.
      for (const auto& p : row) sum += p.r / 65535.0;
    }
    mean = sum / (bm->Width() * bm->Height());
    bm->DeleteThis();
  }
};

// In the multi cases there are five slots, with slot 1 filled and slot 3 filled only in the first
// case; an unfilled slot 3 is expected to show Slot1. The double-sided case puts sub 0 on the
// front and sub 1 on the back.
TEST_F(Materials, EachFaceSideShowsItsLeafMaterial) {
  struct Case {
    const char* name;
    int matId;
    bool slot3Filled;
    bool doubleSided;
    std::string front, back;
  };
  const Case cases[] = {
      {"multi slot 3", 3, true, false, "Slot3", "Slot3"},
      {"multi slot 3 empty: first filled slot", 3, false, false, "Slot1", "Slot1"},
      {"double-sided", 0, false, true, "Outside", "Inside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting keeps each case's export to its own square, so the first definition belongs to
    // this case.
    HostResetScene();
    Mtl* mtl = nullptr;
    if (c.doubleSided) {
      auto* ds = new DoubleSidedMtl();
      ds->SetSubMtl(0, Named(L"Outside"));
      ds->SetSubMtl(1, Named(L"Inside"));
      mtl = ds;
    } else {
      MultiMtl* multi = NewDefaultMultiMtl();
      multi->SetNumSubMtls(5);
      multi->SetSubMtl(1, Named(L"Slot1"));
      if (c.slot3Filled) multi->SetSubMtl(3, Named(L"Slot3"));
      mtl = multi;
    }
    Square(mtl, c.matId, c.matId);
    ASSERT_EQ(Export(), 1);
    auto sides = SidesOfFirstFace();
    EXPECT_EQ(sides.first, c.front);
    EXPECT_EQ(sides.second, c.back);
  }
}

// The colour 1, 0.5, 0 is expected as 255, 127, 0, since 0.5 times 255 is 127.5 and 127 is what
// must come out; opacity is read as a separate value, 0.75.
TEST_F(Materials, ColourOpacityTilingAndTextureSize) {
  StdMat2* m = Named(L"Tiles", Color(1.0f, 0.5f, 0.0f));
  m->SetOpacity(0.75f, 0);
  BitmapTex* tex = NewDefaultBitmapTex();
  std::wstring file = std::filesystem::path(HalfImage(1024, 256, "wide.png")).wstring();
  tex->SetMapName(file.c_str());
  tex->GetUVGen()->SetUScale(2.0f, 0);
  tex->GetUVGen()->SetVScale(3.0f, 0);
  m->SetSubTexmap(1, tex);
  Square(m);
  // With 64 passed here, the 1024 by 256 image must be written as a 64 by 64 texture whose mean
  // grey stays near 0.5.
  CallSu(5, {FPValue::Int(64)});
  ASSERT_EQ(Export(), 1);
  size_t n = 0;
  SUModelGetNumMaterials(model, &n);
  ASSERT_EQ(n, 1u);
  SUMaterialRef mat = SU_INVALID;
  SUModelGetMaterials(model, 1, &mat, &n);
  SUColor c{};
  double opacity = 0;
  SUMaterialGetColor(mat, &c);
  SUMaterialGetOpacity(mat, &opacity);
  EXPECT_EQ((std::array<int, 4>{c.red, c.green, c.blue, c.alpha}), (std::array<int, 4>{255, 127, 0, 255}));
  EXPECT_NEAR(opacity, 0.75, 1e-6);
  size_t w = 0, h = 0;
  double mean = 0;
  TextureOf(mat, w, h, mean);
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 64u);
  EXPECT_NEAR(mean, 0.5, 0.05);
  // Texture vertex (0.5, 0.5) of the second triangle becomes (1.0, 1.5).
  SUFaceRef face = Faces(EntitiesOf(Definitions()[0]))[0];
  SUMeshHelperRef mesh = SU_INVALID;
  SUMeshHelperCreate(&mesh, face);
  size_t nv = 0;
  SUMeshHelperGetNumVertices(mesh, &nv);
  std::vector<SUPoint3D> stq(nv);
  SUMeshHelperGetFrontSTQCoords(mesh, nv, stq.data(), &nv);
  SUMeshHelperRelease(&mesh);
  bool found = false;
  // Every vertex's coordinates are searched, so the check does not depend on the order in which
  // the face returns them.
  for (const SUPoint3D& p : stq) found = found || (std::fabs(p.x - 1.0) < 1e-6 && std::fabs(p.y - 1.5) < 1e-6);
  EXPECT_TRUE(found);
}

// A crop of u 0.5, width 0.5, v 0 and height 1, with apply set, keeps the right half of the 200 by
// 100 image, the white half, so the mean must pass 0.95.
TEST_F(Materials, CropTakesThePartAndTheTemporaryImageGoes) {
  // Temporary files of this test land in its own folder, so none may be left there.
  std::filesystem::path tmp = dir_ / "tmp";
  std::filesystem::create_directories(tmp);
  const char* saved = std::getenv("TMPDIR");
  // The pointer from getenv is copied into a string because setenv may change the storage it
  // points to.
  std::string savedText = saved ? saved : "";
  setenv("TMPDIR", tmp.string().c_str(), 1);

  StdMat2* m = Named(L"Cropped");
  BitmapTex* tex = NewDefaultBitmapTex();
  std::wstring file = std::filesystem::path(HalfImage(200, 100, "half.png")).wstring();
  tex->SetMapName(file.c_str());
  IParamBlock2* pb = tex->GetParamBlock(0);
  pb->SetValue(bmtex_clipu, 0, 0.5f);
  pb->SetValue(bmtex_clipv, 0, 0.0f);
  pb->SetValue(bmtex_clipw, 0, 0.5f);
  pb->SetValue(bmtex_cliph, 0, 1.0f);
  pb->SetValue(bmtex_apply, 0, 1);
  m->SetSubTexmap(1, tex);
  Square(m);
  CallSu(5, {FPValue::Int(32)});
  int r = Export();
  // TMPDIR is restored before the ASSERT below, so a failed export does not leave it pointing here
  // for later tests.
  if (saved) setenv("TMPDIR", savedText.c_str(), 1);
  else unsetenv("TMPDIR");
  ASSERT_EQ(r, 1);
  // An empty folder shows that no temporary image was left behind by the export.
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
  SUMaterialRef mat = SU_INVALID;
  size_t n = 0;
  SUModelGetMaterials(model, 1, &mat, &n);
  size_t w = 0, h = 0;
  double mean = 0;
  TextureOf(mat, w, h, mean);
  EXPECT_GT(mean, 0.95);  // only the white right half
}

// The map file does not exist, yet the material must still get a texture at the 16 pixels set
// here.
TEST_F(Materials, MissingImageFallsBackToTheRenderedMap) {
  StdMat2* m = Named(L"Lost");
  BitmapTex* tex = NewDefaultBitmapTex();
  tex->SetMapName(std::filesystem::path(Path("no-such-image.png")).wstring().c_str());
  m->SetSubTexmap(1, tex);
  Square(m);
  CallSu(5, {FPValue::Int(16)});
  ASSERT_EQ(Export(), 1);
  SUMaterialRef mat = SU_INVALID;
  size_t n = 0;
  SUModelGetMaterials(model, 1, &mat, &n);
  size_t w = 0, h = 0;
  double mean = 0;
  TextureOf(mat, w, h, mean);
  EXPECT_EQ(w, 16u);
}

// Zero, negative and very large sizes each leave the material with no texture, while the export
// itself still succeeds.
TEST_F(Materials, UnusableImageSizesWriteNoTexture) {
  for (int size : {0, -5, 100000}) {
    SCOPED_TRACE(size);
    HostResetScene();
    StdMat2* m = Named(L"Any");
    BitmapTex* tex = NewDefaultBitmapTex();
    tex->SetMapName(std::filesystem::path(HalfImage(8, 8, "small.png")).wstring().c_str());
    m->SetSubTexmap(1, tex);
    Square(m);
    CallSu(5, {FPValue::Int(size)});
    ASSERT_EQ(Export(), 1);
    SUMaterialRef mat = SU_INVALID;
    size_t n = 0;
    SUModelGetMaterials(model, 1, &mat, &n);
    SUTextureRef t = SU_INVALID;
    EXPECT_EQ(SUMaterialGetTexture(mat, &t), SU_ERROR_NO_DATA);
  }
}

// What a written model shows, as text: groups and instances with their transforms,
// the definitions' faces and edges, and the materials with their texture images.
class ModelText {
 public:
  // scratch is the file each texture is written to before its bytes are hashed.
  ModelText(SUModelRef model, const std::string& scratch) : model_(model), scratch_(scratch) {}
  // out_ is never cleared, so each ModelText gives one description, and the test builds a fresh
  // one per call; root entities come first, then each definition's face and edge counts, then the
  // materials.
  std::string operator()() {
    SUEntitiesRef root = SU_INVALID;
    SUModelGetEntities(model_, &root);
    Entities(root, "");
    size_t n = 0;
    SUModelGetNumComponentDefinitions(model_, &n);
    std::vector<SUComponentDefinitionRef> defs(n);
    // The counts guard the getters so none is called with an empty vector's data.
    if (n) SUModelGetComponentDefinitions(model_, n, defs.data(), &n);
    for (SUComponentDefinitionRef d : defs) {
      SUEntitiesRef e = SU_INVALID;
      SUComponentDefinitionGetEntities(d, &e);
      size_t faces = 0, edges = 0;
      SUEntitiesGetNumFaces(e, &faces);
      SUEntitiesGetNumEdges(e, false, &edges);
      out_ << "definition faces " << faces << " edges " << edges << "\n";
    }
    SUModelGetNumMaterials(model_, &n);
    std::vector<SUMaterialRef> mats(n);
    if (n) SUModelGetMaterials(model_, n, mats.data(), &n);
    for (SUMaterialRef m : mats) Material(m);
    return out_.str();
  }

 private:
  // Takes ownership of s: it is released here after up to 256 bytes are copied, so callers create
  // the string and never release it themselves.
  static std::string Text(SUStringRef s) {
    char buf[256] = {};
    size_t n = 0;
    SUStringGetUTF8(s, sizeof buf, buf, &n);
    SUStringRelease(&s);
    return buf;
  }
  void Transform(const SUTransformation& t) {
    for (double v : t.values) out_ << " " << v;
    out_ << "\n";
  }
  // Groups recurse with two more spaces of indent; instances print only their name and transform,
  // and their contents show up through the definitions' counts.
  void Entities(SUEntitiesRef e, const std::string& indent) {
    size_t n = 0;
    SUEntitiesGetNumGroups(e, &n);
    std::vector<SUGroupRef> groups(n);
    if (n) SUEntitiesGetGroups(e, n, groups.data(), &n);
    for (SUGroupRef g : groups) {
      SUStringRef name = SU_INVALID;
      SUStringCreate(&name);
      SUGroupGetName(g, &name);
      SUTransformation t{};
      SUGroupGetTransform(g, &t);
      out_ << indent << "group " << Text(name);
      Transform(t);
      SUEntitiesRef inside = SU_INVALID;
      SUGroupGetEntities(g, &inside);
      Entities(inside, indent + "  ");
    }
    SUEntitiesGetNumInstances(e, &n);
    std::vector<SUComponentInstanceRef> instances(n);
    if (n) SUEntitiesGetInstances(e, n, instances.data(), &n);
    for (SUComponentInstanceRef i : instances) {
      SUStringRef name = SU_INVALID;
      SUStringCreate(&name);
      SUComponentInstanceGetName(i, &name);
      SUTransformation t{};
      SUComponentInstanceGetTransform(i, &t);
      out_ << indent << "instance " << Text(name);
      Transform(t);
    }
  }
  void Material(SUMaterialRef m) {
    SUStringRef name = SU_INVALID;
    SUStringCreate(&name);
    SUMaterialGetName(m, &name);
    SUColor c{};
    double opacity = 0;
    SUMaterialGetColor(m, &c);
    SUMaterialGetOpacity(m, &opacity);
    out_ << "material " << Text(name) << " " << int(c.red) << "," << int(c.green) << "," << int(c.blue) << " "
         << opacity;
    SUTextureRef tex = SU_INVALID;
    // A texture is recorded by its size and a hash of the written file's bytes, so images can be
    // compared without keeping them; std::hash values are only compared within one process.
    if (SUMaterialGetTexture(m, &tex) == SU_ERROR_NONE) {
      size_t w = 0, h = 0;
      double s = 0, t = 0;
      SUTextureGetDimensions(tex, &w, &h, &s, &t);
      SUTextureWriteToFile(tex, scratch_.c_str());
      std::ifstream f(scratch_, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      out_ << " texture " << w << "x" << h << " image " << std::hash<std::string>()(bytes);
    }
    out_ << "\n";
  }
  SUModelRef model_;
  std::string scratch_;
  std::ostringstream out_;
};

TEST_F(Materials, ASavedAndReloadedSceneExportsTheSame) {
  // Everything the export reads off materials and groups must survive the scene file:
  // the diffuse map with its tiling and crop, opacity, both sides of a double-sided
  // material, and the group head's box (without it the group has no size and is left out).
  StdMat2* textured = Named(L"Textured", Color(1.0f, 0.5f, 0.0f));
  textured->SetOpacity(0.75f, 0);
  BitmapTex* tex = NewDefaultBitmapTex();
  tex->SetMapName(std::filesystem::path(HalfImage(200, 100, "half.png")).wstring().c_str());
  tex->GetUVGen()->SetUScale(2.0f, 0);
  tex->GetUVGen()->SetVScale(3.0f, 0);
  IParamBlock2* pb = tex->GetParamBlock(0);
  pb->SetValue(bmtex_clipu, 0, 0.5f);
  pb->SetValue(bmtex_clipw, 0, 0.5f);
  pb->SetValue(bmtex_apply, 0, 1);
  textured->SetSubTexmap(1, tex);
  INode* a = Square(textured);
  auto* ds = new DoubleSidedMtl();
  ds->SetName(L"Two sides");
  ds->SetSubMtl(0, Named(L"Outside", Color(0, 0, 1)));
  ds->SetSubMtl(1, Named(L"Inside", Color(0, 1, 0)));
  INode* b = Square(ds);
  Matrix3 tm;
  tm.SetTrans(Point3(30, 0, 0));
  // Moves the second square 30 along x so the two group members sit apart.
  b->SetNodeTM(0, tm);
  MakeGroup({a, b}, L"Pair");
  CallSu(5, {FPValue::Int(32)});

  ASSERT_EQ(Export(), 1);
  std::string before = ModelText(model, Path("texture.jpg"))();
  // These checks keep the later comparison from passing on two empty descriptions.
  ASSERT_NE(before.find("group Pair"), std::string::npos) << before;
  ASSERT_NE(before.find("texture 32x32"), std::string::npos) << before;
  std::vector<uint8_t> scene;
  std::string error;
  ASSERT_TRUE(HostSaveScene(scene, error)) << error;
  HostResetScene();
  // The reset comes before the load, so the second export sees only the loaded scene.
  ASSERT_TRUE(HostLoadScene(scene.data(), scene.size(), error)) << error;
  ASSERT_EQ(Export(), 1);
  EXPECT_EQ(ModelText(model, Path("texture.jpg"))(), before);
  // Saving what was loaded gives the same scene file.
  std::vector<uint8_t> again;
  ASSERT_TRUE(HostSaveScene(again, error)) << error;
  EXPECT_EQ(again, scene);
}

// Two files made together must differ, exist on disk, grant nothing to group or others, and be
// deleted when their TempFile objects leave scope.
TEST(TempFileTest, FilesAreFreshPrivateAndGoneAfterUse) {
  std::wstring first, second;
  {
    TempFile a(L".jpg"), b(L".jpg");
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    first = a.path();
    second = b.path();
    EXPECT_NE(first, second);
    EXPECT_TRUE(std::filesystem::exists(first));
    auto perms = std::filesystem::status(first).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
  }
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));
}

}  // namespace
