// Controllers: reference targets that hold a value over time (a matrix, a point, or a
// list of point controllers). The headless host has no animation keys, so a controller
// holds one value valid at every time. Values are set absolutely or relative to the
// current one; a matrix controller takes moves and rotations as transform packets.
// Changes put undo records while theHold is holding and notify dependents.
#pragma once
#include "Geom/matrix3.h"
#include "Geom/point3.h"
#include "Geom/quat.h"
#include "ref.h"

#define CTRL_FLOAT_CLASS_ID 0x9003
#define CTRL_POINT3_CLASS_ID 0x9005
#define CTRL_MATRIX3_CLASS_ID 0x9008
#define CTRL_MASTERPOINT_CLASS_ID 0x900C

enum GetSetMethod { CTRL_RELATIVE, CTRL_ABSOLUTE };

enum SetXFormCommand { XFORM_MOVE, XFORM_ROTATE, XFORM_SCALE, XFORM_SET };

// A change to a matrix controller. tmParent is the frame the controller's value lives in
// (its world matrix is value * tmParent); tmAxis is the frame the move, rotation or scale
// is expressed in.
class SetXFormPacket {
 public:
  SetXFormCommand command = XFORM_SET;
  Matrix3 tmParent;
  Matrix3 tmAxis;
  Point3 p{0.0f, 0.0f, 0.0f};
  Quat q;
  BOOL localOrigin = FALSE;

  // Set: the world matrix becomes mat.
  SetXFormPacket(const Matrix3& mat, const Matrix3& par = Matrix3()) : command(XFORM_SET), tmParent(par), tmAxis(mat) {}
  // Move by pt, given in the axis frame.
  SetXFormPacket(const Point3& pt, const Matrix3& par = Matrix3(), const Matrix3& axis = Matrix3())
      : command(XFORM_MOVE), tmParent(par), tmAxis(axis), p(pt) {}
  // Rotate by qt about the axis frame's origin, or about the controller's own origin
  // with localOrigin; the rotation's axes are the axis frame's.
  SetXFormPacket(const Quat& qt, BOOL local, const Matrix3& par = Matrix3(), const Matrix3& axis = Matrix3())
      : command(XFORM_ROTATE), tmParent(par), tmAxis(axis), q(qt), localOrigin(local) {}
  SetXFormPacket(const AngAxis& aa, BOOL local, const Matrix3& par = Matrix3(), const Matrix3& axis = Matrix3())
      : SetXFormPacket(QFromAngAxis(aa.angle, aa.axis), local, par, axis) {}
  // Scale by pt along the axis frame's axes, about its origin (or the controller's own).
  SetXFormPacket(const Point3& pt, BOOL local, const Matrix3& par, const Matrix3& axis)
      : command(XFORM_SCALE), tmParent(par), tmAxis(axis), p(pt), localOrigin(local) {}
};

class Control : public ReferenceTarget {
 public:
  // val points at the value type of the controller (Matrix3, Point3, float). Relative:
  // a matrix controller's value is put before *val (value * *val), a point's added to it.
  // valid is narrowed to the interval the value holds for.
  virtual void GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) = 0;
  // A matrix controller takes a SetXFormPacket*; others their value type (relative adds).
  virtual void SetValue(TimeValue t, void* val, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) = 0;
  virtual BOOL IsLeaf() { return TRUE; }
  virtual BOOL IsAnimated() { return FALSE; }
  virtual int NumSubControllers() { return 0; }
  virtual Control* GetSubController(int i) { return nullptr; }
};

// A controller that holds point controllers, one per sub-controller slot (one per vertex
// or control point).
class PointControllerContainer : public Control {
 public:
  virtual void SetNumSubControllers(int num, BOOL keep = FALSE) {}
  virtual int GetNumSubControllers() { return 0; }
  virtual Control* GetSubController(int i) { return nullptr; }
  virtual void SetSubController(int i, Control* ctrl) {}
};

Control* NewDefaultMatrix3Controller();
Control* NewDefaultPoint3Controller();
Control* NewDefaultFloatController();
Control* NewDefaultPointControllerContainer();
