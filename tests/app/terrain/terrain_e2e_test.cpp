// Terrain, mountain and bounds as a user gets them from a bvnhost script: the
// host application, the module and the worker beside it, all for real.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../host_run.h"

namespace fs = std::filesystem;

namespace {

struct P3 {
  double x, y, z;
};

// The numbers after each line starting with tag: "tag 1.0 2.0 3.0".
std::vector<P3> TaggedPoints(const std::string& out, const std::string& tag) {
  // Only lines that begin with the tag and a space count, so tag "v" skips "verts". Lines with
  // fewer than three readable numbers are dropped.
  std::vector<P3> pts;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(tag + " ", 0) != 0) continue;
    std::istringstream nums(line.substr(tag.size() + 1));
    P3 p{};
    if (nums >> p.x >> p.y >> p.z) pts.push_back(p);
  }
  return pts;
}

double TaggedNumber(const std::string& out, const std::string& tag) {
  size_t at = out.find(tag + " ");
  // Searches anywhere in the output and reads the first number after the tag. An absent tag gives
  // NaN, which fails EXPECT_GT and EXPECT_EQ.
  return at == std::string::npos ? NAN : std::atof(out.c_str() + at + tag.size() + 1);
}

bool Near(const P3& a, const P3& b, double tol) {
  // The tolerance applies to each axis separately, so it checks a box around the point rather than
  // a sphere.
  return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol && std::fabs(a.z - b.z) < tol;
}

class TerrainE2E : public HostScriptTest {};

TEST_F(TerrainE2E, ContourSplinesBecomeATerrainThroughEveryContourPoint) {
  // Three nested square contours, one knot per corner.
  const double squares[3][2] = {{50, 0}, {30, 10}, {10, 20}};
  std::string script = "s = splineShape name:\"Contours\"\n";
  std::vector<P3> knots;
  for (int i = 0; i < 3; ++i) {
    double h = squares[i][0], z = squares[i][1];
    script += "addNewSpline s\n";
    const double xy[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (auto& c : xy) {
      knots.push_back({c[0], c[1], z});
      std::ostringstream k;
      k << "addKnot s " << i + 1 << " #corner #line [" << c[0] << ", " << c[1] << ", " << z << "]\n";
      script += k.str();
    }
    script += "close s " + std::to_string(i + 1) + "\n";
  }
  script +=
      "updateShape s\n"
      "t = K_Terrain iteration:5\n"
      "addModifier s t\n"
      "format \"before %\\n\" (classOf s)\n"
      "pressButton t \"Update\"\n"
      "format \"faces %\\n\" (getNumFaces s)\n"
      "for i = 1 to (getNumVerts s) do (p = getVert s i; format \"v % % %\\n\" p.x p.y p.z)\n"
      "exportFile \"terrain.obj\"\n";
  HostRun r = Script(script);
  ASSERT_EQ(r.code, 0) << r.out;
  // Before Update the object must still be a SplineShape; pressing the button is what converts it.
  EXPECT_NE(r.out.find("before SplineShape"), std::string::npos) << r.out;
  EXPECT_GT(TaggedNumber(r.out, "faces"), 8) << r.out;

  std::vector<P3> verts = TaggedPoints(r.out, "v");
  for (const P3& k : knots) {
    bool found = false;
    // Every contour knot must appear as a terrain vertex within 1e-3 on each axis.
    for (const P3& v : verts) found = found || Near(v, k, 1e-3);
    EXPECT_TRUE(found) << k.x << "," << k.y << "," << k.z;
  }

  // No triangle lies flat on one contour, except on the summit inside the top
  // contour, where no other level is in reach.
  std::ifstream obj(dir / "terrain.obj");
  ASSERT_TRUE(obj.good());
  std::vector<P3> objVerts;
  int flat = 0, triangles = 0;
  std::string line;
  while (std::getline(obj, line)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "v") {
      P3 p{};
      in >> p.x >> p.y >> p.z;
      objVerts.push_back(p);
    } else if (kind == "f") {
      std::vector<int> idx;
      std::string corner;
      while (in >> corner) idx.push_back(std::stoi(corner.substr(0, corner.find('/'))) - 1);
      ASSERT_EQ(idx.size(), 3u);
      ++triangles;
      // at() throws if a face names a vertex not yet read, which ends the test with an error.
      double z0 = objVerts.at(idx[0]).z;
      bool same = std::fabs(objVerts.at(idx[1]).z - z0) < 1e-6 && std::fabs(objVerts.at(idx[2]).z - z0) < 1e-6;
      // A triangle whose three heights are equal within 1e-6 counts as flat unless it lies at z
      // 20, the top contour's height.
      if (same && std::fabs(z0 - 20) > 1e-6) ++flat;
    }
  }
  EXPECT_GT(triangles, 8);
  EXPECT_EQ(flat, 0);
}

TEST_F(TerrainE2E, HeightMapBecomesAMountainInBothModes) {
  // A 256 x 256 grey-scale cone, written as a binary PGM.
  fs::path map = dir / "hill.pgm";
  {
    std::ofstream out(map, std::ios::binary);
    out << "P5\n256 256\n255\n";
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        // r is the distance from the image centre in units of 128 pixels. Brightness therefore
        // falls from 253 at the four middle pixels ((1 - 0.0055) * 255, truncated) to 0 wherever r
        // >= 1, including every image corner.
        double r = std::hypot(x - 127.5, y - 127.5) / 128.0;
        out.put(static_cast<char>(static_cast<unsigned char>(std::max(0.0, 1.0 - r) * 255)));
      }
  }
  std::string script =
      "m0 = K_Moutain width:100 length:100 height:20 iteration:4 mode:0 bumpMap:\"" + map.string() + "\"\n"
      "format \"placeholder %\\n\" m0.numVerts\n"
      "pressButton m0 \"Update\"\n"
      "format \"adaptive % % %\\n\" m0.numVerts m0.min.z m0.max.z\n"
      "m1 = K_Moutain width:100 length:50 height:8 resolution:16 mode:1 bumpMap:\"" + map.string() + "\"\n"
      "pressButton m1 \"Update\"\n"
      "format \"quad % % %\\n\" m1.numVerts m1.min.z m1.max.z\n"
      "format \"extent % %\\n\" m1.max.x m1.max.y\n";
  HostRun r = Script(script);
  ASSERT_EQ(r.code, 0) << r.out;
  // Before Update the mountain holds the five-vertex placeholder.
  EXPECT_EQ(TaggedNumber(r.out, "placeholder"), 5) << r.out;
  std::vector<P3> adaptive = TaggedPoints(r.out, "adaptive");
  ASSERT_EQ(adaptive.size(), 1u) << r.out;
  EXPECT_GT(adaptive[0].x, 100) << "a real mesh, not the pyramid";
  EXPECT_NEAR(adaptive[0].y, 0, 1e-4);
  // The test expects the cone's black corners at z 0 and its brightest pixels at the full height
  // of 20.
  EXPECT_NEAR(adaptive[0].z, 20, 1e-4);
  std::vector<P3> quad = TaggedPoints(r.out, "quad");
  ASSERT_EQ(quad.size(), 1u) << r.out;
  // With resolution 16, the longer side (100) gets 16 cells and the shorter side (50) gets 8, so
  // there are (16 + 1) * (8 + 1) = 153 vertices.
  EXPECT_EQ(quad[0].x, 17 * 9) << "16 cells along the longer side, 8 along the shorter";
  EXPECT_NEAR(quad[0].z, 8, 1e-4);
  // TaggedNumber reads only the first value after "extent", which is m1.max.x and must be 50.
  EXPECT_NEAR(TaggedNumber(r.out, "extent"), 50, 1e-3) << r.out;
}

TEST_F(TerrainE2E, MountainDraggedOutWithTheMouse) {
  HostRun r = Script(
      "a = mouseCreate K_Moutain #([0, 0], [50, 20], [100, 50]) name:\"Dragged\"\n"
      "format \"rect % % %\\n\" a.max.x a.max.y a.pos.x\n"
      "b = mouseCreate K_Moutain #([0, 0], [3, 1]) ctrl:true\n"
      "format \"square % % %\\n\" b.max.x b.max.y b.pos.x\n"
      "c = mouseCreate K_Moutain #([5, 5], [5, 5])\n"
      "format \"aborted %\\n\" c\n");
  ASSERT_EQ(r.code, 0) << r.out;
  std::vector<P3> rect = TaggedPoints(r.out, "rect"), square = TaggedPoints(r.out, "square");
  ASSERT_EQ(rect.size(), 1u) << r.out;
  ASSERT_EQ(square.size(), 1u) << r.out;
  // Near compares rect's printed max.x, max.y and pos.x as if they were x, y and z, expecting 100,
  // 50 and 50.
  EXPECT_TRUE(Near(rect[0], {100, 50, 50}, 1e-4)) << r.out;
  // With ctrl held, the [3, 1] drag must give a 3 by 3 square whose pos.x is 0.
  EXPECT_TRUE(Near(square[0], {3, 3, 0}, 1e-4)) << r.out;
  // A drag that starts and ends at the same point creates nothing, so mouseCreate returns
  // undefined.
  EXPECT_NE(r.out.find("aborted undefined"), std::string::npos) << r.out;
}

TEST_F(TerrainE2E, BoundOfARotatedBoxIsItsEightCorners) {
  // The expected corners map each local corner through the box's transform: x ±2 for width 4, y ±1
  // for length 2, and z 0 to 1 for height 1 above the pivot.
  HostRun r = Script(
      "b = box length:2 width:4 height:1\n"
      "b.rotation = [20, 10, 35]\n"
      "b.pos = [5, -3, 2]\n"
      "for p in (bvn.getBound b) do format \"c % % %\\n\" p.x p.y p.z\n"
      "tm = b.transform\n"
      "for x in #(-2, 2) do for y in #(-1, 1) do for z in #(0, 1) do (\n"
      "  q = [x, y, z] * tm\n"
      "  format \"e % % %\\n\" q.x q.y q.z)\n");
  ASSERT_EQ(r.code, 0) << r.out;
  std::vector<P3> corners = TaggedPoints(r.out, "c"), expected = TaggedPoints(r.out, "e");
  ASSERT_EQ(corners.size(), 8u) << r.out;
  ASSERT_EQ(expected.size(), 8u) << r.out;
  for (const P3& e : expected) {
    bool found = false;
    // Each transformed corner must match some bound point within 1e-3, in any order.
    for (const P3& c : corners) found = found || Near(c, e, 1e-3);
    EXPECT_TRUE(found) << e.x << "," << e.y << "," << e.z << "\n" << r.out;
  }
}

// The example is run from the project folder, as the README runs it: it reads its
// height map from examples/data.
TEST_F(TerrainE2E, ExampleBuildsTheSiteAndTheHills) {
  // The command changes to the source folder so the example's relative path to examples/data
  // resolves; output still goes to --out.
  HostRun run = Exec("cd " + Quote(BVN_SOURCE_DIR) + " && " + std::string(BVN_BIN_DIR) +
                     "/bvnhost --quiet examples/terrain.ms --out " + Quote(dir.string()));
  ASSERT_EQ(run.code, 0) << run.out;
  // The tags include their colons, so "site:" matches the "site: " line of the example's output.
  EXPECT_GT(TaggedNumber(run.out, "site:"), 1000) << "a terrain, not the contour lines" << run.out;
  EXPECT_GT(TaggedNumber(run.out, "hills:"), 500) << "a mountain, not the pyramid" << run.out;
  EXPECT_GT(std::filesystem::file_size(dir / "terrain.glb"), 10000u);
}

}  // namespace
