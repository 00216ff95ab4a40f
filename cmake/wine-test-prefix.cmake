# Read by CTest before it discovers or runs any test of the cross build: makes sure the Wine
# test prefix exists and is in headless mode. Creating a prefix takes tens of seconds, more
# than test discovery may spend on one program.
execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-env" --headless true
                RESULT_VARIABLE kvr8_wine_env_result)
if(NOT kvr8_wine_env_result EQUAL 0)
  message(WARNING "scripts/wine-env failed (${kvr8_wine_env_result}): the tests cannot run under Wine")
endif()
