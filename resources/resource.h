// Identifiers of the module's resources (bvn.rc): string-table entries,
// rollout templates and their controls. Control identifiers are per dialog;
// the same number may serve different controls in different rollouts.
#pragma once

#ifndef IDC_STATIC
// Guarded because winuser.h defines the same value; -1 is the id the resource compiler stores for
// static controls (ResControl::id), so several controls of one dialog may share it.
#define IDC_STATIC (-1)
#endif

// String table
#define IDS_K_SLICE                      1
// String-table ids form one namespace for the whole module, unlike control ids, so each must stay
// unique; LoadStringW returns 0 for an id that has no entry.
#define IDS_PARAMETERS                   2
#define IDS_K_ARRAY                      3
#define IDS_K_MOUTAIN                    4
#define IDS_K_PATHDEFORM                 5
#define IDS_PICK_PATH                    7
#define IDS_K_RAIL                       8
#define IDS_PICK_RAIL_PROMPT             10
#define IDS_PICK_COLUMN_PROMPT           11
#define IDS_K_SLOT                       12
#define IDS_START_POINT                  14
#define IDS_K_SCALE                      15
#define IDS_CONTROL_POINTS               17
#define IDS_CENTER                       18
#define IDS_K_TILE                       19
#define IDS_PICK_TILE_PROMPT             21
#define IDS_K_DASHLINE                   23
#define IDS_K_TERRAIN                    25
#define IDS_K_SECTIONBOX                 26
// Prompt-line reasons for an engine's failure (frame/status_prompt.cpp)
#define IDS_STATUS_INVALID_PARAMETER     40
// The seven failure reasons take the unbroken run 40 through 46, with IDS_STATUS_FAILED last.
#define IDS_STATUS_DEGENERATE_INPUT      41
#define IDS_STATUS_TOO_LARGE             42
#define IDS_STATUS_OUT_OF_MEMORY         43
#define IDS_STATUS_CANCELLED             44
#define IDS_STATUS_FILE_ERROR            45
#define IDS_STATUS_FAILED                46
// These messages form their own run starting at 60, apart from the failure reasons.
#define IDS_WORKER_NOT_STARTED           60
#define IDS_TILE_NEEDS_CAP               61
#define IDS_TILE_NO_OBJECT               62
#define IDS_MOUTAIN_MAP_UNREADABLE       63

// Rollout templates
#define IDD_K_SLICE                      101
// These are the ids FindDialogTemplate looks up; each language table lists its dialogs in
// ascending id order, and a template missing from the host language falls back to English.
#define IDD_K_ARRAY                      102
#define IDD_K_PATHDEFORM                 103
#define IDD_K_RAIL                       105
#define IDD_K_SLOT                       106
#define IDD_K_SCALE                      107
#define IDD_K_TILE                       108
#define IDD_K_DASHLINE                   110
#define IDD_K_TERRAIN                    111
#define IDD_K_MOUTAIN                    112
#define IDD_K_SECTIONBOX                 113
#define IDD_K_SECTIONBOXOBJ              114

// Controls of IDD_K_SLICE
#define IDC_SLICE_SEGX_LABEL             1083
#define IDC_SLICE_SEGX_EDIT              1490
#define IDC_SLICE_SEGX_SPIN              1496
#define IDC_SLICE_SEGY_LABEL             1084
#define IDC_SLICE_SEGY_EDIT              1491
#define IDC_SLICE_SEGY_SPIN              1497
#define IDC_SLICE_SEGZ_LABEL             1085
#define IDC_SLICE_SEGZ_EDIT              1492
#define IDC_SLICE_SEGZ_SPIN              1498

// Controls of IDD_K_ARRAY
#define IDC_ARRAY_NUMX_EDIT              1001
// Each value's edit and spinner are consecutive, edit odd and spinner the next even number
// (1001/1002 through 1011/1012); the labels sit at 1013..1016 and NUMY's at 1044.
#define IDC_ARRAY_NUMX_SPIN              1002
#define IDC_ARRAY_NUMY_LABEL             1044
#define IDC_ARRAY_NUMY_EDIT              1003
#define IDC_ARRAY_NUMY_SPIN              1004
#define IDC_ARRAY_OFSX_LABEL             1013
#define IDC_ARRAY_OFSX_EDIT              1005
#define IDC_ARRAY_OFSX_SPIN              1006
#define IDC_ARRAY_OFSY_LABEL             1014
#define IDC_ARRAY_OFSY_EDIT              1007
#define IDC_ARRAY_OFSY_SPIN              1008
#define IDC_ARRAY_GAPX_LABEL             1015
#define IDC_ARRAY_GAPX_EDIT              1009
#define IDC_ARRAY_GAPX_SPIN              1010
#define IDC_ARRAY_GAPY_LABEL             1016
#define IDC_ARRAY_GAPY_EDIT              1011
#define IDC_ARRAY_GAPY_SPIN              1012
#define IDC_ARRAY_USEGAP                 1017

// Controls of IDD_K_PATHDEFORM
#define IDC_PATHDEFORM_PICK_PATH         1019
// OFFSETX uses 1021/1022 and OFFSETY 1033/1034, and STRETCH's edit 1025 and spinner 1028 are not
// adjacent: the stretch label 1027 lies between them.
#define IDC_PATHDEFORM_OFFSETX_EDIT      1021
#define IDC_PATHDEFORM_OFFSETX_SPIN      1022
#define IDC_PATHDEFORM_OFFSETY_EDIT      1033
#define IDC_PATHDEFORM_OFFSETY_SPIN      1034
#define IDC_PATHDEFORM_STRETCH_LABEL     1027
#define IDC_PATHDEFORM_STRETCH_EDIT      1025
#define IDC_PATHDEFORM_STRETCH_SPIN      1028
#define IDC_PATHDEFORM_SEGS_EDIT         1030
#define IDC_PATHDEFORM_SEGS_SPIN         1031
#define IDC_PATHDEFORM_MATCH             1023
#define IDC_PATHDEFORM_REVERSE           1024
#define IDC_PATHDEFORM_INTERPSEG         1035

// Controls of IDD_K_RAIL
#define IDC_RAIL_PICK_RAIL               1030
// The two pick controls reuse 1030 and 1031, the ids of PATHDEFORM's segment edit and spinner;
// this works only because GetDlgItem looks ids up within one dialog.
#define IDC_RAIL_PICK_COLUMN             1031
#define IDC_RAIL_GAP_EDIT                1028
#define IDC_RAIL_GAP_SPIN                1029
#define IDC_RAIL_OFFSET_EDIT             1037
#define IDC_RAIL_OFFSET_SPIN             1038
#define IDC_RAIL_STRETCH_EDIT            1047
// SCALE's edit 1045 and spinner 1049 are not adjacent, unlike GAP, OFFSET and SEGS, whose pairs
// are consecutive.
#define IDC_RAIL_STRETCH_SPIN            1048
#define IDC_RAIL_SCALE_EDIT              1045
#define IDC_RAIL_SCALE_SPIN              1049
#define IDC_RAIL_SEGS_EDIT               1040
#define IDC_RAIL_SEGS_SPIN               1041
#define IDC_RAIL_INTERPSEG               1043
#define IDC_RAIL_INTEGER                 1044

// Controls of IDD_K_SLOT
#define IDC_SLOT_TYPE_V                  1032
// The type buttons are not one unbroken run: 1033 between V and U is IDC_SLOT_DIRX, so a
// first-to-last id range such as CheckRadioButton takes would also cover that control.
#define IDC_SLOT_TYPE_U                  1034
#define IDC_SLOT_TYPE_RECT               1035
#define IDC_SLOT_TYPE_BUCKET             1036
#define IDC_SLOT_GAPWIDTH_EDIT           1492
// Gap width and depth follow the same plus-6 rule as IDD_K_SLICE: edits 1492/1493, spinners
// 1498/1499.
#define IDC_SLOT_GAPWIDTH_SPIN           1498
#define IDC_SLOT_GAPDEPTH_EDIT           1493
#define IDC_SLOT_GAPDEPTH_SPIN           1499
#define IDC_SLOT_HORIDIST_EDIT           1039
#define IDC_SLOT_HORIDIST_SPIN           1040
#define IDC_SLOT_VERTDIST_EDIT           1041
#define IDC_SLOT_VERTDIST_SPIN           1042
#define IDC_SLOT_DIRX                    1033
// The direction ids 1033, 1037 and 1038 are split by the type buttons 1034..1036.
#define IDC_SLOT_DIRY                    1037
#define IDC_SLOT_DIRZ                    1038
#define IDC_SLOT_AFFECT_ALL              1043
// The six affect controls are the unbroken run 1043..1048, DIRTB is 1095..1097 and MODE is
// 1098..1099.
#define IDC_SLOT_AFFECT_SELECTED         1044
#define IDC_SLOT_AFFECT_WALL             1045
#define IDC_SLOT_AFFECT_TOPBOTTOM        1046
#define IDC_SLOT_AFFECT_TOP              1047
#define IDC_SLOT_AFFECT_BOTTOM           1048
#define IDC_SLOT_DIRTB_QUAD              1095
#define IDC_SLOT_DIRTB_DIRX              1096
#define IDC_SLOT_DIRTB_DIRY              1097
#define IDC_SLOT_MODE_WIRE               1098
#define IDC_SLOT_MODE_SLOT               1099

// Controls of IDD_K_SCALE
#define IDC_SCALE_SCALEMODE              1046
// These reuse ids that IDD_K_SLOT gives to its affect controls; the two templates never share a
// lookup.
#define IDC_SCALE_PRESERVEUV             1047
#define IDC_SCALE_RESET                  1045

// Controls of IDD_K_TILE
#define IDC_TILE_PICK_CAP                1049
// The pick buttons are 1049 and 1054..1057, numbered cap, pan, eave, drip, ridge, which is not the
// order they are listed in.
#define IDC_TILE_PICK_PAN                1054
#define IDC_TILE_PICK_RIDGE              1057
#define IDC_TILE_PICK_EAVE               1055
#define IDC_TILE_PICK_DRIP               1056
#define IDC_TILE_EMBEDH_EDIT             1059
#define IDC_TILE_EMBEDH_SPIN             1060
#define IDC_TILE_EMBEDV_EDIT             1062
#define IDC_TILE_EMBEDV_SPIN             1063
#define IDC_TILE_CAPOFS_EDIT             1071
#define IDC_TILE_CAPOFS_SPIN             1072
#define IDC_TILE_RIDGEEMB_LABEL          1064
#define IDC_TILE_RIDGEEMB_EDIT           1065
#define IDC_TILE_RIDGEEMB_SPIN           1066
#define IDC_TILE_RIDGEOFS_EDIT           1068
#define IDC_TILE_RIDGEOFS_SPIN           1069
#define IDC_TILE_SCALE_EDIT              1051
#define IDC_TILE_SCALE_SPIN              1052
#define IDC_TILE_RIDGESMTH               1073
#define IDC_TILE_HSHAPED                 1074
#define IDC_TILE_UPDATE                  1047

// Controls of IDD_K_DASHLINE
#define IDC_DASHLINE_DASH_LABEL          1076
// DASH's label 1076 comes after its edit and spinner 1074/1075; each value's edit and spinner are
// consecutive, while the labels fall in between.
#define IDC_DASHLINE_DASH_EDIT           1074
#define IDC_DASHLINE_DASH_SPIN           1075
#define IDC_DASHLINE_DASHSEGS_LABEL      1083
#define IDC_DASHLINE_DASHSEGS_EDIT       1084
#define IDC_DASHLINE_DASHSEGS_SPIN       1085
#define IDC_DASHLINE_SPACE_LABEL         1079
#define IDC_DASHLINE_SPACE_EDIT          1077
#define IDC_DASHLINE_SPACE_SPIN          1078
#define IDC_DASHLINE_DASHDOT             1089
// The dot group 1080..1082 and DOTSEGS 1086..1088 are separated by the DASHSEGS controls
// 1083..1085.
#define IDC_DASHLINE_DOT_LABEL           1082
#define IDC_DASHLINE_DOT_EDIT            1080
#define IDC_DASHLINE_DOT_SPIN            1081
#define IDC_DASHLINE_DOTSEGS_LABEL       1086
#define IDC_DASHLINE_DOTSEGS_EDIT        1087
#define IDC_DASHLINE_DOTSEGS_SPIN        1088
#define IDC_DASHLINE_OPTKNOTS            1091

// Controls of IDD_K_TERRAIN
#define IDC_TERRAIN_ITERATION_LABEL      1098
// Label, edit, spinner and update button take the unbroken run 1098..1101; 1098 and 1099 also name
// the slot mode buttons of another template.
#define IDC_TERRAIN_ITERATION_EDIT       1099
#define IDC_TERRAIN_ITERATION_SPIN       1100
#define IDC_TERRAIN_UPDATE               1101

// Controls of IDD_K_MOUTAIN
#define IDC_MOUTAIN_BUMPMAP_LABEL        1106
#define IDC_MOUTAIN_BUMPMAP              1105
// HEIGHT's edit 1107 and spinner 1109 are split by its label 1108, whereas ITERATION (1102..1104)
// and RESOLUTION (1111..1113) list label, edit and spinner in order.
#define IDC_MOUTAIN_HEIGHT_LABEL         1108
#define IDC_MOUTAIN_HEIGHT_EDIT          1107
#define IDC_MOUTAIN_HEIGHT_SPIN          1109
// The two mode ids are adjacent, 1114 and 1115.
#define IDC_MOUTAIN_MODE_DEFAULT         1114
#define IDC_MOUTAIN_MODE_QUAD            1115
#define IDC_MOUTAIN_ITERATION_LABEL      1102
#define IDC_MOUTAIN_ITERATION_EDIT       1103
#define IDC_MOUTAIN_ITERATION_SPIN       1104
#define IDC_MOUTAIN_RESOLUTION_LABEL     1111
#define IDC_MOUTAIN_RESOLUTION_EDIT      1112
#define IDC_MOUTAIN_RESOLUTION_SPIN      1113
#define IDC_MOUTAIN_UPDATE               1110

// Controls of IDD_K_SECTIONBOX
#define IDC_SECTIONBOX_UPDATE            1117

// Controls of IDD_K_SECTIONBOXOBJ
#define IDC_SECTIONBOXOBJ_WIDTH_LABEL    1085
// The edits 1492..1494 and spinners 1498..1500 follow the plus-6 rule of IDD_K_SLICE, and the
// labels 1085..1087 repeat the slice and dash-line label ids.
#define IDC_SECTIONBOXOBJ_WIDTH_EDIT     1492
#define IDC_SECTIONBOXOBJ_WIDTH_SPIN     1498
#define IDC_SECTIONBOXOBJ_LENGTH_LABEL   1086
#define IDC_SECTIONBOXOBJ_LENGTH_EDIT    1493
#define IDC_SECTIONBOXOBJ_LENGTH_SPIN    1499
#define IDC_SECTIONBOXOBJ_HEIGHT_LABEL   1087
#define IDC_SECTIONBOXOBJ_HEIGHT_EDIT    1494
#define IDC_SECTIONBOXOBJ_HEIGHT_SPIN    1500
// The four remaining controls take 1116..1119 as one unbroken run, though they are listed out of
// numeric order.
#define IDC_SECTIONBOXOBJ_ENABLED        1116
#define IDC_SECTIONBOXOBJ_CAPHOLES       1119
#define IDC_SECTIONBOXOBJ_AFFECTREND     1117
#define IDC_SECTIONBOXOBJ_CLEAR          1118
