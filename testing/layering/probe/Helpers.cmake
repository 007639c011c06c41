# Read by the test layering_probe as a file of cmake/ that the top CMakeLists.txt includes, as it
# includes KavrinHelpers.cmake: a variable and an INTERFACE target that the reader's probe uses.
set(KAVRIN_PROBE_UI_LIBRARY kavrin_platform_ui)
add_library(kavrin_probe_ui_headers INTERFACE)
target_include_directories(kavrin_probe_ui_headers INTERFACE "${PROJECT_SOURCE_DIR}/platform/ui/include")
