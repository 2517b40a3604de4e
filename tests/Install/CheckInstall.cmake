# Installs the build tree into a prefix of its own and checks that it holds what a desktop needs: the
# program, the desktop entry and the icon it names at every size, the AppStream metainfo and the
# manual page; then that the desktop's own validators accept the entry and the metainfo. Without the
# validators (desktop-file-utils, appstream) the files are still checked and the test reports a skip.
# cmake -DBUILD_DIR=<build tree> -DPREFIX=<empty folder> -P CheckInstall.cmake

set(id org.tolva.Tolva)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${errors}")
endif()

function(expect_file path)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endfunction()

expect_file(bin/Tolva)
expect_file(share/applications/${id}.desktop)
expect_file(share/metainfo/${id}.metainfo.xml)
expect_file(share/man/man1/tolva.1)

# The entry names the icon that is installed, and the window class the program's windows have.
file(STRINGS "${PREFIX}/share/applications/${id}.desktop" icon REGEX "^Icon=")
file(STRINGS "${PREFIX}/share/applications/${id}.desktop" window_class REGEX "^StartupWMClass=")
if(NOT icon STREQUAL "Icon=${id}")
  message(FATAL_ERROR "the desktop entry names the icon '${icon}', not ${id}")
endif()
if(NOT window_class STREQUAL "StartupWMClass=Tolva")
  message(FATAL_ERROR "the desktop entry's window class is '${window_class}', not the application's name Tolva")
endif()
file(STRINGS "${PREFIX}/share/metainfo/${id}.metainfo.xml" launchable REGEX "<launchable")
if(NOT launchable MATCHES ">${id}\\.desktop<")
  message(FATAL_ERROR "the metainfo launches '${launchable}', not ${id}.desktop")
endif()

expect_file(share/icons/hicolor/scalable/apps/${id}.svg)
foreach(size 16 22 24 32 48 64 128 256 512)
  set(png "share/icons/hicolor/${size}x${size}/apps/${id}.png")
  expect_file(${png})
  # A PNG's header holds its width and height as the 17th to 24th bytes.
  file(READ "${PREFIX}/${png}" header HEX LIMIT 24)
  string(SUBSTRING "${header}" 32 8 width)
  string(SUBSTRING "${header}" 40 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  if(NOT width EQUAL size OR NOT height EQUAL size)
    message(FATAL_ERROR "${png} is ${width}x${height}")
  endif()
endforeach()

set(missing)
find_program(desktop_file_validate desktop-file-validate)
if(desktop_file_validate)
  execute_process(COMMAND "${desktop_file_validate}" "${PREFIX}/share/applications/${id}.desktop"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR output MATCHES "error")
    message(FATAL_ERROR "desktop-file-validate: ${output}")
  endif()
else()
  list(APPEND missing desktop-file-validate)
endif()
find_program(appstreamcli appstreamcli)
if(appstreamcli)
  execute_process(COMMAND "${appstreamcli}" validate --no-net "${PREFIX}/share/metainfo/${id}.metainfo.xml"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate: ${output}")
  endif()
else()
  list(APPEND missing appstreamcli)
endif()
file(REMOVE_RECURSE "${PREFIX}")
if(missing)
  message(STATUS "validators missing: ${missing}")
endif()
