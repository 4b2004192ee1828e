// Geometry helpers shared by the plug-in classes: numbers and vectors, point
// distances, and (over a poly mesh) element sets, flags and edge runs.
//
// Sets are BitArrays sized to the element count of their kind; a set a helper
// receives is a copy, and the result is a new set. A source set may be shorter
// than the element count: indices beyond it count as not set.
#pragma once
#include <cstdint>
#include <vector>

#include "bitarray.h"
#include "point3.h"

// value clamped into [low, high]; low wins when low exceeds high.
float ClampFloat(float value, float low, float high);

float PointDistance(const Point3& a, const Point3& b);

// Unit vector of (x, y, 0); a vector without horizontal part gives zero.
Point3 FlatDirection(const Point3& v);

// Indices of the set bits, increasing.
std::vector<int32_t> BitIndices(const BitArray& bits);

// Distance from p to the infinite line through a and b (a != b).
float PointToLineDistance(const Point3& p, const Point3& a, const Point3& b);

// Distance from p to the segment from a to b; a degenerate segment (a == b)
// gives the distance to a.
float PointToSegmentDistance(const Point3& p, const Point3& a, const Point3& b);

// Smallest distance from p to the segments of the open polyline through points.
// One point gives the distance to it; no point gives +infinity (no distance).
float PointToPolylineDistance(const Point3& p, std::vector<Point3> points);
