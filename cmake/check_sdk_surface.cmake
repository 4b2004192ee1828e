# Fails when plug-in code (ROOT, the sources folder) reaches past the host SDK's surface:
# a header only the stand-in host has, or the stand-in's internal corner storage.
# Windows calls come through <windows.h>, never through the stand-in's win/ headers.
# Run by ctest: cmake -DROOT=<sources> -P check_sdk_surface.cmake
set(STAND_IN_ONLY "host[a-z0-9_]*\\.h" "mncorners\\.h" "chunkstream\\.h" "scenefile\\.h"
    "win/[a-z]+\\.h" "maxscript/kernel/args\\.h" "maxscript/kernel/primitives\\.h")
file(GLOB_RECURSE files ${ROOT}/*.h ${ROOT}/*.cpp)
set(found "")
foreach(f ${files})
  file(STRINGS ${f} lines REGEX "#include|MNCornerList")
  foreach(line ${lines})
    foreach(h ${STAND_IN_ONLY})
      if(line MATCHES "#include[ \t]*[\"<]${h}[\">]")
        string(APPEND found "\n  ${f}: ${line}")
      endif()
    endforeach()
    if(line MATCHES "MNCornerList")
      string(APPEND found "\n  ${f}: ${line}")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "plug-in code uses the stand-in host beyond the SDK:${found}")
endif()
list(LENGTH files count)
message(STATUS "${count} files of plug-in code use only the SDK's headers")
