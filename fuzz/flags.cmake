# Compile options of the libFuzzer build, for every target: the libraries get coverage and
# sanitizer instrumentation, the harnesses add the fuzzer runtime when they link.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "ZX_FUZZ needs clang, e.g. -DCMAKE_CXX_COMPILER=clang++-16")
endif()
# libstdc++ 12 hides <expected> unless __cpp_concepts >= 202002L; clang 16 reports 201907L
# although it implements everything <expected> uses.
add_compile_options(-U__cpp_concepts -D__cpp_concepts=202002L)
# The report decoder combines its checks with & and | on purpose, to stay branch-free.
add_compile_options(-Wno-bitwise-instead-of-logical)
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -gline-tables-only -D_GLIBCXX_ASSERTIONS)
# Coverage-guided runs want many executions more than the fastest code, and -O1 halves the
# build time of the instrumented libraries.
add_compile_options(-O1)
set(ZX_FUZZ_LINK_OPTIONS -fsanitize=fuzzer,address,undefined)
