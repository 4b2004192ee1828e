// What an engine answers when it could not do its work. Engines never throw into the
// host and never show anything themselves: they return a Status, and the plug-in class
// shows it on the prompt line (frame/status_prompt.h) from the module's string table.
#pragma once
#include <string>
#include <utility>

namespace bvn {

// Each code has one prompt-line text in the string table (English and Chinese); keep
// the two lists in step (frame/status_prompt.cpp maps one to the other).
enum class StatusCode {
  Ok = 0,
  InvalidParameter,  // a parameter out of its range or not a finite number
  DegenerateInput,   // the geometry cannot be worked on (no faces, zero length, open solid)
  TooLarge,          // the result would have more elements than a mesh can index
  OutOfMemory,       // the result needs more memory than is free
  Cancelled,         // the user stopped the work
  FileError,         // a file could not be read or written
  Failed,            // anything else; the detail says what
};

struct Status {
  StatusCode code = StatusCode::Ok;
  std::string detail;  // UTF-8: which parameter, part or file; appended to the prompt text

  bool ok() const { return code == StatusCode::Ok; }
  explicit operator bool() const { return ok(); }
  static Status Success() { return {}; }
  static Status Fail(StatusCode code, std::string detail = {}) { return {code, std::move(detail)}; }
};

}  // namespace bvn
