# The first right picture after each seek, seen on the X screen from outside the player: our
# viewer over MPRIS and mpv over its IPC socket, on a timed film (bench/long_use.sh runs it).
if(ZV_GUI)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(XSEEK IMPORTED_TARGET xdamage xext x11)
  endif()
  if(XSEEK_FOUND)
    zv_add_bench(seek_observer seek_observer.cpp LIBS PkgConfig::XSEEK Qt6::Gui Qt6::DBus)
    target_include_directories(seek_observer PRIVATE ${PROJECT_SOURCE_DIR})
  endif()
endif()
