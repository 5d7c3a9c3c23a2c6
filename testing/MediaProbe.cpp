/*
 * Runs ffprobe on a file through a shell command, parses its JSON output and fills a MediaProbe
 * with the container's duration, size and bit rate plus one MediaStream per entry of "streams".
 * The queries count, first and types then read those streams in the order ffprobe listed them.
 * Parsing runs with exceptions off, so output that is not JSON leaves `read` false rather than
 * throwing.
 */
#include "testing/MediaProbe.h"

#include <cstdlib>

#include "platform/foundation/Json.h"
#include "testing/CommandOutput.h"

namespace omvi::testing {

namespace {

// ffprobe writes most numbers as texts.
double number(const Json& object, const char* key) {
  // A missing key gives 0, as does a value that is neither a number nor a string.
  if (!object.contains(key)) return 0;
  const Json& value = object[key];
  if (value.is_number()) return value.get<double>();
  // Text that strtod cannot read also comes out as 0.
  return value.is_string() ? std::strtod(value.get<std::string>().c_str(), nullptr) : 0;
}

}  // namespace

double MediaStream::fps() const {
  const auto slash = frameRate.find('/');
  // A rate without a slash, such as "25", is read as a plain number.
  if (slash == std::string::npos) return std::strtod(frameRate.c_str(), nullptr);
  const double denominator = std::strtod(frameRate.c_str() + slash + 1, nullptr);
  // For example, "30000/1001" gives about 29.97, and "0/0" gives 0 because its denominator is not
  // above zero.
  return denominator > 0 ? std::strtod(frameRate.c_str(), nullptr) / denominator : 0;
}

MediaProbe MediaProbe::of(const std::filesystem::path& file) {
  // The path goes inside single quotes and stderr is discarded. Parse errors give a discarded
  // value, which then fails the is_object check below.
  const Json out = Json::parse(
      commandOutput("ffprobe -v error -show_entries "
                    "format=duration,size,bit_rate:stream=codec_type,codec_name,profile,width,"
                    "height,r_frame_rate,has_b_frames,sample_rate,channels,duration,bit_rate "
                    "-of json '" +
                    file.string() + "' 2>/dev/null"),
      nullptr, false);
  MediaProbe probe;
  // Output that is not JSON, or that has no "format" object, returns an empty probe with `read`
  // false.
  if (!out.is_object() || !out.contains("format")) return probe;
  probe.read = true;
  const Json& format = out["format"];
  probe.duration = number(format, "duration");
  probe.size = static_cast<std::int64_t>(number(format, "size"));
  probe.bitRate = static_cast<std::int64_t>(number(format, "bit_rate"));
  // Without a "streams" array the loop sees an empty array, so `streams` stays empty.
  for (const Json& s : out.value("streams", Json::array())) {
    MediaStream stream;
    stream.type = s.value("codec_type", "");
    stream.codec = s.value("codec_name", "");
    stream.profile = s.value("profile", "");
    stream.width = s.value("width", 0);
    stream.height = s.value("height", 0);
    stream.frameRate = s.value("r_frame_rate", "");
    stream.hasBFrames = s.value("has_b_frames", 0);
    // The sample rate goes through number() because it can arrive as text, while the other counts
    // default to 0 when absent.
    stream.sampleRate = static_cast<int>(number(s, "sample_rate"));
    stream.channels = s.value("channels", 0);
    stream.duration = number(s, "duration");
    stream.bitRate = static_cast<std::int64_t>(number(s, "bit_rate"));
    probe.streams.push_back(std::move(stream));
  }
  return probe;
}

int MediaProbe::count(const std::string& type) const {
  int n = 0;
  // Each comparison adds 1 on a match and 0 otherwise.
  for (const auto& stream : streams) n += stream.type == type;
  return n;
}

MediaStream MediaProbe::first(const std::string& type) const {
  for (const auto& stream : streams) {
    if (stream.type == type) return stream;
  }
  return {};
}

std::vector<std::string> MediaProbe::types() const {
  std::vector<std::string> out;
  for (const auto& stream : streams) out.push_back(stream.type);
  return out;
}

}  // namespace omvi::testing
