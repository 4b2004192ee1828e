// The headless host's chunk streams: ISave writing into a byte buffer, ILoad reading from
// one, and the file calls that move such buffers to and from disk safely.
//
// On disk a chunk is an 11-byte header, then its payload:
//   id (2 bytes), kind (1 byte: 1 data, 2 container), payload length (8 bytes),
// all integers little-endian.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ioapi.h"

constexpr size_t kChunkHeaderSize = 11;
// Deeper nesting than this is taken for a damaged file rather than followed.
constexpr int kMaxChunkDepth = 64;

class MemorySave : public ISave {
 public:
  void BeginChunk(unsigned short id) override;
  void EndChunk() override;
  int CurChunkDepth() override { return static_cast<int>(open_.size()); }
  IOResult Write(const void* buf, ULONG nbytes, ULONG* nwrit) override;
  IOResult WriteWString(const wchar_t* str) override;
  IOResult WriteCString(const char* str) override;

  // False once a call broke the chunk rules (data beside nested chunks, data or EndChunk
  // outside a chunk); the bytes are then not a valid file.
  bool Ok() const { return ok_; }
  // The bytes written; complete once every chunk is closed.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t> TakeBytes() { return std::move(bytes_); }
  void Reserve(size_t n) { bytes_.reserve(n); }

 private:
  struct Open {
    size_t header;
    bool hasData = false, hasChunks = false;
  };
  std::vector<uint8_t> bytes_;
  std::vector<Open> open_;
  bool ok_ = true;
};

class MemoryLoad : public ILoad {
 public:
  // Reads size bytes at data, which must outlive the loader.
  MemoryLoad(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit MemoryLoad(const std::vector<uint8_t>& bytes) : MemoryLoad(bytes.data(), bytes.size()) {}

  IOResult OpenChunk() override;
  unsigned short CurChunkID() override { return open_.empty() ? 0 : open_.back().id; }
  ChunkType CurChunkType() override { return open_.empty() ? UNKNOWN_CHUNK : open_.back().type; }
  ULONGLONG CurChunkLength() override { return open_.empty() ? 0 : open_.back().end - open_.back().start; }
  int CurChunkDepth() override { return static_cast<int>(open_.size()); }
  IOResult CloseChunk() override;
  unsigned short PeekNextChunkID() override;
  IOResult Read(void* buf, ULONG nbytes, ULONG* nread) override;
  using ILoad::ReadWStringChunk;
  IOResult ReadWStringChunk(wchar_t** buf) override;
  IOResult ReadCStringChunk(char** buf) override;

  // Bytes left unread in the current data chunk (0 in a container or outside any chunk).
  size_t BytesLeft() const;
  // Where the current chunk starts (its header) in the loader's bytes; null outside a chunk.
  const uint8_t* CurrentChunkStart() const {
    return open_.empty() ? nullptr : data_ + open_.back().start - kChunkHeaderSize;
  }

 private:
  struct Open {
    unsigned short id;
    ChunkType type;
    size_t start, end;
  };
  // Where the current container (or the whole buffer) ends.
  size_t Limit() const { return open_.empty() ? size_ : open_.back().end; }
  bool ParseHeader(size_t at, size_t limit, Open& out) const;

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  std::vector<Open> open_;
  std::wstring wstr_;
  std::string cstr_;
};

// UTF-8 without a byte-order mark, as chunk strings are stored; false on malformed input.
std::string HostChunkUtf8(const std::wstring& text);
bool HostChunkWide(const char* utf8, size_t n, std::wstring& out);

// Writes the bytes to a temporary file beside path, flushes it and renames it over path, so
// that path holds either its old content or the new one, never a part. False with a reason
// when anything fails (path is then untouched and the temporary file removed).
bool HostWriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
// The same for a file made of several parts written one after the other.
struct FilePart {
  const uint8_t* data;
  size_t size;
};
bool HostWritePartsReplacing(const std::string& path, const std::vector<FilePart>& parts, std::string& error);
// Reads a whole regular file of at most maxBytes; false with a reason otherwise.
bool HostReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes,
                       std::string& error);
