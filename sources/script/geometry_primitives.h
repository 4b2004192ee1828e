// Handlers of the geometry primitives of struct bvn, and what they share: the
// write transform, the millimetre scale and the text crossing the script boundary.
#pragma once
#include <memory>
#include <string>

#include "inode.h"
#include "Geom/matrix3.h"

class Value;
class SplineShape;
class TriObject;

Value* mesh2str_cf(Value** arg_list, int count);
Value* str2mesh_cf(Value** arg_list, int count);
Value* spl2str_cf(Value** arg_list, int count);
Value* str2spl_cf(Value** arg_list, int count);
Value* polyline_cf(Value** arg_list, int count);
Value* bezier_cf(Value** arg_list, int count);

namespace geometry_script {

// System units in one millimetre, from the host's unit decoding. Raises a
// runtime error naming fn when the unit setting gives no usable value.
float MillimetreInSystemUnits(const MCHAR* fn);

// The node's rotation and scale with its object offset, without the node's
// position: how the text writers place an object's points.
Matrix3 WriteTransform(INode* node, TimeValue t);

// Script text in the system code page and back.
std::string ToAnsi(const MCHAR* text);
std::wstring FromAnsi(const std::string& text);
Value* AnsiStringValue(const std::string& text);

// A new node for obj at the current time with node transform tm, as a value.
Value* NewNodeValue(Object* obj, const Matrix3& tm);

// Owns an object the caller made by conversion (freed through DeleteThis).
struct DeleteThisDeleter {
  void operator()(Object* o) const {
    if (o) o->DeleteThis();
  }
};
using ObjectHolder = std::unique_ptr<Object, DeleteThisDeleter>;

// The node's evaluated object at t as the wanted type: the object itself when
// it has the type, else its conversion (kept in converted); null when it
// cannot convert.
TriObject* EvalTriObject(INode* node, TimeValue t, ObjectHolder& converted);
SplineShape* EvalSplineShape(INode* node, TimeValue t, ObjectHolder& converted);

// Replaces the node's object by obj in place as the host's own tools do:
// modify-panel editing suspended meanwhile, dependents notified, views redrawn.
void ReplaceNodeObject(INode* node, Object* obj, TimeValue t);

// The matrix of keyword tm:, the identity when it was not given.
Matrix3 KeyTransform(Value** arg_list, int count);

}  // namespace geometry_script
