# The Windows installer's script (installer.nsi.in), configured from the
# project's version and description and the facts of the programs' resources
# (resources.cmake: the product, the publisher, the icon);
# packaging/windows/make_installer.sh makes the installer with it from the
# zip's folder (tools/build_windows.sh); and the screensaver's stand-in.
set(INSTALLER_FILE korvel-${PROJECT_VERSION}-setup.exe)
set(INSTALLER_PRODUCT ${RESOURCE_PRODUCT})
configure_file(${CMAKE_CURRENT_LIST_DIR}/installer.nsi.in ${CMAKE_BINARY_DIR}/installer/korvel.nsi @ONLY)
file(WRITE ${CMAKE_BINARY_DIR}/installer/name.txt "${INSTALLER_FILE}\n")

# What the installer puts in the system's folder for the screensaver: the stand-in
# (machine/platform/windows/saver_stand_in.cpp) that starts korvel.scr in the program's folder,
# with the same resources (string 1: its name in the screen saver settings' list).
add_executable(saver_stand_in ${PROJECT_SOURCE_DIR}/machine/platform/windows/saver_stand_in.cpp
  ${PROJECT_SOURCE_DIR}/machine/platform/windows/child_program.cpp)
set_target_properties(saver_stand_in PROPERTIES OUTPUT_NAME korvel SUFFIX .scr WIN32_EXECUTABLE TRUE
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/installer)
intro_windows_resources(saver_stand_in korvel.scr "${PROJECT_DESCRIPTION} (the screensaver)"
  "STRINGTABLE { 1, \"${RESOURCE_PRODUCT}\" }")
