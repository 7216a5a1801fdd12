# Installs the two programs side by side into bin (the archiver starts the recovery tool from its
# own folder, and both look for the PAR2 tool beside themselves before the PATH), with their
# desktop entries and their icons in the hicolor theme. The scheduled-backup example under
# data/systemd is documentation and is not installed.
include(GNUInstallDirs)

foreach(program vardock ruvelin)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()
install(FILES data/applications/vardock.desktop data/applications/ruvelin.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY data/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
