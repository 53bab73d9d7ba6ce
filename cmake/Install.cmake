# What `make install` puts on the system, and `make uninstall` takes away.
include(GNUInstallDirs)

set(KORVANI_APP_ID example.trelvane.korvani)

install(TARGETS korvani korvani-open RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS korvani-window RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/korvani)
install(FILES resources/korvani.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/korvani.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME ${KORVANI_APP_ID}.metainfo.xml)
install(FILES resources/icons/korvani.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Bitmap icons for the desktops and menus that draw no SVG, rendered from the
# SVG at build time.
find_program(KORVANI_RSVG_CONVERT rsvg-convert REQUIRED)
set(korvani_icon_files)
foreach(size 16 22 24 32 48 64 128 256)
  set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/korvani.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${KORVANI_RSVG_CONVERT} --width ${size} --height ${size} --keep-aspect-ratio
            --output ${png} ${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/korvani.svg
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/korvani.svg
    VERBATIM)
  list(APPEND korvani_icon_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(korvani_icons ALL DEPENDS ${korvani_icon_files})

# The browser extension and the native-messaging host manifests that name
# korvani-open. The extension's id follows from the "key" in its manifest.
set(KORVANI_EXTENSION_ID aenplnhcffokahngepdmngjpfcoiihli)
set(KORVANI_FIREFOX_EXTENSION_ID korvani@trelvane.example)
install(DIRECTORY extension/ DESTINATION ${CMAKE_INSTALL_DATADIR}/korvani/extension)
# Written at install time, when the prefix korvani-open goes to is known.
set(korvani_host_manifests ${PROJECT_BINARY_DIR}/host-manifests)
install(CODE "
  set(KORVANI_OPEN_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/korvani-open\")
  set(KORVANI_EXTENSION_ID ${KORVANI_EXTENSION_ID})
  set(KORVANI_FIREFOX_EXTENSION_ID ${KORVANI_FIREFOX_EXTENSION_ID})
  configure_file(${PROJECT_SOURCE_DIR}/handover/open/chromium-host.json.in ${korvani_host_manifests}/chromium/org.trelvane.korvani.json @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/handover/open/firefox-host.json.in ${korvani_host_manifests}/firefox/org.trelvane.korvani.json @ONLY)
")
# Where Chromium and Firefox look for system-wide hosts, outside the prefix.
install(FILES ${korvani_host_manifests}/chromium/org.trelvane.korvani.json DESTINATION /etc/chromium/native-messaging-hosts)
install(FILES ${korvani_host_manifests}/firefox/org.trelvane.korvani.json DESTINATION /usr/lib/mozilla/native-messaging-hosts)
# The desktop learns the korvani: scheme of the desktop entry; a package
# (DESTDIR set) leaves that to its own triggers.
install(CODE "
  find_program(update_desktop_database update-desktop-database)
  if(update_desktop_database AND NOT DEFINED ENV{DESTDIR})
    execute_process(COMMAND \${update_desktop_database} -q \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications)
  endif()
")

# Removes what the last install put down, as listed in its manifest.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_CURRENT_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/Uninstall.cmake
  VERBATIM)
