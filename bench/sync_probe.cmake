if(ZV_GUI)
  zv_add_bench(zv_sync_probe ${CMAKE_CURRENT_SOURCE_DIR}/sync_probe.cpp
               LIBS zv_player Qt6::Widgets)
endif()
