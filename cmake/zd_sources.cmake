# zd_sources(): the one way a folder hands its sources to the libraries.
#
#   zd_sources(
#     PORTABLE      file...   # -> zd_core: the portable core, never windows.h
#     APP           file...   # -> zd_windows: the program's windows, its shell
#                             #    and its resource script, which the program
#                             #    and the window tests link (Windows builds only)
#     PROGRAM       file...   # -> zd_app: the program's entry point alone
#                             #    (Windows builds only)
#     ADAPTER_WIN32 file...   # -> zd_win32: the Win32 adapters of the ports
#                             #    (Windows builds only)
#     ADAPTER_POSIX file...   # -> zd_posix: the POSIX adapter (native builds only)
#   )
#
# Files are named relative to the calling folder, one by one: a new file
# builds only once it is listed, in the part it belongs to. A part that
# this build does not have (APP, PROGRAM and ADAPTER_WIN32 natively, ADAPTER_POSIX
# for Windows) is left out; a listed file that does not exist stops the
# configuration. A folder may call it more than once.
#
# Example, a folder with its logic and its window:
#
#   zd_sources(
#     PORTABLE repair.cpp
#     APP      repair_window.cpp)
function(zd_sources)
  cmake_parse_arguments(PARSE_ARGV 0 ZD "" "" "PORTABLE;APP;PROGRAM;ADAPTER_WIN32;ADAPTER_POSIX")
  if(ZD_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zd_sources: not in a part (PORTABLE, APP, PROGRAM, ADAPTER_WIN32, ADAPTER_POSIX): ${ZD_UNPARSED_ARGUMENTS}")
  endif()
  set(parts PORTABLE zd_core)
  if(WIN32)
    list(APPEND parts APP zd_windows PROGRAM zd_app ADAPTER_WIN32 zd_win32)
  else()
    list(APPEND parts ADAPTER_POSIX zd_posix)
  endif()
  while(parts)
    list(POP_FRONT parts part target)
    set(files)
    foreach(file IN LISTS ZD_${part})
      get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      if(NOT EXISTS ${path})
        message(FATAL_ERROR "zd_sources: ${path} (listed in ${part}) does not exist")
      endif()
      list(APPEND files ${path})
    endforeach()
    if(files)
      target_sources(${target} PRIVATE ${files})
    endif()
  endwhile()
endfunction()
