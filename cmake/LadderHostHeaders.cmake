# What a cross build (Windows, WebAssembly) takes from the build machine: the
# header-only libraries (CLI11, Boost.Multiprecision, nlohmann/json) through a
# folder of links to them, so that the cross compiler never sees the host's
# other headers.

set(LADDER_HOST_HEADERS ${PROJECT_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${LADDER_HOST_HEADERS})
# Links `name` (a folder of /usr/include) into the host-header folder; false
# in `found` when the host does not have it.
function(ladder_host_header name found)
  if(EXISTS /usr/include/${name})
    file(CREATE_LINK /usr/include/${name} ${LADDER_HOST_HEADERS}/${name} SYMBOLIC)
    set(${found} TRUE PARENT_SCOPE)
  else()
    set(${found} FALSE PARENT_SCOPE)
  endif()
endfunction()

ladder_host_header(CLI LADDER_HOST_CLI11)
if(LADDER_HOST_CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${LADDER_HOST_HEADERS})
  set(CLI11_FOUND TRUE)
endif()
ladder_host_header(boost LADDER_HOST_BOOST)
ladder_host_header(nlohmann LADDER_HOST_JSON)

