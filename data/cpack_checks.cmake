# Read by cpack before it makes a package: a Debian package whose library
# dependencies were not computed installs on a fresh machine and then fails to
# start, so none is made without the tools that compute them.
if(CPACK_GENERATOR STREQUAL "DEB")
    foreach(tool dpkg-shlibdeps file)
        find_program(found_${tool} ${tool})
        if(NOT found_${tool})
            message(FATAL_ERROR "${tool} is missing, so the package's library dependencies "
                "cannot be computed: run scripts/install-deps.sh (it installs dpkg-dev and file)")
        endif()
    endforeach()
endif()
