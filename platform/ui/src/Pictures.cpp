// Pictures of windows: in memory, as PNG files, and the snapshots taken as pages and dialogs
// are shown.
#include "Paint.h"

#include <cairo.h>

#include <cctype>
#include <cstdio>
#include <mutex>

namespace ui {
namespace detail {

// Called by idleWork only after any pending snapshot has been taken, so the pictures come before
// the idle display work.
void displayIdle(ThreadQueue& queue);

namespace {

// State shared by all threads: the folder pictures go to, the running number that prefixes each
// file name, and the files written since the folder was last set; every access takes the mutex.
struct Snapshots {
  std::mutex mutex;
  std::string folder;
  int counter = 0;
  std::vector<std::string> files;
};
Snapshots& snapshots() {
  // Allocated once and never deleted, so it stays usable from any thread for the rest of the
  // process.
  static Snapshots* instance = new Snapshots;
  return *instance;
}

// Turns a caption into part of a file name: letters and digits are lowercased, each run of other
// characters becomes one '-', with none leading or trailing; e.g. "Save As..." gives "save-as",
// and a caption with no letters or digits gives "window".
std::string slug(const std::string& caption) {
  std::string out;
  for (char c : caption) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? "window" : out;
}

// Copies a cairo image surface into a Picture row by row; each 32-bit pixel's bits 16-23, 8-15 and
// 0-7 become the red, green and blue of a COLORREF through RGB, and the top byte is dropped.
Picture toPicture(cairo_surface_t* image, POINT client) {
  Picture p;
  p.width = cairo_image_surface_get_width(image);
  p.height = cairo_image_surface_get_height(image);
  p.client = client;
  // The product is taken in size_t so that a large width times height does not overflow int.
  p.pixels.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
  const unsigned char* data = cairo_image_surface_get_data(image);
  int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < p.height; ++y) {
    // Rows may be padded, so each row starts y * stride bytes in, not y * width * 4.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < p.width; ++x) {
      uint32_t v = row[x];
      p.pixels[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)] =
          RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
  }
  return p;
}

// Paints the window into a fresh surface, writes it as PNG and frees the surface whether or not
// the write worked; true only when cairo reports success.
bool writePng(Window& w, const std::string& file) {
  POINT client{};
  cairo_surface_t* image = paintWindow(w, !w.isChild(), client);
  bool ok = cairo_surface_write_to_png(image, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(image);
  return ok;
}

// Clears the pending flag first, then gives up when no folder is set; each visible top-level
// window of this queue that is not being destroyed gets the next number and a name from its
// caption, e.g. 007-save-as.png, and only files actually written are recorded.
void takeSnapshots(ThreadQueue& queue) {
  queue.snapshotPending = false;
  std::string folder;
  {
    // The folder is copied out so the lock is not held while painting and writing.
    std::lock_guard<std::mutex> lock(snapshots().mutex);
    folder = snapshots().folder;
  }
  if (folder.empty()) return;
  // What waits to be painted is painted first, so that the pictures show the current state.
  while (paintNextPending(queue)) {
  }
  for (const std::shared_ptr<Window>& w : allWindows()) {
    if (!w || w->isChild() || w->destroying || w->queue.get() != &queue || !(w->style & WS_VISIBLE)) continue;
    std::string file;
    {
      std::lock_guard<std::mutex> lock(snapshots().mutex);
      char number[16];
      // The number is taken before the write, so a failed write leaves a gap in the sequence; %03d
      // pads to three digits, e.g. 7 becomes 007.
      std::snprintf(number, sizeof number, "%03d", ++snapshots().counter);
      file = folder + "/" + number + "-" + slug(w->text) + ".png";
    }
    if (!writePng(*w, file)) {
      std::fprintf(stderr, "snapshot: cannot write %s\n", file.c_str());
      continue;
    }
    std::lock_guard<std::mutex> lock(snapshots().mutex);
    snapshots().files.push_back(file);
  }
}

}  // namespace

// Marks the queue only while a folder is set, so with snapshots off no snapshot work is ever
// scheduled.
void requestSnapshot(ThreadQueue& queue) {
  std::lock_guard<std::mutex> lock(snapshots().mutex);
  if (!snapshots().folder.empty()) queue.snapshotPending = true;
}

// Takes a pending snapshot at once, without the idle display work that idleWork also does.
void settleSnapshot(ThreadQueue& queue) {
  if (queue.snapshotPending) takeSnapshots(queue);
}

void idleWork(ThreadQueue& queue) {
  if (queue.snapshotPending) takeSnapshots(queue);
  displayIdle(queue);
}

}  // namespace detail

using namespace detail;

// The picture is filled only inside the callback, so it stays default-constructed if withWindow
// does not run it.
Picture windowPicture(HWND window) {
  Picture picture;
  withWindow(window, 0, [&](Window& w) -> LRESULT {
    POINT client{};
    cairo_surface_t* image = paintWindow(w, !w.isChild(), client);
    picture = toPicture(image, client);
    cairo_surface_destroy(image);
    return 0;
  });
  return picture;
}

// Starts a new series: numbering restarts at 1 and the list of written files is emptied; an empty
// folder turns snapshots off, since requestSnapshot and takeSnapshots both test for it.
void setSnapshotFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(snapshots().mutex);
  snapshots().folder = folder;
  snapshots().counter = 0;
  snapshots().files.clear();
}

// Returns a copy taken under the lock, so the caller can use it while further snapshots are
// written.
std::vector<std::string> snapshotFiles() {
  std::lock_guard<std::mutex> lock(snapshots().mutex);
  return snapshots().files;
}

}  // namespace ui
