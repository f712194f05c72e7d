# Compiles step_hook_signature.cpp twice: as written it builds, and with a hook of the wrong
# signature the build stops with a message naming the hook.
set(args -std=c++20 -fsyntax-only -I${SRC} ${FILE})
execute_process(COMMAND ${CXX} ${args} RESULT_VARIABLE right OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT right EQUAL 0)
  message(FATAL_ERROR "the right hook does not build:\n${out}")
endif()
execute_process(COMMAND ${CXX} -DTAVO_WRONG_HOOK ${args} RESULT_VARIABLE wrong
  OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(wrong EQUAL 0)
  message(FATAL_ERROR "a hook of the wrong signature builds")
endif()
if(NOT out MATCHES "StepHooks::after_instruction must take")
  message(FATAL_ERROR "the build stops without naming the hook:\n${out}")
endif()
