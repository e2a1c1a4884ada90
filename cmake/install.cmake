# The program lives in a folder of its own, which is also the diary's home: the database and the
# settings file are kept beside the executable. A link in bin/ starts it from the PATH; the
# program resolves the link and still finds its folder.
set(ZORVIK_HOME_DIR lib/zorvik)
install(TARGETS zorvik RUNTIME DESTINATION ${ZORVIK_HOME_DIR})

# The link is made in the build tree and installed like a file, so that it is listed in the
# install manifest that uninstalling reads.
file(RELATIVE_PATH zorvik_link_target /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${ZORVIK_HOME_DIR}/zorvik)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install/bin)
file(CREATE_LINK ${zorvik_link_target} ${CMAKE_BINARY_DIR}/install/bin/zorvik SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/install/bin/zorvik DESTINATION ${CMAKE_INSTALL_BINDIR})

# Desktop integration, all under one reverse-DNS id: the desktop entry, the icon theme's icon
# and the AppStream metadata name each other by it.
set(ZORVIK_APP_ID io.github.zorvik.Zorvik)
set(ZORVIK_ICON_SIZES 16 32 48 64 72 96 128 256)
set(zorvik_desktop ${CMAKE_BINARY_DIR}/install/${ZORVIK_APP_ID}.desktop)

# The entry starts the program by its absolute path, and that path is known only at install
# time: `cmake --install --prefix` may put it elsewhere than the configured prefix. DESTDIR is
# a staging root and never part of the path.
install(CODE "
    set(zorvik_desktop_in \"${CMAKE_CURRENT_SOURCE_DIR}/resources/zorvik.desktop.in\")
    set(zorvik_desktop \"${zorvik_desktop}\")
    set(zorvik_program \"\${CMAKE_INSTALL_PREFIX}/${ZORVIK_HOME_DIR}/zorvik\")
    set(ZORVIK_ICON \"${ZORVIK_APP_ID}\")
")
install(CODE [[
    # Values of the entry are strings, in which a backslash is escaped; Exec is moreover a
    # command line, so a path with anything but plain characters is quoted and % is doubled.
    string(REPLACE "\\" "\\\\" ZORVIK_TRYEXEC "${zorvik_program}")
    string(REPLACE "%" "%%" zorvik_exec "${zorvik_program}")
    if(zorvik_exec MATCHES "[^-A-Za-z0-9_./+,=:@%]")
        string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" zorvik_exec "${zorvik_exec}")
        set(zorvik_exec "\"${zorvik_exec}\"")
    endif()
    string(REPLACE "\\" "\\\\" ZORVIK_EXEC "${zorvik_exec}")
    configure_file("${zorvik_desktop_in}" "${zorvik_desktop}" @ONLY)
]])
install(FILES ${zorvik_desktop} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

foreach(size ${ZORVIK_ICON_SIZES})
    install(FILES resources/icons/zorvik-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME ${ZORVIK_APP_ID}.png)
endforeach()
install(FILES resources/icons/zorvik.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${ZORVIK_APP_ID}.svg)
install(FILES resources/zorvik.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME ${ZORVIK_APP_ID}.metainfo.xml)

# Removes what the last install put in place, as its manifest lists it, and leaves the diary.
add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
            -DHOME_DIR=${ZORVIK_HOME_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
    VERBATIM)
