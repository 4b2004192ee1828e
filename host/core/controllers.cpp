// The default controllers: one constant value each (the headless host has no keys).
#include <cmath>
#include <cstring>
#include <vector>

#include "control.h"
#include "hold.h"
#include "ioapi.h"

namespace {

// A controller's value in a scene file: one data chunk of its raw floats.
constexpr unsigned short kValueChunk = 0x0100;

// Checks each of the n floats; a single NaN or infinity fails the whole value.
bool Finite(const float* f, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(f[i])) return false;
  return true;
}

// Undo of a controller's value: the value before the change and, once undone, after it.
template <class Ctrl, class T>
class ValueRestore : public RestoreObj {
 public:
  ValueRestore(Ctrl* c, const T& before) : ctrl_(c), undo_(before), redo_(before) {}
  void Restore(int isUndo) override {
    // The current value is captured at undo time so that Redo can put it back.
    if (isUndo) redo_ = ctrl_->value;
    // Uses Assign rather than Change, so restoring records no new undo.
    ctrl_->Assign(undo_);
  }
  void Redo() override { ctrl_->Assign(redo_); }
  MSTR Description() override { return MSTR(L"Controller value"); }

 private:
  Ctrl* ctrl_;
  T undo_, redo_;
};

// Self is the concrete class, so restores and clones get the right type. Load treats T as an array
// of floats, so T must consist of floats only.
template <class Self, class T>
class ValueControl : public Control {
 public:
  T value{};

  // Every change goes through here: an undo record while holding, then the news.
  void Change(const T& to) {
    // An undo record holding the old value is kept only while theHold is holding; otherwise the
    // change cannot be undone.
    if (theHold.Holding()) theHold.Put(new ValueRestore<Self, T>(static_cast<Self*>(this), value));
    Assign(to);
  }
  void Assign(const T& to) {
    value = to;
    // Dependents are told with FOREVER because the value is the same at every time.
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  }
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new Self();
    copy->value = value;
    BaseClone(this, copy, remap);
    return copy;
  }
  IOResult Save(ISave* isave) override {
    isave->BeginChunk(kValueChunk);
    // Writes the raw bytes of T, for example 4 for a float. EndChunk runs whatever Write returned,
    // so chunks stay balanced.
    IOResult res = isave->Write(&value, sizeof(T), nullptr);
    isave->EndChunk();
    return res;
  }
  // A value of the wrong size or with a number that is not finite is refused.
  IOResult Load(ILoad* iload) override {
    // The length must equal sizeof(T) exactly, so a value saved by another controller type is
    // refused before it is read.
    if (iload->OpenChunk() != IO_OK || iload->CurChunkID() != kValueChunk || iload->CurChunkLength() != sizeof(T))
      return IO_ERROR;
    T read{};
    ULONG got = 0;
    IOResult res = iload->Read(&read, sizeof(T), &got);
    // CloseChunk runs whatever Read returned, so the loader is past the chunk before the results
    // are judged.
    if (iload->CloseChunk() != IO_OK || res != IO_OK || got != sizeof(T)) return IO_ERROR;
    float floats[sizeof(T) / sizeof(float)];
    std::memcpy(floats, &read, sizeof(T));
    if (!Finite(floats, sizeof(T) / sizeof(float))) return IO_ERROR;
    // Set directly, with no notification or undo record, and only on success; a failure leaves the
    // value as it was.
    value = read;
    return IO_OK;
  }
};

// Keeps only the orientation, so the axis frame turns the change without moving or stretching it.
Matrix3 RotationPart(const Matrix3& m) {
  Matrix3 r = m;
  r.NoTrans();
  r.NoScale();
  return r;
}

// A change about a centre c in the axis frame's orientation: T(-c) * A^-1 * X * A * T(c).
Matrix3 AboutCentre(const Matrix3& change, const Matrix3& axis, const Point3& centre) {
  // Row vectors are applied left to right: move c to the origin, turn into the axis frame, apply
  // the change, turn back and move back. An identity change cancels to identity, and c itself
  // stays fixed under any change.
  Matrix3 turn = RotationPart(axis);
  return TransMatrix(-centre) * Inverse(turn) * change * turn * TransMatrix(centre);
}

class Matrix3Control : public ValueControl<Matrix3Control, Matrix3> {
 public:
  Class_ID ClassID() override { return Class_ID(0x2005, 0); }
  SClass_ID SuperClassID() override { return CTRL_MATRIX3_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"Matrix3 Controller"; }

  // A relative get puts value before the matrix passed in.
  void GetValue(TimeValue, void* val, Interval&, GetSetMethod method) override {
    auto* m = static_cast<Matrix3*>(val);
    *m = method == CTRL_RELATIVE ? value * *m : value;
  }
  void SetValue(TimeValue, void* val, int, GetSetMethod method) override {
    const auto& pk = *static_cast<SetXFormPacket*>(val);
    // Works in world space, as the local value times the parent.
    Matrix3 world = value * pk.tmParent;
    switch (pk.command) {
      case XFORM_SET:
        world = pk.tmAxis;
        break;
      case XFORM_MOVE:
        // p is an offset in the axis frame; VectorTransform turns it by the axis orientation
        // without adding the axis translation, and the result is added to the world position.
        world.Translate(pk.tmAxis.VectorTransform(pk.p));
        break;
      case XFORM_ROTATE: {
        Matrix3 rot;
        pk.q.MakeMatrix(rot);
        // With localOrigin the turn is about the object's own position, otherwise about the axis
        // origin.
        world = world * AboutCentre(rot, pk.tmAxis, pk.localOrigin ? world.GetTrans() : pk.tmAxis.GetTrans());
        break;
      }
      case XFORM_SCALE:
        world = world * AboutCentre(ScaleMatrix(pk.p), pk.tmAxis,
                                    pk.localOrigin ? world.GetTrans() : pk.tmAxis.GetTrans());
        break;
    }
    // Absolute and relative packets end the same way: the packet says what to do.
    (void)method;
    // Converts back to parent space for storage, so value * parent gives the world transform
    // again.
    Change(world * Inverse(pk.tmParent));
  }
};

class Point3Control : public ValueControl<Point3Control, Point3> {
 public:
  Class_ID ClassID() override { return Class_ID(0x2008, 0); }
  SClass_ID SuperClassID() override { return CTRL_POINT3_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"Point3 Controller"; }
  void GetValue(TimeValue, void* val, Interval&, GetSetMethod method) override {
    auto* p = static_cast<Point3*>(val);
    *p = method == CTRL_RELATIVE ? *p + value : value;
  }
  void SetValue(TimeValue, void* val, int, GetSetMethod method) override {
    const auto& p = *static_cast<Point3*>(val);
    // A relative set offsets the current value and an absolute set replaces it; both go through
    // Change, so either can be undone.
    Change(method == CTRL_RELATIVE ? value + p : p);
  }
};

class FloatControl : public ValueControl<FloatControl, float> {
 public:
  Class_ID ClassID() override { return Class_ID(0x2007, 0); }
  SClass_ID SuperClassID() override { return CTRL_FLOAT_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"Float Controller"; }
  void GetValue(TimeValue, void* val, Interval&, GetSetMethod method) override {
    auto* f = static_cast<float*>(val);
    *f = method == CTRL_RELATIVE ? *f + value : value;
  }
  void SetValue(TimeValue, void* val, int, GetSetMethod method) override {
    float f = *static_cast<float*>(val);
    Change(method == CTRL_RELATIVE ? value + f : f);
  }
};

// Holds its point controllers as references 0 .. count-1.
class PointContainer : public PointControllerContainer {
 public:
  // Releases every reference the container holds when it is destroyed.
  ~PointContainer() override { DeleteAllRefs(); }
  Class_ID ClassID() override { return Class_ID(0x2009, 0); }
  SClass_ID SuperClassID() override { return CTRL_MASTERPOINT_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"Master Point Controller"; }

  // A container has no value of its own.
  void GetValue(TimeValue, void*, Interval&, GetSetMethod) override {}
  void SetValue(TimeValue, void*, int, GetSetMethod) override {}
  BOOL IsLeaf() override { return FALSE; }

  int NumSubControllers() override { return static_cast<int>(subs_.size()); }
  Control* GetSubController(int i) override { return Valid(i) ? subs_[static_cast<size_t>(i)] : nullptr; }
  // A negative count becomes 0. With keep, only the slots from num up are released; without it,
  // every slot is. New slots start null. For example, 5 subs with SetNumSubControllers(3, TRUE)
  // releases slots 3 and 4.
  void SetNumSubControllers(int num, BOOL keep) override {
    if (num < 0) num = 0;
    int old = NumSubControllers();
    for (int i = keep ? num : 0; i < old; ++i) ReplaceReference(i, nullptr);
    subs_.resize(static_cast<size_t>(num), nullptr);
  }
  // An index out of range is ignored, so the count must be set first.
  void SetSubController(int i, Control* ctrl) override {
    if (Valid(i)) ReplaceReference(i, ctrl);
  }

  int NumRefs() override { return NumSubControllers(); }
  ReferenceTarget* GetReference(int i) override { return GetSubController(i); }
  void SetReference(int i, ReferenceTarget* r) override {
    // Only stores the pointer; ReplaceReference does the reference bookkeeping around it.
    if (Valid(i)) subs_[static_cast<size_t>(i)] = static_cast<Control*>(r);
  }
  int NumSubs() override { return NumSubControllers(); }
  Animatable* SubAnim(int i) override { return GetSubController(i); }
  // When a sub-controller is deleted, its slots become null, so the count stays the same and
  // GetSubController returns null for them.
  RefResult NotifyRefChanged(const Interval&, ReferenceTarget* target, PartID&, RefMessage msg, BOOL) override {
    if (msg == REFMSG_TARGET_DELETED)
      for (Control*& c : subs_)
        if (c == target) c = nullptr;
    return REF_SUCCEED;
  }
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new PointContainer();
    // Called on an empty copy, FALSE simply sizes it to match.
    copy->SetNumSubControllers(NumSubControllers(), FALSE);
    for (int i = 0; i < NumSubControllers(); ++i)
      copy->SetSubController(i, static_cast<Control*>(remap.CloneRef(GetSubController(i))));
    BaseClone(this, copy, remap);
    return copy;
  }

 private:
  bool Valid(int i) const { return i >= 0 && i < static_cast<int>(subs_.size()); }
  std::vector<Control*> subs_;
};

}  // namespace

// Each call returns a new controller whose value is value-initialised.
Control* NewDefaultMatrix3Controller() { return new Matrix3Control(); }
Control* NewDefaultPoint3Controller() { return new Point3Control(); }
Control* NewDefaultFloatController() { return new FloatControl(); }
Control* NewDefaultPointControllerContainer() { return new PointContainer(); }
