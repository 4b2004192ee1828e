// K_SuExport: the scene exporter that writes SketchUp model files (".skp"). Its five
// options live for the whole host session and are set by scripts through the static
// interface KSuExportInterface, which also down-saves existing files (LowVer).
#include <tchar.h>
#include <exception>
#include <memory>

#include "frame/class_desc.h"
#include "frame/ui_helpers.h"
#include "ifnpub.h"
#include "impapi.h"
#include "object.h"
#include "script/output_path.h"
#include "suexport/su_export.h"
#include "util/text_utils.h"

#define KSUEXPORT_CLASS_ID Class_ID(0x124A0702, 0x388E7E3F)
#define KSUEXPORT_INTERFACE_ID Interface_ID(0x1318241F, 0x6E297419)

// Process-wide export options: every exporter instance reads the same values and they
// are not stored with scenes. Their defaults are the params struct's.
static bvn::SuExportParams g_suExportOptions;

enum {
  ksu_get_ignoremat, ksu_set_ignoremat, ksu_get_hideedges, ksu_set_hideedges, ksu_get_imagesize,
  ksu_set_imagesize, ksu_get_antibreak, ksu_set_antibreak, ksu_get_clearsmgrp, ksu_set_clearsmgrp, ksu_lowver
};

class KSuExportInterface : public FPStaticInterface {
 public:
  KSuExportInterface(Interface_ID id, const MCHAR* name, StringResID descr, ClassDesc* cd, ULONG flag, ...) {
    va_list ap;
    va_start(ap, flag);
    load_descriptor(id, name, descr, cd, flag, ap);
    va_end(ap);
  }

 protected:
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override {
    bvn::SuExportParams& o = g_suExportOptions;
    switch (fid) {
      case ksu_get_ignoremat: result.Load(TYPE_BOOL, o.ignoreMat ? TRUE : FALSE); return FPS_OK;
      case ksu_get_hideedges: result.Load(TYPE_BOOL, o.hideEdges ? TRUE : FALSE); return FPS_OK;
      case ksu_get_clearsmgrp: result.Load(TYPE_BOOL, o.clearSmGrp ? TRUE : FALSE); return FPS_OK;
      case ksu_get_imagesize: result.Load(TYPE_INT, o.imageSize); return FPS_OK;
      case ksu_get_antibreak: result.Load(TYPE_INT, o.antiBreak); return FPS_OK;
      default: break;
    }
    // Setters and LowVer take one argument; a call without it is refused.
    if (fid < ksu_get_ignoremat || fid > ksu_lowver) return FPS_NO_SUCH_FUNCTION;
    if (!p || p->params.length() < 1) return FPS_FAIL;
    const FPValue& arg = p->params[0];
    switch (fid) {
      case ksu_set_ignoremat: o.ignoreMat = arg.i != 0; return FPS_OK;
      case ksu_set_hideedges: o.hideEdges = arg.i != 0; return FPS_OK;
      case ksu_set_imagesize: o.imageSize = arg.i; return FPS_OK;
      case ksu_set_antibreak: o.antiBreak = arg.i; return FPS_OK;
      case ksu_set_clearsmgrp: o.clearSmGrp = arg.i != 0; return FPS_OK;
      // The file is rewritten in place: a relative name is found where exportFile wrote it.
      case ksu_lowver: result.Load(TYPE_BOOL, LowVer(MSTR(ExportOutputPath(arg.s).c_str())) ? TRUE : FALSE); return FPS_OK;
      default: return FPS_NO_SUCH_FUNCTION;
    }
  }
};

class KSuExport : public SceneExport {
 public:
  int ExtCount() override { return 1; }
  const MCHAR* Ext(int n) override { return _T("SKP"); }
  const MCHAR* LongDesc() override { return _T("Brivane SketchUp File"); }
  const MCHAR* ShortDesc() override { return _T("BVN SketchUp"); }
  const MCHAR* AuthorName() override { return _T("BVN"); }
  const MCHAR* CopyrightMessage() override { return _T(""); }
  const MCHAR* OtherMessage1() override { return _T(""); }
  const MCHAR* OtherMessage2() override { return _T(""); }
  unsigned int Version() override { return 100; }
  void ShowAbout(HWND hWnd) override {}
  // Offering every option lets the host export the selection only.
  BOOL SupportsOptions(int ext, DWORD options) override { return TRUE; }
  int DoExport(const MCHAR* name, ExpInterface* ei, Interface* i, BOOL suppressPrompts, DWORD options) override;
};

class KSuExportClassDesc : public BvnClassDesc {
 public:
  KSuExportClassDesc() : BvnClassDesc({_T("K_SuExport"), 0, SCENE_EXPORT_CLASS_ID, KSUEXPORT_CLASS_ID}) {}
  void* Create(BOOL) override { return new KSuExport(); }
};

ClassDesc2* GetKSuExportDesc() {
  static KSuExportClassDesc desc;
  return &desc;
}

static KSuExportInterface ksuexport_interface(
    KSUEXPORT_INTERFACE_ID, _T("KSuExportInterface"), 0, GetKSuExportDesc(), FP_CORE,
    ksu_lowver, _T("LowVer"), 0, TYPE_BOOL, 0, 1,
      _T("file"), 0, TYPE_STRING,
    properties,
    ksu_get_ignoremat, ksu_set_ignoremat, _T("ignoreMat"), 0, TYPE_BOOL,
    ksu_get_hideedges, ksu_set_hideedges, _T("hideEdges"), 0, TYPE_BOOL,
    ksu_get_imagesize, ksu_set_imagesize, _T("imageSize"), 0, TYPE_INT,
    ksu_get_antibreak, ksu_set_antibreak, _T("antiBreak"), 0, TYPE_INT,
    ksu_get_clearsmgrp, ksu_set_clearsmgrp, _T("clearSmGrp"), 0, TYPE_BOOL,
    p_end);

int KSuExport::DoExport(const MCHAR* name, ExpInterface* ei, Interface* i, BOOL suppressPrompts, DWORD options) {
  // No options dialog: scripts set the options through the interface beforehand.
  bool selectedOnly = (options & SCENE_EXPORT_SELECTED) != 0;
  try {
    SceneEnumProc enumProc(ei ? ei->theScene : nullptr, selectedOnly);
    return ExportToSketchUp(name, enumProc, g_suExportOptions);
  } catch (const std::exception& e) {
    wchar_t* text = AnsiToWide(e.what());
    ShowErrorBox(MSTR(text));
    delete[] text;
  } catch (...) {
    ShowErrorBox(MSTR(_M("Unknown Error!")));
  }
  // Whatever went wrong, no file was written: the export failed.
  return IMPEXP_FAIL;
}
