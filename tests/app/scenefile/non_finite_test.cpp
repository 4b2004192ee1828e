// A NaN or an infinity is refused where it enters the scene, with an error naming it, and
// the scene stays as it was; what the writer writes, the reader reads, extreme finite
// values included.
#include <cmath>
#include <cstring>

#include "../host_run.h"

namespace {

namespace fs = std::filesystem;

// Uses the shared host fixture as it is. The tests rely on its test folder "dir" and its Script
// runner.
class NonFinite : public HostScriptTest {};

// A glTF file whose first position is NaN (the values ride in a base64 buffer: JSON
// itself has no NaN).
std::string GltfWithNaN() {
  // Nine floats are three positions of three components each, 36 bytes. That matches the
  // byteLength of 36 in the buffer and the buffer view.
  float positions[9] = {std::nanf(""), 0, 0, 1, 0, 0, 0, 1, 0};
  unsigned char bytes[sizeof positions];
  std::memcpy(bytes, positions, sizeof positions);
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  // Base64 turns each 3 bytes into one 24-bit value and then into four 6-bit digits, most
  // significant first. 36 bytes is a multiple of 3, so the reads of i+1 and i+2 stay inside the
  // array and no "=" padding is needed.
  for (size_t i = 0; i < sizeof bytes; i += 3) {
    unsigned v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int k = 3; k >= 0; --k) b64 += digits[(v >> (6 * k)) & 63];
  }
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],
"bufferViews":[{"buffer":0,"byteLength":36}],
"buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)" + b64 + R"("}]})";
}

TEST_F(NonFinite, RefusedWhereItEntersAndTheSceneStays) {
  // Written into the test folder under the name that the importFile step asks for.
  std::ofstream(dir / "nan.gltf") << GltfWithNaN();
  // "big" is the product 1e300 * 1e300, which overflows to infinity, and "nan" is infinity minus
  // infinity. The knots at 1e30 are finite, so the setup itself is accepted. Those spline points
  // are what the bvn.bezier step is expected to fit into curves beyond finite range.
  const char* setup =
      "b = box length:10 width:10 height:10 name:\"B\"\n"
      "b.material = standardMaterial name:\"M\" diffuse:[10,20,30]\n"
      "s = splineShape name:\"S\"\naddNewSpline s\naddKnot s 1 #corner #line [0,0,0]\n"
      "addKnot s 1 #corner #line [1e30,0,0]\naddKnot s 1 #corner #line [1e30,-1e30,0]\nupdateShape s\n"
      "big = 1e300 * 1e300\nnan = big - big\n";
  struct Case {
    const char* step;
    const char* named;  // what the error names
  } cases[] = {
      {"b.pos = [nan, 0, 0]", "pos: not a finite number"},
      {"b.pos = [0, big, 0]", "pos: not a finite number"},
      {"b.rotation = [0, nan, 0]", "rotation: not a finite number"},
      {"b.scale = [1, 1, big]", "scale: not a finite number"},
      {"b.transform = matrix3 [1,0,0] [0,1,0] [0,0,1] [nan,0,0]", "transform: not a finite number"},
      {"b.pivot = [nan, 0, 0]", "pivot: not a finite number"},
      {"b.material.diffuse = [nan, 0, 0]", "colour: not a finite number"},
      {"addKnot s 1 #corner #line [nan, 0, 0]", "addKnot: not a finite number"},
      {"addKnot s 1 #bezier #curve [0, 0, 0] [0, big, 0] [1, 0, 0]", "addKnot: not a finite number"},
      {"bvn.bezier s 0.1", "bvn.bezier: the fitted curves reach beyond finite numbers"},
      {"importFile \"nan.gltf\"", "not a finite number"},
  };
  // Each case runs twice: once letting the step fail, and once catching it so that the rest of the
  // script can save and reload.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    HostRun r = Script(std::string(setup) + c.step +
                       "\nformat \"saved %\\n\" (saveMaxFile \"after\")\n");
    // A refused step must end the run with a non-zero code, and its message must contain the part
    // that "named" gives.
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.out.find(c.named), std::string::npos) << r.out;
    // The script stopped at the step; the scene before it saves and loads.
    HostRun kept = Script(std::string(setup) + "try (" + c.step + ") catch ()\n"
                          "format \"saved %\\n\" (saveMaxFile \"kept\")\nresetMaxFile #noPrompt\n"
                          "format \"loaded % %\\n\" (loadMaxFile \"kept\") $B.pos\n");
    // B was made at the origin. Reading [0,0,0] after the reload shows that a refused step, even
    // one that sets B's position, left B unchanged in the saved file.
    EXPECT_NE(kept.out.find("saved true\nloaded true [0,0,0]"), std::string::npos) << kept.out;
  }
}

// 3e38 is close to the largest float, about 3.4e38, and 1e-38 is below the smallest normal float,
// about 1.18e-38. The knots at ±1e30 are large but finite.
TEST_F(NonFinite, ExtremeFiniteValuesSaveAndLoad) {
  HostRun r = Script(R"(
b = box length:10 width:10 height:10 name:"B"
b.pos = [3e38, -3e38, 1e-38]
b.material = standardMaterial name:"M" diffuse:[255, 0, 0]
s = splineShape name:"S"
addNewSpline s
addKnot s 1 #bezier #curve [-1e30, 0, 0] [-1e30, -1e30, 0] [-1e30, 1e30, 0]
addKnot s 1 #corner #line [1e30, 1e30, 1e30]
updateShape s
format "saved %\n" (saveMaxFile "extreme")
resetMaxFile #noPrompt
format "loaded %\n" (loadMaxFile "extreme")
format "pos %\n" $B.pos
format "knot %\n" (getKnotPoint $S 1 2)
)");
  EXPECT_EQ(r.code, 0) << r.out;
  // Knot 2 of spline 1 is the corner knot [1e30,1e30,1e30]. The printed position and knot must
  // come back as the values that were set.
  EXPECT_NE(r.out.find("saved true\nloaded true\npos [3e+38,-3e+38,1e-38]\nknot [1e+30,1e+30,1e+30]"),
            std::string::npos)
      << r.out;
}

}  // namespace
