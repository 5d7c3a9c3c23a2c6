/*
 * Computes a flow layout's item frames in one pass over the sections and keeps them per section
 * for lookups. prepareLayout reads the collection view's bounds, insets, counts and delegate,
 * packs each section's items into lines, and stores the frames and the content size. The two query
 * methods only read those stored frames, so they reflect the last prepare. Each setter asks the
 * collection view, through invalidateLayout, to prepare again at its next layout pass.
 */
#include "platform/uikit/CollectionViewFlowLayout.h"

#include <algorithm>

#include "platform/uikit/CollectionView.h"

namespace ui {
namespace {

// Rounding slack: item sizes computed from the width (the width less spacings, divided by the
// columns) must still fit the line they were computed for.
constexpr double kSlack = 1e-6;

// Strict comparisons: frames that only touch, such as one ending at x 50 and a rect starting at x
// 50, do not overlap.
bool overlaps(const cg::Rect& a, const cg::Rect& b) {
  return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

}  // namespace

// Every setter invalidates; with no collection view set, invalidateLayout does nothing.
void CollectionViewFlowLayout::setScrollDirection(CollectionViewScrollDirection direction) {
  direction_ = direction;
  invalidateLayout();
}

void CollectionViewFlowLayout::setItemSize(const cg::Size& size) {
  itemSize_ = size;
  invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing) {
  lineSpacing_ = spacing;
  invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing) {
  interitemSpacing_ = spacing;
  invalidateLayout();
}

void CollectionViewFlowLayout::setSectionInset(const EdgeInsets& insets) {
  sectionInset_ = insets;
  invalidateLayout();
}

void CollectionViewFlowLayout::setHeaderReferenceSize(const cg::Size& size) {
  headerSize_ = size;
  invalidateLayout();
}

void CollectionViewFlowLayout::setFooterReferenceSize(const cg::Size& size) {
  footerSize_ = size;
  invalidateLayout();
}

void CollectionViewFlowLayout::prepareLayout() {
  // Cleared first, so with no collection view the layout reports no items and a zero content size.
  frames_.clear();
  contentSize_ = {};
  CollectionView* view = collectionView();
  if (!view) return;
  const bool vertical = direction_ == CollectionViewScrollDirection::Vertical;
  const cg::Rect bounds = view->bounds();
  const EdgeInsets insets = view->adjustedContentInset();
  // "Across" runs along a line, "along" is the scrolling direction.
  const double across = vertical ? bounds.width() - insets.left - insets.right
                                 : bounds.height() - insets.top - insets.bottom;
  auto acrossOf = [&](const cg::Size& s) { return vertical ? s.width : s.height; };
  auto alongOf = [&](const cg::Size& s) { return vertical ? s.height : s.width; };

  double along = 0;
  const long sections = view->numberOfSections();
  auto delegate = view->delegate();
  // Section values start from the layout's properties and are replaced by any the delegate gives.
  for (long section = 0; section < sections; ++section) {
    EdgeInsets sectionInset = sectionInset_;
    double lineSpacing = lineSpacing_, interitemSpacing = interitemSpacing_;
    cg::Size header = headerSize_, footer = footerSize_;
    if (delegate) {
      sectionInset = delegate->collectionView_layout_insetForSectionAtIndex(*view, *this, section)
                         .value_or(sectionInset);
      lineSpacing =
          delegate->collectionView_layout_minimumLineSpacingForSectionAtIndex(*view, *this, section)
              .value_or(lineSpacing);
      interitemSpacing = delegate
                             ->collectionView_layout_minimumInteritemSpacingForSectionAtIndex(
                                 *view, *this, section)
                             .value_or(interitemSpacing);
      header =
          delegate->collectionView_layout_referenceSizeForHeaderInSection(*view, *this, section)
              .value_or(header);
      footer =
          delegate->collectionView_layout_referenceSizeForFooterInSection(*view, *this, section)
              .value_or(footer);
    }
    const double acrossStart = vertical ? sectionInset.left : sectionInset.top;
    const double acrossAvailable = across - (vertical ? sectionInset.left + sectionInset.right
                                                      : sectionInset.top + sectionInset.bottom);
    // Header room, then the section's leading inset, come before the first line.
    along += alongOf(header);
    along += vertical ? sectionInset.top : sectionInset.left;
    const long count = view->numberOfItemsInSection(section);
    std::vector<cg::Size> sizes;
    sizes.reserve(count);
    for (long item = 0; item < count; ++item) {
      sizes.push_back(view->flowLayoutSizeForItem(*this, {section, item}).value_or(itemSize_));
    }
    std::vector<cg::Rect> frames(count);
    double fullLineSpacing = interitemSpacing;
    bool hadFullLine = false;
    long first = 0;
    double sectionEnd = along;
    while (first < count) {
      // Fill a line.
      long last = first;
      double used = acrossOf(sizes[first]);
      // The first item always starts a line, even if it is wider than the room; later items join
      // while the line still fits, within kSlack.
      while (last + 1 < count &&
             used + interitemSpacing + acrossOf(sizes[last + 1]) <= acrossAvailable + kSlack) {
        ++last;
        used += interitemSpacing + acrossOf(sizes[last]);
      }
      const long n = last - first + 1;
      // A line counts as full when items are left over, that is when the next item did not fit.
      const bool full = last + 1 < count;
      double spacing = interitemSpacing;
      if (full && n > 1) {
        double sum = used - interitemSpacing * (n - 1);
        // Spreads the free room over the gaps: 330 available, three 100-wide items and spacing 10
        // give (330 - 300) / 2 = 15.
        spacing = std::max(interitemSpacing, (acrossAvailable - sum) / (n - 1));
        fullLineSpacing = spacing;
        hadFullLine = true;
      } else if (!full && hadFullLine) {
        // The last line reuses the full lines' spacing so its items line up with the columns
        // above; this carries over only within a section.
        spacing = fullLineSpacing;
      }
      double depth = 0;
      for (long i = first; i <= last; ++i) depth = std::max(depth, alongOf(sizes[i]));
      double position = acrossStart;
      for (long i = first; i <= last; ++i) {
        // Centred in the line's depth: a 40-high item in a 60-deep row sits 10 lower.
        double offset = along + (depth - alongOf(sizes[i])) / 2;
        frames[i] = vertical ? cg::Rect{{position, offset}, sizes[i]}
                             : cg::Rect{{offset, position}, sizes[i]};
        position += acrossOf(sizes[i]) + spacing;
      }
      // Ends at the line itself, so the spacing added after the last line is dropped at the
      // section's end.
      sectionEnd = along + depth;
      along += depth + lineSpacing;
      first = last + 1;
    }
    // An empty section still takes its header, both insets and its footer.
    along = sectionEnd + (vertical ? sectionInset.bottom : sectionInset.right) + alongOf(footer);
    frames_.push_back(std::move(frames));
  }
  // Across is clamped at zero when the insets exceed the bounds.
  contentSize_ =
      vertical ? cg::Size{std::max(0.0, across), along} : cg::Size{along, std::max(0.0, across)};
}

std::vector<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForElementsInRect(const cg::Rect& rect) const {
  // Scans every stored frame, so results come in section then item order.
  std::vector<CollectionViewLayoutAttributes> result;
  for (std::size_t s = 0; s < frames_.size(); ++s) {
    for (std::size_t i = 0; i < frames_[s].size(); ++i) {
      if (overlaps(frames_[s][i], rect)) {
        result.push_back({{static_cast<long>(s), static_cast<long>(i)}, frames_[s][i]});
      }
    }
  }
  return result;
}

std::optional<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const {
  // Out-of-range sections or items give nullopt rather than a frame.
  if (indexPath.section < 0 || indexPath.section >= static_cast<long>(frames_.size())) {
    return std::nullopt;
  }
  const auto& frames = frames_[indexPath.section];
  if (indexPath.item < 0 || indexPath.item >= static_cast<long>(frames.size())) {
    return std::nullopt;
  }
  return CollectionViewLayoutAttributes{indexPath, frames[indexPath.item]};
}

}  // namespace ui
