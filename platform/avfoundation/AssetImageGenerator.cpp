#include "platform/foundation/Json.h"
#include "platform/avfoundation/AssetImageGenerator.h"

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/avfoundation/AssetExportSession.h"
#include "platform/avfoundation/AssetTrack.h"

namespace av {
namespace {

struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

void fail(ns::Error* error, const std::string& message) {
  if (error) {
    *error = ns::Error(kAVFoundationErrorDomain, kAVErrorUnknown,
                       Json{{ns::kLocalizedDescriptionKey, message}});
  }
}

// Quarter turns clockwise a display transform makes.
int quarterTurns(const cg::AffineTransform& t) {
  if (std::abs(t.a) < 0.5 && t.b > 0.5 && t.c < -0.5) return 1;
  if (t.a < -0.5 && t.d < -0.5) return 2;
  if (std::abs(t.a) < 0.5 && t.b < -0.5 && t.c > 0.5) return 3;
  return 0;
}

}  // namespace

std::shared_ptr<AssetImageGenerator> AssetImageGenerator::assetImageGeneratorWithAsset(
    std::shared_ptr<Asset> asset) {
  return std::make_shared<AssetImageGenerator>(std::move(asset));
}

cg::ImageRef AssetImageGenerator::copyCGImageAtTime(Time requestedTime, Time* actualTime,
                                                    ns::Error* error) const {
  if (!asset_) {
    fail(error, "No asset");
    return nullptr;
  }
  auto videoTracks = asset_->tracksWithMediaType(kMediaTypeVideo);
  if (videoTracks.empty()) {
    fail(error, "The asset has no pictures");
    return nullptr;
  }
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, asset_->path().c_str(), nullptr, nullptr) < 0) {
    fail(error, "Cannot Open");
    return nullptr;
  }
  std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
  if (avformat_find_stream_info(format.get(), nullptr) < 0) {
    fail(error, "Cannot Open");
    return nullptr;
  }
  const AVCodec* codec = nullptr;
  int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (index < 0 || !codec) {
    fail(error, "The asset has no pictures");
    return nullptr;
  }
  AVStream* stream = format->streams[index];
  std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0) {
    fail(error, "Cannot decode the pictures");
    return nullptr;
  }
  const std::int64_t target =
      requestedTime.isValid()
          ? av_rescale_q(requestedTime.value, AVRational{1, requestedTime.timescale},
                         stream->time_base)
          : 0;
  if (target > 0) av_seek_frame(format.get(), index, target, AVSEEK_FLAG_BACKWARD);

  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVFrame, FrameFree> kept(av_frame_alloc());
  bool haveFrame = false;
  bool done = false;
  auto receive = [&] {
    while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      av_frame_unref(kept.get());
      av_frame_move_ref(kept.get(), frame.get());
      haveFrame = true;
      std::int64_t pts = kept->best_effort_timestamp;
      if (pts == AV_NOPTS_VALUE || pts >= target) {
        done = true;
        return;
      }
    }
  };
  while (!done && av_read_frame(format.get(), packet.get()) >= 0) {
    if (packet->stream_index == index) {
      avcodec_send_packet(decoder.get(), packet.get());
      receive();
    }
    av_packet_unref(packet.get());
  }
  if (!done) {
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
  }
  if (!haveFrame) {
    fail(error, "Cannot decode the pictures");
    return nullptr;
  }
  if (actualTime) {
    std::int64_t pts =
        kept->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : kept->best_effort_timestamp;
    *actualTime = Time::make(av_rescale_q(pts, stream->time_base, AVRational{1, 600}), 600);
  }

  const int turns = appliesTransform_ ? quarterTurns(videoTracks.front()->preferredTransform()) : 0;
  // The box limits the upright picture; a sideways frame meets it with its sides swapped.
  double boxW = turns % 2 ? maximumSize_.height : maximumSize_.width;
  double boxH = turns % 2 ? maximumSize_.width : maximumSize_.height;
  double scale = 1;
  if (boxW > 0) scale = std::min(scale, boxW / kept->width);
  if (boxH > 0) scale = std::min(scale, boxH / kept->height);
  int width = std::max(1, static_cast<int>(std::lround(kept->width * scale)));
  int height = std::max(1, static_cast<int>(std::lround(kept->height * scale)));
  std::unique_ptr<SwsContext, ScaleFree> scaler(
      sws_getContext(kept->width, kept->height, static_cast<AVPixelFormat>(kept->format), width,
                     height, AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr));
  if (!scaler) {
    fail(error, "Cannot convert the picture");
    return nullptr;
  }
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  std::uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
  int strides[4] = {width * 4, 0, 0, 0};
  sws_scale(scaler.get(), kept->data, kept->linesize, 0, kept->height, planes, strides);
  // BGRA bytes are the native-endian 0xAARRGGBB words of an opaque picture on this machine.
  auto image = cg::Image::createWithPixels(width, height, pixels.data(), width * 4,
                                           cg::ImageAlphaInfo::NoneSkipFirst);
  if (image && turns) image = image->rotatedQuarterTurns(turns);
  if (!image) fail(error, "Cannot allocate the picture");
  return image;
}

}  // namespace av
