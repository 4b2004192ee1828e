// Chamfer data of the segmented chamfer.
#pragma once
#include "mnmesh.h"

// The chamfer data of a segmented chamfer, kept in the MNChamferData it was built over.
class MNChamferData10 {
 public:
  explicit MNChamferData10(MNChamferData& data) : data_(data) {}
  MNChamferData& GetMNChamferData() { return data_; }
  void InitToMesh(const MNMesh& mesh) { data_.InitToMesh(mesh); }
  void GetDelta(float amount, Tab<Point3>& delta) const { data_.GetDelta(amount, delta); }
  bool GetMapDelta(MNMesh& mesh, int mp, float amount, Tab<UVVert>& delta) const {
    return data_.GetMapDelta(mesh, mp, amount, delta);
  }

 private:
  MNChamferData& data_;
};
