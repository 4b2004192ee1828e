// World-space modifiers bound to a node.
#include "simpmod.h"

// Follows the bound node's object reference down to its base object, past any modifiers on it. The
// result is returned only when that base is a world-space object; no node, no object or another
// superclass gives nullptr.
WSMObject* SimpleWSMMod::GetWSMObject(TimeValue) {
  Object* ref = nodeRef ? nodeRef->GetObjectRef() : nullptr;
  Object* obj = ref ? ref->FindBaseObject() : nullptr;
  return obj && obj->SuperClassID() == WSM_OBJECT_CLASS_ID ? static_cast<WSMObject*>(obj) : nullptr;
}

void SimpleWSMMod::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode*) {
  if (!os || !os->obj) return;
  Matrix3 mat, invmat;
  // Without a bound node, mat and invmat keep their default construction and the deformer is still
  // applied.
  if (nodeRef) {
    mat = nodeRef->GetObjectTM(t);
    invmat = Inverse(mat);
  }
  os->obj->Deform(&GetDeformer(t, mc, mat, invmat), TRUE);
}

ReferenceTarget* SimpleWSMMod::GetReference(int i) {
  if (i == SIMPWSMMOD_OBREF) return obRef;
  if (i == SIMPWSMMOD_NODEREF) return nodeRef;
  return nullptr;
}

void SimpleWSMMod::SetReference(int i, ReferenceTarget* r) {
  if (i == SIMPWSMMOD_OBREF) obRef = static_cast<WSMObject*>(r);
  if (i == SIMPWSMMOD_NODEREF) nodeRef = static_cast<INode*>(r);
}

RefResult SimpleWSMMod::NotifyRefChanged(const Interval&, ReferenceTarget* hTarget, PartID&, RefMessage message,
                                         BOOL) {
  // Dropping a deleted node or object here keeps GetReference and ModifyObject from using the
  // pointer afterwards.
  if (message == REFMSG_TARGET_DELETED) {
    if (hTarget == nodeRef) nodeRef = nullptr;
    if (hTarget == obRef) obRef = nullptr;
  }
  return REF_SUCCEED;
}
