# CPU time of one output cycle through the whole audio graph.
zv_add_bench(audio_graph_bench audio_graph_bench.cpp LIBS zv_audio zv_paudio benchmark::benchmark)
