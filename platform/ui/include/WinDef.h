// The basic types of the user-interface services of the Win32 platform (WinUser.h): colours,
// geometry, the handles of drawing objects, icons and menus, and the macros that pack and unpack
// message parameters.
#pragma once

#include "Win32.h"

#include <cstdint>

#pragma GCC visibility push(default)

// RGB cuts each argument to a byte before shifting it, so red fills bits 0–7, green bits 8–15 and
// blue bits 16–23, and the top byte stays 0. For example, RGB(0x12, 0x34, 0x56) is 0x00563412, and
// RGB(300, 0, 0) keeps only 300 & 0xFF = 44.
typedef DWORD COLORREF;
typedef char TCHAR;
typedef char* LPTSTR;
typedef const char* LPCTSTR;
typedef intptr_t INT_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef void* HGDIOBJ;
typedef struct HFONT__* HFONT;
typedef struct HBRUSH__* HBRUSH;
typedef struct HBITMAP__* HBITMAP;
typedef struct HRGN__* HRGN;
typedef struct HDC__* HDC;
typedef struct HICON__* HICON;
typedef HICON HCURSOR;
typedef struct HMENU__* HMENU;
typedef struct __POSITION* POSITION;

#ifndef _T
#define _T(x) x
#endif
#define CALLBACK
#define WINAPI

struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef POINT* LPPOINT;
typedef SIZE* LPSIZE;
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

#define RGB(r, g, b)                                                                             \
  (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                         (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(rgb) (static_cast<BYTE>(rgb))
#define GetGValue(rgb) (static_cast<BYTE>(static_cast<WORD>(rgb) >> 8))
#define GetBValue(rgb) (static_cast<BYTE>((rgb) >> 16))
// CLR_INVALID and CLR_NONE have the same value, so a test cannot tell them apart. CLR_DEFAULT sets
// only the top byte, which no RGB value uses.
#define CLR_INVALID 0xFFFFFFFFu
#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u

// The value is widened to pointer width before masking, so pointer-sized WPARAM and LPARAM values
// unpack too. For example, HIWORD(0x00120034) is 0x12.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
#define MAKELONG(a, b) \
  (static_cast<LONG>(static_cast<DWORD>(static_cast<WORD>(a)) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELRESULT(l, h) (static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(l, h))))
// Going through short sign-extends the word, so coordinates left of or above the origin survive. A
// low word of 0xFFFE gives -2 here, where LOWORD gives 65534.
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))
// Only the low 16 bits of the id are kept, as a pointer value. IS_INTRESOURCE then treats any
// pointer below 0x10000 as such an id rather than a string.
#define MAKEINTRESOURCE(i) (reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

#pragma GCC visibility pop
