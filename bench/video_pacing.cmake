# Frame pacing of the video view under Xvfb and CPU per displayed 1080p frame (upload + draw).
# Run: xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb ./bench/video_pacing
if(ZV_GUI)
  zv_add_bench(video_pacing video_pacing.cpp LIBS zv_video zv_convert)
endif()
