# `cmake --install`: the tools into bin/, every shared library (the driver libraries and
# the stand-in's modules) into lib/ beside it, as the tools look for them, and the samples
# into share/qel/samples.

# The targets defined in a folder and the folders below it.
function(qel_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    qel_collect_targets(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

set(qel_install_libraries "")
set(qel_install_programs "")
foreach(folder platform resources core render ui nt351 tools)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt)
    continue()
  endif()
  qel_collect_targets(${CMAKE_SOURCE_DIR}/${folder} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      list(APPEND qel_install_libraries ${target})
    elseif(type STREQUAL "EXECUTABLE" AND folder STREQUAL "tools")
      list(APPEND qel_install_programs ${target})
    endif()
  endforeach()
endforeach()

install(TARGETS ${qel_install_programs} RUNTIME DESTINATION bin)
install(TARGETS ${qel_install_libraries} LIBRARY DESTINATION lib)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/samples/ DESTINATION share/qel/samples)
