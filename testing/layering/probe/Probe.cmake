# The test layering_probe: the layering check over the tree with the probes read as files of the
# reader and of cmake/ (which the top CMakeLists.txt then includes) fails, and names each probe's
# file, line and the two layers, the name the tree does not hold, or the form it cannot follow.
#   cmake -DCHECK=<kavrin_layering_check> -DROOT=<source folder> -DPROBES=<this folder>
#         -DWORK=<a folder to write in> -P Probe.cmake
file(READ "${ROOT}/CMakeLists.txt" top)
file(WRITE "${WORK}/ProbeTop.txt" "${top}\ninclude(LayeringProbeHelpers)\n")
execute_process(
  COMMAND "${CHECK}" "${ROOT}"
          --as reader/src/UpwardInclude.h "${PROBES}/UpwardInclude.txt"
          --as reader/probe/CMakeLists.txt "${PROBES}/UpwardCMake.cmake"
          --as cmake/LayeringProbeHelpers.cmake "${PROBES}/Helpers.cmake"
          --as CMakeLists.txt "${WORK}/ProbeTop.txt"
          --as reader/Document.md "${PROBES}/Document.txt"
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
message("${output}")
set(may_not "which reader may not name (cmake/layers.txt)")
set(cmake "reader/probe/CMakeLists.txt")
foreach(expected
    "reader/src/UpwardInclude.h:4: reader includes \"Mfc.h\" of platform-ui, ${may_not}"
    "reader/src/UpwardInclude.h:5: reader includes <WinUser.h> of platform-ui, ${may_not}"
    "reader/src/UpwardInclude.h:7: includes KAVRIN_PROBE_HEADER through a macro, which the check cannot follow"
    "${cmake}:4: reader links kavrin_platform_ui of platform-ui, ${may_not}"
    "${cmake}:5: reader links kavrin_platform_ui of platform-ui, ${may_not}"
    "${cmake}:6: reader links kavrin_ui of platform-ui, ${may_not}"
    "${cmake}:7: reader links kavrin_platform_ui of platform-ui, ${may_not}"
    "${cmake}:8: kavrin_probe_ui_headers is defined in cmake/LayeringProbeHelpers.cmake, which is in no layer"
    "cmake/LayeringProbeHelpers.cmake:5: adds the include folder platform/ui/include of platform-ui, but kavrin_probe_ui_headers is in no layer"
    "${cmake}:10: reader links kavrin_platform_ui of platform-ui, ${may_not}"
    "${cmake}:12: reader links kavrin_platform_ui of platform-ui, ${may_not}"
    "${cmake}:13: reader links kavrin_platform_ui of platform-ui, ${may_not}"
    "${cmake}:14: reader links kavrin_platform_ui of platform-ui, ${may_not}"
    "${cmake}:16: reader links kavrin_probe_ui of platform-ui, ${may_not}"
    "${cmake}:17: reader adds the include folder platform/devstudio/include of platform-ui, ${may_not}"
    "${cmake}:18: reader adds the include folders of kavrin_ui of platform-ui, ${may_not}"
    "${cmake}:20: reader adds the include folders of kavrin_ui of platform-ui, ${may_not}"
    "${cmake}:21: reader adds the include folder platform/ui/include of platform-ui, ${may_not}"
    "${cmake}:22: reader compiles the source platform/ui/src/Controls.cpp of platform-ui, ${may_not}"
    "${cmake}:23: reader compiles the source platform/ui/src/Controls.cpp of platform-ui, ${may_not}"
    "${cmake}:25: reader compiles the source platform/ui/src/*.cpp of platform-ui, ${may_not}"
    "${cmake}:26: includes \${KAVRIN_PROBE_ELSEWHERE}/More.cmake, which the check cannot follow to a file"
    "reader/Document.md:3: names NOTES.md, which the tree does not hold"
    "reader/Document.md:3: names reader/src/NoSuchLexer.cpp, which the tree does not hold"
    "\n24 names point the wrong way or to nothing")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the layering check did not say: ${expected}")
  endif()
endforeach()
if(NOT status EQUAL 1)
  message(FATAL_ERROR "the layering check exited with ${status}, not 1")
endif()
