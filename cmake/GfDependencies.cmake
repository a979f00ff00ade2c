# Every third-party library comes from Debian packages and is wrapped in an
# imported target, so its headers are SYSTEM includes for our targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# wxWidgets: base library only (strings, files, threads, streams); never the GUI.
set(wxWidgets_USE_UNICODE ON)
find_package(wxWidgets 3.2 REQUIRED COMPONENTS base)
add_library(gf_wxbase INTERFACE IMPORTED GLOBAL)
target_include_directories(gf_wxbase INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(gf_wxbase INTERFACE ${wxWidgets_DEFINITIONS}
  # Every narrow text -> wxString conversion must name wxConvUTF8.
  wxNO_IMPLICIT_WXSTRING_ENCODING)
target_compile_options(gf_wxbase INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(gf_wxbase INTERFACE ${wxWidgets_LIBRARIES} Threads::Threads)
add_library(gf::wxbase ALIAS gf_wxbase)

pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET GLOBAL jsoncpp)
add_library(gf::jsoncpp ALIAS PkgConfig::JSONCPP)

find_package(Boost 1.74 REQUIRED COMPONENTS filesystem system)

find_package(CURL REQUIRED)
find_package(OpenSSL 3.0 REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET GLOBAL minizip)
add_library(gf::minizip ALIAS PkgConfig::MINIZIP)
find_package(SQLite3 REQUIRED)

# Front end only.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET GLOBAL gtk+-3.0)
add_library(gf::gtk ALIAS PkgConfig::GTK3)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET GLOBAL webkit2gtk-4.1)
add_library(gf::webkit ALIAS PkgConfig::WEBKIT)
