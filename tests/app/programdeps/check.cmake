# Reads the commands that building a target runs (ninja -t commands) and checks that the
# program's build makes every file the program loads or starts at run time. A target
# that builds none of them (the language library) must fail the same check, so the check
# cannot pass by matching anything.
function(commands_of target out)
  execute_process(COMMAND ${NINJA} -C ${BUILD} -t commands ${target}
                  OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ninja -t commands ${target} failed: ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Each file as the build's commands name it.
set(expected
  "QelhenE.hlp" "QelhenG.hlp" "VaskhenE.hlp"  # the program help of every edition
  "helpgen "                                 # the device help files
  "bin/Selvitra" "bin/plctool" "bin/libostrel.so" "bin/Readme" "bin/Liesmich")

function(missing_in text out)
  set(missing)
  foreach(item ${expected})
    string(FIND "${text}" "${item}" at)
    if(at EQUAL -1)
      list(APPEND missing "${item}")
    endif()
  endforeach()
  set(${out} "${missing}" PARENT_SCOPE)
endfunction()

commands_of(Orvandel program)
missing_in("${program}" missing)
if(missing)
  message(FATAL_ERROR "building Orvandel does not build: ${missing}")
endif()

commands_of(Hullan2E language)
missing_in("${language}" missing)
list(LENGTH expected n_expected)
list(LENGTH missing n_missing)
if(NOT n_missing EQUAL n_expected)
  message(FATAL_ERROR "the check matches a target that builds none of them (found all but: ${missing})")
endif()
message(STATUS "Orvandel builds all ${n_expected}")
