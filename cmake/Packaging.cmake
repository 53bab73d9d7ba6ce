# `make package`: a Debian package holding everything the install() rules of
# the whole tree install. Included last, once every rule is known.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvani)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Trelvane")
set(CPACK_PACKAGE_CONTACT "Trelvane <korvani@trelvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ad-free player for one video-sharing site")
set(CPACK_PACKAGE_DESCRIPTION
    "Korvani lists the episodes of a video page of the site and plays them in a plain window, without the site's cluttered pages.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.trelvane.example/")
# The libraries the executable links (and the web engine's helper process)
# are found by dpkg-shlibdeps; what Qt loads at run time is not: the SVG icon
# engine, Qt's Chinese translations and a font that draws Chinese.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6svg6, qt6-translations-l10n, fonts-noto-cjk | fonts-wqy-zenhei | fonts-wqy-microhei, hicolor-icon-theme")
# The platform plugin for Wayland sessions; X11's comes with Qt's GUI library.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")

# Files under /etc are configuration files; the list is made from what was staged.
set(CPACK_KORVANI_CONFFILES ${CMAKE_CURRENT_BINARY_DIR}/debian/conffiles)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/DebianConffiles.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CPACK_KORVANI_CONFFILES})

include(CPack)
