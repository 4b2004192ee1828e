// Scene-wide settings and groupings: sliderTime, units.SystemType / SystemScale,
// group and ungroup.
#include <cmath>

#include "dummy.h"
#include "hostnodenames.h"
#include "inode.h"
#include "maxapi.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/mxsobjects.h"
#include "scene/scene_functions.h"
#include "units.h"

namespace {

// --- sliderTime: frames in scripts, ticks in the host ---

Value* GetSliderTime() {
  // Whole frames come back as an Integer and anything between frames as a Float; if a frame were
  // 160 ticks, tick 320 gives 2 and tick 400 gives 2.5.
  TimeValue t = GetCOREInterface()->GetTime();
  if (t % GetTicksPerFrame() == 0) return Integer::intern(t / GetTicksPerFrame());
  return Float::intern(static_cast<float>(t) / GetTicksPerFrame());
}

Value* SetSliderTime(Value* v) {
  double frames = v->to_float();
  // Frames become ticks rounded to the nearest tick. The 2e9 bound keeps the value below the
  // 32-bit integer limit of about 2.147e9 before the cast, and NaN or infinity is refused rather
  // than cast.
  double ticks = std::round(frames * GetTicksPerFrame());
  if (!std::isfinite(ticks) || std::fabs(ticks) > 2.0e9) throw RuntimeError(_M("sliderTime out of range: "), v);
  GetCOREInterface()->SetTime(static_cast<TimeValue>(ticks));
  return v;
}

// --- units ---

struct UnitName {
  const wchar_t* name;
  int type;
};
// Only these units have names. A system unit outside this table reads back as undefined and cannot
// be chosen by name.
constexpr UnitName kUnitNames[] = {
    {L"inches", UNITS_INCHES},         {L"feet", UNITS_FEET},     {L"miles", UNITS_MILES},
    {L"millimeters", UNITS_MILLIMETERS}, {L"centimeters", UNITS_CENTIMETERS}, {L"meters", UNITS_METERS},
    {L"kilometers", UNITS_KILOMETERS},
};

class UnitsValue : public Value {
 public:
  void sprin1(CharStream* s) override { s->puts(_M("<units>")); }

  // Both properties query the host's unit info on every read, so nothing is cached in this value.
  Value* get_property(Name* prop) override {
    int type = 0;
    float scale = 1;
    GetSystemUnitInfo(&type, &scale);
    if (EqualNoCase(prop->text, L"SystemType")) {
      for (const UnitName& u : kUnitNames)
        if (u.type == type) return Name::intern(u.name);
      return &undefined;
    }
    if (EqualNoCase(prop->text, L"SystemScale")) return Float::intern(scale);
    throw RuntimeError(_M("Unknown property: "), prop);
  }

  // The current type and scale are fetched first so that setting one of them keeps the other.
  Value* set_property(Name* prop, Value* val) override {
    int type = 0;
    float scale = 1;
    GetSystemUnitInfo(&type, &scale);
    if (EqualNoCase(prop->text, L"SystemType")) {
      const std::wstring wanted = val->to_name()->text;
      for (const UnitName& u : kUnitNames)
        if (EqualNoCase(wanted, u.name)) {
          SetSystemUnitInfo(u.type, scale);
          return val;
        }
      throw RuntimeError(_M("Unknown unit type: "), val);
    }
    if (EqualNoCase(prop->text, L"SystemScale")) {
      // A false return from the host becomes a script error that names the rejected value.
      if (!SetSystemUnitInfo(type, val->to_float())) throw RuntimeError(_M("The unit scale must be above 0: "), val);
      return val;
    }
    throw RuntimeError(_M("Unknown property: "), prop);
  }
};

// --- groups ---

int Positional(Value** a, int c) {
  // Counts the arguments before the keyword marker; name/value pairs follow the marker.
  int n = 0;
  while (n < c && a[n] != &keyarg_marker_value) ++n;
  return n;
}

std::vector<INode*> NodesOf(Value* v) {
  std::vector<INode*> nodes;
  // An array gives each of its elements as a node, and any other value gives one node. Converting
  // a non-node is left to to_node.
  if (auto* arr = dynamic_cast<Array*>(v)) {
    for (int i = 0; i < arr->size; ++i) nodes.push_back(arr->data[i]->to_node());
  } else {
    nodes.push_back(v->to_node());
  }
  return nodes;
}

// group nodes [name:]: a head node at the centre of the members' pivots, holding
// them as children; members keep their world transforms.
Value* GroupFn(Value** a, int c) {
  int n = Positional(a, c);
  if (n != 1) throw ArgCountError(_M("group"), 1, n);
  std::vector<INode*> members = NodesOf(a[0]);
  if (members.empty()) throw RuntimeError(_M("group: no nodes to group"));
  // The centre is the plain mean of the member pivots at time 0. For example, pivots at (0,0,0)
  // and (10,0,0) give (5,0,0).
  Point3 centre(0, 0, 0);
  for (INode* m : members) centre += m->GetNodeTM(0).GetTrans();
  centre = centre / static_cast<float>(members.size());
  Value* name = _get_key_arg(a, c, Name::intern(_M("name")));
  // Without name:, the host picks a unique name built from Group.
  std::wstring headName = name == &unsupplied ? HostUniqueNodeName(L"Group") : std::wstring(name->to_string());
  // The head holds a dummy boxing the members' geometry, as exporters expect of a group.
  auto* dummy = new DummyObject();
  Box3 box;
  TimeValue t = GetCOREInterface()->GetTime();
  for (INode* m : members) {
    Object* obj = m->EvalWorldState(t).obj;
    if (!obj) continue;
    // Each member's object transform, shifted by minus the centre, maps its geometry into the
    // head's frame, so the box is measured around the head's pivot.
    Matrix3 toHead = m->GetObjectTM(t);
    toHead.SetTrans(toHead.GetTrans() - centre);
    Box3 b;
    obj->GetDeformBBox(t, b, &toHead, FALSE);
    if (!b.IsEmpty()) box += b;
  }
  // With no measurable geometry, the box becomes a single point at the head's origin, so SetBox
  // never gets an empty box.
  if (box.IsEmpty()) box += Point3(0, 0, 0);
  dummy->SetBox(box);
  INode* head = CreateObjectNode(dummy, headName.c_str());
  Matrix3 tm;
  tm.IdentityMatrix();
  tm.SetTrans(centre);
  // Only a translation is set, so the head is axis-aligned at the centre.
  head->SetNodeTM(0, tm);
  head->SetGroupHead(TRUE);
  for (INode* m : members) {
    head->AttachChild(m);
    m->SetGroupMember(TRUE);
  }
  return MAXNode::intern(head);
}

// ungroup head: the members go to the head's parent, the head is deleted.
Value* UngroupFn(Value** a, int c) {
  int n = Positional(a, c);
  if (n != 1) throw ArgCountError(_M("ungroup"), 1, n);
  INode* head = a[0]->to_node();
  if (!head->IsGroupHead()) throw RuntimeError(_M("ungroup: not a group head: "), a[0]);
  std::vector<INode*> kids;
  // The children are copied out before anything changes, so the loops below do not walk the head's
  // child list while deletion alters it.
  for (int i = 0; i < head->NumberOfChildren(); ++i) kids.push_back(head->GetChildNode(i));
  for (INode* k : kids) k->SetGroupMember(FALSE);
  // The script side is told of the deletion while the node pointer is still valid, before Delete
  // runs.
  MAXNode::node_deleted(head);
  head->Delete(0);
  return &ok;
}

}  // namespace

void InstallSceneSettings() {
  RegisterGlobalAccessor(_M("sliderTime"), GetSliderTime, SetSliderTime);
  RegisterGlobalValue(_M("units"), new UnitsValue());
  RegisterGlobalFunction(_M("group"), GroupFn);
  RegisterGlobalFunction(_M("ungroup"), UngroupFn);
}
