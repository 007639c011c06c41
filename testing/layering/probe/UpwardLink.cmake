# Read by the test layering_probe as a CMakeLists.txt of the reader: a link to the user
# interface's library, which the reader may not name; the same through a generator expression
# and through the objects of another library; an include folder of the Developer Studio stand-in.
target_link_libraries(kavrin_reader PUBLIC kavrin_platform_ui)
target_link_libraries(kavrin_reader PRIVATE "$<$<BOOL:${KAVRIN_WERROR}>:kavrin_platform_ui>")
target_sources(kavrin_reader PRIVATE $<TARGET_OBJECTS:kavrin_ui>)
target_include_directories(kavrin_reader PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/../../platform/devstudio/include")
