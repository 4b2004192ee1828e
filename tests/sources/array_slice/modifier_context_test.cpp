// K_Array and K_Slice applied through a modifier context that is not the identity: the
// context's axes choose the directions, while its translation and scale change neither
// where the copies and cuts fall nor how far apart they are (object units).
#include <gtest/gtest.h>

#include "support/plugin_classes.h"

#include <cmath>
#include <set>

#include "hostprims.h"
#include "iparamb2.h"
#include "object.h"

namespace {

// A box 4 along object X, 2 along Y, 1 high (or `lengthX` along X), minimum corner at the origin.
PolyObject* BoxAtOrigin(float lengthX = 4.0f) {
  PolyObject* obj = MakeBoxObject(2.0f, lengthX, 1.0f, 1, 1, 1);
  obj->mm.Transform(TransMatrix(Point3(lengthX / 2, 1.0f, 0.0f)));
  return obj;
}

const float kQuarter = 1.5707963267948966f;

struct ContextRow {
  const char* name;
  Matrix3 tm;  // object space to context space
  bool turned;  // the context's X runs along object -Y, its Y along object +X
};

std::vector<ContextRow> ContextRows() {
  return {
      {"identity", Matrix3(), false},
      {"moved", TransMatrix(Point3(100.0f, 50.0f, -7.0f)), false},
      {"scaled and moved", ScaleMatrix(Point3(2.5f, 2.5f, 2.5f)) * TransMatrix(Point3(3.0f, 4.0f, 5.0f)), false},
      {"turned a quarter", RotateZMatrix(kQuarter), true},
      {"turned, scaled and moved",
       RotateZMatrix(kQuarter) * ScaleMatrix(Point3(3.0f, 3.0f, 3.0f)) * TransMatrix(Point3(7.0f, -5.0f, 2.0f)), true},
  };
}

// Runs the modifier on the object with the context the host would give it: the matrix and
// the object's box in context space.
void ModifyInContext(Modifier* mod, PolyObject* obj, const Matrix3& tm) {
  Matrix3 ctm = tm;
  Box3 box = obj->mm.getBoundingBox() * tm;
  ModContext mc(&ctm, &box, nullptr);
  ObjectState os(obj);
  mod->ModifyObject(0, mc, &os, nullptr);
  ASSERT_EQ(os.obj, obj) << "a poly object is modified in place";
}

void SetFloat(Modifier* mod, const wchar_t* name, float value) {
  IParamBlock2* pb = mod->GetParamBlock(0);
  ASSERT_TRUE(pb->SetValue(plugin_test::ParamNamed(pb, name), 0, value));
}

void SetInt(Modifier* mod, const wchar_t* name, int value) {
  IParamBlock2* pb = mod->GetParamBlock(0);
  ASSERT_TRUE(pb->SetValue(plugin_test::ParamNamed(pb, name), 0, value));
}

// 2.5 copies 10 apart with the human rule: along the context's X the run covers the box's
// start to 22 units past it in an unturned context (cut at 24 - 4 / 2), and in a turned one,
// where the box is 2 deep along that axis, it reaches 19 units along object -Y
// (cut at -2 + 30 - 8 - 1 in context X, the box starting at -2).
TEST(ModifierContext, ArrayRunsAlongTheContextAxisInObjectUnits) {
  for (const ContextRow& row : ContextRows()) {
    SCOPED_TRACE(row.name);
    Modifier* mod = plugin_test::CreateNamed<Modifier>(L"K_Array");
    ASSERT_NE(mod, nullptr);
    SetFloat(mod, L"numx", 2.5f);
    SetFloat(mod, L"numy", 1.0f);
    SetFloat(mod, L"ofsx", 10.0f);
    SetInt(mod, L"useGap", 0);
    SetInt(mod, L"human", 1);
    PolyObject* obj = BoxAtOrigin();
    ModifyInContext(mod, obj, row.tm);
    const Box3 out = obj->mm.getBoundingBox();
    const Box3 expected = row.turned ? Box3(Point3(0, -19, 0), Point3(4, 2, 1)) : Box3(Point3(0, 0, 0), Point3(22, 2, 1));
    EXPECT_NEAR(Length(out.pmin - expected.pmin), 0.0f, 1e-3f) << out.pmin.x << " " << out.pmin.y;
    EXPECT_NEAR(Length(out.pmax - expected.pmax), 0.0f, 1e-3f) << out.pmax.x << " " << out.pmax.y;
    obj->DeleteMe();
    mod->DeleteMe();
  }
}

// A 10 x 2 x 1 box cut in two along the context's X and in five along its Y: the cuts
// halve the 2-unit side and fifth the 10-unit side when the context is turned, and the
// other way round when it is not.
TEST(ModifierContext, SliceCutsEvenlyAcrossTheContextAxes) {
  for (const ContextRow& row : ContextRows()) {
    SCOPED_TRACE(row.name);
    Modifier* mod = plugin_test::CreateNamed<Modifier>(L"K_Slice");
    ASSERT_NE(mod, nullptr);
    SetInt(mod, L"segx", row.turned ? 2 : 5);
    SetInt(mod, L"segy", row.turned ? 5 : 2);
    SetInt(mod, L"segz", 1);
    PolyObject* obj = BoxAtOrigin(10.0f);
    ModifyInContext(mod, obj, row.tm);
    std::set<long> xs, ys, zs;
    for (int v = 0; v < obj->mm.numv; ++v) {
      const Point3 p = obj->mm.P(v);
      xs.insert(std::lround(p.x * 1000));
      ys.insert(std::lround(p.y * 1000));
      zs.insert(std::lround(p.z * 1000));
    }
    EXPECT_EQ(xs, (std::set<long>{0, 2000, 4000, 6000, 8000, 10000}));
    EXPECT_EQ(ys, (std::set<long>{0, 1000, 2000}));
    EXPECT_EQ(zs, (std::set<long>{0, 1000}));
    EXPECT_EQ(obj->mm.getBoundingBox().pmax.x, 10.0f) << "cutting moves nothing";
    obj->DeleteMe();
    mod->DeleteMe();
  }
}

}  // namespace
