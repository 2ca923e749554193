# Installation: the programs in a program folder of their own (KelboIE and
# renova read st.dat and Beta.ini beside themselves, and renova updates that
# folder), a launcher on the PATH, the desktop entry, icons and AppStream data.
include(GNUInstallDirs)

set(KELBO_INSTALL_PROGRAM_DIR "lib/kelboie" CACHE STRING
  "The program folder, relative to the installation prefix")
set(KELBO_SETTINGS_FILE "" CACHE FILEPATH
  "The operator's st.dat to install beside the browser (default: the sandbox's)")

# The installed release is the one the update server offers (the sandbox's by
# default), so an installed browser does not hand off at its first start.
file(STRINGS ${PROJECT_SOURCE_DIR}/sandbox/data/update/Beta.txt sandbox_release LIMIT_COUNT 2)
list(GET sandbox_release 0 sandbox_release_version)
list(GET sandbox_release 1 sandbox_release_date)
set(KELBO_RELEASE_VERSION "${sandbox_release_version}" CACHE STRING
  "Version text of the installed release (Beta.ini v)")
set(KELBO_RELEASE_DATE "${sandbox_release_date}" CACHE STRING
  "Release date of the installed release, YYYY-M-D (Beta.ini t)")
if(NOT KELBO_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9]?)-([0-9][0-9]?)$")
  message(FATAL_ERROR "KELBO_RELEASE_DATE must be YYYY-M-D, not '${KELBO_RELEASE_DATE}'")
endif()
# The same day as YYYY-MM-DD and as a Debian changelog date.
string(REGEX REPLACE "^0*([0-9]+)-0*([0-9]+)-0*([0-9]+)$" "\\1;\\2;\\3" release_day
  "${KELBO_RELEASE_DATE}")
list(GET release_day 0 release_year)
list(GET release_day 1 release_month)
list(GET release_day 2 release_dom)
foreach(part release_month release_dom)
  if(${part} LESS 10)
    set(${part} "0${${part}}")
  endif()
endforeach()
set(KELBO_RELEASE_ISO_DATE "${release_year}-${release_month}-${release_dom}")
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR month_index "${release_month} - 1")
list(GET month_names ${month_index} month_name)
set(KELBO_RELEASE_RFC_DATE "${release_dom} ${month_name} ${release_year} 00:00:00 +0000")

set(install_staging ${PROJECT_BINARY_DIR}/install)
file(MAKE_DIRECTORY ${install_staging})
# Beta.ini as renova writes it, by the same code (the release module).
add_custom_command(
  OUTPUT ${install_staging}/Beta.ini ${install_staging}/renova.release
  COMMAND ${CMAKE_COMMAND} -E rm -f ${install_staging}/Beta.ini ${install_staging}/renova.release
  COMMAND kelbo-tool version-record --out ${install_staging}/Beta.ini
          --version ${KELBO_RELEASE_VERSION} --time ${KELBO_RELEASE_DATE}
          --release ${KELBO_RELEASE_NUMBER}
  DEPENDS kelbo-tool
  VERBATIM
  COMMENT "Writing the installed release's Beta.ini")
add_custom_target(kelbo_version_record ALL DEPENDS ${install_staging}/Beta.ini)
configure_file(${PROJECT_SOURCE_DIR}/packaging/com.kelbo.kelboie.metainfo.xml.in
  ${install_staging}/com.kelbo.kelboie.metainfo.xml @ONLY)
# The launcher: a relative link, so the tree can be unpacked anywhere.
file(RELATIVE_PATH launcher_target /${CMAKE_INSTALL_BINDIR} /${KELBO_INSTALL_PROGRAM_DIR}/KelboIE)
file(CREATE_LINK ${launcher_target} ${install_staging}/kelboie SYMBOLIC)

if(KELBO_SETTINGS_FILE)
  set(installed_settings ${KELBO_SETTINGS_FILE})
else()
  set(installed_settings ${PROJECT_BINARY_DIR}/sandbox/data/settings/st.dat)
endif()

install(TARGETS KelboIE renova DESTINATION ${KELBO_INSTALL_PROGRAM_DIR})
install(FILES ${installed_settings} DESTINATION ${KELBO_INSTALL_PROGRAM_DIR} RENAME st.dat)
install(FILES ${install_staging}/Beta.ini ${install_staging}/renova.release
  DESTINATION ${KELBO_INSTALL_PROGRAM_DIR})
install(FILES ${install_staging}/kelboie DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/com.kelbo.kelboie.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${install_staging}/com.kelbo.kelboie.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# Manual page and the documents a Debian package carries; gzip -n keeps the
# packages the same from build to build.
set(KELBO_PACKAGE_MAINTAINER "Kelbo <support@kelbo.com>" CACHE STRING
  "Maintainer named in the packages")
set(KELBO_DEB_VERSION "${PROJECT_VERSION}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${install_staging}/changelog @ONLY)
find_program(KELBO_GZIP gzip REQUIRED)
foreach(doc ${install_staging}/changelog ${PROJECT_SOURCE_DIR}/packaging/kelboie.1)
  get_filename_component(doc_name ${doc} NAME)
  execute_process(COMMAND ${KELBO_GZIP} -9nc ${doc}
    OUTPUT_FILE ${install_staging}/${doc_name}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_SOURCE_DIR}/packaging/kelboie.1
  ${PROJECT_SOURCE_DIR}/packaging/com.kelbo.kelboie.metainfo.xml.in
  ${PROJECT_SOURCE_DIR}/sandbox/data/update/Beta.txt)
install(FILES ${install_staging}/kelboie.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${install_staging}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelboie)
