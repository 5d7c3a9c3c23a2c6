#pragma once

// The LAME functions the project calls, one line each, as in FFmpegFunctions.h:
//   X(return type, name, (parameters), (arguments), result when LAME cannot be loaded)
#define OMVI_LAME_FUNCTIONS(X)                                                                  \
  X(lame_global_flags*, lame_init, (), (), nullptr)                                             \
  X(int, lame_close, (lame_global_flags * gfp), (gfp), -1)                                      \
  X(int, lame_set_in_samplerate, (lame_global_flags * gfp, int rate), (gfp, rate), -1)          \
  X(int, lame_set_num_channels, (lame_global_flags * gfp, int channels), (gfp, channels), -1)   \
  X(int, lame_set_VBR, (lame_global_flags * gfp, vbr_mode mode), (gfp, mode), -1)               \
  X(int, lame_init_params, (lame_global_flags * gfp), (gfp), -1)                                \
  X(int, lame_encode_buffer,                                                                    \
    (lame_global_flags * gfp, const short int* left, const short int* right, const int samples, \
     unsigned char* mp3, const int mp3Size),                                                    \
    (gfp, left, right, samples, mp3, mp3Size), -1)                                              \
  X(int, lame_encode_buffer_interleaved,                                                        \
    (lame_global_flags * gfp, short int* pcm, int samples, unsigned char* mp3, int mp3Size),    \
    (gfp, pcm, samples, mp3, mp3Size), -1)                                                      \
  X(int, lame_encode_flush, (lame_global_flags * gfp, unsigned char* mp3, int size),            \
    (gfp, mp3, size), -1)                                                                       \
  X(void, lame_mp3_tags_fid, (lame_global_flags * gfp, FILE * file), (gfp, file), )
