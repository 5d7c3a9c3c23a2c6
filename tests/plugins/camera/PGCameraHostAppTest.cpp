// The camera played through hostapp: the simulated camera sees the profile's files, the page's
// calls open it, taps on its buttons take the photo or the recording, and the files it answers
// with are decoded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetImageGenerator.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageSource.h"
#include "testing/MediaClip.h"
#include "testing/MediaProbe.h"
#include "tests/plugins/camera/CameraFixtures.h"
#include "tests/support/FileTree.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::exec;
using omvi::testing::PageScript;

// Shared setup for each camera test: a sandbox work folder holding two photos and a 4-second clip,
// the data folder hostapp runs against, and helpers that build the device profile and find
// answered files.
struct Camera {
  fs::path work = omvi::testing::sandbox() / "run";
  fs::path data = work / "data";
  fs::path clip = work / "clip.mp4";
  // At 25 frames a second the clip gets 4 * 25 = 100 frames, so it lasts 4 s.
  int fps = 25;

  Camera() {
    fs::create_directories(work);
    // The rear photo is stored 4032 x 3024 with orientation 6, so upright it is 3024 x 4032
    // portrait; the front photo is 300 x 200 with orientation 1.
    camera_test::writePhoto(work / "rear.jpg", 4032, 3024, 6);
    camera_test::writePhoto(work / "front.jpg", 300, 200, 1);
    omvi::testing::media::VideoClip spec;
    spec.fps = fps;
    spec.frames = 4 * fps;
    omvi::testing::media::writeVideo(clip, spec);
  }

  omvi::testing::HostRun run(const Json& profile, const PageScript& script) {
    // The run gets `work`, where the photos and clip were written, together with the data folder
    // and the profile as the device.
    return script.play({.data = data, .work = work, .device = profile});
  }

  Json profile(const Json& permissions) const {
    // The rear camera answers photos with rear.jpg and video with clip.mp4; the front camera has
    // only a photo.
    return {{"camera",
             {{"photo", "rear.jpg"}, {"video", "clip.mp4"}, {"front", {{"photo", "front.jpg"}}}}},
            {"permissions", permissions}};
  }

  // The file an answer names, found in the data folder.
  fs::path fileOf(const Json& answer) const {
    // Only the file name is kept and searched for anywhere under the data folder, so a prefix such
    // as '_doc/' is not turned into a path here.
    std::string relative = answer.value("message", "");
    return camera_test::findFile(data, fs::path(relative).filename().string());
  }
};

using omvi::testing::line;

// The error text of an answer; empty when it is no error.
std::string errorText(const Json& answer) {
  // A plain string or number message, as a success carries, yields empty text.
  if (!answer.is_object() || !answer.contains("message") || !answer["message"].is_object()) {
    return "";
  }
  return answer["message"].value("message", "");
}

PageScript capture(const std::string& cb, const Json& options, const char* button) {
  // The one-second advance lets the camera open before the tap, and the wait allows up to 60 s for
  // the answer.
  return exec("Camera", "captureImage", {cb, options}) + line({{"advance", 1}}) +
         line({{"tap", button}}) + line({{"wait", "callback"}, {"callback", cb}, {"timeout", 60}});
}

PageScript record(const std::string& cb, const Json& options, double seconds) {
  // Stop is tapped `seconds` after Record, so that advance sets the length the recording should
  // have.
  return exec("Camera", "startVideoCapture", {cb, options}) + line({{"advance", 1}}) +
         line({{"tap", "Record"}}) + line({{"advance", seconds}}) + line({{"tap", "Stop"}}) +
         line({{"wait", "callback"}, {"callback", cb}, {"timeout", 120}});
}

// The test fails if the format differs or the orientation tag is not 1, so any turning must be in
// the pixels themselves. A file that cannot be opened gives null.
cg::ImageRef decode(const fs::path& file, cg::ImageFormat format) {
  auto source = cg::ImageSource::createWithFile(file);
  if (!source) return nullptr;
  EXPECT_EQ(source->format(), format) << file;
  EXPECT_EQ(source->propertiesAtIndex(0).orientation, 1) << file;
  return source->createImageAtIndex(0);
}

TEST(PGCameraHostAppTest, PhotosAreStoredUprightAtTheAskedSize) {
  Camera camera;
  PageScript script =
      capture("cb1", Json::object(), "Take Photo") +
      capture("cb2", {{"resolution", "high"}}, "Take Photo") +
      capture("cb3", {{"resolution", "high"}, {"sizeType", {"compressed"}}}, "Take Photo") +
      capture("cb4", {{"format", "png"}}, "Take Photo") +
      capture("cb5", {{"index", 2}}, "Take Photo") +
      capture("cb6", {{"filename", "_doc/shots/"}}, "Take Photo");
  auto run = camera.run(camera.profile({{"camera", "authorized"}}), script);
  ASSERT_EQ(run.status, 0) << run.errors;

  struct Case {
    const char* cb;
    int width, height;
    cg::ImageFormat format;
    const char* prefix;
  };
  // The default and PNG sizes are 960 x 1280. 'high' keeps the full upright 3024 x 4032, and
  // 'compressed' with 'high' gives 1080 x 1440; all three keep the 3:4 shape. cb5's 1280 x 853 has
  // front.jpg's 3:2 shape: 1280 * 200 / 300 = 853.3, cut to 853.
  const Case cases[] = {
      {"cb1", 960, 1280, cg::ImageFormat::JPEG, "_doc/photo_"},
      {"cb2", 3024, 4032, cg::ImageFormat::JPEG, "_doc/photo_"},
      {"cb3", 1080, 1440, cg::ImageFormat::JPEG, "_doc/photo_"},
      {"cb4", 960, 1280, cg::ImageFormat::PNG, "_doc/photo_"},
      {"cb5", 1280, 853, cg::ImageFormat::JPEG, "_doc/photo_"},
      {"cb6", 960, 1280, cg::ImageFormat::JPEG, "_doc/shots/photo_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cb);
    Json answer = run.answer(c.cb);
    ASSERT_EQ(answer.value("status", 0), 1) << answer.dump();
    std::string path = answer.value("message", "");
    // rfind from position 0 tests whether the path starts with the prefix.
    EXPECT_EQ(path.rfind(c.prefix, 0), 0u) << path;
    EXPECT_EQ(fs::path(path).extension(), c.format == cg::ImageFormat::PNG ? ".png" : ".jpg");
    auto image = decode(camera.fileOf(answer), c.format);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), c.width);
    EXPECT_EQ(image->height(), c.height);
    // The red-on-the-right check follows from the rear photo's orientation 6, and cb5's picture
    // does not have the turned rear photo's shape.
    if (std::string(c.cb) != "cb5") {
      // Stored top (red) went to the right when the picture was turned upright.
      cg::Pixel right = image->pixelAt(c.width * 3 / 4, c.height / 2);
      cg::Pixel left = image->pixelAt(c.width / 4, c.height / 2);
      // The thresholds of 200 and 60 leave room for JPEG and scaling blur around pure red and
      // blue.
      EXPECT_GT(right.r, 200);
      EXPECT_LT(right.b, 60);
      EXPECT_GT(left.b, 200);
    }
  }
}

// The clip is 4 s: a recording lasts the time it ran (to a frame), cut from the clip, or the clip
// round again when it runs longer; the maximum duration stops it.
TEST(PGCameraHostAppTest, RecordingsLastTheirTimeAreCopiedOrCompressedAndTheTemporaryFilesGo) {
  Camera camera;
  // cb1 records 2 s uncompressed.
  PageScript script = record("cb1", {{"videoCompress", false}}, 2) +
                      // The page ends this one itself.
                      exec("Camera", "startVideoCapture", {"cb2", Json::object()}) +
                      line({{"advance", 1}}) + line({{"tap", "Record"}}) + line({{"advance", 1}}) +
                      exec("Camera", "stopVideoCapture", Json::array()) +
                      line({{"wait", "callback"}, {"callback", "cb2"}, {"timeout", 120}}) +
                      exec("Camera", "startVideoCapture", {"cb3", {{"videoMaximumDuration", 3}}}) +
                      line({{"advance", 1}}) + line({{"tap", "Record"}}) + line({{"advance", 5}}) +
                      line({{"wait", "callback"}, {"callback", "cb3"}, {"timeout", 120}}) +
                      record("cb4", {{"videoCompress", false}}, 6);
  auto run =
      camera.run(camera.profile({{"camera", "authorized"}, {"microphone", "authorized"}}), script);
  ASSERT_EQ(run.status, 0) << run.errors;

  struct Case {
    const char* cb;
    double seconds;
    // The clip's own size when copied; the compressor halves it.
    int width;
  };
  // cb1 is 2 s copied at width 64. cb2 is stopped by the page after 1 s and compressed to 32. cb3
  // runs 5 s but is capped at its 3 s maximum. cb4 runs 6 s, past the clip's 4 s, and is copied at
  // 64.
  const Case cases[] = {{"cb1", 2, 64}, {"cb2", 1, 32}, {"cb3", 3, 32}, {"cb4", 6, 64}};
  // One frame is 1/25 = 0.04 s, and each duration may be off by that plus 1 ms.
  const double frame = 1.0 / camera.fps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cb);
    Json answer = run.answer(c.cb);
    ASSERT_EQ(answer.value("status", 0), 1) << answer.dump();
    EXPECT_EQ(answer.value("message", "").rfind("_doc/video_", 0), 0u);
    fs::path file = camera.fileOf(answer);
    EXPECT_EQ(file.extension(), ".mp4");
    auto media = omvi::testing::MediaProbe::of(file);
    ASSERT_TRUE(media.read) << file;
    EXPECT_NEAR(media.duration, c.seconds, frame + 1e-3) << file;
    EXPECT_EQ(media.first("video").width, c.width) << file;
  }

  // Past the clip's end the recording shows the clip from its start again.
  auto looped = av::AssetImageGenerator::assetImageGeneratorWithAsset(
      av::Asset::assetWithURL(ns::Url::fileUrlWithPath(camera.fileOf(run.answer("cb4")).string())));
  auto clip = av::AssetImageGenerator::assetImageGeneratorWithAsset(
      av::Asset::assetWithURL(ns::Url::fileUrlWithPath(camera.clip.string())));
  ASSERT_TRUE(looped && clip);
  for (auto* generator : {looped.get(), clip.get()}) {
    // With zero tolerance each request returns the frame at that exact time rather than a nearby
    // one.
    generator->setRequestedTimeToleranceBefore(av::Time::zero());
    generator->setRequestedTimeToleranceAfter(av::Time::zero());
  }
  auto at = [](av::AssetImageGenerator& generator, double seconds) {
    // Times are built on a timescale of 600, in which 0.5, 3.5 and 4.5 s are exact.
    return generator.copyCGImageAtTime(av::Time::makeWithSeconds(seconds, 600));
  };
  auto early = at(*clip, 0.5);
  auto late = at(*clip, 3.5);
  // 4.5 s into the 6 s recording is 0.5 s into the second pass through the 4 s clip.
  auto again = at(*looped, 4.5);
  ASSERT_TRUE(early && late && again);
  // Only the green channel of pixel (4, 4) is compared. A gap of up to 12 counts as the same
  // picture, and a gap over 30 counts as a different one.
  auto luma = [](const cg::ImageRef& image) { return image->pixelAt(4, 4).g; };
  EXPECT_NEAR(luma(again), luma(early), 12);
  EXPECT_GT(std::abs(luma(again) - luma(late)), 30);

  std::size_t leftovers = 0;
  // Every file under the data folder whose name starts with 'capture-' is counted, at any depth.
  for (auto& entry : fs::recursive_directory_iterator(camera.data)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("capture-", 0) == 0) ++leftovers;
  }
  EXPECT_EQ(leftovers, 0u) << "the recording and its thumbnail are deleted";
}

// A capture is pending from its call on: a second one while the first waits for the microphone
// question is refused at once, and the first opens its camera when the question is answered.
TEST(PGCameraHostAppTest, ACaptureWhileAnotherWaitsForAPermissionQuestionIsRefused) {
  Camera camera;
  // The photo call arrives while the video call still waits on the microphone question.
  PageScript script = exec("Camera", "startVideoCapture", {"cb1", Json::object()}) +
                      exec("Camera", "captureImage", {"cb2", Json::object()}) +
                      line({{"find", "Take Photo"}}) + line({{"advance", 2}}) +
                      line({{"tap", "Record"}}) + line({{"advance", 2}}) + line({{"tap", "Stop"}}) +
                      line({{"wait", "callback"}, {"callback", "cb1"}, {"timeout", 120}});
  Json profile = camera.profile({{"camera", "authorized"}, {"microphone", "notDetermined"}});
  // The microphone starts undetermined, and the question put to it is answered with authorized.
  profile["permissionAnswers"] = {{"microphone", "authorized"}};
  auto run = camera.run(profile, script);
  ASSERT_EQ(run.status, 0) << run.errors;

  auto seconds = run.answers("cb2");
  ASSERT_EQ(seconds.size(), 1u);
  EXPECT_EQ(errorText(seconds[0]), "device busy") << seconds[0].dump();
  auto finds = run.with("found");
  ASSERT_EQ(finds.size(), 1u);
  // The refused photo call must not have opened a camera with a 'Take Photo' button.
  EXPECT_TRUE(finds[0]["found"].empty()) << "no photo camera came over the first call";
  auto firsts = run.answers("cb1");
  ASSERT_EQ(firsts.size(), 1u) << run.errors;
  ASSERT_EQ(firsts[0].value("status", 0), 1) << firsts[0].dump();
  auto media = omvi::testing::MediaProbe::of(camera.fileOf(firsts[0]));
  ASSERT_TRUE(media.read);
  // Stop comes 2 s after Record, so the recording lasts 2 s within one frame.
  EXPECT_NEAR(media.duration, 2, 1.0 / camera.fps + 1e-3);
}

// The same whatever the callback id: a capture answered nowhere (its id a number) keeps the device
// while it waits for the camera question, a second is refused at once, and once the first has
// come to its end (its camera cancelled) the next capture is taken.
TEST(PGCameraHostAppTest, ACaptureAnsweredNowhereKeepsTheDeviceWhileTheQuestionIsOut) {
  Camera camera;
  // Each pass makes a different kind of call the first, unanswered capture.
  for (const std::string first : {"captureImage", "startVideoCapture"}) {
    SCOPED_TRACE(first);
    const std::string target = "_doc/after-" + first + ".jpg";
    // The question takes a second of the clock: the refusal comes before it is answered.
    PageScript script = exec("Camera", first, {7, Json::object()}) +
                        exec("Camera", "captureImage", {"second", Json::object()}) +
                        line({{"wait", "callback"}, {"callback", "second"}, {"timeout", 0.5}}) +
                        line({{"advance", 2}}) + line({{"tap", "Cancel"}}) +
                        line({{"advance", 1}}) +
                        exec("Camera", "captureImage", {"third", {{"filename", target}}}) +
                        line({{"advance", 1}}) + line({{"tap", "Take Photo"}}) +
                        line({{"wait", "callback"}, {"callback", "third"}, {"timeout", 60}});
    // The camera starts undetermined and its question is answered with authorized. Cancel then
    // ends the first capture, so the third capture finds the device free.
    Json profile = camera.profile({{"camera", "notDetermined"}});
    profile["permissionAnswers"] = {{"camera", "authorized"}};
    auto run = camera.run(profile, script);
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto seconds = run.answers("second");
    ASSERT_EQ(seconds.size(), 1u) << run.errors;
    EXPECT_EQ(errorText(seconds[0]), "device busy") << seconds[0].dump();
    const auto thirds = run.answers("third");
    ASSERT_EQ(thirds.size(), 1u) << run.errors;
    // The answer must be exactly the asked file name.
    EXPECT_EQ(thirds[0].value("message", Json()), target) << thirds[0].dump();
    // The run's error output must not contain the text 'both halves'.
    EXPECT_EQ(run.errors.find("both halves"), std::string::npos) << run.errors;
  }
}

TEST(PGCameraHostAppTest, RefusalsAndCancelAnswerTheirTexts) {
  Camera camera;
  // The profile later denies both camera and microphone.
  PageScript script =
      exec("Camera", "captureImage", {"cb1", Json::object()}) +
      line({{"event", "permission"}, {"camera", "authorized"}}) +
      exec("Camera", "startVideoCapture", {"cb2", Json::object()}) + line({{"advance", 1}}) +
      exec("Camera", "captureImage", {"cb3", Json::object()}) + line({{"advance", 1}}) +
      exec("Camera", "captureImage", {"cb4", Json::object()}) + line({{"advance", 1}}) +
      line({{"tap", "Cancel"}}) + line({{"advance", 1}}) +
      exec("Camera", "captureImage", {"cb5", {{"filename", "_www/x.jpg"}}}) +
      exec("Camera", "captureImage", {"cb6", {{"filename", "../../outside.jpg"}}}) +
      exec("Camera", "captureImage",
           {"cb7", {{"filename", "../../../../../../../../../../../../tmp/omvi-canary.jpg"}}}) +
      line({{"advance", 1}});
  Json profile = {{"camera", {{"photo", "rear.jpg"}}},
                  {"permissions", {{"camera", "denied"}, {"microphone", "denied"}}}};
  auto run = camera.run(profile, script);
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::map<std::string, std::string> expected = {
      {"cb1", "No filming permission"},
      {"cb2", "No microphone permissions"},
      {"cb3", "cancel"},
      {"cb4", "device busy"},
      // Places the page may not write, inside the sandbox and outside it.
      {"cb5", "No permission to write to the path"},
      {"cb6", "No permission to write to the path"},
      {"cb7", "No permission to write to the path: the path is outside the app's sandbox"},
  };
  for (const auto& [cb, text] : expected) {
    Json answer = run.answer(cb);
    ASSERT_TRUE(answer.is_object()) << cb << " has no answer\n" << run.errors;
    // Each refusal answers with status 2, and when its message is an object that object carries
    // code 2.
    EXPECT_EQ(answer.value("status", 0), 2) << cb << answer.dump();
    EXPECT_EQ(errorText(answer), text) << cb;
    if (answer.contains("message") && answer["message"].is_object()) {
      EXPECT_EQ(answer["message"].value("code", 0), 2) << cb;
    }
  }
  // The two-folders-up path must not have left a file in the work folder.
  EXPECT_FALSE(fs::exists(camera.work / "outside.jpg"));

  // This script is used for the noCamera run further down.
  PageScript devices = exec("Camera", "startVideoCapture", {"cb7", Json::object()}) +
                       exec("Camera", "captureImage", {"cb8", Json::object()}) +
                       line({{"advance", 2}});
  // With a photo but no video in the profile, video capture answers 'no support' once the camera
  // question is answered.
  auto noMovie = camera.run(
      {{"camera", {{"photo", "rear.jpg"}}},
       {"permissions", {{"camera", "notDetermined"}}},
       {"permissionAnswers", {{"camera", "authorized"}}}},
      exec("Camera", "startVideoCapture", {"cb7", Json::object()}) + line({{"advance", 2}}));
  EXPECT_EQ(errorText(noMovie.answer("cb7")), "no support") << noMovie.errors;
  // With the camera unavailable, both the video call and the photo call answer 'device invalid'.
  auto noCamera = camera.run({{"camera", {{"available", false}}}}, devices);
  EXPECT_EQ(errorText(noCamera.answer("cb7")), "device invalid") << noCamera.errors;
  EXPECT_EQ(errorText(noCamera.answer("cb8")), "device invalid");
}

}  // namespace

namespace {

TEST(PGCameraHostAppTest, CropToSizeEditsTheCaptureAndACancelledEditOpensTheCameraAgain) {
  Camera camera;
  // The crop asks for 200 x 100 with resize, and the saved PNG must come out exactly that size.
  const Json options = {{"format", "png"},
                        {"quality", 10},
                        {"crop", {{"width", 200}, {"height", 100}, {"resize", true}}}};
  // The camera opens and takes a photo; the crop editor is cancelled and a new camera is found and
  // used. The second edit is confirmed, and after the answer the script looks for the camera once
  // more.
  PageScript script = exec("Camera", "captureImage", {"cb", options}) + line({{"advance", 1}}) +
                      line({{"tap", "Take Photo"}}) + line({{"advance", 1}}) +
                      line({{"find", "MZClipToolbar"}}) + line({{"tap", "EditImageCancelBtn"}}) +
                      line({{"advance", 0.5}}) + line({{"find", "Take Photo"}}) +
                      line({{"advance", 1}}) + line({{"tap", "Take Photo"}}) +
                      line({{"advance", 1}}) + line({{"tap", "EditImageConfirmBtn"}}) +
                      line({{"wait", "callback"}, {"callback", "cb"}, {"timeout", 60}}) +
                      line({{"advance", 1}}) + line({{"find", "Take Photo"}});
  auto run = camera.run(camera.profile({{"camera", "authorized"}}), script);
  ASSERT_EQ(run.status, 0) << run.errors;
  auto finds = run.with("found");
  // The three finds come in script order: the crop toolbar, the reopened camera, and the camera
  // after the answer.
  ASSERT_EQ(finds.size(), 3u);
  EXPECT_EQ(finds[0]["found"].size(), 1u) << "the crop editor came over the camera";
  EXPECT_EQ(finds[1]["found"].size(), 1u) << "a new camera after the cancelled edit";
  EXPECT_EQ(finds[2]["found"].size(), 0u) << "the camera's host left with the answer";

  std::vector<Json> answers;
  for (const auto& l : run.lines) {
    // Every answer line for 'cb' is gathered from the raw run lines, so an answer from the
    // cancelled edit would be counted too.
    if (l.value("callback", "") == "cb") answers.push_back(l["result"]);
  }
  ASSERT_EQ(answers.size(), 1u) << "the cancelled edit answered nothing";
  ASSERT_EQ(answers[0]["status"], 1) << answers[0].dump();
  std::string relative = answers[0].value("message", "");
  EXPECT_EQ(relative.rfind("_doc/", 0), 0u) << relative;
  // decode also checks the PNG format and the upright orientation.
  auto picture = decode(camera.fileOf(answers[0]), cg::ImageFormat::PNG);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), 200);
  EXPECT_EQ(picture->height(), 100);
}

}  // namespace
