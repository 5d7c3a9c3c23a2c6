#pragma once

// The PocketSphinx and SphinxBase functions the project calls, one line each, as in
// FFmpegFunctions.h. cmd_ln_init is variadic and has a trampoline of its own
// (PocketSphinxShim.cpp).
#define OMVI_POCKETSPHINX_FUNCTIONS(X)                                                         \
  X(arg_t const*, ps_args, (), (), nullptr)                                                    \
  X(ps_decoder_t*, ps_init, (cmd_ln_t * config), (config), nullptr)                            \
  X(int, ps_free, (ps_decoder_t * ps), (ps), -1)                                               \
  X(feat_t*, ps_get_feat, (ps_decoder_t * ps), (ps), nullptr)                                  \
  X(int, ps_start_stream, (ps_decoder_t * ps), (ps), -1)                                       \
  X(int, ps_start_utt, (ps_decoder_t * ps), (ps), -1)                                          \
  X(int, ps_end_utt, (ps_decoder_t * ps), (ps), -1)                                            \
  X(int, ps_process_raw,                                                                       \
    (ps_decoder_t * ps, int16 const* data, size_t samples, int noSearch, int fullUtterance),   \
    (ps, data, samples, noSearch, fullUtterance), -1)                                          \
  X(uint8, ps_get_in_speech, (ps_decoder_t * ps), (ps), 0)                                     \
  X(char const*, ps_get_hyp, (ps_decoder_t * ps, int32 * bestScore), (ps, bestScore), nullptr) \
  X(ps_nbest_t*, ps_nbest, (ps_decoder_t * ps), (ps), nullptr)                                 \
  X(char const*, ps_nbest_hyp, (ps_nbest_t * nbest, int32 * score), (nbest, score), nullptr)   \
  X(ps_nbest_t*, ps_nbest_next, (ps_nbest_t * nbest), (nbest), nullptr)                        \
  X(void, ps_nbest_free, (ps_nbest_t * nbest), (nbest), )                                      \
  X(int, cmd_ln_free_r, (cmd_ln_t * config), (config), 0)                                      \
  X(void, cmn_live_get, (cmn_t * cmn, mfcc_t * vector), (cmn, vector), )                       \
  X(void, cmn_live_set, (cmn_t * cmn, mfcc_t const* vector), (cmn, vector), )
