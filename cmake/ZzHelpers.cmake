# zz_subsystem_library(NAME DIR DEPS...): a static library of every .cpp directly in DIR.
function(zz_subsystem_library name dir)
    file(GLOB _sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC zz_options ${ARGN})
endfunction()

# zz_test_headers(TARGET): TARGET compiles with the tests' precompiled Qt headers (see
# tests/CMakeLists.txt), those with the window classes when it links zurezere_gui. The headers must be
# compiled with the same definitions as the sources that use them; GCC quietly reads the headers
# themselves where they differ.
function(zz_test_headers target)
    get_target_property(_libs ${target} LINK_LIBRARIES)
    if("zurezere_gui" IN_LIST _libs)
        set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM zz_testheaders_gui)
    else()
        set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM zz_testsupport)
    endif()
    # The file of AUTOMOC's sources is all but empty: loading the headers would cost more.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# zz_add_tests(DIR LIBS...): one QtTest executable and one CTest entry per Test*.cpp in DIR.
function(zz_add_tests dir)
    file(GLOB _tests CONFIGURE_DEPENDS ${dir}/Test*.cpp)
    foreach(_src ${_tests})
        get_filename_component(_name ${_src} NAME_WE)
        file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/tests ${dir})
        string(REPLACE "/" "_" _prefix "${_rel}")
        set(_target "${_prefix}_${_name}")
        add_executable(${_target} ${_src})
        target_include_directories(${_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_BINARY_DIR}/tests)
        target_link_libraries(${_target} PRIVATE ${ARGN} Qt6::Test zz_testsupport)
        zz_test_headers(${_target})
        add_test(NAME ${_target} COMMAND ${_target})
        set_tests_properties(${_target} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LANG=C.UTF-8;ASAN_OPTIONS=detect_leaks=1"
            TIMEOUT 600)
    endforeach()
endfunction()
