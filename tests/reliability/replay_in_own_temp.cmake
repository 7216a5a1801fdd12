# Runs a fuzz replay with TMPDIR set to a folder of its own, and fails when the replay fails or
# leaves anything in that folder: the targets write their input to a file there and must remove
# it at exit.
# Usage: cmake -DREPLAY=<program> -DTEMP=<folder> -P replay_in_own_temp.cmake -- <inputs...>
set(inputs "")
set(after_dashes FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
    if(after_dashes)
        list(APPEND inputs "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
        set(after_dashes TRUE)
    endif()
endforeach()

file(REMOVE_RECURSE "${TEMP}")
file(MAKE_DIRECTORY "${TEMP}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${TEMP}" "${REPLAY}" ${inputs}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${REPLAY} ended with: ${status}")
endif()
file(GLOB left "${TEMP}/*")
if(left)
    message(FATAL_ERROR "${REPLAY} left behind: ${left}")
endif()
file(REMOVE_RECURSE "${TEMP}")
