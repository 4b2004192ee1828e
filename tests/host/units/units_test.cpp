// The unit system and decoding lengths with units.
#include <gtest/gtest.h>

#include "units.h"

namespace {

class Units : public ::testing::Test {
 protected:
  // The system unit is global, so each test restores inches at scale 1 and later tests do not
  // inherit its setting.
  void TearDown() override { SetSystemUnitInfo(UNITS_INCHES, 1.0f); }
};

TEST_F(Units, OneMillimetreInEverySystemUnit) {
  struct Row {
    int type;
    float scale;
    double mm;
  };
  // The third column is how many system units one millimetre makes. With millimetres at scale 10,
  // one system unit is 10 mm, so 1mm reads as 0.1.
  const Row rows[] = {
      {UNITS_INCHES, 1.0f, 1.0 / 25.4},       {UNITS_FEET, 1.0f, 1.0 / 304.8},
      {UNITS_MILES, 1.0f, 1.0 / 1609344.0},   {UNITS_MILLIMETERS, 1.0f, 1.0},
      {UNITS_CENTIMETERS, 1.0f, 0.1},         {UNITS_METERS, 1.0f, 0.001},
      {UNITS_KILOMETERS, 1.0f, 1e-6},         {UNITS_MILLIMETERS, 10.0f, 0.1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    ASSERT_TRUE(SetSystemUnitInfo(r.type, r.scale));
    BOOL valid = FALSE;
    EXPECT_NEAR(DecodeUniverseValue(L"1mm", &valid), r.mm, r.mm * 1e-6);
    EXPECT_TRUE(valid);
    // The scale is the reciprocal, in millimetres per system unit: 25.4 for inches.
    EXPECT_NEAR(GetSystemUnitScale(UNITS_MILLIMETERS), 1.0 / r.mm, 1e-6 / r.mm);
  }
}

TEST_F(Units, Spellings) {
  SetSystemUnitInfo(UNITS_CENTIMETERS, 1.0f);
  struct Row {
    const wchar_t* text;
    float expected;
    bool valid;
  };
  // Expected values are in centimetres. Bare "3" is taken in system units, and "1e40m" is refused
  // as out of range.
  const Row rows[] = {
      {L"1mm", 0.1f, true},      {L" 2.5 M ", 250.0f, true}, {L"3", 3.0f, true},
      {L"1in", 2.54f, true},     {L"1\"", 2.54f, true},      {L"1'", 30.48f, true},
      {L"1 ft", 30.48f, true},   {L"-1km", -100000.0f, true}, {L"", 0.0f, false},
      {L"mm", 0.0f, false},      {L"1 parsec", 0.0f, false}, {L"1e40m", 0.0f, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.text)));
    // Starting from the opposite value proves the call actually writes the flag.
    BOOL valid = !r.valid;
    // The tolerance is relative, so rows expecting 0 must decode to exactly 0.
    EXPECT_NEAR(DecodeUniverseValue(r.text, &valid), r.expected, std::abs(r.expected) * 1e-5f);
    EXPECT_EQ(valid != 0, r.valid);
  }
  // An unknown type and a zero scale are both refused, and the centimetre setting made above
  // survives.
  EXPECT_FALSE(SetSystemUnitInfo(42, 1.0f));
  EXPECT_FALSE(SetSystemUnitInfo(UNITS_METERS, 0.0f));
  int type = -1;
  float scale = 0.0f;
  GetSystemUnitInfo(&type, &scale);
  EXPECT_EQ(type, UNITS_CENTIMETERS);
  EXPECT_EQ(scale, 1.0f);
}

}  // namespace
