// Sub-object levels as the modify panel lists them.
#pragma once
#include <string>

#include "maxtypes.h"

class ISubObjType {
 public:
  virtual ~ISubObjType() = default;
  virtual const MCHAR* GetName() = 0;
};

// A level with a fixed name and an icon number (the headless host shows no icons).
class GenSubObjType : public ISubObjType {
 public:
  GenSubObjType(const MCHAR* name, const MCHAR* imageFile, int imageIndex)
      : name_(name ? name : L""), image_(imageFile ? imageFile : L""), index_(imageIndex) {}
  GenSubObjType(int nameID, const MCHAR* imageFile, int imageIndex) : GenSubObjType(L"", imageFile, imageIndex) {}
  const MCHAR* GetName() override { return name_.c_str(); }
  void SetName(const MCHAR* name) { name_ = name ? name : L""; }
  int GetImageIndex() const { return index_; }

 private:
  std::wstring name_;
  std::wstring image_;
  int index_;
};
