// importFile against hostile model files: nesting and node trees deeper than any model,
// node loops and shared children end in a clear error; deep node chains within the limit
// import; OBJ files go to the host's own reader. None may end bvnhost with a signal.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "../host_run.h"

namespace fs = std::filesystem;

namespace {

class ModelImport : public HostScriptTest {
 protected:
  void Write(const std::string& name, const std::string& bytes) { std::ofstream(dir / name, std::ios::binary) << bytes; }
  HostRun Import(const std::string& name) {
    return Script("nodes = importFile \"" + (dir / name).string() +
                  "\"\nformat \"imported % at %\\n\" nodes.count nodes[nodes.count].pos.x\n");
  }
};

// One triangle, its three corners in an embedded buffer.
const char* kTriangle =
    R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
    R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],)"
    R"("bufferViews":[{"buffer":0,"byteLength":36}],)"
    R"("buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}])";

// The nodes, scene 0 holding node 0, the triangle, and more members at the top.
std::string Gltf(const std::string& nodes, const std::string& more = "") {
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[)" + nodes + "]," + more + kTriangle + "}";
}

// Nodes 0 .. depth-1, each a step of 1 along x and the parent of the next; the last holds the triangle.
std::string Chain(int depth) {
  std::string nodes;
  for (int i = 0; i + 1 < depth; ++i) nodes += R"({"translation":[1,0,0],"children":[)" + std::to_string(i + 1) + "]},";
  return Gltf(nodes + R"({"translation":[1,0,0],"mesh":0})");
}

// A node with the triangle and extras of depth levels: an object holding nested arrays.
std::string DeepExtras(int depth) {
  return Gltf(R"({"mesh":0,"extras":{"a":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}}");
}

std::string NestedJson(int depth) {
  return R"({"asset":{"version":"2.0"},"extras":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A binary glTF of the JSON; its buffer, when it has one, in the binary chunk.
std::string Glb(std::string json, const std::string& bin = "") {
  json.append((4 - json.size() % 4) % 4, ' ');
  std::string out = "glTF";
  Put32(out, 2);
  Put32(out, static_cast<uint32_t>(20 + json.size() + (bin.empty() ? 0 : 8 + bin.size())));
  Put32(out, static_cast<uint32_t>(json.size()));
  out += "JSON" + json;
  if (bin.empty()) return out;
  Put32(out, static_cast<uint32_t>(bin.size()));
  return out + std::string("BIN\0", 4) + bin;
}

// The triangle's file with its buffer in the binary chunk.
std::string GlbOf(std::string gltf) {
  const std::string uri = R"(,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA")";
  gltf.erase(gltf.find(uri), uri.size());
  const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  return Glb(gltf, std::string(reinterpret_cast<const char*>(corners), sizeof corners));
}

// A model file by name and contents, and what importing it must print.
struct FileCase {
  const char* name;
  std::string bytes;
  const char* expected;
};

TEST_F(ModelImport, RefusesFilesDeeperThanTheLimitsOrNotTrees) {
  const FileCase cases[] = {
      {"nested.gltf", NestedJson(1000000), "JSON is nested deeper than 1000 levels"},
      {"nested.glb", Glb(NestedJson(1000000)), "JSON is nested deeper than 1000 levels"},
      {"nested_just_over.gltf", NestedJson(1000), "JSON is nested deeper than 1000 levels"},
      {"chain_over.gltf", Chain(100001), "nodes are nested deeper than 100000 levels"},
      {"deep_extras.gltf", DeepExtras(17), "extras or extensions are nested deeper than 16 levels"},
      {"deep_extensions.glb", Glb(R"({"asset":{"version":"2.0"},"extensions":{"X":)" + std::string(16, '[') + std::string(16, ']') + "}}"),
       "extras or extensions are nested deeper than 16 levels"},
      {"loop.gltf", Gltf(R"({"mesh":0},{"children":[2]},{"children":[1]})"), "nodes form a loop"},
      {"own_child.gltf", Gltf(R"({"mesh":0},{"children":[1]})"), "nodes form a loop"},
      {"shared_child.gltf", Gltf(R"({"children":[1,2]},{"children":[3]},{"children":[3]},{"mesh":0})"),
       "node 3 is the child of more than one node"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.name, c.bytes);
    HostRun r = Import(c.name);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("importFile refuses the file"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
  }
}

TEST_F(ModelImport, DeepChainsWithinTheLimitsImport) {
  const FileCase cases[] = {
      {"chain.gltf", Chain(20000), "imported 1 at 20000.0"},
      {"deepest_chain.glb", GlbOf(Chain(100000)), "imported 1 at 100000.0"},
      {"extras_to_the_limit.gltf", DeepExtras(16), "imported 1 at 0.0"},
      {"nested_to_the_limit.gltf", Gltf(R"({"mesh":0})", R"("elsewhere":)" + std::string(999, '[') + std::string(999, ']') + ","),
       "imported 1 at 0.0"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.name, c.bytes);
    HostRun r = Import(c.name);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
  }
}

// OBJ files go to the host's own reader whatever the case of their extension (the comment
// after the face is one the library refused); a fault names the file and line and leaves
// the scene as it was.
TEST_F(ModelImport, ObjFilesReadByTheHostsReader) {
  Write("good.OBJ", "mtllib good.mtl\no Slab\nv 0 0 0\nv 4 0 0\nv 4 2 0\nusemtl brick\nf 1 2 3 # the slab\n");
  Write("good.mtl", "newmtl brick\nKd 0.2 0.4 0\n");
  Write("bad.obj", "o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n");
  HostRun r = Script("nodes = importFile \"" + (dir / "good.OBJ").string() +
                     "\"\nformat \"% % %\\n\" nodes[1].name nodes[1].material.name nodes[1].material.diffuse\n"
                     "try (importFile \"" + (dir / "bad.obj").string() + "\") catch (format \"%\\n\" (getCurrentException()))\n"
                     "format \"objects %\\n\" objects.count\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("Slab brick [51,102,0]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("importFile failed: bad.obj line 5: vertex index 4 is out of range (the file has 3)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("objects 1"), std::string::npos) << r.out;
}

}  // namespace
