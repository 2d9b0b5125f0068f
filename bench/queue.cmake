zv_add_bench(zv_queue_bench ${CMAKE_CURRENT_SOURCE_DIR}/queue_bench.cpp LIBS zv_model benchmark::benchmark)
