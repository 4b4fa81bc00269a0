/*
 * Tests the contact-details prompt of the product dialog. PromptContactDetails fills the form from
 * the [MAIN] section of Contact.ini under the install root. On OK it copies the fields to
 * FContactName and FEmail and writes them back, keeping keys the form does not edit. Modal answers
 * are scripted on the headless view before each call; a prompt with no scripted answer cannot be
 * shown.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/display_name.h"
#include "product/contact_form.h"
#include "tests/product/product_fixture.h"

namespace qel::testing {
namespace {

constexpr char kContactFile[] = "/inst/Utils/Contact.ini";

class ContactDetailsTest : public ProductTest {
 protected:
  // The install root read from VantrellRoot puts Contact.ini in /inst/Utils, a folder the base
  // fixture creates.
  ContactDetailsTest() { fakes_.files.AddFile(kSettingsFile, "[Settings]\r\nVantrellRoot=/inst/\r\n"); }

  // The "<missing>" default tells an absent key apart from one written empty.
  std::string Stored(const std::string& key) {
    IniFile ini(fakes_.files, kContactFile);
    return ini.ReadString("MAIN", key, "<missing>");
  }
};

TEST_F(ContactDetailsTest, PromptShowsTheStoredDetailsAndOkWritesTheEditedOnesBack) {
  fakes_.files.AddFile(kContactFile, "[MAIN]\r\nContact=Jo Smith\r\nEmail=jo@local.test\r\nPhone=1\r\n");
  ProductDialog& dialog = PreparedDialog();
  view_.AnswerNextModalWithOk();  // confirms what the fields were filled with
  EXPECT_TRUE(dialog.PromptContactDetails());
  EXPECT_EQ(dialog.FContactName, "Jo Smith");
  EXPECT_EQ(dialog.FEmail, "jo@local.test");

  // Only the name changes; Email and Phone, which the form leaves alone, must survive the rewrite
  // unchanged.
  view_.AnswerNextModalWithOk({{"ContactNameEdit", "Ann Lee"}});
  EXPECT_TRUE(dialog.PromptContactDetails());
  EXPECT_EQ(dialog.FContactName, "Ann Lee");
  EXPECT_EQ(Stored("Contact"), "Ann Lee");
  EXPECT_EQ(Stored("Email"), "jo@local.test");
  EXPECT_EQ(Stored("Phone"), "1");
}

TEST_F(ContactDetailsTest, CloseBoxLeavesFieldsAndFileAsTheyWere) {
  const std::string content = "[MAIN]\r\nContact=Jo Smith\r\nEmail=jo@local.test\r\n";
  fakes_.files.AddFile(kContactFile, content);
  ProductDialog& dialog = PreparedDialog();
  // Dismissing with the close box returns false and touches neither the fields nor the file, which
  // is compared byte for byte.
  view_.AnswerNextModalWithCloseBox();
  EXPECT_FALSE(dialog.PromptContactDetails());
  EXPECT_EQ(dialog.FContactName, "");
  EXPECT_EQ(dialog.FEmail, "");
  EXPECT_EQ(fakes_.files.Content(kContactFile), content);
}

TEST_F(ContactDetailsTest, EmptiedFieldsAreWrittenEmpty) {
  fakes_.files.AddFile(kContactFile, "[MAIN]\r\nContact=Jo Smith\r\nEmail=jo@local.test\r\n");
  ProductDialog& dialog = PreparedDialog();
  // Emptied edits are stored as empty values, not removed: an absent key would read as
  // "<missing>".
  view_.AnswerNextModalWithOk({{"ContactNameEdit", ""}, {"EmailEdit", ""}});
  EXPECT_TRUE(dialog.PromptContactDetails());
  EXPECT_EQ(Stored("Contact"), "");
  EXPECT_EQ(Stored("Email"), "");
}

TEST_F(ContactDetailsTest, AnswersAreKeptWhenTheFileCannotBeWritten) {
  // The root now points at a folder without Utils; the answers still reach the fields and the call
  // still succeeds, but no file appears there.
  fakes_.files.AddFile(kSettingsFile, "[Settings]\r\nVantrellRoot=/elsewhere/\r\n");  // no Utils folder there
  ProductDialog& dialog = PreparedDialog();
  view_.AnswerNextModalWithOk({{"ContactNameEdit", "Jo"}, {"EmailEdit", "jo@x"}});
  EXPECT_TRUE(dialog.PromptContactDetails());
  EXPECT_EQ(dialog.FContactName, "Jo");
  EXPECT_EQ(dialog.FEmail, "jo@x");
  EXPECT_FALSE(fakes_.files.FileExists("/elsewhere/Utils/Contact.ini"));
}

TEST_F(ContactDetailsTest, PromptThatCannotBeShownIsSwallowed) {
  ProductDialog& dialog = PreparedDialog();
  EXPECT_FALSE(dialog.PromptContactDetails());  // no scripted answer: showing it raises
  EXPECT_EQ(dialog.FContactName, "");
}

TEST_F(ContactDetailsTest, PromptCarriesTheDisplayName) {
  const std::string saved = ProductDisplayName;
  // The name is restored right after construction, so the caption shows that the form takes the
  // name when it is built, not when it is shown.
  ProductDisplayName = "Vantrell® Express";
  TContactForm prompt;
  ProductDisplayName = saved;
  platform::FormModel& form = prompt.Form();
  EXPECT_EQ(form.Caption("Label1"),
            "Please take a moment to provide a contact name and email to receive information about Vantrell® "
            "Express.");
  EXPECT_EQ(form.FormWidth(), 313);
  EXPECT_EQ(form.FormHeight(), 204);
  EXPECT_EQ(form.Description().border, platform::BorderStyle::kDialogCloseBox);
  EXPECT_EQ(form.Description().position, platform::FormPosition::kOwnerCenter);
  EXPECT_TRUE(form.Font("Label2").bold);
  EXPECT_TRUE(form.Font("Label3").bold);
  EXPECT_EQ(form.Width("ContactNameEdit"), 297);
  EXPECT_EQ(form.Width("EmailEdit"), 297);
}

}  // namespace
}  // namespace qel::testing
