# Decode pipeline throughput: an asynchronous track fed from a demuxer as fast as it takes
# packets, drained by a consumer thread. decode_vs_ffmpeg.sh runs it beside the ffmpeg tool.
zv_add_bench(decode_pipeline_bench ${CMAKE_CURRENT_LIST_DIR}/decode_pipeline_bench.cpp LIBS zv_pipeline)
