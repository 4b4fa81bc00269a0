// The product's name in dialog captions.
#include <gtest/gtest.h>

#include "engine/cust_updater_form.h"
#include "engine/display_name.h"
#include "platform/form.h"

namespace qel {
namespace {

// Builds a form with a "%s" placeholder in the form caption and in one element of each kind (a
// panel, a label inside that panel, a button and an edit), plus one label with no placeholder, so
// a test can see which kinds receive the product name.
platform::FormDescription SampleForm() {
  platform::FormDescription form;
  form.name = "Sample";
  form.caption = "%s Updater";
  form.client_width = 100;
  form.client_height = 100;
  auto add = [&](const char* name, platform::ElementKind kind, const char* caption, const char* parent = "") {
    platform::ElementDescription e;
    e.name = name;
    e.kind = kind;
    e.caption = caption;
    e.parent = parent;
    form.elements.push_back(e);
  };
  add("Panel", platform::ElementKind::kPanel, "About %s");
  // Holds both "%s" and "%S"; the tests below expect both to become the name, so letter case does
  // not matter in the placeholder.
  add("Label", platform::ElementKind::kLabel, "%s and %S", "Panel");
  add("Plain", platform::ElementKind::kLabel, "No placeholder");
  add("Button", platform::ElementKind::kButton, "Run %s");
  add("Edit", platform::ElementKind::kEdit, "%s");
  return form;
}

// ProductDisplayName is a global, so each test sets a known value and TearDown puts the earlier
// one back; otherwise the renamed value would reach later tests, such as the start-value test
// below.
class DisplayNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ProductDisplayName;
    ProductDisplayName = "Vantrell® Express";
  }
  void TearDown() override { ProductDisplayName = saved_; }

 private:
  std::string saved_;
};

TEST_F(DisplayNameTest, FormLabelsAndPanelsGetTheNameOtherKindsDoNot) {
  platform::FormModel form(SampleForm());
  ApplyDisplayName(form);
  EXPECT_EQ(form.FormCaption(), "Vantrell® Express Updater");
  EXPECT_EQ(form.Caption("Panel"), "About Vantrell® Express");
  EXPECT_EQ(form.Caption("Label"), "Vantrell® Express and Vantrell® Express");
  EXPECT_EQ(form.Caption("Plain"), "No placeholder");
  // Buttons keep their placeholder untouched; the edit's caption is not checked here.
  EXPECT_EQ(form.Caption("Button"), "Run %s");
}

// Only the named element changes: its parent panel and the form caption keep "%s".
TEST_F(DisplayNameTest, OneComponentAtATime) {
  platform::FormModel form(SampleForm());
  ApplyDisplayNameToComponent(form, "Label");
  EXPECT_EQ(form.Caption("Label"), "Vantrell® Express and Vantrell® Express");
  EXPECT_EQ(form.Caption("Panel"), "About %s");
  EXPECT_EQ(form.FormCaption(), "%s Updater");
}

TEST_F(DisplayNameTest, EngineFormJobCaption) {
  platform::FormModel form(qelCustUpdaterDialogForm());
  ApplyDisplayName(form);
  EXPECT_EQ(form.Caption("JobLabel"), "Checking for Vantrell® Express Updates");
  // The engine form's own caption has no placeholder, so it stays as it is while the job label
  // gets the name.
  EXPECT_EQ(form.FormCaption(), "QEL Web Updater");
  EXPECT_EQ(form.Caption("CloseBtn"), "&Close");
}

// A plain test with no fixture; it reads the starting value and holds only while every fixture
// restores the global afterwards.
TEST(DisplayNameStartTest, StartsAsTheMakersShortName) { EXPECT_EQ(ProductDisplayName, "Vantrell®"); }

}  // namespace
}  // namespace qel
