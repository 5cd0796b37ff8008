# kuv_add_resources(TARGET FILE resources.rc): compiles a resource text (afx/resource.h)
# and the icon files it names into TARGET. Icons are given relative to the resource file.
function(kuv_add_resources target)
  cmake_parse_arguments(A "" "FILE" "" ${ARGN})
  get_filename_component(rc ${A_FILE} ABSOLUTE)
  get_filename_component(dir ${rc} DIRECTORY)
  file(STRINGS ${rc} icon_lines REGEX "^[ \t]*icon[ \t]")
  set(icons)
  foreach(line IN LISTS icon_lines)
    string(REGEX REPLACE "^[ \t]*icon[ \t]+[^ \t]+[ \t]+([^ \t#]+).*$" "\\1" path "${line}")
    list(APPEND icons ${dir}/${path})
  endforeach()
  get_target_property(kind ${target} TYPE)
  set(module ${target})
  if(kind STREQUAL "EXECUTABLE")
    set(module "")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DRC=${rc} -DOUT=${out} -DMODULE=${module}
            -P ${KUV_AFX_CMAKE_DIR}/EmbedResources.cmake
    DEPENDS ${rc} ${icons} ${KUV_AFX_CMAKE_DIR}/EmbedResources.cmake
    COMMENT "Compiling resources of ${target}")
  target_sources(${target} PRIVATE ${out})
endfunction()
