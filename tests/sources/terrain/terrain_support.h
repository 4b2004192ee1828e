// What the terrain, mountain and worker-primitive tests share: the module set up
// as the host loads it, stand-in workers, contour shapes and height maps.
#pragma once
#include <gtest/gtest.h>

#include "support/plugin_classes.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bitmap.h"
#include "frame/module.h"
#include "splshape.h"
#include "win/process.h"
#include "win/winres.h"
#include "worker/run_worker.h"

namespace terrain_test {


// A scratch folder, stand-in workers in it, and the key state put back afterwards.
class WorkerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bvn terrain XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    SetWorkerProgramPath("");
    HostSetKeyDown(VK_ESCAPE, false);
    HostSetKeyDown(VK_CONTROL, false);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  // A shell program in place of the worker; $1 is the pid, $2 the kind.
  void UseFakeWorker(const std::string& body) {
    std::string path = dir + "/bvn_boost.exe";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0700);
    SetWorkerProgramPath(path);
  }
  std::string dir;
};

// Closed square contours centred on the origin, each (half side, height).
inline SplineShape* SquareContours(const std::vector<std::pair<float, float>>& squares) {
  auto* obj = new SplineShape();
  for (auto [half, z] : squares) {
    Spline3D* s = obj->shape.NewSpline();
    const float xy[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    for (auto& c : xy) {
      Point3 p(c[0], c[1], z);
      s->AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_LINE, p, p, p));
    }
    s->SetClosed();
  }
  obj->shape.UpdateSels();
  return obj;
}

// A grey-scale height map file: brightness(x, y) in 0..1 for each pixel.
template <class Brightness>
std::string WriteHeightMap(const std::string& dir, const std::string& name, int w, int h, Brightness f) {
  BitmapInfo bi;
  bi.SetSize(w, h);
  bi.SetType(BMM_TRUE_48);
  std::string path = dir + "/" + name;
  std::wstring wide(path.begin(), path.end());
  bi.SetName(wide.c_str());
  Bitmap* bm = TheManager->Create(&bi);
  std::vector<BMM_Color_64> row(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      WORD v = static_cast<WORD>(f(x, y) * 65535.0f + 0.5f);
      row[static_cast<size_t>(x)] = BMM_Color_64(v, v, v, 65535);
    }
    bm->PutPixels(0, y, w, row.data());
  }
  bm->OpenOutput(&bi);
  bm->Write(&bi);
  bm->Close(&bi);
  bm->DeleteThis();
  return path;
}

}  // namespace terrain_test
