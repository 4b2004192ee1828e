// Parameter blocks in scene files.
//
// Inside the block's chunk, one data chunk 0x0010 per parameter:
//   parameter id (int32), type (uint32), value count (int32, 1 until blocks hold tables),
//   then the values: a float (float types), an int32 (integer and boolean types), three
//   floats (points and colours), a UTF-8 file name (bitmaps: a byte 1 and the name, or a
//   byte 0 for none), nothing for nodes (they are the block's references).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "bitmap.h"
#include "chunkstream.h"
#include "iparamb2.h"

namespace {

constexpr unsigned short kParamChunk = 0x0010;

bool FloatType(ParamType2 t) { return t == TYPE_FLOAT || t == TYPE_WORLD || t == TYPE_ANGLE || t == TYPE_PCNT_FRAC; }
bool IntType(ParamType2 t) {
  return t == TYPE_INT || t == TYPE_BOOL || t == TYPE_TIMEVALUE || t == TYPE_RADIOBTN_INDEX || t == TYPE_INDEX;
}
bool PointType(ParamType2 t) { return t == TYPE_POINT3 || t == TYPE_RGBA; }

void Put(std::string& out, const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }

class Reader {
 public:
  Reader(const std::string& bytes) : bytes_(bytes) {}
  template <class T>
  bool Get(T& v) {
    if (bytes_.size() - at_ < sizeof v) return false;
    std::memcpy(&v, bytes_.data() + at_, sizeof v);
    at_ += sizeof v;
    return true;
  }
  std::string Rest() { return bytes_.substr(at_); }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};

}  // namespace

IOResult IParamBlock2::Save(ISave* isave) {
  for (int i = 0; i < desc_->Count(); ++i) {
    const ParamDef& d = desc_->paramdefs[static_cast<size_t>(i)];
    const PB2Value& v = values_[static_cast<size_t>(i)];
    std::string out;
    int32_t id = d.ID, count = 1;
    uint32_t type = d.type;
    Put(out, &id, 4), Put(out, &type, 4), Put(out, &count, 4);
    if (FloatType(d.type)) {
      Put(out, &v.f, 4);
    } else if (IntType(d.type)) {
      Put(out, &v.i, 4);
    } else if (PointType(d.type)) {
      Put(out, &v.point.x, 4), Put(out, &v.point.y, 4), Put(out, &v.point.z, 4);
    } else if (d.type == TYPE_BITMAP) {
      out += v.bm ? '\1' : '\0';
      if (v.bm) out += HostChunkUtf8(v.bm->bi.Name());
    }
    isave->BeginChunk(kParamChunk);
    IOResult res = isave->Write(out.data(), static_cast<ULONG>(out.size()), nullptr);
    isave->EndChunk();
    if (res != IO_OK) return res;
  }
  return IO_OK;
}

IOResult IParamBlock2::Load(ILoad* iload) {
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() != kParamChunk || iload->CurChunkType() != DATA_CHUNK) {
      iload->CloseChunk();
      continue;
    }
    ULONGLONG length = iload->CurChunkLength();
    if (length > (1u << 20)) return IO_ERROR;  // far beyond any value a block holds
    std::string bytes(static_cast<size_t>(length), '\0');
    if (iload->Read(bytes.data(), static_cast<ULONG>(length), nullptr) != IO_OK) return IO_ERROR;
    iload->CloseChunk();

    Reader in(bytes);
    int32_t id = 0, count = 0;
    uint32_t type = 0;
    if (!in.Get(id) || !in.Get(type) || !in.Get(count)) return IO_ERROR;
    int index = desc_->IDtoIndex(static_cast<ParamID>(id));
    if (index < 0 || id != static_cast<ParamID>(id) || desc_->paramdefs[static_cast<size_t>(index)].type != type ||
        count != 1)
      continue;  // a parameter this version no longer has in that form
    const ParamDef& d = desc_->paramdefs[static_cast<size_t>(index)];
    PB2Value& v = values_[static_cast<size_t>(index)];
    bool ok = true;
    // Values stay inside the ranges the setters keep them in, whatever a damaged file holds.
    if (FloatType(type)) {
      float f = 0.0f;
      ok = in.Get(f) && std::isfinite(f);
      if (ok) v.f = d.hasRange ? std::clamp(f, d.range_low.f, std::max(d.range_low.f, d.range_high.f)) : f;
    } else if (IntType(type)) {
      int i = 0;
      ok = in.Get(i);
      if (type == TYPE_BOOL) i = i ? 1 : 0;
      if (ok) v.i = d.hasRange ? std::clamp(i, d.range_low.i, std::max(d.range_low.i, d.range_high.i)) : i;
    } else if (PointType(type)) {
      Point3 p;
      ok = in.Get(p.x) && in.Get(p.y) && in.Get(p.z) && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
      if (ok) v.point = p;
    } else if (type == TYPE_BITMAP) {
      char present = 0;
      ok = in.Get(present) && (present == 0 || present == 1);
      std::wstring name;
      if (ok && present) ok = HostChunkWide(in.Rest().data(), in.Rest().size(), name);
      if (ok) {
        delete v.bm;
        v.bm = present ? new PBBitmap(BitmapInfo(name.c_str())) : nullptr;
      }
    }
    if (!ok) return IO_ERROR;
  }
  return res == IO_END ? IO_OK : IO_ERROR;
}
