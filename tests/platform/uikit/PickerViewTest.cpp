/*
 * Tests a picker view driven by Wheels, which serves as both data source and delegate. The two
 * columns have 12 and 5 rows of 44 points, and row views are labels reading "component:row" that
 * are reused when the picker hands one back. The picker is 375 x 216 at y = 500 in a WindowStage.
 * Its columns share the width equally, and each selected row is centred in the band at the
 * picker's vertical middle (y = 108). The tests cover geometry, selection from code versus
 * selection by drag and tap, view reuse, and selections kept within range after a reload.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Driver.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/PickerView.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/support/WindowStage.h"

namespace {

class Wheels : public ui::PickerViewDataSource, public ui::PickerViewDelegate {
 public:
  // Rows per component. Its size is the component count, and tests change it before calling
  // reload.
  std::vector<long> rows{12, 5};
  std::vector<std::pair<long, long>> selected;  // (row, component)
  int madeViews = 0;
  int reusedViews = 0;

  long numberOfComponentsInPickerView(ui::PickerView&) override {
    return static_cast<long>(rows.size());
  }
  long pickerView_numberOfRowsInComponent(ui::PickerView&, long component) override {
    return rows[component];
  }
  std::optional<double> pickerView_rowHeightForComponent(ui::PickerView&, long) override {
    return 44;
  }
  std::shared_ptr<ui::View> pickerView_viewForRow_forComponent_reusingView(
      ui::PickerView& picker, long row, long component,
      std::shared_ptr<ui::View> reusing) override {
    // A view the picker passes back was made here earlier, so the cast to Label succeeds and the
    // label is reused. A null or foreign view leads to a new one.
    auto label = std::dynamic_pointer_cast<ui::Label>(reusing);
    if (label) {
      ++reusedViews;
    } else {
      ++madeViews;
      // New labels take the component's row size, for example 187.5 x 44 with two columns.
      cg::Size size = picker.rowSizeForComponent(component);
      label = std::make_shared<ui::Label>(cg::Rect{{0, 0}, size});
    }
    label->setText(std::to_string(component) + ":" + std::to_string(row));
    return label;
  }
  // Called only for selections made by touch. selectRow from code does not reach it.
  void pickerView_didSelectRow_inComponent(ui::PickerView&, long row, long component) override {
    selected.push_back({row, component});
  }
};

struct PickerStage : omvi::testing::WindowStage {
  std::shared_ptr<ui::PickerView> picker =
      std::make_shared<ui::PickerView>(cg::Rect{{0, 500}, {375, 216}});
  std::shared_ptr<Wheels> wheels = std::make_shared<Wheels>();

  PickerStage() {
    picker->setDataSource(wheels);
    picker->setDelegate(wheels);
    add(picker);
    // Lays the picker out once, before any test reads its row views.
    picker->layoutIfNeeded();
  }
  // Screen point of the middle of a column.
  cg::Point middleOf(long component) const {
    // Each column is 375 / 2 = 187.5 wide, so its middle is at x = 93.75 + component * 187.5. The
    // band's y is 500 + 216 / 2 = 608.
    return {375 / 4.0 + component * 375 / 2.0, 500 + 108};
  }
};

TEST(PickerViewTest, ColumnsShareTheWidthAndShowTheSelectedRowInTheBand) {
  PickerStage s;
  EXPECT_EQ(s.picker->numberOfComponents(), 2);
  EXPECT_EQ(s.picker->numberOfRowsInComponent(0), 12);
  EXPECT_EQ(s.picker->rowSizeForComponent(1), (cg::Size{187.5, 44}));
  EXPECT_EQ(s.picker->selectedRowInComponent(0), 0);
  // An out-of-range component reports -1.
  EXPECT_EQ(s.picker->selectedRowInComponent(5), -1);
  s.picker->selectRow(7, 0, false);
  // Column 1 has only 5 rows, so row 99 is ignored and the selection stays 0.
  s.picker->selectRow(99, 1, false);
  EXPECT_EQ(s.picker->selectedRowInComponent(0), 7);
  EXPECT_EQ(s.picker->selectedRowInComponent(1), 0) << "a row outside the column is ignored";
  EXPECT_TRUE(s.wheels->selected.empty()) << "selecting from code tells nobody";
  auto middle = s.picker->viewForRow(7, 0);
  ASSERT_TRUE(middle);
  // Row 7 is centred in the band: y = 108 - 44 / 2 = 86.
  EXPECT_EQ(middle->frame(), (cg::Rect{{0, 108 - 22}, {187.5, 44}}));
  EXPECT_TRUE(s.picker->viewForRow(6, 0));
  // Row 6 sits next to the selected row and is shown. Row 1 is six rows away and is not.
  EXPECT_FALSE(s.picker->viewForRow(1, 0)) << "rows far from the band are not shown";
  EXPECT_TRUE(s.driver.findByText("0:7"));
}

TEST(PickerViewTest, ADragTurnsOneColumnByWholeRowsAndTellsTheDelegate) {
  PickerStage s;
  cg::Point start = s.middleOf(1);
  // Up by two and a third rows: the wheel settles two rows on.
  s.driver.drag({start, {start.x, start.y - 44 * 2.3}}, 0.4);
  EXPECT_EQ(s.picker->selectedRowInComponent(1), 2);
  EXPECT_EQ(s.picker->selectedRowInComponent(0), 0) << "the other column stays";
  EXPECT_EQ(s.wheels->selected, (std::vector<std::pair<long, long>>{{2, 1}}));
  // Far past the end: the last row.
  s.driver.drag({start, {start.x, start.y - 44 * 20}}, 0.4);
  EXPECT_EQ(s.picker->selectedRowInComponent(1), 4);
  // Down by a little: back where it was, no news.
  s.wheels->selected.clear();
  // 15 points is about a third of a row. The wheel settles back on row 4, and since nothing
  // changed the delegate is not called.
  s.driver.drag({start, {start.x, start.y + 15}}, 0.4);
  EXPECT_EQ(s.picker->selectedRowInComponent(1), 4);
  EXPECT_TRUE(s.wheels->selected.empty());
  cg::Point left = s.middleOf(0);
  // Six rows of movement scroll label views out of column 0, which lets them be handed back for
  // the rows coming in.
  s.driver.drag({left, {left.x, left.y - 44 * 6}}, 0.4);
  EXPECT_EQ(s.picker->selectedRowInComponent(0), 6);
  EXPECT_GT(s.wheels->reusedViews, 0) << "rows leaving the column serve rows coming in";
}

TEST(PickerViewTest, ATapBelowTheBandTurnsToTheRowTapped) {
  PickerStage s;
  cg::Point middle = s.middleOf(0);
  // 88 points below the middle is two rows below the band, so row 2 is selected.
  ASSERT_TRUE(s.driver.tapAt({middle.x, middle.y + 44 * 2}));
  EXPECT_EQ(s.picker->selectedRowInComponent(0), 2);
  EXPECT_EQ(s.wheels->selected, (std::vector<std::pair<long, long>>{{2, 0}}));
  ASSERT_TRUE(s.driver.tapAt(middle));
  EXPECT_EQ(s.wheels->selected.size(), 1u) << "a tap on the band changes nothing";
}

TEST(PickerViewTest, ReloadingKeepsTheSelectionWithinTheNewRows) {
  PickerStage s;
  s.picker->selectRow(10, 0, false);
  // The rows shrink to 3, so the old selection 10 is expected to settle on the last row, 2. With
  // three columns each is 375 / 3 = 125 wide.
  s.wheels->rows = {3, 5, 2};
  s.picker->reloadAllComponents();
  EXPECT_EQ(s.picker->numberOfComponents(), 3);
  EXPECT_EQ(s.picker->selectedRowInComponent(0), 2);
  EXPECT_EQ(s.picker->rowSizeForComponent(2), (cg::Size{125, 44}));
  // A column with no rows has no selection (-1) and no row views.
  s.wheels->rows[1] = 0;
  s.picker->reloadComponent(1);
  EXPECT_EQ(s.picker->selectedRowInComponent(1), -1);
  EXPECT_EQ(s.picker->viewForRow(0, 1), nullptr);
}

}  // namespace
