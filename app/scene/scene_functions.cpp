// Scene functions of the listener: creating primitives and library classes,
// modifiers, node properties and queries, selection, undo, rollout buttons.
#include "scene/scene_functions.h"
#include "scene/finite_values.h"
#include "scene/node_set.h"

#include <cmath>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

#include "hold.h"
#include "hostnodenames.h"
#include "hostprims.h"
#include "hostui.h"
#include "inode.h"
#include "iparamm2.h"
#include "maxapi.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "modstack.h"
#include "mtl.h"
#include "plugapi.h"
#include "triobj.h"
#include "scene/primitive_settings.h"
#include "scene/scene_values.h"

namespace {

// Multiplying degrees by this gives radians; dividing radians by it gives degrees, as Decompose
// does.
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// --- arguments ---

int Positional(Value** arg_list, int count) {
  int n = 0;
  while (n < count && arg_list[n] != &keyarg_marker_value) ++n;
  return n;
}

// Only positional arguments are counted, so keyword arguments never cause an argument count error.
void NeedArgs(const MCHAR* fn, Value** arg_list, int count, int wanted) {
  int n = Positional(arg_list, count);
  if (n != wanted) throw ArgCountError(fn, wanted, n);
}

Value* Key(Value** arg_list, int count, const MCHAR* name) {
  return _get_key_arg(arg_list, count, Name::intern(name));
}

// A primitive's size, within what its size properties take afterwards (b.length = ...).
float KeySize(Value** arg_list, int count, const MCHAR* fn, const MCHAR* name, float def) {
  Value* v = Key(arg_list, count, name);
  if (v == &unsupplied) return def;
  const double d = v->to_double();
  if (!IsPrimitiveSize(d))
    throw RuntimeError((std::wstring(fn) + L": " + name + L" must be a finite size up to 1e30, got: ").c_str(), v);
  return static_cast<float>(d);
}

// A segment count: too few are raised to the least, too many refused (the mesh would not fit).
int KeySegments(Value** arg_list, int count, const MCHAR* fn, const MCHAR* name, int def) {
  Value* v = Key(arg_list, count, name);
  if (v == &unsupplied) return def;
  const int n = v->to_int();
  if (n > kMaxGridSegments)
    throw RuntimeError(
        (std::wstring(fn) + L": " + name + L" can be at most " + std::to_wstring(kMaxGridSegments) + L", got: ").c_str(), v);
  return n;
}

TimeValue Now() { return GetCOREInterface()->GetTime(); }

// An editable poly counts only faces not flagged MN_DEAD, since deleted faces can stay in its face
// array. A triangle mesh reports all its faces. Any other object, or null, counts 0.
int NumFaces(Object* obj) {
  if (!obj) return 0;
  if (obj->ClassID() == polyObjectClassID) {
    MNMesh& mm = static_cast<PolyObject*>(obj)->mm;
    int live = 0;
    for (int f = 0; f < mm.numf; ++f) live += mm.F(f)->GetFlag(MN_DEAD) ? 0 : 1;
    return live;
  }
  if (obj->ClassID() == triObjectClassID) return static_cast<TriObject*>(obj)->mesh.getNumFaces();
  return 0;
}

// --- nodes ---

// Node transforms: position, rotation (Euler XYZ in degrees) and scale kept in one matrix.
struct Trs {
  // Scale defaults to 1 on each axis, so a default Trs composes to an identity rotation and scale
  // at the origin.
  Point3 pos, rotDeg, scale{1, 1, 1};
};

// Each row's length is taken as the scale on that axis, and the normalised rows feed the angle
// extraction. For example, row0 = (2,0,0) gives scale.x = 2 and r0 = (1,0,0), so b = asin(0) = 0
// and c = atan2(0,1) = 0.
Trs Decompose(const Matrix3& m) {
  Trs t;
  t.pos = m.GetTrans();
  Point3 r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2);
  t.scale = Point3(r0.Length(), r1.Length(), r2.Length());
  // A zero-length row is left undivided, which avoids dividing by zero for a flattened axis.
  if (t.scale.x > 0) r0 = r0 / t.scale.x;
  if (t.scale.y > 0) r1 = r1 / t.scale.y;
  if (t.scale.z > 0) r2 = r2 / t.scale.z;
  // Rows of RotateX(a) * RotateY(b) * RotateZ(c) for row vectors.
  float b = std::asin(std::clamp(-r0.z, -1.0f, 1.0f));
  float a = std::atan2(r1.z, r2.z);
  float c = std::atan2(r0.y, r0.x);
  t.rotDeg = Point3(a, b, c) / kDegToRad;
  return t;
}

// Applies scale, then X, Y and Z rotations in that order, then the translation. This matches the
// row order that Decompose reads back, so both sides carry only position, Euler angles and axis
// scale.
Matrix3 Compose(const Trs& t) {
  Matrix3 m = ScaleMatrix(t.scale);
  m = m * RotateXMatrix(t.rotDeg.x * kDegToRad) * RotateYMatrix(t.rotDeg.y * kDegToRad) *
      RotateZMatrix(t.rotDeg.z * kDegToRad);
  m.SetTrans(t.pos);
  return m;
}

// A name: keyword is used as given; otherwise the host makes a unique name from baseName. pos:
// replaces only the translation of the time-0 transform, so the rotation and scale stay as
// created.
INode* NewNode(Object* obj, const std::wstring& baseName, Value** arg_list, int count) {
  Value* name = Key(arg_list, count, L"name");
  std::wstring n = name == &unsupplied ? HostUniqueNodeName(baseName) : std::wstring(name->to_string());
  INode* node = CreateObjectNode(obj, n.c_str());
  Value* material = Key(arg_list, count, L"material");
  if (material != &unsupplied) node->SetMtl(MaterialFromScript(material));
  Value* pos = Key(arg_list, count, L"pos");
  if (pos != &unsupplied) {
    Matrix3 tm = node->GetNodeTM(0);
    tm.SetTrans(FinitePoint3(pos, L"pos"));
    node->SetNodeTM(0, tm);
  }
  return node;
}

// A null node becomes undefined instead of a wrapper.
Value* NodeValue(INode* n) { return n ? static_cast<Value*>(MAXNode::intern(n)) : &undefined; }

// Boxes come from the object evaluated at the current time, through the world-space transform. A
// node with no evaluated object returns the box just initialised by Init.
Box3 WorldBox(INode* node) {
  Box3 box;
  box.Init();
  // A group head has no geometry of its own: its box is its members'.
  if (node->IsGroupHead()) {
    for (int i = 0; i < node->NumberOfChildren(); ++i) {
      Box3 member = WorldBox(node->GetChildNode(i));
      // Empty member boxes are skipped, so members without geometry do not distort the union.
      if (!member.IsEmpty()) box += member;
    }
    return box;
  }
  const ObjectState& os = node->EvalWorldState(Now());
  if (!os.obj) return box;
  Matrix3 tm = node->GetObjTMAfterWSM(Now());
  os.obj->GetDeformBBox(Now(), box, &tm, FALSE);
  return box;
}

Object* WorldObject(INode* node) { return node->EvalWorldState(Now()).obj; }

// Only a derived object holds modifiers. It is walked from its last index down, and
// DeleteModifierFn's numeric index counts in this same order, so modifiers[k] and deleteModifier k
// name the same modifier.
Value* ModifiersOf(INode* node) {
  auto* arr = new Array();
  Object* obj = node->GetObjectRef();
  if (obj && obj->SuperClassID() == GEN_DERIVOB_CLASS_ID) {
    auto* d = static_cast<IDerivedObject*>(obj);
    for (int i = d->NumModifiers() - 1; i >= 0; --i) arr->append(new RefTargValue(d->GetModifier(i)));
  }
  return arr;
}

// Any target: classOf also names modifiers held as values.
const MCHAR* ObjectClassName(ReferenceTarget* obj) {
  if (!obj) return L"UndefinedClass";
  Class_ID id = obj->ClassID();
  if (id == polyObjectClassID) return L"Editable_Poly";
  if (id == triObjectClassID) return L"Editable_mesh";
  if (id == splineShapeClassID) return L"SplineShape";
  // Class and superclass IDs are both compared. An object matching no descriptor is named Object.
  for (ClassDesc* cd : HostClassDescs())
    if (cd->ClassID() == id && cd->SuperClassID() == obj->SuperClassID()) return cd->InternalName();
  return L"Object";
}

// Any superclass not listed, including 0 for a node with no evaluated object, is reported as
// MAXWrapper.
const MCHAR* SuperClassName(SClass_ID s) {
  switch (s) {
    case GEOMOBJECT_CLASS_ID: return L"GeometryClass";
    case SHAPE_CLASS_ID: return L"shape";
    case OSM_CLASS_ID: return L"modifier";
    case WSM_CLASS_ID: return L"SpacewarpModifier";
    case WSM_OBJECT_CLASS_ID: return L"SpacewarpObject";
    case SCENE_EXPORT_CLASS_ID: return L"SceneExport";
    case MATERIAL_CLASS_ID: return L"material";
    case BASENODE_CLASS_ID: return L"node";
    default: return L"MAXWrapper";
  }
}

// Property names are compared without regard to case. Position, rotation and scale come from
// decomposing the current node transform. pivot reads the same translation as pos.
Value* NodeGet(Value* self, Name* prop) {
  INode* node = self->to_node();
  const std::wstring& p = prop->text;
  Trs trs = Decompose(node->GetNodeTM(Now()));
  if (EqualNoCase(p, L"name")) return new String(node->GetName());
  if (EqualNoCase(p, L"pos") || EqualNoCase(p, L"position") || EqualNoCase(p, L"pivot")) return new Point3Value(trs.pos);
  if (EqualNoCase(p, L"rotation")) return new Point3Value(trs.rotDeg);
  if (EqualNoCase(p, L"scale")) return new Point3Value(trs.scale);
  if (EqualNoCase(p, L"transform")) return new Matrix3Value(node->GetNodeTM(Now()));
  // A node parented to the scene root reports undefined, the same as a node with no parent.
  if (EqualNoCase(p, L"parent")) return node->GetParentNode() && !node->GetParentNode()->IsRootNode() ? NodeValue(node->GetParentNode()) : &undefined;
  if (EqualNoCase(p, L"children")) {
    auto* arr = new Array();
    for (int i = 0; i < node->NumberOfChildren(); ++i) arr->append(MAXNode::intern(node->GetChildNode(i)));
    return arr;
  }
  if (EqualNoCase(p, L"modifiers")) return ModifiersOf(node);
  if (EqualNoCase(p, L"baseObject")) {
    Object* obj = node->GetObjectRef();
    return obj ? static_cast<Value*>(new RefTargValue(obj->FindBaseObject())) : &undefined;
  }
  if (EqualNoCase(p, L"layer")) return new String(node->LayerName());
  if (EqualNoCase(p, L"material")) return MaterialToScript(node->GetMtl());
  if (EqualNoCase(p, L"isGroupHead")) return node->IsGroupHead() ? static_cast<Value*>(&true_value) : &false_value;
  if (EqualNoCase(p, L"isHidden")) return node->IsHidden() ? static_cast<Value*>(&true_value) : &false_value;
  if (EqualNoCase(p, L"min")) return new Point3Value(WorldBox(node).pmin);
  if (EqualNoCase(p, L"max")) return new Point3Value(WorldBox(node).pmax);
  if (EqualNoCase(p, L"center")) {
    Box3 b = WorldBox(node);
    return new Point3Value((b.pmin + b.pmax) * 0.5f);
  }
  // Vertex and face counts come from the world-state object, so they include the effect of
  // modifiers.
  if (EqualNoCase(p, L"numVerts")) return Integer::intern(WorldObject(node) ? WorldObject(node)->NumPoints() : 0);
  if (EqualNoCase(p, L"numFaces")) return Integer::intern(NumFaces(WorldObject(node)));
  // Anything else is a parameter of the base object (b.length, b.radius ...).
  Object* obj = node->GetObjectRef();
  // A temporary RefTargValue around the base object answers the lookup, so parameters below any
  // modifiers are reached.
  if (obj) return RefTargValue(obj->FindBaseObject()).get_property(prop);
  throw RuntimeError(_M("Unknown property: "), prop);
}

// The transform is read and decomposed once at the current time. Each branch then writes back a
// single part of it, and every branch that returns normally ends by invalidating the world state.
Value* NodeSet(Value* self, Name* prop, Value* val) {
  INode* node = self->to_node();
  const std::wstring& p = prop->text;
  Matrix3 tm = node->GetNodeTM(Now());
  Trs trs = Decompose(tm);
  if (EqualNoCase(p, L"name")) {
    node->SetName(val->to_string());
  } else if (EqualNoCase(p, L"pos") || EqualNoCase(p, L"position")) {
    // Replacing only the translation keeps the rotation, scale and any other part of the matrix as
    // they were.
    tm.SetTrans(FinitePoint3(val, L"pos"));
    node->SetNodeTM(Now(), tm);
  } else if (EqualNoCase(p, L"rotation")) {
    // The new angles are composed with the decomposed scale and position. A matrix built this way
    // holds only those three parts.
    trs.rotDeg = FinitePoint3(val, L"rotation");
    Matrix3 composed = Compose(trs);
    // Finite angles or scales can still multiply into a non-finite matrix, so the composed result
    // is checked before the node is touched.
    RefuseNonFinite(composed, L"rotation", val);
    node->SetNodeTM(Now(), composed);
  } else if (EqualNoCase(p, L"scale")) {
    trs.scale = FinitePoint3(val, L"scale");
    Matrix3 composed = Compose(trs);
    RefuseNonFinite(composed, L"scale", val);
    node->SetNodeTM(Now(), composed);
  } else if (EqualNoCase(p, L"transform")) {
    node->SetNodeTM(Now(), FiniteMatrix3(val, L"transform"));
  } else if (EqualNoCase(p, L"pivot")) {
    // Moves the pivot, keeping the object where it is through the object offset.
    Point3 pivot = FinitePoint3(val, L"pivot");
    // The world-space move is turned into node-local space and subtracted from the object offset.
    // For example, with an identity transform and pivot (10,0,0), the offset moves by (-10,0,0)
    // while the node moves by +10, so the geometry stays put.
    Point3 delta = pivot - tm.GetTrans();
    Matrix3 inv = Inverse(tm);
    Point3 localDelta = VectorTransform(inv, delta);
    Point3 offset = node->GetObjOffsetPos() - localDelta;
    Matrix3 check = tm;
    check.SetTrans(offset);
    // The new offset is checked inside a trial matrix before either the offset or the transform
    // changes, so a refusal leaves the node untouched.
    RefuseNonFinite(check, L"pivot", val);
    node->SetObjOffsetPos(offset);
    tm.SetTrans(pivot);
    node->SetNodeTM(Now(), tm);
  } else if (EqualNoCase(p, L"parent")) {
    // Assigning undefined detaches the node from its parent.
    if (val == &undefined) {
      node->Detach(Now());
    } else {
      INode* parent = val->to_node();
      // Refusing self and descendant parents prevents a cycle in the hierarchy. The check runs
      // before AttachChild, so the old parent remains on refusal.
      if (parent == node || parent->HasAncestor(node))
        throw RuntimeError(_M("A node cannot be its own ancestor; parent left as it was: "), val);
      parent->AttachChild(node);
    }
  } else if (EqualNoCase(p, L"layer")) {
    node->SetLayerName(val->to_string());
  } else if (EqualNoCase(p, L"material")) {
    node->SetMtl(MaterialFromScript(val));
  } else if (EqualNoCase(p, L"isHidden")) {
    node->Hide(val->to_bool());
  } else {
    // Any other name is treated as a base-object parameter, as in NodeGet. With no object, the
    // name is unknown.
    Object* obj = node->GetObjectRef();
    if (!obj) throw RuntimeError(_M("Unknown property: "), prop);
    RefTargValue(obj->FindBaseObject()).set_property(prop, val);
  }
  node->InvalidateWS();
  return val;
}

// Case-blind glob match: * any run of characters, ? one character.
bool WildcardMatch(const wchar_t* pattern, const wchar_t* text) {
  const wchar_t* star = nullptr;
  const wchar_t* resume = nullptr;
  while (*text) {
    if (*pattern == L'*') {
      star = pattern++;
      resume = text;
    } else if (*pattern == L'?' || std::towlower(static_cast<wint_t>(*pattern)) == std::towlower(static_cast<wint_t>(*text))) {
      ++pattern;
      ++text;
    } else if (star) {
      pattern = star + 1;
      text = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == L'*') ++pattern;
  return *pattern == 0;
}

void PrintNode(INode* n, CharStream* s) { s->printf(_M("$%ls"), n->GetName()); }

// A null path is treated as empty. A pattern containing * or ? yields a set of every matching
// node, which may be empty. Any other path returns the first node whose name equals it ignoring
// case, or undefined.
Value* ResolvePath(const MCHAR* path) {
  std::wstring p = path ? path : L"";
  if (p.empty()) {
    // $: the selected node, or the set of them when several are selected.
    Interface* ip = GetCOREInterface();
    const int selected = ip->GetSelNodeCount();
    // With no selection this returns undefined, and with exactly one it returns that node rather
    // than a one-element set.
    if (selected <= 1) return selected ? NodeValue(ip->GetSelNode(0)) : &undefined;
    auto* set = new NodeSetValue();
    for (int i = 0; i < selected; ++i) set->append(NodeValue(ip->GetSelNode(i)));
    return set;
  }
  if (p.find_first_of(L"*?") != std::wstring::npos) {
    auto* matches = new NodeSetValue();
    for (INode* n : HostSceneNodes())
      if (WildcardMatch(p.c_str(), n->GetName())) matches->append(MAXNode::intern(n));
    return matches;
  }
  for (INode* n : HostSceneNodes())
    if (EqualNoCase(n->GetName(), p)) return MAXNode::intern(n);
  return &undefined;
}

// --- creation ---

Value* MakeGeometry(Object* obj, const std::wstring& base, Value** arg_list, int count) {
  // The object becomes a new node, and the name:, pos: and material: keywords are applied by
  // NewNode.
  return MAXNode::intern(NewNode(obj, base, arg_list, count));
}

Value* PrimitiveNode(const PrimitiveSize& size, const std::wstring& base, Value** a, int c) {
  return MakeGeometry(MakePrimitiveObject(size), base, a, c);
}

// Box defaults: 25 on each side with one segment per axis. Keywords not read here, such as name:
// or pos:, pass through to NewNode.
Value* BoxFn(Value** a, int c) {
  PrimitiveSize s;
  s.kind = PrimitiveKind::Box;
  s.length = KeySize(a, c, L"box", L"length", 25), s.width = KeySize(a, c, L"box", L"width", 25);
  s.height = KeySize(a, c, L"box", L"height", 25);
  s.lengthSegs = KeySegments(a, c, L"box", L"lengthsegs", 1), s.widthSegs = KeySegments(a, c, L"box", L"widthsegs", 1);
  s.heightSegs = KeySegments(a, c, L"box", L"heightsegs", 1);
  return PrimitiveNode(s, L"Box", a, c);
}
// A plane has no height, and it defaults to 4 segments in each direction.
Value* PlaneFn(Value** a, int c) {
  PrimitiveSize s;
  s.kind = PrimitiveKind::Plane;
  s.length = KeySize(a, c, L"plane", L"length", 25), s.width = KeySize(a, c, L"plane", L"width", 25);
  s.lengthSegs = KeySegments(a, c, L"plane", L"lengthsegs", 4), s.widthSegs = KeySegments(a, c, L"plane", L"widthsegs", 4);
  return PrimitiveNode(s, L"Plane", a, c);
}
Value* CylinderFn(Value** a, int c) {
  PrimitiveSize s;
  s.kind = PrimitiveKind::Cylinder;
  s.radius = KeySize(a, c, L"cylinder", L"radius", 10), s.height = KeySize(a, c, L"cylinder", L"height", 25);
  s.sides = KeySegments(a, c, L"cylinder", L"sides", 18), s.heightSegs = KeySegments(a, c, L"cylinder", L"heightsegs", 1);
  return PrimitiveNode(s, L"Cylinder", a, c);
}
Value* SphereFn(Value** a, int c) {
  PrimitiveSize s;
  s.kind = PrimitiveKind::Sphere;
  s.radius = KeySize(a, c, L"sphere", L"radius", 10), s.segs = KeySegments(a, c, L"sphere", L"segs", 32);
  return PrimitiveNode(s, L"Sphere", a, c);
}
Value* RectangleFn(Value** a, int c) {
  const float length = KeySize(a, c, L"rectangle", L"length", 25), width = KeySize(a, c, L"rectangle", L"width", 25);
  return MakeGeometry(MakeRectangleShape(length, width), L"Rectangle", a, c);
}
Value* CircleFn(Value** a, int c) {
  return MakeGeometry(MakeCircleShape(KeySize(a, c, L"circle", L"radius", 10)), L"Circle", a, c);
}
// splineShape and line both create an empty editable spline. Splines and knots are added
// afterwards with addNewSpline and addKnot.
Value* SplineShapeFn(Value** a, int c) { return MakeGeometry(new SplineShape(), L"Shape", a, c); }

// Only the base object is checked, so modifiers stacked above the spline are bypassed; a node
// whose base is not a SplineShape is refused.
SplineShape* ShapeOf(Value* v) {
  INode* node = v->to_node();
  Object* obj = node->GetObjectRef() ? node->GetObjectRef()->FindBaseObject() : nullptr;
  if (!obj || obj->ClassID() != splineShapeClassID) throw RuntimeError(_M("Not an editable spline: "), v);
  return static_cast<SplineShape*>(obj);
}

// Script spline indices are 1-based, from 1 to splineCount, and are turned into 0-based indices
// for the shape.
Spline3D* SplineOf(SplineShape* s, Value* index) {
  int i = index->to_int();
  if (i < 1 || i > s->shape.splineCount) throw RuntimeError(_M("Spline index out of range: "), index);
  return s->shape.GetSpline(i - 1);
}

Value* AddNewSplineFn(Value** a, int c) {
  NeedArgs(L"addNewSpline", a, c, 1);
  SplineShape* s = ShapeOf(a[0]);
  s->shape.NewSpline();
  // The new count equals the new spline's 1-based index, ready for addKnot.
  return Integer::intern(s->shape.splineCount);
}

int KnotType(Value* v) {
  std::wstring n = v->to_name()->text;
  if (EqualNoCase(n, L"corner")) return KTYPE_CORNER;
  // The script name smooth maps to the automatic knot type.
  if (EqualNoCase(n, L"smooth")) return KTYPE_AUTO;
  if (EqualNoCase(n, L"bezier")) return KTYPE_BEZIER;
  if (EqualNoCase(n, L"bezierCorner")) return KTYPE_BEZIER_CORNER;
  throw RuntimeError(_M("Unknown knot type: "), v);
}

Value* AddKnotFn(Value** a, int c) {
  int n = Positional(a, c);
  // Five positional arguments give a knot with its handles on the point. Seven add explicit in and
  // out handles. Any other count is an error.
  if (n != 5 && n != 7) throw ArgCountError(L"addKnot", 5, n);
  SplineShape* s = ShapeOf(a[0]);
  Spline3D* sp = SplineOf(s, a[1]);
  int ktype = KnotType(a[2]);
  // Any segment type name other than curve gives a line segment.
  int ltype = EqualNoCase(a[3]->to_name()->text, L"curve") ? LTYPE_CURVE : LTYPE_LINE;
  Point3 p = FinitePoint3(a[4], L"addKnot");
  Point3 in = n == 7 ? FinitePoint3(a[5], L"addKnot") : p, out = n == 7 ? FinitePoint3(a[6], L"addKnot") : p;
  sp->AddKnot(SplineKnot(ktype, ltype, p, in, out));
  return &ok;
}

Value* CloseFn(Value** a, int c) {
  // close is shared with script bitmaps, so a bitmap first argument is dispatched there before
  // spline arguments are required.
  if (c >= 1 && IsScriptBitmap(a[0])) return CloseScriptBitmap(a, c);
  NeedArgs(L"close", a, c, 2);
  SplineOf(ShapeOf(a[0]), a[1])->SetClosed();
  return &ok;
}

Value* OpenFn(Value** a, int c) {
  NeedArgs(L"open", a, c, 2);
  SplineOf(ShapeOf(a[0]), a[1])->SetOpen();
  return &ok;
}

// The order matters: Bezier points are recomputed per spline first, then the selections are
// updated and the geometry cache is dropped. Only then are dependents and the node told to
// re-evaluate, so viewports see the new knots.
Value* UpdateShapeFn(Value** a, int c) {
  NeedArgs(L"updateShape", a, c, 1);
  SplineShape* s = ShapeOf(a[0]);
  for (int i = 0; i < s->shape.splineCount; ++i) s->shape.GetSpline(i)->ComputeBezPoints();
  s->shape.UpdateSels();
  s->shape.InvalidateGeomCache();
  s->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  a[0]->to_node()->InvalidateWS();
  return &ok;
}

Value* NumSplinesFn(Value** a, int c) {
  NeedArgs(L"numSplines", a, c, 1);
  return Integer::intern(ShapeOf(a[0])->shape.splineCount);
}

// With only a shape, the knot counts of all its splines are summed. With a spline index, only that
// spline's count is returned.
Value* NumKnotsFn(Value** a, int c) {
  int n = Positional(a, c);
  if (n < 1 || n > 2) throw ArgCountError(L"numKnots", 2, n);
  SplineShape* s = ShapeOf(a[0]);
  if (n == 1) {
    int total = 0;
    for (int i = 0; i < s->shape.splineCount; ++i) total += s->shape.GetSpline(i)->KnotCount();
    return Integer::intern(total);
  }
  return Integer::intern(SplineOf(s, a[1])->KnotCount());
}

Value* GetKnotPointFn(Value** a, int c) {
  NeedArgs(L"getKnotPoint", a, c, 3);
  Spline3D* sp = SplineOf(ShapeOf(a[0]), a[1]);
  int k = a[2]->to_int();
  // Knot indices are 1-based, like spline indices.
  if (k < 1 || k > sp->KnotCount()) throw RuntimeError(_M("Knot index out of range: "), a[2]);
  return new Point3Value(sp->GetKnotPoint(k - 1));
}

// Library classes: modifiers become values to add to nodes; objects become nodes.
Value* MakeLibraryClass(ClassValue* cls, Value** a, int c) {
  ClassDesc* cd = cls->desc();
  void* made = cd->Create(FALSE);
  if (!made) throw RuntimeError(_M("Cannot create "), cd->InternalName());
  if (cd->SuperClassID() == SCENE_EXPORT_CLASS_ID) {
    static_cast<SceneExport*>(made)->DeleteThis();
    throw RuntimeError(_M("Exporters are used through exportFile ... using:"), cd->InternalName());
  }
  auto* target = static_cast<ReferenceTarget*>(made);
  SClass_ID s = cd->SuperClassID();
  const bool makesNode = s == GEOMOBJECT_CLASS_ID || s == WSM_OBJECT_CLASS_ID || s == SHAPE_CLASS_ID;
  if (!makesNode) {
    try {
      ApplyKeywordParams(target, a, c);
    } catch (...) {
      target->DeleteThis();  // refused keywords leave nothing behind
      throw;
    }
    return new RefTargValue(target);
  }
  // name:, pos: and material: are the node's; the other keywords the object's parameters.
  std::vector<Value*> params{&keyarg_marker_value};
  int i = 0;
  while (i < c && a[i] != &keyarg_marker_value) ++i;
  // Starts after the marker and steps over name/value pairs. With no marker, i ends at c and the
  // loop does not run.
  for (++i; i + 1 < c; i += 2) {
    std::wstring key = a[i]->to_name()->to_string();
    if (EqualNoCase(key, L"name") || EqualNoCase(key, L"pos") || EqualNoCase(key, L"material")) continue;
    params.push_back(a[i]);
    params.push_back(a[i + 1]);
  }
  try {
    ApplyKeywordParams(target, params.data(), static_cast<int>(params.size()));
  } catch (...) {
    // Deleting the half-configured object on refusal means no orphan remains when a parameter is
    // rejected.
    target->DeleteThis();
    throw;
  }
  return MAXNode::intern(NewNode(static_cast<Object*>(target), cd->InternalName(), a, c));
}

// Only object-space and world-space modifiers are accepted. Any other wrapped target, or a
// non-wrapper value, is a type error.
Modifier* ModifierOf(Value* v) {
  auto* r = dynamic_cast<RefTargValue*>(v);
  if (!r) throw TypeError(_M("addModifier needs a modifier, got "), v);
  ReferenceTarget* t = r->target();
  if (t->SuperClassID() != OSM_CLASS_ID && t->SuperClassID() != WSM_CLASS_ID)
    throw TypeError(_M("addModifier needs a modifier, got "), v);
  return static_cast<Modifier*>(t);
}

Value* AddModifierFn(Value** a, int c) {
  NeedArgs(L"addModifier", a, c, 2);
  INode* node = a[0]->to_node();
  Modifier* mod = ModifierOf(a[1]);
  // The dependency loop check runs before the modifier is added, so a refused modifier never
  // enters the stack.
  RefuseDependencyLoop(mod, ModifierHolderOf(node), L"addModifier");
  HostAddModifier(node, mod, Now());
  return &ok;
}

Value* DeleteModifierFn(Value** a, int c) {
  NeedArgs(L"deleteModifier", a, c, 2);
  INode* node = a[0]->to_node();
  Object* obj = node->GetObjectRef();
  if (!obj || obj->SuperClassID() != GEN_DERIVOB_CLASS_ID) throw RuntimeError(_M("The node has no modifiers: "), a[0]);
  auto* d = static_cast<IDerivedObject*>(obj);
  int index = -1;
  // A modifier value is found by identity; if it appears more than once, the last match in index
  // order is taken. An integer counts from the top of the stack, so with three modifiers, k = 1
  // gives index 2 and k = 3 gives index 0.
  if (auto* r = dynamic_cast<RefTargValue*>(a[1])) {
    for (int i = 0; i < d->NumModifiers(); ++i)
      if (d->GetModifier(i) == r->target()) index = i;
  } else {
    int k = a[1]->to_int();  // 1 = top of the stack, as modifiers[1]
    if (k >= 1 && k <= d->NumModifiers()) index = d->NumModifiers() - k;
  }
  if (index < 0) throw RuntimeError(_M("No such modifier on the node: "), a[1]);
  d->DeleteModifier(index);
  node->InvalidateWS();
  return &ok;
}

// For nodes, a recognised primitive name wins. Otherwise the evaluated world object is named, so a
// modified node can report the class its modifiers produce.
Value* ClassOfFn(Value** a, int c) {
  NeedArgs(L"classOf", a, c, 1);
  if (a[0]->is_kind_of(class_tag(MAXNode))) {
    INode* node = a[0]->to_node();
    const wchar_t* primitive = PrimitiveClassName(node);
    return Name::intern(primitive ? primitive : ObjectClassName(WorldObject(node)));
  }
  if (auto* r = dynamic_cast<RefTargValue*>(a[0])) {
    if (!r->target()) return &undefined;
    if (r->target()->SuperClassID() == MATERIAL_CLASS_ID)
      return Name::intern(r->target()->ClassID() == Class_ID(MULTI_CLASS_ID, 0) ? L"Multimaterial" : L"Standardmaterial");
    return Name::intern(ObjectClassName(r->target()));
  }
  // For values that are neither nodes nor wrapped targets, the value's own tag is returned.
  return a[0]->tag();
}

Value* SuperClassOfFn(Value** a, int c) {
  NeedArgs(L"superClassOf", a, c, 1);
  if (a[0]->is_kind_of(class_tag(MAXNode))) {
    Object* obj = WorldObject(a[0]->to_node());
    return Name::intern(SuperClassName(obj ? obj->SuperClassID() : 0));
  }
  if (auto* r = dynamic_cast<RefTargValue*>(a[0]))
    return r->target() ? Name::intern(SuperClassName(r->target()->SuperClassID())) : static_cast<Value*>(&undefined);
  return a[0]->tag()->tag();
}

// The selection is always cleared first, with the same call clearSelection uses. Array elements
// are then added without clearing; a single node is selected with clearing.
Value* SelectFn(Value** a, int c) {
  NeedArgs(L"select", a, c, 1);
  Interface* ip = GetCOREInterface();
  ip->SelectNode(nullptr, 1);
  if (auto* arr = dynamic_cast<Array*>(a[0])) {
    for (int i = 0; i < arr->size; ++i) ip->SelectNode(arr->data[i]->to_node(), 0);
  } else {
    ip->SelectNode(a[0]->to_node(), 1);
  }
  return &ok;
}

Value* ClearSelectionFn(Value** a, int c) {
  GetCOREInterface()->SelectNode(nullptr, 1);
  return &ok;
}

// The wrapper layer is notified before the node is deleted, while the node still exists.
void DeleteNode(INode* node) {
  MAXNode::node_deleted(node);
  node->Delete(Now(), 1);
}

Value* DeleteFn(Value** a, int c) {
  NeedArgs(L"delete", a, c, 1);
  if (auto* arr = dynamic_cast<Array*>(a[0])) {
    // Every element is converted before any deletion, so an element that is not a node throws
    // before anything is deleted.
    std::vector<INode*> nodes;
    for (int i = 0; i < arr->size; ++i) nodes.push_back(arr->data[i]->to_node());
    for (INode* n : nodes) DeleteNode(n);
  } else {
    DeleteNode(a[0]->to_node());
  }
  return &ok;
}

// Vertices are read from the evaluated object with 1-based indices. A node with no object is
// refused like an out-of-range index.
Value* GetVertFn(Value** a, int c) {
  NeedArgs(L"getVert", a, c, 2);
  Object* obj = WorldObject(a[0]->to_node());
  int i = a[1]->to_int();
  if (!obj || i < 1 || i > obj->NumPoints()) throw RuntimeError(_M("Vertex index out of range: "), a[1]);
  return new Point3Value(obj->GetPoint(i - 1));
}

Value* GetNumVertsFn(Value** a, int c) {
  NeedArgs(L"getNumVerts", a, c, 1);
  Object* obj = WorldObject(a[0]->to_node());
  return Integer::intern(obj ? obj->NumPoints() : 0);
}

Value* GetNumFacesFn(Value** a, int c) {
  NeedArgs(L"getNumFaces", a, c, 1);
  return Integer::intern(NumFaces(WorldObject(a[0]->to_node())));
}

// undo and redo return whether the hold performed a step.
Value* UndoFn(Value** a, int c) { return theHold.Undo() ? static_cast<Value*>(&true_value) : &false_value; }
Value* RedoFn(Value** a, int c) { return theHold.Redo() ? static_cast<Value*>(&true_value) : &false_value; }

// The headless click: open the rollout as the modify panel would, press, close.
Animatable* EditedThing(Value* v) {
  if (auto* r = dynamic_cast<RefTargValue*>(v)) return r->target();
  if (v->is_kind_of(class_tag(MAXNode))) {
    Object* obj = v->to_node()->GetObjectRef();
    return obj ? obj->FindBaseObject() : nullptr;
  }
  throw TypeError(_M("Expected an object or modifier, got "), v);
}

template <typename Action>
Value* WithOpenRollout(Value* thing, Action act) {
  Animatable* a = EditedThing(thing);
  if (!a) throw RuntimeError(_M("Nothing to edit: "), thing);
  Interface* ip = GetCOREInterface();
  // The modify panel's current object already has its rollout open.
  const bool open = ip->GetCurEditObject() != a;
  if (open) a->BeginEditParams(ip, 0, nullptr);
  bool done = false;
  try {
    for (int b = 0; b < a->NumParamBlocks() && !done; ++b) {
      IParamBlock2* pb = a->GetParamBlock(b);
      IParamMap2* map = pb ? pb->GetMap() : nullptr;
      if (map) done = act(map->GetHWnd());
    }
  } catch (...) {
    if (open) a->EndEditParams(ip, 0, nullptr);
    throw;
  }
  if (open) a->EndEditParams(ip, 0, nullptr);
  return done ? static_cast<Value*>(&true_value) : &false_value;
}

// An integer is taken as a control ID as it stands. Text is looked up by caption, and 0 means no
// control was found.
int ControlId(HWND dlg, Value* which) {
  if (which->is_kind_of(class_tag(Integer))) return which->to_int();
  HWND c = HostFindControlByText(dlg, which->to_string());
  return c ? c->id : 0;
}

Value* PressButtonFn(Value** a, int c) {
  NeedArgs(L"pressButton", a, c, 2);
  Value* which = a[1];
  Value* result = WithOpenRollout(a[0], [&](HWND dlg) {
    int id = ControlId(dlg, which);
    return id != 0 && HostClick(dlg, id);
  });
  // A false result means no rollout map had a control that could be found and clicked.
  if (result == &false_value) throw RuntimeError(_M("No enabled control in the rollout: "), which);
  return &ok;
}

Value* RightClickButtonFn(Value** a, int c) {
  NeedArgs(L"rightClickButton", a, c, 3);
  Value* which = a[1];
  int choice = a[2]->to_int();
  Value* result = WithOpenRollout(a[0], [&](HWND dlg) {
    // The popup choice is set before the right click, so the menu that opens can take it.
    HostSetPopupChoice(choice);
    int id = ControlId(dlg, which);
    return id != 0 && HostRightClick(dlg, id);
  });
  if (result == &false_value) throw RuntimeError(_M("No right-clickable control in the rollout: "), which);
  return &ok;
}

// Unlike pressButton, a failed pick is returned as false rather than raised as an error.
Value* PickNodeFn(Value** a, int c) {
  NeedArgs(L"pickNode", a, c, 3);
  Value* which = a[1];
  INode* node = a[2]->to_node();
  return WithOpenRollout(a[0], [&](HWND dlg) {
    int id = ControlId(dlg, which);
    if (!id) return false;
    HostClick(dlg, id);  // enter the pick mode, as a click on the pick button does
    return HostPickNode(dlg, id, node);
  });
}

}  // namespace

// Hooks go in before any names are registered. Every class descriptor with an internal name
// becomes a global constructor through MakeLibraryClass. Only core function-publishing interfaces
// with a name are exposed.
void InstallSceneFunctions() {
  MAXNode_class.get_hook = NodeGet;
  MAXNode_class.set_hook = NodeSet;
  MAXNode::print_hook = PrintNode;
  SetNodePathResolver(ResolvePath);

  const std::pair<const MCHAR*, value_cf> functions[] = {
      {L"box", BoxFn}, {L"plane", PlaneFn}, {L"cylinder", CylinderFn}, {L"sphere", SphereFn},
      {L"rectangle", RectangleFn}, {L"circle", CircleFn}, {L"splineShape", SplineShapeFn}, {L"line", SplineShapeFn},
      {L"addNewSpline", AddNewSplineFn}, {L"addKnot", AddKnotFn}, {L"close", CloseFn}, {L"open", OpenFn},
      {L"updateShape", UpdateShapeFn}, {L"numSplines", NumSplinesFn}, {L"numKnots", NumKnotsFn},
      {L"getKnotPoint", GetKnotPointFn}, {L"addModifier", AddModifierFn}, {L"deleteModifier", DeleteModifierFn},
      {L"classOf", ClassOfFn}, {L"superClassOf", SuperClassOfFn}, {L"select", SelectFn},
      {L"clearSelection", ClearSelectionFn}, {L"delete", DeleteFn},
      {L"getVert", GetVertFn}, {L"getNumVerts", GetNumVertsFn}, {L"getNumFaces", GetNumFacesFn},
      {L"undo", UndoFn}, {L"redo", RedoFn}, {L"pressButton", PressButtonFn},
      {L"rightClickButton", RightClickButtonFn}, {L"pickNode", PickNodeFn},
  };
  for (auto& [name, fn] : functions) RegisterGlobalFunction(name, fn);

  for (ClassDesc* cd : HostClassDescs())
    if (cd->InternalName()) RegisterGlobalValue(cd->InternalName(), new ClassValue(cd->InternalName(), cd, MakeLibraryClass));
  for (FPInterfaceDesc* d : AllInterfaceDescs())
    if ((d->flags & FP_CORE) && d->internal_name) RegisterGlobalValue(d->internal_name, new InterfaceValue(d));
}
