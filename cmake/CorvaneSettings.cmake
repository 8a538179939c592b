# Shared settings for every target of our own code.
add_library(corvane_settings INTERFACE)
target_compile_features(corvane_settings INTERFACE cxx_std_20)
target_compile_options(corvane_settings INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast -Wcast-qual -Werror)
target_compile_definitions(corvane_settings INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY QT_NO_CONTEXTLESS_CONNECT)
target_include_directories(corvane_settings INTERFACE ${PROJECT_SOURCE_DIR})

if(CORVANE_SANITIZE)
  target_compile_options(corvane_settings INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(corvane_settings INTERFACE -fsanitize=address,undefined)
endif()

if(CORVANE_FUZZ)
  # Our code is instrumented for coverage; the fuzz executables add the libFuzzer main.
  target_compile_options(corvane_settings INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(corvane_settings INTERFACE -fsanitize=address,undefined)
endif()

# corvane_library(NAME SOURCES... [LIBS ...]) : one static library of our own code.
function(corvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC corvane_settings ${ARG_LIBS})
endfunction()
