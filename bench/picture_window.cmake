if(ZV_GUI)
  zv_add_bench(picture_window_bench ${CMAKE_CURRENT_LIST_DIR}/picture_window_bench.cpp LIBS zv_app)
endif()
