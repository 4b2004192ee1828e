// The module as the host sees it: exports, registry, resource strings, rollouts and UI helpers.
#include <gtest/gtest.h>

#include "support/plugin_classes.h"

#include <cwchar>
#include <string>
#include <vector>

#include "frame/module.h"
#include "frame/ui_helpers.h"
#include "hostui.h"
#include "iparamm2.h"
#include "maxapi.h"
#include "object.h"
#include "plugapi.h"
#include "resource.h"

namespace {


// One expected descriptor: its library index, the fixed internal name, the class name shown in the
// UI, the super class and the two halves of the class ID.
struct RegistryRow {
  int index;
  const wchar_t* fixedName;
  const wchar_t* className;
  SClass_ID superClass;
  ULONG a, b;
};

// Lists all 13 descriptors in library order. Rows 11 and 12 share the class name K_SectionBox but
// differ in fixed name, super class and ID.
const RegistryRow kRegistry[] = {
    {0, L"K_Slice", L"K_Slice", OSM_CLASS_ID, 0xC8839C93, 0x8C320886},
    {1, L"K_Array", L"K_Array", OSM_CLASS_ID, 0x21F028CD, 0x1F3F2B3D},
    {2, L"K_PathDeform", L"K_PathDeform", OSM_CLASS_ID, 0x1F050091, 0x57C13BA9},
    {3, L"K_SuExport", L"K_SuExport", SCENE_EXPORT_CLASS_ID, 0x124A0702, 0x388E7E3F},
    {4, L"K_Rail", L"K_Rail", OSM_CLASS_ID, 0x726F05AB, 0x2CF06728},
    {5, L"K_Slot", L"K_Slot", OSM_CLASS_ID, 0x17065DB0, 0x78D557AB},
    {6, L"K_Scale", L"K_Scale", OSM_CLASS_ID, 0x163C63C3, 0x3DEB1B2D},
    {7, L"K_Tile", L"K_Tile", OSM_CLASS_ID, 0x06825DEA, 0x60DB6737},
    {8, L"K_DashLine", L"K_DashLine", OSM_CLASS_ID, 0x05D712E8, 0x1B9A11C0},
    {9, L"K_Terrain", L"K_Terrain", OSM_CLASS_ID, 0x07DC50EA, 0x04756163},
    {10, L"K_Moutain", L"K_Moutain", GEOMOBJECT_CLASS_ID, 0x42FC3462, 0x2D5A3726},
    {11, L"K_SectionBox", L"K_SectionBox", WSM_CLASS_ID, 0x6F447A8E, 0x048D1430},
    {12, L"K_SectionBoxObject", L"K_SectionBox", WSM_OBJECT_CLASS_ID, 0x058C272D, 0x59594A9C},
};

// The library reports 13 classes, so index 13 and negative indices return null.
TEST(Module, LibraryExports) {
  EXPECT_STREQ(LibDescription(), L"Brivane Lib");
  EXPECT_EQ(LibNumberClasses(), 13);
  EXPECT_EQ(LibVersion(), 0x65904000u);
  EXPECT_EQ(LibInitialize(), TRUE);
  EXPECT_EQ(LibShutdown(), TRUE);
  EXPECT_EQ(LibClassDesc(13), nullptr);
  EXPECT_EQ(LibClassDesc(-1), nullptr);
}

// Every descriptor must come back as the same pointer on a second call, and must answer both
// internal and non-localized names with the fixed name. It must also sit in the "BVN" category, be
// public and report the module's own instance handle.
TEST(Module, RegistryIdentities) {
  for (const RegistryRow& row : kRegistry) {
    SCOPED_TRACE(row.index);
    ClassDesc* cd = LibClassDesc(row.index);
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(cd, LibClassDesc(row.index)) << "descriptors are created once";
    EXPECT_STREQ(cd->InternalName(), row.fixedName);
    EXPECT_STREQ(cd->NonLocalizedClassName(), row.fixedName);
    ASSERT_NE(cd->ClassName(), nullptr);
    EXPECT_STREQ(cd->ClassName(), row.className);
    EXPECT_STREQ(cd->Category(), L"BVN");
    EXPECT_EQ(cd->SuperClassID(), row.superClass);
    EXPECT_EQ(cd->ClassID(), Class_ID(row.a, row.b));
    EXPECT_EQ(cd->IsPublic(), 1);
    EXPECT_EQ(cd->HInstance(), hInstance);
  }
  // The section box modifier and its object are separate descriptors, even though they share a
  // class name.
  EXPECT_NE(LibClassDesc(11), LibClassDesc(12));
}

// Checks that an object created through each descriptor reports the same class and super class IDs
// as that descriptor.
TEST(Module, InstancesAnswerTheirDescriptorsIdentity) {
  for (const RegistryRow& row : kRegistry) {
    if (row.superClass == SCENE_EXPORT_CLASS_ID) continue;  // exporters are not animatables
    SCOPED_TRACE(row.index);
    auto* obj = static_cast<ReferenceTarget*>(LibClassDesc(row.index)->Create(FALSE));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->ClassID(), Class_ID(row.a, row.b));
    EXPECT_EQ(obj->SuperClassID(), row.superClass);
    obj->DeleteMe();
  }
}

// GetResString returns a pointer into one shared buffer, so a second lookup rewrites what the
// first pointer shows. Callers must copy a string before the next lookup. An unknown ID returns
// null.
TEST(Module, ResourceStringsShareOneBuffer) {
  const MCHAR* first = GetResString(IDS_K_ARRAY);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, L"K_Array");
  const MCHAR* second = GetResString(IDS_PARAMETERS);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, L"Parameters") << "a second lookup overwrites the first";
  EXPECT_EQ(GetResString(9999), nullptr);
}

// The host language is global state, so the test sets 0x409 back to let later tests see
// "Parameters" again.
TEST(Module, ChineseStringsFollowTheHostLanguage) {
  SetHostLanguage(0x804);
  const MCHAR* s = GetResString(IDS_PARAMETERS);
  ASSERT_NE(s, nullptr);
  EXPECT_STRNE(s, L"Parameters");
  SetHostLanguage(0x409);
  EXPECT_STREQ(GetResString(IDS_PARAMETERS), L"Parameters");
}

TEST(Module, LoaderRefusesMissingModule) {
  PluginModule m;
  std::string error;
  EXPECT_FALSE(HostLoadPlugin("/nonexistent/bvn_2024.dlm", m, error));
  EXPECT_NE(error.find("cannot load"), std::string::npos);
}

// The wrong-version module reports another LibVersion. The error must name both that value and the
// expected one, and the handle must be left null.
TEST(Module, LoaderRefusesAModuleOfAnotherVersion) {
  PluginModule m;
  std::string error;
  EXPECT_FALSE(HostLoadPlugin(WRONG_VERSION_MODULE, m, error));
  EXPECT_NE(error.find("0x61A83C00"), std::string::npos) << error;
  EXPECT_NE(error.find("0x65904000"), std::string::npos) << error;
  EXPECT_EQ(m.handle, nullptr);
}

// HostFindClassDesc matches "k_array" regardless of case and returns the same descriptor pointer
// that LibClassDesc(1) gives.
TEST(Module, LoaderLoadsTheBuiltModule) {
  PluginModule m;
  std::string error;
  ASSERT_TRUE(HostLoadPlugin(std::string(BVN_BIN_DIR) + "/bvn_2024.dlm", m, error)) << error;
  EXPECT_EQ(m.classes.size(), 13u);
  EXPECT_EQ(m.description, L"Brivane Lib");
  EXPECT_EQ(HostFindClassDesc(L"k_array"), LibClassDesc(1));
  HostUnloadPlugin(m);
}

// --- Rollouts ---

Modifier* NewArray() { return static_cast<Modifier*>(LibClassDesc(1)->Create(FALSE)); }

// Every opening installs a procedure of its own that serves the modifier being opened:
// the rows come up enabled as that modifier's space mode says, whichever array was
// opened before (a procedure kept from an earlier opening would follow the earlier one).
TEST(Rollout, EachOpeningsDialogProcedureServesTheModifierOpened) {
  // Parameter 6 is the space-mode switch read below, and setting it to 0 puts the second array
  // into offset mode.
  Modifier* spaced = NewArray();
  Modifier* offset = NewArray();
  offset->GetParamBlock(0)->SetValue(6, 0, 0);
  Interface* ip = GetCOREInterface();
  for (Modifier* mod : {spaced, offset, spaced, offset}) {
    const bool useGap = mod->GetParamBlock(0)->GetInt(6) != 0;
    SCOPED_TRACE(useGap ? "space mode" : "offset mode");
    mod->BeginEditParams(ip, 0, nullptr);
    IParamMap2* map = mod->GetParamBlock(0)->GetMap();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->GetUserDlgProc(), nullptr);
    EXPECT_TRUE(mod->TestAFlag(A_MOD_BEING_EDITED));
    HWND dlg = map->GetHWnd();
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, IDC_ARRAY_OFSX_EDIT)) != 0, !useGap);
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, IDC_ARRAY_GAPY_SPIN)) != 0, useGap);
    // Rows put wrong by hand come back when the procedure hears of the check box.
    EnableWindow(GetDlgItem(dlg, IDC_ARRAY_OFSX_EDIT), useGap);
    // Sends the check box's WM_COMMAND straight to the user procedure, which must set the rows
    // from the current parameter value.
    map->GetUserDlgProc()->DlgProc(0, map, dlg, WM_COMMAND, IDC_ARRAY_USEGAP, 0);
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, IDC_ARRAY_OFSX_EDIT)) != 0, !useGap);
    mod->EndEditParams(ip, 0, nullptr);
    EXPECT_FALSE(mod->TestAFlag(A_MOD_BEING_EDITED));
    // Closing clears the being-edited flag and detaches the map, so the block has no window left
    // to update.
    EXPECT_EQ(mod->GetParamBlock(0)->GetMap(), nullptr);
  }
  // Every control handle taken during the four openings must have been released.
  EXPECT_EQ(HostOpenControlHandles(), 0);
  spaced->DeleteMe();
  offset->DeleteMe();
}

// Clicking the check box moves parameter 6 from its default 1 to 0 and swaps which rows are
// enabled. Setting it back through the block while the rollout is open must disable the offset
// rows again. The NUMX spinner writes parameter 0.
TEST(Rollout, ArraySpaceModeSwitchesTheRows) {
  Modifier* mod = NewArray();
  Interface* ip = GetCOREInterface();
  mod->BeginEditParams(ip, 0, nullptr);
  IParamBlock2* pb = mod->GetParamBlock(0);
  HWND dlg = pb->GetMap()->GetHWnd();
  // useGap defaults on: space rows enabled, offset rows disabled.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_ARRAY_OFSX_LABEL)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_ARRAY_OFSX_EDIT)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_ARRAY_GAPX_SPIN)));
  ASSERT_TRUE(HostClick(dlg, IDC_ARRAY_USEGAP));
  EXPECT_EQ(pb->GetInt(6), 0);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_ARRAY_OFSX_EDIT)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_ARRAY_GAPY_LABEL)));
  // Through the accessor (as a script would set it).
  pb->SetValue(6, 0, 1);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_ARRAY_OFSY_SPIN)));
  ASSERT_TRUE(HostSetSpinner(dlg, IDC_ARRAY_NUMX_SPIN, 2.5f));
  EXPECT_FLOAT_EQ(pb->GetFloat(0), 2.5f);
  mod->EndEditParams(ip, 0, nullptr);
  mod->DeleteMe();
}

// With no rollout open, a set must still store the value and return true without adding a rollup
// page.
TEST(Rollout, ScriptSetWithClosedRolloutTouchesNoWindow) {
  Modifier* mod = NewArray();
  IParamBlock2* pb = mod->GetParamBlock(0);
  ASSERT_EQ(pb->GetMap(), nullptr);
  size_t pages = GetHostInterface()->RollupPages().size();
  EXPECT_TRUE(pb->SetValue(6, 0, 0));
  EXPECT_EQ(pb->GetInt(6), 0);
  EXPECT_EQ(GetHostInterface()->RollupPages().size(), pages);
  mod->DeleteMe();
}

// Parameter 0 clamps to 0..1000, so 5000 stores 1000 and -1 stores 0, and it resets to 5. A cloned
// hierarchy gets its own parameter block carrying the value.
TEST(Rollout, ParameterBlockClampsAndResets) {
  Modifier* mod = NewArray();
  IParamBlock2* pb = mod->GetParamBlock(0);
  pb->SetValue(0, 0, 5000.0f);
  EXPECT_FLOAT_EQ(pb->GetFloat(0), 1000.0f);
  pb->SetValue(0, 0, -1.0f);
  EXPECT_FLOAT_EQ(pb->GetFloat(0), 0.0f);
  pb->ResetAll();
  EXPECT_FLOAT_EQ(pb->GetFloat(0), 5.0f);
  auto* copy = static_cast<Modifier*>(CloneRefHierarchy(mod));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->GetParamBlock(0), pb);
  EXPECT_FLOAT_EQ(copy->GetParamBlock(0)->GetFloat(0), 5.0f);
  copy->DeleteMe();
  mod->DeleteMe();
}

// --- UI helpers ---

struct HelperDialog {
  // Builds a dialog from an in-code template: a custom button (10), a right-aligned label (11), an
  // edit (12) and a spinner (13). The spinner is linked to the edit as a float and then released,
  // so no control handle stays open.
  HelperDialog() {
    static const ResControl controls[] = {
        {"CONTROL", L"Pick Path", 10, "CustButton", 0, 0, 0, 50, 10},
        {"RTEXT", L"Label", 11, "Static", 0, 0, 0, 50, 10},
        {"CONTROL", L"", 12, "CustEdit", 0, 0, 0, 50, 10},
        {"CONTROL", L"", 13, "SpinnerControl", 0, 0, 0, 7, 10},
    };
    static const ResDialog tmpl = {500, L"", 0, 0, 108, 40, controls, 4};
    dlg = HostCreateDialog(tmpl);
    ISpinnerControl* s = GetISpinner(GetDlgItem(dlg, 13));
    s->LinkToEdit(GetDlgItem(dlg, 12), EDITTYPE_FLOAT);
    ReleaseISpinner(s);
  }
  ~HelperDialog() { HostDestroyDialog(dlg); }
  HWND dlg;
};

// Marking appends "  (1)" once, so marking twice does not stack suffixes. Unmarking restores the
// plain label.
TEST(UiHelpers, MarkPickButtonKeepsTheLabel) {
  HelperDialog d;
  struct Case {
    bool picked;
    const wchar_t* expected;
  } cases[] = {{true, L"Pick Path  (1)"}, {true, L"Pick Path  (1)"}, {false, L"Pick Path"}, {false, L"Pick Path"}};
  for (const Case& c : cases) {
    MarkPickButton(d.dlg, 10, c.picked);
    EXPECT_EQ(HostWindowText(GetDlgItem(d.dlg, 10)), c.expected);
  }
  // A missing button is ignored: no other control's text changes, no handle stays open.
  MarkPickButton(d.dlg, 10, true);
  // Captures the text of the dialog and of each control, so calls with a missing ID can be shown
  // to change none of them.
  auto texts = [&] {
    std::vector<std::wstring> all = {HostWindowText(d.dlg)};
    for (int id : {10, 11, 12, 13}) all.push_back(HostWindowText(GetDlgItem(d.dlg, id)));
    return all;
  };
  const std::vector<std::wstring> before = texts();
  EXPECT_EQ(before[1], L"Pick Path  (1)");
  MarkPickButton(d.dlg, 99, false);
  MarkPickButton(d.dlg, 99, true);
  EXPECT_EQ(texts(), before);
  EXPECT_EQ(HostOpenControlHandles(), 0);
}

// Disabling a row turns off label, edit and spinner together. Passing 0 as the spinner ID leaves
// the spinner untouched, so it stays disabled. An absent button ID is ignored.
TEST(UiHelpers, SpinnerRowSwitchesLabelSpinnerAndEdit) {
  HelperDialog d;
  EnableSpinnerRow(d.dlg, 11, 12, 13, FALSE);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d.dlg, 11)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d.dlg, 12)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d.dlg, 13)));
  EnableSpinnerRow(d.dlg, 11, 12, 0, TRUE);  // label only
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d.dlg, 11)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d.dlg, 13)));
  EnableCustButton(d.dlg, 10, FALSE);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d.dlg, 10)));
  EnableCustButton(d.dlg, 77, FALSE);  // missing: nothing happens
  EXPECT_EQ(HostOpenControlHandles(), 0);
}

// The host returns the preset choice, with items numbered from 1 in the order given, so 2 picks
// "Other".
TEST(UiHelpers, PopupMenuNumbersItemsInOrder) {
  HelperDialog d;
  HostSetPopupChoice(2);
  EXPECT_EQ(ShowPopupMenu(d.dlg, {MSTR(L"Clear"), MSTR(L"Other")}), 2);
  EXPECT_EQ(HostLastPopupItems().size(), 2u);
  EXPECT_EQ(HostLastPopupItems()[0], L"Clear");
  EXPECT_EQ(ShowPopupMenu(d.dlg, {MSTR(L"Clear")}), 0) << "dismissed";
}

// The box list is cleared first so that only this call is counted. The error box must carry the
// "BVN Error" caption and an error icon, with the main window as owner.
TEST(UiHelpers, ErrorBoxIsOwnedByTheMainWindow) {
  HostMessageBoxes().clear();
  ShowErrorBox(MSTR(L"Something failed"));
  ASSERT_EQ(HostMessageBoxes().size(), 1u);
  EXPECT_EQ(HostMessageBoxes()[0].caption, L"BVN Error");
  EXPECT_EQ(HostMessageBoxes()[0].text, L"Something failed");
  EXPECT_EQ(HostMessageBoxes()[0].owner, GetCOREInterface()->GetMAXHWnd());
  EXPECT_TRUE(HostMessageBoxes()[0].type & MB_ICONERROR);
}

}  // namespace
