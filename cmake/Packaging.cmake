# Packages of the installed tree: a .deb, updated by the system, and a .tar.gz
# to unpack into ~/.local, where renova can update the program folder itself.
#   cpack --config build/CPackConfig.cmake -B build/packages
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME kelboie)
set(CPACK_PACKAGE_VENDOR Kelbo)
set(CPACK_PACKAGE_CONTACT "${KELBO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "tabbed shopping browser that shows the cashback of Taobao and Tmall products")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.kelbo.com/")
set(CPACK_PACKAGE_INSTALL_DIRECTORY kelboie)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The tarball holds bin/, lib/ and share/ at its top, to unpack into a prefix.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_FILE_NAME "kelboie-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis is the summary above; CPack indents these lines and marks the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "KelboIE is a tabbed web browser for shopping on Taobao and Tmall. On a
product page it looks up the item's price and commission with the Taobao
Open Platform and shows the user's cashback above the page.

This package is updated by the system: the browser does not hand off to
its own updater, renova, but says in its status line that an update is
available.")
# Libraries from dpkg-shlibdeps (which also brings the web engine's helper
# process); the fonts the pages need and Qt's Chinese texts are not linked, so
# they are recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened by name at run time, so the library scan cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n, xdg-utils")

include(CPack)

