// The scene's unit system: what one system unit measures, and the decoding of
// lengths typed with a unit ("1mm", "2.5 ft", "3'") into system units.
#pragma once
#include "maxtypes.h"

#define UNITS_INCHES 0
#define UNITS_FEET 1
#define UNITS_MILES 2
#define UNITS_MILLIMETERS 3
#define UNITS_CENTIMETERS 4
#define UNITS_METERS 5
#define UNITS_KILOMETERS 6

// One system unit is scale units of the given type. The headless host starts
// with inches at scale 1.
int GetSystemUnitInfo(int* type, float* scale);
// Returns FALSE (and changes nothing) for an unknown type or a scale not above 0.
int SetSystemUnitInfo(int type, float scale);
// The length of one system unit measured in units of type (0 for an unknown type).
double GetSystemUnitScale(int type);

// A length in system units. The text is a number optionally followed by a unit:
// in, inch, inches, ", ft, foot, feet, ', mi, mile, miles, mm, cm, m, km (any
// case, blanks allowed around); a bare number is taken in system units. Text
// outside that form gives 0 and *valid FALSE.
float DecodeUniverseValue(const MCHAR* text, BOOL* valid = nullptr);
