# SPDX-License-Identifier: MIT
# What `cmake --install` puts under the prefix: the program, its man pages (when scdoc is
# present), the systemd user unit, shell completions, the example configuration and the licence.
include(GNUInstallDirs)

# Relative paths are taken under the prefix. Distributions differ on some of these (Debian's zsh
# reads share/zsh/vendor-completions), so they can be set when configuring.
set(QUORVEX_SYSTEMD_USER_UNIT_DIR "lib/systemd/user" CACHE STRING "Where the systemd user unit is installed")
set(QUORVEX_BASH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
    CACHE STRING "Where the bash completion is installed")
set(QUORVEX_ZSH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/zsh/site-functions"
    CACHE STRING "Where the zsh completion is installed")
set(QUORVEX_FISH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d"
    CACHE STRING "Where the fish completion is installed")

install(TARGETS quorvex quorvexctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# gzip_file(INPUT OUTPUT COMMENT): OUTPUT is INPUT compressed the way Debian wants it.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
function(gzip_file input output comment)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DGZIP=${GZIP_EXECUTABLE} -DINPUT=${input} -DOUTPUT=${output}
            -P ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake
    COMMENT "${comment}"
    VERBATIM)
endfunction()

# Man pages carry a date: scdoc takes SOURCE_DATE_EPOCH when it is set (scripts/package.sh sets
# it from the last commit), so a package built twice from one commit is the same.
find_program(SCDOC_EXECUTABLE scdoc)
if(SCDOC_EXECUTABLE)
  set(man_pages)
  foreach(page quorvex.1 quorvex.5 quorvexctl.1)
    set(source ${PROJECT_SOURCE_DIR}/doc/${page}.scd)
    set(output ${PROJECT_BINARY_DIR}/doc/${page})
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DSCDOC=${SCDOC_EXECUTABLE} -DINPUT=${source} -DOUTPUT=${output}
              -P ${PROJECT_SOURCE_DIR}/cmake/ScdocPage.cmake
      DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/ScdocPage.cmake
      COMMENT "Writing the man page ${page}"
      VERBATIM)
    gzip_file(${output} ${output}.gz "Compressing the man page ${page}")
    list(APPEND man_pages ${output}.gz)
    string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" section ${page})
    install(FILES ${output}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
  add_custom_target(quorvex_man_pages ALL DEPENDS ${man_pages})
else()
  message(STATUS "scdoc not found: the man pages are not built or installed (install scdoc to have them)")
endif()

# The example is the one that --init-config writes, taken from the program itself so the two can
# never differ.
set(example_config ${PROJECT_BINARY_DIR}/doc/config.example.toml)
add_custom_command(
  OUTPUT ${example_config}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${example_config}
  COMMAND quorvex --init-config --config ${example_config}
  DEPENDS quorvex
  COMMENT "Writing the example configuration"
  VERBATIM)
add_custom_target(quorvex_example_config ALL DEPENDS ${example_config})
install(FILES ${example_config} LICENSE README.md doc/gallery.svg doc/gallery.png DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian's copyright and changelog. The changelog's newest entry must name the version being built.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog changelog_head LIMIT_COUNT 1)
string(FIND "${changelog_head}" "quorvex (${PROJECT_VERSION}) " changelog_version_at)
if(NOT changelog_version_at EQUAL 0)
  message(FATAL_ERROR "debian/changelog begins \"${changelog_head}\"; its newest entry must be for ${PROJECT_VERSION}")
endif()
set(changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
gzip_file(${PROJECT_SOURCE_DIR}/debian/changelog ${changelog} "Compressing the changelog")
add_custom_target(quorvex_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(FILES completions/quorvex.bash DESTINATION ${QUORVEX_BASH_COMPLETION_DIR} RENAME quorvex)
install(FILES completions/_quorvex DESTINATION ${QUORVEX_ZSH_COMPLETION_DIR})
install(FILES completions/quorvex.fish DESTINATION ${QUORVEX_FISH_COMPLETION_DIR})
install(FILES completions/quorvexctl.bash DESTINATION ${QUORVEX_BASH_COMPLETION_DIR} RENAME quorvexctl)
install(FILES completions/_quorvexctl DESTINATION ${QUORVEX_ZSH_COMPLETION_DIR})
install(FILES completions/quorvexctl.fish DESTINATION ${QUORVEX_FISH_COMPLETION_DIR})

# ExecStart needs the absolute path of the program, and `cmake --install --prefix P` may choose
# another prefix than the configured one, so the unit is written when installing.
install(CODE "
  set(bindir \"${CMAKE_INSTALL_BINDIR}\")
  if(NOT IS_ABSOLUTE \"\${bindir}\")
    set(bindir \"\${CMAKE_INSTALL_PREFIX}/\${bindir}\")
  endif()
  set(QUORVEX_EXEC_PATH \"\${bindir}/quorvex\")
  configure_file(\"${PROJECT_SOURCE_DIR}/systemd/quorvex.service.in\"
                 \"${PROJECT_BINARY_DIR}/systemd/quorvex.service\" @ONLY)
  set(unitdir \"${QUORVEX_SYSTEMD_USER_UNIT_DIR}\")
  if(NOT IS_ABSOLUTE \"\${unitdir}\")
    set(unitdir \"\${CMAKE_INSTALL_PREFIX}/\${unitdir}\")
  endif()
  file(INSTALL \"${PROJECT_BINARY_DIR}/systemd/quorvex.service\" DESTINATION \"\${unitdir}\")
")
