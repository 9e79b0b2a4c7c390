# What `cmake --install` puts under the prefix, and the Debian package built from the same rules.
# Only the two programs, their manual pages, the README and an example Config.toml are
# installed: tests, benchmarks, fuzzers and every other executable have no install rule, and
# the install test holds the file list to exactly this.
include(GNUInstallDirs)

install(TARGETS zentrivox-tui2 zentrivox-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Generated files are compressed the way Debian ships them (-n: no name or time stamp inside,
# so the same source gives the same bytes); man reads them as they are.
function(zx_gzip_copy source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND gzip -9nkf ${source}
                     DEPENDS ${source}
                     VERBATIM)
endfunction()

set(zx_man_pages)
foreach(program zentrivox-tui2 zentrivox-sim)
  set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${program}.1.in ${page} @ONLY)
  zx_gzip_copy(${page} ${page}.gz)
  list(APPEND zx_man_pages ${page}.gz)
endforeach()
add_custom_target(man-pages ALL DEPENDS ${zx_man_pages})
install(FILES ${zx_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/Config.example.toml DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME Config.toml)

# The Debian package. Its version is the project's; its Depends come from the binaries
# (dpkg-shlibdeps), so a new library dependency can never be forgotten there.
set(ZX_PACKAGE_MAINTAINER "zentrivox-tui2 maintainers <maintainers@zentrivox.example>"
    CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")

# A Debian package also needs its copyright file and changelog; they belong to the package
# only, not to a plain `cmake --install`.
string(TIMESTAMP ZX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
               ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
zx_gzip_copy(${PROJECT_BINARY_DIR}/debian/changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)
add_custom_target(debian-changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
              ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terminal client for simulated Zentrivox markets")
# Lines of at most 80 columns, as Debian asks of a description.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "A full-screen terminal client for the Zentrivox simulated-markets platform:\n"
       "live asset list, ten-level order book with depth bars, a mid-price chart with\n"
       "zoom, asset reference data, the user's portfolio and fills, private arenas,\n"
       "and a kill switch that cancels all of the user's resting orders on one asset.\n"
       "It never places orders.\n"
       "\n"
       "The package also holds zentrivox-sim, a local stand-in for the platform to try\n"
       "the client with.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Whatever the umask of whoever builds the package.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Everything a plain install gets, plus the Debian-only component.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
include(CPack)

if(ZX_BUILD_TESTS)
  add_test(NAME install.layout COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/install_test.sh)
  set_tests_properties(install.layout PROPERTIES
    ENVIRONMENT "ZX_BIN_DIR=${PROJECT_BINARY_DIR}"
    TIMEOUT 120)
endif()
