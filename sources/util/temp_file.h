// A file of the caller's own in the user's temporary folder: created exclusively under
// a fresh random name (never an existing file, whoever made it), readable by the user
// only, and removed when the object goes, whatever happened in between.
#pragma once
#include <string>

class TempFile {
 public:
  // suffix: the name's ending, e.g. L".jpg" (writers pick the format from it).
  explicit TempFile(const wchar_t* suffix);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // False when no file could be made; path() is empty then.
  bool ok() const { return !path_.empty(); }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};
