# Precompiled headers for builds with the tests: every source of the test
# build parsed Qt's headers again (a test's <QtTest> alone is all of QtCore),
# and that parsing was about half of each file's compiling. Only Qt's and the
# standard library's headers go in, never Ambrel's own, so an edit to one of
# ours rebuilds no more than before. The release build (tests off) compiles
# without them, so a source of the libraries that leans on a header it does
# not include still fails there; -DAMBREL_PCH=OFF does the same for a test
# build.
set(AMBREL_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <functional>
  <limits> <map> <memory> <mutex> <optional> <string> <string_view> <utility> <vector>)
set(AMBREL_PCH_CORE ${AMBREL_PCH_STD}
  <QByteArray> <QDate> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray>
  <QJsonDocument> <QJsonObject> <QJsonValue> <QList> <QMap> <QObject> <QSet> <QString>
  <QStringList> <QStringView> <QTime> <QTimeZone> <QUuid>)
set(AMBREL_PCH_PERSISTENCE ${AMBREL_PCH_CORE}
  <QProcess> <QSaveFile> <QTimer>)
set(AMBREL_PCH_APP ${AMBREL_PCH_PERSISTENCE}
  <QAccessible> <QApplication> <QColor> <QComboBox> <QCoreApplication> <QElapsedTimer>
  <QEvent> <QFont> <QFrame> <QHBoxLayout> <QKeyEvent> <QLabel> <QLineEdit> <QMenu>
  <QMessageBox> <QPainter> <QPlainTextEdit> <QPointer> <QPushButton> <QScrollArea>
  <QScrollBar> <QThreadPool> <QToolButton> <QVBoxLayout> <QWidget>)
# A test's own headers come on top of its library's: <QtTest> is what nearly
# every test includes first.
set(AMBREL_PCH_TEST_CORE ${AMBREL_PCH_CORE} <QtTest> <QTemporaryDir>)
set(AMBREL_PCH_TEST_PERSISTENCE ${AMBREL_PCH_PERSISTENCE} <QtTest> <QTemporaryDir>)
set(AMBREL_PCH_TEST_APP ${AMBREL_PCH_APP} <QtTest> <QTemporaryDir> <QSignalSpy> <QProcess>)

if(AMBREL_BUILD_TESTS)
  set(AMBREL_PCH_DEFAULT ON)
else()
  set(AMBREL_PCH_DEFAULT OFF)
endif()
option(AMBREL_PCH "Precompile Qt's and the standard headers (on in builds with the tests)" ${AMBREL_PCH_DEFAULT})

# A header that cannot be used (flags that differ from those it was built
# with) would be parsed again in silence: say so, as a warning.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(AMBREL_PCH_CHECK -Winvalid-pch)
endif()

# ambrel_precompile_headers(<target> <CORE|PERSISTENCE|APP|TEST_CORE|...>)
function(ambrel_precompile_headers target set)
  if(AMBREL_PCH)
    target_precompile_headers(${target} PRIVATE ${AMBREL_PCH_${set}})
    target_compile_options(${target} PRIVATE ${AMBREL_PCH_CHECK})
  endif()
endfunction()

# The tests of one folder compile with the same flags but for their data
# folder, which no precompiled header reads: they share one header, built by
# a target of its own that compiles nothing else, so that no test waits on
# another test (or on the libraries' linking) to start compiling.
# ambrel_add_test_precompiled_headers(<donor target> <set> <libraries...>)
function(ambrel_add_test_precompiled_headers donor set)
  if(NOT AMBREL_PCH)
    return()
  endif()
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${donor}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// Builds the tests' precompiled header; nothing else.\n")
  add_library(${donor} OBJECT "${source}")
  set_target_properties(${donor} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${donor} PRIVATE Qt6::Test ${ARGN})
  target_include_directories(${donor} PRIVATE ${AMBREL_TEST_SUPPORT_DIR})
  target_compile_options(${donor} PRIVATE ${AMBREL_PCH_CHECK})
  target_precompile_headers(${donor} PRIVATE ${AMBREL_PCH_${set}})
endfunction()

# ambrel_reuse_precompiled_headers(<target> <donor target>)
function(ambrel_reuse_precompiled_headers target donor)
  if(AMBREL_PCH)
    target_compile_options(${target} PRIVATE ${AMBREL_PCH_CHECK})
    target_precompile_headers(${target} REUSE_FROM ${donor})
    # A test includes its own moc output, which leaves the file that gathers
    # the rest empty: loading the header (some 200 MB) would cost it more
    # than it saves.
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp"
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()
