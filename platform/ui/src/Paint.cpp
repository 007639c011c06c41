// The painter: every control the stand-in knows, drawn with cairo (shapes) and Pango (text) in
// the classic look, from the state of the model. Sizes are the classic ones: 3-D edges of two
// pixels, 13-pixel check boxes, 12-pixel radio buttons, 16-pixel scroll bars, 18-pixel captions.
#include "Paint.h"

#include "Images.h"
#include "Look.h"
#include "Text.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace ui {
namespace detail {

namespace {

// --- Colours ----------------------------------------------------------------------------------
COLORREF face() { return GetSysColor(COLOR_BTNFACE); }
// Each system colour is read again at every call, so a picture follows the current colour scheme;
// kDark and kLight below are fixed values.
COLORREF shadow() { return GetSysColor(COLOR_BTNSHADOW); }
COLORREF highlight() { return GetSysColor(COLOR_BTNHIGHLIGHT); }
const COLORREF kDark = RGB(0, 0, 0);
const COLORREF kLight = RGB(223, 223, 223);
// kCaptionEnd is the right-hand end of the active caption's gradient; the two inactive colours are
// the ends used when the window is not active or is disabled.
const COLORREF kCaptionEnd = RGB(16, 132, 208);
const COLORREF kInactiveCaption = RGB(128, 128, 128);
const COLORREF kInactiveCaptionEnd = RGB(192, 192, 192);
// Colour of the grid lines that LVS_EX_GRIDLINES adds to a list.
const COLORREF kGrid = RGB(192, 192, 192);

// Converts each 0..255 channel to cairo's 0..1 range; for example a channel of 128 becomes about
// 0.502.
void color(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Zero or negative sizes draw nothing, so callers may pass sizes computed from very small
// rectangles; a bevel on a rectangle one pixel wide asks for a top line of width 0, and that line
// is dropped here.
void fill(cairo_t* cr, int x, int y, int w, int h, COLORREF c) {
  if (w <= 0 || h <= 0) return;
  color(cr, c);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

void fill(cairo_t* cr, const RECT& r, COLORREF c) { fill(cr, r.left, r.top, r.right - r.left, r.bottom - r.top, c); }

// A count larger than half the size gives an inverted rectangle, which fill then skips.
RECT deflate(const RECT& r, int n) { return RECT{r.left + n, r.top + n, r.right - n, r.bottom - n}; }

int width(const RECT& r) { return r.right - r.left; }
int height(const RECT& r) { return r.bottom - r.top; }

// One line of an edge: top and left in `tl`, bottom and right in `br`.
void bevel(cairo_t* cr, const RECT& r, COLORREF tl, COLORREF br) {
  fill(cr, r.left, r.top, width(r) - 1, 1, tl);
  fill(cr, r.left, r.top, 1, height(r) - 1, tl);
  fill(cr, r.left, r.bottom - 1, width(r), 1, br);
  fill(cr, r.right - 1, r.top, 1, height(r), br);
}

// Two rings, two pixels in all: outer light/dark, inner highlight/shadow; callers paint content
// inside deflate(r, 2).
void raisedEdge(cairo_t* cr, const RECT& r) {
  bevel(cr, r, kLight, kDark);
  bevel(cr, deflate(r, 1), highlight(), shadow());
}

// The reverse of raisedEdge: shadow/highlight outside, dark/light inside, so the area looks
// pressed in.
void sunkenEdge(cairo_t* cr, const RECT& r) {
  bevel(cr, r, shadow(), highlight());
  bevel(cr, deflate(r, 1), kDark, kLight);
}

// The same colours in both rings but swapped, which gives a groove rather than a step.
void etchedEdge(cairo_t* cr, const RECT& r) {
  bevel(cr, r, shadow(), highlight());
  bevel(cr, deflate(r, 1), highlight(), shadow());
}

// A dotted rectangle, as focus rectangles are drawn.
void dottedRect(cairo_t* cr, const RECT& r, COLORREF c) {
  // A pixel is set where x + y is even in the current user coordinates, so neighbouring dotted
  // lines and rectangles share one checkerboard; all dots go into one path and are filled once.
  color(cr, c);
  for (int x = r.left; x < r.right; ++x) {
    if ((x + r.top) % 2 == 0) cairo_rectangle(cr, x, r.top, 1, 1);
    if ((x + r.bottom - 1) % 2 == 0) cairo_rectangle(cr, x, r.bottom - 1, 1, 1);
  }
  for (int y = r.top; y < r.bottom; ++y) {
    if ((r.left + y) % 2 == 0) cairo_rectangle(cr, r.left, y, 1, 1);
    if ((r.right - 1 + y) % 2 == 0) cairo_rectangle(cr, r.right - 1, y, 1, 1);
  }
  cairo_fill(cr);
}

// Pixel patterns of the small glyphs, one character per pixel.
void pattern(cairo_t* cr, int x, int y, const char* const* rows, int count, char which, COLORREF c) {
  color(cr, c);
  for (int j = 0; j < count; ++j) {
    for (int i = 0; rows[j][i] != '\0'; ++i) {
      if (rows[j][i] == which) cairo_rectangle(cr, x + i, y + j, 1, 1);
    }
  }
  cairo_fill(cr);
}

// Builds a temporary ARGB32 surface: CLR_INVALID pixels become fully transparent, all others fully
// opaque. The flush before writing the raw data and mark_dirty after it bracket the direct access
// as cairo requires.
void drawImage(cairo_t* cr, const Image& image, int x, int y, bool greyed = false) {
  if (image.width <= 0 || image.height <= 0) return;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int j = 0; j < image.height; ++j) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + j * stride);
    for (int i = 0; i < image.width; ++i) {
      COLORREF c = image.at(i, j);
      if (c == CLR_INVALID) {
        row[i] = 0;
        continue;
      }
      uint32_t r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
      // Greyed pixels become half their channel average plus 96: white gives 765 / 6 + 96 = 223
      // and black gives 96, so disabled images sit in a muted 96..223 range.
      if (greyed) r = g = b = (r + g + b) / 6 + 96;
      row[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(s);
  // The source is placed at x, y; outside the image the source is transparent, so cairo_paint
  // changes only the image's own area. The surface can be destroyed next because cairo holds its
  // own reference while it is the source.
  cairo_set_source_surface(cr, s, x, y);
  cairo_paint(cr);
  cairo_surface_destroy(s);
}

// A triangle pointing `direction` (0 up, 1 down, 2 left, 3 right), centred in `r`.
void arrow(cairo_t* cr, const RECT& r, int direction, COLORREF c, int size = 4) {
  // Rows (or columns for left and right) are stacked around the centre; `half` grows with i for up
  // and left so the point comes first. For size 4 pointing down the widths are 7, 5, 3, 1 from cy
  // - 2 to cy + 1.
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  color(cr, c);
  for (int i = 0; i < size; ++i) {
    int half = (direction == 0 || direction == 2) ? i : size - 1 - i;
    if (direction <= 1) {
      cairo_rectangle(cr, cx - half, cy - size / 2 + i, 2 * half + 1, 1);
    } else {
      cairo_rectangle(cr, cx - size / 2 + i, cy - half, 1, 2 * half + 1);
    }
  }
  cairo_fill(cr);
}

// Goes through windowFont, so each control uses the same font lookup.
LOGFONT fontOfWindow(const Window& w) { return windowFont(w); }

// Text in a colour; greyed text is drawn embossed, as disabled controls show it.
void text(cairo_t* cr, const LOGFONT& font, const std::string& s, int x, int y, COLORREF c, bool enabled,
          const TextFormat& format = TextFormat()) {
  // Disabled text is drawn twice: a highlight copy one pixel down and right, then the grey text
  // over it, which gives the embossed look.
  if (!enabled) {
    drawText(cr, font, s, x + 1, y + 1, highlight(), format);
    c = GetSysColor(COLOR_GRAYTEXT);
  }
  drawText(cr, font, s, x, y, c, format);
}

// The clip intersects with the current one and stays until the next cairo_restore, so callers wrap
// it in cairo_save/cairo_restore.
void clipTo(cairo_t* cr, const RECT& r) {
  cairo_rectangle(cr, r.left, r.top, width(r), height(r));
  cairo_clip(cr);
}

// --- Check boxes, radio buttons, scroll bars ------------------------------------------------------
void checkBox(cairo_t* cr, int x, int y, int check, bool enabled) {
  // A 13-pixel box: the two-pixel sunken edge leaves a 9 x 9 interior, and the 7 x 7 mark at +3
  // sits in it with one pixel to spare on each side.
  RECT box{x, y, x + 13, y + 13};
  sunkenEdge(cr, box);
  // An indeterminate or disabled box gets the face colour instead of the window colour.
  fill(cr, deflate(box, 2), enabled && check != BST_INDETERMINATE ? GetSysColor(COLOR_WINDOW) : face());
  static const char* const kCheck[] = {"......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#...."};
  if (check != BST_UNCHECKED) {
    // The mark is dark only for an enabled box that is fully checked; an indeterminate or disabled
    // one shows it in the shadow colour.
    pattern(cr, x + 3, y + 3, kCheck, 7, '#', enabled && check == BST_CHECKED ? kDark : shadow());
  }
}

void radioButton(cairo_t* cr, int x, int y, bool checked, bool enabled) {
  static const char* const kRadio[] = {
      "....ssss....", "..ssddddss..", ".sddwwwwddh.", ".sdwwwwwwlh.", "sdwwwwwwwwlh", "sdwwwwwwwwlh",
      "sdwwwwwwwwlh", "sdwwwwwwwwlh", ".sdwwwwwwlh.", ".sllwwwwllh.", "..hhllllhh..", "....hhhh....",
  };
  // One pass per letter; the letters never share a cell, so the order of the passes does not
  // matter, and '.' cells keep whatever lies below so the round corners show the background.
  pattern(cr, x, y, kRadio, 12, 's', shadow());
  pattern(cr, x, y, kRadio, 12, 'd', kDark);
  pattern(cr, x, y, kRadio, 12, 'l', kLight);
  pattern(cr, x, y, kRadio, 12, 'h', highlight());
  pattern(cr, x, y, kRadio, 12, 'w', enabled ? GetSysColor(COLOR_WINDOW) : face());
  if (checked) {
    // A 4 x 4 dot placed at +4, centred in the 12-pixel circle.
    static const char* const kDot[] = {".##.", "####", "####", ".##."};
    pattern(cr, x + 4, y + 4, kDot, 4, '#', enabled ? kDark : shadow());
  }
}

// A pushed face gets a flat one-pixel shadow frame instead of the raised edge; callers move the
// content one pixel down and right to match.
void buttonFace(cairo_t* cr, const RECT& r, bool pushed) {
  fill(cr, r, face());
  if (pushed) {
    bevel(cr, r, shadow(), shadow());
  } else {
    raisedEdge(cr, r);
  }
}

void scrollBar(cairo_t* cr, const ScrollBar& bar, bool enabled) {
  if (!bar.shown) return;
  // The bar only acts when there is more than a page to scroll; for example total 10 and page 10
  // gives an inactive bar with embossed arrows and no thumb.
  bool active = enabled && bar.total > bar.page;
  // The track is dithered white over the face.
  fill(cr, bar.track, face());
  // Same checkerboard parity as dottedRect: highlight pixels where x + y is even over the face.
  color(cr, highlight());
  for (int y = bar.track.top; y < bar.track.bottom; ++y) {
    for (int x = bar.track.left; x < bar.track.right; ++x) {
      if ((x + y) % 2 == 0) cairo_rectangle(cr, x, y, 1, 1);
    }
  }
  cairo_fill(cr);
  for (int i = 0; i < 2; ++i) {
    const RECT& r = i == 0 ? bar.less : bar.more;
    buttonFace(cr, r, false);
    // i == 0 is the `less` button (up or left), i == 1 the `more` button (down or right).
    int direction = bar.vertical ? (i == 0 ? 0 : 1) : (i == 0 ? 2 : 3);
    // An inactive arrow first gets a highlight copy centred one pixel down and right, then the
    // shadow arrow over it, the same embossing that text gets.
    if (!active) arrow(cr, RECT{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1}, direction, highlight());
    arrow(cr, r, direction, active ? kDark : shadow());
  }
  // The thumb is left out of an inactive bar and of one whose thumb has no width.
  if (active && width(bar.thumb) > 0) buttonFace(cr, bar.thumb, false);
}

// --- Controls ----------------------------------------------------------------------------------
struct Context {
  HWND focus = nullptr;
  bool pushButtonFocused = false;                     // the focus is on a push button of the window painted
  std::vector<std::pair<HWND, POINT>> droppedCombos;  // with their places in the picture
};

bool enabledOf(const Window& w) { return (w.style & WS_DISABLED) == 0; }

// Three shapes chosen by the button type: a group box, a check box or radio button, and for every
// other type a push button.
void paintButton(cairo_t* cr, Window& w, const Context& ctx) {
  RECT r{0, 0, w.width(), w.height()};
  UINT type = w.style & BS_TYPEMASK;
  ButtonLook look = buttonLookOf(w);
  bool enabled = enabledOf(w);
  bool focused = ctx.focus == w.hwnd;
  LOGFONT font = fontOfWindow(w);
  TEXTMETRIC tm = fontMetrics(font);
  TextFormat format;
  format.prefix = true;
  if (type == BS_GROUPBOX) {
    SIZE size = layoutExtent(font, w.text, format);
    // The frame line runs through the middle of the caption's height; with a 13-pixel font it
    // starts at y 6, and without text at the top edge.
    int top = w.text.empty() ? 0 : tm.tmHeight / 2;
    etchedEdge(cr, RECT{0, top, r.right, r.bottom});
    if (!w.text.empty()) {
      // Covers the frame behind the text with face colour, two pixels wider on each side than the
      // text drawn at x 8.
      fill(cr, 6, 0, size.cx + 4, tm.tmHeight, face());
      text(cr, font, w.text, 8, 0, GetSysColor(COLOR_BTNTEXT), enabled, format);
    }
    return;
  }
  // The three-state types share the check box; their look.check may be BST_INDETERMINATE, which
  // checkBox draws greyed.
  bool check = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
  bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  if (check || radio) {
    int box = radio ? 12 : 13;
    // The box is centred vertically; a check box in a button 20 pixels high starts at y 3.
    int y = (r.bottom - box) / 2;
    if (check) {
      checkBox(cr, 0, y, look.check, enabled);
    } else {
      radioButton(cr, 0, y, look.check == BST_CHECKED, enabled);
    }
    // The text gets the width left after the box and a four-pixel gap, at least 1 so the layout
    // never sees a zero or negative width.
    format.width = std::max(1, r.right - box - 4);
    SIZE size = layoutExtent(font, w.text, format);
    int tx = box + 4, ty = (r.bottom - size.cy) / 2;
    text(cr, font, w.text, tx, ty, GetSysColor(COLOR_BTNTEXT), enabled, format);
    // The focus rectangle lies one pixel outside the laid-out text, and only when there is text to
    // surround.
    if (focused && !w.text.empty()) dottedRect(cr, RECT{tx - 1, ty - 1, tx + size.cx + 1, ty + size.cy + 1}, kDark);
    return;
  }
  // A push button; the default one has a black frame around it. A push button with the focus
  // takes the frame from it as long as it keeps the focus, as the dialog manager moves the
  // default to the focused push button and back.
  bool isDefault = focused || (type == BS_DEFPUSHBUTTON && !ctx.pushButtonFocused);
  fill(cr, r, face());
  RECT inner = r;
  // The black frame takes the outer pixel ring, and the face is drawn one pixel inside it.
  if (isDefault) {
    bevel(cr, r, kDark, kDark);
    inner = deflate(r, 1);
  }
  buttonFace(cr, inner, look.pushed);
  // Three pixels of margin on each side, text centred (align 1).
  format.width = std::max(1, width(inner) - 6);
  format.align = 1;
  SIZE size = layoutExtent(font, w.text, format);
  // A pushed button moves its text one pixel down and right, matching the flat frame of
  // buttonFace.
  int offset = look.pushed ? 1 : 0;
  int tx = inner.left + 3 + offset, ty = inner.top + (height(inner) - size.cy) / 2 + offset;
  cairo_save(cr);
  // Clipping two pixels inside keeps long text off the button's edges.
  clipTo(cr, deflate(inner, 2));
  text(cr, font, w.text, tx, ty, GetSysColor(COLOR_BTNTEXT), enabled, format);
  cairo_restore(cr);
  // Three pixels in: inside the two-pixel edge with one pixel between them.
  if (focused) dottedRect(cr, deflate(inner, 3), kDark);
}

void paintStatic(cairo_t* cr, Window& w) {
  RECT r{0, 0, w.width(), w.height()};
  // The frame and fill types below return before any text is drawn; only the text types reach the
  // text code after the switch.
  UINT type = w.style & SS_TYPEMASK;
  bool enabled = enabledOf(w);
  // SS_SUNKEN adds a single-pixel sunken line around any type, drawn first so the type's own
  // drawing lies over it.
  if (w.style & SS_SUNKEN) bevel(cr, r, shadow(), highlight());
  switch (type) {
    case SS_ETCHEDHORZ:
      // Two one-pixel lines, shadow over highlight; the control can be one pixel high, so
      // paintBranch widens its clip by one pixel to keep the second line.
      fill(cr, 0, 0, r.right, 1, shadow());
      fill(cr, 0, 1, r.right, 1, highlight());
      return;
    case SS_ETCHEDVERT:
      fill(cr, 0, 0, 1, r.bottom, shadow());
      fill(cr, 1, 0, 1, r.bottom, highlight());
      return;
    case SS_ETCHEDFRAME:
      etchedEdge(cr, r);
      return;
    case SS_BLACKRECT:
      fill(cr, r, kDark);
      return;
    case SS_GRAYRECT:
      fill(cr, r, shadow());
      return;
    case SS_WHITERECT:
      fill(cr, r, highlight());
      return;
    case SS_BLACKFRAME:
      bevel(cr, r, kDark, kDark);
      return;
    case SS_GRAYFRAME:
      bevel(cr, r, shadow(), shadow());
      return;
    case SS_WHITEFRAME:
      bevel(cr, r, highlight(), highlight());
      return;
    case SS_ICON: {
      StockImage which;
      // Nothing is drawn unless iconImage maps the control's icon to a stock image.
      if (iconImage(staticIconOf(w), which)) drawImage(cr, stockImage(which), 0, 0);
      return;
    }
    default:
      break;
  }
  if (w.text.empty()) return;
  LOGFONT font = fontOfWindow(w);
  TextFormat format;
  // Without SS_NOPREFIX an ampersand marks the next character instead of being shown.
  format.prefix = (w.style & SS_NOPREFIX) == 0;
  format.width = std::max(1, r.right);
  // Alignment codes used with TextFormat throughout: 0 left, 1 centred, 2 right.
  format.align = type == SS_CENTER ? 1 : type == SS_RIGHT ? 2 : 0;
  // The single-line types and SS_ENDELLIPSIS cut long text with an ellipsis.
  format.ellipsis = type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP || (w.style & SS_ENDELLIPSIS) != 0;
  SIZE size = layoutExtent(font, w.text, format);
  // SS_CENTERIMAGE centres the text block vertically; otherwise it starts at the top.
  int y = (w.style & SS_CENTERIMAGE) ? (r.bottom - size.cy) / 2 : 0;
  cairo_save(cr);
  clipTo(cr, r);
  text(cr, font, w.text, 0, y, GetSysColor(COLOR_BTNTEXT), enabled, format);
  cairo_restore(cr);
}

// Draws one line of editable text with its selection and caret in `inner`.
void editText(cairo_t* cr, Window& w, const RECT& inner, const std::string& shown, EditLook look, bool focused,
              bool enabled) {
  LOGFONT font = fontOfWindow(w);
  TEXTMETRIC tm = fontMetrics(font);
  int length = static_cast<int>(shown.size());
  // Selection ends are ordered and clamped to [0, length]; with selStart 5, selEnd 2 and length 3
  // this gives start 2, end 3 and a caret at 2.
  int start = std::min(std::max(std::min(look.selStart, look.selEnd), 0), length);
  int end = std::min(std::max(std::max(look.selStart, look.selEnd), 0), length);
  int caret = std::min(std::max(look.selEnd, 0), length);
  // Width in pixels of the first `offset` bytes of `shown`; offsets are already clamped so substr
  // stays in range.
  auto xOf = [&](int offset) { return textExtent(font, shown.substr(0, static_cast<size_t>(offset))).cx; };
  int room = width(inner) - 4;
  // The scroll is worked out from the caret alone on each paint: zero while the caret fits in the
  // room, otherwise just enough to bring it to the right edge. Room 96 and a caret at x 120 give a
  // scroll of 24.
  int scroll = std::max(0, xOf(caret) - room);
  int x0 = inner.left + 2 - scroll;
  // Text is centred vertically but never starts above the field.
  int y = inner.top + std::max(0, (height(inner) - tm.tmHeight) / 2);
  cairo_save(cr);
  clipTo(cr, inner);
  COLORREF ink = enabled ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT);
  drawText(cr, font, shown, x0, y, ink);
  // The selection and caret are only shown while the control has the focus.
  if (focused && end > start) {
    RECT sel{x0 + xOf(start), y, x0 + xOf(end), y + tm.tmHeight};
    fill(cr, sel, GetSysColor(COLOR_HIGHLIGHT));
    cairo_save(cr);
    clipTo(cr, sel);
    drawText(cr, font, shown, x0, y, GetSysColor(COLOR_HIGHLIGHTTEXT));
    cairo_restore(cr);
  }
  // The caret is a one-pixel line as tall as the font.
  if (focused) fill(cr, x0 + xOf(caret), y, 1, tm.tmHeight, kDark);
  cairo_restore(cr);
}

void paintEdit(cairo_t* cr, Window& w, const Context& ctx) {
  RECT r{0, 0, w.width(), w.height()};
  int edge = edgeOf(w);
  // edgeOf's 2 gives a sunken edge and 1 a black line; the field is inset by that same count.
  if (edge == 2) sunkenEdge(cr, r);
  if (edge == 1) bevel(cr, r, kDark, kDark);
  RECT inner = deflate(r, edge);
  bool enabled = enabledOf(w);
  // A read-only or disabled field shows the face colour instead of the window colour.
  fill(cr, inner, enabled && !(w.style & ES_READONLY) ? GetSysColor(COLOR_WINDOW) : face());
  // One '*' per byte, so `shown` has the same length as the text and the selection offsets apply
  // to it unchanged.
  std::string shown = (w.style & ES_PASSWORD) ? std::string(w.text.size(), '*') : w.text;
  editText(cr, w, inner, shown, editLookOf(w), ctx.focus == w.hwnd, enabled);
}

void paintCombo(cairo_t* cr, Window& w, const Context& ctx, POINT origin, Context& out) {
  RECT r{0, 0, w.width(), w.height()};
  sunkenEdge(cr, r);
  RECT inner = deflate(r, 2);
  bool enabled = enabledOf(w);
  bool focused = ctx.focus == w.hwnd;
  ComboLook look = comboLookOf(w);
  // The low two style bits give the combo type; only CBS_DROPDOWNLIST shows a fixed field, the
  // other types an edit line.
  bool list = (w.style & 0x3u) == CBS_DROPDOWNLIST;
  fill(cr, inner, enabled ? GetSysColor(COLOR_WINDOW) : face());
  // The drop button is a scroll-bar width wide at the right of the field; it looks pushed, with
  // its arrow one pixel lower and to the right, while the list is dropped.
  RECT button{inner.right - kScrollBarSize, inner.top, inner.right, inner.bottom};
  buttonFace(cr, button, look.state.dropped);
  arrow(cr, look.state.dropped ? RECT{button.left + 1, button.top + 1, button.right + 1, button.bottom + 1} : button, 1,
        enabled ? kDark : shadow());
  RECT field{inner.left, inner.top, button.left, inner.bottom};
  if (!list) {
    // The edit line hides its caret and selection while the list is open.
    editText(cr, w, field, w.text, editLookOf(w), focused && !look.state.dropped, enabled);
  } else {
    LOGFONT font = fontOfWindow(w);
    TEXTMETRIC tm = fontMetrics(font);
    // A focused drop list with its list closed shows its text marked in the highlight colour with
    // a dotted focus rectangle inside the field.
    bool marked = focused && !look.state.dropped;
    RECT mark = deflate(field, 1);
    if (marked) fill(cr, mark, GetSysColor(COLOR_HIGHLIGHT));
    cairo_save(cr);
    clipTo(cr, field);
    TextFormat format;
    format.width = std::max(1, width(field) - 4);
    format.ellipsis = true;
    text(cr, font, w.text, field.left + 2, field.top + (height(field) - tm.tmHeight) / 2,
         marked ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT), enabled, format);
    cairo_restore(cr);
    if (marked) dottedRect(cr, mark, GetSysColor(COLOR_HIGHLIGHTTEXT));
  }
  // `origin` is in picture coordinates, so the list can be painted later in the coordinates of the
  // whole picture.
  if (look.state.dropped) out.droppedCombos.emplace_back(w.hwnd, origin);
}

// The dropped list of a combo box, over everything else.
void paintComboList(cairo_t* cr, Window& w, POINT origin) {
  ComboLook look = comboLookOf(w);
  RECT local = comboListRect(w);
  RECT r{origin.x + local.left, origin.y + local.top, origin.x + local.right, origin.y + local.bottom};
  fill(cr, r, GetSysColor(COLOR_WINDOW));
  bevel(cr, r, kDark, kDark);
  RECT inner = deflate(r, 1);
  int count = static_cast<int>(look.state.items.size());
  bool bar = count > kComboListRows;
  if (bar) {
    RECT rect{inner.right - kScrollBarSize, inner.top, inner.right, inner.bottom};
    // Vertical, with position look.top, a page of kComboListRows and the item count as the total.
    scrollBar(cr, makeScrollBar(rect, true, look.top, kComboListRows, count), true);
    inner.right -= kScrollBarSize;
  }
  LOGFONT font = fontOfWindow(w);
  int rowHeight = comboItemHeight(w);
  cairo_save(cr);
  clipTo(cr, inner);
  for (int i = look.top; i < count && i < look.top + kComboListRows; ++i) {
    // Row i sits (i - top) rows down: with top 3, a row height of 16 and i 5 it spans inner.top +
    // 32 to inner.top + 48.
    RECT row{inner.left, inner.top + (i - look.top) * rowHeight, inner.right,
             inner.top + (i - look.top + 1) * rowHeight};
    bool hot = i == look.hot;
    if (hot) fill(cr, row, GetSysColor(COLOR_HIGHLIGHT));
    drawText(cr, font, look.state.items[static_cast<size_t>(i)], row.left + 2, row.top + 1,
             hot ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
  }
  cairo_restore(cr);
}

void stateIcon(cairo_t* cr, HIMAGELIST list, UINT state, const RECT& r, bool enabled) {
  // The state image index sits in bits 12..15; 0 means no state image. A state of 0x2000 gives
  // index 2, which is image 1 of the list or, in a check-box list, a checked box.
  int index = static_cast<int>((state & 0xF000u) >> 12);
  if (index == 0 || list == nullptr || width(r) <= 0) return;
  if (isCheckBoxList(list)) {
    // In a check-box list only index 2 counts as checked; every other non-zero index shows an
    // empty box.
    checkBox(cr, r.left + 1, r.top + (height(r) - 13) / 2, index == 2 ? BST_CHECKED : BST_UNCHECKED, enabled);
    return;
  }
  Image image;
  // Image indexes are one less than the state index; disabled controls draw the image greyed.
  if (imageListImage(list, index - 1, image))
    drawImage(cr, image, r.left, r.top + (height(r) - image.height) / 2, !enabled);
}

void listImage(cairo_t* cr, HIMAGELIST list, int index, const RECT& r, bool enabled) {
  Image image;
  // Nothing is drawn when there is no list, no room or the image list has no such image; the image
  // is centred vertically in `r`.
  if (list != nullptr && width(r) > 0 && imageListImage(list, index, image)) {
    drawImage(cr, image, r.left, r.top + (height(r) - image.height) / 2, !enabled);
  }
}

// The frame and white face of a list or tree; leaves the origin (saved) inside the frame and
// returns the frame's width.
int panelFrame(cairo_t* cr, Window& w) {
  RECT r{0, 0, w.width(), w.height()};
  int edge = edgeOf(w);
  if (edge == 2) sunkenEdge(cr, r);
  if (edge == 1) bevel(cr, r, shadow(), highlight());
  fill(cr, deflate(r, edge), GetSysColor(COLOR_WINDOW));
  cairo_save(cr);
  cairo_translate(cr, edge, edge);
  return edge;
}

void paintList(cairo_t* cr, Window& w, const Context& ctx) {
  const int edge = panelFrame(cr, w);
  bool enabled = enabledOf(w);
  bool focused = ctx.focus == w.hwnd;
  ListLook look = listLookOf(w);
  LOGFONT font = fontOfWindow(w);
  TEXTMETRIC tm = fontMetrics(font);
  // This clip lives under the save made by panelFrame and is lifted by the restore after the
  // header.
  clipTo(cr, look.area);
  // Column edges.
  std::vector<int> lefts;
  // Column edges start at -scrollX so horizontal scrolling shifts them; widths 100 and 80 with
  // scrollX 30 give lefts -30 and 70 and a columns end of 150.
  int x = -look.scrollX;
  for (const ListColumnState& c : look.state.columns) {
    lefts.push_back(x);
    x += c.width;
  }
  int columnsEnd = x;
  // Rows start below the header.
  int top = look.headerHeight;
  bool fullRow = (look.state.extendedStyle & LVS_EX_FULLROWSELECT) != 0;
  bool showAlways = (w.style & LVS_SHOWSELALWAYS) != 0;
  // A list with the focus and no focused row shows the focus on its first row, where the keys
  // start.
  bool noFocusedRow =
      std::none_of(look.state.items.begin(), look.state.items.end(), [](const ListItemState& i) { return i.focused; });
  if (look.state.extendedStyle & LVS_EX_GRIDLINES) {
    // A grid line runs along the last pixel of each row height down to the bottom of the area,
    // whether rows are there or not, and stops at the end of the columns.
    for (int y = top + look.rowHeight - 1; y < look.area.bottom; y += look.rowHeight) {
      fill(cr, 0, y, std::min(columnsEnd, static_cast<int>(look.area.right)), 1, kGrid);
    }
    for (size_t i = 0; i < lefts.size(); ++i) {
      // Each column's vertical line is on its last pixel.
      fill(cr, lefts[i] + look.state.columns[i].width - 1, top, 1, look.area.bottom - top, kGrid);
    }
  }
  for (const ListRow& row : look.rows) {
    const ListItemState& item = look.state.items[static_cast<size_t>(row.item)];
    // A selected row shows its mark without the focus only with LVS_SHOWSELALWAYS, and then in the
    // face colour with ordinary text.
    bool marked = item.selected && (focused || showAlways);
    COLORREF markColor = focused ? GetSysColor(COLOR_HIGHLIGHT) : face();
    COLORREF markText = focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT);
    RECT label = row.label;
    SIZE extent = textExtent(font, item.texts.empty() ? std::string() : item.texts[0]);
    // Without full-row select the mark spans from the icon to the end of the first text plus 4,
    // but never past the label; with grid lines it stops one pixel short so the grid line stays
    // visible.
    RECT mark{row.icon.left, row.bounds.top,
              fullRow ? row.bounds.right : std::min(label.right, label.left + extent.cx + 4),
              row.bounds.bottom - ((look.state.extendedStyle & LVS_EX_GRIDLINES) ? 1 : 0)};
    if (marked) fill(cr, mark, markColor);
    stateIcon(cr, look.state.stateImages, item.state, row.state, enabled);
    listImage(cr, look.state.smallImages, item.image, row.icon, enabled);
    // At least one pass, so a list without columns still shows each item's first text.
    for (size_t c = 0; c < std::max<size_t>(1, look.state.columns.size()); ++c) {
      std::string s = c < item.texts.size() ? item.texts[c] : std::string();
      if (s.empty()) continue;
      RECT cell =
          c == 0 ? label : RECT{lefts[c], row.bounds.top, lefts[c] + look.state.columns[c].width, row.bounds.bottom};
      int pad = c == 0 ? 2 : 6;
      TextFormat format;
      format.ellipsis = true;
      if (c < look.state.columns.size()) {
        int fmt = look.state.columns[c].format & 3;
        // The low two format bits select right, centred or left alignment.
        format.align = fmt == LVCFMT_RIGHT ? 2 : fmt == LVCFMT_CENTER ? 1 : 0;
      }
      // A text cut by the edge of what the list shows (a column wider than the list) ends in
      // "...", as one cut by its column's edge does.
      const int right = format.align == 0 ? std::min(cell.right, look.area.right) : cell.right;
      format.width = std::max(1, right - cell.left - pad * 2);
      // Sub-items take the selected colours only with full-row select.
      bool inMark = marked && (c == 0 || fullRow);
      cairo_save(cr);
      clipTo(cr, cell);
      drawText(cr, font, s, cell.left + pad, cell.top + (height(cell) - tm.tmHeight) / 2,
               inMark ? markText : (enabled ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT)), format);
      cairo_restore(cr);
    }
    // With the focus and no focused item, item 0 gets the dotted rectangle, drawn around the same
    // area as the mark.
    if (focused && (item.focused || (noFocusedRow && row.item == 0))) {
      dottedRect(cr, mark, marked ? GetSysColor(COLOR_HIGHLIGHTTEXT) : kDark);
    }
  }
  // Without rows, the place of the first one shows that the list has the focus.
  if (focused && look.state.items.empty()) {
    // The empty row spans the columns, or the whole area when there are none, never past the
    // area's right edge.
    const int right = look.state.columns.empty() ? static_cast<int>(look.area.right) : columnsEnd;
    dottedRect(cr, RECT{0, top, std::min(right, static_cast<int>(look.area.right)), top + look.rowHeight}, kDark);
  }
  if (look.header) {
    // The header is painted after the rows, so it lies over anything drawn at its height.
    RECT head{0, 0, look.area.right, look.headerHeight};
    fill(cr, head, face());
    for (size_t i = 0; i < lefts.size(); ++i) {
      RECT cell{lefts[i], 0, lefts[i] + look.state.columns[i].width, look.headerHeight};
      bevel(cr, cell, highlight(), kDark);
      // Each header cell has an outer highlight/dark bevel and an inner highlight/shadow bevel one
      // pixel short at the bottom and right.
      bevel(cr, RECT{cell.left, cell.top, cell.right - 1, cell.bottom - 1}, highlight(), shadow());
      TextFormat format;
      format.width = std::max(1, width(cell) - 12);
      format.ellipsis = true;
      cairo_save(cr);
      clipTo(cr, cell);
      drawText(cr, font, look.state.columns[i].text, cell.left + 6, (look.headerHeight - tm.tmHeight) / 2,
               GetSysColor(COLOR_BTNTEXT), format);
      cairo_restore(cr);
    }
    // Space past the last column still gets an empty header cell.
    if (columnsEnd < look.area.right) {
      RECT rest{columnsEnd, 0, look.area.right, look.headerHeight};
      bevel(cr, rest, highlight(), kDark);
      bevel(cr, RECT{rest.left, rest.top, rest.right - 1, rest.bottom - 1}, highlight(), shadow());
    }
  }
  // Pops the clip and translation of panelFrame; the scroll bars are then drawn inside the frame
  // but outside the list area's clip.
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, edge, edge);
  scrollBar(cr, look.vbar, enabled);
  scrollBar(cr, look.hbar, enabled);
  if (look.vbar.shown && look.hbar.shown) {
    // The square where the two bars meet is filled with the face colour.
    fill(cr, look.vbar.rect.left, look.hbar.rect.top, kScrollBarSize, kScrollBarSize, face());
  }
  cairo_restore(cr);
}

// Only horizontal and vertical lines; the end point is excluded, and the parity is the same as
// dottedRect's, so lines and rectangles share one dot pattern.
void dottedLine(cairo_t* cr, int x0, int y0, int x1, int y1, COLORREF c) {
  color(cr, c);
  if (x0 == x1) {
    for (int y = std::min(y0, y1); y < std::max(y0, y1); ++y) {
      if ((x0 + y) % 2 == 0) cairo_rectangle(cr, x0, y, 1, 1);
    }
  } else {
    for (int x = std::min(x0, x1); x < std::max(x0, x1); ++x) {
      if ((x + y0) % 2 == 0) cairo_rectangle(cr, x, y0, 1, 1);
    }
  }
  cairo_fill(cr);
}

// Three levels of save: panelFrame's, the clip to the area, and none for the scroll bar, which is
// drawn after the clip is popped and before the frame's translation is.
void paintTree(cairo_t* cr, Window& w, const Context& ctx) {
  panelFrame(cr, w);
  bool enabled = enabledOf(w);
  bool focused = ctx.focus == w.hwnd;
  TreeLook look = treeLookOf(w);
  cairo_save(cr);
  clipTo(cr, look.area);
  LOGFONT font = fontOfWindow(w);
  TEXTMETRIC tm = fontMetrics(font);
  bool lines = (w.style & TVS_HASLINES) != 0;
  int rootShift = (w.style & TVS_LINESATROOT) ? 1 : 0;
  for (const TreeRow& row : look.rows) {
    int mid = row.row.top + look.rowHeight / 2;
    if (lines) {
      for (size_t level = 0; level < row.openLevels.size(); ++level) {
        if (!row.openLevels[level]) continue;
        // The line sits in the middle of its indent column: indent 19 at level 0 with
        // TVS_LINESATROOT gives x 19 - 9 - 1 = 9; without it the x is negative and the root level
        // gets no line.
        int cx = (static_cast<int>(level) + rootShift) * look.indent - look.indent / 2 - 1;
        if (cx >= 0) dottedLine(cr, cx, row.row.top, cx, row.row.bottom, shadow());
      }
      int cx = (row.depth + rootShift) * look.indent - look.indent / 2 - 1;
      if (cx >= 0) {
        // The topmost root row, when the tree is not scrolled, starts its line at the middle so
        // nothing hangs above it; a last child stops at mid + 1, which includes the middle pixel
        // since the end is excluded.
        bool firstRoot = row.depth == 0 && row.handle == look.rows.front().handle && look.vbar.position == 0;
        dottedLine(cr, cx, firstRoot ? mid : row.row.top, cx, row.last ? mid + 1 : row.row.bottom, shadow());
        // The horizontal connector runs from the line to the state icon.
        dottedLine(cr, cx, mid, row.stateIcon.left, mid, shadow());
      }
    }
    if (width(row.button) > 0) {
      // A 9 x 9 box centred on the button column and the row's middle; the minus is always drawn
      // and the vertical stroke that makes it a plus only for a collapsed item.
      int bx = (row.button.left + row.button.right) / 2 - 5, by = mid - 5;
      fill(cr, bx, by, 9, 9, GetSysColor(COLOR_WINDOW));
      bevel(cr, RECT{bx, by, bx + 9, by + 9}, shadow(), shadow());
      fill(cr, bx + 2, by + 4, 5, 1, kDark);
      if (!row.expanded) fill(cr, bx + 4, by + 2, 1, 5, kDark);
    }
    stateIcon(cr, look.stateImages, row.state, row.stateIcon, enabled);
    // A selected item shows its selected image.
    listImage(cr, look.normalImages, row.selected ? row.selectedImage : row.image, row.icon, enabled);
    bool marked = row.selected && (focused || (w.style & TVS_SHOWSELALWAYS));
    RECT label = row.label;
    if (marked) fill(cr, label, focused ? GetSysColor(COLOR_HIGHLIGHT) : face());
    COLORREF ink = marked && focused ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                     : (enabled ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT));
    drawText(cr, font, row.text, label.left + 2, label.top + (height(label) - tm.tmHeight) / 2, ink);
    // The focus rectangle goes on the selected row, since the tree's selection is its focus.
    if (focused && row.selected) dottedRect(cr, label, marked ? GetSysColor(COLOR_HIGHLIGHTTEXT) : kDark);
  }
  cairo_restore(cr);
  scrollBar(cr, look.vbar, enabled);
  cairo_restore(cr);
}

void paintTab(cairo_t* cr, Window& w, const Context& ctx) {
  RECT r{0, 0, w.width(), w.height()};
  TabLook look = tabLookOf(w);
  LOGFONT font = fontOfWindow(w);
  TEXTMETRIC tm = fontMetrics(font);
  bool enabled = enabledOf(w);
  // The body starts at the bottom of the first tab rectangle, or at the top when there are no
  // tabs.
  int bodyTop = look.items.empty() ? 0 : look.items.front().bottom;
  RECT body{0, bodyTop, r.right, r.bottom};
  fill(cr, body, face());
  bevel(cr, body, highlight(), kDark);
  bevel(cr, deflate(body, 1), face(), shadow());
  for (size_t i = 0; i < look.items.size(); ++i) {
    bool selected = static_cast<int>(i) == look.state.selection;
    RECT t = look.items[i];
    // The selected tab grows two pixels sideways and up and one pixel down, so it covers the
    // body's top edge under it and looks joined to the body; the other tabs keep their text one
    // pixel lower.
    if (selected) t = RECT{t.left - 2, t.top - 2, t.right + 2, t.bottom + 1};
    fill(cr, t, face());
    // The tab outline leaves the top corners cut: highlight left and top lines with a single
    // highlight pixel at the inner top-left, shadow and dark lines on the right with a dark pixel
    // at the top-right.
    fill(cr, t.left, t.top + 2, 1, height(t) - 2, highlight());
    fill(cr, t.left + 2, t.top, width(t) - 4, 1, highlight());
    fill(cr, t.left + 1, t.top + 1, 1, 1, highlight());
    fill(cr, t.right - 2, t.top + 2, 1, height(t) - 2, shadow());
    fill(cr, t.right - 1, t.top + 2, 1, height(t) - 2, kDark);
    fill(cr, t.right - 2, t.top + 1, 1, 1, kDark);
    TextFormat format;
    format.width = width(t) - 6;
    format.align = 1;
    format.prefix = true;
    int ty = t.top + (height(t) - tm.tmHeight) / 2 + (selected ? 0 : 1);
    text(cr, font, look.state.items[i], t.left + 3, ty, GetSysColor(COLOR_BTNTEXT), enabled, format);
    if (selected && ctx.focus == w.hwnd) dottedRect(cr, deflate(t, 3), kDark);
  }
}

void paintProgress(cairo_t* cr, Window& w) {
  RECT r{0, 0, w.width(), w.height()};
  ProgressState p = progressStateOf(w);
  fill(cr, r, p.backColor == CLR_DEFAULT ? face() : p.backColor);
  bevel(cr, r, shadow(), highlight());
  RECT inner = deflate(r, 1);
  // An empty range draws only the frame, which also keeps the division below from dividing by
  // zero.
  if (p.upper == p.lower) return;
  bool vertical = (w.style & PBS_VERTICAL) != 0;
  int length = vertical ? height(inner) - 2 : width(inner) - 2;
  // The product is done in 64 bits; length 100 with range 0..200 and position 50 gives 25 pixels.
  int filled = static_cast<int>(static_cast<long long>(length) * (p.position - p.lower) / (p.upper - p.lower));
  COLORREF bar = p.barColor == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : p.barColor;
  if (w.style & PBS_SMOOTH) {
    if (vertical) {
      fill(cr, inner.left + 1, inner.bottom - 1 - filled, width(inner) - 2, filled, bar);
    } else {
      fill(cr, inner.left + 1, inner.top + 1, filled, height(inner) - 2, bar);
    }
    return;
  }
  // Blocks are two thirds of the bar's thickness, at least 2, with two-pixel gaps: an inner height
  // of 16 gives blocks of 9 every 11 pixels.
  int block = std::max(2, ((vertical ? width(inner) : height(inner)) - 2) * 2 / 3);
  for (int at = 0; at < filled; at += block + 2) {
    // Blocks are whole, cut only at the end of the track, so 25 filled pixels draw blocks at 0, 11
    // and 22, the last reaching 31.
    int n = std::min(block, length - at);
    if (vertical) {
      // A vertical bar grows upward from the bottom.
      fill(cr, inner.left + 1, inner.bottom - 1 - at - n, width(inner) - 2, n, bar);
    } else {
      fill(cr, inner.left + 1 + at, inner.top + 1, n, height(inner) - 2, bar);
    }
  }
}

// What the window's own paint code drew on its surface: its pixels and its texts.
void paintSurface(cairo_t* cr, Window& w) {
  // Copies the surface's pixels into an Image, then draws each text run at the cell textCell works
  // out from its anchor and alignment, clipped to the run's bounds.
  if (!w.surface) return;
  const Surface& s = *w.surface;
  Image image;
  image.width = s.width;
  image.height = s.height;
  image.pixels = s.pixels;
  drawImage(cr, image, 0, 0);
  for (const TextRun& run : s.texts) {
    RECT cell = textCell(run.font, run.text, run.anchor, run.align);
    cairo_save(cr);
    clipTo(cr, run.bounds);
    drawText(cr, run.font, run.text, cell.left, cell.top, run.color);
    cairo_restore(cr);
  }
}

// CLR_INVALID means no fill, which the callers check; dialogs, browsers and splitters use the face
// colour, all others their own background.
COLORREF classBackground(const Window& w) {
  switch (w.kind) {
    case WindowKind::Dialog:
    case WindowKind::Browser:
      return face();
    case WindowKind::Plain:
      return isSplitter(w) ? face() : w.background;
    default:
      return w.background;
  }
}

void paintSelf(cairo_t* cr, Window& w, const Context& ctx, POINT origin, Context& out) {
  // A window that paints itself gets its background, then what its own paint code drew; no control
  // drawing is done for it.
  if (w.selfPainted) {
    COLORREF background = classBackground(w);
    if (background != CLR_INVALID) fill(cr, 0, 0, w.width(), w.height(), background);
    paintSurface(cr, w);
    // The sunken frame of a progress bar is the control's own, drawn around what its paint code
    // drew: a bar that paints itself is still seen when it is empty.
    if (w.kind == WindowKind::Progress) bevel(cr, RECT{0, 0, w.width(), w.height()}, shadow(), highlight());
    return;
  }
  // Windows not painted by their own code are drawn by kind; kinds with no painter just get their
  // background.
  switch (w.kind) {
    case WindowKind::Button:
      paintButton(cr, w, ctx);
      return;
    case WindowKind::Static:
      paintStatic(cr, w);
      return;
    case WindowKind::Edit:
      paintEdit(cr, w, ctx);
      return;
    case WindowKind::ComboBox:
      paintCombo(cr, w, ctx, origin, out);
      return;
    case WindowKind::ListView:
      paintList(cr, w, ctx);
      return;
    case WindowKind::TreeView:
      paintTree(cr, w, ctx);
      return;
    case WindowKind::Tab:
      paintTab(cr, w, ctx);
      return;
    case WindowKind::Progress:
      paintProgress(cr, w);
      return;
    default: {
      COLORREF background = classBackground(w);
      if (background != CLR_INVALID) fill(cr, 0, 0, w.width(), w.height(), background);
      return;
    }
  }
}

// The window at `origin` (picture coordinates), then its visible children over it.
void paintBranch(cairo_t* cr, Window& w, POINT origin, Context& ctx) {
  cairo_save(cr);
  cairo_translate(cr, origin.x, origin.y);
  bool etched = w.kind == WindowKind::Static &&
                ((w.style & SS_TYPEMASK) == SS_ETCHEDHORZ || (w.style & SS_TYPEMASK) == SS_ETCHEDVERT);
  // An etched line two pixels wide shows whole even in a window one pixel wide.
  clipTo(cr, RECT{0, 0, w.width() + (etched ? 1 : 0), w.height() + (etched ? 1 : 0)});
  // The same context is passed as input and output, so combos dropped at any depth gather in one
  // list.
  paintSelf(cr, w, ctx, origin, ctx);
  // Children are placed in picture coordinates, within this window's clip.
  cairo_translate(cr, -origin.x, -origin.y);
  for (HWND child : w.children) {
    std::shared_ptr<Window> c = findWindow(child);
    // Owned top-level windows are listed with the children; they are pictures of their own.
    if (!c || !c->isChild() || !(c->style & WS_VISIBLE)) continue;
    paintBranch(cr, *c, POINT{origin.x + c->rect.left, origin.y + c->rect.top}, ctx);
  }
  cairo_restore(cr);
}

// The caption bar and its close box, in the coordinates of the picture with the frame.
RECT captionBar(int totalWidth) { return RECT{3, 3, totalWidth - 3, 3 + 18}; }
// 16 pixels wide and 14 high, two pixels in from the bar's right, top and bottom.
RECT closeBox(const RECT& bar) { return RECT{bar.right - 18, bar.top + 2, bar.right - 2, bar.bottom - 2}; }

void paintFrame(cairo_t* cr, Window& w, const FrameMetrics& f, int totalWidth, int totalHeight) {
  RECT all{0, 0, totalWidth, totalHeight};
  fill(cr, all, face());
  raisedEdge(cr, all);
  if (!f.caption) return;
  // A caption looks active only for the queue's active window, and only while that window is
  // enabled.
  bool active = w.queue->active == w.hwnd && enabledOf(w);
  RECT bar = captionBar(totalWidth);
  COLORREF from = active ? GetSysColor(COLOR_ACTIVECAPTION) : kInactiveCaption;
  COLORREF to = active ? kCaptionEnd : kInactiveCaptionEnd;
  // The gradient runs horizontally across the bar, from the caption colour at its left to the end
  // colour at its right.
  cairo_pattern_t* gradient = cairo_pattern_create_linear(bar.left, 0, bar.right, 0);
  cairo_pattern_add_color_stop_rgb(gradient, 0, GetRValue(from) / 255.0, GetGValue(from) / 255.0,
                                   GetBValue(from) / 255.0);
  cairo_pattern_add_color_stop_rgb(gradient, 1, GetRValue(to) / 255.0, GetGValue(to) / 255.0, GetBValue(to) / 255.0);
  cairo_set_source(cr, gradient);
  cairo_rectangle(cr, bar.left, bar.top, width(bar), height(bar));
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);
  LOGFONT font = defaultFont();
  std::strncpy(font.lfFaceName, "MS Sans Serif", LF_FACESIZE - 1);
  font.lfHeight = -11;
  font.lfWeight = FW_BOLD;
  TEXTMETRIC tm = fontMetrics(font);
  // With a system menu the close box takes 18 pixels from the title's room.
  int buttons = (w.style & WS_SYSMENU) ? 18 : 0;
  TextFormat format;
  format.width = std::max(1, width(bar) - 6 - buttons);
  format.ellipsis = true;
  drawText(cr, font, w.text, bar.left + 3, bar.top + (height(bar) - tm.tmHeight) / 2,
           active ? GetSysColor(COLOR_CAPTIONTEXT) : face(), format);
  if (w.style & WS_SYSMENU) {
    RECT close = closeBox(bar);
    buttonFace(cr, close, false);
    static const char* const kCross[] = {"##....##", ".##..##.", "..####..", "...##...",
                                         "..####..", ".##..##.", "##....##"};
    pattern(cr, close.left + 4, close.top + 3, kCross, 7, '#', kDark);
  }
}

// True only when the focus is a push button or default push button whose nearest non-child
// ancestor is `top`; a focused button in another top-level window does not take the frame from
// this window's default button.
bool pushButtonFocusedIn(const Window& top, HWND focus) {
  std::shared_ptr<Window> f = findWindow(focus);
  if (!f || f->kind != WindowKind::Button) return false;
  const UINT type = f->style & BS_TYPEMASK;
  if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) return false;
  // Walks up the parents to the first window that is not a child, stopping with false when a
  // parent is not found.
  for (std::shared_ptr<Window> at = f; at; at = findWindow(at->parent)) {
    if (!at->isChild()) return at->hwnd == top.hwnd;
  }
  return false;
}

}  // namespace

FrameMetrics frameOf(const Window& w) {
  FrameMetrics f;
  // Child windows never have a frame.
  if (w.isChild()) return f;
  // Both bits of WS_CAPTION must be set for a caption.
  bool caption = (w.style & WS_CAPTION) == WS_CAPTION;
  int border = (w.style & (DS_MODALFRAME | WS_DLGFRAME | WS_THICKFRAME)) || (w.exStyle & WS_EX_DLGMODALFRAME) || caption
                   ? 3
                   : ((w.style & WS_BORDER) ? 1 : 0);
  f.left = f.right = f.bottom = border;
  // A captioned dialog has 3 on the left, right and bottom and 22 on top: 3 of border, the
  // 18-pixel bar and one pixel below it.
  f.top = border + (caption ? 19 : 0);
  f.caption = caption;
  return f;
}

FramePart framePartAt(const Window& w, POINT client) {
  FrameMetrics f = frameOf(w);
  // The client point is moved into the coordinates of the picture with the frame, so negative
  // values reach the caption: with a top of 22, client y -10 becomes 12, inside the bar's rows
  // 3..20.
  POINT p{client.x + f.left, client.y + f.top};
  int totalWidth = w.width() + f.left + f.right;
  if (!f.caption) return FramePart::None;
  RECT bar = captionBar(totalWidth);
  auto inside = [&](const RECT& r) { return p.x >= r.left && p.y >= r.top && p.x < r.right && p.y < r.bottom; };
  if (!inside(bar)) return FramePart::None;
  return (w.style & WS_SYSMENU) && inside(closeBox(bar)) ? FramePart::CloseBox : FramePart::Caption;
}

// The list gets its own surface, at least 1 x 1, with `where` set to the list's rectangle in the
// combo's coordinates; the negative origin puts that rectangle at 0, 0. The caller owns the
// returned surface.
cairo_surface_t* paintDroppedList(Window& combo, RECT& where) {
  where = comboListRect(combo);
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width(where)), std::max(1, height(where)));
  cairo_t* cr = cairo_create(image);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  paintComboList(cr, combo, POINT{-where.left, -where.top});
  cairo_destroy(cr);
  cairo_surface_flush(image);
  return image;
}

// Returns a surface the caller owns and sets `client` to where the window's client area starts in
// it; with `frame` false the metrics stay zero and the picture is the client alone.
cairo_surface_t* paintWindow(Window& w, bool frame, POINT& client, std::vector<HWND>* dropped) {
  FrameMetrics f = frame ? frameOf(w) : FrameMetrics();
  int totalWidth = std::max(1, w.width() + f.left + f.right);
  int totalHeight = std::max(1, w.height() + f.top + f.bottom);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, totalWidth, totalHeight);
  cairo_t* cr = cairo_create(image);
  // Without antialiasing the one-pixel rectangles and lines stay on whole pixels.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  fill(cr, 0, 0, totalWidth, totalHeight, face());
  if (f.left + f.top + f.right + f.bottom > 0) paintFrame(cr, w, f, totalWidth, totalHeight);
  client = POINT{f.left, f.top};
  Context ctx;
  ctx.focus = w.queue->focus;
  // Worked out once per picture so the default button's frame is decided the same way for every
  // button.
  ctx.pushButtonFocused = pushButtonFocusedIn(w, ctx.focus);
  paintBranch(cr, w, client, ctx);
  for (const auto& list : ctx.droppedCombos) {
    // Given a vector, the dropped combos are handed back so their lists can be painted on their
    // own with paintDroppedList; otherwise each list is painted over the finished picture.
    if (dropped != nullptr) {
      dropped->push_back(list.first);
    } else if (std::shared_ptr<Window> combo = findWindow(list.first)) {
      paintComboList(cr, *combo, list.second);
    }
  }
  cairo_destroy(cr);
  cairo_surface_flush(image);
  return image;
}

}  // namespace detail
}  // namespace ui
