# libarchive, cross-built from Debian's source package (security patches
# applied) as a static library with only the zip reader and zlib. It cannot
# be add_subdirectory'd (it uses CMAKE_BINARY_DIR), hence ExternalProject.
include(ExternalProject)

file(GLOB _libarchive_candidates ${BRIMWATER_DEBIAN_SOURCES}/libarchive-src/libarchive-*/CMakeLists.txt)
# The newest version last: 3.10 after 3.9.
list(SORT _libarchive_candidates COMPARE NATURAL)
list(LENGTH _libarchive_candidates _n)
if(_n EQUAL 0)
  message(FATAL_ERROR "libarchive sources not found: run scripts/install-deps.sh")
endif()
list(GET _libarchive_candidates -1 _libarchive_cmakelists)
get_filename_component(LIBARCHIVE_SOURCE_DIR ${_libarchive_cmakelists} DIRECTORY CACHE)

set(_la_build ${CMAKE_BINARY_DIR}/libarchive-build)
set(_la_lib ${_la_build}/libarchive/libarchive_static.a)

ExternalProject_Add(libarchive_ext
  SOURCE_DIR ${LIBARCHIVE_SOURCE_DIR}
  BINARY_DIR ${_la_build}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    # Neither the sources' path nor this build folder's in the objects.
    "-DCMAKE_C_FLAGS=-ffile-prefix-map=${LIBARCHIVE_SOURCE_DIR}/=libarchive/ -ffile-prefix-map=${_la_build}/=libarchive-build/"
    -DENABLE_ZLIB=ON -DZLIB_USE_STATIC_LIBS=ON
    -DENABLE_BZip2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_LZ4=OFF
    -DENABLE_LZO=OFF -DENABLE_LIBB2=OFF -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF
    -DENABLE_NETTLE=OFF -DENABLE_CNG=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF
    -DENABLE_PCREPOSIX=OFF -DPOSIX_REGEX_LIB=NONE -DENABLE_LIBGCC=OFF
    -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_ICONV=OFF
    -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF
    -DENABLE_TEST=OFF -DBUILD_TESTING=OFF -DWINDOWS_VERSION=WIN7
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${_la_build} --target archive_static
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${_la_lib}
)

add_library(libarchive_static STATIC IMPORTED GLOBAL)
set_target_properties(libarchive_static PROPERTIES IMPORTED_LOCATION ${_la_lib})
target_include_directories(libarchive_static INTERFACE ${LIBARCHIVE_SOURCE_DIR}/libarchive)
target_compile_definitions(libarchive_static INTERFACE LIBARCHIVE_STATIC)
# zlib for the target, the static library by name: the import library would
# make the programs need zlib1.dll.
find_library(BRIMWATER_ZLIB NAMES libz.a REQUIRED)
target_link_libraries(libarchive_static INTERFACE ${BRIMWATER_ZLIB})
add_dependencies(libarchive_static libarchive_ext)
