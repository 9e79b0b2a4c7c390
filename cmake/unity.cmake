# Unity builds compile several .cpp files of a target as one translation unit: the test suites
# in every build (tests/CMakeLists.txt), every target in the sanitizer presets and the fuzzing
# build (CMAKE_UNITY_BUILD). What one file declares at namespace scope, its anonymous namespace
# included, is then visible to the files after it, so file-local names must differ within a
# target. The check below (scripts/unity_names.py, the test unity.names) refuses two files of a
# target that declare the same name, a file-local name some header also declares, and a
# namespace named without its enclosing ones where another file declares a nearer one, before
# any of them can clash or, worse, join another file's overload set unnoticed. The release
# build of the libraries and programs, which is what users get, stays one file at a time.

# The .cpp files of every target that a unity build would batch, as "target<TAB>path" lines.
function(zx_write_unity_sources out)
  set(rows "")
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      get_target_property(source_dir ${target} SOURCE_DIR)
      foreach(source ${sources})
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
        get_source_file_property(skip ${source} DIRECTORY ${source_dir}
                                 SKIP_UNITY_BUILD_INCLUSION)
        if(source MATCHES "\\.(cpp|cc|cxx)$" AND NOT skip)
          string(APPEND rows "${target}\t${source}\n")
        endif()
      endforeach()
    endforeach()
  endwhile()
  file(WRITE ${out} "${rows}")
endfunction()

if(ZX_BUILD_TESTS)
  zx_write_unity_sources(${PROJECT_BINARY_DIR}/unity_sources.tsv)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME unity.names
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/unity_names.py
                   ${PROJECT_BINARY_DIR}/unity_sources.tsv ${PROJECT_SOURCE_DIR})
  # The check itself, on made-up targets with one clash of each kind.
  add_test(NAME unity.names_check
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/unity/unity_names_test.py)
endif()
