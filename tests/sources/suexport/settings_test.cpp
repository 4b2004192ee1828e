// Units, camera, materials and the down-save of model files.
#include <fstream>

#include "suexport_fixture.h"
#include "stdmat.h"

using namespace sutest;

namespace {

class Settings : public SuExportTest {
 protected:
  // Reads one integer from the options provider named "UnitsOptions" of the model loaded by the
  // last Export. out starts at -1, so -1 comes back whenever the read leaves it unwritten. The
  // typed value is created and released here, while the manager and provider refs are only
  // borrowed from the model.
  int32_t UnitOption(const char* key) {
    SUOptionsManagerRef om = SU_INVALID;
    SUModelGetOptionsManager(model, &om);
    SUOptionsProviderRef p = SU_INVALID;
    SUOptionsManagerGetOptionsProviderByName(om, "UnitsOptions", &p);
    SUTypedValueRef v = SU_INVALID;
    SUTypedValueCreate(&v);
    SUOptionsProviderGetValue(p, key, &v);
    int32_t out = -1;
    SUTypedValueGetInt32(v, &out);
    SUTypedValueRelease(&v);
    return out;
  }
};

// Each system unit type maps to one code shared by the length, area and volume units: feet and
// miles both give 1, metres and kilometres both give 4. The 2-unit x offset is expected in inches,
// so metres gives 2 × 39.37008 = 78.74016.
TEST_F(Settings, UnitsFollowTheSystemUnitType) {
  struct Case {
    int type;
    int code;
    float factor;
  };
  const Case cases[] = {{UNITS_INCHES, 0, 1.0f},          {UNITS_FEET, 1, 12.0f},
                        {UNITS_MILES, 1, 63360.0f},       {UNITS_MILLIMETERS, 2, 0.03937008f},
                        {UNITS_CENTIMETERS, 3, 0.39370078f}, {UNITS_METERS, 4, 39.37008f},
                        {UNITS_KILOMETERS, 4, 39370.08f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The scene is reset for every case so that Instances(Root())[0] is this case's box and not
    // one left from an earlier case.
    HostResetScene();
    SetSystemUnitInfo(c.type, 1.0f);
    INode* n = CreateObjectNode(MakeBox(1, 1, 1), L"Box");
    Matrix3 tm;
    tm.SetTrans(Point3(2, 0, 0));
    n->SetNodeTM(0, tm);
    // values[12] is the x translation, the same slot Apply reads for x.
    ASSERT_EQ(Export(), 1);
    EXPECT_EQ(UnitOption("LengthFormat"), 0);
    for (const char* key : {"LengthUnit", "AreaUnit", "VolumeUnit"}) EXPECT_EQ(UnitOption(key), c.code) << key;
    // The translation is written in inches.
    EXPECT_FLOAT_EQ(static_cast<float>(TransformOf(Instances(Root())[0]).values[12]), 2.0f * c.factor);
  }
}

// The camera row 3 is (0, -100, 50) in metres, so it should come back as -100 × 39.37008 =
// -3937.008 and 50 × 39.37008 = 1968.504 inches. Row 2 is (0, -1, 0), and the test expects target
// - pos along +y.
TEST_F(Settings, CameraIsTheActiveViewportsInInches) {
  SetSystemUnitInfo(UNITS_METERS, 1.0f);
  HostViewExp& view = GetHostInterface()->ActiveView();
  Matrix3 saved = view.gw.cameraTM;
  Matrix3 cam;
  cam.SetRow(0, Point3(1, 0, 0));
  cam.SetRow(1, Point3(0, 0, 1));
  cam.SetRow(2, Point3(0, -1, 0));
  cam.SetRow(3, Point3(0, -100, 50));
  view.gw.cameraTM = cam;
  CreateObjectNode(MakeBox(1, 1, 1), L"Box");
  int r = Export();
  // The viewport's camera is restored before the ASSERT, because a failed ASSERT returns at once
  // and would otherwise leave the altered camera to later tests.
  view.gw.cameraTM = saved;
  ASSERT_EQ(r, 1);
  SUCameraRef camera = SU_INVALID;
  SUModelGetCamera(model, &camera);
  SUPoint3D pos{}, target{};
  SUVector3D up{};
  SUCameraGetOrientation(camera, &pos, &target, &up);
  EXPECT_NEAR(pos.y, -3937.008, 1e-3);
  EXPECT_NEAR(pos.z, 1968.504, 1e-3);
  EXPECT_NEAR(target.y - pos.y, 1.0, 1e-6);  // one unit along the view, not scaled
  EXPECT_EQ(up.z, 1.0);
  double fov = 0;
  SUCameraGetPerspectiveFrustumFOV(camera, &fov);
  EXPECT_NEAR(fov, 45.0, 1e-4);
}

// Two nodes share one material, so the export must write exactly one. The diffuse green of 0.5 is
// expected as 127, not 128, so 127.5 is not rounded up.
TEST_F(Settings, MaterialsAreMadeOncePerExport) {
  Mtl* m = NewDefaultStdMat();
  m->SetName(L"Orange");
  m->SetDiffuse(Color(1.0f, 0.5f, 0.0f));
  // Box heights are 10 plus the name's first code unit, so 75 for A and 76 for B.
  for (const wchar_t* name : {L"A", L"B"}) CreateObjectNode(MakeBox(10, 10, 10 + name[0]), name)->SetMtl(m);
  ASSERT_EQ(Export(), 1);
  size_t n = 0;
  SUModelGetNumMaterials(model, &n);
  ASSERT_EQ(n, 1u);
  SUMaterialRef mat = SU_INVALID;
  SUModelGetMaterials(model, 1, &mat, &n);
  SUColor c{};
  SUMaterialGetColor(mat, &c);
  EXPECT_EQ(c.red, 255);
  EXPECT_EQ(c.green, 127);
  EXPECT_EQ(c.blue, 0);
  EXPECT_EQ(c.alpha, 255);
  // Both sides of the first definition's first face must point at the single written material.
  SUFaceRef face = Faces(EntitiesOf(Definitions()[0]))[0];
  SUMaterialRef front = SU_INVALID, back = SU_INVALID;
  SUFaceGetFrontMaterial(face, &front);
  SUFaceGetBackMaterial(face, &back);
  EXPECT_EQ(front.ptr, mat.ptr);
  EXPECT_EQ(back.ptr, mat.ptr);

  CallSu(1, {FPValue::Int(1)});  // ignoreMat
  ASSERT_EQ(Export(), 1);
  SUModelGetNumMaterials(model, &n);
  // TearDown sets function 1 back to 0, so this setting does not reach later tests.
  EXPECT_EQ(n, 0u);
}

// Function 10 takes a path and answers with a bool. A version-21 file is rewritten to major 8, a
// second call or an already version-8 file keeps major 8, and a missing or non-model file gives
// false.
TEST_F(Settings, LowVerRewritesNewerFilesOnly) {
  // Writes an empty model at version v into the test's folder and returns its path.
  auto save = [&](const std::string& name, SUModelVersion v) {
    SUModelRef m = SU_INVALID;
    SUModelCreate(&m);
    SUModelSaveToFileWithVersion(m, Path(name).c_str(), v);
    SUModelRelease(&m);
    return Path(name);
  };
  // Gives -1 when the file cannot be loaded as a model.
  auto major = [&](const std::string& path) {
    SUModelRef m = SU_INVALID;
    int ma = 0, mi = 0, b = 0;
    if (SUModelCreateFromFile(&m, path.c_str()) != SU_ERROR_NONE) return -1;
    SUModelGetVersion(m, &ma, &mi, &b);
    SUModelRelease(&m);
    return ma;
  };
  auto lowVer = [](const std::string& path) {
    return CallSu(10, {FPValue::String(std::filesystem::path(path).wstring())}).b;
  };
  std::string newer = save("2021.skp", SUModelVersion_SU2021);
  ASSERT_EQ(major(newer), 21);
  EXPECT_TRUE(lowVer(newer));
  EXPECT_EQ(major(newer), 8);
  // The write time shows that the second call returns true without writing the file again.
  auto before = std::filesystem::last_write_time(newer);
  EXPECT_TRUE(lowVer(newer));  // already old enough: left alone
  EXPECT_EQ(std::filesystem::last_write_time(newer), before);

  std::string old = save("su8.skp", SUModelVersion_SU8);
  EXPECT_TRUE(lowVer(old));
  EXPECT_EQ(major(old), 8);

  EXPECT_FALSE(lowVer(Path("missing.skp")));
  std::ofstream(Path("text.skp")) << "not a model";
  EXPECT_FALSE(lowVer(Path("text.skp")));
  // The failed call on the missing path must not create that file.
  EXPECT_FALSE(std::filesystem::exists(Path("missing.skp")));
}

}  // namespace
