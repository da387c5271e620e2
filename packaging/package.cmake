# The Debian package built by `make package` (cpack -G DEB): every installed component, that is
# the programs in /usr/bin, the gzipped man pages and the bash completions, in one package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME workbench-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(WORKBENCH_MAINTAINER "Workbench tools maintainers <workbench-tools@zorvik.io>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${WORKBENCH_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "version bumper, SQL/Go table generator and Go asset packer")
set(CPACK_PACKAGE_DESCRIPTION "Three small command-line tools for a developer's workstation.
version keeps a project's version number in ./VERSION and bumps it.
tablor turns a JSON description of database tables into SQL scripts and Go record packages.
stowlet packs folders of files into one generated Go source file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from dpkg-shlibdeps on the programs: libc6, libstdc++6, libgcc-s1, libicu.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# The tests build the package from this tree, check its contents and run what it holds, and
# install it into a scratch dpkg root; another installs the tree into a temporary prefix. The
# sanitizer build has no package worth checking, so it leaves them out.
if(BUILD_TESTING AND NOT WORKBENCH_SANITIZE)
  set(check ${CMAKE_CURRENT_LIST_DIR}/check_package.sh)
  set(out ${CMAKE_BINARY_DIR}/package-test)
  add_test(NAME package_build COMMAND ${check} build ${CMAKE_BINARY_DIR} ${out})
  add_test(NAME package_contents COMMAND ${check} contents ${out} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  add_test(NAME package_dpkg_install COMMAND ${check} dpkg ${out})
  add_test(NAME install_prefix COMMAND ${check} install ${CMAKE_BINARY_DIR})
  set_tests_properties(package_build PROPERTIES FIXTURES_SETUP workbench_deb)
  set_tests_properties(package_contents package_dpkg_install PROPERTIES
                       FIXTURES_REQUIRED workbench_deb)
  set_tests_properties(package_dpkg_install PROPERTIES SKIP_RETURN_CODE 77)
  # cpack and cmake --install both run the build tree's install step: one at a time.
  set_tests_properties(package_build install_prefix PROPERTIES RESOURCE_LOCK workbench_install
                                                               TIMEOUT 600)
endif()
