# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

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

# The manual page and, for the Debian package, the machine-readable copyright and the changelog.
# Compressed as Debian ships them: gzip -9n keeps no name or time stamp, so each build gives the same bytes.
if(UNIX AND NOT APPLE)
    set(KELDRIN_GZ_DIR ${CMAKE_CURRENT_BINARY_DIR}/compressed)
    set(KELDRIN_GZ_FILES)
    foreach(source docs/keldrin.1 packaging/deb/changelog)
        get_filename_component(name ${source} NAME)
        add_custom_command(OUTPUT ${KELDRIN_GZ_DIR}/${name}.gz
            COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${KELDRIN_GZ_DIR}/${name}
            COMMAND gzip -9nf ${KELDRIN_GZ_DIR}/${name}
            DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
        list(APPEND KELDRIN_GZ_FILES ${KELDRIN_GZ_DIR}/${name}.gz)
    endforeach()
    add_custom_target(keldrin_compressed_docs ALL DEPENDS ${KELDRIN_GZ_FILES})
    install(FILES ${KELDRIN_GZ_DIR}/keldrin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${KELDRIN_GZ_DIR}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/deb/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/keldrin)
endif()
