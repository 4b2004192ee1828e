// Identifiers of the resource-compiler fixture.
#define IDS_TITLE        1
#define IDS_ESCAPES      2
#define IDS_ENGLISH_ONLY 3
#define IDD_PANEL        100
#define IDD_ENGLISH_ONLY 200
#define IDC_BASE         1000
#define IDC_EDIT         (IDC_BASE + 1)
// Continued onto a second line with a backslash, IDC_SPIN is IDC_BASE + 2 = 1002; with IDC_EDIT at
// 1001, the control ids run unbroken from 1001 to 1012.
#define IDC_SPIN         (IDC_BASE + \
                          2)
#define IDC_PICK         1003
#define IDC_MAP          1004
#define IDC_CHECK        1005
#define IDC_AUTOCHECK    1006
#define IDC_RADIO_A      1007
#define IDC_RADIO_B      1008
#define IDC_PUSH         1009
#define IDC_DEFPUSH      1010
#define IDC_TEXT_EDIT    1011
#define IDC_LABEL        1012
