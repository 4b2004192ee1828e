// Plain geometry values passed to and from the model API (lengths in inches).
#pragma once
#include "common.h"

struct SUPoint2D {
  double x, y;
};
struct SUPoint3D {
  double x, y, z;
};
struct SUVector3D {
  double x, y, z;
};
// Column-major 4x4 matrix: values 12, 13, 14 are the translation.
struct SUTransformation {
  double values[16];
};
typedef struct SUPoint2D SUPoint2D;
typedef struct SUPoint3D SUPoint3D;
typedef struct SUVector3D SUVector3D;
typedef struct SUTransformation SUTransformation;
