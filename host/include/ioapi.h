// Chunk streams: how objects write themselves into a scene file and read themselves back.
//
// A file is a sequence of chunks. A chunk has a 16-bit id and holds either raw data (a data
// chunk) or further chunks (a container chunk), never both. Writers open a chunk with
// BeginChunk, write data or nested chunks, and close it with EndChunk. Readers open the next
// chunk with OpenChunk, look at CurChunkID, read it or skip it, and close it with CloseChunk,
// which always moves to the end of the chunk whatever was read of it.
//
// Readers are bounded: a chunk never reaches past its container, Read never returns bytes past
// the end of the current data chunk, and CurChunkLength tells a loader how many bytes a chunk
// can hold before it trusts a count read from the file.
#pragma once
#include "maxtypes.h"
#include "strclass.h"

enum IOResult {
  IO_OK = 0,     // done
  IO_END = 1,    // no further chunk in the current container
  IO_ERROR = 2,  // the data is not what was asked for (short, malformed or out of place)
};

enum ChunkType { UNKNOWN_CHUNK = 0, DATA_CHUNK = 2, CONTAINER_CHUNK = 1 };

class ISave {
 public:
  virtual ~ISave() = default;
  // Opens a chunk inside the current one (or at the top level).
  virtual void BeginChunk(unsigned short id) = 0;
  // Closes the chunk opened last.
  virtual void EndChunk() = 0;
  // How many chunks are open.
  virtual int CurChunkDepth() = 0;
  // Appends raw bytes to the current chunk; nwrit (may be null) receives the count written.
  virtual IOResult Write(const void* buf, ULONG nbytes, ULONG* nwrit) = 0;
  // A string, terminated, as the current chunk's data (ReadWStringChunk reads it back).
  virtual IOResult WriteWString(const wchar_t* str) = 0;
  virtual IOResult WriteCString(const char* str) = 0;
};

class ILoad {
 public:
  virtual ~ILoad() = default;
  // Opens the next chunk of the current container: IO_OK, IO_END when there is none, or
  // IO_ERROR when the bytes there do not form a chunk that fits its container.
  virtual IOResult OpenChunk() = 0;
  // The id of the chunk opened last (0 when none is open).
  virtual unsigned short CurChunkID() = 0;
  virtual ChunkType CurChunkType() = 0;
  // The number of bytes the current chunk holds, its nested chunks included.
  virtual ULONGLONG CurChunkLength() = 0;
  virtual int CurChunkDepth() = 0;
  // Closes the chunk opened last, skipping whatever of it was not read.
  virtual IOResult CloseChunk() = 0;
  // The id of the next chunk of the current container without opening it, 0 when none.
  virtual unsigned short PeekNextChunkID() = 0;
  // Reads from the current data chunk. Asking for more than it has left reads what is there
  // and returns IO_ERROR; nread (may be null) receives the count read.
  virtual IOResult Read(void* buf, ULONG nbytes, ULONG* nread) = 0;
  // The rest of the current data chunk as a string. The buffer belongs to the loader and
  // stays valid until the next string is read.
  virtual IOResult ReadWStringChunk(wchar_t** buf) = 0;
  virtual IOResult ReadCStringChunk(char** buf) = 0;
  IOResult ReadWStringChunk(MSTR& str) {
    wchar_t* buf = nullptr;
    IOResult res = ReadWStringChunk(&buf);
    if (res == IO_OK) str = buf;
    return res;
  }
};
