# What `cmake --install` puts under its prefix: the programs under the show's
# name, the song in their data folder, the desktop entry, icons, metainfo,
# manual page and XScreenSaver's hack and settings (machine/window/desktop/),
# the user's guide and the copyright texts.
set(CONSOLE_FONTS_DOC /usr/share/doc/console-setup-linux)
install(PROGRAMS $<TARGET_FILE:intro> DESTINATION ${INTRO_INSTALL_PROGRAMS} RENAME korvel)
install(PROGRAMS $<TARGET_FILE:intro_gated> DESTINATION ${INTRO_INSTALL_PROGRAMS} RENAME korvel-gated)
install(FILES ${CMAKE_BINARY_DIR}/${INTRO_SONG_FILE} DESTINATION ${INTRO_INSTALL_DATA})
# The user's guide the manual page points at, and the files' forms it links to, in the package too.
install(FILES ${CMAKE_SOURCE_DIR}/docs/usage.md ${CMAKE_SOURCE_DIR}/docs/formats.md DESTINATION share/doc/korvel)
if(INTRO_INSTALL_LICENSES)
  # Ours, and those of the console fonts the machine's fonts are made from.
  install(FILES ${CMAKE_SOURCE_DIR}/COPYING DESTINATION share/doc/korvel)
  install(FILES ${CONSOLE_FONTS_DOC}/copyright DESTINATION share/doc/korvel RENAME copyright.console-setup-linux)
  install(FILES ${CONSOLE_FONTS_DOC}/copyright.fonts.gz DESTINATION share/doc/korvel
    RENAME copyright.console-setup-linux.fonts.gz)
endif()
add_subdirectory(machine/window/desktop)
