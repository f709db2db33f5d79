# The round trips through binkd and crashmail on loopback, one ctest entry per
# scenario; each is skipped (exit 77) where the two packages are missing.
foreach(scenario plain point unlisted hold filerequest zanlist longreply msgwrite)
  add_test(NAME interop.${scenario}
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/interop/pipeline.sh ${scenario}
                   $<TARGET_FILE:zanderlox> $<TARGET_FILE:zanderlox-msg> $<TARGET_FILE:zanlist>)
  set_tests_properties(interop.${scenario} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
endforeach()
