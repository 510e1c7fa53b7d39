# Third-party code from Debian's packages, built or staged inside this build tree.

# nlohmann/json: a private include folder that holds only nlohmann/, so the cross compiler never
# sees the host's /usr/include.
set(DORVEX_NLOHMANN_SOURCE "/usr/include/nlohmann" CACHE PATH "nlohmann/json headers (Debian nlohmann-json3-dev)")
if(NOT EXISTS "${DORVEX_NLOHMANN_SOURCE}/json.hpp")
    message(FATAL_ERROR "nlohmann/json not found at ${DORVEX_NLOHMANN_SOURCE}; run scripts/bootstrap")
endif()
file(COPY "${DORVEX_NLOHMANN_SOURCE}" DESTINATION "${CMAKE_BINARY_DIR}/third_party/include")
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE "${CMAKE_BINARY_DIR}/third_party/include")

# GoogleTest and GoogleMock from Debian's sources (package googletest), built with our compiler.
set(DORVEX_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources (Debian googletest)")
if(NOT EXISTS "${DORVEX_GOOGLETEST_SOURCE}/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest sources not found at ${DORVEX_GOOGLETEST_SOURCE}; run scripts/bootstrap")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory("${DORVEX_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/third_party/googletest" EXCLUDE_FROM_ALL SYSTEM)
if(DORVEX_SANITIZE AND NOT WIN32)
    foreach(lib gtest gtest_main gmock gmock_main)
        target_compile_options(${lib} PRIVATE ${DORVEX_SANITIZER_FLAGS})
    endforeach()
endif()
