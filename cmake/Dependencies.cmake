# Every third-party library comes from Debian packages (contrib/install_deps.sh).
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS thread filesystem program_options chrono system)
find_package(OpenSSL REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(PkgConfig REQUIRED)

# Libraries without CMake packages in Debian: imported by name and header.
function(corvane_import_library target libname header)
  find_library(${target}_LIBRARY NAMES ${libname} REQUIRED)
  find_path(${target}_INCLUDE_DIR NAMES ${header} REQUIRED)
  add_library(${target} UNKNOWN IMPORTED)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${${target}_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${${target}_INCLUDE_DIR}")
endfunction()

corvane_import_library(dep_secp256k1 secp256k1 secp256k1.h)
corvane_import_library(dep_univalue univalue univalue.h)
corvane_import_library(dep_leveldb leveldb leveldb/db.h)
corvane_import_library(dep_memenv memenv leveldb/helpers/memenv.h)
corvane_import_library(dep_db_cxx db_cxx-5.3 db_cxx.h)
corvane_import_library(dep_event event event2/event.h)
corvane_import_library(dep_event_pthreads event_pthreads event2/thread.h)
corvane_import_library(dep_miniupnpc miniupnpc miniupnpc/miniupnpc.h)

# ZeroMQ (libzmq3-dev); the publishers in src/zmq/ are its only users. pkg-config checks the version only: the flags
# of its imported target name the private dependencies' header folders, an -isystem that CMake files as an include
# folder when it first configures and as a compile flag when it configures again, which rebuilt the publishers at
# every second configure. zmq.h needs none of them.
pkg_check_modules(LIBZMQ REQUIRED libzmq>=4.0)
corvane_import_library(dep_zmq zmq zmq.h)

# The graphical wallet: Qt 5 from Debian (qtbase5-dev, qttools5-dev for lupdate and lrelease).
if(CORVANE_GUI)
  find_package(Qt5 5.12 REQUIRED COMPONENTS Core Gui Widgets Network DBus Test LinguistTools)
  # Signed payment requests are protobuf messages (libprotobuf-dev, protobuf-compiler for protoc).
  find_package(Protobuf REQUIRED)
  # The QR codes of payment requests (libqrencode-dev).
  pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
elseif(CORVANE_FUZZ)
  # The fuzz build compiles only the GUI's readers of outside input, which need no widgets (src/qt/CMakeLists.txt).
  find_package(Qt5 5.12 REQUIRED COMPONENTS Core Network)
  find_package(Protobuf REQUIRED)
endif()
