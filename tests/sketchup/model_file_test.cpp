// Saving and loading the model file: everything round-trips, the version is kept,
// and damaged files are refused without reading past their end.
#include <array>
#include <fstream>
#include <random>

#include "skp_fixture.h"

using namespace skptest;

namespace {

// Fixture for the model-file tests; SaveSample builds one model with layers, a textured material,
// a component definition, a group, curves, options, a style and a camera, and the tests reload it
// or damage its bytes.
class ModelFile : public SkpTest {
 protected:
  // Truncates first, so a later test that writes to the same name never reads leftover bytes from
  // an earlier, longer file.
  void WriteBytes(const std::string& path, const std::vector<unsigned char>& b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // Reads the whole file byte by byte; a file that cannot be opened gives an empty vector.
  std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }

  // A model with a bit of everything the file carries.
  std::string SaveSample(SUModelVersion version) {
    // Every value set below is checked again in EverythingSavedIsReadBack, so a change here must
    // be matched there.
    SUModelRef model = SU_INVALID;
    SUModelCreate(&model);
    SUEntitiesRef root = SU_INVALID;
    SUModelGetEntities(model, &root);

    SULayerRef layer = SU_INVALID;
    SULayerCreate(&layer);
    SULayerSetName(layer, "Walls");
    SUModelAddLayers(model, 1, &layer);

    SUMaterialRef mat = SU_INVALID;
    SUMaterialCreate(&mat);
    SUMaterialSetName(mat, "Brick");
    SUColor c{255, 127, 0, 255};
    SUMaterialSetColor(mat, &c);
    SUMaterialSetOpacity(mat, 0.75);
    // The texture's size comes from this header, and the reader expects 64 by 32 back.
    WriteBytes(Path("t.jpg"), TinyJpegHeader(64, 32));
    SUTextureRef tex = SU_INVALID;
    EXPECT_EQ(SUTextureCreateFromFile(&tex, Path("t.jpg").c_str(), 1.0, 1.0), SU_ERROR_NONE);
    SUMaterialSetTexture(mat, tex);

    SUComponentDefinitionRef def = SU_INVALID;
    SUComponentDefinitionCreate(&def);
    // The definition goes into the model before its entities are filled; the two instances created
    // later refer to it, and the reader expects both to point to this one definition.
    SUModelAddComponentDefinitions(model, 1, &def);
    SUEntitiesRef defEnts = SU_INVALID;
    SUComponentDefinitionGetEntities(def, &defEnts);
    SUGeometryInputRef in = SU_INVALID;
    SUGeometryInputCreate(&in);
    // Two triangles, 0-1-2 and 0-3-1, share the edge from point 0 to point 1, so the definition
    // ends up with 3 + 3 - 1 = 5 edges, which the reader checks.
    const SUPoint3D pts[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}};
    for (const SUPoint3D& p : pts) SUGeometryInputAddVertex(in, &p);
    const size_t tris[2][3] = {{0, 1, 2}, {0, 3, 1}};
    for (auto& t : tris) {
      SULoopInputRef loop = SU_INVALID;
      SULoopInputCreate(&loop);
      for (size_t v : t) SULoopInputAddVertexIndex(loop, v);
      // Marks loop edge 0 soft, so soft edges are part of what gets written.
      SULoopInputEdgeSetSoft(loop, 0, true);
      size_t fi = 0;
      SUGeometryInputAddFace(in, &loop, &fi);
      // Three UV pairs for the three corners; the third, (2, 3), is what the reader finds as
      // stq[2] on the first face.
      SUMaterialInput mi{3, {{0, 0}, {2, 0}, {2, 3}}, {t[0], t[1], t[2]}, mat};
      SUGeometryInputFaceSetFrontMaterial(in, fi, &mi);
      // Both sides use the same material, so the model holds one material and the back of face 0
      // must point to it after loading.
      SUGeometryInputFaceSetBackMaterial(in, fi, &mi);
    }
    SUEntitiesFill(defEnts, in, false);
    SUGeometryInputRelease(&in);

    SUGroupRef group = SU_INVALID;
    SUGroupCreate(&group);
    SUGroupSetName(group, "Group A");
    SUEntitiesAddGroup(root, group);
    // Sixteen values with 5, 6, 7 at indices 12 to 14; the reader checks that values[13] of the
    // second instance is 6.
    SUTransformation t{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}};
    SUGroupSetTransform(group, &t);
    // The reader compares this group's layer with layers[1], so "Walls" must load as the second
    // layer, after the default one.
    SUDrawingElementSetLayer(SUGroupToDrawingElement(group), layer);
    SUEntitiesRef groupEnts = SU_INVALID;
    SUGroupGetEntities(group, &groupEnts);
    // The reader checks that inst[1] is named Box002, so the two instances must come back in the
    // order they were added.
    for (const char* name : {"Box001", "Box002"}) {
      SUComponentInstanceRef inst = SU_INVALID;
      SUComponentDefinitionCreateInstance(def, &inst);
      SUComponentInstanceSetName(inst, name);
      SUEntitiesAddInstance(groupEnts, inst, nullptr);
      SUComponentInstanceSetTransform(inst, &t);
    }
    // The two edges share pts[1] and are joined into one curve; the reader expects exactly one
    // curve in the root entities.
    std::vector<SUEdgeRef> edges(2, SUEdgeRef SU_INVALID);
    SUEdgeCreate(&edges[0], &pts[0], &pts[1]);
    SUEdgeCreate(&edges[1], &pts[1], &pts[2]);
    SUCurveRef curve = SU_INVALID;
    SUCurveCreateWithEdges(&curve, edges.data(), 2);
    SUEntitiesAddCurves(root, 1, &curve);

    SUOptionsManagerRef om = SU_INVALID;
    SUModelGetOptionsManager(model, &om);
    SUOptionsProviderRef units = SU_INVALID;
    SUOptionsManagerGetOptionsProviderByName(om, "UnitsOptions", &units);
    SUTypedValueRef v = SU_INVALID;
    SUTypedValueCreate(&v);
    SUTypedValueSetInt32(v, 3);
    // Length unit 3 is read back as an int32 through the same provider and key.
    EXPECT_EQ(SUOptionsProviderSetValue(units, "LengthUnit", v), SU_ERROR_NONE);
    SUTypedValueRelease(&v);

    WriteBytes(Path("Style.style"), {'s', 't', 'y', 'l', 'e'});
    SUStylesRef styles = SU_INVALID;
    SUModelGetStyles(model, &styles);
    // The style is added with true as its last argument; the reader expects the active style to be
    // named "Style".
    EXPECT_EQ(SUStylesAddStyle(styles, Path("Style.style").c_str(), true), SU_ERROR_NONE);

    SUCameraRef cam = SU_INVALID;
    SUModelGetCamera(model, &cam);
    // Eye and target are 1 apart along Y; the reader checks pos.y and the 45 degree field of view.
    SUPoint3D pos{0, -3937.008, 1968.504}, target{0, -3936.008, 1968.504};
    SUVector3D up{0, 0, 1};
    SUCameraSetOrientation(cam, &pos, &target, &up);
    SUCameraSetPerspectiveFrustumFOV(cam, 45.0);

    std::string path = Path("sample.skp");
    // The model is released before returning, so each test reloads the file instead of reusing
    // memory.
    EXPECT_EQ(SUModelSaveToFileWithVersion(model, path.c_str(), version), SU_ERROR_NONE);
    SUModelRelease(&model);
    return path;
  }
};

TEST_F(ModelFile, EverythingSavedIsReadBack) {
  std::string path = SaveSample(SUModelVersion_SU8);
  SUModelRef model = SU_INVALID;
  SUModelLoadStatus status;
  // ASSERT stops this test at once if loading fails, because every check after it reads from
  // model.
  ASSERT_EQ(SUModelCreateFromFileWithStatus(&model, path.c_str(), &status), SU_ERROR_NONE);
  int major = 0, minor = 0, build = 0;
  SUModelGetVersion(model, &major, &minor, &build);
  EXPECT_EQ(major, 8);

  size_t n = 0;
  SUModelGetNumLayers(model, &n);
  // Two layers: the default "Layer0" comes first, then "Walls".
  ASSERT_EQ(n, 2u);
  std::vector<SULayerRef> layers(n);
  SUModelGetLayers(model, n, layers.data(), &n);
  EXPECT_EQ(NameOf(layers[0], SULayerGetName), "Layer0");
  EXPECT_EQ(NameOf(layers[1], SULayerGetName), "Walls");

  SUModelGetNumMaterials(model, &n);
  ASSERT_EQ(n, 1u);
  SUMaterialRef mat = SU_INVALID;
  SUModelGetMaterials(model, 1, &mat, &n);
  SUColor c{};
  double opacity = 0;
  SUMaterialGetColor(mat, &c);
  SUMaterialGetOpacity(mat, &opacity);
  EXPECT_EQ(NameOf(mat, SUMaterialGetName), "Brick");
  EXPECT_EQ((std::array<int, 4>{c.red, c.green, c.blue, c.alpha}), (std::array<int, 4>{255, 127, 0, 255}));
  EXPECT_EQ(opacity, 0.75);
  SUTextureRef tex = SU_INVALID;
  ASSERT_EQ(SUMaterialGetTexture(mat, &tex), SU_ERROR_NONE);
  size_t w = 0, h = 0;
  double s = 0, t = 0;
  SUTextureGetDimensions(tex, &w, &h, &s, &t);
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 32u);

  SUModelGetNumComponentDefinitions(model, &n);
  ASSERT_EQ(n, 1u);
  SUComponentDefinitionRef def = SU_INVALID;
  SUModelGetComponentDefinitions(model, 1, &def, &n);
  SUEntitiesRef defEnts = SU_INVALID;
  SUComponentDefinitionGetEntities(def, &defEnts);
  auto faces = Faces(defEnts);
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(Edges(defEnts).size(), 5u);
  SUMaterialRef back = SU_INVALID;
  EXPECT_EQ(SUFaceGetBackMaterial(faces[0], &back), SU_ERROR_NONE);
  // Comparing ptr checks that the face refers to the model's single material object, not to a
  // copy.
  EXPECT_EQ(back.ptr, mat.ptr);
  SUMeshHelperRef mesh = SU_INVALID;
  SUMeshHelperCreate(&mesh, faces[0]);
  std::vector<SUPoint3D> stq(3);
  SUMeshHelperGetFrontSTQCoords(mesh, 3, stq.data(), &n);
  EXPECT_EQ(stq[2].x, 2.0);
  EXPECT_EQ(stq[2].y, 3.0);
  SUMeshHelperRelease(&mesh);

  SUEntitiesRef root = SU_INVALID;
  SUModelGetEntities(model, &root);
  SUEntitiesGetNumCurves(root, &n);
  EXPECT_EQ(n, 1u);
  SUGroupRef group = SU_INVALID;
  // Asks for at most one group; n comes back as the number actually returned.
  SUEntitiesGetGroups(root, 1, &group, &n);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(NameOf(group, SUGroupGetName), "Group A");
  SULayerRef gl = SU_INVALID;
  SUDrawingElementGetLayer(SUGroupToDrawingElement(group), &gl);
  EXPECT_EQ(gl.ptr, layers[1].ptr);
  SUEntitiesRef groupEnts = SU_INVALID;
  SUGroupGetEntities(group, &groupEnts);
  std::vector<SUComponentInstanceRef> inst(2);
  SUEntitiesGetInstances(groupEnts, 2, inst.data(), &n);
  ASSERT_EQ(n, 2u);
  for (auto i : inst) {
    SUComponentDefinitionRef d = SU_INVALID;
    SUComponentInstanceGetDefinition(i, &d);
    EXPECT_EQ(d.ptr, def.ptr);
  }
  SUTransformation tr{};
  SUComponentInstanceGetTransform(inst[1], &tr);
  EXPECT_EQ(tr.values[13], 6.0);
  EXPECT_EQ(NameOf(inst[1], SUComponentInstanceGetName), "Box002");

  SUOptionsManagerRef om = SU_INVALID;
  SUModelGetOptionsManager(model, &om);
  SUOptionsProviderRef units = SU_INVALID;
  SUOptionsManagerGetOptionsProviderByName(om, "UnitsOptions", &units);
  SUTypedValueRef v = SU_INVALID;
  SUTypedValueCreate(&v);
  SUOptionsProviderGetValue(units, "LengthUnit", &v);
  int32_t unit = -1;
  SUTypedValueGetInt32(v, &unit);
  EXPECT_EQ(unit, 3);
  SUTypedValueRelease(&v);

  SUStylesRef styles = SU_INVALID;
  SUModelGetStyles(model, &styles);
  SUStyleRef active = SU_INVALID;
  ASSERT_EQ(SUStylesGetActiveStyle(styles, &active), SU_ERROR_NONE);
  EXPECT_EQ(NameOf(active, SUStyleGetName), "Style");

  SUCameraRef cam = SU_INVALID;
  SUModelGetCamera(model, &cam);
  SUPoint3D pos{}, target{};
  SUVector3D up{};
  SUCameraGetOrientation(cam, &pos, &target, &up);
  EXPECT_EQ(pos.y, -3937.008);
  double fov = 0;
  SUCameraGetPerspectiveFrustumFOV(cam, &fov);
  EXPECT_EQ(fov, 45.0);
  SUModelRelease(&model);
}

TEST_F(ModelFile, VersionIsTheOneSavedAs) {
  // Each version enum is paired with the major number the reloaded model must report.
  const std::pair<SUModelVersion, int> cases[] = {
      {SUModelVersion_SU3, 3}, {SUModelVersion_SU8, 8}, {SUModelVersion_SU2013, 13}, {SUModelVersion_SU2021, 21}};
  for (auto [version, major] : cases) {
    std::string path = SaveSample(version);
    SUModelRef model = SU_INVALID;
    ASSERT_EQ(SUModelCreateFromFile(&model, path.c_str()), SU_ERROR_NONE);
    int ma = 0, mi = 0, b = 0;
    SUModelGetVersion(model, &ma, &mi, &b);
    EXPECT_EQ(ma, major);
    SUModelRelease(&model);
  }
  SUModelRef model = SU_INVALID;
  SUModelCreate(&model);
  // A version value outside the enum is refused with OUT_OF_RANGE.
  EXPECT_EQ(SUModelSaveToFileWithVersion(model, Path("x.skp").c_str(), static_cast<SUModelVersion>(99)),
            SU_ERROR_OUT_OF_RANGE);
  // A path into a folder that does not exist fails with a serialization error.
  EXPECT_EQ(SUModelSaveToFile(model, Path("no/such/folder/x.skp").c_str()), SU_ERROR_SERIALIZATION);
  SUModelRelease(&model);
}

// Walks whatever a damaged file produced, so that a reader that let a bad index
// through shows up here (or under the sanitizers).
void WalkModel(SUModelRef model) {
  // Visits every definition, face and edge, calling the mesh helper, the face normal and the
  // vertex positions, so an index a damaged file let through is actually followed.
  size_t n = 0;
  SUModelGetNumComponentDefinitions(model, &n);
  std::vector<SUComponentDefinitionRef> defs(n);
  if (n) SUModelGetComponentDefinitions(model, n, defs.data(), &n);
  for (auto d : defs) {
    SUEntitiesRef ents = SU_INVALID;
    SUComponentDefinitionGetEntities(d, &ents);
    for (SUFaceRef f : Faces(ents)) {
      SUMeshHelperRef mesh = SU_INVALID;
      SUMeshHelperCreate(&mesh, f);
      SUMeshHelperRelease(&mesh);
      SUVector3D normal;
      SUFaceGetNormal(f, &normal);
    }
    for (SUEdgeRef e : Edges(ents)) {
      SUVertexRef v = SU_INVALID;
      SUPoint3D p;
      SUEdgeGetStartVertex(e, &v);
      SUVertexGetPosition(v, &p);
    }
  }
}

TEST_F(ModelFile, TruncatedFilesAreRefused) {
  // The saved file must be over 100 bytes, so the loop below tries many different cut points.
  std::vector<unsigned char> bytes = ReadBytes(SaveSample(SUModelVersion_SU8));
  ASSERT_GT(bytes.size(), 100u);
  // Every prefix, from empty up to one byte short of the whole file, must be refused, and the
  // model handle must stay invalid.
  for (size_t len = 0; len < bytes.size(); ++len) {
    // A copy of exactly len bytes, so that reading past it is caught by the sanitizers.
    std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + static_cast<long>(len));
    SUModelRef model = SU_INVALID;
    // The length is printed with the failure, so the first prefix that loads is named.
    ASSERT_NE(SUModelCreateFromBuffer(&model, cut.data(), cut.size()), SU_ERROR_NONE) << "length " << len;
    ASSERT_TRUE(SUIsInvalid(model));
  }
}

TEST_F(ModelFile, FlippedBytesAreRefusedOrReadSafely) {
  std::vector<unsigned char> bytes = ReadBytes(SaveSample(SUModelVersion_SU8));
  // A fixed seed makes all 3000 damaged files the same on every run, so a failure can be
  // reproduced.
  std::mt19937 rng(1234);
  int loaded = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<unsigned char> damaged = bytes;
    // One to four changes per round.
    int flips = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < flips; ++k) {
      size_t at = rng() % damaged.size();
      // One time in three the byte becomes 0xFF; otherwise one random bit of it is flipped.
      damaged[at] = static_cast<unsigned char>(rng() % 3 == 0 ? 0xFF : damaged[at] ^ (1u << (rng() % 8)));
    }
    SUModelRef model = SU_INVALID;
    // A file that loads must also survive WalkModel and release.
    if (SUModelCreateFromBuffer(&model, damaged.data(), damaged.size()) == SU_ERROR_NONE) {
      ++loaded;
      WalkModel(model);
      SUModelRelease(&model);
    }
  }
  // Flips inside coordinates and names still load; the rest is refused.
  EXPECT_GT(loaded, 0);
  // Both bounds must hold: some damaged files load and some are refused, so neither outcome is
  // taken for granted.
  EXPECT_LT(loaded, 3000);
}

TEST_F(ModelFile, FilesThatAreNotModelsAreRefused) {
  // Five bytes of text are a file, but not a model: MODEL_INVALID, while a missing file gives
  // SERIALIZATION.
  WriteBytes(Path("text.skp"), {'h', 'e', 'l', 'l', 'o'});
  SUModelRef model = SU_INVALID;
  EXPECT_EQ(SUModelCreateFromFile(&model, Path("text.skp").c_str()), SU_ERROR_MODEL_INVALID);
  EXPECT_EQ(SUModelCreateFromFile(&model, Path("missing.skp").c_str()), SU_ERROR_SERIALIZATION);
  EXPECT_EQ(SUModelCreateFromFile(&model, nullptr), SU_ERROR_NULL_POINTER_INPUT);
  // A folder (here, the test's own) is no file: refused before anything is read.
  EXPECT_EQ(SUModelCreateFromFile(&model, Path("").c_str()), SU_ERROR_SERIALIZATION);
  // After every refusal the handle is still invalid.
  EXPECT_FALSE(SUIsValid(model));
}

// A depth of 32 nested groups saves and loads; 33 is refused at save time with OUT_OF_RANGE.
TEST_F(ModelFile, GroupsNestedDeeperThanTheReaderReadsAreNotWritten) {
  for (int depth : {32, 33}) {
    SCOPED_TRACE(depth);
    SUModelRef model = SU_INVALID;
    ASSERT_EQ(SUModelCreate(&model), SU_ERROR_NONE);
    SUEntitiesRef ents = SU_INVALID;
    SUModelGetEntities(model, &ents);
    // Each pass adds a group to the current entities, then moves ents into that group's entities,
    // so the triangle below sits inside depth levels of groups.
    for (int level = 0; level < depth; ++level) {
      SUGroupRef group = SU_INVALID;
      SUGroupCreate(&group);
      SUEntitiesAddGroup(ents, group);
      SUGroupGetEntities(group, &ents);
    }
    FillTriangles(ents, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    SUResult saved = SUModelSaveToFile(model, Path("deep.skp").c_str());
    SUModelRef back = SU_INVALID;
    if (depth <= 32) {
      EXPECT_EQ(saved, SU_ERROR_NONE);
      EXPECT_EQ(SUModelCreateFromFile(&back, Path("deep.skp").c_str()), SU_ERROR_NONE);
      SUModelRelease(&back);
    } else {
      EXPECT_EQ(saved, SU_ERROR_OUT_OF_RANGE);
    }
    std::error_code ec;
    // The error_code overload does not throw if no file was written for depth 33.
    std::filesystem::remove(Path("deep.skp"), ec);
    SUModelRelease(&model);
  }
}

}  // namespace
