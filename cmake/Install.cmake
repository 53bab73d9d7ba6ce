# What `make install` puts on the system, and `make uninstall` takes away.
include(GNUInstallDirs)

set(KORVANI_APP_ID example.trelvane.korvani)

install(TARGETS korvani RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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

# Removes what the last install put down, as listed in its manifest.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_CURRENT_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/Uninstall.cmake
  VERBATIM)
