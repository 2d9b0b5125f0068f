if(ZV_GUI)
  zv_add_bench(zv_player_bench ${CMAKE_CURRENT_SOURCE_DIR}/player_bench.cpp
               LIBS zv_sysplayer Qt6::Widgets)
endif()
