zv_add_bench(zv-playbench ${CMAKE_CURRENT_SOURCE_DIR}/playbench.cpp LIBS zv_source)
