// The scene exporter's answers to the host and its scripting interface: the member
// table, the session-wide options with their defaults, and the dispatcher's refusals.
#include <gtest/gtest.h>

#include "frame/module.h"
#include "hostui.h"
#include "ifnpub.h"
#include "maxapi.h"
#include "object.h"

namespace {

// The exporter's core interface is registered under this ID; the first test checks that looking it
// up by ID returns the same object as looking it up by name.
const Interface_ID kSuExportInterfaceId(0x1318241F, 0x6E297419);

FPInterfaceDesc* SuInterface() { return FindStaticInterfaceByName(L"KSuExportInterface"); }

// Invokes a member at time 0 with the arguments moved into an FPParams; the result comes back
// whatever the status is, so callers that care pass a status pointer.
FPValue Call(FunctionID id, std::vector<FPValue> args = {}, FPStatus* status = nullptr) {
  FPValue result;
  FPParams params(std::move(args));
  FPStatus s = SuInterface()->Invoke(id, 0, result, &params);
  if (status) *status = s;
  return result;
}

TEST(SuExportInterface, IsACoreInterfaceOwnedByTheExporter) {
  FPInterfaceDesc* fp = SuInterface();
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(static_cast<FPInterface*>(fp), GetCOREInterface(kSuExportInterfaceId));
  EXPECT_EQ(fp->ID, kSuExportInterfaceId);
  EXPECT_EQ(fp->flags, static_cast<ULONG>(FP_CORE));
  EXPECT_EQ(fp->cd, LibClassDesc(3));
  EXPECT_EQ(fp->description, 0);
}

// There is one function, LowVer, with ID 10, and five properties whose getter and setter IDs run
// in pairs from 0 to 9 in table order.
TEST(SuExportInterface, MemberTableInItsOrder) {
  FPInterfaceDesc* fp = SuInterface();
  ASSERT_EQ(fp->functions.size(), 1u);
  const FPFunctionDef& lowVer = fp->functions[0];
  EXPECT_STREQ(lowVer.internal_name, L"LowVer");
  EXPECT_EQ(lowVer.ID, 10);
  EXPECT_EQ(lowVer.result_type, static_cast<ParamType2>(TYPE_BOOL));
  ASSERT_EQ(lowVer.params.size(), 1u);
  EXPECT_STREQ(lowVer.params[0].internal_name, L"file");
  EXPECT_EQ(lowVer.params[0].type, static_cast<ParamType2>(TYPE_STRING));

  struct Prop {
    const wchar_t* name;
    FunctionID getter, setter;
    ParamType2 type;
  };
  const Prop expected[] = {{L"ignoreMat", 0, 1, TYPE_BOOL}, {L"hideEdges", 2, 3, TYPE_BOOL},
                           {L"imageSize", 4, 5, TYPE_INT}, {L"antiBreak", 6, 7, TYPE_INT},
                           {L"clearSmGrp", 8, 9, TYPE_BOOL}};
  ASSERT_EQ(fp->props.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(fp->props[i].internal_name, expected[i].name);
    EXPECT_EQ(fp->props[i].getter_ID, expected[i].getter);
    EXPECT_EQ(fp->props[i].setter_ID, expected[i].setter);
    EXPECT_EQ(fp->props[i].prop_type, expected[i].type);
  }
}

// The options are session-wide, so the test puts imageSize back to 512 and ignoreMat back to
// false; the refusal test later reads 512 as the untouched value.
TEST(SuExportInterface, OptionsStartAtTheirDefaultsAndLastTheSession) {
  EXPECT_FALSE(Call(0).b);
  EXPECT_FALSE(Call(2).b);
  // imageSize defaults to 512 and antiBreak to 1; the booleans read false.
  EXPECT_EQ(Call(4).i, 512);
  EXPECT_EQ(Call(4).type, static_cast<ParamType2>(TYPE_INT));
  EXPECT_EQ(Call(6).i, 1);
  EXPECT_FALSE(Call(8).b);
  EXPECT_EQ(Call(8).type, static_cast<ParamType2>(TYPE_BOOL));

  FPStatus status = FPS_FAIL;
  Call(5, {FPValue::Int(1024)}, &status);
  EXPECT_EQ(status, FPS_OK);
  Call(1, {FPValue::Int(7)});  // any non-zero integer reads as true
  EXPECT_EQ(Call(4).i, 1024);
  EXPECT_TRUE(Call(0).b);

  Call(5, {FPValue::Int(512)});
  Call(1, {FPValue::Int(0)});
  EXPECT_EQ(Call(4).i, 512);
  EXPECT_FALSE(Call(0).b);
}

// ID 11 lies past the table and -2 before it, so both are unknown members; a null parameter block
// or a LowVer call with no file argument fails instead.
TEST(SuExportInterface, RefusesUnknownMembersAndMissingArguments) {
  FPStatus status = FPS_OK;
  Call(11, {}, &status);
  EXPECT_EQ(status, FPS_NO_SUCH_FUNCTION);
  Call(-2, {}, &status);
  EXPECT_EQ(status, FPS_NO_SUCH_FUNCTION);

  FPValue ignored;
  EXPECT_EQ(SuInterface()->Invoke(5, 0, ignored, nullptr), FPS_FAIL);
  Call(10, {}, &status);
  EXPECT_EQ(status, FPS_FAIL);
  // The failed set of imageSize left the stored value alone.
  EXPECT_EQ(Call(4).i, 512);
}

// A path that does not exist still gives an OK status, with a boolean false result.
TEST(SuExportInterface, LowVerOfAMissingFileAnswersFalse) {
  FPStatus status = FPS_FAIL;
  FPValue r = Call(10, {FPValue::String(L"/nonexistent/model.skp")}, &status);
  EXPECT_EQ(status, FPS_OK);
  EXPECT_EQ(r.type, static_cast<ParamType2>(TYPE_BOOL));
  EXPECT_FALSE(r.b);
}

TEST(SuExport, AnswersTheHost) {
  ClassDesc* cd = LibClassDesc(3);
  EXPECT_STREQ(cd->ClassName(), L"K_SuExport");
  auto* exporter = static_cast<SceneExport*>(cd->Create(FALSE));
  ASSERT_NE(exporter, nullptr);
  EXPECT_EQ(exporter->ExtCount(), 1);
  EXPECT_STREQ(exporter->Ext(0), L"SKP");
  // Asking for extension index 5 still returns SKP, although ExtCount reports only one extension.
  EXPECT_STREQ(exporter->Ext(5), L"SKP");
  EXPECT_STREQ(exporter->LongDesc(), L"Brivane SketchUp File");
  EXPECT_STREQ(exporter->ShortDesc(), L"BVN SketchUp");
  EXPECT_STREQ(exporter->AuthorName(), L"BVN");
  EXPECT_STREQ(exporter->OtherMessage1(), L"");
  EXPECT_STREQ(exporter->OtherMessage2(), L"");
  EXPECT_EQ(exporter->Version(), 100u);
  EXPECT_TRUE(exporter->SupportsOptions(0, SCENE_EXPORT_SELECTED));
  exporter->DeleteThis();
}

}  // namespace
