# What makes the build quick without changing what it builds. Every source
# file here is small and pays the Qt (and GoogleTest) headers far more than
# its own lines, so the time goes into reading the same headers again.

# Unity builds: each target's sources are compiled a few at a time as one
# file, so the headers are read once per batch. A batch of eight keeps both
# cores of a small machine busy on the larger targets.
option(DORMIVO_UNITY_BUILD "Compile each target's sources in batches, each batch as one file" ON)
set(CMAKE_UNITY_BUILD ${DORMIVO_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)

# A faster linker where Debian's is installed: mold, else lld. The tests and
# their helpers are some sixty programs, each linked against Qt.
include(CheckLinkerFlag)
foreach(linker mold lld)
  check_linker_flag(CXX -fuse-ld=${linker} DORMIVO_LINKER_${linker})
  if(DORMIVO_LINKER_${linker})
    add_link_options(-fuse-ld=${linker})
    break()
  endif()
endforeach()

# Precompiled headers: the Qt, standard and GoogleTest headers nearly every
# file includes, compiled once per build into four sets that every target
# shares (a target takes the largest set whose libraries it links), instead
# of once per file or per target. GCC only: clang is stricter about a set
# built with other definitions than a target's own, and the clang build (the
# fuzz targets) is small.
option(DORMIVO_PRECOMPILED_HEADERS "Share precompiled Qt and GoogleTest headers between targets" ON)

set(DORMIVO_CORE_HEADERS
  <algorithm> <atomic> <chrono> <functional> <memory> <mutex> <optional> <string>
  <system_error> <thread> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDeadlineTimer> <QDir> <QElapsedTimer> <QFile>
  <QFileInfo> <QList> <QProcess> <QRegularExpression> <QString> <QStringList> <QTemporaryDir>
  <QTextStream> <QThread> <QTimer>)
set(DORMIVO_WIDGETS_HEADERS
  <QApplication> <QLabel> <QLineEdit> <QProgressBar> <QPushButton> <QWidget>)

# Makes a target that holds only a set of precompiled headers, built against
# the given libraries so that their include folders and definitions are the
# ones its users have.
function(dormivo_header_set name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBS" ${ARGN})
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/HeaderSet.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF AUTOMOC OFF)
endfunction()

# The targets made in a folder and the folders below it.
function(dormivo_targets_below folder result)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    dormivo_targets_below(${subfolder} below)
    list(APPEND targets ${below})
  endforeach()
  set(${result} ${targets} PARENT_SCOPE)
endfunction()

# The libraries a target links, with those of the project's own libraries it
# links, all the way down.
function(dormivo_linked_libraries target result)
  set(found)
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(libraries ${current} LINK_LIBRARIES)
    if(NOT libraries)
      continue()
    endif()
    foreach(library IN LISTS libraries)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" library "${library}")
      if(NOT library IN_LIST found)
        list(APPEND found ${library})
        if(TARGET ${library})
          get_target_property(imported ${library} IMPORTED)
          if(NOT imported)
            list(APPEND pending ${library})
          endif()
        endif()
      endif()
    endforeach()
  endwhile()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# Gives each C++ target of the given ones the largest header set it can use.
# Shared libraries are left alone: they are the test's preloaded stand-ins,
# built without the sanitizers the sets are built with.
function(dormivo_use_precompiled_headers targets)
  if(NOT DORMIVO_PRECOMPILED_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  dormivo_header_set(dormivo_headers_core HEADERS ${DORMIVO_CORE_HEADERS} LIBS Qt6::Core)
  dormivo_header_set(dormivo_headers_widgets
    HEADERS ${DORMIVO_CORE_HEADERS} ${DORMIVO_WIDGETS_HEADERS} LIBS Qt6::Widgets)
  set(sets dormivo_headers_core dormivo_headers_widgets)
  if(DORMIVO_BUILD_TESTS)
    # The tests find GoogleTest in their own folder; the sets are made here.
    find_package(GTest REQUIRED)
    dormivo_header_set(dormivo_headers_core_test
      HEADERS ${DORMIVO_CORE_HEADERS} <gtest/gtest.h> LIBS Qt6::Core GTest::gtest)
    # Without QTest: Qt's test library defines QT_TESTCASE_BUILDDIR as each
    # test's own folder, which would make the set useless to all but one.
    dormivo_header_set(dormivo_headers_window_test
      HEADERS ${DORMIVO_CORE_HEADERS} ${DORMIVO_WIDGETS_HEADERS} <gtest/gtest.h>
      LIBS Qt6::Widgets GTest::gtest)
    list(APPEND sets dormivo_headers_core_test dormivo_headers_window_test)
  endif()
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(target IN_LIST sets OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    dormivo_linked_libraries(${target} libraries)
    set(header_set)
    if("GTest::gtest" IN_LIST libraries AND "Qt6::Widgets" IN_LIST libraries)
      set(header_set dormivo_headers_window_test)
    elseif("GTest::gtest" IN_LIST libraries)
      set(header_set dormivo_headers_core_test)
    elseif("Qt6::Widgets" IN_LIST libraries)
      set(header_set dormivo_headers_widgets)
    elseif("Qt6::Core" IN_LIST libraries)
      set(header_set dormivo_headers_core)
    endif()
    if(header_set)
      target_precompile_headers(${target} REUSE_FROM ${header_set})
      # Says so when GCC finds a set it cannot use and reads the headers
      # again instead: the build would still be right, only slow.
      target_compile_options(${target} PRIVATE -Winvalid-pch)
    endif()
  endforeach()
endfunction()

# Whether a target has a class for moc: a Q_OBJECT, Q_GADGET or Q_NAMESPACE
# in one of its sources, or in the header of a source's name beside it,
# where moc itself looks.
function(dormivo_needs_moc target result)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} OUTPUT_VARIABLE file)
    cmake_path(REPLACE_EXTENSION file LAST_ONLY .h OUTPUT_VARIABLE beside)
    foreach(candidate IN ITEMS ${file} ${beside})
      if(EXISTS ${candidate})
        file(STRINGS ${candidate} classes REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
        if(classes)
          set(${result} TRUE PARENT_SCOPE)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set(${result} FALSE PARENT_SCOPE)
endfunction()

# Runs moc only for those of the given targets that have something for it.
# Left on for all, every other target (most of them tests) paid for a scan
# and an empty file compiled over the precompiled headers: a quarter of the
# build.
function(dormivo_moc_only_where_needed targets)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      dormivo_needs_moc(${target} needed)
      if(NOT needed)
        set_target_properties(${target} PROPERTIES AUTOMOC OFF)
      endif()
    endif()
  endforeach()
endfunction()

# Called at the end of the top CMakeLists.txt, once every target is made.
function(dormivo_finish_fast_build)
  dormivo_targets_below(${PROJECT_SOURCE_DIR} targets)
  dormivo_moc_only_where_needed("${targets}")
  dormivo_use_precompiled_headers("${targets}")
endfunction()
