# One static library per layer of src/. A layer's headers are reachable only
# through the include folder it publishes, and a target sees only the
# folders of the layers it links: an #include of a higher layer's header
# from a lower one fails to compile.
#
#   vellmark_layer(TARGET folder [DEPENDS lower targets...] SOURCES ...)
#
# (sources relative to the calling CMakeLists.txt) publishes src/<folder> as "<folder>/..." (through a link in the build tree)
# and links the given lower layers.
function(vellmark_layer target folder)
  cmake_parse_arguments(L "" "" "DEPENDS;SOURCES" ${ARGN})
  set(stage ${CMAKE_BINARY_DIR}/layers/${folder})
  if(NOT EXISTS ${stage}/${folder})
    file(MAKE_DIRECTORY ${stage})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${stage}/${folder} SYMBOLIC)
  endif()
  add_library(${target} STATIC ${L_SOURCES})
  target_include_directories(${target} PUBLIC ${stage})
  target_link_libraries(${target} PUBLIC ${L_DEPENDS} PRIVATE vellmark_warnings)
  set_property(GLOBAL APPEND PROPERTY VELLMARK_LAYERS ${target})
endfunction()
