// Sub-object editing from bvnhost scripts: the modify panel's current object, its level,
// picks, moves and rotations of a K_Slot gizmo and K_Scale corners, and the errors.
#include "../host_run.h"

namespace {

class SubObjectScripts : public HostScriptTest {};

// Moving the K_Slot gizmo at level 1 leaves the wall at the box's 6 faces while editing. Only
// leaving the level with subObjectLevel = 0 applies the cut, giving 24 faces.
TEST_F(SubObjectScripts, SlotGizmoMovedToTheCornerGivesTheGrid) {
  HostRun r = Script(R"(
wall = box length:1200 width:1200 height:600
m = K_Slot()
addModifier wall m
modPanel.setCurrentObject m
subObjectLevel = 1
move m [-600, -600, 0]
format "editing %: % faces at %\n" subObjectLevel wall.numFaces (getSubObjectCenter m)
subObjectLevel = 0
format "cut: % faces\n" wall.numFaces
)");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("editing 1: 6 faces at [-600,-600,0]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cut: 24 faces"), std::string::npos) << r.out;
}

TEST_F(SubObjectScripts, ScaleCornerMoveAndRotateNeedAnOpenLevel) {
  HostRun r = Script(R"(
door = box length:2 width:10 height:2
door.pos = [5, 1, 0]
m = K_Scale()
addModifier door m
door.numFaces
modPanel.setCurrentObject m
subObjectLevel = 1
setSubObjectSelection m #{2}
move m [1, 1, 1]
format "min % max %\n" m.min m.max
undo()
format "undone min % max %\n" m.min m.max
)");
  ASSERT_EQ(r.code, 0) << r.out;
  // The expected values match the move of 1 divided by the box's extents: 1 / width 10 = 0.1, and
  // 1 / length 2 or height 2 = 0.5.
  EXPECT_NE(r.out.find("min [0.1,0.5,0] max [1,1,1.5]"), std::string::npos) << r.out;
  // A single undo() must take back the whole corner move, returning the corners to the unit range.
  EXPECT_NE(r.out.find("undone min [0,0,0] max [1,1,1]"), std::string::npos) << r.out;

  struct Case {
    const char* script;
    const char* error;
  };
  // Each case breaks one precondition: the modifier is not the panel's current object, no level is
  // open, the level is beyond 1, the modifier is on no object, or there is no modifier at all.
  const Case cases[] = {
      {"m = K_Slot(); b = box(); addModifier b m; move m [1,0,0]", "Not the modify panel's current object"},
      {"m = K_Slot(); b = box(); addModifier b m; modPanel.setCurrentObject m; rotate m 90 [0,0,1]",
       "No sub-object level is active"},
      {"m = K_Slot(); b = box(); addModifier b m; modPanel.setCurrentObject m; subObjectLevel = 2",
       "No such sub-object level"},
      {"m = K_Slot(); modPanel.setCurrentObject m; subObjectLevel = 1", "needs a modifier open in the modify panel"},
      {"subObjectLevel = 1", "needs a modifier open in the modify panel"},
  };
  for (const Case& c : cases) {
    // Each script runs on its own through Expr and must fail with its own message.
    HostRun bad = Expr(c.script);
    EXPECT_NE(bad.code, 0) << c.script;
    EXPECT_NE(bad.out.find(c.error), std::string::npos) << c.script << "\n" << bad.out;
  }
}

// The gizmo and the corners live in controllers: a saved scene brings them back.
TEST_F(SubObjectScripts, GizmoAndCornersSurviveASavedScene) {
  HostRun r = Script(R"(
wall = box length:1200 width:1200 height:600 name:"Wall"
m = K_Slot()
addModifier wall m
modPanel.setCurrentObject m
subObjectLevel = 1
move m [-600, -600, 0]
subObjectLevel = 0
door = box length:2 width:10 height:2 name:"Door"
s = K_Scale()
addModifier door s
s.max = [1.5, 1, 1]
s.center = [0.25, 0.5, 0.5]
saveMaxFile "scene.bvnscene"
resetMaxFile()
loadMaxFile "scene.bvnscene"
format "wall % faces, door max % center %\n" $Wall.numFaces $Door.modifiers[1].max $Door.modifiers[1].center
)");
  ASSERT_EQ(r.code, 0) << r.out;
  // 24 faces show the cut rebuilt from the saved gizmo position, and the K_Scale max and center
  // come back exactly.
  EXPECT_NE(r.out.find("wall 24 faces, door max [1.5,1,1] center [0.25,0.5,0.5]"), std::string::npos) << r.out;
}

TEST_F(SubObjectScripts, RotateTurnsCounterClockwiseAboutTheAxis) {
  // After a 90 degree turn about +z, the transform's first row (the local x axis) must point along
  // +y, which is a counter-clockwise turn seen from above.
  HostRun r = Script(R"(
b = box length:10 width:10 height:10
b.pos = [10, 0, 0]
rotate b 90 [0, 0, 1]
x = b.transform.row1
format "turned %\n" ((abs x.x) < 0.0001 and (abs (x.y - 1)) < 0.0001)
)");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("turned true"), std::string::npos) << r.out;
}

}  // namespace
