// World-space modifiers bound to a world-space-modifier object in the scene: reference 0
// is an object reference (left empty by most), reference 1 the node holding the object.
// The modifier deforms the points it gets, in world space, through its Deformer.
#pragma once
#include "inode.h"
#include "object.h"

#define SIMPWSMMOD_OBREF 0
#define SIMPWSMMOD_NODEREF 1

class SimpleWSMMod : public WSModifier {
 public:
  WSMObject* obRef = nullptr;
  INode* nodeRef = nullptr;

  // The world-space-modifier object of the bound node at t (its base object), or null.
  // The base object is read rather than the node evaluated: an evaluation hands out a copy
  // owned by the node, which the next evaluation frees.
  WSMObject* GetWSMObject(TimeValue t);
  // The deformer applied to every point; mat and invmat receive the bound node's
  // transform and its inverse.
  virtual Deformer& GetDeformer(TimeValue t, ModContext& mc, Matrix3& mat, Matrix3& invmat) = 0;

  ChannelMask ChannelsUsed() override { return GEOM_CHANNEL; }
  ChannelMask ChannelsChanged() override { return GEOM_CHANNEL; }
  Class_ID InputType() override { return defObjectClassID; }
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

  int NumRefs() override { return 2; }
  ReferenceTarget* GetReference(int i) override;
  void SetReference(int i, ReferenceTarget* r) override;
  RefResult NotifyRefChanged(const Interval&, ReferenceTarget* hTarget, PartID&, RefMessage message,
                             BOOL) override;
};
