# The program lives in a folder of its own, which is also the diary's home: the database and the
# settings file are kept beside the executable. A link in bin/ starts it from the PATH; the
# program resolves the link and still finds its folder.
set(ZORVIK_HOME_DIR ${CMAKE_INSTALL_LIBDIR}/zorvik)
install(TARGETS zorvik RUNTIME DESTINATION ${ZORVIK_HOME_DIR})
install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"../${ZORVIK_HOME_DIR}/zorvik\"
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/zorvik\" SYMBOLIC)
")
