# The Debian package built by `make package` (cpack -G DEB, from packaging/build_package.sh):
# every installed component, that is the programs in /usr/bin, the gzipped man pages, the bash
# completions, and the copyright file and changelog, in one package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME workbench-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(WORKBENCH_MAINTAINER "Workbench tools maintainers <workbench-tools@zorvik.io>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${WORKBENCH_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "version bumper, SQL/Go table generator and Go asset packer")
# The long description is one paragraph: apt joins its lines. Each is shown behind one blank, so
# they stay under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "Three small command-line tools for a developer's workstation.
version keeps a project's version number in ./VERSION and bumps it.
tablor turns a JSON description of database tables into SQL scripts and Go
record packages. stowlet packs folders of files into one generated Go source
file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from dpkg-shlibdeps on the programs: libc6, libstdc++6, libgcc-s1, libicu.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# /usr/share/doc/workbench-tools: the licence as a machine-readable copyright file (made from
# LICENSE) and the changelog, gzipped without name or time stamp. `make install` puts them in
# PREFIX/share/doc/workbench-tools.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REGEX REPLACE "^.*\n(Permission )" "\\1" license_text "${license_text}")
string(REGEX REPLACE "\n+$" "" license_text "${license_text}")
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text " ${license_text}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
set(changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${changelog}
                   COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh
                           ${CMAKE_CURRENT_LIST_DIR}/changelog ${changelog}
                   DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
                   COMMENT "Compressing the changelog"
                   VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog})
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT doc)

# The tests build the package as `make package` does, from two copies of the source in unlike
# folders (the packages must be identical), check its contents and run what it holds, run lintian
# on it, and install it into a scratch dpkg root; another runs make install and make uninstall.
# The sanitizer build has no package worth checking, so it leaves them out.
if(BUILD_TESTING AND NOT WORKBENCH_SANITIZE)
  set(check ${CMAKE_CURRENT_LIST_DIR}/check_package.sh)
  set(out ${CMAKE_BINARY_DIR}/package-test)
  add_test(NAME package_build COMMAND ${check} build ${PROJECT_SOURCE_DIR} ${out})
  add_test(NAME package_contents COMMAND ${check} contents ${out} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  add_test(NAME package_lintian COMMAND ${check} lintian ${out})
  add_test(NAME package_dpkg_install COMMAND ${check} dpkg ${out})
  add_test(NAME install_prefix COMMAND ${check} install ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(package_build PROPERTIES FIXTURES_SETUP workbench_deb TIMEOUT 1500)
  set_tests_properties(package_contents package_lintian package_dpkg_install PROPERTIES
                       FIXTURES_REQUIRED workbench_deb)
  set_tests_properties(package_dpkg_install PROPERTIES SKIP_RETURN_CODE 77)
  set_tests_properties(install_prefix PROPERTIES TIMEOUT 600)
endif()
