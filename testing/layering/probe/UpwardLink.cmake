# Read by the test layering_probe as a CMakeLists.txt of the reader: a link to the user
# interface's library, which the reader may not name.
target_link_libraries(kavrin_reader PUBLIC kavrin_platform_ui)
