# Helpers that turn the folder layout into targets, so that adding a source file
# to a subsystem folder (or a test to tests/<folder>) needs no build-file change.

set_property(GLOBAL PROPERTY KESTRUNE_LIBRARIES "")

# kestrune_library(<folder> <link dependencies...>)
# Builds every .cpp below <folder> into the static library kestrune_<folder>.
# Dependencies that are not (yet) targets are skipped, so a subsystem may be empty.
function(kestrune_library folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${folder}/*.cpp" "${CMAKE_SOURCE_DIR}/${folder}/*.h")
  list(FILTER sources INCLUDE REGEX "\\.cpp$|\\.h$")
  set(has_cpp FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(NOT has_cpp)
    return()
  endif()
  set(target kestrune_${folder})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_compile_definitions(${target} PUBLIC KESTRUNE_VERSION="${KESTRUNE_PROGRAM_VERSION}")
  foreach(dep IN LISTS ARGN)
    if(TARGET ${dep})
      target_link_libraries(${target} PUBLIC ${dep})
    endif()
  endforeach()
  if(folder STREQUAL "imaging" AND TARGET PkgConfig::AVCODEC)
    target_link_libraries(${target} PUBLIC PkgConfig::AVCODEC)
  endif()
  if(folder STREQUAL "race" AND TARGET Qt6::Multimedia)
    target_link_libraries(${target} PUBLIC Qt6::Multimedia)
    target_compile_definitions(${target} PRIVATE KESTRUNE_HAVE_MULTIMEDIA=1)
  endif()
  set_property(GLOBAL APPEND PROPERTY KESTRUNE_LIBRARIES ${target})
endfunction()

# Every subsystem library that exists, highest first, for programs that use them all.
function(kestrune_all_libraries out)
  get_property(libs GLOBAL PROPERTY KESTRUNE_LIBRARIES)
  list(REVERSE libs)
  set(${out} ${libs} PARENT_SCOPE)
endfunction()
