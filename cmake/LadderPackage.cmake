# Release packages: cpack -G DEB (Debian), cpack -G TGZ; for a Windows
# build cpack -G ZIP (the .exe files in bin/, the manual in doc/).
set(CPACK_PACKAGE_NAME ladder)
set(CPACK_PACKAGE_VENDOR "the ladder developers")
set(CPACK_PACKAGE_CONTACT "ladder developers <ladder@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ladder-sim loads libngspice at run time and draws with gnuplot, so neither
# shows up among the linked libraries.
if(TARGET ladder-sim)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libngspice0, gnuplot-nox | gnuplot")
endif()
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
  set(CPACK_STRIP_FILES ON)  # no debugging symbols in the release archive
endif()
include(CPack)
