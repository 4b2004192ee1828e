// The scene's unit system and the decoding of lengths with units.
#include "units.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <string>

namespace {

// The scene starts in inches at scale 1.
struct UnitSetting {
  int type = UNITS_INCHES;
  float scale = 1.0f;
};

UnitSetting& Current() {
  static UnitSetting setting;
  return setting;
}

// Length of one unit of each type, in inches.
double InchesPerUnit(int type) {
  // An unknown type gives 0, which SetSystemUnitInfo and GetSystemUnitScale treat as invalid. For
  // example, centimetres are 10/25.4, about 0.3937 inches.
  switch (type) {
    case UNITS_INCHES: return 1.0;
    case UNITS_FEET: return 12.0;
    case UNITS_MILES: return 63360.0;
    case UNITS_MILLIMETERS: return 1.0 / 25.4;
    case UNITS_CENTIMETERS: return 10.0 / 25.4;
    case UNITS_METERS: return 1000.0 / 25.4;
    case UNITS_KILOMETERS: return 1000000.0 / 25.4;
    default: return 0.0;
  }
}

// For example, centimetres at scale 2 make one system unit about 0.787 inches.
double SystemUnitInInches() { return Current().scale * InchesPerUnit(Current().type); }

// Inches per unit for a suffix; -1 for unknown text.
double InchesPerSuffix(const std::wstring& suffix) {
  struct Suffix {
    const wchar_t* text;
    int type;
  };
  static const Suffix kSuffixes[] = {
      {L"in", UNITS_INCHES},     {L"inch", UNITS_INCHES},   {L"inches", UNITS_INCHES},
      {L"\"", UNITS_INCHES},     {L"ft", UNITS_FEET},       {L"foot", UNITS_FEET},
      {L"feet", UNITS_FEET},     {L"'", UNITS_FEET},        {L"mi", UNITS_MILES},
      {L"mile", UNITS_MILES},    {L"miles", UNITS_MILES},   {L"mm", UNITS_MILLIMETERS},
      {L"cm", UNITS_CENTIMETERS}, {L"m", UNITS_METERS},     {L"km", UNITS_KILOMETERS},
  };
  for (const Suffix& s : kSuffixes)
    if (suffix == s.text) return InchesPerUnit(s.type);
  return -1.0;
}

std::wstring Trimmed(const std::wstring& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::iswspace(static_cast<wint_t>(s[a]))) ++a;
  while (b > a && std::iswspace(static_cast<wint_t>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

float Invalid(BOOL* valid) {
  if (valid) *valid = FALSE;
  return 0.0f;
}

}  // namespace

int GetSystemUnitInfo(int* type, float* scale) {
  if (type) *type = Current().type;
  if (scale) *scale = Current().scale;
  return TRUE;
}

int SetSystemUnitInfo(int type, float scale) {
  // Rejects an unknown type and any scale that is not finite and positive; the negated test also
  // catches NaN. On failure the current setting is left unchanged.
  if (InchesPerUnit(type) == 0.0 || !(scale > 0.0f) || !std::isfinite(scale)) return FALSE;
  Current().type = type;
  Current().scale = scale;
  return TRUE;
}

double GetSystemUnitScale(int type) {
  const double per = InchesPerUnit(type);
  // Returns how many units of type fit in one system unit. For example, with a system unit of 1
  // metre, centimetres give 100. An unknown type gives 0.
  return per == 0.0 ? 0.0 : SystemUnitInInches() / per;
}

float DecodeUniverseValue(const MCHAR* text, BOOL* valid) {
  if (!text) return Invalid(valid);
  const std::wstring s = Trimmed(text);
  if (s.empty()) return Invalid(valid);
  wchar_t* end = nullptr;
  errno = 0;
  const double number = std::wcstod(s.c_str(), &end);
  // Rejects text with no leading number, a number out of double range, and infinity or NaN spelled
  // out.
  if (end == s.c_str() || errno == ERANGE || !std::isfinite(number)) return Invalid(valid);
  std::wstring suffix = Trimmed(end);
  for (wchar_t& c : suffix) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  double units = number;
  // A bare number is taken as system units. A suffixed value is converted through inches; with
  // inches at scale 1, "2 ft" gives 2 × 12 / 1 = 24.
  if (!suffix.empty()) {
    const double inches = InchesPerSuffix(suffix);
    if (inches < 0.0) return Invalid(valid);
    units = number * inches / SystemUnitInInches();
  }
  // Rejects values that fit a double but overflow a float.
  if (!std::isfinite(static_cast<float>(units))) return Invalid(valid);
  if (valid) *valid = TRUE;
  return static_cast<float>(units);
}
