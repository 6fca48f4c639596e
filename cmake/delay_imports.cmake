# Delay-loaded DLLs. A static import is mapped and initialised before any of
# the program's code runs, whether the mode that runs needs it or not; a
# delay-loaded one only at its first call. The launcher's run mode draws
# nothing, so it need not pay for GDI+ and what GDI+ brings with it.
#
# brimwater_delay_imports(target dll...): the target calls each DLL through
# a delay-import library that dlltool makes from cmake/delay-imports/DLL.def
# (the functions called, with their i686 stack sizes). mingw-w64's runtime
# supplies the loader routine; it loads the DLL by bare name, so for the
# launcher, started from the system folder, that folder is searched first;
# the installer loads its delay-loaded DLL by full path before the first call.
# A function missing from the .def comes from the ordinary import library
# instead, and the DLL is statically imported again: tests/tools/test_imports.py
# checks both programs' static imports.
function(brimwater_delay_imports target)
  foreach(dll IN LISTS ARGN)
    set(def ${CMAKE_SOURCE_DIR}/cmake/delay-imports/${dll}.def)
    set(lib ${CMAKE_BINARY_DIR}/delay-imports/lib${dll}_delay.a)
    if(NOT TARGET delay_imports_${dll})
      add_custom_command(OUTPUT ${lib}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/delay-imports
        COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${def} --output-delaylib ${lib}
        DEPENDS ${def}
        COMMENT "Making the delay-import library for ${dll}.dll")
      add_custom_target(delay_imports_${dll} DEPENDS ${lib})
    endif()
    add_dependencies(${target} delay_imports_${dll})
    # Each function named as undefined: so the delay-import library, which
    # comes before the platform library on the link line, is the one that
    # serves it (not the ordinary import library after it), and so ld keeps
    # the loading stub of a function called only through its __imp_ pointer
    # (it drops it otherwise, and the pointer stays null).
    file(STRINGS ${def} functions REGEX "^[A-Za-z_][A-Za-z0-9_]*@[0-9]+$")
    foreach(function IN LISTS functions)
      target_link_options(${target} PRIVATE -Wl,--undefined=_${function})
    endforeach()
    target_link_libraries(${target} PRIVATE ${lib})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${lib})
  endforeach()
endfunction()
