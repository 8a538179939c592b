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
  # Test code is left out: its coverage guides no fuzzer and only slows its build.
  target_compile_options(corvane_settings INTERFACE
    $<$<NOT:$<BOOL:$<TARGET_PROPERTY:CORVANE_TEST_CODE>>>:-fsanitize=fuzzer-no-link>
    -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(corvane_settings INTERFACE -fsanitize=address,undefined)
endif()

# LLVM's linker links our executables in a quarter of the time of the default one (most of
# it spent on Qt's symbols and, in the sanitizer build, debug information); both compilers
# take it when it is installed.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld CORVANE_LINK_WITH_LLD)
if(CORVANE_LINK_WITH_LLD)
  target_link_options(corvane_settings INTERFACE -fuse-ld=lld)
endif()

# corvane_library(NAME SOURCES... [LIBS ...]) : one static library of our own code.
function(corvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC corvane_settings ${ARG_LIBS})
endfunction()

# Precompiled headers. Most of a Qt-heavy unit's compile time is parsing Qt's headers: the
# targets built on Qt Widgets, Gui or Sql parse a common set once per target.
set(CORVANE_PCH_QT <QObject> <QString> <QByteArray> <QDate> <QTimer>)
set(CORVANE_PCH_GUI ${CORVANE_PCH_QT} <QColor> <QFont> <QTextDocument> <QTextCursor>)
set(CORVANE_PCH_WIDGETS ${CORVANE_PCH_GUI} <QApplication> <QWidget> <QPainter> <QLineEdit> <QLabel>)
set(CORVANE_PCH_SQL ${CORVANE_PCH_QT} <QSqlDatabase> <QSqlQuery> <QSqlError> <QVariant>)

# g++ 12 reports std::string copies inlined from a precompiled header as out of bounds
# (false positives of its own, gone without the header); clang and the sanitizer build
# still check these.
set(CORVANE_PCH_GCC_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict>)

# corvane_precompile(TARGET QT|GUI|WIDGETS|SQL|TESTS) builds the target's own header;
# corvane_precompile(TARGET REUSE OTHER) uses OTHER's, whose macros and options it shares.
function(corvane_precompile target set)
  if(set STREQUAL "REUSE")
    target_precompile_headers(${target} REUSE_FROM ${ARGV2})
  else()
    target_precompile_headers(${target} PRIVATE ${CORVANE_PCH_${set}})
  endif()
  target_compile_options(${target} PRIVATE ${CORVANE_PCH_GCC_OPTIONS})
  # What ccache needs to cache units built on the header.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>
    "$<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>")
endfunction()

# corvane_test_code(TARGET): the tests' own units are built for a quick build, neither
# optimised nor instrumented for the fuzzer; the code under test keeps its flavour's flags.
# Line tables stay, for the sanitizers' and debuggers' stack traces.
function(corvane_test_code target)
  set_target_properties(${target} PROPERTIES CORVANE_TEST_CODE ON)
  target_compile_options(${target} PRIVATE -O0 -g1)
endfunction()
