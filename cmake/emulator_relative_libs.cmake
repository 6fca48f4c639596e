# cmake -DPREFIX=<folder> -P emulator_relative_libs.cmake
# After each install into the emulator's prefix: the later links find the
# prefix's libraries through a relative link named sdl-prefix in their own
# folders. The linker orders a program's imports by the paths of the
# libraries they come from, and an absolute path of the build folder would
# place them before or after the system's by where the build happens to be.
# libtool turns a relative -L and the .la files' paths absolute, so
# sdl-config hands the path and SDL's libraries to the linker past it.
file(GLOB la_files ${PREFIX}/lib/*.la)
if(la_files)
  file(REMOVE ${la_files})
endif()
set(config ${PREFIX}/bin/sdl-config)
file(READ ${config} text)
string(REPLACE "echo -L\${exec_prefix}/lib  -lmingw32 -lSDLmain -lSDL "
       "echo -lmingw32 -Wl,-Lsdl-prefix/lib,-lSDLmain,-lSDL " text "${text}")
if(NOT text MATCHES "-Wl,-Lsdl-prefix/lib")
  message(FATAL_ERROR "${config}: its --libs line is not the one expected")
endif()
file(WRITE ${config} "${text}")
