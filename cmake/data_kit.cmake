# brimwater_pack_kit(ARCHIVE STAGED KIT DEFAULTS_FILE [DEPENDS files or targets...])
# Lays out KIT (a folder holding Quillmar/) afresh in STAGED, adds what
# DEFAULTS_FILE lists where the kit lacks it (tools/stage_kit.py), and packs
# STAGED into ARCHIVE (tools/pack_data.py), which refuses a kit the
# installer could not install whole.
set(BRIMWATER_KIT_TOOLS ${CMAKE_CURRENT_LIST_DIR}/../tools)
set(BRIMWATER_KIT_LAYOUT ${CMAKE_CURRENT_LIST_DIR}/../payloads/data_layout.h)
function(brimwater_pack_kit archive staged kit defaults_file)
  cmake_parse_arguments(K "" "" "DEPENDS" ${ARGN})
  # Which kit is packed, in a file that changes only when the choice does:
  # a switch to a kit whose files are all older than the archive packs too.
  set(choice ${staged}-choice.txt)
  file(WRITE ${choice}.in "${kit}\n")
  configure_file(${choice}.in ${choice} COPYONLY)
  file(GLOB_RECURSE kit_files CONFIGURE_DEPENDS ${kit}/Quillmar/*)
  add_custom_command(OUTPUT ${archive}
    # No archive while packing: a refused kit leaves none behind, so the
    # next build packs again whatever kit it is then given.
    COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
    COMMAND ${BRIMWATER_PYTHON} ${BRIMWATER_KIT_TOOLS}/stage_kit.py ${staged} ${kit} ${defaults_file}
    COMMAND ${BRIMWATER_PYTHON} ${BRIMWATER_KIT_TOOLS}/pack_data.py --out ${archive} ${staged}
    DEPENDS ${BRIMWATER_KIT_TOOLS}/stage_kit.py ${BRIMWATER_KIT_TOOLS}/pack_data.py
            ${BRIMWATER_KIT_LAYOUT} ${kit_files} ${defaults_file} ${choice} ${K_DEPENDS}
    COMMENT "Laying out and packing the data folder")
endfunction()
