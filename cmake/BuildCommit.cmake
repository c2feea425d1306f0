# Writes OUT, a header defining CORVANE_BUILD_COMMIT as the short id of the source tree's current commit (empty
# outside a git checkout), rewriting it only when the id changed, so that a build without a new commit recompiles
# nothing. Run at every build by the corvane_build_commit target: cmake -DSOURCE_DIR=... -DOUT=... -P this file.
set(commit "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT commit MATCHES "^[0-9a-f]+$")
    set(commit "")
  endif()
endif()
set(content "// Generated at build time; the commit the version text names.\n#define CORVANE_BUILD_COMMIT \"${commit}\"\n")
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL content)
  file(WRITE ${OUT} "${content}")
endif()
