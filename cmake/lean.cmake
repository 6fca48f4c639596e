# The size options of the shipped programs (installer and saver), in one
# place. Measured on each program:
#  - -Os instead of -O3;
#  - no exceptions, unwind tables or run-time type information: nothing here
#    throws, catches or asks an object its type;
#  - every function in its own section, dropped at link time when unused
#    (data sections too would make the saver larger);
#  - _GLIBCXX_ASSERTIONS: the library's checks, which also turn off its
#    extern templates, so only the string members the code calls are built
#    into it instead of the library's whole string and wide-string objects;
#  - terse_runtime.cpp in place of the library's throw helpers, assertion
#    handler, operator new and verbose terminate handler, which pull in the
#    exception machinery, the unwinder and the demangler.
set(BRIMWATER_LEAN_COMPILE_OPTIONS -Os -fno-exceptions -fno-asynchronous-unwind-tables
    $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>
    -ffunction-sections -D_GLIBCXX_ASSERTIONS)
set(BRIMWATER_LEAN_LINK_OPTIONS -Wl,--gc-sections)

add_library(terse_runtime OBJECT ${CMAKE_SOURCE_DIR}/platform/terse_runtime.cpp)
target_compile_options(terse_runtime PRIVATE ${BRIMWATER_LEAN_COMPILE_OPTIONS})

# brimwater_lean(targets...): the options for the shipped programs and the
# libraries they are built from; the programs also get the terse runtime.
# Tests link the same libraries but keep exceptions of their own.
function(brimwater_lean)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE ${BRIMWATER_LEAN_COMPILE_OPTIONS})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE ${BRIMWATER_LEAN_LINK_OPTIONS})
      target_link_libraries(${target} PRIVATE terse_runtime)
    endif()
  endforeach()
endfunction()
