# What an X server shows, seen from outside the player: frame intervals and holds of a clip that
# carries its frame number (bench/pacing_vs_mpv.sh runs it next to mpv).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(XDAMAGE IMPORTED_TARGET xdamage x11)
endif()
if(XDAMAGE_FOUND)
  zv_add_bench(present_observer present_observer.cpp LIBS PkgConfig::XDAMAGE)
endif()
