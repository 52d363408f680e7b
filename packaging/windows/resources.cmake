# The Windows programs' resources, compiled by mingw-w64's windres: the icon,
# made at build time from the desktop's PNG icons (make_icon.sh); a manifest
# (program.manifest.in); and the version information (program.rc.in), both
# configured from the project's version and description and the copyright
# line of COPYING, so that none of them is written twice.
#   intro_windows_resources(TARGET FILE DESCRIPTION [MORE])
# MORE: further resource statements for that program (the screensaver's name).
set(RESOURCE_ROOT ${PROJECT_SOURCE_DIR})
# The product's name as Windows shows it (Properties, the installer, Apps & features).
set(RESOURCE_PRODUCT KORVEL)
set(RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources)
set(RESOURCE_ICON ${RESOURCE_DIR}/korvel.ico)
set(RESOURCE_MANIFEST ${RESOURCE_DIR}/korvel.manifest)
set(RESOURCE_PNGS)
foreach(size 48 64 128 256)
  list(APPEND RESOURCE_PNGS ${RESOURCE_ROOT}/machine/window/desktop/icons/korvel-${size}.png)
endforeach()
add_custom_command(OUTPUT ${RESOURCE_ICON}
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/make_icon.sh ${RESOURCE_ICON} ${RESOURCE_PNGS}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_icon.sh ${RESOURCE_PNGS}
  COMMENT "Making the programs' icon")
file(STRINGS ${RESOURCE_ROOT}/COPYING RESOURCE_COPYRIGHT LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\([cC]\\) [0-9, -]+ " "" RESOURCE_COMPANY "${RESOURCE_COPYRIGHT}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/program.manifest.in ${RESOURCE_MANIFEST} @ONLY)
set(RESOURCE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/program.rc.in)

# windres is run here rather than as CMake's RC language, which would hand it the C++ compiler's options.
function(intro_windows_resources target file description)
  get_filename_component(RESOURCE_NAME ${file} NAME_WE)
  set(RESOURCE_FILE ${file})
  set(RESOURCE_DESCRIPTION ${description})
  set(RESOURCE_EXTRA "${ARGN}")
  set(rc ${RESOURCE_DIR}/${target}.rc)
  configure_file(${RESOURCE_TEMPLATE} ${rc} @ONLY)
  add_custom_command(OUTPUT ${rc}.obj
    COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${rc} -o ${rc}.obj
    DEPENDS ${rc} ${RESOURCE_ICON} ${RESOURCE_MANIFEST}
    COMMENT "Compiling the resources of ${file}")
  target_sources(${target} PRIVATE ${rc}.obj)
endfunction()
