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

# The package is relocatable: moved elsewhere, its programs still find their
# libraries and their data there, and nothing in the build or source tree.
set(moved ${WORK_DIR}/moved-prefix)
file(RENAME ${prefix} ${moved})
run("run host from the moved prefix" ${CMAKE_COMMAND} -E env ZELMAR_INI=${WORK_DIR}/host.ini
    ZELMAR_WORKING_DIR=${WORK_DIR}/working HOME=${WORK_DIR} LD_LIBRARY_PATH=${moved}/lib
    ${WORK_DIR}/host-build/zelmar_host)
if(NOT last_output MATCHES "host ok" OR NOT last_output MATCHES "data in ${moved}")
  message(FATAL_ERROR "the host did not find the moved package:\n${last_output}")
endif()
# The installed program runs a short source from there and, at its end, copies
# the analysis scripts it finds beside itself into the working directory.
file(MAKE_DIRECTORY ${WORK_DIR}/images ${WORK_DIR}/moved-working)
set(icons ${SOURCE_DIR}/guilib/src/images)
file(COPY_FILE ${icons}/metal_7280826_512.jpg ${WORK_DIR}/images/1.jpg)
file(COPY_FILE ${icons}/crosshatch_metal_grille_9280154_150.JPG ${WORK_DIR}/images/2.jpg)
file(COPY_FILE ${icons}/metal_7280826_512.jpg ${WORK_DIR}/images/3.jpg)
file(WRITE ${WORK_DIR}/moved.ini
     "[Core]\nZelmar\\WorkingDirectory=${WORK_DIR}/moved-working\n[Camera]\nimgRate=10\n")
run("run the installed program from the moved prefix" ${CMAKE_COMMAND} -E env ZELMAR_INI=${WORK_DIR}/moved.ini
    HOME=${WORK_DIR} ${moved}/bin/zelmar --ini ${WORK_DIR}/moved.ini --working-dir ${WORK_DIR}/moved-working
    --images ${WORK_DIR}/images --start --exit-at-end)
foreach(script showlogs.m importfile.m getPrecisionRecall.m)
  if(NOT EXISTS ${WORK_DIR}/moved-working/${script})
    message(FATAL_ERROR "the moved program did not copy ${script}:\n${last_output}")
  endif()
endforeach()
