# CLI11 and nlohmann/json are header-only, so a cross build can use the
# host's copies. Each is offered from a folder of its own, holding only a
# link to its headers, so that no other host header is ever seen.
function(vlp_host_header_library target header_folder)
  set(folder ${CMAKE_BINARY_DIR}/host-headers/${header_folder})
  file(MAKE_DIRECTORY ${folder})
  file(CREATE_LINK /usr/include/${header_folder} ${folder}/${header_folder} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${folder})
endfunction()

if(CMAKE_CROSSCOMPILING)
  vlp_host_header_library(CLI11::CLI11 CLI)
  vlp_host_header_library(nlohmann_json::nlohmann_json nlohmann)
else()
  find_package(CLI11 CONFIG REQUIRED)
  find_package(nlohmann_json REQUIRED)
endif()
