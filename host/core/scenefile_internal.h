// What the scene file's writer, reader and class handlers share: byte packing, the chunk
// ids of the file, and the host classes' own data.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "chunkstream.h"
#include "Geom/matrix3.h"
#include "Geom/point3.h"

class ReferenceTarget;
class INode;
class BezierShape;
class Mesh;

namespace scenefile {

// Chunk ids of the file (docs/scene-file.md).
enum : unsigned short {
  kHeader = 0x0001,
  kSettings = 0x0002,
  kRecords = 0x0010,
  kRecord = 0x0011,
  kRecordClass = 0x0020,
  kRecordRefs = 0x0021,
  kRecordData = 0x0022,
  kRecordBlock = 0x0024,
};

class Bytes {
 public:
  template <class T>
  void Put(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    b_.insert(b_.end(), p, p + sizeof v);
  }
  void Put(const Point3& p) { Put(p.x), Put(p.y), Put(p.z); }
  void Put(const Matrix3& m) {
    for (int r = 0; r < 4; ++r) Put(m.GetRow(r));
  }
  void PutText(const std::wstring& text) {
    std::string utf8 = HostChunkUtf8(text);
    Put(static_cast<uint32_t>(utf8.size()));
    b_.insert(b_.end(), utf8.begin(), utf8.end());
  }
  const std::vector<uint8_t>& Data() const { return b_; }
  IOResult WriteChunk(ISave* isave, unsigned short id) const {
    isave->BeginChunk(id);
    IOResult r = isave->Write(b_.data(), static_cast<ULONG>(b_.size()), nullptr);
    isave->EndChunk();
    return r;
  }

 private:
  std::vector<uint8_t> b_;
};

// Reads fields from a chunk's bytes; every Get fails past the end instead of reading on.
class Fields {
 public:
  // The whole current data chunk; false when it is not one or cannot be read.
  bool ReadChunk(ILoad* iload) {
    if (iload->CurChunkType() != DATA_CHUNK || iload->CurChunkLength() > 0xFFFFFFFFull) return false;
    b_.resize(static_cast<size_t>(iload->CurChunkLength()));
    at_ = 0;
    return iload->Read(b_.data(), static_cast<ULONG>(b_.size()), nullptr) == IO_OK;
  }
  size_t Left() const { return b_.size() - at_; }
  template <class T>
  bool Get(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (Left() < sizeof v) return false;
    std::memcpy(&v, b_.data() + at_, sizeof v);
    at_ += sizeof v;
    return true;
  }
  bool Get(Point3& p) { return Get(p.x) && Get(p.y) && Get(p.z); }
  bool Get(Matrix3& m) {
    Point3 r[4];
    for (Point3& p : r)
      if (!Get(p)) return false;
    m = Matrix3(r[0], r[1], r[2], r[3]);
    return true;
  }
  bool GetText(std::wstring& text) {
    uint32_t n = 0;
    if (!Get(n) || n > Left()) return false;
    bool ok = HostChunkWide(reinterpret_cast<const char*>(b_.data() + at_), n, text);
    at_ += n;
    return ok;
  }
  // Counts of elements of elemBytes each must fit what is left: refuses absurd counts
  // before anything is allocated for them.
  bool Fits(uint64_t count, size_t elemBytes) const { return count <= Left() / (elemBytes ? elemBytes : 1); }

 private:
  std::vector<uint8_t> b_;
  size_t at_ = 0;
};

// Copies the chunks (or raw data) that a loader has left in its current chunk into a writer,
// exactly: what the host does not understand it writes back as it came.
IOResult CopyChunks(ILoad* from, ISave* to);

// Host classes' data inside their record (the plug-ins' own Save and Load stand beside these).
IOResult SaveNodeData(INode* node, int parentRecord, ISave* isave);
// Reads what SaveNodeData wrote; parentRecord receives the parent's record (-1: the root).
IOResult LoadNodeData(INode* node, int& parentRecord, ILoad* iload);
IOResult SaveMeshData(const Mesh& mesh, ISave* isave);
IOResult LoadMeshData(Mesh& mesh, ILoad* iload);
IOResult SaveShapeData(const BezierShape& shape, ISave* isave);
IOResult LoadShapeData(BezierShape& shape, ILoad* iload);

}  // namespace scenefile

// --- placeholders for classes this host cannot make ---
#include "object.h"

namespace scenefile {

// What a placeholder keeps of its record: the class as the file named it and the record's
// chunks other than its class and references, as they came, to be written back unchanged.
struct MissingRecord {
  SClass_ID sclass = 0;
  Class_ID cid;
  std::vector<uint8_t> chunks;
};

class MissingHolder {
 public:
  virtual ~MissingHolder() = default;
  MissingRecord record;
  std::vector<ReferenceTarget*> refs;
};

// A placeholder of the record's kind (object, modifier or plain target), holding numRefs
// references.
ReferenceTarget* MakeMissing(const MissingRecord& record, int numRefs);
MissingHolder* AsMissing(ReferenceTarget* t);

}  // namespace scenefile
