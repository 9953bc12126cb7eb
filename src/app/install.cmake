# Desktop integration on Linux: an application-menu entry, the icon in the hicolor theme and the
# AppStream metadata, so that an installed Keldrin shows up in the menu and software centres.
if(UNIX AND NOT APPLE)
    set(KELDRIN_RESOURCES ${CMAKE_CURRENT_LIST_DIR}/resources)
    install(FILES ${KELDRIN_RESOURCES}/keldrin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    foreach(size 16 22 24 32 48 64 128 256)
        install(FILES ${KELDRIN_RESOURCES}/keldrin-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME keldrin.png)
    endforeach()
    install(FILES ${KELDRIN_RESOURCES}/keldrin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    # Software centres list the program from its AppStream metadata.
    install(FILES ${KELDRIN_RESOURCES}/keldrin.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME org.tolvane.keldrin.metainfo.xml)
endif()
