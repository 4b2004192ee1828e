// A viewport's graphics window: the camera it draws through.
#pragma once
#include "matrix3.h"

class GraphicsWindow {
 public:
  virtual ~GraphicsWindow() = default;
  // mat: the projection; invTM: camera to world (the camera looks along its -z axis);
  // perspective: 1 for a perspective view; hither and yon: the clipping distances.
  virtual void getCameraMatrix(float mat[4][4], Matrix3* invTM, int* perspective, float* hither, float* yon) = 0;
};

// The headless host's window: a camera set by scripts or tests.
class HostGraphicsWindow : public GraphicsWindow {
 public:
  void getCameraMatrix(float mat[4][4], Matrix3* invTM, int* perspective, float* hither, float* yon) override;
  Matrix3 cameraTM;  // camera to world
  bool perspective = true;
  float fov = 0.7853982f;  // radians, horizontal
  float hither = 0.1f, yon = 10000.0f;
};
