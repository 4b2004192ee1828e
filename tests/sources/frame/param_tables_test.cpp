// Every class's parameter block against its table: block identity and every row's
// script name, type, flags, default, range, control, prompt, filter and handlers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "custcont.h"
#include "frame/module.h"

namespace {

// Short aliases keep the flags column of the tables readable.
const int RD = P_RESET_DEFAULT;
const int AN = P_ANIMATABLE;
const int NL = P_NO_AUTO_LABELS;

// None means the row has no default, so hasDefault must be false. Int and Float defaults are kept
// in x as a double; Vec uses x, y and z.
struct Value {
  enum Kind { None, Int, Float, Vec } kind = None;
  double x = 0, y = 0, z = 0;
};
Value I(int v) { return {Value::Int, double(v)}; }
Value F(float v) { return {Value::Float, double(v)}; }
Value P(float x, float y, float z) { return {Value::Vec, x, y, z}; }

// A type of 0 stands for no control. The control IDs are compared in order, and editType and step
// are checked only for spinners.
struct Control {
  int type = 0;  // 0: no control
  int editType = 0;
  std::vector<int> ids;
  float step = 0.0f;
};
// The IDs are listed edit box first, then spinner.
Control Spin(int editType, int edit, int spin, float step) { return {TYPE_SPINNER, editType, {edit, spin}, step}; }
Control Radio(std::vector<int> ids) { return {TYPE_RADIO, 0, std::move(ids), 0.0f}; }
Control Check(int id) { return {TYPE_SINGLECHEKBOX, 0, {id}, 0.0f}; }
Control Pick(int id) { return {TYPE_PICKNODEBUTTON, 0, {id}, 0.0f}; }
Control BitmapButton(int id) { return {TYPE_BITMAPBUTTON, 0, {id}, 0.0f}; }

struct Range {
  double low, high;
};

// Rows are aggregate-initialised by position, so the fields after ui fill in order: prompt,
// sclass, accessor, validator, enables. The path row, for example, sets prompt 7, SHAPE_CLASS_ID
// and an accessor.
struct Row {
  const wchar_t* name;
  ParamType2 type;
  int flags;
  Value def;
  std::optional<Range> range;
  Control ui;
  int prompt = 0;
  SClass_ID sclass = 0;
  bool accessor = false;
  bool validator = false;
  std::vector<ParamID> enables = {};  // parameters whose controls this check box switches
};

// classIndex is the descriptor's index for LibClassDesc, refNo the reference slot of the block,
// and dialog the rollout template ID.
struct Block {
  int classIndex;
  const wchar_t* internalName;
  int refNo;
  int dialog;
  std::vector<Row> rows;
};

const int FLT = EDITTYPE_FLOAT, INT = EDITTYPE_INT, UNI = EDITTYPE_UNIVERSE, PFLT = EDITTYPE_POS_FLOAT,
          PUNI = EDITTYPE_POS_UNIVERSE;

// Rows are in parameter-ID order, because the test expects the parameter at index i to have ID i.
// Index 3, the exporter, has no block and is checked separately.
std::vector<Block> Tables() {
  std::vector<Block> t;
  t.push_back({0, L"params", 0, 101, {
      {L"segx", TYPE_INT, RD, I(5), Range{1, 1000}, Spin(INT, 1490, 1496, 1)},
      {L"segy", TYPE_INT, RD, I(1), Range{1, 1000}, Spin(INT, 1491, 1497, 1)},
      {L"segz", TYPE_INT, RD, I(1), Range{1, 1000}, Spin(INT, 1492, 1498, 1)},
  }});
  t.push_back({1, L"params", 0, 102, {
      {L"numx", TYPE_FLOAT, AN | RD, F(5), Range{0, 1000}, Spin(FLT, 1001, 1002, 0.1f)},
      {L"numy", TYPE_FLOAT, AN | RD, F(1), Range{0, 1000}, Spin(FLT, 1003, 1004, 0.1f)},
      {L"ofsx", TYPE_FLOAT, AN | RD, F(10), Range{-100000, 100000}, Spin(UNI, 1005, 1006, 1)},
      {L"ofsy", TYPE_FLOAT, AN | RD, F(10), Range{-100000, 100000}, Spin(UNI, 1007, 1008, 1)},
      {L"gapx", TYPE_FLOAT, AN | RD, F(0), Range{-100000, 100000}, Spin(UNI, 1009, 1010, 1)},
      {L"gapy", TYPE_FLOAT, AN | RD, F(0), Range{-100000, 100000}, Spin(UNI, 1011, 1012, 1)},
      {L"useGap", TYPE_BOOL, RD, I(1), {}, Check(1017), 0, 0, true},
      {L"human", TYPE_BOOL, RD, I(1), {}, {}},
  }});
  t.push_back({2, L"params", 0, 103, {
      {L"path", TYPE_INODE, RD, {}, {}, Pick(1019), 7, SHAPE_CLASS_ID, true},
      {L"curve", TYPE_INT, RD, I(0), {}, {}},
      {L"offset", TYPE_FLOAT, AN | RD, F(0), Range{-10, 10}, Spin(FLT, 1021, 1022, 0.01f)},
      {L"stretch", TYPE_FLOAT, AN | RD, F(1), Range{0, 10}, Spin(PFLT, 1025, 1028, 0.01f)},
      {L"match", TYPE_BOOL, RD, I(0), {}, Check(1023), 0, 0, true},
      {L"reverse", TYPE_BOOL, RD, I(0), {}, Check(1024)},
      {L"segs", TYPE_INT, AN | RD, I(1), Range{1, 1000}, Spin(INT, 1030, 1031, 1)},
      {L"offsetY", TYPE_FLOAT, AN | RD, F(0), Range{-10, 10}, Spin(FLT, 1033, 1034, 0.01f)},
      {L"interpSeg", TYPE_BOOL, RD, I(0), {}, Check(1035)},
  }});
  t.push_back({4, L"params", 0, 105, {
      {L"rail", TYPE_INODE, RD | NL, {}, {}, Pick(1030), 10, 0, true, true},
      {L"column", TYPE_INODE, RD | NL, {}, {}, Pick(1031), 11, 0, true, true},
      {L"gap", TYPE_FLOAT, AN | RD, F(0), Range{-1000, 1000}, Spin(UNI, 1028, 1029, 0.1f)},
      {L"offset", TYPE_FLOAT, AN | RD, F(0), Range{-1000, 1000}, Spin(UNI, 1037, 1038, 0.1f)},
      {L"stretch", TYPE_FLOAT, AN | RD, F(1), Range{0.1, 10}, Spin(FLT, 1047, 1048, 0.01f)},
      {L"segs", TYPE_INT, AN | RD, I(10), Range{1, 1000}, Spin(INT, 1040, 1041, 1)},
      {L"interpSeg", TYPE_BOOL, RD, I(0), {}, Check(1043)},
      {L"wiseSeg", TYPE_BOOL, RD, I(1), {}, {}},
      {L"integer", TYPE_BOOL, RD, I(0), {}, Check(1044)},
      {L"reverse", TYPE_BOOL, RD, I(0), {}, {}},
      {L"scale", TYPE_FLOAT, AN | RD, F(1), Range{0.1, 10}, Spin(FLT, 1045, 1049, 0.01f)},
  }});
  t.push_back({5, L"params", 0, 106, {
      {L"type", TYPE_INT, RD, I(0), Range{0, 3}, Radio({1032, 1034, 1035, 1036})},
      {L"gapWidth", TYPE_FLOAT, RD, F(5), Range{0, 1000}, Spin(PUNI, 1492, 1498, 0.1f)},
      {L"gapDepth", TYPE_FLOAT, RD, F(5), Range{0, 1000}, Spin(PUNI, 1493, 1499, 0.1f)},
      {L"horiDist", TYPE_FLOAT, RD, F(600), Range{0, 10000}, Spin(PUNI, 1039, 1040, 1)},
      {L"vertDist", TYPE_FLOAT, RD, F(300), Range{0, 10000}, Spin(PUNI, 1041, 1042, 1)},
      {L"dirx", TYPE_BOOL, RD, I(1), {}, Check(1033)},
      {L"diry", TYPE_BOOL, RD, I(1), {}, Check(1037)},
      {L"dirz", TYPE_BOOL, RD, I(1), {}, Check(1038)},
      {L"affect", TYPE_INT, RD, I(0), Range{0, 5}, Radio({1043, 1044, 1045, 1046, 1047, 1048})},
      {L"dirTB", TYPE_INT, RD, I(0), Range{0, 2}, Radio({1095, 1096, 1097})},
      {L"mode", TYPE_INT, RD, I(0), Range{0, 1}, Radio({1098, 1099})},
  }});
  t.push_back({6, L"params", 0, 107, {
      {L"min", TYPE_POINT3, RD, P(0, 0, 0), {}, {}, 0, 0, true},
      {L"max", TYPE_POINT3, RD, P(1, 1, 1), {}, {}, 0, 0, true},
      {L"center", TYPE_POINT3, RD, P(0.5f, 0.5f, 0.5f), {}, {}, 0, 0, true},
      {L"scaleMode", TYPE_BOOL, RD, I(0), {}, Check(1046)},
      {L"preserveUv", TYPE_BOOL, RD, I(1), {}, Check(1047)},
  }});
  t.push_back({7, L"params", 0, 108, {
      {L"capTile", TYPE_INODE, RD | NL, {}, {}, Pick(1049), 21, GEOMOBJECT_CLASS_ID, true},
      {L"panTile", TYPE_INODE, RD | NL, {}, {}, Pick(1054), 21, GEOMOBJECT_CLASS_ID, true},
      {L"ridgeTile", TYPE_INODE, RD | NL, {}, {}, Pick(1057), 21, GEOMOBJECT_CLASS_ID, true},
      {L"eaveTile", TYPE_INODE, RD | NL, {}, {}, Pick(1055), 21, GEOMOBJECT_CLASS_ID, true},
      {L"dripTile", TYPE_INODE, RD | NL, {}, {}, Pick(1056), 21, GEOMOBJECT_CLASS_ID, true},
      {L"embedH", TYPE_FLOAT, RD, F(0), Range{0, 100}, Spin(FLT, 1059, 1060, 1)},
      {L"embedV", TYPE_FLOAT, RD, F(0), Range{0, 100}, Spin(FLT, 1062, 1063, 1)},
      {L"capOfs", TYPE_FLOAT, RD, F(0), Range{0, 100}, Spin(FLT, 1071, 1072, 1)},
      {L"ridgeEmb", TYPE_FLOAT, RD, F(0), Range{0, 50}, Spin(FLT, 1065, 1066, 1)},
      {L"ridgeOfs", TYPE_FLOAT, RD, F(0), Range{0, 100}, Spin(FLT, 1068, 1069, 1)},
      {L"scale", TYPE_FLOAT, RD, F(1), Range{0.1, 10}, Spin(FLT, 1051, 1052, 0.1f)},
      {L"ridgeSmth", TYPE_BOOL, RD, I(0), {}, Check(1073), 0, 0, true},
      {L"hshaped", TYPE_BOOL, RD, I(0), {}, Check(1074), 0, 0, true},
  }});
  // The dashDot check box switches the controls of parameters 4 and 5, which by position in this
  // block are dot and dotSegs.
  t.push_back({8, L"params", 0, 110, {
      {L"dash", TYPE_FLOAT, RD, F(5), Range{0, 10000}, Spin(FLT, 1074, 1075, 1)},
      {L"dashSegs", TYPE_INT, RD, I(1), Range{1, 100}, Spin(INT, 1084, 1085, 1)},
      {L"space", TYPE_FLOAT, RD, F(1), Range{0, 10000}, Spin(FLT, 1077, 1078, 1)},
      {L"dashDot", TYPE_BOOL, RD, I(0), {}, Check(1089), 0, 0, false, false, {4, 5}},
      {L"dot", TYPE_FLOAT, RD, F(1), Range{0, 10000}, Spin(FLT, 1080, 1081, 1)},
      {L"dotSegs", TYPE_INT, RD, I(1), Range{1, 10}, Spin(INT, 1087, 1088, 1)},
      {L"optKnots", TYPE_BOOL, RD, I(1), {}, Check(1091)},
  }});
  t.push_back({9, L"params", 0, 111, {
      {L"iteration", TYPE_INT, RD, I(10), Range{1, 100}, Spin(INT, 1099, 1100, 1)},
  }});
  t.push_back({10, L"params", 0, 112, {
      {L"bumpMap", TYPE_BITMAP, P_SHORT_LABELS, {}, {}, BitmapButton(1105), 0, 0, true},
      {L"width", TYPE_FLOAT, RD, F(0), Range{0, 100000}, {}},
      {L"length", TYPE_FLOAT, RD, F(0), Range{0, 100000}, {}},
      {L"height", TYPE_FLOAT, RD, F(10), Range{0, 100000}, Spin(FLT, 1107, 1109, 1)},
      {L"iteration", TYPE_INT, RD, I(5), Range{1, 100}, Spin(INT, 1103, 1104, 1)},
      {L"resolution", TYPE_INT, RD, I(100), Range{10, 1000}, Spin(INT, 1112, 1113, 1)},
      {L"mode", TYPE_INT, RD, I(0), Range{0, 1}, Radio({1114, 1115}), 0, 0, true},
  }});
  // This class keeps its block in reference slot 2 and declares no parameters.
  t.push_back({11, L"params", 2, 113, {}});
  t.push_back({12, L"KSectionBoxObjParams", 0, 114, {
      {L"width", TYPE_FLOAT, RD, F(0), Range{0, 100000}, Spin(FLT, 1492, 1498, 1)},
      {L"length", TYPE_FLOAT, RD, F(0), Range{0, 100000}, Spin(FLT, 1493, 1499, 1)},
      {L"height", TYPE_FLOAT, RD, F(0), Range{0, 100000}, Spin(FLT, 1494, 1500, 1)},
      {L"enabled", TYPE_BOOL, RD, I(1), {}, Check(1116)},
      {L"capHoles", TYPE_BOOL, RD, I(1), {}, Check(1119)},
      {L"affectRend", TYPE_BOOL, RD, I(1), {}, Check(1117)},
  }});
  return t;
}

bool IsFloat(ParamType2 t) { return t == TYPE_FLOAT; }

// Float rows are compared through .f after narrowing the stored double. Int and bool rows are
// compared through .i, which serves for defaults as well as both range ends.
void ExpectValue(const Row& row, const PB2Value& actual, double expectedScalar, const char* what) {
  if (IsFloat(row.type))
    EXPECT_FLOAT_EQ(actual.f, static_cast<float>(expectedScalar)) << what;
  else
    EXPECT_EQ(actual.i, static_cast<int>(expectedScalar)) << what;
}

// A range is compared only when both sides have one, so a missing range is reported once through
// the hasRange check. Accessor and validator are checked only for whether they are present.
void CheckRow(const ParamDef& d, const Row& row) {
  EXPECT_STREQ(d.int_name, row.name);
  EXPECT_EQ(d.type, row.type);
  EXPECT_EQ(d.flags, row.flags);
  EXPECT_EQ(d.hasDefault, row.def.kind != Value::None);
  if (row.def.kind == Value::Vec) {
    EXPECT_FLOAT_EQ(d.def.point.x, row.def.x);
    EXPECT_FLOAT_EQ(d.def.point.y, row.def.y);
    EXPECT_FLOAT_EQ(d.def.point.z, row.def.z);
  } else if (row.def.kind != Value::None) {
    ExpectValue(row, d.def, row.def.x, "default");
  }
  EXPECT_EQ(d.hasRange, row.range.has_value());
  if (row.range && d.hasRange) {
    ExpectValue(row, d.range_low, row.range->low, "range low");
    ExpectValue(row, d.range_high, row.range->high, "range high");
  }
  EXPECT_EQ(d.ctrl_type, row.ui.type);
  EXPECT_EQ(d.ctrl_IDs, row.ui.ids);
  if (row.ui.type == TYPE_SPINNER) {
    EXPECT_EQ(d.edit_type, row.ui.editType);
    EXPECT_FLOAT_EQ(d.scale, row.ui.step);
  }
  EXPECT_EQ(d.prompt, row.prompt);
  EXPECT_EQ(d.sclassID, row.sclass);
  EXPECT_EQ(d.accessor != nullptr, row.accessor);
  EXPECT_EQ(d.validator != nullptr, row.validator);
  EXPECT_EQ(d.enable_ctrls, row.enables);
}

// Narrows each wide character to a char to name the test case, and uses "missing" when the index
// has no descriptor.
std::string BlockName(const ::testing::TestParamInfo<Block>& info) {
  ClassDesc* cd = LibClassDesc(info.param.classIndex);
  std::wstring w = cd ? cd->InternalName() : L"missing";
  return std::string(w.begin(), w.end());
}

class ParamTable : public ::testing::TestWithParam<Block> {};

// Every class exposes exactly one block with ID 0, no local name, title 2 and exactly the
// auto-construct and auto-UI flags.
TEST_P(ParamTable, BlockMatchesItsTable) {
  const Block& expected = GetParam();
  auto* cd = static_cast<ClassDesc2*>(LibClassDesc(expected.classIndex));
  ASSERT_NE(cd, nullptr);
  ASSERT_EQ(cd->NumParamBlockDescs(), 1);
  ParamBlockDesc2* pbd = cd->GetParamBlockDesc(0);
  EXPECT_EQ(pbd->ID, 0);
  EXPECT_STREQ(pbd->int_name, expected.internalName);
  EXPECT_EQ(pbd->local_name, 0);
  EXPECT_EQ(pbd->cd, cd);
  EXPECT_EQ(pbd->flags, P_AUTO_CONSTRUCT | P_AUTO_UI);
  EXPECT_EQ(pbd->ref_no, expected.refNo);
  EXPECT_EQ(pbd->dlg_template, expected.dialog);
  EXPECT_EQ(pbd->title, 2);
  EXPECT_EQ(pbd->dlgProc, nullptr);  // installed per instance when the rollout opens
  ASSERT_EQ(pbd->Count(), static_cast<int>(expected.rows.size()));
  for (int i = 0; i < pbd->Count(); ++i) {
    SCOPED_TRACE(testing::Message() << "parameter " << i);
    const ParamDef& d = pbd->GetParamDefByIndex(i);
    // IDs run from 0 to count - 1 in table order, which is why rows can be matched by position.
    EXPECT_EQ(d.ID, i);
    CheckRow(d, expected.rows[static_cast<size_t>(i)]);
  }
}

// Creates one test case per Block, named after its class's internal name.
INSTANTIATE_TEST_SUITE_P(AllClasses, ParamTable, ::testing::ValuesIn(Tables()), BlockName);

// Descriptor 3 is the exporter, which holds no parameter block.
TEST(ParamTable, ExporterHasNoBlock) {
  auto* cd = static_cast<ClassDesc2*>(LibClassDesc(3));
  ASSERT_NE(cd, nullptr);
  EXPECT_EQ(cd->NumParamBlockDescs(), 0);
}

}  // namespace
