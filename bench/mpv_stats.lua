-- Figures of one mpv run for bench/perf_vs_peers.sh, written at exit as one JSON line to the file
-- named by ZV_MPV_STATS: pictures dropped (by the output and by the decoder), pictures shown late
-- (delayed), and the A/V offset mpv reports (avsync), sampled every 50 ms while playing.
local out = os.getenv("ZV_MPV_STATS")
local samples = {}
-- The counts as last seen while playing: at shutdown the file is gone and they read 0.
local dropped, decoderDropped, delayed = 0, 0, 0
mp.add_periodic_timer(0.05, function()
    dropped = mp.get_property_number("frame-drop-count", dropped)
    decoderDropped = mp.get_property_number("decoder-frame-drop-count", decoderDropped)
    delayed = mp.get_property_number("vo-delayed-frame-count", delayed)
    if mp.get_property_bool("pause") then return end
    local a = mp.get_property_number("avsync")
    if a then samples[#samples + 1] = a * 1000 end
end)
mp.register_event("shutdown", function()
    if not out then return end
    local sum, sizes = 0, {}
    for i, v in ipairs(samples) do sum = sum + v; sizes[i] = math.abs(v) end
    table.sort(sizes)
    local mean = #samples > 0 and sum / #samples or 0
    local p95 = #sizes > 0 and sizes[math.max(1, math.ceil(#sizes * 0.95))] or 0
    local f = io.open(out, "w")
    if not f then return end
    f:write(string.format(
        '{"pictures_dropped": %d, "decoder_dropped": %d, "pictures_late": %d, "av_offset_ms": {"mean": %.2f, "p95": %.2f}}\n',
        dropped, decoderDropped, delayed, mean, p95))
    f:close()
end)
