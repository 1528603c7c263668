# The Debian package is built with the flags Debian's own packages get
# (dpkg-buildflags, every hardening feature on): fortified string and memory
# functions, the stack protector, read-only relocations bound at start-up.
# Its -ffile-prefix-map keeps the source tree's path out of the binary.
find_program(BV_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
foreach(_var CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
      ${BV_DPKG_BUILDFLAGS} --get ${_var}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(BV_DEB_${_var} "${_flags}")
endforeach()
string(APPEND CMAKE_C_FLAGS " ${BV_DEB_CPPFLAGS} ${BV_DEB_CFLAGS}")
string(APPEND CMAKE_CXX_FLAGS " ${BV_DEB_CPPFLAGS} ${BV_DEB_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${BV_DEB_LDFLAGS}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${BV_DEB_LDFLAGS}")
