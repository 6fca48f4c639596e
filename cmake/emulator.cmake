# The emulator the default kit carries: SDL 1.2.15, SDL_net 1.2.8 and DOSBox
# 0.74-3, cross-built from Debian's source packages (unpacked by
# scripts/install-deps.sh, Debian's patches applied) in that order into one
# prefix. Each source tree is copied into the build folder first, since two
# of them need a change to build and /usr/src is shared.
#
# Every feature that configure would otherwise take from whatever this
# machine has installed is pinned, so the three files do not depend on it:
# no nasm, no OpenGL, no libpng, no SDL_sound, no X11 or Unix sound systems,
# the dynamic x86 core on.
include(ExternalProject)

# brimwater_debian_source(VAR PACKAGE PATTERN): the unpacked source folder of
# PACKAGE below BRIMWATER_DEBIAN_SOURCES/PACKAGE-src/ whose name matches PATTERN.
function(brimwater_debian_source var package pattern)
  file(GLOB found LIST_DIRECTORIES true ${BRIMWATER_DEBIAN_SOURCES}/${package}-src/${pattern})
  list(FILTER found EXCLUDE REGEX "\\.(tar\\..*|dsc)$")
  if(NOT found)
    message(FATAL_ERROR "${package} sources not found in ${BRIMWATER_DEBIAN_SOURCES}/${package}-src: run scripts/install-deps.sh")
  endif()
  list(GET found 0 dir)
  set(${var} ${dir} PARENT_SCOPE)
endfunction()
brimwater_debian_source(SDL_SOURCE libsdl1.2 libsdl1.2-1.2.15*)
brimwater_debian_source(SDL_NET_SOURCE sdl-net1.2 sdl-net1.2-1.2.8)
brimwater_debian_source(DOSBOX_SOURCE dosbox dosbox-0.74-3)

set(EMULATOR_DIR ${CMAKE_BINARY_DIR}/emulator)
set(EMULATOR_PREFIX ${EMULATOR_DIR}/prefix)
set(_host i686-w64-mingw32)
set(_cc ${_host}-gcc-posix)
set(_cxx ${_host}-g++-posix)
cmake_host_system_information(RESULT _cores QUERY NUMBER_OF_LOGICAL_CORES)
if(_cores GREATER 8)
  set(_cores 8)
endif()

# The same bytes from any folder on any day: build paths mapped to a fixed
# name, no link time in the PE headers, and the commit's date for anything
# that asks for the time. pkg-config sees only the prefix. Stripped when
# linked (-s), which leaves no empty symbol table behind as strip does.
set(_flags "-O2 -ffile-prefix-map=${EMULATOR_DIR}=/brimwater-emulator")
set(_ldflags "-Wl,--no-insert-timestamp,-s")
file(WRITE ${CMAKE_BINARY_DIR}/source-date-epoch "${BRIMWATER_SOURCE_DATE_EPOCH}\n")
set(_env sh ${CMAKE_CURRENT_LIST_DIR}/with_source_date_epoch.sh ${CMAKE_BINARY_DIR}/source-date-epoch
    ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${EMULATOR_PREFIX}/lib/pkgconfig PKG_CONFIG_PATH=)
set(_configure ${_env} <SOURCE_DIR>/configure --host=${_host} --prefix=${EMULATOR_PREFIX}
    "CFLAGS=${_flags}" "CXXFLAGS=${_flags}" CPPFLAGS=)
set(_sdl_config SDL_CONFIG=${EMULATOR_PREFIX}/bin/sdl-config --with-sdl-prefix=${EMULATOR_PREFIX} --disable-sdltest)
# After an install: the prefix's libraries by relative paths (see the script),
# through a link named sdl-prefix in each folder where they are linked.
set(_relative_libs ${CMAKE_COMMAND} -DPREFIX=${EMULATOR_PREFIX} -P ${CMAKE_CURRENT_LIST_DIR}/emulator_relative_libs.cmake)

# brimwater_emulator_part(NAME SOURCE options...): one of the three builds,
# its source copied to NAME/src and built in NAME/build below EMULATOR_DIR,
# with further ExternalProject options. Our own patches to it,
# emulator-patches/NAME-*.patch, are applied to the copy, after Debian's.
# The copy is made afresh, and the build folder emptied, whenever this
# recipe, its helpers or a patch change, so every step runs again on them.
function(brimwater_emulator_part name source)
  file(GLOB patches CONFIGURE_DEPENDS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/emulator-patches/${name}-*.patch)
  # LICENCES.txt names them: BRIMWATER_DOSBOX_PATCHES and so on.
  string(TOUPPER ${name} upper)
  set(BRIMWATER_${upper}_PATCHES ${patches} PARENT_SCOPE)
  set(apply "")
  foreach(patch ${patches})
    list(APPEND apply COMMAND patch -p1 -s -d <SOURCE_DIR> -i ${patch})
  endforeach()
  ExternalProject_Add(${name}_ext
    PREFIX ${EMULATOR_DIR}/${name}
    DOWNLOAD_DIR ${EMULATOR_DIR}/${name}
    STAMP_DIR ${EMULATOR_DIR}/${name}/stamp
    SOURCE_DIR ${EMULATOR_DIR}/${name}/src
    BINARY_DIR ${EMULATOR_DIR}/${name}/build
    DOWNLOAD_COMMAND ${CMAKE_COMMAND} -E rm -rf <SOURCE_DIR> <BINARY_DIR>
      COMMAND ${CMAKE_COMMAND} -E make_directory <SOURCE_DIR> <BINARY_DIR>
      COMMAND cp -a ${source}/. <SOURCE_DIR> ${apply}
    ${ARGN})
  ExternalProject_Add_StepDependencies(${name}_ext download ${patches}
    ${CMAKE_CURRENT_FUNCTION_LIST_FILE} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/emulator_relative_libs.cmake
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/with_source_date_epoch.sh)
endfunction()

# SDL: Debian's dont_propagate_lpthread.diff taken back, or `sdl-config
# --libs` lacks -lmingw32 -lSDLmain -mwindows and DOSBox has no WinMain.
# -static-libgcc goes in CC, as libtool drops it from LDFLAGS.
brimwater_emulator_part(sdl ${SDL_SOURCE}
  PATCH_COMMAND patch -R -p1 -s -i debian/patches/dont_propagate_lpthread.diff
  CONFIGURE_COMMAND ${_configure} "CC=${_cc} -static-libgcc" LDFLAGS=${_ldflags}
    --enable-shared --disable-static --disable-rpath
    --disable-nasm --enable-assembly --disable-video-opengl --enable-directx
    --disable-video-x11 --disable-pthreads --disable-pth
    --disable-alsa --disable-esd --disable-pulseaudio --disable-arts --disable-nas
    --enable-diskaudio --enable-dummyaudio --enable-video-dummy --enable-stdio-redirect
    --disable-screensaver
  BUILD_COMMAND ${_env} make -j${_cores}
  INSTALL_COMMAND ${_env} make install COMMAND ${_relative_libs}
  BUILD_BYPRODUCTS ${EMULATOR_PREFIX}/bin/SDL.dll
)

brimwater_emulator_part(sdl_net ${SDL_NET_SOURCE}
  DEPENDS sdl_ext
  PATCH_COMMAND ln -sfn ${EMULATOR_PREFIX} <BINARY_DIR>/sdl-prefix
  CONFIGURE_COMMAND ${_configure} "CC=${_cc} -static-libgcc" LDFLAGS=${_ldflags}
    --enable-shared --disable-static --disable-gui ${_sdl_config}
  # The library only: libtool would link its example program with SDL's
  # libraries before -lmingw32, which then lacks WinMain.
  BUILD_COMMAND ${_env} make -j${_cores} libSDL_net.la
  INSTALL_COMMAND ${_env} make install-libLTLIBRARIES install-libSDL_netincludeHEADERS
    COMMAND ${_relative_libs}
  BUILD_BYPRODUCTS ${EMULATOR_PREFIX}/bin/SDL_net.dll
)

# DOSBox: Debian's spelling fixes leave acinclude.m4 newer than aclocal.m4,
# and make would then run aclocal; its time goes back to configure.ac's.
# The C++ runtime and winpthread are linked statically, or DOSBox.exe needs
# their DLLs. The ac_cv_ entries answer the checks that have no switch.
brimwater_emulator_part(dosbox ${DOSBOX_SOURCE}
  DEPENDS sdl_net_ext
  PATCH_COMMAND touch -r configure.ac acinclude.m4
    COMMAND ln -sfn ${EMULATOR_PREFIX} <BINARY_DIR>/sdl-prefix
    COMMAND mkdir -p <BINARY_DIR>/src COMMAND ln -sfn ${EMULATOR_PREFIX} <BINARY_DIR>/src/sdl-prefix
  CONFIGURE_COMMAND ${_configure} CC=${_cc} CXX=${_cxx}
    "LDFLAGS=${_ldflags} -static-libgcc -static-libstdc++"
    "LIBS=-Wl,-Bstatic,-lstdc++,-lwinpthread,-Bdynamic"
    ${_sdl_config} --disable-opengl --disable-debug --disable-alsa-midi
    --enable-dynamic-core --enable-dynamic-x86 --enable-fpu --enable-fpu-x86
    --enable-unaligned-memory --disable-core-inline
    ac_cv_header_png_h=no ac_cv_lib_png_png_get_io_ptr=no
    ac_cv_header_SDL_sound_h=no ac_cv_lib_SDL_sound_Sound_Init=no ac_cv_lib_SDL_sound_Sound_Seek=no
    ac_cv_lib_X11_main=no ac_cv_header_X11_XKBlib_h=no
    ac_cv_header_ddraw_h=yes ac_cv_header_sys_mman_h=no
  BUILD_COMMAND ${_env} make -j${_cores}
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${EMULATOR_DIR}/dosbox/build/src/dosbox.exe
)

# The three files as the kit carries them.
set(BRIMWATER_EMULATOR_EXE ${EMULATOR_DIR}/DOSBox.exe)
set(BRIMWATER_SDL_DLL ${EMULATOR_DIR}/SDL.dll)
set(BRIMWATER_SDL_NET_DLL ${EMULATOR_DIR}/SDL_net.dll)
add_custom_command(
  OUTPUT ${BRIMWATER_EMULATOR_EXE} ${BRIMWATER_SDL_DLL} ${BRIMWATER_SDL_NET_DLL}
  COMMAND ${CMAKE_COMMAND} -E copy ${EMULATOR_DIR}/dosbox/build/src/dosbox.exe ${BRIMWATER_EMULATOR_EXE}
  COMMAND ${CMAKE_COMMAND} -E copy ${EMULATOR_PREFIX}/bin/SDL.dll ${BRIMWATER_SDL_DLL}
  COMMAND ${CMAKE_COMMAND} -E copy ${EMULATOR_PREFIX}/bin/SDL_net.dll ${BRIMWATER_SDL_NET_DLL}
  DEPENDS dosbox_ext ${EMULATOR_DIR}/dosbox/build/src/dosbox.exe
          ${EMULATOR_PREFIX}/bin/SDL.dll ${EMULATOR_PREFIX}/bin/SDL_net.dll
  COMMENT "Placing DOSBox.exe, SDL.dll and SDL_net.dll")
add_custom_target(emulator DEPENDS ${BRIMWATER_EMULATOR_EXE} ${BRIMWATER_SDL_DLL} ${BRIMWATER_SDL_NET_DLL})
