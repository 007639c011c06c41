// The common controls of the headless user interface: their notifications, list views, tree
// views, progress bars, tab controls and image lists. Each is a window class of the model
// (CreateWindowEx in WinUser.h) that keeps its state and sends the notifications Win32 sends.
#pragma once

#include "WinUser.h"

#pragma GCC visibility push(default)

// An opaque handle: the struct is never defined here, so callers cannot read its fields and cannot
// pass an HTREEITEM or another handle kind where an HIMAGELIST is expected.
typedef struct _IMAGELIST* HIMAGELIST;
// Tree items are named only by these handles, and TVI_ROOT, TVI_FIRST, TVI_LAST and TVI_SORT below
// are special values of the same type.
typedef struct _TREEITEM* HTREEITEM;

// --- Common-control notifications ----------------------------------------------------
struct NMHDR {
  // Every notification record below starts with this header. A handler reads `code` from it, then
  // casts the same pointer to NMLISTVIEW, NMITEMACTIVATE, NMTREEVIEW or NMTVKEYDOWN.
  HWND hwndFrom;
  // The sending control's id. Together with `code`, it is what ON_NOTIFY entries of a message map
  // match on.
  UINT_PTR idFrom;
  UINT code;
};
typedef NMHDR* LPNMHDR;
// The codes are computed in unsigned arithmetic, so 0u - 2u wraps to the largest UINT minus one,
// the bit pattern of Win32's -2.
#define NM_CLICK (static_cast<UINT>(0u - 2u))
#define NM_DBLCLK (static_cast<UINT>(0u - 3u))
#define NM_SETFOCUS (static_cast<UINT>(0u - 7u))
#define NM_KILLFOCUS (static_cast<UINT>(0u - 8u))

// Puts a state-image index into bits 12 to 15, the bits of LVIS_STATEIMAGEMASK and
// TVIS_STATEIMAGEMASK. For example, index 2 gives 0x2000, and only indices 0 to 15 fit.
#define INDEXTOSTATEIMAGEMASK(i) (static_cast<UINT>(i) << 12)

// --- List views ------------------------------------------------------------------------
#define WC_LISTVIEW "SysListView32"
#define LVS_ICON 0x0000u
#define LVS_REPORT 0x0001u
#define LVS_SMALLICON 0x0002u
#define LVS_LIST 0x0003u
// Compare `style & LVS_TYPEMASK` against one of the four view values. Because LVS_ICON is 0, a
// plain bit test cannot detect it.
#define LVS_TYPEMASK 0x0003u
#define LVS_SINGLESEL 0x0004u
#define LVS_SHOWSELALWAYS 0x0008u
#define LVS_SORTASCENDING 0x0010u
#define LVS_SORTDESCENDING 0x0020u
#define LVS_NOLABELWRAP 0x0080u
#define LVS_EDITLABELS 0x0200u
#define LVS_NOCOLUMNHEADER 0x4000u
#define LVS_NOSORTHEADER 0x8000u
// Extended styles go through LVM_SETEXTENDEDLISTVIEWSTYLE, not the window style. Their values
// overlap the LVS_ ones (LVS_REPORT and LVS_EX_GRIDLINES are both 1), so mixing them up changes
// the meaning.
#define LVS_EX_GRIDLINES 0x00000001u
#define LVS_EX_CHECKBOXES 0x00000004u
#define LVS_EX_FULLROWSELECT 0x00000020u

#define LVM_FIRST 0x1000
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEM (LVM_FIRST + 5)
#define LVM_SETITEM (LVM_FIRST + 6)
#define LVM_INSERTITEM (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_FINDITEM (LVM_FIRST + 13)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_GETCOLUMN (LVM_FIRST + 25)
#define LVM_SETCOLUMN (LVM_FIRST + 26)
#define LVM_INSERTCOLUMN (LVM_FIRST + 27)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
// Width values for LVM_SETCOLUMNWIDTH in place of a pixel count. Being negative, they cannot be
// mistaken for a real width.
#define LVSCW_AUTOSIZE -1
#define LVSCW_AUTOSIZE_USEHEADER -2
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXT (LVM_FIRST + 45)
#define LVM_SETITEMTEXT (LVM_FIRST + 46)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)

// LVITEM's mask tells which of its fields a message reads or fills; fields outside the mask are
// ignored.
#define LVIF_TEXT 0x0001u
#define LVIF_IMAGE 0x0002u
#define LVIF_PARAM 0x0004u
#define LVIF_STATE 0x0008u
#define LVIS_FOCUSED 0x0001u
#define LVIS_SELECTED 0x0002u
#define LVIS_CUT 0x0004u
#define LVIS_DROPHILITED 0x0008u
// Item state packs the flag bits low, an overlay index in bits 8 to 11 and a state-image index in
// bits 12 to 15. The stateMask field picks which of these bits a change touches.
#define LVIS_OVERLAYMASK 0x0F00u
#define LVIS_STATEIMAGEMASK 0xF000u
// With LVNI_ALL (0), LVM_GETNEXTITEM takes the next item without conditions. The other flags
// combine to require focus or selection.
#define LVNI_ALL 0x0000u
#define LVNI_FOCUSED 0x0001u
#define LVNI_SELECTED 0x0002u
#define LVFI_PARAM 0x0001u
#define LVFI_STRING 0x0002u
#define LVFI_PARTIAL 0x0008u
#define LVHT_NOWHERE 0x0001u
#define LVHT_ONITEMICON 0x0002u
#define LVHT_ONITEMLABEL 0x0004u
#define LVHT_ONITEMSTATEICON 0x0008u
// Test `flags & LVHT_ONITEM` to learn that a point hit any part of an item, whether icon, label or
// state icon.
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
#define LVHT_BELOW 0x0010u
#define LVHT_TORIGHT 0x0020u
#define LVHT_TOLEFT 0x0040u
#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3
#define LVCF_FMT 0x0001u
#define LVCF_WIDTH 0x0002u
#define LVCF_TEXT 0x0004u
#define LVCF_SUBITEM 0x0008u
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
// Selects which of a list view's image lists LVM_SETIMAGELIST and LVM_GETIMAGELIST act on.
#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2

// List-view codes count down from -100: LVN_ITEMCHANGING is -100 and LVN_DELETEALLITEMS is -104,
// each wrapped into UINT.
#define LVN_FIRST (0u - 100u)
#define LVN_ITEMCHANGING (static_cast<UINT>(LVN_FIRST - 0))
#define LVN_ITEMCHANGED (static_cast<UINT>(LVN_FIRST - 1))
#define LVN_INSERTITEM (static_cast<UINT>(LVN_FIRST - 2))
#define LVN_DELETEITEM (static_cast<UINT>(LVN_FIRST - 3))
#define LVN_DELETEALLITEMS (static_cast<UINT>(LVN_FIRST - 4))

struct LVITEM {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  // When text is read, pszText points to a caller's buffer of cchTextMax characters.
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
};
typedef LVITEM* LPLVITEM;
struct LVCOLUMN {
  UINT mask;
  int fmt;
  int cx;
  LPSTR pszText;
  int cchTextMax;
  int iSubItem;
};
typedef LVCOLUMN* LPLVCOLUMN;
struct LVFINDINFO {
  UINT flags;
  LPCSTR psz;
  LPARAM lParam;
  POINT pt;
  // Only the fields named by `flags` matter: psz for LVFI_STRING (prefix match with LVFI_PARTIAL),
  // lParam for LVFI_PARAM.
  UINT vkDirection;
};
struct LVHITTESTINFO {
  // The caller fills pt; the hit test fills flags with LVHT_ values and iItem with the item hit.
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
};
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  // Uses LVIF_ bits to tell which parts changed. When LVIF_STATE is among them, uOldState and
  // uNewState hold the LVIS_ bits before and after.
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
typedef NMLISTVIEW* LPNMLISTVIEW;
typedef NMLISTVIEW NM_LISTVIEW;
// NM_CLICK and NM_DBLCLK of a list view carry this record.
struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  // The only field beyond NMLISTVIEW; the fields before it have NMLISTVIEW's order and types.
  UINT uKeyFlags;
};
typedef NMITEMACTIVATE* LPNMITEMACTIVATE;

// --- Tree views --------------------------------------------------------------------------
#define WC_TREEVIEW "SysTreeView32"
#define TVS_HASBUTTONS 0x0001u
#define TVS_HASLINES 0x0002u
#define TVS_LINESATROOT 0x0004u
#define TVS_EDITLABELS 0x0008u
#define TVS_DISABLEDRAGDROP 0x0010u
#define TVS_SHOWSELALWAYS 0x0020u
#define TVS_NOTOOLTIPS 0x0080u
#define TVS_CHECKBOXES 0x0100u
#define TVS_TRACKSELECT 0x0200u
#define TVS_FULLROWSELECT 0x1000u

#define TV_FIRST 0x1100
#define TVM_INSERTITEM (TV_FIRST + 0)
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_EXPAND (TV_FIRST + 2)
#define TVM_GETITEMRECT (TV_FIRST + 4)
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_GETIMAGELIST (TV_FIRST + 8)
#define TVM_SETIMAGELIST (TV_FIRST + 9)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_GETITEM (TV_FIRST + 12)
#define TVM_SETITEM (TV_FIRST + 13)
#define TVM_HITTEST (TV_FIRST + 17)
#define TVM_ENSUREVISIBLE (TV_FIRST + 20)

// These values lie just below the top of the address space (0 - 0x10000 wrapped), where no real
// item handle is expected. TVI_ROOT goes in hParent; the other three go in hInsertAfter.
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(0) - 0x10000))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(0) - 0x0FFFF))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(0) - 0x0FFFE))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(0) - 0x0FFFD))
// Relation codes for TVM_GETNEXTITEM. TVGN_CARET names the selected item, and TVGN_ROOT ignores
// the item passed.
#define TVGN_ROOT 0x0000u
#define TVGN_NEXT 0x0001u
#define TVGN_PREVIOUS 0x0002u
#define TVGN_PARENT 0x0003u
#define TVGN_CHILD 0x0004u
#define TVGN_FIRSTVISIBLE 0x0005u
#define TVGN_NEXTVISIBLE 0x0006u
#define TVGN_PREVIOUSVISIBLE 0x0007u
#define TVGN_DROPHILITE 0x0008u
#define TVGN_CARET 0x0009u
#define TVIF_TEXT 0x0001u
#define TVIF_IMAGE 0x0002u
#define TVIF_PARAM 0x0004u
#define TVIF_STATE 0x0008u
// Says that hItem names the item that TVM_GETITEM or TVM_SETITEM works on.
#define TVIF_HANDLE 0x0010u
#define TVIF_SELECTEDIMAGE 0x0020u
#define TVIF_CHILDREN 0x0040u
#define TVIS_SELECTED 0x0002u
#define TVIS_CUT 0x0004u
#define TVIS_DROPHILITED 0x0008u
#define TVIS_BOLD 0x0010u
#define TVIS_EXPANDED 0x0020u
#define TVIS_EXPANDEDONCE 0x0040u
#define TVIS_STATEIMAGEMASK 0xF000u
#define TVE_COLLAPSE 0x0001u
#define TVE_EXPAND 0x0002u
// TVE_TOGGLE is TVE_COLLAPSE | TVE_EXPAND (1 | 2 = 3), so a test for either bit also matches it.
#define TVE_TOGGLE 0x0003u
#define TVHT_NOWHERE 0x0001u
#define TVHT_ONITEMICON 0x0002u
#define TVHT_ONITEMLABEL 0x0004u
#define TVHT_ONITEMINDENT 0x0008u
#define TVHT_ONITEMBUTTON 0x0010u
#define TVHT_ONITEMRIGHT 0x0020u
#define TVHT_ONITEMSTATEICON 0x0040u
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)
#define TVC_UNKNOWN 0x0000u
// Goes in NMTREEVIEW's action for the selection notifications, telling how the change came about.
#define TVC_BYMOUSE 0x0001u
#define TVC_BYKEYBOARD 0x0002u
#define TVSIL_NORMAL 0
#define TVSIL_STATE 2

// Tree-view codes count down from -400: TVN_SELCHANGED is -402.
#define TVN_FIRST (0u - 400u)
#define TVN_SELCHANGING (static_cast<UINT>(TVN_FIRST - 1))
#define TVN_SELCHANGED (static_cast<UINT>(TVN_FIRST - 2))
#define TVN_ITEMEXPANDING (static_cast<UINT>(TVN_FIRST - 5))
#define TVN_ITEMEXPANDED (static_cast<UINT>(TVN_FIRST - 6))
#define TVN_DELETEITEM (static_cast<UINT>(TVN_FIRST - 9))
#define TVN_KEYDOWN (static_cast<UINT>(TVN_FIRST - 12))

struct TVITEM {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  // Whether the item shows as having children, read or set when TVIF_CHILDREN is in the mask.
  int cChildren;
  LPARAM lParam;
};
typedef TVITEM* LPTVITEM;
struct TVINSERTSTRUCT {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEM item;
};
typedef TVINSERTSTRUCT* LPTVINSERTSTRUCT;
struct TVHITTESTINFO {
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
};
struct NMTREEVIEW {
  NMHDR hdr;
  UINT action;
  // The item as it was and as it is, for example the old and new selection in TVN_SELCHANGED.
  TVITEM itemOld;
  TVITEM itemNew;
  POINT ptDrag;
};
typedef NMTREEVIEW* LPNMTREEVIEW;
typedef NMTREEVIEW NM_TREEVIEW;
struct NMTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};

// --- Progress bars ---------------------------------------------------------------------
#define PROGRESS_CLASS "msctls_progress32"
#define PBS_SMOOTH 0x01u
#define PBS_VERTICAL 0x04u
// PBM_SETRANGE packs both bounds into 16-bit halves of lParam; PBM_SETRANGE32 takes them as full
// ints in wParam and lParam.
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)
// A message shared by the common controls. The progress bar's PBM_SETBKCOLOR is this same number.
#define CCM_SETBKCOLOR 0x2001
#define PBM_SETBKCOLOR CCM_SETBKCOLOR
// Filled by PBM_GETRANGE with the current bounds.
struct PBRANGE {
  int iLow;
  int iHigh;
};

// --- Tab controls --------------------------------------------------------------------------
#define WC_TABCONTROL "SysTabControl32"
#define TCS_FIXEDWIDTH 0x0400u
#define TCM_FIRST 0x1300
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_GETITEM (TCM_FIRST + 5)
#define TCM_INSERTITEM (TCM_FIRST + 7)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCIF_TEXT 0x0001u
#define TCIF_PARAM 0x0008u
// Tab-control codes count down from -550: TCN_SELCHANGE is -551 and TCN_SELCHANGING is -552.
#define TCN_FIRST (0u - 550u)
#define TCN_SELCHANGE (static_cast<UINT>(TCN_FIRST - 1))
#define TCN_SELCHANGING (static_cast<UINT>(TCN_FIRST - 2))
struct TCITEM {
  // TCIF_ bits in mask tell which of pszText and lParam a message uses.
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};

// --- Image lists ----------------------------------------------------------------------------
#define ILC_MASK 0x0001u
// A colour depth is combined with ILC_MASK: ILC_COLOR24 | ILC_MASK gives 0x19.
#define ILC_COLOR 0x0000u
#define ILC_COLOR4 0x0004u
#define ILC_COLOR8 0x0008u
#define ILC_COLOR24 0x0018u
#define ILC_COLOR32 0x0020u
// Creates a list of images cx by cy pixels each, with room for `initial` images, growing by `grow`
// when full.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
// Adds the bitmap's width / cx images; returns the index of the first, -1 on failure.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF mask);
// Ends a list made by ImageList_Create.
BOOL ImageList_Destroy(HIMAGELIST list);

#pragma GCC visibility pop
