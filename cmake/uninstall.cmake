# Removes what an install put in place, as listed in its install_manifest.txt, and nothing else:
#   cmake -DMANIFEST=build/install_manifest.txt [-DHOME_DIR=lib/zorvik] -P cmake/uninstall.cmake
# (`cmake --build build --target uninstall` runs it for the build's last install.)
#
# The program's folder is the diary's home: the database, the settings file and whatever else
# the user keeps there are never listed and so never removed, and the folder itself goes only
# when it is empty.
if(NOT DEFINED MANIFEST)
    set(MANIFEST install_manifest.txt)
endif()
if(NOT DEFINED HOME_DIR)
    set(HOME_DIR lib/zorvik)
endif()
if(NOT EXISTS "${MANIFEST}")
    message(FATAL_ERROR "No install manifest at ${MANIFEST}: nothing is known to be installed.")
endif()

file(STRINGS "${MANIFEST}" installed)
set(homes "")
foreach(file IN LISTS installed)
    get_filename_component(dir "${file}" DIRECTORY)
    get_filename_component(name "${file}" NAME)
    # Only the program itself is ever installed into its folder; refuse anything else there,
    # whatever the manifest says.
    if(dir MATCHES "/${HOME_DIR}$")
        list(APPEND homes "${dir}")
        if(NOT name STREQUAL "zorvik")
            message(STATUS "Keeping: ${file}")
            continue()
        endif()
    endif()
    if(IS_SYMLINK "${file}" OR EXISTS "${file}")
        message(STATUS "Removing: ${file}")
        file(REMOVE "${file}")
        if(IS_SYMLINK "${file}" OR EXISTS "${file}")
            message(FATAL_ERROR "Could not remove ${file}")
        endif()
    else()
        message(STATUS "Not installed: ${file}")
    endif()
endforeach()

# rmdir, unlike CMake's own directory removal, refuses a folder that still holds anything.
list(REMOVE_DUPLICATES homes)
foreach(dir IN LISTS homes)
    if(IS_DIRECTORY "${dir}")
        execute_process(COMMAND rmdir "${dir}" RESULT_VARIABLE failed ERROR_QUIET)
        if(failed)
            message(STATUS "Keeping: ${dir} (the diary's files are still in it)")
        else()
            message(STATUS "Removing: ${dir}")
        endif()
    endif()
endforeach()
