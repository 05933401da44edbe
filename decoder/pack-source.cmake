# Run by the build once the decoder is built (cmake -P, with the variables
# below set by decoder/CMakeLists.txt). Makes sure the unpacked sources are
# the version the decoder's resource and the package's README claim, then
# writes what a package must ship beside the decoder: its licence and its
# complete corresponding source as one archive.
#   XDELTA3_VERSION   the version the build claims
#   SOURCE_DIR        the unpacked sources (third_party/xdelta3)
#   PACKAGE_DIR       the Debian source package they came from
#   DECODER_DIR       this folder: how they were built
#   WORK_DIR          a scratch folder in the build tree
#   LICENCE, ARCHIVE  the files to write
file(STRINGS ${SOURCE_DIR}/configure.ac init REGEX "^AC_INIT\\(")
if(NOT init MATCHES "\\[Xdelta3\\], *\\[([0-9.]+)\\]" OR NOT CMAKE_MATCH_1 STREQUAL XDELTA3_VERSION)
    message(FATAL_ERROR "third_party/xdelta3 is not xdelta3 ${XDELTA3_VERSION} (${init}): "
                        "remove third_party/xdelta3 and third_party/xdelta3-debian to fetch them again")
endif()

file(GLOB dsc ${PACKAGE_DIR}/*.dsc)
file(GLOB tarballs ${PACKAGE_DIR}/*.tar.*)
list(LENGTH dsc dscCount)
if(NOT dscCount EQUAL 1 OR NOT tarballs)
    message(FATAL_ERROR "${PACKAGE_DIR} holds no single Debian source package: run scripts/fetch-xdelta3-source.sh")
endif()

# The licence with CR LF line ends: Notepad before Windows 10 shows a file
# with LF line ends as one long line.
file(READ ${SOURCE_DIR}/COPYING text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${LICENCE} "${text}")

# One folder in the archive: the source package as Debian ships it, and our
# part of the build beside it, with a note that says which is which.
set(top xdelta3-${XDELTA3_VERSION}-source)
file(REMOVE_RECURSE ${WORK_DIR}/${top})
file(MAKE_DIRECTORY ${WORK_DIR}/${top})
file(COPY ${dsc} ${tarballs} DESTINATION ${WORK_DIR}/${top})
file(COPY ${DECODER_DIR}/ DESTINATION ${WORK_DIR}/${top}/decoder)
set(DEBIAN_SOURCE_FILES "")
foreach(file ${dsc} ${tarballs})
    get_filename_component(name ${file} NAME)
    string(APPEND DEBIAN_SOURCE_FILES "${name}\n  ")
endforeach()
string(STRIP "${DEBIAN_SOURCE_FILES}" DEBIAN_SOURCE_FILES)
get_filename_component(DEBIAN_DSC ${dsc} NAME)
configure_file(${DECODER_DIR}/SOURCE.txt ${WORK_DIR}/${top}/README.txt @ONLY)

execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ARCHIVE}.partial --format=gnutar ${top}
                WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cannot write ${ARCHIVE}")
endif()
file(RENAME ${ARCHIVE}.partial ${ARCHIVE})
