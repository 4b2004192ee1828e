// Chunk streams over byte buffers, and safe whole-file reads and writes.
#include "chunkstream.h"
#include "hostutf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

// PutHeader and ParseHeader copy the id and length as native bytes, so the stored little-endian
// layout holds only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "chunk headers are stored little-endian");

namespace {

// The kind byte of a header; ParseHeader rejects any other value.
enum : uint8_t { kKindData = 1, kKindContainer = 2 };

// Header layout: bytes 0-1 hold the id, byte 2 the kind, and bytes 3-10 the length of the body
// that follows.
void PutHeader(uint8_t* at, unsigned short id, uint8_t kind, uint64_t length) {
  std::memcpy(at, &id, 2);
  at[2] = kind;
  std::memcpy(at + 3, &length, 8);
}

}  // namespace

// --- strings ---

std::string HostChunkUtf8(const std::wstring& text) { return HostWideToUtf8(text); }

// Strict UTF-8 decoder that accepts sequences of one to four bytes. For example, C3 A9 gives (0x03
// << 6) | 0x29 = 0xE9. On a bad byte it returns false, and out keeps what was decoded up to that
// point.
bool HostChunkWide(const char* utf8, size_t n, std::wstring& out) {
  out.clear();
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  size_t i = 0;
  while (i < n) {
    uint32_t c = s[i];
    int more = 0;
    uint32_t least = 0;
    if (c < 0x80) {
      more = 0;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1, c &= 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2, c &= 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3, c &= 0x07, least = 0x10000;
    } else {
      return false;
    }
    // Since i < n, the subtraction cannot wrap; a sequence cut off by the end of the buffer fails.
    if (n - i - 1 < static_cast<size_t>(more)) return false;
    for (int k = 1; k <= more; ++k) {
      unsigned char b = s[i + static_cast<size_t>(k)];
      if ((b & 0xC0) != 0x80) return false;
      c = (c << 6) | (b & 0x3F);
    }
    if (more > 0 && c < least) return false;  // overlong
    // Surrogate halves and values above U+10FFFF are refused even when their bytes are well
    // formed.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    out += static_cast<wchar_t>(c);
    i += static_cast<size_t>(more) + 1;
  }
  return true;
}

// --- MemorySave ---

void MemorySave::BeginChunk(unsigned short id) {
  // A parent that already holds data bytes cannot also hold chunks, so the stream is marked bad;
  // the parent is marked as holding chunks either way.
  if (!open_.empty()) {
    if (open_.back().hasData) ok_ = false;
    open_.back().hasChunks = true;
  }
  // Records where the header starts; the header is written with length 0 and patched by EndChunk.
  open_.push_back({bytes_.size()});
  bytes_.resize(bytes_.size() + kChunkHeaderSize);
  PutHeader(bytes_.data() + open_.back().header, id, kKindData, 0);
}

// An EndChunk with no open chunk marks the stream bad.
void MemorySave::EndChunk() {
  if (open_.empty()) {
    ok_ = false;
    return;
  }
  Open o = open_.back();
  open_.pop_back();
  unsigned short id;
  std::memcpy(&id, bytes_.data() + o.header, 2);
  // The length covers everything after the header, nested chunks included. For example, a chunk
  // begun at offset 0 followed by 4 data bytes gets length 4.
  uint64_t length = bytes_.size() - o.header - kChunkHeaderSize;
  PutHeader(bytes_.data() + o.header, id, o.hasChunks ? kKindContainer : kKindData, length);
}

IOResult MemorySave::Write(const void* buf, ULONG nbytes, ULONG* nwrit) {
  if (nwrit) *nwrit = 0;
  if (nbytes == 0 && !open_.empty()) return IO_OK;  // nothing written, so no rule broken
  // Data written outside any chunk, into a chunk that holds chunks, or from a null buffer is
  // refused and marks the stream bad.
  if (open_.empty() || open_.back().hasChunks || !buf) {
    ok_ = false;
    return IO_ERROR;
  }
  open_.back().hasData = true;
  const auto* p = static_cast<const uint8_t*>(buf);
  bytes_.insert(bytes_.end(), p, p + nbytes);
  if (nwrit) *nwrit = nbytes;
  return IO_OK;
}

IOResult MemorySave::WriteWString(const wchar_t* str) {
  // Wide strings are stored as terminated UTF-8, so ReadWStringChunk decodes them from the same
  // form.
  std::string utf8 = HostChunkUtf8(str ? str : L"");
  return WriteCString(utf8.c_str());
}

IOResult MemorySave::WriteCString(const char* str) {
  const char* s = str ? str : "";
  // The terminator is written as well, so "ab" takes 3 bytes.
  return Write(s, static_cast<ULONG>(std::strlen(s) + 1), nullptr);
}

// --- MemoryLoad ---

bool MemoryLoad::ParseHeader(size_t at, size_t limit, Open& out) const {
  // at > limit is tested first so that limit - at cannot wrap. The length is then checked against
  // the room left, so that start + length never passes limit.
  if (at > limit || limit - at < kChunkHeaderSize) return false;
  const uint8_t* h = data_ + at;
  uint64_t length;
  std::memcpy(&out.id, h, 2);
  std::memcpy(&length, h + 3, 8);
  if (h[2] != kKindData && h[2] != kKindContainer) return false;
  out.type = h[2] == kKindData ? DATA_CHUNK : CONTAINER_CHUNK;
  out.start = at + kChunkHeaderSize;
  if (length > limit - out.start) return false;
  out.end = out.start + static_cast<size_t>(length);
  return true;
}

IOResult MemoryLoad::OpenChunk() {
  // An empty chunk is written as data, and holds no chunks either way.
  if (!open_.empty() && open_.back().type != CONTAINER_CHUNK)
    return open_.back().start == open_.back().end ? IO_END : IO_ERROR;
  // Reading stops at Limit(), and reaching it gives IO_END.
  size_t limit = Limit();
  if (pos_ >= limit) return IO_END;
  // The depth cap bounds open_ however deeply the input nests.
  if (static_cast<int>(open_.size()) >= kMaxChunkDepth) return IO_ERROR;
  Open o;
  if (!ParseHeader(pos_, limit, o)) return IO_ERROR;
  open_.push_back(o);
  // Moves pos_ into the body, so the next OpenChunk reads the first child.
  pos_ = o.start;
  return IO_OK;
}

IOResult MemoryLoad::CloseChunk() {
  if (open_.empty()) return IO_ERROR;
  // Jumps to the end of the chunk, skipping any bytes or children that were not read.
  pos_ = open_.back().end;
  open_.pop_back();
  return IO_OK;
}

// Looks ahead without moving pos_. It returns 0 inside a data chunk or when no valid header
// follows, so 0 also means there is no next chunk.
unsigned short MemoryLoad::PeekNextChunkID() {
  if (!open_.empty() && open_.back().type != CONTAINER_CHUNK) return 0;
  Open o;
  return ParseHeader(pos_, Limit(), o) ? o.id : 0;
}

// Only a data chunk has bytes to read; everywhere else this is 0.
size_t MemoryLoad::BytesLeft() const {
  if (open_.empty() || open_.back().type != DATA_CHUNK) return 0;
  return open_.back().end - pos_;
}

IOResult MemoryLoad::Read(void* buf, ULONG nbytes, ULONG* nread) {
  if (nread) *nread = 0;
  if (open_.empty() || open_.back().type != DATA_CHUNK) return IO_ERROR;
  size_t n = std::min(static_cast<size_t>(nbytes), BytesLeft());
  if (n && !buf) return IO_ERROR;
  if (n) std::memcpy(buf, data_ + pos_, n);
  pos_ += n;
  if (nread) *nread = static_cast<ULONG>(n);
  // A short read still copies what is there. For example, with 10 bytes left and 16 asked, 10 are
  // copied, *nread is 10, and the result is IO_ERROR.
  return n == nbytes ? IO_OK : IO_ERROR;
}

// Consumes the rest of the chunk, including anything after the terminator. *buf points into cstr_,
// which the next string read overwrites.
IOResult MemoryLoad::ReadCStringChunk(char** buf) {
  if (open_.empty() || open_.back().type != DATA_CHUNK) return IO_ERROR;
  const char* s = reinterpret_cast<const char*>(data_ + pos_);
  size_t n = BytesLeft();
  // Up to the terminator, or the whole rest when a writer left it out.
  const void* nul = std::memchr(s, 0, n);
  cstr_.assign(s, nul ? static_cast<size_t>(static_cast<const char*>(nul) - s) : n);
  pos_ = open_.back().end;
  if (buf) *buf = cstr_.data();
  return IO_OK;
}

IOResult MemoryLoad::ReadWStringChunk(wchar_t** buf) {
  char* utf8 = nullptr;
  if (ReadCStringChunk(&utf8) != IO_OK) return IO_ERROR;
  // Decodes only the bytes before the terminator; invalid UTF-8 fails, with the position already
  // at the end of the chunk.
  if (!HostChunkWide(cstr_.data(), cstr_.size(), wstr_)) return IO_ERROR;
  if (buf) *buf = wstr_.data();
  return IO_OK;
}

// --- files ---

namespace {

std::string ErrnoText(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// write may take fewer bytes than asked, so this loops. Interrupted calls are retried, and a zero
// return counts as failure so the loop cannot spin.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

bool HostWriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  return HostWritePartsReplacing(path, {{bytes.data(), bytes.size()}}, error);
}

bool HostWritePartsReplacing(const std::string& path, const std::vector<FilePart>& parts, std::string& error) {
  namespace fs = std::filesystem;
  fs::path target(path);
  std::error_code ec;
  // ec is not examined: a missing target gives a status that is neither a folder nor existing, so
  // the write goes ahead.
  const fs::file_status status = fs::status(target, ec);
  if (fs::is_directory(status)) {
    error = "cannot write " + path + ": it is a folder";
    return false;
  }
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    error = "cannot write " + path + ": it is not a file";
    return false;
  }
  // A name of our own beside the target, so the rename stays on one file system.
  std::random_device rd;
  std::string tmp;
  int fd = -1;
  // O_EXCL makes open fail instead of reusing an existing file. A clash (EEXIST) retries with
  // another random suffix, up to 8 tries; any other error stops at once.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", rd());
    tmp = path + suffix;
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = ErrnoText("cannot create a file beside", path);
    return false;
  }
  bool ok = true;
  // Once one part fails, the remaining parts are not written.
  for (const FilePart& part : parts) ok = ok && WriteAll(fd, part.data, part.size);
  if (!ok) error = ErrnoText("cannot write", tmp);
  // fsync comes before the rename so the new contents reach the disk before they replace the old
  // file.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    error = ErrnoText("cannot flush", tmp);
  }
  // A close error is reported only when nothing failed earlier, so the first error is the one
  // kept.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = ErrnoText("cannot close", tmp);
  }
  // rename swaps the target in one step, so a reader sees either the old file or the new one.
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = ErrnoText("cannot replace", path);
  }
  // On any failure the temporary file is removed and the target is left as it was.
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// bytes is left empty on every failure.
bool HostReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = ErrnoText("cannot open", path);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "cannot open " + path + ": not a regular file";
    return false;
  }
  // The size limit is checked against fstat's size before anything is allocated.
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    error = "cannot open " + path + ": the file is larger than " + std::to_string(maxBytes) + " bytes";
    return false;
  }
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  // Reads only up to the size fstat reported, so a file that grew in the meantime is cut at that
  // size.
  while (got < bytes.size()) {
    ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      error = ErrnoText("cannot read", path);
      ::close(fd);
      bytes.clear();
      return false;
    }
    if (r == 0) break;  // the file shrank under us: keep what is there; the reader will judge it
    got += static_cast<size_t>(r);
  }
  bytes.resize(got);
  ::close(fd);
  return true;
}
