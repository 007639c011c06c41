# The test layering_probe: the layering check over the tree with the probes read as files of the
# reader fails, and names each probe's file, line and the two layers, or the name the tree does
# not hold.
#   cmake -DCHECK=<kavrin_layering_check> -DROOT=<source folder> -DPROBES=<this folder> -P Probe.cmake
execute_process(
  COMMAND "${CHECK}" "${ROOT}"
          --as reader/src/UpwardInclude.h "${PROBES}/UpwardInclude.h"
          --as reader/probe/CMakeLists.txt "${PROBES}/UpwardLink.cmake"
          --as reader/Document.md "${PROBES}/Document.txt"
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
message("${output}")
foreach(expected
    "reader/src/UpwardInclude.h:4: reader includes \"Mfc.h\" of platform-ui, which reader may not name"
    "reader/src/UpwardInclude.h:5: reader includes <WinUser.h> of platform-ui, which reader may not name"
    "reader/probe/CMakeLists.txt:4: reader links kavrin_platform_ui of platform-ui, which reader may not name"
    "reader/probe/CMakeLists.txt:5: reader links kavrin_platform_ui of platform-ui, which reader may not name"
    "reader/probe/CMakeLists.txt:6: reader links kavrin_ui of platform-ui, which reader may not name"
    "reader/probe/CMakeLists.txt:7: reader adds the include folder platform/devstudio/include of platform-ui, which reader may not name"
    "reader/Document.md:3: names NOTES.md, which the tree does not hold"
    "reader/Document.md:3: names reader/src/NoSuchLexer.cpp, which the tree does not hold"
    "8 names point the wrong way or to nothing")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the layering check did not say: ${expected}")
  endif()
endforeach()
if(NOT status EQUAL 1)
  message(FATAL_ERROR "the layering check exited with ${status}, not 1")
endif()
