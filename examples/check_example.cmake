# Converts one example drawing with the program and compares the document
# with the one committed beside the drawing, byte for byte.
# Usage: cmake -DPROGRAM=<dxf2kmx> -DDRAWING=<examples/x.dxf> -DWORK=<empty folder>
#              -P check_example.cmake
foreach(variable IN ITEMS PROGRAM DRAWING WORK)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_example.cmake needs -D${variable}=...")
  endif()
endforeach()

get_filename_component(name ${DRAWING} NAME_WE)
get_filename_component(folder ${DRAWING} DIRECTORY)
set(expected ${folder}/${name}.kmx)
if(NOT EXISTS ${expected})
  message(FATAL_ERROR "${expected} is missing: every example drawing has its document beside it")
endif()

# A fresh folder, so an old document never triggers the overwrite question.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${DRAWING} DESTINATION ${WORK})
execute_process(COMMAND ${PROGRAM} ${name}.dxf
  WORKING_DIRECTORY ${WORK}
  INPUT_FILE /dev/null
  OUTPUT_FILE ${WORK}/stdout.txt
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dxf2kmx ${name}.dxf ended with status ${status}: ${errors}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${name}.kmx ${expected}
  RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${WORK}/${name}.kmx differs from ${expected}")
endif()
