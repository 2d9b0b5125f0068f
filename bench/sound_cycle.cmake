# Wall time of the sound's real-time cycle while a film plays through the engine, loaded or not.
zv_add_bench(sound_cycle_bench ${CMAKE_CURRENT_SOURCE_DIR}/sound_cycle_bench.cpp LIBS zv_source zv_audio zv_paudio)
