// Resources: the dialog templates, bitmaps and strings the program registers, found by id.
#include "Images.h"
#include "Internal.h"

#include <map>

namespace ui {
namespace detail {

namespace {

// One map per kind of resource, keyed by id; registering an id again replaces the earlier entry,
// and the mutex guards all three maps.
struct ResourceState {
  std::mutex mutex;
  std::map<UINT, DialogTemplate> dialogs;
  std::map<UINT, BitmapResource> bitmaps;
  std::map<UINT, std::string> strings;
};

ResourceState& resources() {
  static ResourceState* state = new ResourceState;  // outlives every window and thread
  return *state;
}

}  // namespace

// Returns a pointer to the entry inside the map, or null when the id was never registered.
const DialogTemplate* findDialogTemplate(UINT id) {
  std::lock_guard<std::mutex> lock(resources().mutex);
  auto it = resources().dialogs.find(id);
  return it == resources().dialogs.end() ? nullptr : &it->second;
}

const std::string* findString(UINT id) {
  std::lock_guard<std::mutex> lock(resources().mutex);
  auto it = resources().strings.find(id);
  return it == resources().strings.end() ? nullptr : &it->second;
}

// Unlike the other lookups this copies the entry out; the pixels are shared through the shared_ptr
// rather than copied.
bool findBitmap(UINT id, BitmapResource& out) {
  std::lock_guard<std::mutex> lock(resources().mutex);
  auto it = resources().bitmaps.find(id);
  if (it == resources().bitmaps.end()) return false;
  out = it->second;
  return true;
}

}  // namespace detail

using namespace detail;

void registerDialog(UINT id, DialogTemplate dialog) {
  std::lock_guard<std::mutex> lock(resources().mutex);
  resources().dialogs[id] = std::move(dialog);
}

// Parses the XPM lines before taking the lock; on a parse error nothing is registered and the
// error text is dropped. The pixels move into a const shared vector so every lookup can share
// them.
bool registerBitmapImage(UINT id, const char* const* xpm, size_t lines, int bitsPerPixel) {
  Image image;
  std::string error;
  if (!parseXpm(xpm, lines, image, error)) return false;
  auto pixels = std::make_shared<const std::vector<COLORREF>>(std::move(image.pixels));
  std::lock_guard<std::mutex> lock(resources().mutex);
  resources().bitmaps[id] = BitmapResource{image.width, image.height, bitsPerPixel, pixels};
  return true;
}

void registerString(UINT id, std::string text) {
  std::lock_guard<std::mutex> lock(resources().mutex);
  resources().strings[id] = std::move(text);
}

}  // namespace ui
