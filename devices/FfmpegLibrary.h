#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <string>

// The functions of FFmpeg that reading a video file calls, taken from its libraries when a
// video file is first opened: linked, FFmpeg and the codec libraries under it would be loaded
// at every start of the programs, most of which never read a video file.
struct FfmpegApi {
    // libavutil
    decltype(&::av_dict_get) av_dict_get;
    decltype(&::av_frame_alloc) av_frame_alloc;
    decltype(&::av_frame_free) av_frame_free;
    decltype(&::av_rescale_q) av_rescale_q;
    decltype(&::av_strerror) av_strerror;
    // libavcodec
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_packet_unref) av_packet_unref;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
    decltype(&::avcodec_flush_buffers) avcodec_flush_buffers;
    decltype(&::avcodec_free_context) avcodec_free_context;
    decltype(&::avcodec_open2) avcodec_open2;
    decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame;
    decltype(&::avcodec_send_packet) avcodec_send_packet;
    // libavformat
    decltype(&::av_find_best_stream) av_find_best_stream;
    decltype(&::av_read_frame) av_read_frame;
    decltype(&::av_seek_frame) av_seek_frame;
    decltype(&::avformat_close_input) avformat_close_input;
    decltype(&::avformat_find_stream_info) avformat_find_stream_info;
    decltype(&::avformat_open_input) avformat_open_input;
    // libswscale
    decltype(&::sws_freeContext) sws_freeContext;
    decltype(&::sws_getCachedContext) sws_getCachedContext;
    decltype(&::sws_scale) sws_scale;
};

// FFmpeg, loaded on the first call (once per process, thread-safe); null when a library or
// one of its functions is missing, with `error` saying which.
const FfmpegApi* LoadFfmpeg(std::string& error);

// The loaded functions: only for code that holds something LoadFfmpeg gave, such as an open
// video (it never returns a table it could not fill).
const FfmpegApi& Ffmpeg();
