# Compiles FILE twice: as written it builds, and with TAVO_WRONG_HOOK, which gives hooks of the
# wrong signature, the build stops with a message naming each hook of HOOKS.
set(args -std=c++20 -fsyntax-only -I${SRC} ${FILE})
execute_process(COMMAND ${CXX} ${args} RESULT_VARIABLE right OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT right EQUAL 0)
  message(FATAL_ERROR "the right hooks do not build:\n${out}")
endif()
execute_process(COMMAND ${CXX} -DTAVO_WRONG_HOOK ${args} RESULT_VARIABLE wrong
  OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(wrong EQUAL 0)
  message(FATAL_ERROR "hooks of the wrong signature build")
endif()
string(REPLACE "," ";" hooks "${HOOKS}")
foreach(hook ${hooks})
  if(NOT out MATCHES "StepHooks::${hook} must take")
    message(FATAL_ERROR "the build stops without naming ${hook}:\n${out}")
  endif()
endforeach()
