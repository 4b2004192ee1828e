// Parameter-block descriptors from tagged argument lists, and the per-instance blocks.
#include <algorithm>
#include <cwctype>

#include "bitmap.h"
#include "inode.h"
#include "iparamm2.h"
#include "maxapi.h"

namespace {

// Float-like types live in the f field of a value, and int-like types below in i.
bool IsFloatType(ParamType2 t) {
  return t == TYPE_FLOAT || t == TYPE_WORLD || t == TYPE_ANGLE || t == TYPE_PCNT_FRAC;
}
bool IsIntType(ParamType2 t) {
  return t == TYPE_INT || t == TYPE_BOOL || t == TYPE_TIMEVALUE || t == TYPE_RADIOBTN_INDEX ||
         t == TYPE_INDEX;
}

// Reads one value of the parameter's type from the argument list (floats arrive as doubles).
void ReadTypedValue(ParamType2 type, va_list& ap, PB2Value& v) {
  // Variadic floats are promoted to double, so they must be read as double and narrowed; any type
  // not listed consumes one pointer-sized argument to stay aligned.
  if (IsFloatType(type))
    v.f = static_cast<float>(va_arg(ap, double));
  else if (IsIntType(type))
    v.i = va_arg(ap, int);
  else if (type == TYPE_POINT3 || type == TYPE_RGBA)
    v.point = va_arg(ap, Point3);
  else
    (void)va_arg(ap, void*);
}

}  // namespace

ParamBlockDesc2::ParamBlockDesc2(BlockID id, const MCHAR* name, StringResID localName,
                                 ClassDesc2* classDesc, int blockFlags, ...)
    : ID(id), int_name(name), local_name(localName), cd(classDesc), flags(blockFlags) {
  va_list ap;
  va_start(ap, blockFlags);
  // The header arguments must come in this order: the reference number only when P_AUTO_CONSTRUCT
  // is set, then the five UI fields only when P_AUTO_UI is set.
  if (flags & P_AUTO_CONSTRUCT) ref_no = va_arg(ap, int);
  if (flags & P_AUTO_UI) {
    dlg_template = va_arg(ap, int);
    title = va_arg(ap, int);
    flag_mask = va_arg(ap, int);
    rollup_flags = va_arg(ap, int);
    dlgProc = va_arg(ap, ParamMap2UserDlgProc*);
  }
  for (;;) {
    // Each row opens with its parameter ID; a p_end in that place ends the whole list.
    int pid = va_arg(ap, int);
    if (pid == p_end) break;
    ParseRow(static_cast<ParamID>(pid), ap);
  }
  va_end(ap);
  // The descriptor registers with its class only after every row is parsed.
  if (cd) cd->AddParamBlockDesc(this);
}

ParamBlockDesc2::~ParamBlockDesc2() = default;

void ParamBlockDesc2::ParseRow(ParamID id, va_list& ap) {
  ParamDef d;
  d.ID = id;
  // The row header is fixed: internal name, type, flags, local name; the type must come first
  // because every typed tag below reads by it.
  d.int_name = va_arg(ap, const MCHAR*);
  d.type = va_arg(ap, int);
  d.flags = va_arg(ap, int);
  d.local_name = va_arg(ap, int);
  for (;;) {
    int tag = va_arg(ap, int);
    if (tag == p_end) break;
    switch (tag) {
      case p_default:
      case p_ms_default:
        // A later default tag overwrites an earlier one in the same slot.
        ReadTypedValue(d.type, ap, d.def);
        d.hasDefault = true;
        break;
      case p_range:
        // Two values follow, low then high, both read with the parameter's type.
        ReadTypedValue(d.type, ap, d.range_low);
        ReadTypedValue(d.type, ap, d.range_high);
        d.hasRange = true;
        break;
      case p_ui: {
        // A spinner takes an edit type, two control IDs and a scale passed as double.
        d.ctrl_type = va_arg(ap, int);
        switch (d.ctrl_type) {
          case TYPE_SPINNER:
            d.edit_type = va_arg(ap, int);
            d.ctrl_IDs = {va_arg(ap, int), va_arg(ap, int)};
            d.scale = static_cast<float>(va_arg(ap, double));
            break;
          case TYPE_RADIO: {
            // Radio buttons give a count, then that many control IDs.
            int n = va_arg(ap, int);
            for (int k = 0; k < n; ++k) d.ctrl_IDs.push_back(va_arg(ap, int));
            break;
          }
          default:  // check box, pick button, bitmap button, check button: one control
            d.ctrl_IDs = {va_arg(ap, int)};
            break;
        }
        break;
      }
      case p_prompt:
        d.prompt = va_arg(ap, int);
        break;
      case p_sclassID:
        d.sclassID = va_arg(ap, int);
        break;
      case p_classID:
        d.classID = va_arg(ap, Class_ID);
        break;
      case p_accessor:
        d.accessor = va_arg(ap, PBAccessor*);
        break;
      case p_validator:
        d.validator = va_arg(ap, PBValidator*);
        break;
      case p_tooltip:
        (void)va_arg(ap, int);
        break;
      case p_dim:
        (void)va_arg(ap, void*);
        break;
      case p_enable_ctrls: {
        // A count, then that many parameter IDs.
        int n = va_arg(ap, int);
        for (int k = 0; k < n; ++k) d.enable_ctrls.push_back(static_cast<ParamID>(va_arg(ap, int)));
        break;
      }
      default:
        // An unknown tag means the list is malformed: stop reading it rather than misread.
        paramdefs.push_back(d);
        return;
    }
  }
  // Rows are stored in declaration order, so a row's index is its position in the list.
  paramdefs.push_back(d);
}

int ParamBlockDesc2::IDtoIndex(ParamID id) const {
  // Linear search by ID; -1 when no row has it.
  for (int i = 0; i < Count(); ++i)
    if (paramdefs[static_cast<size_t>(i)].ID == id) return i;
  return -1;
}

const ParamDef* ParamBlockDesc2::GetParamDef(ParamID id) const {
  int i = IDtoIndex(id);
  return i < 0 ? nullptr : &paramdefs[static_cast<size_t>(i)];
}

int ParamBlockDesc2::NameToIndex(const MCHAR* name) const {
  for (int i = 0; i < Count(); ++i)
    if (EqualNoCase(paramdefs[static_cast<size_t>(i)].int_name, name)) return i;
  return -1;
}

// --- IParamBlock2 ---

IParamBlock2::IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner)
    : desc_(desc), owner_(owner), values_(static_cast<size_t>(desc->Count())) {
  // Every slot copies the default's f, i and point fields whatever its type, so the unused fields
  // carry the default's values too.
  for (int i = 0; i < desc->Count(); ++i) {
    const ParamDef& d = desc->paramdefs[static_cast<size_t>(i)];
    PB2Value& v = values_[static_cast<size_t>(i)];
    v.f = d.def.f;
    v.i = d.def.i;
    v.point = d.def.point;
  }
}

IParamBlock2::~IParamBlock2() {
  for (PB2Value& v : values_) {
    // The block owns its bitmaps, since SetValue and Clone store copies.
    delete v.bm;
    v.bm = nullptr;
  }
}

ParamDef* IParamBlock2::Def(ParamID id) {
  int i = desc_->IDtoIndex(id);
  return i < 0 ? nullptr : &desc_->paramdefs[static_cast<size_t>(i)];
}

ParamType2 IParamBlock2::GetParameterType(ParamID id) {
  ParamDef* d = Def(id);
  return d ? d->type : TYPE_VOID;
}

ReferenceTarget* IParamBlock2::GetReference(int i) {
  // Reference indices map one-to-one onto value slots; an index outside them reads as null.
  if (i < 0 || i >= NumRefs()) return nullptr;
  return values_[static_cast<size_t>(i)].r;
}

void IParamBlock2::SetReference(int i, ReferenceTarget* r) {
  if (i < 0 || i >= NumRefs()) return;
  values_[static_cast<size_t>(i)].r = r;
}

// A picked node that is deleted leaves its parameter empty, and the block's owner
// hears of it as a change of the parameter.
RefResult IParamBlock2::NotifyRefChanged(const Interval&, ReferenceTarget* hTarget, PartID&, RefMessage message,
                                         BOOL) {
  // Only the deletion of an actual target concerns the block.
  if (message != REFMSG_TARGET_DELETED || hTarget == nullptr) return REF_SUCCEED;
  bool cleared = false;
  // Every slot is checked, since one node may be picked by several parameters; the owner still
  // hears of it only once.
  for (int i = 0; i < NumRefs(); ++i) {
    if (GetReference(i) != hTarget) continue;
    // Not deleted from here: the node finishes its own deletion once told.
    ReplaceReference(i, nullptr, FALSE);
    cleared = true;
  }
  if (cleared) NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return REF_SUCCEED;
}

ReferenceTarget* IParamBlock2::Clone(RemapDir& remap) {
  // The clone has no owner, so accessors are never called for its SetValue calls.
  auto* pb = new IParamBlock2(desc_, nullptr);
  for (size_t i = 0; i < values_.size(); ++i) {
    pb->values_[i].f = values_[i].f;
    pb->values_[i].i = values_[i].i;
    pb->values_[i].point = values_[i].point;
    // Bitmaps are deep-copied, so each block deletes only its own.
    if (values_[i].bm) pb->values_[i].bm = new PBBitmap(values_[i].bm->bi);
    // Picked nodes are shared, not cloned.
    if (values_[i].r) pb->ReplaceReference(static_cast<int>(i), values_[i].r);
  }
  BaseClone(this, pb, remap);
  return pb;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, float v, int tabIndex) {
  ParamDef* d = Def(id);
  if (!d) return FALSE;
  // An int-typed parameter given a float is truncated toward zero: 2.7 stores 2.
  if (IsIntType(d->type)) return SetValue(id, t, static_cast<int>(v), tabIndex);
  if (!IsFloatType(d->type)) return FALSE;
  // The upper bound is max(low, high), so a reversed range still clamps: range 10..5 turns any v
  // into 10.
  if (d->hasRange) v = std::clamp(v, d->range_low.f, std::max(d->range_low.f, d->range_high.f));
  PB2Value& slot = values_[static_cast<size_t>(IDtoIndex(id))];
  PB2Value nv = slot;
  nv.f = v;
  // The accessor may change nv before it is stored; only nv.f is copied back into the slot.
  if (d->accessor && owner_) d->accessor->Set(nv, owner_, id, tabIndex, t);
  slot.f = nv.f;
  // The map is told the value changed, then dependents hear of the change.
  if (map_) map_->Invalidate(id);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, int v, int tabIndex) {
  ParamDef* d = Def(id);
  if (!d) return FALSE;
  // A float-typed parameter given an int goes through the float path and its range.
  if (IsFloatType(d->type)) return SetValue(id, t, static_cast<float>(v), tabIndex);
  if (!IsIntType(d->type)) return FALSE;
  // Any nonzero bool becomes 1 before clamping: 5 stores 1.
  if (d->type == TYPE_BOOL) v = v ? 1 : 0;
  if (d->hasRange) v = std::clamp(v, d->range_low.i, std::max(d->range_low.i, d->range_high.i));
  PB2Value& slot = values_[static_cast<size_t>(IDtoIndex(id))];
  PB2Value nv = slot;
  nv.i = v;
  if (d->accessor && owner_) d->accessor->Set(nv, owner_, id, tabIndex, t);
  slot.i = nv.i;
  if (map_) map_->Invalidate(id);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex) {
  ParamDef* d = Def(id);
  if (!d || (d->type != TYPE_POINT3 && d->type != TYPE_RGBA)) return FALSE;
  PB2Value& slot = values_[static_cast<size_t>(IDtoIndex(id))];
  PB2Value nv = slot;
  nv.point = v;
  // p points at the local copy so the accessor can read or change the point through it; p itself
  // is never stored in the slot.
  nv.p = &nv.point;
  if (d->accessor && owner_) d->accessor->Set(nv, owner_, id, tabIndex, t);
  slot.point = nv.point;
  if (map_) map_->Invalidate(id);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, INode* v, int tabIndex) {
  ParamDef* d = Def(id);
  if (!d || d->type != TYPE_INODE) return FALSE;
  int index = IDtoIndex(id);
  PB2Value nv = values_[static_cast<size_t>(index)];
  nv.r = v;
  // A node that depends on this block (the node the modifier sits on, or one picking it
  // in turn) would close a loop: refused before the validator or accessor sees it.
  if (v && v->TestForLoop(FOREVER, this) != REF_SUCCEED) return FALSE;
  // Only a non-null node is validated, so clearing the parameter is always allowed.
  if (v && d->validator && !d->validator->Validate(nv, owner_, id, tabIndex)) return FALSE;
  if (d->accessor && owner_) d->accessor->Set(nv, owner_, id, tabIndex, t);
  // Whatever reference the accessor left in nv is installed, not necessarily v.
  ReplaceReference(index, nv.r, FALSE);
  if (map_) map_->Invalidate(id);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, PBBitmap* v, int tabIndex) {
  ParamDef* d = Def(id);
  if (!d || d->type != TYPE_BITMAP) return FALSE;
  PB2Value& slot = values_[static_cast<size_t>(IDtoIndex(id))];
  // The block keeps its own copy, as the host does.
  PBBitmap* copy = v ? new PBBitmap(v->bi) : nullptr;
  PB2Value nv = slot;
  nv.bm = copy;
  if (d->accessor && owner_) d->accessor->Set(nv, owner_, id, tabIndex, t);
  // The old copy is freed only after the accessor has run; the caller keeps ownership of v.
  delete slot.bm;
  slot.bm = copy;
  if (map_) map_->Invalidate(id);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, float& v, Interval& ivalid, int tabIndex) {
  ParamDef* d = Def(id);
  if (!d) return FALSE;
  const PB2Value& s = values_[static_cast<size_t>(IDtoIndex(id))];
  // An int parameter reads as its float value; unlike the Point3 getter, no accessor is asked.
  v = IsIntType(d->type) ? static_cast<float>(s.i) : s.f;
  return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, int& v, Interval& ivalid, int tabIndex) {
  ParamDef* d = Def(id);
  if (!d) return FALSE;
  const PB2Value& s = values_[static_cast<size_t>(IDtoIndex(id))];
  // A float parameter is truncated: 2.7 reads as 2.
  v = IsFloatType(d->type) ? static_cast<int>(s.f) : s.i;
  return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Point3& v, Interval& ivalid, int tabIndex) {
  ParamDef* d = Def(id);
  if (!d) return FALSE;
  // A value the owner keeps elsewhere (controllers, say) is read through its accessor.
  PB2Value value = values_[static_cast<size_t>(IDtoIndex(id))];
  value.p = &value.point;
  // The accessor may overwrite the value and narrow ivalid.
  if (d->accessor && owner_) d->accessor->Get(value, owner_, id, tabIndex, t, ivalid);
  v = value.point;
  return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, INode*& v, Interval& ivalid, int tabIndex) {
  ParamDef* d = Def(id);
  if (!d || d->type != TYPE_INODE) return FALSE;
  v = static_cast<INode*>(values_[static_cast<size_t>(IDtoIndex(id))].r);
  return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, PBBitmap*& v, Interval& ivalid, int tabIndex) {
  ParamDef* d = Def(id);
  if (!d || d->type != TYPE_BITMAP) return FALSE;
  // The returned bitmap stays owned by the block and is freed on the next bitmap SetValue or when
  // the block is destroyed.
  v = values_[static_cast<size_t>(IDtoIndex(id))].bm;
  return TRUE;
}

float IParamBlock2::GetFloat(ParamID id, TimeValue t, int tabIndex) {
  // An unknown ID leaves v at 0, since GetValue fails without writing; the validity interval is
  // discarded.
  float v = 0.0f;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tabIndex);
  return v;
}
int IParamBlock2::GetInt(ParamID id, TimeValue t, int tabIndex) {
  int v = 0;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tabIndex);
  return v;
}
Point3 IParamBlock2::GetPoint3(ParamID id, TimeValue t, int tabIndex) {
  Point3 v;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tabIndex);
  return v;
}
INode* IParamBlock2::GetINode(ParamID id, TimeValue t, int tabIndex) {
  INode* v = nullptr;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tabIndex);
  return v;
}
PBBitmap* IParamBlock2::GetBitmap(ParamID id, TimeValue t, int tabIndex) {
  PBBitmap* v = nullptr;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tabIndex);
  return v;
}

void IParamBlock2::Reset(ParamID id, int, BOOL, BOOL callSetHandlers) {
  ParamDef* d = Def(id);
  // Only parameters flagged P_RESET_DEFAULT are reset; others keep their values.
  if (!d || !(d->flags & P_RESET_DEFAULT)) return;
  // The reset goes through SetValue at time 0, so clamping, accessors and change notices all
  // apply; the UI and handler flags are not used.
  TimeValue t = 0;
  if (IsFloatType(d->type))
    SetValue(id, t, d->def.f);
  else if (IsIntType(d->type))
    SetValue(id, t, d->def.i);
  else if (d->type == TYPE_POINT3 || d->type == TYPE_RGBA)
    SetValue(id, t, d->def.point);
  else if (d->type == TYPE_INODE)
    SetValue(id, t, static_cast<INode*>(nullptr));
  else if (d->type == TYPE_BITMAP)
    SetValue(id, t, static_cast<PBBitmap*>(nullptr));
}

void IParamBlock2::ResetAll(BOOL updateUI, BOOL callSetHandlers) {
  for (int i = 0; i < desc_->Count(); ++i) Reset(desc_->IndextoID(i), -1, updateUI, callSetHandlers);
}

// --- ClassDesc2 ---

ClassDesc2::~ClassDesc2() = default;

void ClassDesc2::MakeAutoParamBlocks(ReferenceMaker* owner) {
  for (ParamBlockDesc2* pbd : pbDescs_) {
    // Only auto-construct descriptors with a non-negative reference number get a block, held by
    // the owner at that reference.
    if (!(pbd->flags & P_AUTO_CONSTRUCT) || pbd->ref_no < 0) continue;
    owner->ReplaceReference(pbd->ref_no, new IParamBlock2(pbd, owner));
  }
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByID(BlockID id) {
  // The first descriptor with a matching ID is returned, or null if none has it.
  for (ParamBlockDesc2* pbd : pbDescs_)
    if (pbd->ID == id) return pbd;
  return nullptr;
}

void ClassDesc2::RemoveParamBlockDesc(ParamBlockDesc2* pbd) {
  // Every entry for the descriptor is removed from the list, but the descriptor itself is not
  // deleted.
  pbDescs_.erase(std::remove(pbDescs_.begin(), pbDescs_.end(), pbd), pbDescs_.end());
}
