/*
 * Tests the filter toolkit: the numbered filter suite, MZFilter and its group form
 * MZMutableFilter, the colour matrix helper, MZContext's choice of renderer, filter archiving and
 * MZFilterView. Inputs are small solid or quadrant bitmaps. firstPixel renders a Core Image result
 * through a fresh context and reads its top-left pixel, which is how most results are compared.
 */
#include <gtest/gtest.h>

#include "editor/toolkit/MZContext.h"
#include "editor/toolkit/MZFilter.h"
#include "editor/toolkit/MZFilterSuite.h"
#include "editor/toolkit/MZFilterView.h"
#include "editor/toolkit/MZImageUtil.h"
#include "editor/toolkit/MZMutableFilter.h"
#include "platform/coreimage/Context.h"
#include "platform/coreimage/Filter.h"
#include "platform/coreimage/GLES.h"
#include "platform/coreimage/Renderers.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/graphics/UIImage.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/TestSandbox.h"

namespace {

// Renders the image's whole extent with a default context and returns pixel (0, 0).
cg::Pixel firstPixel(const ci::ImageRef& image) {
  return ci::Context::contextWithOptions()->createCGImage(image, image->extent())->pixelAt(0, 0);
}

// A 2x2 Core Image filled with one ARGB colour.
ci::ImageRef solid(std::uint32_t argb) {
  return ci::Image::imageWithCGImage(graphics_test::solidImage(2, 2, argb));
}

TEST(MZFilterSuiteTest, TablesAndUnknownTypes) {
  // Display names for types 0 to 12. Type 0 has neither an engine filter name nor a filter object.
  const char* names[] = {"Original", "Curve", "Chrome",   "Fade",   "Instant", "Mono",      "Noir",
                         "Process",  "Tonal", "Transfer", "Linear", "Invert",  "Monochrome"};
  for (unsigned long type = 0; type <= 12; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(MZFilterSuiteDisplayName(type), names[type]);
    EXPECT_EQ(MZFilterSuiteCIFilterName(type).has_value(), type != 0);
    EXPECT_EQ(MZFilterSuiteFilterForType(type) != nullptr, type != 0);
  }
  // Types past the table fall back to the Original name and have no engine filter name.
  EXPECT_EQ(MZFilterSuiteDisplayName(13), "Original");
  EXPECT_EQ(MZFilterSuiteCIFilterName(13), std::nullopt);
  EXPECT_EQ(MZFilterSuiteCIFilterName(11), "CIColorInvert");

  auto mono = MZFilterSuiteFilterForType(5);
  EXPECT_TRUE(mono->enabled());
  EXPECT_EQ(mono->name(), ci::Filter::filterWithName("CIPhotoEffectMono")->displayName());

  auto image = ui::Image::imageWithCGImage(graphics_test::quadrantImage(4, 4));
  // Types 0 and 99 return the very same image object, not a processed copy.
  EXPECT_EQ(MZFilterSuiteApplyToImage(image, 0), image);
  EXPECT_EQ(MZFilterSuiteApplyToImage(image, 99), image);
  auto inverted = MZFilterSuiteApplyToImage(image, 11);
  // Type 11 is CIColorInvert, so the top-left pixel comes out inverted.
  EXPECT_EQ(inverted->CGImage()->pixelAt(0, 0), (cg::Pixel{0, 255, 255, 255}));
}

TEST(MZFilterTest, ProcessingOrderAndEmptiness) {
  auto red = solid(0xFFFF0000u);
  // A disabled filter passes its input through, overlay and all.
  auto overlaid = MZFilter::filterWithCIImage(solid(0xFF0000FFu));
  EXPECT_FALSE(overlaid->isEmpty());
  EXPECT_EQ(firstPixel(overlaid->imageByProcessingImage(red)), graphics_test::kBlue);
  overlaid->setEnabled(false);
  // Once disabled, the input object itself comes back.
  EXPECT_EQ(overlaid->imageByProcessingImage(red), red);

  int calls = 0;
  // A filter made only of a block counts as empty, yet its block still runs once per processing.
  auto block = MZFilter::filterWithBlock([&](const ci::ImageRef& image) {
    ++calls;
    return image;
  });
  EXPECT_TRUE(block->isEmpty());
  block->imageByProcessingImage(red);
  EXPECT_EQ(calls, 1);

  // Overlay first, then the handler, then the engine filter.
  std::vector<std::string> order;
  auto invert = MZFilter::filterWithCIFilterName("CIColorInvert");
  invert->setOverlayImage(solid(0xFF00FF00u));
  invert->setFilterHandle([&](const ci::ImageRef& image) {
    order.push_back("handler saw " + std::to_string(firstPixel(image).g));
    return image;
  });
  // The green overlay replaces red first, so the handler sees green at 255; the invert then turns
  // green into {255, 0, 255}.
  EXPECT_EQ(firstPixel(invert->imageByProcessingImage(red)), (cg::Pixel{255, 0, 255, 255}));
  EXPECT_EQ(order, std::vector<std::string>{"handler saw 255"});

  // A group runs its sub-filters in order, then its own filter.
  std::vector<int> seen;
  // Builds block filters that record their number each time they run.
  auto tag = [&](int n) {
    return MZFilter::filterWithBlock([&seen, n](const ci::ImageRef& image) {
      seen.push_back(n);
      return image;
    });
  };
  auto first = tag(1), second = tag(2);
  auto group = MZMutableFilter::filterWithFilters({first, second});
  group->setFilterHandle([&](const ci::ImageRef& image) {
    seen.push_back(3);
    return image;
  });
  // The sub-filters run as 1 then 2, and then the group's own handler as 3. The group counts as
  // empty while it holds only block filters.
  group->imageByProcessingImage(red, 4);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(group->isEmpty());
  group->addSubFilter(MZFilter::filterWithCIFilterName("CIColorInvert"));
  EXPECT_FALSE(group->isEmpty());
  // Index 2 is the invert just added; removing by object then clears the other two.
  group->removeSubFilterAtIndex(2);
  group->removeSubFilter(first);
  group->removeSubFilter(second);
  EXPECT_TRUE(group->subFilters().empty());
  group->insertSubFilter(first, 5);  // past the end: ignored
  EXPECT_TRUE(group->subFilters().empty());

  auto copy = std::dynamic_pointer_cast<MZMutableFilter>(
      MZMutableFilter::filterWithFilters({first})->copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->subFilters().front(), first);  // the same sub-filter objects
}

TEST(MZFilterTest, CopiesAreIndependent) {
  auto mono = MZFilter::filterWithCIFilterName("CIColorMonochrome");
  // A plain filter's copy has its own engine filter, so changing the copy's intensity leaves the
  // original at 1.0.
  auto copy = mono->copy();
  EXPECT_NE(copy->CIFilter(), mono->CIFilter());
  EXPECT_EQ(copy->name(), mono->name());
  copy->CIFilter()->setValue(0.0, "inputIntensity");
  EXPECT_EQ(std::get<double>(mono->CIFilter()->valueForKey("inputIntensity")), 1.0);
  // An unknown engine filter name gives no filter.
  EXPECT_EQ(MZFilter::filterWithCIFilterName("CINothing"), nullptr);
}

TEST(MZFilterTest, UIImagesKeepScaleOrientationAndFrames) {
  // An 8x4 image at scale 2, turned right, keeps its scale and orientation after processing, and a
  // null input returns null.
  auto image = ui::Image::imageWithCGImage(graphics_test::quadrantImage(8, 4), 2,
                                           ui::ImageOrientation::Right);
  auto invert = MZFilterSuiteFilterForType(11);
  auto out = invert->UIImageByProcessingUIImage(image);
  EXPECT_EQ(out->scale(), 2);
  EXPECT_EQ(out->imageOrientation(), ui::ImageOrientation::Right);
  EXPECT_EQ(out->CGImage()->pixelAt(0, 0), (cg::Pixel{0, 255, 255, 255}));
  EXPECT_EQ(invert->UIImageByProcessingUIImage(nullptr), nullptr);

  std::vector<std::shared_ptr<ui::Image>> frames;
  // Ten frames whose lowest byte is the frame number, 0 to 9.
  for (int i = 0; i < 10; ++i) {
    frames.push_back(ui::Image::imageWithCGImage(graphics_test::solidImage(4, 4, 0xFF000000u | i)));
  }
  auto animated = ui::Image::animatedImageWithImages(frames, 2.5);
  std::vector<double> times;
  auto timed = MZFilter::filterWithCIFilterName("CIColorInvert");
  // Every frame is inverted and the total duration is kept; frame 3 has blue 3, which inverts to
  // 252.
  auto result = timed->UIImageByProcessingAnimatedUIImage(animated);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->images().size(), 10u);
  EXPECT_EQ(result->duration(), 2.5);
  EXPECT_EQ(result->images()[3]->CGImage()->pixelAt(0, 0).b, 252);
}

TEST(MZImageUtilTest, ColourMatrices) {
  // Four pixels as 32-bit words, 16 bytes per row: black, one colour, white and fully clear.
  std::vector<std::uint32_t> px = {0xFF000000u, 0xFF102030u, 0xFFFFFFFFu, 0x00000000u};
  auto bitmap =
      cg::Image::createWithPixels(4, 1, reinterpret_cast<const std::uint8_t*>(px.data()), 16);
  auto image = ui::Image::imageWithCGImage(bitmap);
  auto tinted = MZColorMatrixApplyToImage(image, 15);
  ASSERT_TRUE(tinted);
  const cg::Image& out = *tinted->CGImage();
  // Opaque: v -> min(256 - v, 255).
  EXPECT_EQ(out.pixelAt(0, 0), (cg::Pixel{255, 255, 255, 255}));
  // Worked through: 0 gives min(256, 255) = 255, 0x10 gives 240, 0x20 gives 224, 0x30 gives 208,
  // and 255 gives 1.
  EXPECT_EQ(out.pixelAt(1, 0), (cg::Pixel{240, 224, 208, 255}));
  EXPECT_EQ(out.pixelAt(2, 0), (cg::Pixel{1, 1, 1, 255}));
  // A clear pixel stays clear instead of gaining colour without alpha.
  EXPECT_EQ(out.pixelAt(3, 0), graphics_test::kClear);
  // Matrix types 0 and 18 return the image object untouched, and a null image gives null.
  EXPECT_EQ(MZColorMatrixApplyToImage(image, 0), image);
  EXPECT_EQ(MZColorMatrixApplyToImage(image, 18), image);
  EXPECT_EQ(MZImageUtil::mz_imageWithImage(nullptr, {}), nullptr);
}

TEST(MZContextTest, ChoiceUnderEachSwitch) {
  // With every renderer available, EAGL is both the suggestion and the automatic choice. Each EAGL
  // context shares one share group labelled MZContext.
  EXPECT_EQ(MZContext::suggestedContextType(), MZContextTypeEAGL);
  auto automatic = MZContext::contextWithType(MZContextTypeAuto);
  EXPECT_EQ(automatic->type(), MZContextTypeEAGL);
  ASSERT_TRUE(automatic->EAGLContext());
  EXPECT_EQ(automatic->EAGLContext()->sharegroup(),
            MZContext::contextWithType(MZContextTypeEAGL)->EAGLContext()->sharegroup());
  EXPECT_EQ(automatic->EAGLContext()->sharegroup()->debugLabel(), "MZContext");

  // Types 0, 4, 5 and 1 are supported and 6 is not; asking for Metal gives a Metal context.
  for (long type : {0L, 4L, 5L}) EXPECT_TRUE(MZContext::supportsType(type));
  EXPECT_FALSE(MZContext::supportsType(6));
  EXPECT_TRUE(MZContext::supportsType(1));
  EXPECT_EQ(MZContext::contextWithType(MZContextTypeMetal)->type(), MZContextTypeMetal);

  // Types 4 and 5 give contexts of their own type that use neither software rendering nor colour
  // management.
  for (long type : {4L, 5L}) {
    auto context = MZContext::contextWithType(type);
    EXPECT_EQ(context->type(), type);
    EXPECT_FALSE(context->CIContext()->options().useSoftwareRenderer);
    EXPECT_FALSE(context->CIContext()->options().colorManagement);
  }

  // Without EAGL the suggestion becomes Core Graphics and type 1 is no longer supported. With no
  // renderer at all, the automatic choice is the default type.
  ci::setAvailableRenderers({.eagl = false, .cgContext = true, .metal = false});
  EXPECT_EQ(MZContext::suggestedContextType(), MZContextTypeCoreGraphics);
  EXPECT_FALSE(MZContext::supportsType(1));
  ci::setAvailableRenderers({.eagl = false, .cgContext = false, .metal = false});
  EXPECT_EQ(MZContext::contextWithType(MZContextTypeAuto)->type(), MZContextTypeDefault);

  // Each type that cannot be built throws ns::Exception with the listed name; -1 and 6 are both
  // invalid.
  struct Case {
    long type;
    const char* name;
  } failures[] = {{1, "Metal Error"},
                  {2, "MissingCGContext"},
                  {6, "InvalidContextType"},
                  {-1, "InvalidContextType"}};
  for (const Case& c : failures) {
    SCOPED_TRACE(c.type);
    try {
      MZContext::contextWithType(c.type);
      ADD_FAILURE() << "no exception";
    } catch (const ns::Exception& e) {
      EXPECT_EQ(e.name(), c.name);
    }
  }
}

TEST(MZFilterArchiveTest, RoundTrips) {
  // Intensity, a three-part vector, the disabled flag and a custom name are set so that each can
  // be checked after reading back.
  auto mono = MZFilter::filterWithCIFilterName("CIColorMonochrome");
  mono->CIFilter()->setValue(0.25, "inputIntensity");
  mono->CIFilter()->setValue(ci::Vector{1, 2.5, -3}, "inputCenter");
  mono->setEnabled(false);
  mono->setName("Tint");
  auto group =
      MZMutableFilter::filterWithFilters({mono, MZFilter::filterWithCIFilterName("CIColorInvert")});
  group->setFilterHandle([](const ci::ImageRef& image) { return image; });

  auto path = omvi::testing::sandbox() / "filter.archive";
  ns::Error error("", 0);
  // The group and both its sub-filters are written to a file and read back as an MZMutableFilter.
  ASSERT_TRUE(group->writeToFile(path, &error));
  auto back = std::dynamic_pointer_cast<MZMutableFilter>(MZFilter::filterWithContentsOfURL(path));
  ASSERT_TRUE(back);
  // The group itself stays enabled; only the tint was disabled.
  EXPECT_TRUE(back->enabled());
  EXPECT_FALSE(back->filterHandle());  // handlers are not archived
  ASSERT_EQ(back->subFilters().size(), 2u);
  auto tint = back->subFilters()[0];
  EXPECT_FALSE(tint->enabled());
  EXPECT_EQ(tint->name(), "Tint");
  EXPECT_EQ(tint->CIFilter()->name(), "CIColorMonochrome");
  EXPECT_EQ(std::get<double>(tint->CIFilter()->valueForKey("inputIntensity")), 0.25);
  EXPECT_EQ(std::get<ci::Vector>(tint->CIFilter()->valueForKey("inputCenter")),
            (ci::Vector{1, 2.5, -3}));
  // The invert had no custom name, so it reads back with its engine display name.
  EXPECT_EQ(back->subFilters()[1]->name(), "Color Invert");
  // Order survives: the invert still runs after the tint.
  EXPECT_EQ(firstPixel(back->imageByProcessingImage(solid(0xFFFF0000u))),
            (cg::Pixel{0, 255, 255, 255}));

  // Without a name the engine filter's own name is taken.
  Json coder = MZFilter::filterWithCIFilterName("CIColorInvert")->encodeWithCoder();
  coder.erase("Name");
  auto unnamed = MZFilter::filterWithData(ns::KeyedArchiver::archivedDataWithRootObject(coder));
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->name(), "CIColorInvert");
}

TEST(MZFilterArchiveTest, ErrorsSayWhatWasWrong) {
  // Each case is bad archive data with its expected error domain. Roots that are not dictionaries
  // report MZFilterDomain, while wrongly shaped dictionaries, garbage and empty data report
  // MZFilterUnarchiver; every case uses code 200.
  struct Case {
    const char* what;
    ns::Data data;
    const char* domain;
  } cases[] = {
      {"plain string root", ns::KeyedArchiver::archivedDataWithRootObject("hello"),
       "MZFilterDomain"},
      {"array root", ns::KeyedArchiver::archivedDataWithRootObject(Json::array({"a"})),
       "MZFilterDomain"},
      {"dictionary root", ns::KeyedArchiver::archivedDataWithRootObject(Json{{"a", 1}}),
       "MZFilterUnarchiver"},
      {"other class", ns::KeyedArchiver::archivedDataWithRootObject(Json{{"$class", "NSURL"}}),
       "MZFilterUnarchiver"},
      {"foreign object inside",
       ns::KeyedArchiver::archivedDataWithRootObject(
           Json{{"$class", "MZFilter"}, {"Name", Json{{"$class", "NSKeyedArchiverEvil"}}}}),
       "MZFilterUnarchiver"},
      {"sub-filter that is no filter",
       ns::KeyedArchiver::archivedDataWithRootObject(
           Json{{"$class", "MZMutableFilter"}, {"SubFilters", Json::array({"x"})}}),
       "MZFilterUnarchiver"},
      {"garbage", ns::Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2}, "MZFilterUnarchiver"},
      {"empty", ns::Data{}, "MZFilterUnarchiver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ns::Error error("", 0);
    EXPECT_EQ(MZFilter::filterWithData(c.data, &error), nullptr);
    EXPECT_EQ(error.domain, c.domain);
    EXPECT_EQ(error.code, 200);
    EXPECT_FALSE(error.localizedDescription().empty());
    EXPECT_EQ(MZFilter::filterWithData(c.data), nullptr);  // silently without an error pointer
  }
  ns::Error error("", 0);
  MZFilter::filterWithData(ns::KeyedArchiver::archivedDataWithRootObject("hello"), &error);
  // A string root gives this exact description.
  EXPECT_EQ(error.localizedDescription(), "Invalid serialized class type");
  // A file that does not exist gives no filter.
  EXPECT_EQ(MZFilter::filterWithContentsOfURL(omvi::testing::sandbox() / "missing"), nullptr);
}

TEST(KeyedArchiverTest, PropertyListsReadBackWithTheUnarchiver) {
  // Plain property-list values, including null, booleans and nesting, survive a round trip
  // unchanged.
  Json value = {{"name", "x"}, {"list", {1, 2.5, "three", nullptr, true}}, {"nested", {{"a", -4}}}};
  auto back = ns::KeyedUnarchiver::unarchiveObjectWithData(
      ns::KeyedArchiver::archivedDataWithRootObject(value));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, value);
  // App classes only where they are allowed.
  auto data = ns::KeyedArchiver::archivedDataWithRootObject(
      Json{{"$class", "MZFilter"}, {"Enabled", true}});
  // A dictionary claiming an app class is refused by the plain unarchiver. An allow-list without
  // MZFilter refuses it with a Cocoa corrupt-read error that names the class, and listing MZFilter
  // lets it through.
  EXPECT_FALSE(ns::KeyedUnarchiver::unarchiveObjectWithData(data));
  auto refused = ns::KeyedUnarchiver::unarchivedObjectOfClasses({"NSString"}, data);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().localizedDescription().find("MZFilter"), std::string::npos);
  EXPECT_EQ(refused.error().domain, ns::kCocoaErrorDomain);
  EXPECT_EQ(refused.error().code, ns::kCoderReadCorruptError);
  auto allowed = ns::KeyedUnarchiver::unarchivedObjectOfClasses({"MZFilter"}, data);
  ASSERT_TRUE(allowed);
  EXPECT_EQ((*allowed)["Enabled"], true);
}

}  // namespace

namespace {

TEST(MZFilterViewTest, TintsAndKeepsItsType) {
  auto view = std::make_shared<MZFilterView>(cg::Rect::make(0, 0, 10, 10));
  auto image = ui::Image::imageWithCGImage(graphics_test::solidImage(2, 2, 0xFF102030u));
  view->setImage(image);
  // With an image but no data, the view shows the image unchanged and its data is null.
  EXPECT_EQ(view->filterImage(), image);
  EXPECT_TRUE(view->data().is_null());
  // The MZFilterViewData key sets the colour matrix type. Type 15 maps 0x10, 0x20, 0x30 to 240,
  // 224, 208, as in the matrix test, and the untinted image is kept as the default.
  view->setData(Json{{"MZFilterViewData", 15}});
  EXPECT_EQ(view->cmType(), 15u);
  EXPECT_EQ(view->filterImage()->CGImage()->pixelAt(0, 0), (cg::Pixel{240, 224, 208, 255}));
  EXPECT_EQ(view->defaultImage(), image);
  EXPECT_EQ(view->data(), (Json{{"MZFilterViewData", 15}}));
  // An empty object drops back to the untinted image.
  view->setData(Json::object());
  EXPECT_EQ(view->filterImage(), image);
}

}  // namespace
