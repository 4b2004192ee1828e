/*
 * Drives the script primitive bvn.mergeImgs through mergeImgs_cf with hand-built MAXScript
 * argument arrays. Three positional arguments (an Array of file names, the output path, the
 * vertical flag) come first. Then keyarg_marker_value is followed by name and value pairs for
 * joint, jointMode and outSize. The fixture writes three 100 × 50 greys (0, 100, 200) into a
 * temporary folder. SizeOf reads back the written size, and ErrorOf turns a raised
 * MAXScriptException into its message text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <bitmap.h>

#include "maxscript/maxscript.h"
#include "script/merge_primitives.h"

namespace fs = std::filesystem;

namespace {

// Returns a marker string when nothing is raised, so a `find` on the result fails visibly instead
// of passing.
std::wstring ErrorOf(Value** args, int count) {
  try {
    mergeImgs_cf(args, count);
  } catch (const MAXScriptException& e) {
    return e.message();
  }
  return L"<no error>";
}

class MergeImgsPrimitive : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bvn_mergeimgs_XXXXXX";
    dir_ = mkdtemp(pattern);
    for (int i = 0; i < 3; ++i) inputs_.push_back(WriteFlat("in" + std::to_string(i) + ".png", 100, 50, i * 100));
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::wstring File(const std::string& name) const { return (dir_ / name).wstring(); }

  std::wstring WriteFlat(const std::string& name, int w, int h, int grey) {
    BitmapInfo bi(File(name).c_str());
    bi.SetSize(w, h);
    bi.SetFlags(MAP_HAS_ALPHA);
    Bitmap* bm = TheManager->Create(&bi);
    // The 8-bit grey is scaled by 257 to 16 bits, with fully opaque alpha.
    bm->Fill(BMM_Color_64(grey * 257, grey * 257, grey * 257, 65535));
    EXPECT_EQ(bm->OpenOutput(&bi), BMMRES_SUCCESS);
    EXPECT_EQ(bm->Write(&bi), BMMRES_SUCCESS);
    bm->Close(&bi);
    // The bitmap is a raw pointer here, so it is released by hand once written.
    bm->DeleteThis();
    return File(name);
  }

  Array* InputArray(const std::vector<std::wstring>& files) const {
    auto* a = new Array();
    for (const auto& f : files) a->append(new String(f));
    return a;
  }

  std::pair<int, int> SizeOf(const std::wstring& file) const {
    BitmapInfo bi(file.c_str());
    // A failed load gives {0, 0}, which no expected size matches; the size is taken from `bi`
    // after the load.
    Bitmap* bm = TheManager->Load(&bi);
    if (!bm) return {0, 0};
    bm->DeleteThis();
    return {bi.Width(), bi.Height()};
  }

  fs::path dir_;
  std::vector<std::wstring> inputs_;
};

TEST_F(MergeImgsPrimitive, IsRegisteredInStructBvn) {
  // Looks the primitive up by struct and name, as a script would reach it.
  EXPECT_NE(Primitive::find(L"bvn", L"mergeImgs"), nullptr);
}

TEST_F(MergeImgsPrimitive, KeywordsChooseJointModeAndSize) {
  struct Case {
    const char* label;
    bool vertical;
    int joint;
    const wchar_t* mode;  // nullptr: not given
    Point2 outSize;
    std::pair<int, int> expected;
  };
  const Case cases[] = {
      {"plain side by side", false, 0, nullptr, {0, 0}, {300, 50}},
      {"normal joint", false, 10, nullptr, {0, 0}, {260, 50}},
      {"trim joint", false, 10, L"trim", {0, 0}, {240, 50}},
      {"loop joint", false, 10, L"loop", {0, 0}, {240, 50}},
      {"unknown mode acts as trim", false, 10, L"other", {0, 0}, {240, 50}},
      {"stacked", true, 10, L"trim", {0, 0}, {100, 90}},
      {"outSize resamples", false, 10, nullptr, {130.7f, 25.2f}, {130, 25}},
      {"outSize needs both components", false, 10, nullptr, {130, 0}, {260, 50}},
  };
  for (const Case& c : cases) {
    const std::wstring out = File("out.png");
    // keyarg_marker_value ends the positional arguments; everything after it is read as
    // keyword/value pairs.
    std::vector<Value*> args = {InputArray(inputs_), new String(out), c.vertical ? &true_value : &false_value,
                                &keyarg_marker_value};
    args.insert(args.end(), {Name::intern(L"joint"), new Integer(c.joint)});
    if (c.mode) args.insert(args.end(), {Name::intern(L"jointMode"), Name::intern(c.mode)});
    args.insert(args.end(), {Name::intern(L"outSize"), new Point2Value(c.outSize)});
    EXPECT_EQ(mergeImgs_cf(args.data(), static_cast<int>(args.size())), &ok) << c.label;
    EXPECT_EQ(SizeOf(out), c.expected) << c.label;
    // Removed between cases so that SizeOf never reads an earlier case's output.
    fs::remove(dir_ / "out.png");
  }
}

TEST_F(MergeImgsPrimitive, BadArgumentsRaiseScriptErrorsAndWriteNothing) {
  const std::wstring out = File("out.png");
  Value* two[] = {InputArray(inputs_), new String(out)};
  EXPECT_EQ(ErrorOf(two, 2), L"-- Argument count error: bvn.mergeImgs wanted 3, got 2");

  Value* notArray[] = {new String(inputs_[0]), new String(out), &false_value};
  // rfind with start 0 checks that the message begins with this text.
  EXPECT_EQ(ErrorOf(notArray, 3).rfind(L"-- Type error: bvn.mergeImgs requires Array", 0), 0u) << ErrorOf(notArray, 3);

  Value* empty[] = {new Array(), new String(out), &false_value};
  EXPECT_NE(ErrorOf(empty, 3).find(L"no input images"), std::wstring::npos);

  Value* missing[] = {InputArray({inputs_[0], File("gone.png")}), new String(out), &false_value};
  EXPECT_NE(ErrorOf(missing, 3).find(L"gone.png"), std::wstring::npos) << ErrorOf(missing, 3);

  Value* wide[] = {InputArray(inputs_), new String(out), &false_value, &keyarg_marker_value, Name::intern(L"joint"),
                   new Integer(50), Name::intern(L"jointMode"), Name::intern(L"trim")};
  // Side by side, images are 100 along, and Trim at 50 leaves 100 - 100 = 0.
  EXPECT_NE(ErrorOf(wide, 8).find(L"joint: 50 leaves no strip"), std::wstring::npos) << ErrorOf(wide, 8);

  // The largest joint a script can give, in every mode and direction, is refused like any
  // joint that leaves no strip (its doubled size once wrapped round and read past a row).
  for (Value* vertical : {static_cast<Value*>(&false_value), static_cast<Value*>(&true_value)})
    for (const wchar_t* mode : {L"normal", L"trim", L"loop"}) {
      Value* huge[] = {InputArray(inputs_), new String(out), vertical, &keyarg_marker_value, Name::intern(L"joint"),
                       new Integer(2147483647), Name::intern(L"jointMode"), Name::intern(mode)};
      EXPECT_NE(ErrorOf(huge, 8).find(L"joint: 2147483647 leaves no strip"), std::wstring::npos)
          << mode << ": " << ErrorOf(huge, 8);
    }

  Value* negative[] = {InputArray(inputs_), new String(out), &false_value, &keyarg_marker_value,
                       Name::intern(L"joint"), new Integer(-2)};
  EXPECT_NE(ErrorOf(negative, 6).find(L"joint: -2"), std::wstring::npos) << ErrorOf(negative, 6);
  // None of the failing calls above may create the output file.
  EXPECT_FALSE(fs::exists(dir_ / "out.png"));

  Value* unwritable[] = {InputArray(inputs_), new String(File("no/dir/out.png")), &false_value};
  // The output's folder does not exist, so the write is refused with a "cannot write" error.
  EXPECT_NE(ErrorOf(unwritable, 3).find(L"cannot write"), std::wstring::npos) << ErrorOf(unwritable, 3);
}

}  // namespace
