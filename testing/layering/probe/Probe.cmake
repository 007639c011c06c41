# The test layering_probe: the layering check over the tree with the two probes read as files of
# the reader fails, and names each probe's file, line and the two layers.
#   cmake -DCHECK=<kavrin_layering_check> -DROOT=<source folder> -DPROBES=<this folder> -P Probe.cmake
execute_process(
  COMMAND "${CHECK}" "${ROOT}"
          --as reader/src/UpwardInclude.h "${PROBES}/UpwardInclude.h"
          --as reader/probe/CMakeLists.txt "${PROBES}/UpwardLink.cmake"
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
message("${output}")
foreach(expected
    "reader/src/UpwardInclude.h:3: reader includes \"Mfc.h\" of platform-ui, which reader may not name"
    "reader/probe/CMakeLists.txt:3: reader links kavrin_platform_ui of platform-ui, which reader may not name"
    "2 names point the wrong way")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the layering check did not say: ${expected}")
  endif()
endforeach()
if(NOT status EQUAL 1)
  message(FATAL_ERROR "the layering check exited with ${status}, not 1")
endif()
