# Installation of the whole suite under one prefix: the C interface (headers,
# library, pkg-config file and CMake package), the driver and platform modules,
# the two controls, the two programs with their help pages, and the tools.
# Included from the end of the root CMakeLists.txt.
#
#   cmake --install build --prefix /opt/vek
#   /opt/vek/bin/vek-register        # registers the modules in the user's state
#   /opt/vek/bin/vek-uninstall       # unregisters them and removes what the install wrote
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Installed binaries find each other through paths relative to themselves.
set(VEK_INSTALL_LIBRARIES quvek_64 vek_com vek_ivicshared vek_sys vek_registry)
set(VEK_INSTALL_MODULES vek_visa vek_iviconfigstore QuelmorVek Tabrel Glimra)
set(VEK_INSTALL_TOOLS regsvr iviconfig vekload Trellan Cobbet)

foreach(target IN LISTS VEK_INSTALL_LIBRARIES VEK_INSTALL_MODULES)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endforeach()

file(RELATIVE_PATH VEK_BIN_TO_LIB ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
foreach(target IN LISTS VEK_INSTALL_TOOLS)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${VEK_BIN_TO_LIB}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# The programs open their help pages from the folder help beside them.
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/help/ DESTINATION ${CMAKE_INSTALL_BINDIR}/help
        FILES_MATCHING PATTERN "*.html")

# quvek.h includes the VISA type header from its own folder.
install(FILES ${PROJECT_SOURCE_DIR}/ivic/include/quvek.h ${PROJECT_SOURCE_DIR}/platform/ivi/include/ivi/visatype.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# Registration from the installed prefix: the script finds the modules next
# to itself, whatever the prefix is.
configure_file(${PROJECT_SOURCE_DIR}/cmake/vek-register.in ${CMAKE_BINARY_DIR}/install/vek-register @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(PROGRAMS ${CMAKE_BINARY_DIR}/install/vek-register DESTINATION ${CMAKE_INSTALL_BINDIR})

# Uninstall: the script removes the files listed in the prefix's own record of
# the install (written last, below), after unregistering the modules.
file(RELATIVE_PATH VEK_BIN_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" VEK_BIN_TO_PREFIX "${VEK_BIN_TO_PREFIX}")
set(VEK_INSTALL_RECORD ${CMAKE_INSTALL_DATADIR}/vek/installed-files)
configure_file(${PROJECT_SOURCE_DIR}/cmake/vek-uninstall.in ${CMAKE_BINARY_DIR}/install/vek-uninstall @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(PROGRAMS ${CMAKE_BINARY_DIR}/install/vek-uninstall DESTINATION ${CMAKE_INSTALL_BINDIR})

# pkg-config: the prefix is computed from the file's own place at look-up time.
file(RELATIVE_PATH VEK_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" VEK_PC_TO_PREFIX "${VEK_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/quvek_64.pc.in ${CMAKE_BINARY_DIR}/install/quvek_64.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/quvek_64.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# CMake package: find_package(quvek_64) gives the imported target quvek_64::quvek_64.
set(VEK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quvek_64)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/quvek_64Config.cmake.in
  ${CMAKE_BINARY_DIR}/install/quvek_64Config.cmake
  INSTALL_DESTINATION ${VEK_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/quvek_64ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/install/quvek_64Config.cmake ${CMAKE_BINARY_DIR}/install/quvek_64ConfigVersion.cmake
        DESTINATION ${VEK_CMAKE_DIR})

# Last: the record of every file this install wrote, relative to the prefix,
# for vek-uninstall. (Included after every add_subdirectory, so it runs last.)
set(vek_record_code [[
  # A prefix given relative is taken from the folder the install runs in, as
  # the install's own rules do.
  get_filename_component(vek_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  set(vek_record "${vek_root}/__VEK_RECORD__")
  set(vek_lines "")
  foreach(vek_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    get_filename_component(vek_file "${vek_file}" ABSOLUTE)
    file(RELATIVE_PATH vek_relative "${vek_root}" "${vek_file}")
    string(APPEND vek_lines "${vek_relative}\n")
  endforeach()
  message(STATUS "Installing: ${vek_record}")
  file(WRITE "${vek_record}" "${vek_lines}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${vek_record}")
]])
string(REPLACE "__VEK_RECORD__" "${VEK_INSTALL_RECORD}" vek_record_code "${vek_record_code}")
install(CODE "${vek_record_code}")
