// The audio bar: its sections and buttons, picks from the music library, deletes, and cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/EditingResources.h"
#include "editor/video/MZAudioItem.h"
#include "editor/video/MZAudioTrackBar.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Url.h"
#include "platform/mediaplayer/MediaLibrary.h"
#include "platform/mediaplayer/MediaPickerController.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "testing/EditClip.h"
#include "tests/editor/video/EditingApp.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;
namespace edit = omvi::testing::edit;

namespace {

using Items = std::vector<std::shared_ptr<MZAudioItem>>;

// Each test installs the editing app before it makes any entry: the editing texts ("Original
// sound") are read once.

std::shared_ptr<MZAudioItem> track(const std::string& title, bool enable = true) {
  // Builds a music entry with a file URL under /music made from its title, enabled unless told
  // otherwise.
  return std::make_shared<MZAudioItem>(title, ns::Url::fileUrlWithPath("/music/" + title + ".m4a"),
                                       enable);
}

// The default item is the original sound, whose title the tests read as "Original sound"; only its
// enable flag is changed here.
std::shared_ptr<MZAudioItem> original(bool enable = true) {
  auto item = MZAudioItem::defaultAudioItem();
  item->isEnable = enable;
  return item;
}

// The bar's owner: a controller that presents the picker and hears OK and cancel.
class Owner : public ui::ViewController, public MZAudioTrackBarDelegate {
 public:
  // Each OK appends the list it hands back, so finished.size() counts OK taps; cancels counts
  // cancel callbacks.
  std::vector<Items> finished;
  int cancels = 0;
  void mz_audioTrackBar_didFinishAudioUrls(MZAudioTrackBar&, const Items& list) override {
    finished.push_back(list);
  }
  void mz_audioTrackBarDidCancel(MZAudioTrackBar&) override { ++cancels; }
};

// Sets up a key window with the owner as root controller and a bar filling the owner's view. It
// pumps once so the table has laid out before a test reads it.
struct Bar {
  ui::Driver driver;
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<Owner> owner = std::make_shared<Owner>();
  std::shared_ptr<MZAudioTrackBar> bar;

  explicit Bar(const Items& list) {
    // Must come before the bar is created, since the bar's texts are read from the editing
    // resources.
    video_test::useEditingApp();
    window->setRootViewController(owner);
    window->makeKeyAndVisible();
    // Button titles are set in the creation block, before the delegate and list are attached.
    bar = MZAudioTrackBar::create(owner->view()->bounds(), [](MZAudioTrackBar& b) {
      b.oKButtonTitle = "OK";
      b.cancelButtonTitle = "Cancel";
    });
    bar->setDelegate(owner);
    bar->setAudioUrls(list);
    owner->view()->addSubview(bar);
    driver.pump();
  }
  // Row counts per section in order, e.g. {1, 2} for the original followed by two tracks.
  std::vector<long> rows() {
    std::vector<long> counts;
    for (long s = 0; s < bar->tableView()->numberOfSections(); ++s)
      counts.push_back(bar->tableView()->numberOfRowsInSection(s));
    return counts;
  }
  // Each entry's title with + when enabled and - when not, in list order, so one comparison checks
  // both order and flags.
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& item : bar->audioUrls())
      out.push_back(item->title + (item->isEnable ? "+" : "-"));
    return out;
  }
  // The music library's items by title, picked in one go.
  void pick(const std::vector<std::string>& wanted) {
    // Items are gathered in the order of wanted, taking every library item whose title matches, so
    // one collection can hold several items of the same file.
    std::vector<std::shared_ptr<mp::MediaItem>> picked;
    for (const auto& title : wanted) {
      for (const auto& item : mp::MediaLibrary::shared().items()) {
        if (item->title() == title) picked.push_back(item);
      }
    }
    auto picker = std::make_shared<mp::MediaPickerController>();
    // The bar's picker callback is called directly with a fresh picker instead of presenting one
    // on screen.
    bar->mediaPicker_didPickMediaItems(*picker, mp::MediaItemCollection(picked));
  }
  void tapRow(long section, long row) {
    // Layout first so the row rect is current. The centre is converted to window coordinates
    // (nullptr target) before the tap.
    bar->tableView()->layoutIfNeeded();
    cg::Rect r = bar->tableView()->rectForRowAtIndexPath({section, row});
    driver.tapAt(bar->tableView()->convertPointToView({r.midX(), r.midY()}, nullptr));
  }
};

TEST(MZAudioTrackBarTest, SectionsHeaderAndSelectButtonsFollowTheList) {
  video_test::useEditingApp();
  struct Case {
    const char* what;
    Items list;
    std::vector<long> rows;
    bool header, enabled, selected;
  } cases[] = {
      {"only the original", {original()}, {1}, false, false, false},
      {"original and tracks all on",
       {original(), track("a"), track("b")},
       {1, 2},
       true,
       true,
       true},
      {"one track off",
       {original(false), track("a"), track("b", false)},
       {1, 2},
       true,
       true,
       false},
      {"tracks without the original", {track("a")}, {1}, false, false, false},
      {"nothing", {}, {}, false, false, false},
  };
  // Section 1 gets a header only when tracks follow the original. The select buttons are enabled
  // only when there are two sections, and select-all shows selected only when every track in
  // section 1 is on.
  for (const auto& c : cases) {
    Bar b(c.list);
    EXPECT_EQ(b.rows(), c.rows) << c.what;
    // Section 0 never has a header; section 1's is 44 high with a "Music" label as its first
    // subview.
    auto header = b.bar->tableView()->headerViewForSection(1);
    EXPECT_EQ(header != nullptr, c.header) << c.what;
    EXPECT_EQ(b.bar->tableView()->headerViewForSection(0), nullptr) << c.what;
    if (header) {
      EXPECT_EQ(header->frame().height(), 44);
      auto label = std::dynamic_pointer_cast<ui::Label>(header->subviews().front());
      ASSERT_TRUE(label);
      EXPECT_EQ(label->text(), "Music");
    }
    EXPECT_EQ(b.bar->allSelectButton()->isEnabled(), c.enabled) << c.what;
    EXPECT_EQ(b.bar->inverseSelectButton()->isEnabled(), c.enabled) << c.what;
    EXPECT_EQ(b.bar->allSelectButton()->isSelected(), c.selected) << c.what;
  }
}

TEST(MZAudioTrackBarTest, TapsSelectAllAndInvertToggleTheTracksButNotTheOriginal) {
  video_test::useEditingApp();
  Bar b({original(), track("a"), track("b", false)});
  // Tapping a row toggles its item: b goes from off to on, which turns every track on and selects
  // select-all.
  b.tapRow(1, 1);
  EXPECT_EQ(b.titles(), (std::vector<std::string>{"Original sound+", "a+", "b+"}));
  EXPECT_TRUE(b.bar->allSelectButton()->isSelected()) << "every track on";
  // The original toggles by tap too, but select-all and invert below leave it alone.
  b.tapRow(0, 0);
  EXPECT_EQ(b.titles(), (std::vector<std::string>{"Original sound-", "a+", "b+"}));
  // Select-all called while selected turns every track off, and the original keeps its off flag.
  b.bar->audioTrackAllSelect(*b.bar->allSelectButton());
  EXPECT_EQ(b.titles(), (std::vector<std::string>{"Original sound-", "a-", "b-"}));
  // Invert flips only the tracks; with both back on, select-all is selected again.
  b.bar->audioTrackInverseSelect();
  EXPECT_EQ(b.titles(), (std::vector<std::string>{"Original sound-", "a+", "b+"}));
  EXPECT_TRUE(b.bar->allSelectButton()->isSelected());
  // Trash leaves only the original, while the second section stays with zero rows.
  b.bar->audioTrackTrash();
  EXPECT_EQ(b.titles(), (std::vector<std::string>{"Original sound-"}));
  EXPECT_EQ(b.rows(), (std::vector<long>{1, 0}));
}

TEST(MZAudioTrackBarTest, PicksAddEachSongOncePerPickAndSkipCloudItems) {
  video_test::useEditingApp();
  const fs::path song = omvi::testing::sandbox() / "song.m4a";
  const fs::path other = omvi::testing::sandbox() / "other.m4a";
  for (const auto& path : {song, other}) {
    // The songs are written only when absent, so a file left by an earlier test is reused.
    if (!fs::exists(path)) edit::writeClip(path, {.seconds = 1, .video = false});
  }
  // Two titles share one file, and the last entry has no file, so it gets no asset URL.
  mp::MediaLibrary::shared().setEntries(
      {{"Song", song}, {"Song (live)", song}, {"Other", other}, {"Cloud", std::nullopt}});
  auto items = mp::MediaLibrary::shared().items();
  ASSERT_EQ(items.size(), 4u);
  // Asset URLs are numbered media-library URLs, one per file. Both titles of song.m4a share id 1,
  // the cloud item has none, and an asset URL maps back to the absolute, normalised file.
  EXPECT_EQ(items[0]->assetURL()->absoluteString(), "media-library://item?id=1");
  EXPECT_EQ(items[1]->assetURL(), items[0]->assetURL()) << "one file, one asset URL";
  EXPECT_FALSE(items[3]->assetURL());
  EXPECT_EQ(mp::MediaLibrary::shared().fileForAssetURL(*items[2]->assetURL()),
            fs::absolute(other).lexically_normal());

  // A list with only the original: the picks open the second section, with its header.
  Bar b({original()});
  // Within one pick the second item of the same file is dropped and the cloud item is skipped, so
  // only "Song" is added. One track next to the original enables and selects the buttons.
  b.pick({"Song", "Song (live)", "Cloud"});
  EXPECT_EQ(b.titles(), (std::vector<std::string>{"Original sound+", "Song+"}));
  EXPECT_TRUE(b.bar->allSelectButton()->isEnabled());
  EXPECT_TRUE(b.bar->allSelectButton()->isSelected());
  // Duplicates are dropped only inside a pick: Song is added a second time, giving rows {1, 3}.
  b.pick({"Song", "Other"});
  EXPECT_EQ(b.titles(), (std::vector<std::string>{"Original sound+", "Song+", "Song+", "Other+"}));
  EXPECT_EQ(b.rows(), (std::vector<long>{1, 3}));

  // Without the original, the first pick fills the first section (no header), the next opens a
  // second one.
  Bar bare({});
  // With an empty list the first pick fills section 0 without a header; the second pick opens
  // section 1 with its header.
  bare.pick({"Other"});
  EXPECT_EQ(bare.rows(), (std::vector<long>{1}));
  EXPECT_EQ(bare.bar->tableView()->headerViewForSection(0), nullptr);
  bare.pick({"Song"});
  EXPECT_EQ(bare.rows(), (std::vector<long>{1, 1}));
  EXPECT_NE(bare.bar->tableView()->headerViewForSection(1), nullptr);
  // The shared library is emptied so later tests start with no entries.
  mp::MediaLibrary::shared().setEntries({});
}

TEST(MZAudioTrackBarTest, DeletingTheLastRowOfASectionKeepsTheSection) {
  video_test::useEditingApp();
  Bar b({original(), track("a", false)});
  // The delete is committed through the data-source method directly, removing the only track in
  // section 1.
  b.bar->tableView_commitEditingStyle_forRowAtIndexPath(
      *b.bar->tableView(), ui::TableViewCellEditingStyle::Delete, {1, 0});
  EXPECT_EQ(b.rows(), (std::vector<long>{1, 0}));
  // Two sections still count: the buttons stay on, and an empty section is all on.
  EXPECT_TRUE(b.bar->allSelectButton()->isEnabled());
  EXPECT_TRUE(b.bar->allSelectButton()->isSelected());
}

TEST(MZAudioTrackBarTest, CancelLeavesTheOwnersListAndOkHandsBackTheEdits) {
  video_test::useEditingApp();
  Items list{original(), track("a")};
  Bar b(list);
  // Both rows are toggled off, on the bar's own copies of the entries.
  b.tapRow(0, 0);
  b.tapRow(1, 0);
  // Cancel tells the owner once and leaves the owner's items enabled, which shows the bar edits
  // copies.
  b.bar->cancelButtonClick();
  EXPECT_EQ(b.owner->cancels, 1);
  EXPECT_TRUE(list[0]->isEnable) << "the owner's entries are untouched";
  EXPECT_TRUE(list[1]->isEnable);
  // OK after a cancel still hands back the edited list: the original and a are both off, and a
  // keeps its URL.
  b.bar->finishButtonClick();
  ASSERT_EQ(b.owner->finished.size(), 1u);
  const Items& edited = b.owner->finished.front();
  ASSERT_EQ(edited.size(), 2u);
  EXPECT_FALSE(edited[0]->isEnable);
  EXPECT_TRUE(edited[0]->isOriginal());
  EXPECT_FALSE(edited[1]->isEnable);
  EXPECT_EQ(edited[1]->url, list[1]->url);
}

TEST(UITableViewTest, ALeftwardDragOnAnEditableRowOffersDeleteAndATapCommitsIt) {
  video_test::useEditingApp();
  Bar b({original(), track("a"), track("b")});
  b.bar->tableView()->layoutIfNeeded();
  cg::Rect r = b.bar->tableView()->rectForRowAtIndexPath({1, 0});
  // The drag starts 100 points right of the row's centre and moves 120 points left over 0.3 s,
  // which reveals Delete on row {1, 0}.
  cg::Point row = b.bar->tableView()->convertPointToView({r.midX() + 100, r.midY()}, nullptr);
  b.driver.drag({row, {row.x - 120, row.y}}, 0.3);
  ASSERT_EQ(b.bar->tableView()->rowShowingDelete(), (ui::IndexPath{1, 0}));
  EXPECT_EQ(b.titles(), (std::vector<std::string>{"Original sound+", "a+", "b+"}))
      << "a swipe toggles nothing";
  // The Delete button is found by its text on screen and tapped, which removes a and hides the
  // button.
  b.driver.tapAt(b.driver.screenCenterOf(*b.driver.findInReadingOrder("Delete").front()));
  EXPECT_EQ(b.titles(), (std::vector<std::string>{"Original sound+", "b+"}));
  EXPECT_FALSE(b.bar->tableView()->rowShowingDelete());

  // A tap elsewhere only puts "Delete" away.
  b.driver.drag({row, {row.x - 120, row.y}}, 0.3);
  ASSERT_TRUE(b.bar->tableView()->rowShowingDelete());
  // The tap on the original's row hides Delete without toggling the original, as the unchanged
  // titles show.
  b.tapRow(0, 0);
  EXPECT_FALSE(b.bar->tableView()->rowShowingDelete());
  EXPECT_EQ(b.titles(), (std::vector<std::string>{"Original sound+", "b+"}));
}

}  // namespace
