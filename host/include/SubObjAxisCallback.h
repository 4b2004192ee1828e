// The callback through which a modifier hands out its sub-object selection's axes.
#pragma once
#include "Geom/matrix3.h"
#include "Geom/point3.h"

// Receives the centres and matrices of a modifier's sub-object selection (object space
// times the node's object matrix when a node is given).
class SubObjAxisCallback {
 public:
  virtual ~SubObjAxisCallback() = default;
  virtual void Center(Point3 c, int id) = 0;
  virtual void TM(Matrix3 tm, int id) = 0;
  virtual int Type() { return 0; }
};
