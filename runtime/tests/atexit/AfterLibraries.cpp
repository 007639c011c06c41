// A library cleaned up at exit after KAVRINLIB: a test program names it right after KAVRINLIB, and
// it needs nothing of KAVRINLIB. Its clean-up runs the hook the program gave, as code that runs in
// a process that is ending after KAVRINLIB's clean-up.
namespace {
void (*gHook)() = nullptr;

__attribute__((destructor)) void afterLibraries() {
  if (gHook != nullptr) gHook();
}
}  // namespace

extern "C" __attribute__((visibility("default"))) void kavrin_test_after_libraries(void (*hook)()) { gHook = hook; }
