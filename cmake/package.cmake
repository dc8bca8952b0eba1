# The Debian package: `cpack -G DEB` in the build folder makes veltrane_<version>_<arch>.deb with the
# engine as /usr/games/veltrane (where Debian keeps its engines), the manual page in section 6 and
# the README (with the reports it links in doc/), copyright and changelog in /usr/share/doc/veltrane. Its files are an install component
# of their own, left out of a plain `cmake --install`, which keeps bin/ and share/doc/veltrane.
set(VELTRANE_DEB_COMPONENT debian)

# Debian's manual pages and changelogs are compressed for good and without a time stamp, so that the
# same sources give the same package.
find_program(GZIP_PROGRAM gzip)
function(veltrane_gzip source output)
  add_custom_command(OUTPUT ${output} COMMAND ${GZIP_PROGRAM} -9 -n -c ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()
set(VELTRANE_DEB_DIR ${CMAKE_BINARY_DIR}/debian-files)
file(MAKE_DIRECTORY ${VELTRANE_DEB_DIR})
veltrane_gzip(${CMAKE_SOURCE_DIR}/doc/veltrane.6 ${VELTRANE_DEB_DIR}/veltrane.6.gz)
veltrane_gzip(${CMAKE_SOURCE_DIR}/doc/changelog ${VELTRANE_DEB_DIR}/changelog.gz)
add_custom_target(veltrane_package_files ALL DEPENDS ${VELTRANE_DEB_DIR}/veltrane.6.gz
                                                     ${VELTRANE_DEB_DIR}/changelog.gz)

install(TARGETS veltrane RUNTIME DESTINATION games COMPONENT ${VELTRANE_DEB_COMPONENT} EXCLUDE_FROM_ALL)
install(FILES ${VELTRANE_DEB_DIR}/veltrane.6.gz DESTINATION share/man/man6
        COMPONENT ${VELTRANE_DEB_COMPONENT} EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/doc/copyright ${VELTRANE_DEB_DIR}/changelog.gz
        DESTINATION share/doc/veltrane COMPONENT ${VELTRANE_DEB_COMPONENT} EXCLUDE_FROM_ALL)
install(FILES ${VELTRANE_REPORTS} DESTINATION share/doc/veltrane/doc COMPONENT ${VELTRANE_DEB_COMPONENT}
        EXCLUDE_FROM_ALL)

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE VELTRANE_DEB_ARCH
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT VELTRANE_DEB_ARCH)
  set(VELTRANE_DEB_ARCH ${CMAKE_SYSTEM_PROCESSOR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrane)
set(CPACK_PACKAGE_VERSION ${VELTRANE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${VELTRANE_DEB_COMPONENT})
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_NAME veltrane)
set(CPACK_DEBIAN_FILE_NAME veltrane_${VELTRANE_VERSION}_${VELTRANE_DEB_ARCH}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VELTRANE_DEB_ARCH})
# A placeholder address until the project has one of its own; set it when configuring a release.
set(VELTRANE_MAINTAINER "The Veltrane developers <veltrane@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELTRANE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the libraries the binary links, found by dpkg-shlibdeps
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "UCI chess engine\n"
       "Veltrane plays and analyses chess and Chess960 for a graphical front\n"
       "end, which drives it over the UCI protocol. It searches with up to 16\n"
       "threads, reads Polyglot opening books and offers playing levels for\n"
       "people (Skill Level, or UCI_LimitStrength with UCI_Elo).")
include(CPack)
