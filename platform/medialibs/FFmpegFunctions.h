#pragma once

// The FFmpeg functions the project calls, one line each:
//   X(return type, name, (parameters), (arguments), result when FFmpeg cannot be loaded)
// A function's parameters must be those of FFmpeg's own header: the trampoline that FFmpegShim.cpp
// defines from the line redeclares it, and the compiler refuses a mismatch. A new call into FFmpeg
// needs its line here (a static build fails to link without it); FFmpeg's variadic functions
// (av_log …) cannot be forwarded by a line and need a trampoline of their own.
#define OMVI_FFMPEG_FUNCTIONS(X)                                                                   \
  X(AVAudioFifo*, av_audio_fifo_alloc,                                                             \
    (enum AVSampleFormat sample_fmt, int channels, int nb_samples),                                \
    (sample_fmt, channels, nb_samples), nullptr)                                                   \
  X(void, av_audio_fifo_free, (AVAudioFifo * af), (af), )                                          \
  X(int, av_audio_fifo_read, (AVAudioFifo * af, void** data, int nb_samples),                      \
    (af, data, nb_samples), AVERROR(ENOSYS))                                                       \
  X(int, av_audio_fifo_size, (AVAudioFifo * af), (af), 0)                                          \
  X(int, av_audio_fifo_write, (AVAudioFifo * af, void** data, int nb_samples),                     \
    (af, data, nb_samples), AVERROR(ENOSYS))                                                       \
  X(AVBufferRef*, av_buffer_create,                                                                \
    (uint8_t * data, size_t size, void (*free)(void* opaque, uint8_t* data), void* opaque,         \
     int flags),                                                                                   \
    (data, size, free, opaque, flags), nullptr)                                                    \
  X(int, av_buffersink_get_frame, (AVFilterContext * ctx, AVFrame * frame), (ctx, frame),          \
    AVERROR(ENOSYS))                                                                               \
  X(int, av_buffersink_get_samples, (AVFilterContext * ctx, AVFrame * frame, int nb_samples),      \
    (ctx, frame, nb_samples), AVERROR(ENOSYS))                                                     \
  X(int, av_buffersrc_add_frame, (AVFilterContext * ctx, AVFrame * frame), (ctx, frame),           \
    AVERROR(ENOSYS))                                                                               \
  X(int, av_buffersrc_add_frame_flags, (AVFilterContext * buffer_src, AVFrame * frame, int flags), \
    (buffer_src, frame, flags), AVERROR(ENOSYS))                                                   \
  X(int, av_channel_layout_copy, (AVChannelLayout * dst, const AVChannelLayout* src), (dst, src),  \
    AVERROR(ENOSYS))                                                                               \
  X(void, av_channel_layout_default, (AVChannelLayout * ch_layout, int nb_channels),               \
    (ch_layout, nb_channels), )                                                                    \
  X(int, av_channel_layout_describe,                                                               \
    (const AVChannelLayout* channel_layout, char* buf, size_t buf_size),                           \
    (channel_layout, buf, buf_size), AVERROR(ENOSYS))                                              \
  X(void, av_channel_layout_uninit, (AVChannelLayout * channel_layout), (channel_layout), )        \
  X(AVRational, av_d2q, (double d, int max), (d, max), (AVRational{0, 1}))                         \
  X(void, av_dict_free, (AVDictionary * *m), (m), )                                                \
  X(AVDictionaryEntry*, av_dict_get,                                                               \
    (const AVDictionary* m, const char* key, const AVDictionaryEntry* prev, int flags),            \
    (m, key, prev, flags), nullptr)                                                                \
  X(int, av_dict_set, (AVDictionary * *pm, const char* key, const char* value, int flags),         \
    (pm, key, value, flags), AVERROR(ENOSYS))                                                      \
  X(int, av_find_best_stream,                                                                      \
    (AVFormatContext * ic, enum AVMediaType type, int wanted_stream_nb, int related_stream,        \
     const AVCodec** decoder_ret, int flags),                                                      \
    (ic, type, wanted_stream_nb, related_stream, decoder_ret, flags), AVERROR(ENOSYS))             \
  X(AVFrame*, av_frame_alloc, (), (), nullptr)                                                     \
  X(AVFrame*, av_frame_clone, (const AVFrame* src), (src), nullptr)                                \
  X(void, av_frame_free, (AVFrame * *frame), (frame), )                                            \
  X(int, av_frame_get_buffer, (AVFrame * frame, int align), (frame, align), AVERROR(ENOSYS))       \
  X(int, av_frame_make_writable, (AVFrame * frame), (frame), AVERROR(ENOSYS))                      \
  X(void, av_frame_unref, (AVFrame * frame), (frame), )                                            \
  X(void, av_free, (void* ptr), (ptr), )                                                           \
  X(void, av_freep, (void* ptr), (ptr), )                                                          \
  X(int, av_index_search_timestamp, (AVStream * st, int64_t timestamp, int flags),                 \
    (st, timestamp, flags), AVERROR(ENOSYS))                                                       \
  X(unsigned, av_int_list_length_for_size, (unsigned elsize, const void* list, uint64_t term),     \
    (elsize, list, term), 0)                                                                       \
  X(int, av_interleaved_write_frame, (AVFormatContext * s, AVPacket * pkt), (s, pkt),              \
    AVERROR(ENOSYS))                                                                               \
  X(int, av_log_get_level, (), (), AV_LOG_QUIET)                                                   \
  X(void, av_log_set_callback, (void (*callback)(void*, int, const char*, va_list)), (callback), ) \
  X(void, av_log_set_level, (int level), (level), )                                                \
  X(void*, av_malloc, (size_t size), (size), nullptr)                                              \
  X(int, av_opt_set_bin,                                                                           \
    (void* obj, const char* name, const uint8_t* val, int size, int search_flags),                 \
    (obj, name, val, size, search_flags), AVERROR(ENOSYS))                                         \
  X(int, av_opt_set_int, (void* obj, const char* name, int64_t val, int search_flags),             \
    (obj, name, val, search_flags), AVERROR(ENOSYS))                                               \
  X(AVPacket*, av_packet_alloc, (), (), nullptr)                                                   \
  X(void, av_packet_free, (AVPacket * *pkt), (pkt), )                                              \
  X(void, av_packet_rescale_ts, (AVPacket * pkt, AVRational tb_src, AVRational tb_dst),            \
    (pkt, tb_src, tb_dst), )                                                                       \
  X(void, av_packet_unref, (AVPacket * pkt), (pkt), )                                              \
  X(const AVPixFmtDescriptor*, av_pix_fmt_desc_get, (enum AVPixelFormat pix_fmt), (pix_fmt),       \
    nullptr)                                                                                       \
  X(int, av_read_frame, (AVFormatContext * s, AVPacket * pkt), (s, pkt), AVERROR(ENOSYS))          \
  X(int64_t, av_rescale, (int64_t a, int64_t b, int64_t c), (a, b, c), 0)                          \
  X(int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq), 0)              \
  X(int, av_seek_frame, (AVFormatContext * s, int stream_index, int64_t timestamp, int flags),     \
    (s, stream_index, timestamp, flags), AVERROR(ENOSYS))                                          \
  X(char*, av_strdup, (const char* s), (s), nullptr)                                               \
  X(int, av_stream_add_side_data,                                                                  \
    (AVStream * st, enum AVPacketSideDataType type, uint8_t * data, size_t size),                  \
    (st, type, data, size), AVERROR(ENOSYS))                                                       \
  X(uint8_t*, av_stream_get_side_data,                                                             \
    (const AVStream* stream, enum AVPacketSideDataType type, size_t* size), (stream, type, size),  \
    nullptr)                                                                                       \
  X(int, av_strerror, (int errnum, char* errbuf, size_t errbuf_size),                              \
    (errnum, errbuf, errbuf_size), notLoadedMessage(errbuf, errbuf_size))                          \
  X(int, av_write_frame, (AVFormatContext * s, AVPacket * pkt), (s, pkt), AVERROR(ENOSYS))         \
  X(int, av_write_trailer, (AVFormatContext * s), (s), AVERROR(ENOSYS))                            \
  X(AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec), nullptr)             \
  X(const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id), nullptr)                      \
  X(const AVCodec*, avcodec_find_encoder, (enum AVCodecID id), (id), nullptr)                      \
  X(const AVCodec*, avcodec_find_encoder_by_name, (const char* name), (name), nullptr)             \
  X(void, avcodec_flush_buffers, (AVCodecContext * avctx), (avctx), )                              \
  X(void, avcodec_free_context, (AVCodecContext * *avctx), (avctx), )                              \
  X(int, avcodec_open2, (AVCodecContext * avctx, const AVCodec* codec, AVDictionary** options),    \
    (avctx, codec, options), AVERROR(ENOSYS))                                                      \
  X(int, avcodec_parameters_from_context, (AVCodecParameters * par, const AVCodecContext* codec),  \
    (par, codec), AVERROR(ENOSYS))                                                                 \
  X(int, avcodec_parameters_to_context, (AVCodecContext * codec, const AVCodecParameters* par),    \
    (codec, par), AVERROR(ENOSYS))                                                                 \
  X(int, avcodec_receive_frame, (AVCodecContext * avctx, AVFrame * frame), (avctx, frame),         \
    AVERROR(ENOSYS))                                                                               \
  X(int, avcodec_receive_packet, (AVCodecContext * avctx, AVPacket * avpkt), (avctx, avpkt),       \
    AVERROR(ENOSYS))                                                                               \
  X(int, avcodec_send_frame, (AVCodecContext * avctx, const AVFrame* frame), (avctx, frame),       \
    AVERROR(ENOSYS))                                                                               \
  X(int, avcodec_send_packet, (AVCodecContext * avctx, const AVPacket* avpkt), (avctx, avpkt),     \
    AVERROR(ENOSYS))                                                                               \
  X(const AVFilter*, avfilter_get_by_name, (const char* name), (name), nullptr)                    \
  X(AVFilterGraph*, avfilter_graph_alloc, (), (), nullptr)                                         \
  X(int, avfilter_graph_config, (AVFilterGraph * graphctx, void* log_ctx), (graphctx, log_ctx),    \
    AVERROR(ENOSYS))                                                                               \
  X(int, avfilter_graph_create_filter,                                                             \
    (AVFilterContext * *filt_ctx, const AVFilter* filt, const char* name, const char* args,        \
     void* opaque, AVFilterGraph* graph_ctx),                                                      \
    (filt_ctx, filt, name, args, opaque, graph_ctx), AVERROR(ENOSYS))                              \
  X(void, avfilter_graph_free, (AVFilterGraph * *graph), (graph), )                                \
  X(int, avfilter_graph_parse_ptr,                                                                 \
    (AVFilterGraph * graph, const char* filters, AVFilterInOut** inputs, AVFilterInOut** outputs,  \
     void* log_ctx),                                                                               \
    (graph, filters, inputs, outputs, log_ctx), AVERROR(ENOSYS))                                   \
  X(AVFilterInOut*, avfilter_inout_alloc, (), (), nullptr)                                         \
  X(void, avfilter_inout_free, (AVFilterInOut * *inout), (inout), )                                \
  X(AVFormatContext*, avformat_alloc_context, (), (), nullptr)                                     \
  X(int, avformat_alloc_output_context2,                                                           \
    (AVFormatContext * *ctx, const AVOutputFormat* oformat, const char* format_name,               \
     const char* filename),                                                                        \
    (ctx, oformat, format_name, filename), AVERROR(ENOSYS))                                        \
  X(void, avformat_close_input, (AVFormatContext * *s), (s), )                                     \
  X(int, avformat_find_stream_info, (AVFormatContext * ic, AVDictionary * *options),               \
    (ic, options), AVERROR(ENOSYS))                                                                \
  X(void, avformat_free_context, (AVFormatContext * s), (s), )                                     \
  X(const AVIndexEntry*, avformat_index_get_entry, (AVStream * st, int idx), (st, idx), nullptr)   \
  X(AVStream*, avformat_new_stream, (AVFormatContext * s, const AVCodec* c), (s, c), nullptr)      \
  X(int, avformat_open_input,                                                                      \
    (AVFormatContext * *ps, const char* url, const AVInputFormat* fmt, AVDictionary** options),    \
    (ps, url, fmt, options), AVERROR(ENOSYS))                                                      \
  X(int, avformat_write_header, (AVFormatContext * s, AVDictionary * *options), (s, options),      \
    AVERROR(ENOSYS))                                                                               \
  X(AVIOContext*, avio_alloc_context,                                                              \
    (unsigned char* buffer, int buffer_size, int write_flag, void* opaque,                         \
     int (*read_packet)(void* opaque, uint8_t* buf, int buf_size),                                 \
     int (*write_packet)(void* opaque, uint8_t* buf, int buf_size),                                \
     int64_t (*seek)(void* opaque, int64_t offset, int whence)),                                   \
    (buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek), nullptr)           \
  X(int, avio_closep, (AVIOContext * *s), (s), AVERROR(ENOSYS))                                    \
  X(void, avio_context_free, (AVIOContext * *s), (s), )                                            \
  X(void, avio_flush, (AVIOContext * s), (s), )                                                    \
  X(int, avio_open, (AVIOContext * *s, const char* url, int flags), (s, url, flags),               \
    AVERROR(ENOSYS))                                                                               \
  X(int, swr_alloc_set_opts2,                                                                      \
    (struct SwrContext * *ps, AVChannelLayout * out_ch_layout, enum AVSampleFormat out_sample_fmt, \
     int out_sample_rate, AVChannelLayout* in_ch_layout, enum AVSampleFormat in_sample_fmt,        \
     int in_sample_rate, int log_offset, void* log_ctx),                                           \
    (ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt,              \
     in_sample_rate, log_offset, log_ctx),                                                         \
    AVERROR(ENOSYS))                                                                               \
  X(void, swr_close, (struct SwrContext * s), (s), )                                               \
  X(int, swr_convert,                                                                              \
    (struct SwrContext * s, uint8_t * *out, int out_count, const uint8_t** in, int in_count),      \
    (s, out, out_count, in, in_count), AVERROR(ENOSYS))                                            \
  X(void, swr_free, (struct SwrContext * *s), (s), )                                               \
  X(int, swr_get_out_samples, (struct SwrContext * s, int in_samples), (s, in_samples),            \
    AVERROR(ENOSYS))                                                                               \
  X(int, swr_init, (struct SwrContext * s), (s), AVERROR(ENOSYS))                                  \
  X(int, swr_set_matrix, (struct SwrContext * s, const double* matrix, int stride),                \
    (s, matrix, stride), AVERROR(ENOSYS))                                                          \
  X(struct SwsContext*, sws_alloc_context, (), (), nullptr)                                        \
  X(void, sws_freeContext, (struct SwsContext * swsContext), (swsContext), )                       \
  X(const int*, sws_getCoefficients, (int colorspace), (colorspace), nullptr)                      \
  X(struct SwsContext*, sws_getContext,                                                            \
    (int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH,                         \
     enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter,          \
     const double* param),                                                                         \
    (srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param), nullptr)   \
  X(int, sws_init_context,                                                                         \
    (struct SwsContext * sws_context, SwsFilter * srcFilter, SwsFilter * dstFilter),               \
    (sws_context, srcFilter, dstFilter), AVERROR(ENOSYS))                                          \
  X(int, sws_scale,                                                                                \
    (struct SwsContext * c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY, \
     int srcSliceH, uint8_t* const dst[], const int dstStride[]),                                  \
    (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride), AVERROR(ENOSYS))               \
  X(int, sws_scale_frame, (struct SwsContext * c, AVFrame * dst, const AVFrame* src),              \
    (c, dst, src), AVERROR(ENOSYS))                                                                \
  X(int, sws_setColorspaceDetails,                                                                 \
    (struct SwsContext * c, const int inv_table[4], int srcRange, const int table[4],              \
     int dstRange, int brightness, int contrast, int saturation),                                  \
    (c, inv_table, srcRange, table, dstRange, brightness, contrast, saturation), AVERROR(ENOSYS))
