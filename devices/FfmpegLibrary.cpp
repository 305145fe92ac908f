/*
 * Opens the FFmpeg libraries by versioned name on first use and fills a table of their function
 * pointers, so the program starts without them. Load opens each library and then takes the
 * functions that library declares, and SharedLibraries gathers any failure into one error. Library
 * keeps the result in a function-local static, which is built once however many callers race for
 * it, and both public functions read that single result.
 */
#include "devices/FfmpegLibrary.h"

#include "framework/SharedLibraries.h"

namespace {

// The library of the major version whose headers the program was built with, as
// "libavformat.so.59": its structures are laid out as those headers say.
std::string Soname(const char* name, int major) {
    // Soname("swscale", N) gives "libswscale.so.N".
    return "lib" + std::string(name) + ".so." + std::to_string(major);
}

LoadedApi<FfmpegApi> Load() {
    LoadedApi<FfmpegApi> loaded;
    FfmpegApi& a = loaded.api;
    SharedLibraries libraries;
    libraries.Open(Soname("avutil", LIBAVUTIL_VERSION_MAJOR).c_str());
    libraries.Take(a.av_dict_get, "av_dict_get");
    libraries.Take(a.av_frame_alloc, "av_frame_alloc");
    libraries.Take(a.av_frame_free, "av_frame_free");
    libraries.Take(a.av_rescale_q, "av_rescale_q");
    libraries.Take(a.av_strerror, "av_strerror");
    libraries.Open(Soname("avcodec", LIBAVCODEC_VERSION_MAJOR).c_str());
    libraries.Take(a.av_packet_alloc, "av_packet_alloc");
    libraries.Take(a.av_packet_free, "av_packet_free");
    libraries.Take(a.av_packet_unref, "av_packet_unref");
    libraries.Take(a.avcodec_alloc_context3, "avcodec_alloc_context3");
    libraries.Take(a.avcodec_flush_buffers, "avcodec_flush_buffers");
    libraries.Take(a.avcodec_free_context, "avcodec_free_context");
    libraries.Take(a.avcodec_open2, "avcodec_open2");
    libraries.Take(a.avcodec_parameters_to_context, "avcodec_parameters_to_context");
    libraries.Take(a.avcodec_receive_frame, "avcodec_receive_frame");
    libraries.Take(a.avcodec_send_packet, "avcodec_send_packet");
    libraries.Open(Soname("avformat", LIBAVFORMAT_VERSION_MAJOR).c_str());
    libraries.Take(a.av_find_best_stream, "av_find_best_stream");
    libraries.Take(a.av_read_frame, "av_read_frame");
    libraries.Take(a.av_seek_frame, "av_seek_frame");
    libraries.Take(a.avformat_close_input, "avformat_close_input");
    libraries.Take(a.avformat_find_stream_info, "avformat_find_stream_info");
    libraries.Take(a.avformat_open_input, "avformat_open_input");
    libraries.Open(Soname("swscale", LIBSWSCALE_VERSION_MAJOR).c_str());
    libraries.Take(a.sws_freeContext, "sws_freeContext");
    libraries.Take(a.sws_getCachedContext, "sws_getCachedContext");
    libraries.Take(a.sws_scale, "sws_scale");
    // The error is read once, after every Open and Take has been called.
    loaded.error = libraries.Error();
    return loaded;
}

const LoadedApi<FfmpegApi>& Library() {
    // A static local is initialised once, thread-safely since C++11, so the libraries are loaded
    // at most once per process.
    static const LoadedApi<FfmpegApi> loaded = Load();
    return loaded;
}

} // namespace

const FfmpegApi* LoadFfmpeg(std::string& error) {
    return Library().Get(error);
}

// Unlike LoadFfmpeg, it takes no error, so its callers must already hold something that LoadFfmpeg
// gave.
const FfmpegApi& Ffmpeg() {
    return Library().Complete();
}
