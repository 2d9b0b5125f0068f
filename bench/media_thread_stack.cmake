# Stack high-water mark of FFmpeg demux + decode + convert on an operation thread; it is the
# measurement behind kMediaThreadMinStackBytes (platform/dispatch/ThreadStack.h).
zv_add_bench(media_thread_stack media_thread_stack.cpp LIBS zv_dispatch PkgConfig::FFMPEG)
