# SPDX-License-Identifier: MIT
# The Debian package, built by `cpack` (scripts/package.sh). Its runtime dependencies are worked
# out by dpkg-shlibdeps from the shared libraries the program links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VENDOR "The quorvex developers")
set(QUORVEX_PACKAGE_MAINTAINER "The quorvex developers <quorvex@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${QUORVEX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "animated window titles for the Sway compositor")
# Lines of at most 79 columns: dpkg shows them indented by one.
set(CPACK_PACKAGE_DESCRIPTION
    "quorvex is a daemon for Sway that gives every window a title made of an\n"
    "application indicator, an icon, a label, status badges and the window's own\n"
    "title, and ends the focused window's tab in a strip of animated text art.\n"
    "Sound-reactive presets follow what the desktop plays, recorded with parec.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# The unit's ExecStart is written when installing, from the prefix in force then; DESTDIR keeps
# that prefix the packaging prefix rather than CPack's staging directory.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS pulseaudio-utils)
# Glyphs of spline, square and smileys that DejaVu Sans Mono lacks, one column wide (README).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-freefont-ttf, fonts-unifont")
set(CPACK_DEBIAN_PACKAGE_ENHANCES sway)

include(CPack)
