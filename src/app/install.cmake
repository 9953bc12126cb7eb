# Desktop integration on Linux: an application-menu entry and the icon in the hicolor theme, so that
# an installed Keldrin shows up in the menu with its icon.
if(UNIX AND NOT APPLE)
    set(KELDRIN_RESOURCES ${CMAKE_CURRENT_LIST_DIR}/resources)
    install(FILES ${KELDRIN_RESOURCES}/keldrin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    foreach(size 16 22 24 32 48 64 128 256)
        install(FILES ${KELDRIN_RESOURCES}/keldrin-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME keldrin.png)
    endforeach()
    install(FILES ${KELDRIN_RESOURCES}/keldrin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
