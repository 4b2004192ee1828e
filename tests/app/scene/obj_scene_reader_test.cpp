// importFile's OBJ reader against the library's OBJ importer it stands in for: the same
// files give the same nodes, meshes, materials and welded vertices; where the library was
// wrong or refused good files, the reader's own answer; faults in a file end in an error
// naming the line; material libraries are read from the model's folder only.
#include "scene/obj_scene_reader.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Formats with six significant digits, so float noise below that cannot split the two
// descriptions: 0.800000012f prints as "0.8" and 1.0f as "1".
std::string Num(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// Gives the material's name and its diffuse red, green and blue, leaving alpha out. For example,
// "newmtl red" with "Kd 1 0 0" gives "red(1,0,0)".
std::string MaterialOf(const aiScene& scene, unsigned index) {
  aiString name;
  aiColor4D c;
  scene.mMaterials[index]->Get(AI_MATKEY_NAME, name);
  scene.mMaterials[index]->Get(AI_MATKEY_COLOR_DIFFUSE, c);
  return std::string(name.C_Str()) + "(" + Num(c.r) + "," + Num(c.g) + "," + Num(c.b) + ")";
}

// The meshes the import makes nodes of, in the order it walks the nodes: for each, the
// node's name and its material, then (when full) its material index, vertices with their
// UVs, and faces.
std::string Describe(const aiScene& scene, bool full) {
  std::string out;
  // Walks depth first with an explicit stack, starting at the root, so deep node trees need no
  // recursion.
  std::vector<const aiNode*> pending{scene.mRootNode};
  while (!pending.empty()) {
    const aiNode* node = pending.back();
    pending.pop_back();
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      const aiMesh& m = *scene.mMeshes[node->mMeshes[i]];
      // Skips meshes that hold only points or lines, so "l" statements never show up. A mesh with
      // triangles or polygons among other primitives still counts.
      if (!(m.mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON))) continue;
      // The short form per mesh is "node:material:Nf:Nv", for example "a:red(1,0,0):1f:3v".
      out += std::string(node->mName.C_Str()) + ":" + MaterialOf(scene, m.mMaterialIndex);
      out += ":" + std::to_string(m.mNumFaces) + "f:" + std::to_string(m.mNumVertices) + "v";
      if (full) {
        // The full form also lists the material index, then one row per vertex and one per face.
        // Welding differences therefore show up as different vertex counts or face indices.
        out += " mat " + std::to_string(m.mMaterialIndex) + "\n";
        for (unsigned v = 0; v < m.mNumVertices; ++v) {
          out += "  " + Num(m.mVertices[v].x) + " " + Num(m.mVertices[v].y) + " " + Num(m.mVertices[v].z);
          // Only the first two UV components are printed, so a third "vt" number such as the 0.5
          // in "vt 1 1 0.5" never enters the comparison.
          if (m.HasTextureCoords(0)) out += " uv " + Num(m.mTextureCoords[0][v].x) + " " + Num(m.mTextureCoords[0][v].y);
          out += "\n";
        }
        for (unsigned f = 0; f < m.mNumFaces; ++f) {
          out += "  f";
          for (unsigned k = 0; k < m.mFaces[f].mNumIndices; ++k) out += " " + std::to_string(m.mFaces[f].mIndices[k]);
          out += "\n";
        }
      } else {
        // Each short entry ends in one space, which is why every expected short string ends with a
        // trailing blank.
        out += " ";
      }
    }
    // Children are pushed last to first, so the first child is popped first and nodes come out in
    // pre-order. The result is the root's meshes, then child 0's whole subtree, then child 1's.
    for (unsigned c = node->mNumChildren; c-- > 0;) pending.push_back(node->mChildren[c]);
  }
  return out;
}

class ObjSceneReader : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id plus the test name gives each test its own folder, so parallel runs and other
    // tests never see each other's files.
    dir = fs::temp_directory_path() / ("obj_scene_reader_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  // Removes the folder with everything a test wrote into it, including subfolders such as
  // "models".
  void TearDown() override { fs::remove_all(dir); }

  // Creates parent folders first so that names like "models/elsewhere/inner.mtl" work. Writing in
  // binary keeps "\r\n" and the BOM bytes exactly as given. The temporary stream is closed at the
  // end of its statement, so the file is complete before the path is returned.
  fs::path Write(const fs::path& name, const std::string& text) {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  // The reader's description of the file, or its error.
  std::string Ours(const fs::path& file, bool full = false) {
    std::string error;
    std::unique_ptr<aiScene> scene = ReadObjScene(file, error);
    return scene ? Describe(*scene, full) : "error: " + error;
  }
  std::string Library(const fs::path& file) {
    Assimp::Importer importer;
    // JoinIdenticalVertices welds corners that have equal attributes, which is the welding the
    // reader must reproduce. ValidateDataStructure makes an inconsistent import fail instead of
    // passing.
    const aiScene* scene = importer.ReadFile(file.string(), aiProcess_JoinIdenticalVertices | aiProcess_ValidateDataStructure);
    // Always uses the full description, so the first test compares vertices, UVs and face indices,
    // not just counts.
    return scene ? Describe(*scene, true) : std::string("error: ") + importer.GetErrorString();
  }

  fs::path dir;
};

// Four corners of a unit square in the z = 0 plane, with no faces. Cases append their own faces,
// which refer to it as 1 to 4.
const char* kQuad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

TEST_F(ObjSceneReader, GivesTheScenesTheLibraryGave) {
  struct Case {
    const char* name;
    std::string obj;
    std::string mtl;  // m.mtl beside it, when not empty
  };
  const Case cases[] = {
      {"objects, polygons, shared corners welded",
       "o Slab\nv 0 0 0\nv 4 0 0\nv 4 2 0\nv 0 2 0\nv 2 1 3\nf 1 2 3 4\no Roof\nf 1 2 5\nf 2 3 5\nf 3 4 5\nf 4 1 5\n", ""},
      {"faces before any object, groups with blanks, a group again, a bare group",
       std::string(kQuad) + "f 1 2 3\ng Box A\nf 1 3 4\ng wall\nf 1 2 4\ng Box A\nf 2 3 4\ng Box A\nf 1 2 3\ng\nf 1 3 4\n", ""},
      {"materials from the library, switched within an object, carried to the next, unknown",
       "mtllib m.mtl\no a\n" + std::string(kQuad) +
           "usemtl red\nf 1 2 3\nusemtl Material #1\nf 1 3 4\nusemtl red\nf 1 2 4\no b\nf 2 3 4\nusemtl nowhere\nf 1 2 3\n",
       "newmtl red\nKd 1 0 0\n\nnewmtl Material #1\nKd 0.2 0.4 0.6\nillum 2\nnewmtl unused\nKd 0 0 1\n"},
      {"usemtl without a library", std::string(kQuad) + "o a\nusemtl brick\nf 1 2 3\no b\nusemtl glass\nf 1 3 4\nusemtl brick\nf 2 3 4\n", ""},
      {"UVs and normals in every corner form; normals keep corners apart",
       std::string(kQuad) +
           "v 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1 0.5\nvt 0 1\nvn 0 0 1\nvn 0 -1 0\n"
           "o top\nf 1/1/1 2/2/1 3/3/1 4/4/1\no side\nf 1/1/2 2/2/2 5/4/2\nf 1/1/1 2/2/1 3/3/1\n"
           "o flat\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\no mapped\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n",
       ""},
      {"relative indices",
       "o a\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf -3 -2 -1\no b\nv 0 0 1\nv 1 0 1\nv 1 1 1\nvt 0 0\nvt 1 0\nvt 1 1\nf -3/-3 -2/-2 -1/-1\n", ""},
      {"as exportFile writes it",
       "# File produced by a writer\n\nmtllib m.mtl\n\n# 4 vertex positions\n" + std::string(kQuad) +
           "\n# 2 UV coordinates\nvt 0 1 0\nvt 1 1 0\n\n# 1 vertex normals\nvn 0 0 1\n\n# Mesh 'Box A' with 2 faces\n"
           "g Box A\nusemtl Material #1\nf  1/1/1 2/2/1 3/1/1\nf  1/1/1 3/1/1 4/2/1\n\ng Cylinder001\nusemtl Default\nf  1/1/1 2/2/1 4/2/1\n",
       "# File produced by a writer\n\nnewmtl Default\nKd 0.800000012 0.800000012 0.800000012\nillum 1\n\n"
       "newmtl Material #1\nKd 1 0 0\nillum 1\n"},
      {"CR LF, tabs, comments, continued lines, weights, colours, statements not read",
       "v 0 0 0\r\nv\t1 0 0 # a comment\r\nv 2 2 0 2\r\nv 0 1 0 1 0.5 0.25\r\nvt 0.5 \\\r\n0.5\r\no a\r\ns 1\r\nmg 1 0.5\r\n"
       "f 1/1 2/1 \\\r\n3/1\r\ncstype bspline\r\ndeg 3\r\nend\r\nf\t1 3\t4\r\n",
       ""},
  };
  // Every case rewrites the same model.obj, so only the file for the current case exists under
  // that name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = Write("model.obj", c.obj);
    // Removes a library left by the previous case, so a case with no "mtl" text really has none.
    // Removing an absent file is not an error.
    fs::remove(dir / "m.mtl");
    if (!c.mtl.empty()) Write("m.mtl", c.mtl);
    const std::string expected = Library(file);
    // If the library refused the file, there is nothing to match against, so the case stops here
    // rather than comparing two error strings.
    ASSERT_EQ(expected.find("error"), std::string::npos) << expected;
    // The whole full description must match text for text: node order, materials, welded vertices,
    // UVs and face indices.
    EXPECT_EQ(Ours(file, true), expected);
  }
}

// Files the library read wrongly or refused, and what the reader makes of them.
TEST_F(ObjSceneReader, ReadsWhatTheLibraryGotWrong) {
  struct Case {
    const char* name;
    std::string obj;
    std::string mtl;
    const char* expected;
  };
  // Faces with no material get "DefaultMaterial" grey 0.6. A material that is named but not found
  // keeps its name with that same grey, as in "red(0.6,0.6,0.6)".
  const Case cases[] = {
      // The library put the faces after a repeated "o a" into b's mesh.
      {"an object named again takes its faces back", std::string(kQuad) + "o a\nf 1 2 3\no b\nf 1 2 4\no a\nf 2 3 4\n", "",
       "a:DefaultMaterial(0.6,0.6,0.6):2f:4v b:DefaultMaterial(0.6,0.6,0.6):1f:3v "},
      // The library painted the faces read before "usemtl" in the material named after them.
      {"faces keep the material they were read in", std::string(kQuad) + "o a\nf 1 2 3\nusemtl red\nf 1 3 4\n", "",
       "a:DefaultMaterial(0.6,0.6,0.6):1f:3v a:red(0.6,0.6,0.6):1f:3v "},
      // The library refused both.
      {"a byte-order mark, and a comment after a face", "\xEF\xBB\xBFo a\n" + std::string(kQuad) + "f 1 2 3 # first\n", "",
       "a:DefaultMaterial(0.6,0.6,0.6):1f:3v "},
      {"mtllib naming two libraries", "mtllib m.mtl more.mtl\n" + std::string(kQuad) + "o a\nusemtl red\nf 1 2 3\nusemtl blue\nf 1 3 4\n",
       "newmtl red\nKd 1 0 0\n", "a:red(1,0,0):1f:3v a:blue(0,0,1):1f:3v "},
      // The library read "Kd v" as red only.
      {"one diffuse number is grey", std::string(kQuad) + "mtllib m.mtl\no a\nusemtl grey\nf 1 2 3\n", "newmtl grey\nKd 0.25\n",
       "a:grey(0.25,0.25,0.25):1f:3v "},
  };
  // Written once and never removed, so "more.mtl" is present for every case. Only the two-library
  // case names it, and it supplies "blue".
  Write("more.mtl", "newmtl blue\nKd 0 0 1\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = Write("model.obj", c.obj);
    fs::remove(dir / "m.mtl");
    if (!c.mtl.empty()) Write("m.mtl", c.mtl);
    // Only the short description is checked here, because the expected strings are written out by
    // hand.
    EXPECT_EQ(Ours(file), c.expected);
  }
}

TEST_F(ObjSceneReader, FaultsEndInAnErrorNamingTheLine) {
  struct Case {
    std::string obj;
    std::string mtl;
    const char* expected;
  };
  // Three vertices on the file's first three lines, so the first statement after them sits on the
  // fourth line.
  const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  const Case cases[] = {
      {tri + "f 1 2 0\n", "", "model.obj line 4: vertex index 0 is not valid (indices start at 1)"},
      {tri + "f 1 2 3\nf 1 2 4\nf 1 2 3\n", "", "model.obj line 5: vertex index 4 is out of range (the file has 3)"},
      {tri + "f 1 2 -4\n", "", "model.obj line 4: vertex index -4 reaches back before the first (3 so far)"},
      {tri + "vt 0 0\nf 1/1 2/2 3/1\n", "", "model.obj line 5: texture coordinate index 2 is out of range (the file has 1)"},
      {tri + "f 1//1 2//1 3//1\n", "", "model.obj line 4: normal index 1 is out of range (the file has 0)"},
      {tri + "f 1/x 2 3\n", "", "model.obj line 4: 'x' is not an index"},
      {tri + "f 1/1/1/1 2 3\n", "", "model.obj line 4: face corner '1/1/1/1' has more than 3 parts"},
      {"v 0 zero 0\n", "", "model.obj line 1: 'zero' is not a number"},
      {"v 0 0 0\nv 1 nan 0\n", "", "model.obj line 2: 'nan' is not a finite number"},
      {"v inf 0 0\n", "", "model.obj line 1: 'inf' is not a finite number"},
      {"v 1e39 0 0\n", "", "model.obj line 1: '1e39' is not a finite number"},
      {"vn 0 0 -1e300\n", "", "model.obj line 1: '-1e300' is not a finite number"},
      {"v 1 2\n", "", "model.obj line 1: a vertex needs 3 numbers (4 with a weight, 6 with a colour), not 2"},
      {"v 1 2 3 0\n", "", "model.obj line 1: a vertex has a weight of 0"},
      {"# a line\nv 1 2 \\\n3\nv x 0 0\n", "", "model.obj line 4: 'x' is not a number"},
      {"mtllib m.mtl\n" + tri + "f 1 2 3\n", "newmtl red\nKd 1 x 0\n", "m.mtl line 2: 'x' is not a number"},
      {"", "", "model.obj: the file has no faces"},
      {"# nothing but a comment\n\n", "", "model.obj: the file has no faces"},
      {tri + "o lines\nl 1 2 3\nf 1 2\n", "", "model.obj: the file has no faces"},
  };
  // Cases have no names, so the trace shows the OBJ text itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.obj);
    const fs::path file = Write("model.obj", c.obj);
    fs::remove(dir / "m.mtl");
    if (!c.mtl.empty()) Write("m.mtl", c.mtl);
    EXPECT_EQ(Ours(file), std::string("error: ") + c.expected);
  }
  // The error for a file that cannot be opened names only the file name, not its folder.
  EXPECT_EQ(Ours(dir / "absent.obj"), "error: absent.obj: the file could not be opened");
}

// A library outside the model's folder is looked for inside it by its file name, and read
// only from there; a missing library leaves the materials as bare names.
TEST_F(ObjSceneReader, ReadsMaterialLibrariesFromTheModelsFolderOnly) {
  // Three libraries define the same material "paint". The one beside the test folder is red
  // (1,0,0) and the one in models/elsewhere is yellow (1,1,0). Which colour shows tells which
  // library was read.
  Write("outside.mtl", "newmtl paint\nKd 1 0 0\n");
  Write("models/elsewhere/inner.mtl", "newmtl paint\nKd 1 1 0\n");
  const std::string faces = std::string(kQuad) + "o a\nusemtl paint\nf 1 2 3\n";
  // "bare" is the answer when no library was read: the name with the default 0.6 grey.
  const std::string bare = "a:paint(0.6,0.6,0.6):1f:3v ";
  const std::string green = "a:paint(0,1,0):1f:3v ";
  // The first three cases point outside "models" by a relative path, an absolute path and a
  // backslash path. None of them has a same-named file in "models" yet, so all give "bare". A
  // subfolder inside the model's folder is read normally.
  const std::pair<std::string, std::string> cases[] = {
      {"mtllib ../outside.mtl\n", bare},
      {"mtllib " + (dir / "outside.mtl").string() + "\n", bare},
      {"mtllib ..\\outside.mtl\n", bare},
      {"mtllib elsewhere/inner.mtl\n", "a:paint(1,1,0):1f:3v "},
      {"mtllib missing.mtl\n", bare},
  };
  for (const auto& [mtllib, expected] : cases) {
    SCOPED_TRACE(mtllib);
    // The model sits in "models", so that folder is the one that libraries are looked up in.
    const fs::path file = Write("models/model.obj", mtllib + faces);
    EXPECT_EQ(Ours(file), expected);
  }
  // The same names, now found in the model's folder; a library not found falls back to the
  // one named after the model.
  Write("models/outside.mtl", "newmtl paint\nKd 0 1 0\n");
  // Both names end in "outside.mtl", which now exists in "models" with green, so the folder part
  // is dropped and that file is read.
  for (const char* mtllib : {"mtllib ../outside.mtl\n", "mtllib /somewhere/else/outside.mtl\n"}) {
    SCOPED_TRACE(mtllib);
    EXPECT_EQ(Ours(Write("models/model.obj", mtllib + faces)), green);
  }
  Write("models/model.mtl", "newmtl paint\nKd 0 0 1\n");
  // "missing.mtl" is not found, so "model.mtl", named after model.obj, supplies blue (0,0,1).
  EXPECT_EQ(Ours(Write("models/model.obj", "mtllib missing.mtl\n" + faces)), "a:paint(0,0,1):1f:3v ");
}

// A line longer than the reader's block, and a file of many blocks and objects.
TEST_F(ObjSceneReader, ReadsLongLinesAndLargeFiles) {
  // 3 << 20 is 3145728 characters on one comment line.
  std::string text = "# " + std::string(3 << 20, 'x') + "\n";
  // Each object adds three vertices and one face that refers to them with -3 -2 -1, so every face
  // uses its own object's vertices.
  const int objects = 40000;
  for (int i = 0; i < objects; ++i)
    text += "o part" + std::to_string(i) + "\nv " + std::to_string(i) + " 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\n";
  std::string error;
  std::unique_ptr<aiScene> scene = ReadObjScene(Write("many.obj", text), error);
  ASSERT_TRUE(scene) << error;
  // One child per "o" statement: 40000 objects give 40000 children of the root.
  ASSERT_EQ(scene->mRootNode->mNumChildren, unsigned(objects));
  const aiNode& last = *scene->mRootNode->mChildren[objects - 1];
  EXPECT_STREQ(last.mName.C_Str(), "part39999");
  // The first vertex of the last object has x = 39999, which a float holds exactly. This confirms
  // that relative indices resolved against that object's own vertices and not an earlier object's.
  EXPECT_EQ(scene->mMeshes[last.mMeshes[0]]->mVertices[0].x, float(objects - 1));
}

}  // namespace
