file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${step} failed (${result}):\n${out}\n${err}")
  endif()
  message(STATUS "${step}: ok")
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(path include/korvo/ULogger.h include/zelmar/core/Statistics.h include/zelmar/gui/qtipl.h include/zelmar/gui/MainWindow.h
             lib/cmake/Zelmar/ZelmarConfig.cmake bin/zelmar)
  if(NOT EXISTS ${prefix}/${path})
    message(FATAL_ERROR "the installed package lacks ${path}")
  endif()
endforeach()
run("configure host" ${CMAKE_COMMAND} -S ${HOST_SOURCE} -B ${WORK_DIR}/host-build
    -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_CXX_FLAGS=${SANITIZE_FLAGS}")
run("build host" ${CMAKE_COMMAND} --build ${WORK_DIR}/host-build)
# The host reads its own settings file, with a working directory, so that no
# first-run question waits for an answer.
file(WRITE ${WORK_DIR}/host.ini "[Core]\nZelmar\\WorkingDirectory=${WORK_DIR}/working\n")
run("run host" ${CMAKE_COMMAND} -E env ZELMAR_INI=${WORK_DIR}/host.ini ZELMAR_WORKING_DIR=${WORK_DIR}/working
    HOME=${WORK_DIR} ${WORK_DIR}/host-build/zelmar_host)
if(NOT last_output MATCHES "host ok")
  message(FATAL_ERROR "the host did not report success:\n${last_output}")
endif()
