# FindGNUstepBase
# ---------------
# GNUstep's Base library (its Foundation) for building Objective-C and
# Objective-C++ off Apple.
#
# Debian's GNUstep uses GCC's Objective-C runtime, so only gcc/g++ with
# gobjc/gobjc++ can build against it. The package counts as found when
# gnustep-config answers, Foundation's header and the library are there, and
# this build's C and C++ compilers compile and link a small Objective-C and
# Objective-C++ program against it.
#
# Imported target:
#   GNUstep::Base       the headers, what Foundation's headers need defined
#                       (for Objective-C and Objective-C++ sources only),
#                       the library and the Objective-C runtime
#
# Result variables:
#   GNUstepBase_FOUND
#   GNUstepBase_VERSION          e.g. 1.28.0
#   GNUstepBase_INCLUDE_DIRS
#   GNUstepBase_LIBRARIES
#
# Cache variables:
#   GNUstepBase_CONFIG_EXECUTABLE   gnustep-config
#   GNUstepBase_INCLUDE_DIR         where Foundation/Foundation.h is
#   GNUstepBase_LIBRARY             libgnustep-base

include(FindPackageHandleStandardArgs)

find_program(GNUstepBase_CONFIG_EXECUTABLE gnustep-config)
mark_as_advanced(GNUstepBase_CONFIG_EXECUTABLE)

set(_GNUstepBase_reason "")
set(_GNUstepBase_cflags "")
set(_GNUstepBase_ldflags "")
if(GNUstepBase_CONFIG_EXECUTABLE)
  execute_process(COMMAND ${GNUstepBase_CONFIG_EXECUTABLE} --objc-flags OUTPUT_VARIABLE _GNUstepBase_cflags
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _GNUstepBase_rc_cflags ERROR_QUIET)
  execute_process(COMMAND ${GNUstepBase_CONFIG_EXECUTABLE} --base-libs OUTPUT_VARIABLE _GNUstepBase_ldflags
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _GNUstepBase_rc_ldflags ERROR_QUIET)
  if(NOT _GNUstepBase_rc_cflags EQUAL 0 OR NOT _GNUstepBase_rc_ldflags EQUAL 0)
    set(_GNUstepBase_reason "${GNUstepBase_CONFIG_EXECUTABLE} --objc-flags or --base-libs failed")
    set(_GNUstepBase_cflags "")
    set(_GNUstepBase_ldflags "")
  endif()
endif()
separate_arguments(_GNUstepBase_cflags UNIX_COMMAND "${_GNUstepBase_cflags}")
separate_arguments(_GNUstepBase_ldflags UNIX_COMMAND "${_GNUstepBase_ldflags}")

# From gnustep-config's flags keep what Foundation's headers need: the
# definitions, the code-generation options (-f..., -pthread) and the header
# and library folders. Warnings, debug information and optimisation are the
# using build's own business.
set(_GNUstepBase_definitions "")
set(_GNUstepBase_options "")
set(_GNUstepBase_include_hints "")
foreach(_f IN LISTS _GNUstepBase_cflags)
  if(_f MATCHES "^-D(.+)")
    list(APPEND _GNUstepBase_definitions ${CMAKE_MATCH_1})
  elseif(_f MATCHES "^-I(.+)")
    if(IS_DIRECTORY "${CMAKE_MATCH_1}" AND NOT CMAKE_MATCH_1 STREQUAL ".")
      list(APPEND _GNUstepBase_include_hints ${CMAKE_MATCH_1})
    endif()
  elseif(_f MATCHES "^-f" OR _f STREQUAL "-pthread")
    list(APPEND _GNUstepBase_options ${_f})
  endif()
endforeach()
list(REMOVE_DUPLICATES _GNUstepBase_definitions)
list(REMOVE_DUPLICATES _GNUstepBase_options)

# Of the link flags only the -L and -l part: libobjc sits in gcc's own
# library folder, where the compiler finds it by itself.
set(_GNUstepBase_library_hints "")
set(_GNUstepBase_link_items "")
foreach(_f IN LISTS _GNUstepBase_ldflags)
  if(_f MATCHES "^-L(.+)")
    if(IS_DIRECTORY "${CMAKE_MATCH_1}")
      list(APPEND _GNUstepBase_library_hints ${CMAKE_MATCH_1})
    endif()
  elseif(_f MATCHES "^-l(.+)")
    if(NOT CMAKE_MATCH_1 STREQUAL "gnustep-base")
      list(APPEND _GNUstepBase_link_items ${CMAKE_MATCH_1})
    endif()
  elseif(_f STREQUAL "-pthread")
    list(APPEND _GNUstepBase_link_items ${_f})
  endif()
endforeach()

if(GNUstepBase_CONFIG_EXECUTABLE AND NOT _GNUstepBase_reason STREQUAL "")
  # gnustep-config failed: look nowhere else.
  set(GNUstepBase_INCLUDE_DIR GNUstepBase_INCLUDE_DIR-NOTFOUND)
  set(GNUstepBase_LIBRARY GNUstepBase_LIBRARY-NOTFOUND)
elseif(GNUstepBase_CONFIG_EXECUTABLE)
  find_path(GNUstepBase_INCLUDE_DIR NAMES Foundation/Foundation.h HINTS ${_GNUstepBase_include_hints}
            PATH_SUFFIXES GNUstep)
  find_library(GNUstepBase_LIBRARY NAMES gnustep-base HINTS ${_GNUstepBase_library_hints})
else()
  set(_GNUstepBase_reason "gnustep-config not found")
endif()
mark_as_advanced(GNUstepBase_INCLUDE_DIR GNUstepBase_LIBRARY)

unset(GNUstepBase_VERSION)
if(GNUstepBase_INCLUDE_DIR AND EXISTS "${GNUstepBase_INCLUDE_DIR}/GNUstepBase/GSConfig.h")
  file(STRINGS "${GNUstepBase_INCLUDE_DIR}/GNUstepBase/GSConfig.h" _GNUstepBase_version_line
       REGEX "^#define[ \t]+GNUSTEP_BASE_VERSION[ \t]+[0-9.]+")
  if(_GNUstepBase_version_line MATCHES "GNUSTEP_BASE_VERSION[ \t]+([0-9.]+)")
    set(GNUstepBase_VERSION ${CMAKE_MATCH_1})
  endif()
endif()

# Does this build's gcc/g++ pair compile and link Objective-C(++) against it?
# (gobjc and gobjc++ are separate packages from gcc and g++.) A yes is kept
# until the compilers or the flags change; a no is asked again next time, so
# that installing the missing package is enough.
set(GNUstepBase_WORKS "")
if(GNUstepBase_INCLUDE_DIR AND GNUstepBase_LIBRARY)
  set(_GNUstepBase_probe_flags ${_GNUstepBase_options})
  foreach(_d IN LISTS _GNUstepBase_definitions)
    list(APPEND _GNUstepBase_probe_flags -D${_d})
  endforeach()
  # Foundation's folder, then any other header folder gnustep-config names.
  set(_GNUstepBase_include_dirs ${GNUstepBase_INCLUDE_DIR} ${_GNUstepBase_include_hints})
  list(REMOVE_DUPLICATES _GNUstepBase_include_dirs)
  foreach(_d IN LISTS _GNUstepBase_include_dirs)
    list(APPEND _GNUstepBase_probe_flags -I${_d})
  endforeach()
  set(_GNUstepBase_probe_libs ${GNUstepBase_LIBRARY})
  foreach(_l IN LISTS _GNUstepBase_link_items)
    if(_l MATCHES "^-")
      list(APPEND _GNUstepBase_probe_libs ${_l})
    else()
      list(APPEND _GNUstepBase_probe_libs -l${_l})
    endif()
  endforeach()
  set(_GNUstepBase_signature
      "${CMAKE_C_COMPILER};${CMAKE_CXX_COMPILER};${_GNUstepBase_probe_flags};${_GNUstepBase_probe_libs}")
  if(NOT _GNUstepBase_PROBE_RESULT OR NOT _GNUstepBase_signature STREQUAL "${_GNUstepBase_PROBED_WITH}")
    set(_GNUstepBase_dir ${CMAKE_BINARY_DIR}${CMAKE_FILES_DIRECTORY}/FindGNUstepBase)
    file(REMOVE_RECURSE ${_GNUstepBase_dir})
    file(MAKE_DIRECTORY ${_GNUstepBase_dir})
    file(WRITE ${_GNUstepBase_dir}/probe.m
         "#import <Foundation/Foundation.h>\n"
         "int probe(void) { return [[NSString stringWithUTF8String:\"x\"] length] == 1; }\n")
    file(WRITE ${_GNUstepBase_dir}/probe.mm
         "#import <Foundation/Foundation.h>\n"
         "extern \"C\" int probe(void);\n"
         "int main() { return probe() ? 0 : 1; }\n")
    set(_GNUstepBase_ok FALSE)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -x objective-c ${_GNUstepBase_probe_flags} -c probe.m -o probe_m.o
                    WORKING_DIRECTORY ${_GNUstepBase_dir} RESULT_VARIABLE _GNUstepBase_rc OUTPUT_QUIET ERROR_QUIET)
    if(_GNUstepBase_rc EQUAL 0)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -x objective-c++ ${_GNUstepBase_probe_flags} -c probe.mm
                              -o probe_mm.o
                      WORKING_DIRECTORY ${_GNUstepBase_dir} RESULT_VARIABLE _GNUstepBase_rc OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(_GNUstepBase_rc EQUAL 0)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} probe_mm.o probe_m.o -o probe ${_GNUstepBase_probe_libs}
                      WORKING_DIRECTORY ${_GNUstepBase_dir} RESULT_VARIABLE _GNUstepBase_rc OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(_GNUstepBase_rc EQUAL 0)
      set(_GNUstepBase_ok TRUE)
    endif()
    set(_GNUstepBase_PROBED_WITH "${_GNUstepBase_signature}" CACHE INTERNAL "")
    set(_GNUstepBase_PROBE_RESULT ${_GNUstepBase_ok} CACHE INTERNAL "")
  endif()
  if(_GNUstepBase_PROBE_RESULT)
    set(GNUstepBase_WORKS TRUE)
  else()
    set(_GNUstepBase_reason
        "${CMAKE_C_COMPILER} and ${CMAKE_CXX_COMPILER} cannot build Objective-C against it (gobjc, gobjc++?)")
  endif()
endif()

find_package_handle_standard_args(GNUstepBase
  REQUIRED_VARS GNUstepBase_LIBRARY GNUstepBase_INCLUDE_DIR GNUstepBase_WORKS
  VERSION_VAR GNUstepBase_VERSION
  REASON_FAILURE_MESSAGE "${_GNUstepBase_reason}")

if(GNUstepBase_FOUND)
  set(GNUstepBase_INCLUDE_DIRS ${_GNUstepBase_include_dirs})
  set(GNUstepBase_LIBRARIES ${GNUstepBase_LIBRARY} ${_GNUstepBase_link_items})
  if(NOT TARGET GNUstep::Base)
    add_library(GNUstep::Base UNKNOWN IMPORTED)
    set_target_properties(GNUstep::Base PROPERTIES
      IMPORTED_LOCATION "${GNUstepBase_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${GNUstepBase_INCLUDE_DIRS}"
      INTERFACE_COMPILE_DEFINITIONS "$<$<COMPILE_LANGUAGE:OBJC,OBJCXX>:${_GNUstepBase_definitions}>"
      INTERFACE_COMPILE_OPTIONS "$<$<COMPILE_LANGUAGE:OBJC,OBJCXX>:${_GNUstepBase_options}>"
      INTERFACE_LINK_DIRECTORIES "${_GNUstepBase_library_hints}"
      INTERFACE_LINK_LIBRARIES "${_GNUstepBase_link_items}")
  endif()
endif()
