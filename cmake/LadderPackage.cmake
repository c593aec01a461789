# Release packages: cpack -G DEB (Debian), cpack -G TGZ; for a Windows
# build cpack -G ZIP (the .exe files in bin\, the manual in docs\).
set(CPACK_PACKAGE_NAME ladder)
set(CPACK_PACKAGE_VENDOR "the ladder authors")
# The maintainer is whoever signed the changelog's newest entry: the project
# itself, at the address its history carries. A packager who makes the
# package for others signs a new entry there.
if(LADDER_CHANGELOG_SIGNER)
  set(CPACK_PACKAGE_CONTACT "${LADDER_CHANGELOG_SIGNER}")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description (Debian: its lines after the summary).
set(CPACK_PACKAGE_DESCRIPTION [[
ladder turns the component values of an analog LC ladder filter into a
SPICE netlist that charts its attenuation, exact to the byte.
ladder-design computes the values from a request (Butterworth, Chebyshev,
Bessel, elliptic and more; low-, high-, band-pass and band-stop) and
verifies the ladder before it writes the value files. ladder-values
writes, reads and checks the value files. ladder-sim simulates the
netlist in ngspice as a two-port (S21, S11, group delay, lossy parts)
and writes CSV, Touchstone files and pictures.]])
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ladder-sim loads libngspice at run time and draws with gnuplot, so neither
# shows up among the linked libraries.
if(TARGET ladder-sim)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libngspice0, gnuplot-nox | gnuplot")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
# Debian ships programs without their symbols, as does the Windows archive.
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
endif()
include(CPack)
