/*
 * Checks the status upload's form body (field order, fixed codes, escaping) and the communication
 * error message built from a phone number and a cause.
 */
#include <gtest/gtest.h>

#include <string>

#include "product/status_upload.h"

namespace qel {
namespace {

TEST(StatusUploadBodyTest, FieldsInOrderWithTheFixedCodesUnencoded) {
  // Spaces become +, & becomes %26 and + becomes %2B, while @ and . stay as typed.
  EXPECT_EQ(StatusUploadBody({"7.4.0.0", "7.3.0.0", "0042", "Jo & Ann Smith", "jo+ann@local.test"}),
            "CurrentVer=7.4.0.0&PastVer=7.3.0.0&LocalNum=0042&ProgCode=VT+EXPRESS&UnionCode=KARU"
            "&ActionCode=SCRIPT_UPDATER&ContactName=Jo+%26+Ann+Smith&ContactEMail=jo%2Bann@local.test");
  // Empty fields still appear, each with an empty value.
  EXPECT_EQ(StatusUploadBody({}),
            "CurrentVer=&PastVer=&LocalNum=&ProgCode=VT+EXPRESS&UnionCode=KARU&ActionCode=SCRIPT_UPDATER"
            "&ContactName=&ContactEMail=");
}

TEST(CommunicationMessageTest, NamesThePhoneNumberAndKeepsTheCause) {
  EXPECT_EQ(CommunicationMessage("555-0100", "refused"),
            "Vantrell® Express updater is having trouble communicating with Quellwright Web Site to log your update "
            "status.\rPlease call Vantrell® Express Support at 555-0100.\rThe specific error message is: refused");
}

}  // namespace
}  // namespace qel
