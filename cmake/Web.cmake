# The browser build: included from CMakeLists.txt when configured with
# emcmake. BV_WEB_PREFIX is the static prefix scripts/web-deps.sh prints.
set(BV_WEB_PREFIX "" CACHE PATH "Prefix of the libraries built by scripts/web-deps.sh")
if(NOT EXISTS "${BV_WEB_PREFIX}/.complete")
  message(FATAL_ERROR "BV_WEB_PREFIX (${BV_WEB_PREFIX}) is not a finished scripts/web-deps.sh prefix")
endif()
# No test suites or benchmarks in the browser: they run on the desktop build.
set(BV_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(BV_BUILD_BENCH OFF CACHE BOOL "" FORCE)

# Each library by its full path: emcc would turn -lSDL2_mixer and friends
# into its own ports, which it cannot fetch.
add_library(bv_web_deps INTERFACE)
target_include_directories(bv_web_deps SYSTEM INTERFACE ${BV_WEB_PREFIX}/include ${BV_WEB_PREFIX}/include/SDL2)
foreach(_lib SDL2_ttf freetype SDL2_image SDL2_mixer SDL2 sqlite3 md z)
  add_library(bv_web_${_lib} STATIC IMPORTED)
  set_target_properties(bv_web_${_lib} PROPERTIES IMPORTED_LOCATION ${BV_WEB_PREFIX}/lib/lib${_lib}.a)
  target_link_libraries(bv_web_deps INTERFACE bv_web_${_lib})
endforeach()

# Failures in game logic are C++ exceptions: catching them needs this, when
# compiling and when linking.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# The page: index.html, index.js, index.wasm and index.data (the packed res/).
set(BV_WEB_DIR ${CMAKE_SOURCE_DIR}/backends/web)
function(bv_web_page target)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME index SUFFIX ".html"
    LINK_DEPENDS "${BV_WEB_DIR}/shell.html;${BV_WEB_DIR}/pre.js;${BV_WEB_DIR}/library_funcs.json")
  target_link_options(${target} PRIVATE
    --shell-file ${BV_WEB_DIR}/shell.html
    --pre-js ${BV_WEB_DIR}/pre.js
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/res@/res"
    -lidbfs.js
    -sALLOW_MEMORY_GROWTH=1
    -sEXPORTED_FUNCTIONS=_main,_malloc,_free
    -sEXPORTED_RUNTIME_METHODS=UTF8ToString,lengthBytesUTF8,stringToUTF8
    # SDL's audio resumes the browser's sound after the first touch with this.
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${BV_WEB_DIR}/library_funcs.json
    # Function names stay in the module, for the error report's stack.
    --profiling-funcs
    -sMINIFY_HTML=0)
endfunction()
