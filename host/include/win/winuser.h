// Window, dialog, menu and message-box calls the module makes. Windows here are
// in-memory objects of the headless host: controls of a rollout built from a
// dialog template, with text, enabled state and check state.
#pragma once
#include "wintypes.h"

#define WM_DESTROY 0x0002
#define WM_CLOSE 0x0010
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_LBUTTONDOWN 0x0201
#define WM_RBUTTONUP 0x0205

#define BN_CLICKED 0
#define BN_RIGHTCLICK 0x1FF7  // custom buttons with right-click notification
#define BN_BUTTONDOWN 0x1FED
#define BN_BUTTONUP 0x1FEE

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BST_UNCHECKED 0
#define BST_CHECKED 1

#define MB_OK 0x00000000
#define MB_OKCANCEL 0x00000001
#define MB_YESNO 0x00000004
#define MB_ICONERROR 0x00000010
#define MB_ICONWARNING 0x00000030
#define MB_ICONINFORMATION 0x00000040
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7
#define IDC_STATIC (-1)

#define MF_STRING 0x00000000
#define MF_SEPARATOR 0x00000800
#define TPM_LEFTALIGN 0x0000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_RETURNCMD 0x0100
#define TPM_NONOTIFY 0x0080

#define GWLP_USERDATA (-21)
#define DWLP_USER 16
#define SW_HIDE 0
#define SW_SHOW 5

struct POINT {
  LONG x, y;
};
struct RECT {
  LONG left, top, right, bottom;
};

BOOL EnableWindow(HWND hWnd, BOOL enable);
BOOL IsWindowEnabled(HWND hWnd);
BOOL IsWindow(HWND hWnd);
BOOL SetWindowTextW(HWND hWnd, LPCWSTR text);
int GetWindowTextW(HWND hWnd, LPWSTR buf, int maxCount);
int GetWindowTextLengthW(HWND hWnd);
HWND GetDlgItem(HWND hDlg, int id);
int GetDlgCtrlID(HWND hWnd);
HWND GetParent(HWND hWnd);
BOOL SetDlgItemTextW(HWND hDlg, int id, LPCWSTR text);
BOOL CheckDlgButton(HWND hDlg, int id, UINT check);
UINT IsDlgButtonChecked(HWND hDlg, int id);
BOOL CheckRadioButton(HWND hDlg, int first, int last, int check);
LRESULT SendMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR SetWindowLongPtr(HWND hWnd, int index, INT_PTR value);
INT_PTR GetWindowLongPtr(HWND hWnd, int index);
BOOL ShowWindow(HWND hWnd, int cmd);
BOOL InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase);
BOOL DestroyWindow(HWND hWnd);
HWND SetFocus(HWND hWnd);
BOOL GetCursorPos(POINT* pt);

// Cursors: the system's shapes by their resource numbers, loaded with a null instance.
#define IDC_ARROW (reinterpret_cast<LPCWSTR>(static_cast<UINT_PTR>(32512)))
#define IDC_WAIT (reinterpret_cast<LPCWSTR>(static_cast<UINT_PTR>(32514)))
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
#define LoadCursor LoadCursorW
// Shows the cursor and returns the one shown before.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
#define MessageBox MessageBoxW

HMENU CreatePopupMenu();
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
BOOL DestroyMenu(HMENU menu);
int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

// String-table lookup in a module's resources (implemented with the resource tables).
int LoadStringW(HINSTANCE hInstance, UINT id, LPWSTR buffer, int bufferMax);
