# Makes the portable ZIP: the files an installation holds, with the programs, their DLLs, qt.conf,
# plugins and translations at the top of the folder, so that the program writes its log beside
# itself (cmake -DBUILD_DIR=... -DNAME=zurezere-<version>-win64 -P portable-zip.cmake).
set(_stage ${BUILD_DIR}/portable)
file(REMOVE_RECURSE ${_stage})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${_stage}/install --strip
                OUTPUT_QUIET RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "Installing into ${_stage}/install failed: ${_result}")
endif()
file(RENAME ${_stage}/install/bin ${_stage}/${NAME})
file(RENAME ${_stage}/install/examples ${_stage}/${NAME}/examples)
file(RENAME ${_stage}/install/copyright.txt ${_stage}/${NAME}/copyright.txt)
file(REMOVE ${BUILD_DIR}/${NAME}.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${BUILD_DIR}/${NAME}.zip --format=zip ${NAME}
                WORKING_DIRECTORY ${_stage} RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "Packing ${NAME}.zip failed: ${_result}")
endif()
file(REMOVE_RECURSE ${_stage})
message(STATUS "Portable copy: ${BUILD_DIR}/${NAME}.zip")
