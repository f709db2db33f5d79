# The round trips through binkd and crashmail on loopback, one ctest entry per
# scenario; each is skipped (exit 77) where the two packages are missing.
# firsthour is a new sysop's first hour, from zanderlox --init to the web site.
foreach(scenario plain point unlisted hold filerequest highnode zanlist longreply msgwrite firsthour)
  add_test(NAME interop.${scenario}
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/interop/pipeline.sh ${scenario}
                   $<TARGET_FILE:zanderlox> $<TARGET_FILE:zanderlox-msg> $<TARGET_FILE:zanlist>
                   $<TARGET_FILE:zanderlox-web>)
  set_tests_properties(interop.${scenario} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
endforeach()
