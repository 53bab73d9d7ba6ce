# What `make install` puts on the system, and `make uninstall` takes away.
include(GNUInstallDirs)

set(KORVANI_APP_ID example.trelvane.korvani)

install(TARGETS korvani korvani-open RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS korvani-window korvani-handover RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/korvani)
install(FILES resources/korvani.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/korvani.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME ${KORVANI_APP_ID}.metainfo.xml)
install(FILES resources/icons/korvani.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Bitmap icons for the desktops and menus that draw no SVG, and the
# extension's icons, rendered from the SVG at build time.
find_program(KORVANI_RSVG_CONVERT rsvg-convert REQUIRED)
set(korvani_svg ${PROJECT_SOURCE_DIR}/resources/icons/korvani.svg)
function(korvani_render_icon size png)
  get_filename_component(folder ${png} DIRECTORY)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${KORVANI_RSVG_CONVERT} --width ${size} --height ${size} --keep-aspect-ratio --output ${png} ${korvani_svg}
    DEPENDS ${korvani_svg}
    VERBATIM)
endfunction()
set(korvani_data_files)
foreach(size 16 22 24 32 48 64 128 256)
  set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/korvani.png)
  korvani_render_icon(${size} ${png})
  list(APPEND korvani_data_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The browser extension as the browsers load it: its sources and icons in
# one folder of the build tree (the tests load it from there too).
set(KORVANI_EXTENSION_BUILD_DIR ${PROJECT_BINARY_DIR}/extension)
file(GLOB korvani_extension_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/extension/*)
foreach(source IN LISTS korvani_extension_sources)
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${KORVANI_EXTENSION_BUILD_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${KORVANI_EXTENSION_BUILD_DIR}/${name}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND korvani_data_files ${KORVANI_EXTENSION_BUILD_DIR}/${name})
endforeach()
foreach(size 16 32 48 128)
  korvani_render_icon(${size} ${KORVANI_EXTENSION_BUILD_DIR}/icon-${size}.png)
  list(APPEND korvani_data_files ${KORVANI_EXTENSION_BUILD_DIR}/icon-${size}.png)
endforeach()
add_custom_target(korvani_data ALL DEPENDS ${korvani_data_files})

install(FILES docs/man/korvani.1 docs/man/korvani-open.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The browser extension and the native-messaging host manifests that name
# korvani-open. The extension's id follows from the "key" in its manifest.
set(KORVANI_EXTENSION_ID aenplnhcffokahngepdmngjpfcoiihli)
set(KORVANI_FIREFOX_EXTENSION_ID korvani@trelvane.example)
set(KORVANI_EXTENSION_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/korvani/extension)
install(DIRECTORY ${KORVANI_EXTENSION_BUILD_DIR}/ DESTINATION ${KORVANI_EXTENSION_INSTALL_DIR})
# Debian's browsers load every extension folder found here, each on a fresh
# profile, with no developer mode: Chromium through /etc/chromium.d/extensions,
# Firefox ESR as an extension of the system scope, by its id.
set(KORVANI_CHROMIUM_EXTENSIONS /usr/share/chromium/extensions)
set(KORVANI_FIREFOX_EXTENSIONS "/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}")
install(CODE "
  set(target \"\${CMAKE_INSTALL_PREFIX}/${KORVANI_EXTENSION_INSTALL_DIR}\")
  foreach(link \"${KORVANI_CHROMIUM_EXTENSIONS}/korvani\" \"${KORVANI_FIREFOX_EXTENSIONS}/${KORVANI_FIREFOX_EXTENSION_ID}\")
    get_filename_component(folder \"\${link}\" DIRECTORY)
    file(RELATIVE_PATH relative \"\${folder}\" \"\${target}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${folder}\")
    file(REMOVE \"\$ENV{DESTDIR}\${link}\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${link} -> \${relative}\")
    file(CREATE_LINK \"\${relative}\" \"\$ENV{DESTDIR}\${link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")
  endforeach()
")
# Debian's Chromium joins those folders with `ls -dm` (", "): the blank
# splits the list, and every folder after the first becomes a page to open.
# Sourced after that snippet, this one joins them with a plain comma.
install(FILES resources/chromium/korvani-extensions DESTINATION /etc/chromium.d)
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
