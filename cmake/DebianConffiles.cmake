# A CPack pre-build script: every file the install rules put under /etc is a
# configuration file of the package (Debian policy), kept on removal and
# removed on purge. Writes the control file named in CONFFILES_PATH.
file(GLOB_RECURSE etc_files LIST_DIRECTORIES false RELATIVE "${CPACK_TEMPORARY_DIRECTORY}"
     "${CPACK_TEMPORARY_DIRECTORY}/etc/*")
list(SORT etc_files)
set(conffiles "")
foreach(file IN LISTS etc_files)
  string(APPEND conffiles "/${file}\n")
endforeach()
file(WRITE "${CPACK_KORVANI_CONFFILES}" "${conffiles}")
message(STATUS "conffiles: ${etc_files}")
