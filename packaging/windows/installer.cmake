# The Windows installer's script (installer.nsi.in), configured from the
# project's version and description and the facts of the programs' resources
# (resources.cmake: the product, the publisher, the icon);
# packaging/windows/make_installer.sh makes the installer with it from the
# zip's folder (tools/build_windows.sh).
set(INSTALLER_FILE korvel-${PROJECT_VERSION}-setup.exe)
set(INSTALLER_PRODUCT ${RESOURCE_PRODUCT})
configure_file(${CMAKE_CURRENT_LIST_DIR}/installer.nsi.in ${CMAKE_BINARY_DIR}/installer/korvel.nsi @ONLY)
file(WRITE ${CMAKE_BINARY_DIR}/installer/name.txt "${INSTALLER_FILE}\n")
