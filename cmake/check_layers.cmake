# The layer rule: above the gates, no toolkit source or public header includes
# a header of the PC model (pc/...). Only the gate files may.
#
# Included at configure time (ke_check_layers) and run by a test as a script:
#   cmake -DKE_LAYER_DIRS=<dir;...> -DKE_LAYER_GATES=<file;...> -P check_layers.cmake
# The folders are scanned one level deep for .cpp and .h files; a violation
# stops with every offending file and line.

function(ke_check_layers dirs gates)
  set(files)
  foreach(d ${dirs})
    file(GLOB f ${d}/*.cpp ${d}/*.h)
    list(APPEND files ${f})
  endforeach()
  if(gates)
    list(REMOVE_ITEM files ${gates})
  endif()
  set(bad)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*/)?pc/")
    foreach(l ${lines})
      string(STRIP "${l}" l)
      list(APPEND bad "  ${f}: ${l}")
    endforeach()
  endforeach()
  if(bad)
    list(JOIN bad "\n" text)
    message(FATAL_ERROR "Only the gate files may include a header of the PC model; these do:\n${text}\n"
                        "Reach the machine through a gate (VidBiosCall, SyIntCall, ConInterrupt, ...).")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED KE_LAYER_DIRS)
  ke_check_layers("${KE_LAYER_DIRS}" "${KE_LAYER_GATES}")
  message(STATUS "layers: no pc/ include outside the gates")
endif()
