# Writes the desktop entry at install time, when the prefix the program goes to is known. The
# program's path is quoted as the desktop entry rules ask, so no character in it changes what runs.
set(program "${CMAKE_INSTALL_PREFIX}/${QUORVEL_INSTALL_DIR}/desktop_host")
string(REPLACE "\\" "\\\\" quoted "${program}")
foreach(special "\"" "`" "$")
  string(REPLACE "${special}" "\\${special}" quoted "${quoted}")
endforeach()
string(REPLACE "%" "%%" quoted "${quoted}")
# Then escaped once more as a string value.
string(REPLACE "\\" "\\\\" quoted "${quoted}")
set(QUORVEL_DESKTOP_EXEC "\"${quoted}\"")
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${QUORVEL_APPLICATIONS_DIR}/app.quorvel.linux.desktop")
configure_file("${QUORVEL_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
message(STATUS "Installing: ${entry}")
