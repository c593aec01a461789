# A Windows cross build: the host's header-only libraries, and GoogleTest
# built from the source Debian's libgtest-dev installs.
include(cmake/LadderHostHeaders.cmake)

if(LADDER_TESTS)
  set(LADDER_GOOGLETEST_SOURCE /usr/src/googletest)
  if(NOT EXISTS ${LADDER_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "The Windows tests build GoogleTest from its source, which is not in "
                        "${LADDER_GOOGLETEST_SOURCE} (Debian: libgtest-dev); or configure with -DLADDER_TESTS=OFF")
  endif()
  include(FetchContent)
  set(FETCHCONTENT_SOURCE_DIR_GOOGLETEST ${LADDER_GOOGLETEST_SOURCE})
  # The source folder above is used; nothing is fetched.
  FetchContent_Declare(googletest URL file:///nonexistent DOWNLOAD_EXTRACT_TIMESTAMP TRUE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  FetchContent_MakeAvailable(googletest)
  set(GTest_FOUND TRUE)
endif()
