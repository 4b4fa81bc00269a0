// A run that updates a thousand files: its alert carries the whole log of
// the run, which is far longer than a short form post.
#include <string>
#include <vector>

#include "testing/files/whole_file.h"
#include "tests/e2e/program_fixture.h"

namespace qel::e2e {
namespace {

constexpr int kFileCount = 1000;
// The program's time grows faster than the number of its files, and a
// sanitizer build is slow.
constexpr int kRunTimeoutMs = 300000;

std::string FileName(int n) { return "data" + std::to_string(n) + ".txt"; }
std::string ServedContent(int n) { return "served copy of " + FileName(n) + "\r\n"; }

class LongReportTest : public ProgramTest {
 protected:
  // Offers kFileCount small files at the default location, none of them
  // run, each newer than the stale copy that the installation holds.
  void OfferManyFiles() const {
    demo::Offer offer;
    for (int n = 0; n < kFileCount; ++n) {
      offer.files.push_back({FileName(n), "", "1.0.0.0", {{"EXECUTE", "NEVER"}}});
      files::WriteTextFile(Served(demo::kLowerCaseServerFolder) + FileName(n), ServedContent(n));
      files::WriteTextFile(installation_->Updates(FileName(n)), "stale copy\r\n");
    }
    demo::PublishAtDefaultLocation(offer, nginx_->root());
  }

  // The offered files that are not in place as the server has them.
  std::vector<std::string> FilesNotInPlace() const {
    std::vector<std::string> missing;
    for (int n = 0; n < kFileCount; ++n) {
      if (files::ReadWholeFile(installation_->Updates(FileName(n))) != ServedContent(n)) missing.push_back(FileName(n));
    }
    return missing;
  }
};

TEST_F(LongReportTest, ThousandFileRunDeliversItsWholeLogInOneAlert) {
  OfferManyFiles();

  const ProgramRun run = Run({}, Network::kThroughProxy, kRunTimeoutMs);

  ASSERT_EQ(run.result.exit_status, 0) << run.output;
  const std::vector<std::string> missing = FilesNotInPlace();
  EXPECT_TRUE(missing.empty()) << missing.size() << " files not in place, the first " << missing.front();
  ExpectNoScratchFiles();

  const std::string report = OnlyAlertReport("SUCCESS");
  EXPECT_NE(report.find("VTX UPDATED"), std::string::npos);
  std::vector<std::string> unreported;
  for (int n = 0; n < kFileCount; ++n) {
    if (report.find("Successfully downloaded " + FileName(n) + "\r\n") == std::string::npos) {
      unreported.push_back(FileName(n));
    }
  }
  EXPECT_TRUE(unreported.empty()) << unreported.size() << " downloads missing from the report, the first "
                                  << unreported.front();
}

}  // namespace
}  // namespace qel::e2e
