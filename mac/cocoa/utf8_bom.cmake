# cmake -DIN=<file> -DOUT=<file> -P utf8_bom.cmake
# Copies a UTF-8 text file and makes sure it starts with a byte order mark: GNUstep reads a
# strings file without one in the system's 8-bit encoding, and a Mac takes it either way.
file(READ "${IN}" head LIMIT 3 HEX)
file(READ "${IN}" content)
if(head STREQUAL "efbbbf")
  set(bom "")
else()
  string(ASCII 239 187 191 bom)
endif()
file(WRITE "${OUT}" "${bom}${content}")
