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
# compiling and when linking. WebAssembly's own exceptions, not the script's
# emulation of them, which routes every call that may throw through a script
# wrapper and back (a third of the title screen's set-up went there) and
# makes the module 150 KB larger; phones' browsers have had them since 2021
# (Chrome 95, Safari 15.2, Firefox 100).
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# The optimisation of the browser build, compiling and linking: -Oz (for
# size) where it costs no frame time; see the web notes for the figures.
set(BV_WEB_OPT "-Oz" CACHE STRING "Optimisation flag of the browser build (-Oz, -Os, -O2, -O3)")
set(CMAKE_C_FLAGS_RELEASE "${BV_WEB_OPT} -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "${BV_WEB_OPT} -DNDEBUG")

# The page: the link writes index.js, index.wasm and index.data (the packed
# res/ minus what the browser never shows: the desktop's icons, the phone's
# launch image, the fonts' licence, which goes beside the page); finish.mjs
# then makes site/ out of them (hashed names, the page, its offline worker,
# manifest and icons, compressed copies).
set(BV_WEB_DIR ${CMAKE_SOURCE_DIR}/backends/web)
set(BV_WEB_PAGE_FILES ${BV_WEB_DIR}/index.html ${BV_WEB_DIR}/sw.js ${BV_WEB_DIR}/manifest.webmanifest
  ${BV_WEB_DIR}/finish.mjs ${BV_WEB_DIR}/pre.js ${BV_WEB_DIR}/settings.js ${BV_WEB_DIR}/library_funcs.json
  ${BV_WEB_DIR}/library_sound.js)
# The packed data is written by the link: every file under res/ is one of
# its inputs, so a changed, added or removed resource links (and repacks)
# anew. CONFIGURE_DEPENDS looks for added and removed files at each build.
file(GLOB_RECURSE BV_WEB_RES_FILES CONFIGURE_DEPENDS LIST_DIRECTORIES false ${CMAKE_SOURCE_DIR}/res/*)
function(bv_web_page target)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME index SUFFIX ".js"
    LINK_DEPENDS "${BV_WEB_PAGE_FILES};${BV_WEB_RES_FILES}")
  target_link_options(${target} PRIVATE
    ${BV_WEB_OPT}
    -sENVIRONMENT=web
    --pre-js ${BV_WEB_DIR}/pre.js
    "SHELL:--pre-js ${BV_WEB_DIR}/settings.js"
    --js-library ${BV_WEB_DIR}/library_sound.js
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/res@/res"
    "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/res/icons"
    "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/res/Default-568h.png"
    "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/res/fonts/LICENSE-LiberationSans.txt"
    -lidbfs.js
    # WebGL enables no extension unless asked: enabling every one the
    # browser offers, as GLES code expects, is a round trip to the GPU
    # process each, tens of milliseconds at the start, and the renderer
    # uses none of them.
    -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0
    -sALLOW_MEMORY_GROWTH=1
    -sEXPORTED_FUNCTIONS=_main,_malloc,_free
    -sEXPORTED_RUNTIME_METHODS=UTF8ToString,lengthBytesUTF8,stringToUTF8
    # SDL's audio calls autoResumeAudioContext (library_sound.js).
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${BV_WEB_DIR}/library_funcs.json
    # No names in the shipped module; the error report's stack then shows
    # function numbers, which index.js.symbols (kept in the build folder,
    # not shipped) turns back into names.
    --emit-symbol-map)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND node ${BV_WEB_DIR}/finish.mjs $<TARGET_FILE_DIR:${target}> ${CMAKE_BINARY_DIR}/site
    COMMENT "The page in ${CMAKE_BINARY_DIR}/site"
    VERBATIM)
endfunction()
