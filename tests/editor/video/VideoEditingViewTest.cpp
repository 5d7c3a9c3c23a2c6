// The video editing canvas: audio list and edit data, clip mode and trimmer drags, the export.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "app/EditingResources.h"
#include "editor/video/MZAudioItem.h"
#include "editor/video/MZVideoClippingView.h"
#include "editor/video/MZVideoEditingView.h"
#include "editor/video/MZVideoPlayer.h"
#include "editor/video/MZVideoTrimmerGridView.h"
#include "editor/video/MZVideoTrimmerView.h"
#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/Composition.h"
#include "platform/avfoundation/Player.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "testing/EditClip.h"
#include "tests/editor/video/EditingApp.h"
#include "tests/editor/video/ExportRun.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;
namespace edit = omvi::testing::edit;

namespace {

// Writes the silent 64x48, 10 fps clip into the sandbox only when no file of that name exists, so
// tests sharing a name such as "ten.mp4" reuse one file; a later call with the same name but a
// different `seconds` gets the first file's length.
fs::path editingViewClip(const std::string& name, double seconds) {
  const fs::path path = omvi::testing::sandbox() / name;
  if (!fs::exists(path)) {
    edit::writeClip(path, {.width = 64,
                           .height = 48,
                           .fps = 10,
                           .seconds = seconds,
                           .sound = edit::ClipOptions::Sound::None});
  }
  return path;
}

// Counts how often the editing view reports a play and a failed preparation, each counter starting
// at zero and only going up.
class Player : public MZVideoEditingPlayerDelegate {
 public:
  int plays = 0, failures = 0;
  void mz_videoEditingViewPlay(MZVideoEditingView&) override { ++plays; }
  void mz_videoEditingViewFailedToPrepare_error(MZVideoEditingView&, const ns::Error&) override {
    ++failures;
  }
};

// Members are built in declaration order, so the window and view exist before the constructor body
// puts the view under a fresh root controller and hands it the counting delegate.
struct Canvas {
  ui::Driver driver;
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<MZVideoEditingView> view =
      MZVideoEditingView::create(cg::Rect::make(0, 0, 375, 667));
  std::shared_ptr<Player> player = std::make_shared<Player>();

  Canvas() {
    video_test::useEditingApp();
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->view()->addSubview(view);
    view->setPlayerDelegate(player);
    // One pump lets the pending layout run, so frames such as the trimmer's width are set by the
    // time a test reads them.
    driver.pump();
  }
  // Pausing on teardown stops playback so it does not keep running while a later canvas is built.
  ~Canvas() { view->pauseVideo(); }
  MZVideoClippingView& clipping() { return *view->clippingView(); }
  MZVideoTrimmerView& trimmer() { return *view->trimmerView(); }
  void setVideo(const fs::path& path) {
    // Loading is asynchronous: this returns before the duration is known, and the trimmer stays
    // untouched until it is.
    view->setVideoAsset(av::Asset::assetWithPath(path), nullptr);
  }
  bool show(const fs::path& path) {
    setVideo(path);
    // Returns false if pumping gives up before the clipping view reports a positive total
    // duration; callers assert on it.
    return omvi::testing::pumpUntilDone([&] { return clipping().totalDuration() > 0; });
  }
  // A point on the trimmer's selection row at `x` points along it.
  cg::Point onStrip(double x) {
    auto grid = trimmer().gridView();
    grid->layoutIfNeeded();
    // `layoutIfNeeded` first makes the grid's bounds current; half its height puts the point in
    // the middle of the row.
    return grid->convertPointToView({x, grid->bounds().height() / 2}, nullptr);
  }
  // Drags over 0.3 s from `fromX` to `fromX + by`, both along the strip; drag(width, -0.4 * width)
  // takes the right handle from the end to 60 %.
  void drag(double fromX, double by) { driver.drag({onStrip(fromX), onStrip(fromX + by)}, 0.3); }
};

TEST(MZVideoEditingViewTest, EditDataCarriesTheAudioListOnlyWhenItDiffersFromTheDefault) {
  Canvas c;
  c.setVideo(editingViewClip("ten.mp4", 10));
  ASSERT_EQ(c.view->audioUrls().size(), 1u);
  EXPECT_TRUE(c.view->audioUrls().front()->isOriginal())
      << "the default list comes with the first video";
  EXPECT_FALSE(c.view->videoEditData()) << "nothing edited";
  EXPECT_FALSE(c.view->photoEditData());

  auto song = std::make_shared<MZAudioItem>(
      "song", ns::Url::urlWithString("media-library://item?id=2"), false);
  // Clearing only `isEnable` on a default item is enough to make the list differ from the default.
  auto off = MZAudioItem::defaultAudioItem();
  off->isEnable = false;
  // Each case pairs a list with the entries expected under the audio list key; the original's
  // entries carry no URL key, while the song, built with false as its last argument, carries its
  // URL and reads enable false.
  struct Case {
    const char* what;
    std::vector<std::shared_ptr<MZAudioItem>> list;
    Json entries;
  } cases[] = {
      {"the original switched off",
       {off},
       Json::array({{{"MZVideoEditingViewData_audioTitle", "Original sound"},
                     {"MZVideoEditingViewData_audioOriginal", true},
                     {"MZVideoEditingViewData_audioEnable", false}}})},
      {"a track beside the original",
       {MZAudioItem::defaultAudioItem(), song},
       Json::array({{{"MZVideoEditingViewData_audioTitle", "Original sound"},
                     {"MZVideoEditingViewData_audioOriginal", true},
                     {"MZVideoEditingViewData_audioEnable", true}},
                    {{"MZVideoEditingViewData_audioTitle", "song"},
                     {"MZVideoEditingViewData_audioUrl", "media-library://item?id=2"},
                     {"MZVideoEditingViewData_audioOriginal", false},
                     {"MZVideoEditingViewData_audioEnable", false}}})},
  };
  for (const auto& k : cases) {
    c.view->setAudioUrls(k.list);
    auto data = c.view->videoEditData();
    ASSERT_TRUE(data) << k.what;
    EXPECT_EQ(
        *data,
        (Json{{"MZVideoEditingViewData", {{"MZVideoEditingViewData_audioUrlList", k.entries}}}}))
        << k.what;
    // The dictionary form holds exactly one key, wrapping the same content as the JSON edit data.
    auto dictionary = c.view->photoEditData();
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->count(), 1u);
    EXPECT_TRUE(dictionary->contains("MZVideoEditingViewData"));

    // Back on a new canvas: the original is known again by its title and missing URL.
    Canvas again;
    again.setVideo(editingViewClip("ten.mp4", 10));
    again.view->setPhotoEditData(dictionary);
    EXPECT_EQ(again.view->videoEditData(), data) << k.what;
    EXPECT_TRUE(again.view->audioUrls().front()->isOriginal());
    // The switched-off case gives muteOriginal true; the case with a track beside the original
    // gives false.
    EXPECT_EQ(again.clipping().muteOriginal(), !k.list.front()->isEnable);
  }
  // Data without an audio part keeps the list.
  c.view->setVideoEditData(Json::object());
  EXPECT_EQ(c.view->audioUrls().size(), 2u);
  EXPECT_EQ(c.view->audioUrls()[1]->url, song->url);
  EXPECT_TRUE(c.clipping().audioUrls().empty()) << "a disabled track is not played";
}

// Limits scale the handle widths by their share of the video: on a strip of width w, 5 s of 20 s
// gives a maximum width of w/4 and 2 s a minimum of w/10.
TEST(MZVideoEditingViewTest, AMaximumShortensTheTrimAndClipModeWaitsForTheDuration) {
  Canvas c;
  c.view->setMaxClippingDuration(5);
  c.view->setMinClippingDuration(2);
  c.setVideo(editingViewClip("twenty.mp4", 20));
  const double width = c.trimmer().frame().width();
  c.view->setIsClipping(true);
  EXPECT_FALSE(c.trimmer().isHidden());
  // Before the asset is ready, the grid range still spans the whole strip width.
  EXPECT_EQ(c.trimmer().gridRange(), (omvi::editor::GridRange{0, static_cast<std::size_t>(width)}))
      << "untouched before ready";
  ASSERT_TRUE(omvi::testing::pumpUntilDone([&] { return c.clipping().totalDuration() > 0; }));
  // The end is clamped to the 5 s maximum rather than the clip's 20 s, and the grid range shrinks
  // to match.
  EXPECT_DOUBLE_EQ(c.clipping().endTime(), 5);
  EXPECT_DOUBLE_EQ(c.trimmer().controlMaxWidth(), width * 5 / 20);
  EXPECT_DOUBLE_EQ(c.trimmer().controlMinWidth(), width * 2 / 20);
  EXPECT_EQ(c.trimmer().gridRange(),
            (omvi::editor::GridRange{0, static_cast<std::size_t>(width * 5 / 20)}));
  EXPECT_EQ(c.trimmer().asset(), c.view->asset()) << "the strip got the video";
  // The video is fitted into the area above the strip.
  const cg::Rect area = c.view->refer_clippingRect();
  EXPECT_TRUE(area.contains(c.view->clippingRect()));
  EXPECT_EQ(c.view->refer_clippingInsets().bottom, 44 + 80 + 20);
}

TEST(MZVideoEditingViewTest, TrimmerDragsSetTheTrimAndCancelBringsTheSavedOneBack) {
  Canvas c;
  c.view->setMinClippingDuration(1);
  ASSERT_TRUE(c.show(editingViewClip("ten.mp4", 10)));
  c.view->setIsClipping(true);
  const double width = c.trimmer().frame().width();
  ASSERT_EQ(c.trimmer().gridRange(), (omvi::editor::GridRange{0, static_cast<std::size_t>(width)}));

  // The right handle to 60 % of the strip: the end follows, the player shows it.
  c.drag(width, -0.4 * width);
  const omvi::editor::GridRange right = c.trimmer().gridRange();
  // The end is the range's far edge in points over the width times 10 s; 0.6 w gives about 6 s,
  // while the looser check allows for the integer range.
  EXPECT_NEAR(c.clipping().endTime(),
              static_cast<double>(right.location + right.length) / width * 10, 1e-9);
  EXPECT_NEAR(c.clipping().endTime(), 6, 0.1);
  EXPECT_DOUBLE_EQ(c.clipping().startTime(), 0);
  EXPECT_TRUE(c.clipping().isPlaying()) << "playing again after the drag";
  EXPECT_FALSE(c.trimmer().gridView()->slider()->isHidden());
  // The left handle to 20 %: the start follows and the player restarts there.
  c.drag(0, 0.2 * width);
  EXPECT_NEAR(c.clipping().startTime(), 2, 0.1);
  EXPECT_NEAR(c.clipping().videoPlayer()->player()->currentTime().seconds(),
              c.clipping().startTime(), 0.15);
  // The trimmer's own times are compared exactly, unlike the clipping view's.
  EXPECT_EQ(c.trimmer().startTime(), 2);
  EXPECT_EQ(c.trimmer().endTime(), 6);

  // Cancel: the trim saved on entering comes back.
  c.view->cancelClipping(false);
  EXPECT_FALSE(c.view->isClipping());
  EXPECT_TRUE(c.trimmer().isHidden());
  EXPECT_DOUBLE_EQ(c.clipping().startTime(), 0);
  EXPECT_DOUBLE_EQ(c.clipping().endTime(), 10);

  // Confirm: the new trim stays.
  c.view->setIsClipping(true, true);
  c.driver.advance(0.3);
  // From the right edge by -0.5 w the end lands near 5 s.
  c.drag(width, -0.5 * width);
  c.view->setIsClipping(false, true);
  c.driver.advance(0.3);
  EXPECT_TRUE(c.trimmer().isHidden());
  EXPECT_EQ(c.trimmer().alpha(), 1);
  EXPECT_NEAR(c.clipping().endTime(), 5, 0.1);
  auto data = c.view->videoEditData();
  ASSERT_TRUE(data);
  // The trim has its own key, and because the audio list is still the default, no audio key
  // appears.
  EXPECT_TRUE(data->contains("MZVideoEditingViewData_clipping"));
  EXPECT_FALSE(data->contains("MZVideoEditingViewData"));
}

TEST(MZVideoEditingViewTest, FileNamesComeFromTheSourceOrANewIdentifier) {
  Canvas c;
  c.setVideo(editingViewClip("My clip.mp4", 1));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  const std::string named = c.view->outputFileName().string();
  // The name is the source's stem, "_Edit", digits and ".mp4".
  EXPECT_TRUE(std::regex_match(named, std::regex(R"(My clip_Edit(\d+)\.mp4)"))) << named;
  // "My clip_Edit" is 12 characters, so substr(12) starts at the digits and stod stops at ".mp4";
  // they must be within 2 of the current Unix seconds.
  EXPECT_NEAR(std::stod(named.substr(12)), static_cast<double>(seconds), 2);

  Canvas composed;
  // An empty composition has no file behind it, so the name falls back to an uppercase hexadecimal
  // identifier in 8-4-4-4-12 groups.
  composed.view->setVideoAsset(av::MutableComposition::composition(), nullptr);
  const std::string fallback = composed.view->outputFileName().string();
  EXPECT_TRUE(std::regex_match(
      fallback,
      std::regex(R"([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}_Edit\d+\.mp4)")))
      << fallback;
  EXPECT_EQ(MZVideoEditingView::outputFolder(),
            ns::temporaryDirectory() / "com.VexlorEditing.video");
}

TEST(MZVideoEditingViewTest, AnExportBeforeReadyTakesTheWholeVideoAndKeepsItsSourceInTheFolder) {
  const fs::path folder = MZVideoEditingView::outputFolder();
  // The folder and its files are set up before any canvas, so they are already there when the
  // export runs.
  fs::create_directories(folder);
  // An earlier result edited again lives in the folder; so does a stale export.
  fs::copy_file(editingViewClip("two.mp4", 2), folder / "earlier_Edit1.mp4",
                fs::copy_options::overwrite_existing);
  { std::ofstream(folder / "stale.mp4") << "old"; }
  Canvas c;
  c.setVideo(folder / "earlier_Edit1.mp4");
  std::optional<ns::Url> written;
  std::optional<ns::Error> failure;
  bool done = false;
  std::vector<float> progress;
  // Exporting straight after setVideo, before the asset is ready and without clip mode, so the
  // whole video is taken.
  c.view->exportAsynchronouslyWithTrimVideo(
      [&](const std::optional<ns::Url>& url, const std::optional<ns::Error>& error) {
        written = url;
        failure = error;
        done = true;
      },
      [&](float p) { progress.push_back(p); });
  // Both callbacks run during pumping; `done` is set last in the completion, after the URL and
  // error are stored.
  ASSERT_TRUE(omvi::testing::pumpUntilDone([&] { return done; }));
  ASSERT_FALSE(failure) << failure->localizedDescription();
  ASSERT_TRUE(written);
  EXPECT_EQ(fs::path(written->path()).parent_path(), folder);
  EXPECT_TRUE(fs::exists(folder / "earlier_Edit1.mp4")) << "the export's own source is kept";
  // The export clears other files from the folder but keeps the one it reads from.
  EXPECT_FALSE(fs::exists(folder / "stale.mp4"));
  // The result matches the 2 s source within 0.15 s.
  EXPECT_NEAR(av::Asset::assetWithPath(written->path())->duration().seconds(), 2, 0.15);
  EXPECT_FALSE(progress.empty());
  // The folder is left with no group or other permission bits.
  EXPECT_EQ(fs::status(folder).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
}

}  // namespace
