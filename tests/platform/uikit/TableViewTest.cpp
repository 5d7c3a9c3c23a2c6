/*
 * Tests a table view's row layout, cell reuse, selection and drawing. Rows serves as both data
 * source and delegate for a single section. It reports count rows, gives a height only for rows
 * listed in heights, and dequeues or creates cells with identifier "Row". It records each row
 * asked for, each cell made and each selection. TableStage builds a 375 by 300 table at (0, 100)
 * with 70-point rows, wires in Rows and lays the table out once, so the first screen of cells is
 * already requested when a test begins.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/uikit/Driver.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Renderer.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/support/WindowStage.h"

namespace {

using ui::IndexPath;

class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  long count = 0;
  // Rows with a height of their own.
  std::map<long, double> heights;
  // Row numbers in the order cells were requested. A test clears this to count only later
  // requests.
  std::vector<long> asked;
  std::vector<IndexPath> selected;
  // Counts cells created because none was waiting in the reuse queue.
  int made = 0;

  long tableView_numberOfRowsInSection(ui::TableView&, long) override { return count; }
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(
      ui::TableView& table, const IndexPath& path) override {
    asked.push_back(path.row());
    // The cell is made only when dequeuing finds none, so made measures how many cells reuse
    // needs.
    auto cell = table.dequeueReusableCellWithIdentifier("Row");
    if (!cell) {
      ++made;
      cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Row");
    }
    cell->textLabel()->setText("Row " + std::to_string(path.row()));
    // Odd rows get a checkmark, even rows a disclosure indicator. The drawing test relies on this
    // pattern.
    cell->setAccessoryType(path.row() % 2 ? ui::TableViewCellAccessoryType::Checkmark
                                          : ui::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
  }
  std::optional<double> tableView_heightForRowAtIndexPath(ui::TableView&,
                                                          const IndexPath& path) override {
    auto it = heights.find(path.row());
    // nullopt leaves the row at the table's rowHeight of 70.
    if (it == heights.end()) return std::nullopt;
    return it->second;
  }
  void tableView_didSelectRowAtIndexPath(ui::TableView&, const IndexPath& path) override {
    selected.push_back(path);
  }
};

struct TableStage : omvi::testing::WindowStage {
  std::shared_ptr<ui::TableView> table =
      std::make_shared<ui::TableView>(cg::Rect{{0, 100}, {375, 300}});
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();

  explicit TableStage(long count) {
    table->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    table->setRowHeight(70);
    rows->count = count;
    table->setDataSource(rows);
    table->setDelegate(rows);
    add(table);
    // Lays out once, so visible cells are requested before the test body runs.
    table->layoutIfNeeded();
  }
};

TEST(TableViewTest, RowsStackWithTheirHeightsAndTheFooterCountsInTheContent) {
  TableStage s(10);
  // Row 1 becomes 30 tall, so row 2 starts at 70 + 30 = 100.
  s.rows->heights[1] = 30;
  auto footer = std::make_shared<ui::View>(cg::Rect{{0, 0}, {1, 12}});
  s.table->setTableFooterView(footer);
  // Cleared so asked reflects only the rows fetched by reloadData.
  s.rows->asked.clear();
  s.table->reloadData();
  s.table->layoutIfNeeded();
  EXPECT_EQ(s.table->rectForRowAtIndexPath({0, 0}), (cg::Rect{{0, 0}, {375, 70}}));
  EXPECT_EQ(s.table->rectForRowAtIndexPath({0, 2}), (cg::Rect{{0, 100}, {375, 70}}));
  // The row index equals the row count, so it is out of range and gives a null rect.
  EXPECT_TRUE(s.table->rectForRowAtIndexPath({0, 10}).isNull());
  EXPECT_EQ(s.table->contentSize(), (cg::Size{375, 9 * 70 + 30 + 12}));
  // The footer starts at 9 * 70 + 30 = 660, right after the last row.
  EXPECT_EQ(footer->frame(), (cg::Rect{{0, 660}, {375, 12}})) << "the footer follows the rows";
  // Point y 105 is in content coordinates, inside row 2's span of 100 to 170.
  EXPECT_EQ(s.table->indexPathForRowAtPoint({10, 105}), (IndexPath{0, 2}));
  // 300 points show rows 0 to 4 (row 4 from 240 to 310).
  EXPECT_EQ(s.rows->asked, (std::vector<long>{0, 1, 2, 3, 4}));
  EXPECT_EQ(s.table->visibleCells().size(), 5u);
}

TEST(TableViewTest, ScrollingReusesCellsAndAsksOnlyForRowsComingIntoView) {
  TableStage s(200);
  // Steps of 35 points, half a row, from 35 to 7000, ending with row 100 at the top.
  for (int y = 35; y <= 70 * 100; y += 35) {
    s.table->setContentOffset({0, static_cast<double>(y)});
    s.table->layoutIfNeeded();
  }
  EXPECT_LE(s.rows->made, 6) << "a screenful of cells and one more serve every row";
  // Rows 0 to 4 were visible at the start. At offset 7000 the view spans 7000 to 7300, so rows 100
  // to 104 show. Rows 0 to 104 make 105 requests.
  EXPECT_EQ(s.rows->asked.size(), 105u) << "each row asked for once on its way in";
  auto first = s.table->indexPathsForVisibleRows().front();
  EXPECT_EQ(first, (IndexPath{0, 100}));
  auto label = s.table->cellForRowAtIndexPath(first)->textLabel();
  EXPECT_EQ(label->text(), "Row 100");
  // With an index path, an unregistered identifier throws. Without one, the same lookup just
  // returns null.
  EXPECT_THROW(s.table->dequeueReusableCellWithIdentifier("Unknown", {0, 0}),
               std::invalid_argument);
  EXPECT_EQ(s.table->dequeueReusableCellWithIdentifier("Unknown"), nullptr);
}

TEST(TableViewTest, ATapSelectsARowUntilTheDelegateDeselectsIt) {
  TableStage s(5);
  ASSERT_TRUE(s.driver.tap("Row 2"));
  EXPECT_EQ(s.rows->selected, (std::vector<IndexPath>{{0, 2}}));
  auto cell = s.table->cellForRowAtIndexPath({0, 2});
  EXPECT_TRUE(cell->isSelected());
  EXPECT_EQ(s.table->indexPathForSelectedRow(), (IndexPath{0, 2}));
  s.table->deselectRowAtIndexPath({0, 2}, false);
  EXPECT_FALSE(cell->isSelected());
  EXPECT_FALSE(s.table->indexPathForSelectedRow());
  // The tap still hits a row, but with selection off the delegate sees nothing new.
  s.table->setAllowsSelection(false);
  ASSERT_TRUE(s.driver.tap("Row 3"));
  EXPECT_EQ(s.rows->selected.size(), 1u);
}

TEST(TableViewTest, AccessoriesAndTheSelectionBackgroundAreDrawn) {
  TableStage s(3);
  s.table->selectRowAtIndexPath(IndexPath{0, 2}, false, ui::TableViewScrollPosition::None);
  // Rendered at scale 2, so a point (x, y) is pixel (2x, 2y).
  auto image = ui::Renderer::imageOfView(*s.table, 2);
  ASSERT_TRUE(image);
  const auto& bitmap = *image->CGImage();
  // Counts pixels in a rectangle of points that satisfy `wanted`.
  auto count = [&](cg::Rect r, auto wanted) {
    int n = 0;
    // Converts the point rect to pixel bounds by doubling both edges.
    for (int y = static_cast<int>(r.minY() * 2); y < static_cast<int>(r.maxY() * 2); ++y) {
      for (int x = static_cast<int>(r.minX() * 2); x < static_cast<int>(r.maxX() * 2); ++x) {
        if (wanted(bitmap.pixelAt(x, y))) ++n;
      }
    }
    return n;
  };
  auto grey = [](cg::Pixel p) {
    // Accepts pixels darker than white whose red and green nearly match and whose blue is equal or
    // slightly higher.
    return p.r < 240 && std::abs(p.r - p.g) < 8 && p.b >= p.r && p.b - p.r < 12;
  };
  auto blue = [](cg::Pixel p) { return p.b > 200 && p.r < 100; };
  // Row 0: a grey chevron at the right edge, nothing blue.
  cg::Rect accessory0{{375 - 40, 20}, {40, 30}};
  EXPECT_GT(count(accessory0, grey), 10);
  EXPECT_EQ(count(accessory0, blue), 0);
  // Row 1: a checkmark in the tint colour.
  cg::Rect accessory1{{375 - 40, 90}, {40, 30}};
  EXPECT_GT(count(accessory1, blue), 10);
  // Row 2 is selected: its background is grey, rows 0 and 1 stay white.
  EXPECT_EQ(bitmap.pixelAt(200 * 2, 145 * 2), (cg::Pixel{209, 209, 209, 255}));
  EXPECT_EQ(bitmap.pixelAt(200 * 2, 5 * 2), (cg::Pixel{255, 255, 255, 255}));
  // The separator under row 0 starts 15 points in.
  EXPECT_NE(bitmap.pixelAt(100 * 2, 70 * 2 - 1), (cg::Pixel{255, 255, 255, 255}));
  EXPECT_EQ(bitmap.pixelAt(5 * 2, 70 * 2 - 1), (cg::Pixel{255, 255, 255, 255}));
  // The text of a row sits in the content view, left of the accessory.
  auto cell = s.table->cellForRowAtIndexPath({0, 0});
  // Row 0 has a disclosure indicator, leaving 33 points at the right. Row 1's checkmark leaves 39.
  EXPECT_EQ(cell->contentView()->frame().width(), 375 - 33);
  EXPECT_EQ(s.table->cellForRowAtIndexPath({0, 1})->contentView()->frame().width(), 375 - 39);
}

}  // namespace
