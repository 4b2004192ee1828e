// The headless host's creatable stand-in primitives: poly-mesh box, plane, cylinder
// and sphere (with box-projected UVs on channel 1), and spline rectangle and circle.
// Sizes follow the host's conventions: length along Y, width along X, the box and
// cylinder standing on z = 0, the plane and shapes centred in the XY plane.
#pragma once
// Only the stand-in host and its applications see this header; plug-in code builds against
// the SDK's own headers (its helpers beyond the SDK live in sources/util).
#ifdef BVN_PLUGIN_SOURCE
#error "a header of the stand-in host only, not part of the SDK"
#endif
#include "polyobj.h"
#include "splshape.h"

// Segment counts are clamped to these (and to at least 1, or 3 sides, or 4 sphere
// segments), so that a primitive stays a few hundred thousand faces at most. A size whose
// extent a float cannot hold (infinite, NaN, or a radius whose diameter overflows) gives
// an empty mesh; the script functions refuse such sizes with an error first.
constexpr int kMaxGridSegments = 200;
constexpr int kMaxRoundSegments = 1000;

PolyObject* MakeBoxObject(float length, float width, float height, int lengthSegs = 1, int widthSegs = 1,
                          int heightSegs = 1);
PolyObject* MakePlaneObject(float length, float width, int lengthSegs = 4, int widthSegs = 4);
PolyObject* MakeCylinderObject(float radius, float height, int sides = 18, int heightSegs = 1);
PolyObject* MakeSphereObject(float radius, int segments = 32);
SplineShape* MakeRectangleShape(float length, float width);
SplineShape* MakeCircleShape(float radius);

// A primitive that keeps its creation sizes, so that scripts can read and change them
// after creation (b.height = 50, s.segs = 8): the mesh is rebuilt from the sizes and
// whatever depends on the object is told. It is a poly object to everything else;
// collapsing it (convertToPoly) leaves a plain one.
enum class PrimitiveKind { Box, Plane, Cylinder, Sphere };

struct PrimitiveSize {
  PrimitiveKind kind = PrimitiveKind::Box;
  float length = 25.0f, width = 25.0f, height = 25.0f, radius = 10.0f;
  int lengthSegs = 1, widthSegs = 1, heightSegs = 1, sides = 18, segs = 32;
};

class PrimitivePolyObject : public PolyObject {
 public:
  explicit PrimitivePolyObject(const PrimitiveSize& size);
  const PrimitiveSize& Size() const { return size_; }
  void SetSize(const PrimitiveSize& size);
  // The primitive's class as scripts name it: "Box", "Plane", "Cylinder", "Sphere".
  const MCHAR* PrimitiveClassName() const;
  ReferenceTarget* Clone(RemapDir& remap) override;

 private:
  void Rebuild();
  PrimitiveSize size_;
};

PrimitivePolyObject* MakePrimitiveObject(const PrimitiveSize& size);
