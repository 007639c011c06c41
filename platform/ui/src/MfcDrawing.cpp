// The MFC drawing classes: CGdiObject and its fonts, brushes, bitmaps and regions, CDC and its
// paint and client DCs, and CImageList.
#include "GdiObjects.h"

namespace ui {

// Lends an HDC owned elsewhere to a CDC-taking erase handler for the length of one call, and
// returns the handler's BOOL as the message result.
LRESULT callEraseBkgnd(HDC dc, const std::function<BOOL(CDC*)>& handler) {
  CDC temporary;
  temporary.m_hDC = dc;
  temporary.m_hAttribDC = dc;
  BOOL result = handler(&temporary);
  // Both handles are cleared before the temporary goes out of scope, so ~CDC finds m_hDC null and
  // never deletes the borrowed DC.
  temporary.m_hDC = nullptr;
  temporary.m_hAttribDC = nullptr;
  return result;
}

}  // namespace ui

using namespace ui;
using namespace ui::detail;

// Destroying the wrapper deletes any GDI object it still holds; call Detach first to keep the
// object alive past the wrapper.
CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ object) {
  // Refuses a second handle and a null one. A failed ::Create* call returns null, so every Create
  // method built on Attach then returns FALSE and leaves the object empty.
  if (m_hObject != nullptr || object == nullptr) return FALSE;
  m_hObject = object;
  // gdiAttach is told that the handle now belongs to this object; Detach undoes that by passing
  // nullptr.
  gdiAttach(object, this, nullptr);
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ object = m_hObject;
  if (object != nullptr) gdiAttach(object, nullptr, nullptr);
  m_hObject = nullptr;
  return object;
}

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  // Detach runs before ::DeleteObject, so the handle's link to this object is cleared before the
  // handle stops being valid. Returns FALSE when nothing is held.
  return ::DeleteObject(Detach());
}

CFont* CFont::FromHandle(HFONT font) {
  // The lambda only supplies a new CFont for gdiWrapper to use if it has to make one.
  return static_cast<CFont*>(gdiWrapper(font, [] { return new CFont; }));
}

BOOL CFont::CreateFontIndirect(const LOGFONT* logFont) { return Attach(::CreateFontIndirect(logFont)); }

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                       BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                       BYTE pitchAndFamily, LPCTSTR faceName) {
  return Attach(::CreateFont(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                             outPrecision, clipPrecision, quality, pitchAndFamily, faceName));
}

// Returns the byte count GetObject copied, which is 0 on failure or when no font is held.
int CFont::GetLogFont(LOGFONT* logFont) const { return ::GetObject(m_hObject, sizeof(LOGFONT), logFont); }

CBrush* CBrush::FromHandle(HBRUSH brush) {
  return static_cast<CBrush*>(gdiWrapper(brush, [] { return new CBrush; }));
}

BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }

CBitmap* CBitmap::FromHandle(HBITMAP bitmap) {
  return static_cast<CBitmap*>(gdiWrapper(bitmap, [] { return new CBitmap; }));
}

// The bitmap is looked up in the module AfxGetResourceHandle returns. A missing id gives a null
// handle, and the method returns FALSE.
BOOL CBitmap::LoadBitmap(UINT id) { return Attach(::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(id))); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  // A null CDC passes a null HDC, which GDI takes as the screen DC.
  return Attach(::CreateCompatibleBitmap(dc != nullptr ? dc->m_hDC : nullptr, width, height));
}

int CBitmap::GetBitmap(BITMAP* info) const { return ::GetObject(m_hObject, sizeof(BITMAP), info); }

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
  return Attach(::CreateRectRgn(left, top, right, bottom));
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT rect) { return Attach(::CreateRectRgnIndirect(rect)); }

CDC::~CDC() {
  // Only DCs this object made through CreateCompatibleDC are deleted; attached and borrowed DCs
  // are left to their owner.
  if (m_hDC != nullptr && m_bOwnsDC) ::DeleteDC(m_hDC);
}

BOOL CDC::Attach(HDC dc) {
  if (m_hDC != nullptr || dc == nullptr) return FALSE;
  // m_hAttribDC follows m_hDC throughout this class. An attached DC is not owned, so the
  // destructor leaves it alone.
  m_hDC = m_hAttribDC = dc;
  m_bOwnsDC = FALSE;
  return TRUE;
}

HDC CDC::Detach() {
  HDC dc = m_hDC;
  // Hands the DC back without deleting it and drops ownership, so the caller becomes responsible
  // for it.
  m_hDC = m_hAttribDC = nullptr;
  m_bOwnsDC = FALSE;
  return dc;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  // A null CDC makes a memory DC compatible with the screen. The new DC is owned, so the
  // destructor or DeleteDC deletes it.
  HDC created = ::CreateCompatibleDC(dc != nullptr ? dc->m_hDC : nullptr);
  if (created == nullptr) return FALSE;
  m_hDC = m_hAttribDC = created;
  m_bOwnsDC = TRUE;
  return TRUE;
}

BOOL CDC::DeleteDC() {
  if (m_hDC == nullptr) return FALSE;
  // Detach clears the fields first, so the destructor cannot delete the same DC a second time.
  return ::DeleteDC(Detach());
}

CFont* CDC::SelectObject(CFont* font) {
  // Returns the font that was selected before, wrapped by FromHandle, so the caller can select it
  // back to restore the DC.
  return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font != nullptr ? font->m_hObject : nullptr)));
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return CBitmap::FromHandle(
      static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap != nullptr ? bitmap->m_hObject : nullptr)));
}

CBrush* CDC::SelectObject(CBrush* brush) {
  return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush != nullptr ? brush->m_hObject : nullptr)));
}

int CDC::SelectClipRgn(CRgn* region) {
  // A null region passes a null HRGN, which removes the DC's clip region.
  return ::SelectClipRgn(m_hDC, region != nullptr ? static_cast<HRGN>(region->m_hObject) : nullptr);
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom) {
  return ::IntersectClipRect(m_hDC, left, top, right, bottom);
}

int CDC::IntersectClipRect(LPCRECT rect) {
  return ::IntersectClipRect(m_hDC, rect->left, rect->top, rect->right, rect->bottom);
}

int CDC::GetClipBox(LPRECT rect) const { return ::GetClipBox(m_hDC, rect); }

CPoint CDC::SetWindowOrg(int x, int y) {
  // The previous origin is returned; it stays (0,0) if the call fails.
  POINT old{0, 0};
  ::SetWindowOrgEx(m_hDC, x, y, &old);
  return CPoint(old);
}

CPoint CDC::GetWindowOrg() const {
  POINT origin{0, 0};
  ::GetWindowOrgEx(m_hDC, &origin);
  return CPoint(origin);
}

COLORREF CDC::SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
COLORREF CDC::GetTextColor() const { return ::GetTextColor(m_hDC); }
COLORREF CDC::SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
COLORREF CDC::GetBkColor() const { return ::GetBkColor(m_hDC); }
int CDC::SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
int CDC::GetBkMode() const { return ::GetBkMode(m_hDC); }
UINT CDC::SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
UINT CDC::GetTextAlign() const { return ::GetTextAlign(m_hDC); }
BOOL CDC::TextOut(int x, int y, LPCTSTR text, int length) { return ::TextOut(m_hDC, x, y, text, length); }

CSize CDC::GetTextExtent(LPCTSTR text, int length) const {
  SIZE size{0, 0};
  ::GetTextExtentPoint32(m_hDC, text, length, &size);
  return CSize(size);
}

BOOL CDC::GetTextMetrics(LPTEXTMETRIC metrics) const { return ::GetTextMetrics(m_hDC, metrics); }

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
  ::SetBkColor(m_hDC, color);
  // The DC's background colour is left set to color afterwards. The brush exists only for this one
  // fill.
  HBRUSH brush = ::CreateSolidBrush(color);
  ::FillRect(m_hDC, rect, brush);
  ::DeleteObject(brush);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  // Width and height become right and bottom: (10, 20, 30, 40) fills {10, 20, 40, 60}.
  RECT rect{x, y, x + cx, y + cy};
  FillSolidRect(&rect, color);
}

void CDC::FillRect(LPCRECT rect, CBrush* brush) {
  // A null brush draws nothing.
  if (brush != nullptr) ::FillRect(m_hDC, rect, static_cast<HBRUSH>(brush->m_hObject));
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, DWORD rop) {
  return ::BitBlt(m_hDC, x, y, width, height, source != nullptr ? source->m_hDC : nullptr, sourceX, sourceY, rop);
}

int CDC::GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
int CDC::SaveDC() { return ::SaveDC(m_hDC); }
BOOL CDC::RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }

// BeginPaint fills m_ps and validates the update region. Because the destructor runs EndPaint, a
// CPaintDC belongs only within the scope of a WM_PAINT handler.
CPaintDC::CPaintDC(CWnd* window) : m_ps(), m_hWnd(window->m_hWnd) { m_hDC = m_hAttribDC = ::BeginPaint(m_hWnd, &m_ps); }

CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  // Clearing the handles keeps ~CDC from deleting a DC that EndPaint has already released.
  m_hDC = m_hAttribDC = nullptr;
}

// The DC comes from GetDC, so it must go back through ReleaseDC, which the destructor does.
CClientDC::CClientDC(CWnd* window) : m_hWnd(window->m_hWnd) { m_hDC = m_hAttribDC = ::GetDC(m_hWnd); }

CClientDC::~CClientDC() {
  ::ReleaseDC(m_hWnd, m_hDC);
  m_hDC = m_hAttribDC = nullptr;
}

CImageList::~CImageList() { DeleteImageList(); }

CImageList* CImageList::FromHandle(HIMAGELIST list) { return imageListWrapper(list); }

BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
  // Builds a strip list. Each image is cx wide and as tall as the bitmap, with 4-bit colour and a
  // mask taken from the mask colour: a 160x16 bitmap with cx 16 gives ten images. The local bitmap
  // is deleted when the method returns.
  CBitmap bitmap;
  if (!bitmap.LoadBitmap(bitmapId)) return FALSE;
  BITMAP info{};
  bitmap.GetBitmap(&info);
  if (!Create(cx, info.bmHeight, ILC_COLOR4 | ILC_MASK, 0, grow)) return FALSE;
  return Add(&bitmap, mask) >= 0;
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  // Refuses to replace a list that already exists. A new list is passed to gdiAttach together with
  // this object.
  if (m_hImageList != nullptr) return FALSE;
  m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
  if (m_hImageList != nullptr) gdiAttach(m_hImageList, nullptr, this);
  return m_hImageList != nullptr;
}

int CImageList::Add(CBitmap* bitmap, COLORREF mask) {
  // Returns the index of the first image added, or -1 for a null bitmap or a failed add.
  return bitmap != nullptr ? ImageList_AddMasked(m_hImageList, static_cast<HBITMAP>(bitmap->m_hObject), mask) : -1;
}

BOOL CImageList::DeleteImageList() {
  if (m_hImageList == nullptr) return FALSE;
  // As with GDI objects, Detach drops the registration before the list is destroyed.
  HIMAGELIST list = Detach();
  return ImageList_Destroy(list);
}

HIMAGELIST CImageList::Detach() {
  HIMAGELIST list = m_hImageList;
  if (list != nullptr) gdiAttach(list, nullptr, nullptr);
  m_hImageList = nullptr;
  return list;
}
