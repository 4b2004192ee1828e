// Bitmaps as script values: bitmap w h color: filename:, openBitmap file, the
// width, height and filename properties, save and close. Saved files go through
// a temporary name so a failed write leaves no partial image behind.
#include <filesystem>
#include <string>

#include "bitmap.h"
#include "maxscript/maxscript.h"
#include "maxscript/maxwrapper/bitmaps.h"
#include "scene/scene_functions.h"
#include "scene/scene_paths.h"

namespace fs = std::filesystem;

namespace {

// Owns its bitmap; the file name is where it came from or where save writes it.
class BitmapValue : public MAXBitMap {
 public:
  // Takes over the bitmap it is given. After Close the pointer is null: sprin1 prints a
  // placeholder, the filename property can still be read and set, and everything that goes through
  // Live throws a script error.
  BitmapValue(Bitmap* b, std::wstring file) : MAXBitMap(b, true), filename(std::move(file)) {}

  void sprin1(CharStream* s) override {
    if (!bm) {
      s->puts(_M("<closed bitmap>"));
      return;
    }
    s->printf(_M("BitMap:%ls"), filename.empty() ? L"" : filename.c_str());
  }

  // The file name is answered before Live, so it stays readable on a closed bitmap; width, height
  // and hasAlpha need the pixels and throw once it is closed.
  Value* get_property(Name* prop) override {
    if (EqualNoCase(prop->text, L"filename") || EqualNoCase(prop->text, L"fileName")) return new String(filename);
    Bitmap* b = Live();
    if (EqualNoCase(prop->text, L"width")) return Integer::intern(b->Width());
    if (EqualNoCase(prop->text, L"height")) return Integer::intern(b->Height());
    if (EqualNoCase(prop->text, L"hasAlpha")) return b->HasAlpha() ? static_cast<Value*>(&true_value) : &false_value;
    throw RuntimeError(_M("Unknown property: "), prop);
  }

  // Only the file name can change. The size is fixed when the bitmap is made, so width and height
  // get their own error rather than the unknown-property one.
  Value* set_property(Name* prop, Value* val) override {
    if (EqualNoCase(prop->text, L"filename") || EqualNoCase(prop->text, L"fileName")) {
      filename = val->to_string();
      return val;
    }
    if (EqualNoCase(prop->text, L"width") || EqualNoCase(prop->text, L"height"))
      throw RuntimeError(_M("Cannot set the size of a bitmap: "), prop);
    throw RuntimeError(_M("Unknown property: "), prop);
  }

  // The one check between script calls and the pixels: use after close becomes a script error
  // instead of a null dereference.
  Bitmap* Live() {
    if (!bm) throw RuntimeError(_M("Attempt to access a closed bitmap"));
    return bm;
  }

  // A second call finds the pointer null and does nothing; the value object stays alive for any
  // script variable still holding it.
  void Close() {
    if (bm) bm->DeleteThis();
    bm = nullptr;
  }

  std::wstring filename;
};

BitmapValue* BitmapArg(const MCHAR* fn, Value* v) {
  auto* b = dynamic_cast<BitmapValue*>(v);
  if (!b) throw TypeError(fn, v, &MAXBitMap_class);
  return b;
}

// Counts the arguments before the keyword marker. bitmap 4 3 color:red arrives as 4, 3, marker,
// color, red, and this gives 2.
int Positional(Value** a, int c) {
  int n = 0;
  while (n < c && a[n] != &keyarg_marker_value) ++n;
  return n;
}

// Maps a 0 to 255 channel onto 0 to 65535 by multiplying by 257: 255 lands exactly on 65535 and
// 128 on 32896. Negatives and NaN fail the first test and give 0.
WORD Channel(float c) {
  if (!(c > 0.0f)) return 0;
  if (c >= 255.0f) return 65535;
  return static_cast<WORD>(c * 257.0f + 0.5f);
}

// bitmap w h [color:] [filename:]: a new 8-bit RGBA bitmap, black unless a colour is given.
Value* BitmapFn(Value** a, int c) {
  int n = Positional(a, c);
  if (n != 2) throw ArgCountError(_M("bitmap"), 2, n);
  int w = a[0]->to_int(), h = a[1]->to_int();
  // The product is taken in long long, so two large ints cannot overflow. Above 2^28 pixels, say
  // 20000 by 20000, the request is refused.
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > (1LL << 28))
    throw RuntimeError(_M("bitmap: size out of range: "), a[0]);
  BitmapInfo bi;
  bi.SetSize(w, h);
  bi.SetType(BMM_TRUE_32);
  bi.SetFlags(MAP_HAS_ALPHA);
  Bitmap* bm = TheManager->Create(&bi);
  if (!bm) throw RuntimeError(_M("bitmap: cannot create: "), utf8_to_wide(TheManager->LastError()).c_str());
  Value* color = _get_key_arg(a, c, Name::intern(_M("color")));
  Point3 rgb = color == &unsupplied ? Point3(0, 0, 0) : color->to_point3();
  bm->Fill(BMM_Color_64(Channel(rgb.x), Channel(rgb.y), Channel(rgb.z), 65535));
  Value* file = _get_key_arg(a, c, Name::intern(_M("filename")));
  // The name is kept as typed and unresolved; save resolves it under the output folder.
  return new BitmapValue(bm, file == &unsupplied ? std::wstring() : std::wstring(file->to_string()));
}

Value* OpenBitmapFn(Value** a, int c) {
  int n = Positional(a, c);
  if (n != 1) throw ArgCountError(_M("openBitmap"), 1, n);
  // Loading reads from the resolved input path, but the stored name is the text as given. A later
  // save without filename: writes that text under the output folder.
  BitmapInfo bi(utf8_to_wide(InputPath(a[0]->to_string()).string()).c_str());
  BMMRES status = BMMRES_SUCCESS;
  Bitmap* bm = TheManager->Load(&bi, &status);
  if (!bm) {
    std::wstring why = utf8_to_wide(TheManager->LastError());
    throw RuntimeError(_M("openBitmap: cannot open "), a[0], (L": " + why).c_str());
  }
  return new BitmapValue(bm, a[0]->to_string());
}

// save bm [filename:]: relative names go under the output folder.
Value* SaveFn(Value** a, int c) {
  int n = Positional(a, c);
  if (n != 1) throw ArgCountError(_M("save"), 1, n);
  BitmapValue* b = BitmapArg(_M("save"), a[0]);
  Bitmap* bm = b->Live();
  Value* file = _get_key_arg(a, c, Name::intern(_M("filename")));
  // A filename: keyword replaces the stored name for good, even when the write below fails.
  if (file != &unsupplied) b->filename = file->to_string();
  if (b->filename.empty()) throw RuntimeError(_M("save: the bitmap has no file name"));
  fs::path path = OutputPath(b->filename);
  if (!IsReplaceable(path)) throw RuntimeError(_M("save: not a file, left as it is: "), new String(b->filename));
  // out/a.png is first written as out/a.partial.png, keeping the extension last, and renamed onto
  // its name only after a successful write. On failure the temporary file is removed and whatever
  // stood at the path is left as it was.
  fs::path tmp = path.parent_path() / (path.stem().string() + ".partial" + path.extension().string());
  BitmapInfo bi(utf8_to_wide(tmp.string()).c_str());
  BMMRES r = bm->OpenOutput(&bi);
  if (r == BMMRES_SUCCESS) r = bm->Write(&bi);
  bm->Close(&bi);
  std::error_code ec;
  if (r == BMMRES_SUCCESS) fs::rename(tmp, path, ec);
  if (r != BMMRES_SUCCESS || ec) {
    fs::remove(tmp, ec);
    throw RuntimeError(_M("save: cannot write "), new String(b->filename), (L": " + utf8_to_wide(TheManager->LastError())).c_str());
  }
  return &ok;
}

Value* CloseFn(Value** a, int c) {
  int n = Positional(a, c);
  if (n != 1) throw ArgCountError(_M("close"), 1, n);
  BitmapArg(_M("close"), a[0])->Close();
  return &ok;
}

void ReleaseBitmap(Bitmap* b) { b->DeleteThis(); }

}  // namespace

bool IsScriptBitmap(Value* v) { return dynamic_cast<BitmapValue*>(v) != nullptr; }

Value* CloseScriptBitmap(Value** a, int c) { return CloseFn(a, c); }

void InstallBitmaps() {
  // Releases go through DeleteThis, the same call Close uses.
  MAXBitMap::release_hook = ReleaseBitmap;
  RegisterGlobalFunction(_M("bitmap"), BitmapFn);
  RegisterGlobalFunction(_M("openBitmap"), OpenBitmapFn);
  RegisterGlobalFunction(_M("save"), SaveFn);
}
