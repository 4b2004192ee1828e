// Bounded writers and readers of the worker section layouts.
#include "worker/section_layout.h"

#include <bit>
#include <cstring>
#include <limits>

static_assert(std::endian::native == std::endian::little,
              "the section layouts are little-endian and copied as they lie in memory");
static_assert(sizeof(WorkerPoint) == 24 && sizeof(WorkerTriangle) == 12,
              "points and triangles are copied as packed arrays");

namespace {

const uint64_t kMax = std::numeric_limits<uint64_t>::max();

// a * b + c, saturating at the maximum so that absurd counts can never wrap into
// a size that looks as if it fits.
uint64_t MulAdd(uint64_t a, uint64_t b, uint64_t c) {
  // Saturating multiply-add: the test rearranges a*b + c > max as a > (max - c) / b, so it never
  // overflows itself. When b is 0 the result is just c. Example: MeshBlockBytes(2, 1) = MulAdd(2,
  // 24, 8) + MulAdd(1, 12, 8) = 56 + 20 = 76.
  if (b != 0 && a > (kMax - c) / b) return kMax;
  return a * b + c;
}

// Saturates like MulAdd, so one absurd row in MountainInputBytes keeps the total at the maximum
// instead of wrapping.
uint64_t Add(uint64_t a, uint64_t b) { return a > kMax - b ? kMax : a + b; }

// Appends at pos_ with no bound check of its own. Each Write*To function first compares the whole
// block size with the section size, so every write that follows stays inside the section.
class ByteWriter {
 public:
  ByteWriter(void* base, uint64_t size) : base_(static_cast<unsigned char*>(base)), size_(size) {}
  void Bytes(const void* data, uint64_t n) {
    if (n) std::memcpy(base_ + pos_, data, n);
    pos_ += n;
  }
  template <typename T>
  void Value(T v) { Bytes(&v, sizeof v); }

 private:
  unsigned char* base_;
  uint64_t size_;
  uint64_t pos_ = 0;
};

class ByteReader {
 public:
  // A null base gets size 0, so the first count read fails and every Read*From returns false
  // without touching memory.
  ByteReader(const void* base, uint64_t size)
      : base_(static_cast<const unsigned char*>(base)), size_(base ? size : 0) {}
  bool Bytes(void* out, uint64_t n) {
    // Compared as n > size_ - pos_ rather than pos_ + n > size_. pos_ never passes size_, so the
    // subtraction cannot wrap and a huge n cannot overflow the sum.
    if (n > size_ - pos_) return false;
    if (n) std::memcpy(out, base_ + pos_, n);
    pos_ += n;
    return true;
  }
  template <typename T>
  bool Value(T& v) { return Bytes(&v, sizeof v); }
  // Whether a count of items of the given size can still be read.
  bool Fits(uint64_t count, uint64_t itemSize) const {
    // Because MulAdd saturates, a forged count such as 2^62 items of 24 bytes becomes the maximum
    // value and is refused here, before any allocation.
    return MulAdd(count, itemSize, 0) <= size_ - pos_;
  }

 private:
  const unsigned char* base_;
  uint64_t size_;
  uint64_t pos_ = 0;
};

template <typename T>
bool ReadArray(ByteReader& in, std::vector<T>& out) {
  uint64_t n = 0;
  // The count is checked against the remaining bytes before resize, so a bad count never triggers
  // a huge allocation.
  if (!in.Value(n) || !in.Fits(n, sizeof(T))) return false;
  out.resize(n);
  // Cannot overflow: Fits has already shown that n * sizeof(T) is at most the remaining size.
  return in.Bytes(out.data(), n * sizeof(T));
}

template <typename T>
void WriteArray(ByteWriter& out, const std::vector<T>& items) {
  // Each array is laid out as a 64-bit item count followed by the raw items. The readers expect
  // exactly this order.
  out.Value(static_cast<uint64_t>(items.size()));
  out.Bytes(items.data(), items.size() * sizeof(T));
}

}  // namespace

uint64_t MeshBlockBytes(uint64_t numVerts, uint64_t numTris) {
  // Each array costs its 8-byte count plus 24 bytes per point or 12 bytes per triangle.
  return Add(MulAdd(numVerts, 24, 8), MulAdd(numTris, 12, 8));
}

uint64_t PointBlockBytes(uint64_t numPoints) { return MulAdd(numPoints, 24, 8); }

// 8 bytes of count, 24 per point, then 4 bytes of iteration. For example, 10 points take 8 + 240 +
// 4 = 252 bytes.
uint64_t TerrainInputBytes(uint64_t numPoints) { return MulAdd(numPoints, 24, 12); }

uint64_t MountainInputBytes(const std::vector<HeightRow>& rows) {
  uint64_t bytes = 8;
  for (const HeightRow& row : rows) bytes = Add(bytes, MulAdd(row.size(), 8, 8));
  // The trailing 25 bytes are width, length, iteration, resolution and the one-byte quad flag. For
  // example, two rows of 3 samples take 8 + 2 * (8 + 24) + 25 = 97 bytes.
  return Add(bytes, 8 + 8 + 4 + 4 + 1);
}

bool WriteMeshBlockTo(void* section, uint64_t size, const std::vector<WorkerPoint>& verts,
                      const std::vector<WorkerTriangle>& tris) {
  // The size is checked before any byte is written, so a refused block leaves the section as it
  // was.
  if (!section || MeshBlockBytes(verts.size(), tris.size()) > size) return false;
  ByteWriter out(section, size);
  WriteArray(out, verts);
  WriteArray(out, tris);
  return true;
}

bool WritePointBlockTo(void* section, uint64_t size, const std::vector<WorkerPoint>& points) {
  if (!section || PointBlockBytes(points.size()) > size) return false;
  ByteWriter out(section, size);
  WriteArray(out, points);
  return true;
}

bool WriteTerrainInputTo(void* section, uint64_t size, const std::vector<WorkerPoint>& points,
                         int32_t iteration) {
  if (!section || TerrainInputBytes(points.size()) > size) return false;
  ByteWriter out(section, size);
  WriteArray(out, points);
  out.Value(iteration);
  return true;
}

bool WriteMountainInputTo(void* section, uint64_t size, const std::vector<HeightRow>& rows,
                          const MountainParams& params) {
  if (!section || MountainInputBytes(rows) > size) return false;
  ByteWriter out(section, size);
  // The row count comes first, and each row carries its own count, so rows of different lengths
  // round-trip.
  out.Value(static_cast<uint64_t>(rows.size()));
  for (const HeightRow& row : rows) WriteArray(out, row);
  out.Value(params.width);
  out.Value(params.length);
  out.Value(params.iteration);
  out.Value(params.resolution);
  // Written as one byte, 0 or 1, matching the single byte MountainInputBytes counts and
  // ReadMountainInputFrom reads.
  out.Value(static_cast<uint8_t>(params.quadMesh ? 1 : 0));
  return true;
}

bool ReadMeshBlockFrom(const void* section, uint64_t size, std::vector<WorkerPoint>& verts,
                       std::vector<WorkerTriangle>& tris) {
  ByteReader in(section, size);
  if (ReadArray(in, verts) && ReadArray(in, tris)) return true;
  // ReadArray may already have resized verts before tris failed, so both are cleared to keep the
  // empty-on-failure rule.
  verts.clear();
  tris.clear();
  return false;
}

bool ReadPointBlockFrom(const void* section, uint64_t size, std::vector<WorkerPoint>& points) {
  ByteReader in(section, size);
  if (ReadArray(in, points)) return true;
  points.clear();
  return false;
}

bool ReadTerrainInputFrom(const void* section, uint64_t size, TerrainInput& input) {
  ByteReader in(section, size);
  if (ReadArray(in, input.points) && in.Value(input.iteration)) return true;
  // Resets both points and iteration, not only the part that failed.
  input = TerrainInput();
  return false;
}

bool ReadMountainInputFrom(const void* section, uint64_t size, MountainInput& input) {
  ByteReader in(section, size);
  uint64_t numRows = 0;
  // Every row costs at least its 8-byte count, which bounds the row count.
  bool good = in.Value(numRows) && in.Fits(numRows, 8);
  if (good) {
    // Each row costs at least its 8-byte count, so this resize is bounded by the section size.
    input.rows.resize(numRows);
    for (HeightRow& row : input.rows) {
      if (!ReadArray(in, row)) {
        good = false;
        break;
      }
    }
  }
  uint8_t quad = 0;
  MountainParams& p = input.params;
  // Short-circuits when the rows failed, so no parameter is read past a bad row.
  good = good && in.Value(p.width) && in.Value(p.length) && in.Value(p.iteration) &&
         in.Value(p.resolution) && in.Value(quad);
  if (!good) {
    input = MountainInput();
    return false;
  }
  // Any nonzero byte counts as true, not just 1.
  input.params.quadMesh = quad != 0;
  return true;
}
