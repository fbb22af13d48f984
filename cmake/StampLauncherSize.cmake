# Writes a source that records the size of the launcher built beside the
# client: the client takes a launcher of any other size for a damaged one.
# Usage: cmake -DLAUNCHER=<file> -DOUTPUT=<source> -P StampLauncherSize.cmake
file(SIZE "${LAUNCHER}" size)
set(text "// Generated at build time: the size of the launcher built with this client.\n#include \"ClientFiles.h\"\n\nconst std::uintmax_t kLauncherSize = ${size};\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
# Unchanged text leaves the file's time alone, so nothing is rebuilt.
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
